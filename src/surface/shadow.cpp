/*
 * Marks the cells of a grid that terrain shades for one sun position. ShadowSweepOf turns the
 * sun's angles into a main axis, step directions, an integer error step and a height drop, and
 * CastShadows sends rays with these values from the two sun-side edges. Each ray carries its own
 * height, but all write to the same shadow grid, so where rays meet in a cell the last one
 * decides. The sweep must come from the same grid size that is passed to CastShadows.
 */
#include "surface/shadow.h"

#include <cmath>
#include <limits>

ShadowSweep ShadowSweepOf(double azimuth, double elevation, int nrows, int ncols,
                          float cellsize) noexcept {
    ShadowSweep s;
    if (azimuth <= 1.570796326795) {
        s.columnSign = 1;
        s.rowSign = 1;
    } else if (azimuth <= 3.14159265359) {
        s.columnSign = 1;
        s.rowSign = -1;
    } else if (azimuth <= 4.7123889803850005) {
        s.columnSign = -1;
        s.rowSign = -1;
    } else {
        s.columnSign = -1;
        s.rowSign = 1;
    }
    const double sinA = std::sin(azimuth);
    const double cosA = std::cos(azimuth);
    const double rise = std::tan(elevation);
    // The main axis is the one with the larger share of the direction, so the divisor below stays
    // near 0.7 or more and the ray shifts sideways at most one cell per step.
    s.rowsMajor = std::fabs(cosA) > 0.707106781;
    if (s.rowsMajor) {
        // The sideways shift per step is errorStep / nrows. With 100 rows and an azimuth of 30
        // degrees, 100 x 0.577 truncates to 57: about 57 columns over 100 rows.
        s.errorStep = static_cast<int>(std::trunc(std::fabs(nrows * sinA / cosA)));
        // One step covers cellsize / |cos azimuth| on the ground, longer than a cell for a
        // slanting ray, and the height falls over that whole length.
        s.drop = static_cast<float>(rise * std::fabs(cellsize / cosA));
    } else {
        s.errorStep = static_cast<int>(std::trunc(std::fabs(ncols * cosA / sinA)));
        s.drop = static_cast<float>(rise * std::fabs(cellsize / sinA));
    }
    return s;
}

namespace {

void TraceRay(const ShadowSweep& s, const float* const* elevation, const float* const* zone,
              float nodata, int nrows, int ncols, int row, int column, float** shadow) {
    const float start = elevation[row][column];
    double height = start == nodata ? -std::numeric_limits<double>::infinity() : start;
    const int span = s.rowsMajor ? nrows : ncols;
    // Starting at minus half the span rounds the line to the nearest cell instead of cutting it
    // off.
    int error = -(span / 2);
    for (;;) {
        if (s.rowsMajor) {
            row += s.rowSign;
            error += s.errorStep;
            if (error >= 0) {
                error -= span;
                column -= s.columnSign;
            }
        } else {
            column -= s.columnSign;
            error += s.errorStep;
            if (error >= 0) {
                error -= span;
                row += s.rowSign;
            }
        }
        if (row < 1 || row > nrows || column < 1 || column > ncols) return;
        // The drop comes before the zone test, so cells outside the basin still cost height,
        // though they neither receive a value nor lift the ray.
        height -= s.drop;
        if (zone[row][column] == nodata) continue;
        const float ground = elevation[row][column];
        if (height > ground) {
            shadow[row][column] = 1.0f;
        } else {
            shadow[row][column] = 0.0f;
            // From 500 m with a drop of 10 m, ground at 480 m lies below 490 m and is shaded;
            // ground at 485 m then meets a ray at 480 m, is lit and lifts it to 485 m.
            height = ground;
        }
    }
}

}  // namespace

void CastShadows(const ShadowSweep& s, const float* const* elevation, const float* const* zone,
                 float nodata, int nrows, int ncols, float** shadow) noexcept {
    // An empty grid has no edge cell from which a ray could read its start height.
    if (nrows < 1 || ncols < 1) return;
    const int edgeRow = s.rowSign > 0 ? 1 : nrows;
    const int edgeColumn = s.columnSign > 0 ? ncols : 1;
    // One ray from the sun-side column edge of every row but the sun-side
    // row edge, taken towards that edge ...
    if (s.rowSign < 0) {
        // Rays from neighbouring edge cells can pass through the same cells, so the direction of
        // these loops is part of the result. The corner is left to the row edge loop and gets a
        // single ray.
        for (int r = 1; r < nrows; ++r)
            TraceRay(s, elevation, zone, nodata, nrows, ncols, r, edgeColumn, shadow);
    } else {
        for (int r = nrows; r > 1; --r)
            TraceRay(s, elevation, zone, nodata, nrows, ncols, r, edgeColumn, shadow);
    }
    // ... then one ray from every cell of the sun-side row edge.
    if (s.columnSign > 0) {
        for (int c = 1; c <= ncols; ++c)
            TraceRay(s, elevation, zone, nodata, nrows, ncols, edgeRow, c, shadow);
    } else {
        for (int c = ncols; c >= 1; --c)
            TraceRay(s, elevation, zone, nodata, nrows, ncols, edgeRow, c, shadow);
    }
}
