#pragma once
// Cast shadows of the terrain for one sun position: rays of sunlight enter
// the grid at its edges on the sun's side and travel across it away from the
// sun, one cell per step along their main axis (integer line drawing), their
// height dropping by the sun's elevation angle; a cell below the ray is in
// shadow, a cell at or above it is lit and lifts the ray to its own height.
// Rows count from the north, columns from the west.

// The rasterisation of the rays for one sun position.
struct ShadowSweep {
    int columnSign = 1;     // +1: the sun stands east, rays run west
    int rowSign = 1;        // +1: the sun stands north, rays run south
    bool rowsMajor = true;  // every step moves one row (else one column)
    int errorStep = 0;      // growth of the minor-axis error per step
    float drop = 0;         // fall of the ray height per step, m
};

// The sweep for the sun at azimuth (radians, clockwise from north, 0..2 pi)
// and elevation (radians) over a grid of nrows x ncols cells of cellsize m.
ShadowSweep ShadowSweepOf(double azimuth, double elevation, int nrows, int ncols,
                          float cellsize) noexcept;

// Sets shadow[r][c] to 1 for each basin cell (zone value not nodata) below
// a ray and to 0 for each one that a ray reaches from below or level; cells
// no ray reaches, and the cells the rays start from, keep their value. The
// grids are 1-based, rows 1..nrows, columns 1..ncols. A ray starting on a
// cell without elevation (nodata) starts below all terrain.
void CastShadows(const ShadowSweep& sweep, const float* const* elevation, const float* const* zone,
                 float nodata, int nrows, int ncols, float** shadow) noexcept;
