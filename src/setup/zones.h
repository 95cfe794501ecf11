#pragma once
// Cell arithmetic of the zone grid and of the grids derived from it at
// set-up: zone codes, the zone set and row ranges, cell sizes, cell
// coordinates, slope and aspect. Pure functions over grid values, so the
// set-up object's operations stay thin and every rule can be tested alone.
#include <string>
#include <vector>

#include "framework/records.h"

// Limits of the zone set.
constexpr int kMaxZoneCode = 32767;
constexpr int kMaxZones = 16000;

// Bounds of a model grid accepted from a zone-grid header: each side and
// the cell count, so that a damaged header can never size an allocation.
constexpr long kMaxGridSide = 1000000;
constexpr long long kMaxGridCells = 500000000LL;

// The six geometry values of a grid header as read, in file order.
struct GridHeaderValues {
    float ncols = 0;
    float nrows = 0;
    float xllcorner = 0;
    float yllcorner = 0;
    float cellsize = 0;
    float nodata = 0;
};

// Empty when the header can define the model grid; otherwise why it cannot
// (sides below 1 or beyond the bounds, a cell size that is not positive, a
// corner that is not finite).
std::string ZoneGridHeaderFault(const GridHeaderValues& header);

// The zone code of a basin cell: its value truncated toward zero. False for
// a value whose code would lie outside 0 to kMaxZoneCode (or is no number);
// the value is tested before it is converted.
bool ZoneCodeOf(float value, int& code);

// The zone set and row ranges of a zone grid, built in one pass.
struct ZoneSet {
    std::vector<RowRange> rowRanges;    // positions 1..nrows; 0 unused
    std::vector<ZoneRecord> zoneTable;  // positions 0..zoneCount
    std::vector<int> zoneIndex;         // codes 0..maxZoneCode
    int zoneCount = 0;
    int maxZoneCode = 0;
};

enum class ZoneSetFault {
    none,
    invalidCode,     // a basin cell whose code lies outside 0..32767 (code 3)
    nodataNotBelow,  // a basin cell not above the nodata value (code 3)
    tooManyZones,    // more than kMaxZones codes (code 4)
    noWeight,        // no basin cell or a total weight of 0 (code 7)
};

struct ZoneSetResult {
    ZoneSetFault fault = ZoneSetFault::none;
    float value = 0;  // the offending cell value
    int row = 0;
    int column = 0;
    ZoneSet set;
};

// Ranks the zones of the grid: a basin cell is one whose value differs from
// `nodata`; its weight is its `weights` value, or 1 without a weight grid.
// Records are in ascending code order; position 0 holds the basin area
// (total weight times the squared cell size, in millions) in `rel`.
ZoneSetResult BuildZoneSet(float** zones, float** weights, int nrows, int ncols, float nodata,
                           float cellsize);

// Name of a grid derived at set-up: the named file's name up to its last '.'
// followed by `suffix`, the suffix appended when the name has no '.'. Only
// the name after the last '/' is searched, so a dot in a directory name never
// cuts the path.
std::string SetupDerivedFileName(const std::string& fileName, const std::string& suffix);

// Which of the three cell-size grids were given as input grids.
struct CellSizeSources {
    bool xGiven = false;
    bool yGiven = false;
    bool rGiven = false;
};

enum class CellSizeFault {
    none,
    xZero,  // a given cell width of 0
    yZero,  // a given cell height of 0 with a derived width
};

// One basin cell: width `x`, height `y` and relative area `r`. Derives the
// values that were not given (A is the squared nominal cell size) and tells
// whether given values disagree by more than 1e-5. A derived relative area
// starts at 1; with one size given and the other not, the missing size is
// the nominal cell size and the relative area follows from both sizes.
CellSizeFault ResolveCellSize(const CellSizeSources& sources, float cellsize, float& x, float& y,
                              float& r, bool& inconsistent);

// Lower-left corners of the cells: x from `xllcorner` adding the widths of
// the western neighbours, y from `yllcorner` in the southern row adding the
// heights of the southern neighbours (a width or height not above `nodata`
// counts as `cellsize`). Cells whose zone value equals `nodata` get `nodata`.
// Rows (for x) and blocks of columns (for y) in parallel; every sum is taken
// in the same order at any thread count.
void FillCoordinateGrids(float** coordX, float** coordY, float** cellSizeX, float** cellSizeY,
                         float** zones, int nrows, int ncols, float xllcorner, float yllcorner,
                         float cellsize, float nodata);

struct SlopeAspect {
    float slope = 0;   // degrees
    float aspect = 0;  // degrees clockwise from north, the direction the cell faces
};

// Slope and aspect of a cell from the elevations of its four neighbours by
// central differences.
SlopeAspect SlopeAspectOf(float north, float south, float west, float east, float cellsize);

// Mean direction of angles in degrees (0 to 360), so that 350 and 10 give 0.
// Directions that cancel out (no resultant) give 0, the aspect of a flat cell.
float CircularMeanDegrees(const float* degrees, int count);

// Sets grid[row][column] to the mean of its up to eight neighbours inside
// the grid whose values differ from `nodata`: the arithmetic mean, or the
// circular mean for directions. Keeps the value when no neighbour is valid.
// Returns whether the cell was set.
bool FillCellFromNeighbours(float** grid, int nrows, int ncols, float nodata, int row, int column,
                            bool circular);

// Slope and aspect of a whole grid in one pass: the border cells get
// `nodata`, as does an interior cell with a neighbour at `nodata`. A grid
// passed as null is not computed. The holes are filled afterwards, cell by
// cell in row-major order (FillCellFromNeighbours).
void ComputeSlopeAspectGrids(float** elevation, float** slope, float** aspect, int nrows, int ncols,
                             float cellsize, float nodata);

// Grid-table positions of the grids the set-up object derives or adopts from
// the zone grid and the elevation model (0 while there is none).
struct DerivedGridPositions {
    int cellSizeX = 0;
    int cellSizeY = 0;
    int relCellArea = 0;
    int coordX = 0;
    int coordY = 0;
    int slopeAngle = 0;
    int slopeAspect = 0;
};
