#pragma once
// A lake's cells and its level-volume table: the checks of the cells, the
// level bands and volumes of the table, the conversions between level and
// volume, the spill volume of the release, the text of the table file, and
// the passes over the cells that move water between the lake's volume and
// the ponding water on its cells.
//
// The cells are one packed list built once at set-up from the basin cells
// that carry the lake's number; every pass walks that list. Pure functions
// over the list, the table and the grids handed in as 1-based rows; the
// per-step ones neither throw nor allocate. Levels and elevations in m a.s.l.,
// ponding water in mm, areas in m², volumes in m³.
#include <cstddef>
#include <string>
#include <vector>

namespace routing {

struct LakeCell {
    int row = 0;  // position in the grid, 1-based
    int col = 0;
    float elevation = 0;   // of the ground, m a.s.l.
    float maxPonding = 0;  // deepest water the cell holds, mm
    double area = 0;       // m²
    int zonePosition = 0;  // position of the cell's subbasin in the zone set
};

// Area of a grid cell: the cell size squared, as it is (12.5 m gives
// 156.25 m²).
inline double LakeCellArea(float cellsize) noexcept {
    return static_cast<double>(cellsize) * cellsize;
}

// Checks of a lake's cells in list order: the lake needs cells; the ground
// plus the deepest water (the lake's top) must agree within 0.01 m with
// that of the first cell; every cell must lie in the subbasin of the
// lake's routing description. The first failing cell is reported.
enum class LakeFault { kNone, kNoCells, kUnequalTop, kOtherSubbasin };
struct LakeCheck {
    LakeFault fault = LakeFault::kNone;
    std::size_t cell = 0;  // index in the list of the failing cell
    float reference = 0;   // top of the first cell, m a.s.l.
};
LakeCheck CheckLakeCells(const std::vector<LakeCell>& cells, int subbasinPosition) noexcept;

// --- the level-volume table -----------------------------------------------------

// Rows of the table for a depth D from the lake's top to its lowest
// ground: up to 4 m in steps of 0.01 m, the next 10 m in steps of 0.02 m,
// the rest in steps of 0.05 m, and a last row at the lowest ground. A
// depth below 0.01 m (or below 0) keeps one row at the top.
struct LevelBands {
    int b1 = 1, b2 = 0, b3 = 0;  // rows of the three bands
    double d1 = 0, d2 = 0;       // depths the first two bands cover, m
    int rows = 2;                // b1 + b2 + b3 + 1
};
LevelBands MakeLevelBands(double depth) noexcept;

// Level of a row 0..rows - 1 from the top down.
double BandLevel(const LevelBands& bands, double top, double lowest, int row) noexcept;

// Levels falling from the top, volumes with them; the last row is the
// lowest ground with volume 0.
struct LevelVolumeTable {
    std::vector<double> levels;
    std::vector<double> volumes;
    int rows() const noexcept { return static_cast<int>(levels.size()); }
};

// The table of a lake from its cells: the top is the highest ground plus
// deepest water, the volume of a level the sum over the cells below it of
// area x (level - ground). The sums are formed from the cells sorted by
// elevation (running sums of area and area x height above the lowest
// ground), which agrees with the sum cell by cell to within a few units of
// the last digit of a double. Empty without cells.
LevelVolumeTable BuildLevelVolumeTable(const std::vector<LakeCell>& cells);

// Level of a volume and volume of a level, linear between the two rows
// that hold the argument and along the top or last segment beyond the
// table. Where the two rows have the same value the upper row's counterpart
// is taken. 0 for an empty table.
double LevelFromVolume(const LevelVolumeTable& table, double volume) noexcept;
double VolumeFromLevel(const LevelVolumeTable& table, double level) noexcept;

// Volume above which a lake spills: that of the level 0.5 m above the level
// of the release table's top volume.
double LakeSpillVolume(const LevelVolumeTable& table, double topReleaseVolume) noexcept;

// Name and text of the table file: a title line, a heading line and one line
// per row from the top, level and volume with six significant digits.
std::string LevelVolumeFileName(int lakeNumber);
std::string LevelVolumeText(int lakeNumber, const LevelVolumeTable& table);

// --- passes over the cells ----------------------------------------------------------

// Tracer concentrations on the cells, one 1-based grid per tracer
// (grids[1..count]); none in a run without tracers.
struct LakeTracers {
    int count = 0;
    float* const* const* grids = nullptr;
};

// Water on the flooded cells (ponding above 0), m³, into sums[0], and the
// tracer concentrations weighted by that water into sums[1..count] (0
// without water); returns sums[0].
double SumLakeCellWater(const std::vector<LakeCell>& cells, float* const* ponding,
                        const LakeTracers& tracers, double* sums) noexcept;

// Spreads a volume over the cells as one flat surface at its level: a cell
// below the level takes the water up to it (and the element's
// concentrations[1..count]), the others none. Returns the flooded area.
double LevelToLakeCells(const LevelVolumeTable& table, const std::vector<LakeCell>& cells,
                        float* const* ponding, const LakeTracers& tracers,
                        const double* concentrations, double volume) noexcept;

// The volume of the level of the first flooded cell in list order (its
// ground plus its water), with that cell's concentrations into
// concentrations[1..count]; 0 and no concentrations without a flooded cell.
double VolumeFromLakeCells(const LevelVolumeTable& table, const std::vector<LakeCell>& cells,
                           float* const* ponding, const LakeTracers& tracers,
                           double* concentrations) noexcept;

// The lake's own fluxes of a step on the cells flooded at its start, m³.
struct LakeFluxes {
    double evaporation = 0;
    double precipitation = 0;
    double groundwater = 0;  // a gain of the lake above 0
};

// Evaporation (transpiration grid, mm) and water input (mm) of the step on
// every flooded cell, and the groundwater exchange: where both grids are
// given, q_down (per second) where its magnitude is above 1e-10, else minus
// the baseflow (per second), times area and step, counted as a gain of the
// lake; 0 when either grid is missing (null).
LakeFluxes SumLakeFluxes(const std::vector<LakeCell>& cells, float* const* ponding,
                         float* const* transpiration, float* const* waterInput, float* const* qDown,
                         float* const* baseflow, double stepSeconds) noexcept;

}  // namespace routing
