// Zone grid, zones and the grids derived from them at set-up.
#include "setup/zones.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <sstream>
#include <vector>

#include "framework/angles.h"
#include "framework/cfile.h"
#include "framework/gridfile.h"
#include "framework/sigguard.h"
#include "setup/defltuzr.h"

// ---------------------------------------------------------------------------
// Cell arithmetic
// ---------------------------------------------------------------------------

namespace {

// The side of a grid as the header gives it: the largest integer not above
// the value, tested before it is converted.
bool GridSideOf(float value, long& side) {
    if (!std::isfinite(value)) return false;
    const float whole = std::floor(value);
    // The range is tested on the rounded value: 120.7 gives 120, while 0.9 becomes 0 and is
    // refused. On failure the side is left as it was.
    if (whole < 1.0f || whole > static_cast<float>(kMaxGridSide)) return false;
    side = static_cast<long>(whole);
    return true;
}

}  // namespace

std::string ZoneGridHeaderFault(const GridHeaderValues& h) {
    // Returns an empty text for a usable header and otherwise only the first fault found. The
    // order matters: both sides are known to be in range before they are multiplied, and the
    // product is taken in 64 bits, as long may have only 32.
    std::ostringstream why;
    long cols = 0;
    long rows = 0;
    if (!GridSideOf(h.ncols, cols)) {
        why << "number of columns " << h.ncols << " is not between 1 and " << kMaxGridSide;
    } else if (!GridSideOf(h.nrows, rows)) {
        why << "number of rows " << h.nrows << " is not between 1 and " << kMaxGridSide;
    } else if (static_cast<long long>(cols) * rows > kMaxGridCells) {
        why << "grid of " << cols << " x " << rows << " cells exceeds " << kMaxGridCells
            << " cells";
    } else if (!std::isfinite(h.xllcorner) || !std::isfinite(h.yllcorner)) {
        why << "lower-left corner " << h.xllcorner << " / " << h.yllcorner << " is not finite";
    } else if (!std::isfinite(h.cellsize) || !(h.cellsize > 0.0f)) {
        why << "cell size " << h.cellsize << " is not a positive number";
    }
    return why.str();
}

// The fraction is dropped, so 12.9 is zone 12 and -0.5 is zone 0, while -1 is refused. The code is
// written only when the result is true.
bool ZoneCodeOf(float value, int& code) {
    // Truncation toward zero keeps every value above -1 and below 32768 in
    // range; anything else (NaN included) must not reach the cast.
    if (!(value > -1.0f && value < static_cast<float>(kMaxZoneCode) + 1.0f)) return false;
    code = static_cast<int>(value);
    return true;
}

// Collects the zones in one pass over the grid, then sorts them by code and builds the lookup from
// code to position. Rows, columns and zones all count from 1. Without weights each cell counts as
// 1. The order of the tests fixes which fault is reported: the first one met, row by row from the
// west.
ZoneSetResult BuildZoneSet(float** zones, float** weights, int nrows, int ncols, float nodata,
                           float cellsize) {
    ZoneSetResult result;
    ZoneSet& set = result.set;
    set.rowRanges.assign(static_cast<std::size_t>(nrows) + 1, RowRange{});
    // Records in the order their codes first occur; one table over all
    // codes finds a cell's record, so the grid is scanned once.
    std::vector<int> recordOfCode(kMaxZoneCode + 1, 0);
    // Entry 0 is no zone; its rel receives the basin area at the end. It also lets position 0 in
    // recordOfCode mean that a code has not occurred yet.
    std::vector<ZoneRecord> records(1);
    std::vector<int> codeOfRecord(1, 0);
    // Returns the result together with whatever was collected so far, so a caller has to look at
    // the fault before using the set.
    auto fail = [&](ZoneSetFault fault, float value, int row, int column) {
        result.fault = fault;
        result.value = value;
        result.row = row;
        result.column = column;
        return result;
    };
    for (int r = 1; r <= nrows; ++r) {
        RowRange range;
        const float* zoneRow = zones[r];
        const float* weightRow = weights != nullptr ? weights[r] : nullptr;
        for (int c = 1; c <= ncols; ++c) {
            const float v = zoneRow[c];
            if (v == nodata) continue;
            // Columns start at 1, so 0 can stand for a row in which no basin cell has been met
            // yet.
            if (range.first == 0) range.first = c;
            range.last = c;
            int code = 0;
            if (!ZoneCodeOf(v, code)) return fail(ZoneSetFault::invalidCode, v, r, c);
            // Some loops take "differs from nodata" for a basin cell, others
            // "above nodata"; they agree only while nodata lies below every code.
            if (!(nodata < v)) return fail(ZoneSetFault::nodataNotBelow, v, r, c);
            int& position = recordOfCode[code];
            if (position == 0) {
                // The size includes entry 0 and is therefore one more than the zones stored. With
                // a limit of 3, three zones give size 4, and the next new code is refused.
                if (static_cast<int>(records.size()) > kMaxZones)
                    return fail(ZoneSetFault::tooManyZones, v, r, c);
                position = static_cast<int>(records.size());
                ZoneRecord fresh;
                fresh.zonenwert = code;
                records.push_back(fresh);
                codeOfRecord.push_back(code);
                set.maxZoneCode = std::max(set.maxZoneCode, code);
            }
            const float w = weightRow != nullptr ? weightRow[c] : 1.0f;
            // Taken only after a possible push_back, which may move the records and would leave an
            // earlier reference dangling.
            ZoneRecord& z = records[position];
            // The cells are counted one by one, while the other two sums take the cell's weight
            // and so differ from the count on a weighted grid.
            z.sx += 1;
            z.n += w;
            z.RelCellSum += w;
        }
        set.rowRanges[r] = range;
    }
    set.zoneCount = static_cast<int>(records.size()) - 1;
    // Entry 0 stays out of the sort. The positions in recordOfCode no longer fit afterwards, which
    // is why zoneIndex is built anew. If the codes occur as 7, 3, 5, the table holds 3, 5, 7 and
    // zoneIndex gives 1 for code 3, 2 for 5 and 3 for 7. Codes that do not occur give 0.
    std::sort(records.begin() + 1, records.end(),
              [](const ZoneRecord& a, const ZoneRecord& b) { return a.zonenwert < b.zonenwert; });
    set.zoneIndex.assign(static_cast<std::size_t>(set.maxZoneCode) + 1, 0);
    float total = 0;  // single precision, as the area of the basin is given
    for (int i = 1; i <= set.zoneCount; ++i) {
        set.zoneIndex[static_cast<int>(records[i].zonenwert)] = i;
        total += static_cast<float>(records[i].n);
    }
    // Also covers zones whose weights add up to zero, which would otherwise be the divisor of the
    // next line. No single cell is to blame, so row and column are 0.
    if (set.zoneCount == 0 || total == 0.0f) return fail(ZoneSetFault::noWeight, 0, 0, 0);
    // Turns the weights into shares of the basin: 30 and 10 become 0.75 and 0.25.
    for (int i = 1; i <= set.zoneCount; ++i) records[i].rel = records[i].n / total;
    // With a cell size of 100 and a total weight of 250 this gives 100 * 25000 / 1000000 = 2.5,
    // the area in square kilometres if the cell size is in metres.
    records[0].rel = static_cast<double>(cellsize * (total * cellsize)) / 1000000.0;
    set.zoneTable = std::move(records);
    return result;
}

std::string SetupDerivedFileName(const std::string& fileName, const std::string& suffix) {
    const std::size_t slash = fileName.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A dot counts only inside the file name. "grids/basin.zon" with ".$cx" becomes
    // "grids/basin.$cx", but "run.1/basin" becomes "run.1/basin.$cx", as its dot belongs to the
    // directory. Only the forward slash is taken as a separator.
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || dot < nameStart) return fileName + suffix;
    return fileName.substr(0, dot) + suffix;
}

CellSizeFault ResolveCellSize(const CellSizeSources& s, float cellsize, float& x, float& y,
                              float& r, bool& inconsistent) {
    // All branches rest on one relation: r = x * y / area. Whatever is missing is worked out from
    // it, and given values are not changed.
    const float area = cellsize * cellsize;
    inconsistent = false;
    // The tests cover the values that may be used as a divisor below. A given x is tested first; y
    // matters only without x, since with x present it is just multiplied.
    if (s.xGiven && x == 0.0f) return CellSizeFault::xZero;
    if (!s.xGiven && s.yGiven && y == 0.0f) return CellSizeFault::yZero;
    if (s.xGiven && s.yGiven) {
        if (s.rGiven) {
            // All three are given, so there is nothing to compute. The disagreement is only noted,
            // and the caller decides what to do with it.
            const float d = r - x * y / area;
            inconsistent = d > 1e-5f || d < -1e-5f;
        } else {
            r = x * y / area;
        }
    } else if (s.xGiven) {
        if (s.rGiven) {
            // With a cell size of 100, x = 50 and r = 0.5 this gives y = 10000 * 0.5 / 50 = 100.
            y = area * r / x;
        } else {
            // A geographic grid gives the width per row; its height is the
            // nominal one.
            y = cellsize;
            r = x * y / area;
        }
    } else if (s.yGiven) {
        if (s.rGiven) {
            x = area * r / y;
        } else {
            x = cellsize;
            r = x * y / area;
        }
    } else {
        // Without any size the cell is taken as a square. A given r of 0.25 at cell size 100 leads
        // to sqrt(2500) = 50 for both sides, and without r both are the nominal 100.
        if (!s.rGiven) r = 1.0f;
        x = std::sqrt(area * r);
        y = x;
    }
    return CellSizeFault::none;
}

void FillCoordinateGrids(float** coordX, float** coordY, float** cellSizeX, float** cellSizeY,
                         float** zones, int nrows, int ncols, float xllcorner, float yllcorner,
                         float cellsize, float nodata) {
    // Running corners in single precision: x along each row from the west,
    // rows in parallel; y per column from the southern row upward, blocks
    // of columns in parallel.
#pragma omp parallel for schedule(runtime)
    for (int r = 1; r <= nrows; ++r) {
        // Each row starts again at the corner, which makes the rows independent of each other.
        float x = xllcorner;
        for (int c = 1; c <= ncols; ++c) {
            // The corner is stored before the cell's own width is added, so the grid holds the
            // western edge of the cell and not its centre. From 1000 with widths of 50 the row
            // reads 1000, 1050, 1100.
            coordX[r][c] = zones[r][c] != nodata ? x : nodata;
            // Also advances over cells outside the basin, with the nominal size if they have none
            // of their own. Otherwise the cells east of a gap would move west.
            x += cellSizeX != nullptr && cellSizeX[r][c] > nodata ? cellSizeX[r][c] : cellsize;
        }
    }
    constexpr int kBlock = 64;
    // Rounds up, so that a last, narrower block is included: 130 columns give 193 / 64 = 3 blocks,
    // the third with columns 129 and 130.
    const int blocks = ncols > 0 ? (ncols + kBlock - 1) / kBlock : 0;
#pragma omp parallel for schedule(runtime)
    for (int b = 0; b < blocks; ++b) {
        const int first = 1 + b * kBlock;
        const int last = std::min(ncols, first + kBlock - 1);
        float y[kBlock];
        for (int c = first; c <= last; ++c) y[c - first] = yllcorner;
        // The last row is the southernmost one and starts at the corner. Each row needs the sums
        // of the row south of it, so this loop must keep its order; only the blocks of columns are
        // independent.
        for (int r = nrows; r >= 1; --r) {
            for (int c = first; c <= last; ++c) {
                float& yc = y[c - first];
                coordY[r][c] = zones[r][c] != nodata ? yc : nodata;
                yc += cellSizeY != nullptr && cellSizeY[r][c] > nodata ? cellSizeY[r][c] : cellsize;
            }
        }
    }
}

SlopeAspect SlopeAspectOf(float north, float south, float west, float east, float cellsize) {
    SlopeAspect sa;
    // Central differences over two cell widths. With heights of 110 in the north and 90 in the
    // south at cell size 100, fy is 20 / 200 = 0.1 and the slope is atan(0.1), about 5.7 degrees.
    const float fx = (east - west) / (2.0f * cellsize);
    const float fy = (north - south) / (2.0f * cellsize);
    if (fx != 0.0f || fy != 0.0f)
        sa.slope =
            static_cast<float>(std::atan(std::sqrt(fx * fx + fy * fy)) * kDegreesPerRadian11);
    // The aspect is the direction in which the ground falls, clockwise from north. Higher ground
    // in the east gives 180 + 90 = 270, a slope facing west. Without an east-west difference the
    // quotient would divide by zero, so that case is set directly: 180 if the north is higher,
    // otherwise 0, flat ground included.
    if (fx != 0.0f) {
        const double sign = fx > 0.0f ? 1.0 : -1.0;
        sa.aspect =
            static_cast<float>(-kDegreesPerRadian11 * std::atan(fy / fx) + 180.0 + 90.0 * sign);
    } else {
        sa.aspect = fy > 0.0f ? 180.0f : 0.0f;
    }
    return sa;
}

float CircularMeanDegrees(const float* degrees, int count) {
    // Adds the directions as unit vectors, as a plain mean fails across north: 350 and 10 would
    // average to 180, while the vectors point to 0.
    double s = 0;
    double c = 0;
    constexpr double toRadians = kPi / 180.0;
    for (int i = 0; i < count; ++i) {
        s += std::sin(degrees[i] * toRadians);
        c += std::cos(degrees[i] * toRadians);
    }
    // Opposite directions such as 0 and 180 cancel out and leave no usable direction. Both that
    // case and an empty list give 0.
    if (count <= 0 || std::hypot(s, c) < 1e-6 * count) return 0.0f;
    double mean = std::atan2(s, c) / toRadians;
    if (mean < 0) mean += 360.0;
    float result = static_cast<float>(mean);
    // A tiny negative angle plus 360 can round up to exactly 360 in single precision. It is
    // brought back to 0, so the result stays below 360.
    if (result >= 360.0f) result -= 360.0f;
    return result;
}

bool FillCellFromNeighbours(float** grid, int nrows, int ncols, float nodata, int row, int column,
                            bool circular) {
    // Eight is enough, as the cell itself is skipped and a cell has at most eight neighbours.
    float values[8];
    int count = 0;
    float sum = 0;
    for (int r = row - 1; r <= row + 1; ++r) {
        if (r < 1 || r > nrows) continue;
        for (int c = column - 1; c <= column + 1; ++c) {
            if (c < 1 || c > ncols || (r == row && c == column)) continue;
            const float v = grid[r][c];
            if (v == nodata) continue;
            values[count++] = v;
            sum += v;
        }
    }
    // Without a valid neighbour the cell is left unchanged. The early return also keeps the count
    // from being a zero divisor.
    if (count == 0) return false;
    grid[row][column] =
        circular ? CircularMeanDegrees(values, count) : sum / static_cast<float>(count);
    return true;
}

void ComputeSlopeAspectGrids(float** elevation, float** slope, float** aspect, int nrows, int ncols,
                             float cellsize, float nodata) {
#pragma omp parallel for schedule(runtime)
    for (int r = 1; r <= nrows; ++r) {
        for (int c = 1; c <= ncols; ++c) {
            float s = nodata;
            float a = nodata;
            // Cells on the edge of the grid lack one of the four neighbours and stay nodata, as do
            // cells next to a hole in the elevation. CalcSlopeAspect fills them afterwards.
            if (r > 1 && r < nrows && c > 1 && c < ncols) {
                const float north = elevation[r - 1][c];
                const float south = elevation[r + 1][c];
                const float west = elevation[r][c - 1];
                const float east = elevation[r][c + 1];
                if (north != nodata && south != nodata && west != nodata && east != nodata) {
                    const SlopeAspect sa = SlopeAspectOf(north, south, west, east, cellsize);
                    s = sa.slope;
                    a = sa.aspect;
                }
            }
            // Either output may be null, which lets a caller compute only one of the two grids.
            if (slope != nullptr) slope[r][c] = s;
            if (aspect != nullptr) aspect[r][c] = a;
        }
    }
}

// ---------------------------------------------------------------------------
// Operations of the set-up object
// ---------------------------------------------------------------------------

namespace {

// Size of an open file in bytes; the read position is kept.
long long FileSize(std::FILE* f) {
    const long here = std::ftell(f);
    // A failure gives -1. This is below any size that ReadFirstGrid asks for, so it ends there as
    // a file that is too short.
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
    const long size = std::ftell(f);
    std::fseek(f, here, SEEK_SET);
    return size;
}

}  // namespace

void defaultini::ReadRadiationCorrectionSwitch() {
    FindSection("[radiation_correction]", 1);
    int value = 0;
    // A missing or unreadable number gives 0, for which CalcSlopeAspect does nothing.
    radiationCorrectionSwitch = std::fscanf(controlStream, "%d", &value) == 1 ? value : 0;
}

// Opens, checks and reads the zone grid, and sets the output arguments and gridinfo[1] only once
// all of it has succeeded. A raised error therefore leaves them as they were.
void defaultini::ReadFirstGrid(int& outNcols, int& outNrows, float& outXllcorner,
                               float& outYllcorner, float& outCellsize, float& outNodata) {
    InterruptGuard guard;
    const std::string name = gridinfo[1].fileName;
    CFile file = CFile::Open(name, "rb");
    if (!file) {
        msg() << "error opening " << name << "\n";
        RaiseError(21);
    }
    // The header and the cells come through the grid reader, as for every
    // other grid; the checks are the zone grid's own, since it defines the
    // model grid that the others are checked against.
    GridFileReader reader(file);
    const bool ascii = reader.Ascii();
    float header[kGridHeaderFloats] = {};
    if (!reader.ReadHeader(header)) {
        msg() << "error reading " << name << "\n";
        RaiseError(22);
    }
    const GridHeaderValues h{header[0], header[1], header[2], header[3], header[4], header[5]};
    // Nothing is allocated before the header is known to describe a grid.
    const std::string fault = ZoneGridHeaderFault(h);
    if (!fault.empty()) {
        msg() << "error reading " << name << ": " << fault << "\n";
        RaiseError(22);
    }
    const int cols = static_cast<int>(std::floor(h.ncols));
    const int rows = static_cast<int>(std::floor(h.nrows));
    // A file too short for its cells cannot hold the grid: binary cells take
    // four bytes, ASCII cells at least a digit and a separator.
    const long long cells = static_cast<long long>(cols) * rows;
    const long long headerBytes = static_cast<long long>(kGridHeaderFloats * sizeof(float));
    // The last ASCII cell needs no separator, hence the minus 1: a grid of 10 x 10 cells takes at
    // least 199 bytes as text, and 400 bytes plus the header in binary form.
    const long long needed = ascii ? 2 * cells - 1 : headerBytes + 4 * cells;
    if (FileSize(file) < needed) {
        msg() << "error reading " << name << ": the file is too short for " << cols << " x " << rows
              << " cells\n";
        RaiseError(22);
    }

    float** grid = matrix(1, rows, 1, cols);
    // Until it is entered in gridinfo[1], the matrix belongs to this function alone. Any error
    // raised on the way must release it here before it travels on.
    try {
        if (reader.ReadRows(grid, rows, cols) !=
            static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows)) {
            msg() << "error reading grid " << name << "\n";
            RaiseError(22);
        }
        if (!file.Close()) {
            msg() << "error closing grid " << name << "\n";
            RaiseError(23);
        }
    } catch (...) {
        free_matrix(grid, 1, rows, 1, cols);
        throw;
    }

    outNcols = cols;
    outNrows = rows;
    outXllcorner = h.xllcorner;
    outYllcorner = h.yllcorner;
    outCellsize = h.cellsize;
    outNodata = h.nodata;
    gridinfo[1].data = grid;
}

void defaultini::RankZones(GridTableEntry* table, float** weights, int cols, int rows,
                           float nodata) {
    const std::string& name = table[1].fileName;
    msg() << "ranking zones from " << name << " for " << objectName << "\n";
    ZoneSetResult res;
    try {
        res = BuildZoneSet(table[1].data, weights, rows, cols, nodata, cellsize);
    } catch (const std::bad_alloc&) {
        memory_error(1);
    }
    // The cases with a fault have no break, because RaiseError does not return. Past the switch
    // the set is known to be complete.
    switch (res.fault) {
        case ZoneSetFault::none:
            break;
        case ZoneSetFault::invalidCode:
            msg() << "invalid zone code in " << name << "!\n (codes has to be between 0 and "
                  << kMaxZoneCode << ")!\n";
            RaiseError(3);
        case ZoneSetFault::nodataNotBelow:
            msg() << "the nodata value " << nodata << " of the zone grid " << name
                  << " is not below every zone code: cell value " << res.value << " at row "
                  << res.row << ", column " << res.column
                  << "\n(choose a nodata value below all zone codes, e.g. -9999)!\n";
            RaiseError(3);
        case ZoneSetFault::tooManyZones:
            msg() << "too much zones in " << name << ", (max. " << kMaxZones << ")!\n";
            RaiseError(4);
        case ZoneSetFault::noWeight:
            msg() << "all cells in the zone grid " << name << " are NODATA!\n";
            RaiseError(7);
    }
    ZoneSet& set = res.set;
    // The former tables are released only after the new set has been built and accepted, so a bad
    // grid leaves them in place. The pointers are cleared before the new allocations, so that a
    // failure there leaves no pointer to freed memory behind.
    delete[] rowRanges;
    delete[] zoneIndex;
    delete[] zoneTable;
    rowRanges = nullptr;
    zoneIndex = nullptr;
    zoneTable = nullptr;
    try {
        rowRanges = new RowRange[set.rowRanges.size()];
        zoneIndex = new int[set.zoneIndex.size()];
        zoneTable = new ZoneRecord[set.zoneTable.size()];
    } catch (const std::bad_alloc&) {
        memory_error(1);
    }
    std::copy(set.rowRanges.begin(), set.rowRanges.end(), rowRanges);
    std::copy(set.zoneIndex.begin(), set.zoneIndex.end(), zoneIndex);
    std::copy(set.zoneTable.begin(), set.zoneTable.end(), zoneTable);
    zoneCount = set.zoneCount;
    maxZoneCode = set.maxZoneCode;
}

// Clearing the pointers makes a second call harmless and tells the cell loops, which test
// rowRanges, that there are no cells to visit.
void defaultini::FreeZoneAndRegionSets() {
    delete[] rowRanges;
    delete[] zoneIndex;
    delete[] zoneTable;
    rowRanges = nullptr;
    zoneIndex = nullptr;
    zoneTable = nullptr;
    zoneCount = 0;
    maxZoneCode = 0;
    FreeRegionSet();
}

int defaultini::RegisterSetupGrid(const std::string& internalName, const std::string& fileName,
                                  const char* tableFullMessage) {
    const int position = FirstFreeGridPosition(gridinfo);
    if (position == 0) {
        // The caller's text ends with an open parenthesis; the table size and the closing
        // parenthesis are added here.
        msg() << tableFullMessage << gridmaxanzahl << ")\n";
        RaiseError(12);
    }
    float** grid = matrix(1, nrows, 1, ncols);
    // The grid is not yet entered in the table if registering fails, so it has to be released
    // here. The count goes up only after success.
    try {
        RegisterGrid(position, fileName, grid, nullptr, 0, internalName, 0);
    } catch (...) {
        free_matrix(grid, 1, nrows, 1, ncols);
        throw;
    }
    ++setupGridCount;
    return position;
}

// Gives -9999 for a position outside the table, for a position without data, or before the zones
// are ranked.
float defaultini::GetGridMaximum(int position) {
    float maximum = -9999.0f;
    float** grid = position >= 1 && position < gridmaxanzahl ? gridinfo[position].data : nullptr;
    if (grid != nullptr && rowRanges != nullptr) {
        for (int r = 1; r <= nrows; ++r) {
            const RowRange range = GridRowRange(*this, r);
            for (int c = range.first; c <= range.last; ++c)
                if (grid[r][c] > maximum) maximum = grid[r][c];
        }
    }
    // A side effect to keep in mind: whichever grid was asked for last determines what
    // GetMaxElevation returns.
    maxElevation = maximum;
    return maximum;
}

float defaultini::GetMaxElevation() { return maxElevation; }

void defaultini::FillFromNeighbours(int row, int column, float** grid) {
    FillCellFromNeighbours(grid, nrows, ncols, nodata_value, row, column, false);
}

void defaultini::WriteSetupGridOnce(int position) {
    gridinfo[position].writeOnes = 1;
    UpdateOutputGrid(position);
    gridinfo[position].writeOnes = 0;
}

void defaultini::CheckCellSizes() {
    static const char* const kTableFull = "no free grid found in memory (at position ";
    const std::string zoneFile = gridinfo[1].fileName;
    CellSizeSources given;
    int px = FindGrid("CellSizeX");
    // Whether a grid was given has to be noted before the missing one is registered, because the
    // position is nonzero afterwards in either case.
    given.xGiven = px != 0;
    if (!given.xGiven)
        px = RegisterSetupGrid("CellSizeX", SetupDerivedFileName(zoneFile, ".$csx"), kTableFull);
    int py = FindGrid("CellSizeY");
    given.yGiven = py != 0;
    if (!given.yGiven)
        py = RegisterSetupGrid("CellSizeY", SetupDerivedFileName(zoneFile, ".$csy"), kTableFull);
    // The grid is looked up only if relCellArea is already set; otherwise it counts as not given
    // and is created.
    int pr = relCellArea != nullptr ? FindGrid("RelCellArea") : 0;
    given.rGiven = pr != 0;
    if (!given.rGiven)
        pr = RegisterSetupGrid("RelCellArea", SetupDerivedFileName(zoneFile, ".$rca"), kTableFull);
    derivedGrids.cellSizeX = px;
    derivedGrids.cellSizeY = py;
    derivedGrids.relCellArea = pr;

    msg() << "Checking cell sizes for variable Cells...\n";
    float** X = gridinfo[px].data;
    float** Y = gridinfo[py].data;
    float** R = gridinfo[pr].data;
    float** zones = gridinfo[1].data;
    const float area = cellsize * cellsize;
    // Rows in parallel; each row notes the column of its first zero cell
    // size and whether it holds a disagreeing cell. The messages follow in
    // row order, up to the cell that stops the set-up.
    std::vector<int> faultColumn(static_cast<std::size_t>(nrows) + 1, 0);
    std::vector<CellSizeFault> fault(static_cast<std::size_t>(nrows) + 1, CellSizeFault::none);
    // Holds char and not bool, since a vector of bool packs several rows into one byte and
    // parallel rows would disturb each other. With one whole element per row no locking is needed.
    std::vector<char> disagrees(static_cast<std::size_t>(nrows) + 1, 0);
    const float nd = nodata_value;
#pragma omp parallel for schedule(runtime)
    for (int r = 1; r <= nrows; ++r) {
        for (int c = 1; c <= ncols; ++c) {
            if (zones[r][c] == nd) {
                X[r][c] = nd;
                Y[r][c] = nd;
                R[r][c] = nd;
                continue;
            }
            bool inconsistent = false;
            const CellSizeFault f =
                ResolveCellSize(given, cellsize, X[r][c], Y[r][c], R[r][c], inconsistent);
            if (f != CellSizeFault::none) {
                fault[static_cast<std::size_t>(r)] = f;
                faultColumn[static_cast<std::size_t>(r)] = c;
                // Ends only this row. The other rows run on, and the loop below then picks the
                // fault of the lowest row.
                break;
            }
            if (inconsistent) disagrees[static_cast<std::size_t>(r)] = 1;
        }
    }
    for (int r = 1; r <= nrows; ++r) {
        const std::size_t i = static_cast<std::size_t>(r);
        if (disagrees[i] == 0 && fault[i] == CellSizeFault::none) continue;
        // In a row with a fault only the cells before it are reported: a zero size in column 7
        // leaves columns 1 to 6.
        const int last = fault[i] == CellSizeFault::none ? ncols : faultColumn[i] - 1;
        for (int c = 1; c <= last && disagrees[i] != 0; ++c) {
            if (zones[r][c] == nd) continue;
            // Only a cell with all three sizes given disagrees, and its
            // values are left as they are: the check is taken again.
            float x = X[r][c], y = Y[r][c], rel = R[r][c];
            bool inconsistent = false;
            ResolveCellSize(given, cellsize, x, y, rel, inconsistent);
            if (inconsistent) {
                msg() << "Cell size Y (" << Y[r][c] << ", from " << gridinfo[py].fileName
                      << ") times\ncell size X (" << X[r][c] << ", from " << gridinfo[px].fileName
                      << ") \ndivided by the mean cell area is " << X[r][c] * Y[r][c] / area
                      << " and differs from \nthe relative grid cell size " << R[r][c] << " (from "
                      << gridinfo[pr].fileName << ") by more than 0.001%%\n";
            }
        }
        switch (fault[i]) {
            case CellSizeFault::none:
                break;
            case CellSizeFault::xZero:
                msg() << "cell size in x direction is zero at row " << r << ", column "
                      << faultColumn[i] << ",\nread from file " << gridinfo[px].fileName << "\n";
                RaiseError(64);
            case CellSizeFault::yZero:
                msg() << "cell size in y direction is zero at row " << r << ", column "
                      << faultColumn[i] << ",\nread from file " << gridinfo[py].fileName << "\n";
                RaiseError(64);
        }
    }
    // Only grids created here are written out; those that were given stay as they were read.
    if (!given.rGiven) WriteSetupGridOnce(pr);
    if (!given.xGiven) WriteSetupGridOnce(px);
    if (!given.yGiven) WriteSetupGridOnce(py);
    // From here on the pointer refers to the checked grid, whether it was given or derived.
    relCellArea = R;
}

void defaultini::CreateCoordinateGrids() {
    static const char* const kTableFull = "no free grid found in memory (at position ";
    const std::string zoneFile = gridinfo[1].fileName;
    const int px = RegisterSetupGrid("CoordX", SetupDerivedFileName(zoneFile, ".$cx"), kTableFull);
    const int py = RegisterSetupGrid("CoordY", SetupDerivedFileName(zoneFile, ".$cy"), kTableFull);
    derivedGrids.coordX = px;
    derivedGrids.coordY = py;
    // CheckCellSizes has to run before this for variable cell sizes to count. Without its
    // positions both pointers are null and the nominal cell size is used throughout.
    float** cellX = derivedGrids.cellSizeX != 0 ? gridinfo[derivedGrids.cellSizeX].data : nullptr;
    float** cellY = derivedGrids.cellSizeY != 0 ? gridinfo[derivedGrids.cellSizeY].data : nullptr;
    FillCoordinateGrids(gridinfo[px].data, gridinfo[py].data, cellX, cellY, gridinfo[1].data, nrows,
                        ncols, xllcorner, yllcorner, cellsize, nodata_value);
    WriteSetupGridOnce(px);
    WriteSetupGridOnce(py);
}

void defaultini::CalcSlopeAspect() {
    if (radiationCorrectionSwitch == 0) return;
    // Cleared before the elevation model is looked up, so that the positions read 0 when there is
    // none.
    derivedGrids.slopeAngle = 0;
    derivedGrids.slopeAspect = 0;
    const int pe = FindGrid("[elevation_model]");
    if (pe == 0) return;
    int ps = FindGrid("slope_angle");
    int pa = FindGrid("slope_aspect");
    // Noted before registering, as for the cell sizes. A grid that was given is neither computed
    // nor filled nor written.
    const bool computeSlope = ps == 0;
    const bool computeAspect = pa == 0;
    if (computeSlope)
        ps = RegisterSetupGrid("slope_angle", SetupDerivedFileName(gridinfo[pe].fileName, ".$sl"),
                               "no free grid found in memeory (at position ");
    if (computeAspect)
        pa = RegisterSetupGrid("slope_aspect", SetupDerivedFileName(gridinfo[pe].fileName, ".$ex"),
                               "Kein freies Grid mehr in <gridinfo> gefunden (an Position ");
    derivedGrids.slopeAngle = ps;
    derivedGrids.slopeAspect = pa;
    if (!computeSlope && !computeAspect) return;

    msg() << "calculating the lokal topography (aspect, slope ...).. \n";
    float** elevation = gridinfo[pe].data;
    // Null for a grid that was given, which keeps the calculation and the filling below away from
    // its values.
    float** slope = computeSlope ? gridinfo[ps].data : nullptr;
    float** aspect = computeAspect ? gridinfo[pa].data : nullptr;
    ComputeSlopeAspectGrids(elevation, slope, aspect, nrows, ncols, cellsize, nodata_value);
    // Holes take the mean of their neighbours, directions their circular
    // mean; a cell filled here counts for the cells after it.
    for (int r = 1; r <= nrows; ++r) {
        for (int c = 1; c <= ncols; ++c) {
            // Only cells with an elevation are filled. The order of the cells affects the result:
            // cell (1,1) at first finds only the computed value of (2,2), and (1,2) then already
            // includes what (1,1) received. Running the rows in parallel would make this depend on
            // timing.
            if (elevation[r][c] == nodata_value) continue;
            if (aspect != nullptr && aspect[r][c] == nodata_value)
                FillCellFromNeighbours(aspect, nrows, ncols, nodata_value, r, c, true);
            if (slope != nullptr && slope[r][c] == nodata_value) FillFromNeighbours(r, c, slope);
        }
    }
    if (computeAspect) WriteSetupGridOnce(pa);
    if (computeSlope) WriteSetupGridOnce(ps);
}
