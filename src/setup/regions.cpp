// Regression regions, their ranking and the transition weights between them.
#include "setup/regions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <optional>
#include <string>

#include "framework/angles.h"
#include "setup/defltuzr.h"

// ---------------------------------------------------------------------------
// Cell arithmetic
// ---------------------------------------------------------------------------

bool RegionCodeOf(float value, int& code) {
    // Truncation toward zero gives 1..32767 exactly for 1 <= value < 32768;
    // anything else (NaN included) must not reach the cast.
    if (!(value >= 1.0f && value < static_cast<float>(kMaxRegionCode) + 1.0f)) return false;
    code = static_cast<int>(value);
    return true;
}

// Works in two passes over the basin cells: the first collects the distinct codes and can stop
// with a fault, the second sums the cell positions of each region. Grids are read from row and
// column 1. After a fault the result names the first offending cell in row order, and its set is
// only partly filled, so callers test the fault before they use the set.
RegionSetResult BuildRegionSet(float** regions, float** zones, int nrows, int ncols, float nodata) {
    RegionSetResult result;
    RegionSet& set = result.set;
    // Records in the order their codes first occur, found through one map
    // over every code.
    std::vector<int> recordOfCode(static_cast<std::size_t>(kMaxRegionCode) + 1, 0);
    // Position 0 is a placeholder, so codes.size() - 1 is the number of regions found so far and
    // the ranks start at 1.
    std::vector<int> codes(1, 0);
    for (int r = 1; r <= nrows; ++r) {
        for (int c = 1; c <= ncols; ++c) {
            // Cells outside the basin are skipped before their region value is looked at, so an
            // invalid code there raises no fault.
            if (zones[r][c] == nodata) continue;
            const float v = regions[r][c];
            int code = 0;
            if (!RegionCodeOf(v, code)) {
                result.fault = RegionSetFault::invalidCode;
                result.value = v;
                result.row = r;
                result.column = c;
                return result;
            }
            // A nonzero entry means that the code has been seen. Its number is the order of
            // occurrence, not the final rank, which exists only after the sort below.
            if (recordOfCode[static_cast<std::size_t>(code)] != 0) continue;
            // The limit is tested before the new code is added: exactly kMaxRegions distinct codes
            // pass, and the next new one is the fault.
            if (static_cast<int>(codes.size()) - 1 == kMaxRegions) {
                result.fault = RegionSetFault::tooManyRegions;
                result.value = v;
                result.row = r;
                result.column = c;
                return result;
            }
            recordOfCode[static_cast<std::size_t>(code)] = static_cast<int>(codes.size());
            codes.push_back(code);
            set.maxRegionCode = std::max(set.maxRegionCode, code);
        }
    }
    set.regionCount = static_cast<int>(codes.size()) - 1;
    // Sorting makes the ranks follow the codes and not the place where a region first occurs.
    // Codes met as 7, 3, 12 become 3, 7, 12.
    std::sort(codes.begin() + 1, codes.end());
    // The index is as long as the largest code and holds 0 for codes that do not occur. With the
    // codes 3, 7 and 12 it has 13 entries, where 3 leads to 1, 7 to 2 and 12 to 3.
    set.regionIndex.assign(static_cast<std::size_t>(set.maxRegionCode) + 1, 0);
    for (int i = 1; i <= set.regionCount; ++i)
        set.regionIndex[static_cast<std::size_t>(codes[static_cast<std::size_t>(i)])] = i;

    set.regionTable.assign(static_cast<std::size_t>(set.regionCount) + 1, RegionRecord{});
    for (int r = 1; r <= nrows; ++r) {
        for (int c = 1; c <= ncols; ++c) {
            if (zones[r][c] == nodata || regions[r][c] == nodata) continue;
            // The cast truncates as RegionCodeOf does, so a value of 7.4 finds the record of code
            // 7. The range needs no second test, because the first pass returned on any basin cell
            // that failed it.
            RegionRecord& rec = set.regionTable[static_cast<std::size_t>(
                set.regionIndex[static_cast<std::size_t>(static_cast<int>(regions[r][c]))])];
            rec.meanRow += r;
            rec.meanCol += c;
            rec.cellCount += 1;
        }
    }
    for (int i = 1; i <= set.regionCount; ++i) {
        RegionRecord& rec = set.regionTable[static_cast<std::size_t>(i)];
        // An empty record keeps its zero means instead of being divided by zero.
        if (rec.cellCount > 0) {
            rec.meanRow /= rec.cellCount;
            rec.meanCol /= rec.cellCount;
        }
        // The centre is the mean position cut to whole cells, so a mean row of 3.5 gives 3. For a
        // bent or scattered region this cell can lie outside the region itself.
        rec.centreRow = static_cast<int>(rec.meanRow);
        rec.centreCol = static_cast<int>(rec.meanCol);
    }
    return result;
}

// Copies the region grid into integer codes and notes for each cell the last column of its run of
// equal codes, so that a search can step over a whole run at once. Later changes to the float grid
// do not reach this copy.
RegionScanGrid::RegionScanGrid(float** regions, int nrows, int ncols, float nodata)
    : nrows_(nrows), ncols_(ncols) {
    // Row 0 and column 0 are allocated but unused, which keeps the indices the same as in the
    // 1-based grids.
    const std::size_t size =
        (static_cast<std::size_t>(nrows) + 1) * (static_cast<std::size_t>(ncols) + 1);
    codes_.assign(size, -1);
    runEnds_.assign(size, 0);
    for (int r = 1; r <= nrows; ++r) {
        for (int c = 1; c <= ncols; ++c) {
            int code = -1;
            // Cells at or below nodata, NaN and values outside the code range all end up as -1 and
            // are never taken for a region.
            if (!(regions[r][c] > nodata) || !RegionCodeOf(regions[r][c], code)) code = -1;
            codes_[Index(r, c)] = code;
        }
        // Going from right to left, the run end is known before the cells that need it. A row with
        // the codes 5 5 -1 7 7 7 gets the ends 2 2 3 6 6 6; cells without a region form runs too,
        // so they are skipped just as quickly.
        int end = ncols;
        for (int c = ncols; c >= 1; --c) {
            if (c < ncols && codes_[Index(r, c)] != codes_[Index(r, c + 1)]) end = c;
            runEnds_[Index(r, c)] = end;
        }
    }
}

namespace {
// Exact distance of two cells in cells.
double CellDistance(int dRow, int dCol) {
    // The conversion to double comes before the multiplication, so large differences cannot
    // overflow an int.
    return std::sqrt(static_cast<double>(dRow) * dRow + static_cast<double>(dCol) * dCol);
}

// The nearest cells of the other regions within the disc of radius R: the
// region of the nearest one (r2, distance d1 in whole cells, at p2) and,
// with three levels, a third region (r3 at p3). The distances start at R,
// so a region found anywhere in the disc replaces them.
struct NearestRegions {
    // These distances are cut to whole cells and serve to choose the neighbours.
    // ThreeRegionWeights does not use them but works out exact distances from the places p2 and
    // p3.
    double d1 = 0;
    double d2 = 0;
    double d3 = 0;
    int r2 = 0;
    int r3 = 0;
    int p2Row = 0, p2Col = 0, p3Row = 0, p3Col = 0;
};

// Scans the disc row by row from the top and each row from left to right, one run at a time. The
// order matters: among cells at an equal whole distance, the one met last within a region is kept.
NearestRegions FindNearestRegions(const RegionScanGrid& grid, int row, int column, double R,
                                  bool threeLevels) {
    const int own = grid.Code(row, column);
    NearestRegions n;
    n.d1 = n.d2 = n.d3 = R;
    n.p2Row = n.p3Row = row;
    n.p2Col = n.p3Col = column;
    // Bounded by the grid, so that no distance overflows the conversion.
    const double bound = std::min(R, static_cast<double>(grid.nrows() + grid.ncols()));
    // Limiting the radius loses no cell, because two cells of the grid are always less than nrows
    // + ncols apart.
    const int reach = static_cast<int>(bound);
    const int firstRow = std::max(1, row - reach);
    const int lastRow = std::min(grid.nrows(), row + reach);
    for (int l = firstRow; l <= lastRow; ++l) {
        const int dy = row - l;
        // Half the width of the disc in this row: with a radius of 5 and a row 3 away it is 4
        // cells. The lower limit of 0 keeps a rounding error from reaching the square root.
        const double h = std::sqrt(std::max(0.0, bound * bound - double(dy) * dy));
        const int half = static_cast<int>(h);
        const int lastCol = std::min(grid.ncols(), column + half);
        // Distance in whole cells to (l, m); along the row it falls toward
        // the cell's column and rises beyond it.
        auto distance = [&](int m) {
            const double dx = column - m;
            return std::trunc(std::sqrt(double(dy) * dy + dx * dx));
        };
        // The cells m..end of one region whose nearest cell is tracked with
        // the rule "a cell at most as far replaces it": the last cell at the
        // smallest distance of the run wins, as a scan cell by cell would end.
        auto nearestOfRun = [&](int m, int end, double& dNear, int& pRow, int& pCol) {
            // The column of the run closest to the centre is the start, and the step to the right
            // then follows the equal whole distances. With the centre in column 10, a run over
            // columns 10 to 15 and a row 5 away, columns 10 to 13 all give 5 and column 14 gives
            // 6, so column 13 is kept.
            int at = std::clamp(column, m, end);
            const double dMin = distance(at);
            // An equal distance also replaces the old place, so a later run or row wins a tie.
            if (!(dNear >= dMin)) return false;
            while (at < end && distance(at + 1) == dMin) ++at;
            dNear = dMin;
            pRow = l;
            pCol = at;
            return true;
        };
        for (int m = std::max(1, column - half); m <= lastCol;) {
            const int g = grid.Code(l, m);
            // A run may go on beyond the disc, so its end is cut at the last column inside it.
            const int end = std::min(grid.RunEnd(l, m), lastCol);
            // The own region and cells without a region are no neighbours, and their run is left
            // in one step.
            if (g == own || g < 0) {
                m = end + 1;
                continue;
            }
            while (m <= end) {
                // The first other region met takes the second place, whatever its distance. The
                // distances start at R and every scanned cell lies within R, so its first run
                // always sets a place.
                if (n.r2 == 0) n.r2 = g;
                if (g == n.r2) {
                    if (nearestOfRun(m, end, n.d1, n.p2Row, n.p2Col)) n.d2 = n.d1;
                    break;
                }
                if (!threeLevels) break;
                if (n.r3 == 0) n.r3 = g;
                if (g == n.r3) {
                    nearestOfRun(m, end, n.d3, n.p3Row, n.p3Col);
                    break;
                }
                // A fourth region replaces the farther of the two, cell by
                // cell until it holds one of the places.
                const double d = distance(m);
                // The comparison is strict, so a fourth region that is only equally near displaces
                // nothing. With distances 3 and 5 held, a cell at distance 4 takes the third place
                // and the second stays.
                if (n.d3 > n.d2) {
                    if (n.d3 > d) {
                        n.r3 = g;
                        n.d3 = d;
                        n.p3Row = l;
                        n.p3Col = m;
                    }
                } else if (n.d2 > d) {
                    n.r2 = g;
                    n.d2 = d;
                    n.p2Row = l;
                    n.p2Col = m;
                }
                // Once the region holds a place, the next turn of the loop finds it as r2 or r3
                // and settles the rest of the run at once. Until then each cell is tried by
                // itself.
                ++m;
            }
            m = end + 1;
        }
    }
    return n;
}

// The weights of three regions from the exact distances to the places of
// the second and third one.
void ThreeRegionWeights(const NearestRegions& n, int row, int column, double R,
                        RegionCellWeights& w) {
    // The caller comes here only when r3 is set, which implies that both places were found and are
    // not the starting cell.
    const double e2 = CellDistance(row - n.p2Row, column - n.p2Col);
    const double e3 = CellDistance(row - n.p3Row, column - n.p3Col);
    double a = R - std::min(e2, e3);
    double b = R + e2;
    double c = R + e3;
    // A neighbour at exactly the distance R makes a zero, which must not become a divisor.
    if (!(a > 0)) a = 1;
    if (!(b > 0)) b = 1;
    if (!(c > 0)) c = 1;
    // The cosine is at most 1 in size, so s is at most 1.4 / (2R), or 0.7 / R. As a does not
    // exceed R here, 1 / a is at least 1 / R; ua therefore stays positive and the sum below cannot
    // be zero.
    const double s = (0.9 - 0.5 * std::cos(kHalfPi7 * std::min({a, b, c}) / R)) / (2.0 * R);
    const double ua = std::max(0.0, 1.0 / a - s);
    const double ub = std::max(0.0, 1.0 / b - s);
    const double uc = std::max(0.0, 1.0 / c - s);
    const double sum = ua + ub + uc;
    w.weight1 = ua / sum;
    w.weight2 = ub / sum;
    // Rounding may lift the sum of two weights just above 1; trimming the second keeps the third
    // from turning negative.
    if (w.weight1 + w.weight2 > 1.0) w.weight2 = 1.0 - w.weight1;
    w.weight3 = 1.0 - (w.weight1 + w.weight2);
}

}  // namespace

// R is the transition distance in cells and must be positive, as it is a divisor. With at most one
// region the default weights are returned without a search.
RegionCellWeights RegionWeightsOfCell(const RegionScanGrid& grid, int row, int column, double R,
                                      int regionCount) {
    RegionCellWeights w;
    if (regionCount <= 1) return w;
    const bool threeLevels = regionCount > 2;
    const NearestRegions n = FindNearestRegions(grid, row, column, R, threeLevels);
    w.region2 = n.r2;
    w.region3 = n.r3;
    // The own weight rises linearly from one half at the border to 1 at the distance R. With R =
    // 10 and the nearest other region 4 cells away it is 0.7, and the second region gets 0.3. If
    // none is found, d1 is still R and the weight is 1.
    w.weight1 = std::clamp(n.d1 / (2.0 * R) + 0.5, 0.5, 1.0);
    // In a grid of many regions a cell may still see only one neighbour, and then the two-region
    // formula applies.
    if (!threeLevels || n.r3 == 0) {
        w.weight2 = n.r2 != 0 ? 1.0 - w.weight1 : 0.0;
        w.weight3 = 0;
        return w;
    }
    ThreeRegionWeights(n, row, column, R, w);
    return w;
}

// ---------------------------------------------------------------------------
// Operations of the set-up object
// ---------------------------------------------------------------------------

namespace {
const char kRegionTableFull[] = "no free grid found in memory (at position ";
}  // namespace

// Releases both arrays and resets the counts with them, so the index is never left with a size
// that does not belong to it. The null pointers make a repeated call harmless, since delete[]
// ignores them.
void defaultini::FreeRegionSet() {
    delete[] regionIndex;
    delete[] regionTable;
    regionIndex = nullptr;
    regionTable = nullptr;
    regionCount = 0;
    maxRegionCode = 0;
}

// The steps depend on each other: the region grid must exist before it is ranked, the region count
// decides which further grids are registered, and these must be in place before the weights are
// calculated and written.
void defaultini::CreateRegionGrids() {
    regionGrids = RegionGridSet{};
    FreeRegionSet();
    float** zones = gridinfo[1].data;

    int p = FindGrid("regression_regions");
    if (p == 0) {
        // One region over the whole basin; this grid is never written.
        p = RegisterSetupGrid("regression_regions",
                              SetupDerivedFileName(gridinfo[1].fileName, ".$r1"), kRegionTableFull);
        float** g = gridinfo[p].data;
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c)
                g[r][c] = zones[r][c] != nodata_value ? 1.0f : nodata_value;
    }
    regionGrids.regionPosition[1] = p;
    regionGrids.regionGrid[1] = gridinfo[p].data;

    controlStream = CFile::Open(controlFile, "r");
    if (!controlStream) {
        msg() << "error opening " << controlFile << "\n";
        RaiseError(21);
    }
    // The stream is a member and outlives this call, so it is closed by hand when reading the
    // section fails.
    try {
        FindSection("[region_transition_distance]", 1);
        std::string rest;
        ReadValue(controlStream, "%lf", &transitionDistance,
                  "transition distance (if or if not using a region grid) ", rest);
    } catch (...) {
        controlStream.Reset();
        throw;
    }
    CloseStream("error closing ");

    // This sets regionCount, on which the registration of the second and third level below
    // depends.
    RankRegions(p);

    const std::string regionFile = gridinfo[p].fileName;
    auto add = [&](const char* name, const char* suffix) {
        return RegisterSetupGrid(name, SetupDerivedFileName(regionFile, suffix), kRegionTableFull);
    };
    regionGrids.weightPosition[1] = add("regression_weights1", ".$w1");
    if (regionCount > 1) {
        regionGrids.regionPosition[2] = add("regression_regions2", ".$r2");
        regionGrids.weightPosition[2] = add("regression_weights2", ".$w2");
    }
    if (regionCount > 2) {
        regionGrids.regionPosition[3] = add("regression_regions3", ".$r3");
        regionGrids.weightPosition[3] = add("regression_weights3", ".$w3");
    }
    // Levels that were not registered have position 0 and are passed over here and when the grids
    // are written. The region grid of level 1 already has its pointer.
    for (int level = 1; level <= 3; ++level) {
        if (level > 1 && regionGrids.regionPosition[level] != 0)
            regionGrids.regionGrid[level] = gridinfo[regionGrids.regionPosition[level]].data;
        if (regionGrids.weightPosition[level] != 0)
            regionGrids.weightGrid[level] = gridinfo[regionGrids.weightPosition[level]].data;
    }

    CalcRegionWeights();

    WriteSetupGridOnce(regionGrids.weightPosition[1]);
    for (int level = 2; level <= 3; ++level) {
        if (regionGrids.regionPosition[level] == 0) continue;
        WriteSetupGridOnce(regionGrids.regionPosition[level]);
        WriteSetupGridOnce(regionGrids.weightPosition[level]);
    }
}

void defaultini::RankRegions(int position) {
    const std::string name = gridinfo[position].fileName;
    msg() << "ranking regions from " << name << " for " << objectName << "\n";
    RegionSetResult res;
    try {
        res = BuildRegionSet(gridinfo[position].data, gridinfo[1].data, nrows, ncols, nodata_value);
    } catch (const std::bad_alloc&) {
        memory_error(1);
    }
    switch (res.fault) {
        case RegionSetFault::none:
            break;
        case RegionSetFault::invalidCode:
            msg() << "invalid region code in " << name << "!\n (codes has to be between 1 and "
                  << kMaxRegionCode << ")!\n";
            RaiseError(3);
        case RegionSetFault::tooManyRegions:
            msg() << "too much zones in " << name << ", (max. " << kMaxRegions << ")!\n";
            RaiseError(4);
    }
    // The old set is given up only after the new one has been built without a fault.
    FreeRegionSet();
    const RegionSet& set = res.set;
    // Each array goes straight into its member, so if the second allocation fails FreeRegionSet
    // releases the first.
    try {
        regionIndex = new int[set.regionIndex.size()];
        regionTable = new RegionRecord[set.regionTable.size()];
    } catch (const std::bad_alloc&) {
        FreeRegionSet();
        memory_error(1);
    }
    std::copy(set.regionIndex.begin(), set.regionIndex.end(), regionIndex);
    std::copy(set.regionTable.begin(), set.regionTable.end(), regionTable);
    regionCount = set.regionCount;
    maxRegionCode = set.maxRegionCode;
}

void defaultini::CalcRegionWeights() {
    msg() << "generating region weight grids\n";
    // The negated test also catches NaN. The small substitute keeps R a usable divisor, and with
    // cells larger than 0.01 the radius stays below one cell, so no neighbour is found and each
    // cell belongs wholly to its own region.
    if (!(transitionDistance > 0)) transitionDistance = 0.01;
    // The distance is turned into cells: 5000 with a cell size of 500 gives R = 10.
    const double R = transitionDistance / static_cast<double>(cellsize);
    float** zones = gridinfo[1].data;
    float** regions = regionGrids.regionGrid[1];
    const float nodata = nodata_value;
    // Region values outside the basin are blanked in memory before the scan copy is made;
    // otherwise regions beyond the basin edge would count as neighbours.
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c)
            if (!(zones[r][c] > nodata)) regions[r][c] = nodata;

    // With one region no cell has a neighbouring region to look for.
    std::optional<RegionScanGrid> scan;
    if (regionCount > 1) {
        try {
            scan.emplace(regions, nrows, ncols, nodata);
        } catch (const std::bad_alloc&) {
            memory_error(1);
        }
    }
    const RegionGridSet& g = regionGrids;
    const int count = regionCount;
    // Each cell depends only on the region grid, which the loop does not
    // change: rows may run in any order on any thread.
#pragma omp parallel for schedule(dynamic)
    for (int r = 1; r <= nrows; ++r) {
        const RowRange range = GridRowRange(*this, r);
        for (int c = range.first; c <= range.last; ++c) {
            if (!(zones[r][c] > nodata)) {
                for (int level = 1; level <= 3; ++level) {
                    // For level 1 this only repeats the nodata set above, so no thread changes a
                    // region value that another one relies on.
                    if (g.regionGrid[level] != nullptr) g.regionGrid[level][r][c] = nodata;
                    if (g.weightGrid[level] != nullptr) g.weightGrid[level][r][c] = nodata;
                }
                continue;
            }
            const RegionCellWeights w =
                count > 1 ? RegionWeightsOfCell(*scan, r, c, R, count) : RegionCellWeights{};
            g.weightGrid[1][r][c] = static_cast<float>(w.weight1);
            if (count > 1) {
                // A cell without another region within reach gets region 0 here, together with the
                // weight 0.
                g.regionGrid[2][r][c] = static_cast<float>(w.region2);
                g.weightGrid[2][r][c] = static_cast<float>(w.weight2);
            }
            if (count > 2) {
                g.regionGrid[3][r][c] = static_cast<float>(w.region3);
                g.weightGrid[3][r][c] = static_cast<float>(w.weight3);
            }
        }
    }
    // One dot per row, as the rows are done.
    msg() << std::string(static_cast<std::size_t>(std::max(nrows, 0)), '.') << "\n";
}

// Splits the basin cells among the regions and derives two helper grids from the split. The order
// is fixed, since the run ends and the halo both read the finished region numbers.
void defaultini::CreateMPIRegions() {
    static const char* const kFull =
        "when trying to create MPI-Regions: no free grid found in memory (at position ";
    const int pr = RegisterSetupGrid("MPIRegions", "", kFull);
    const int ph = RegisterSetupGrid("MPIHelper", "", kFull);
    const int pa = RegisterSetupGrid("MPIHalo", "", kFull);
    float** regions = gridinfo[pr].data;
    float** helper = gridinfo[ph].data;
    float** halo = gridinfo[pa].data;
    float** zones = gridinfo[1].data;
    for (int r = 1; r <= nrows; ++r) {
        for (int c = 1; c <= ncols; ++c) {
            regions[r][c] = nodata_value;
            helper[r][c] = 0;
            halo[r][c] = nodata_value;
        }
    }
    mpiRegions = regions;
    mpiHelper = helper;
    // Regions other than 0 keep the grids with their initial values; the split is worked out in
    // region 0 alone.
    if (mpiRegion != 0) return;

    long long cells = 0;
    for (int r = 1; r <= nrows; ++r) {
        const RowRange range = GridRowRange(*this, r);
        for (int c = range.first; c <= range.last; ++c)
            if (zones[r][c] != nodata_value) ++cells;
    }
    msg() << "MPI regular cells: " << cells << "\nMPI river cells: " << 0;

    // Consecutive equal shares in row-major order, the last region number
    // first; the remainder goes to region 0.
    const int shares = std::max(1, mpiRegionCount);
    // The division drops the remainder. With 10 cells and 3 regions the share is 3: cells 0 to 2
    // go to region 2, cells 3 to 5 to region 1 and the last four to region 0.
    const long long share = cells / shares;
    long long i = 0;
    for (int r = 1; r <= nrows; ++r) {
        const RowRange range = GridRowRange(*this, r);
        for (int c = range.first; c <= range.last; ++c) {
            if (zones[r][c] == nodata_value) continue;
            // With fewer cells than regions the share is 0; the fixed value then avoids a division
            // by zero and puts all cells into region 0.
            const long long k = share > 0 ? i / share : shares;
            regions[r][c] = static_cast<float>(std::max<long long>(0, shares - 1 - k));
            ++i;
        }
    }
    // Per row the runs of equal region numbers: each basin cell holds the
    // last column of its run.
    for (int r = 1; r <= nrows; ++r) {
        // An end of 0 means that no run is open. It is reset for each row and at each gap, so a
        // run never crosses either: region numbers 2 2 1, a gap and 1 give 2 2 3 0 5.
        int end = 0;
        const RowRange range = GridRowRange(*this, r);
        for (int c = range.last; c >= range.first; --c) {
            if (zones[r][c] == nodata_value) {
                end = 0;
                continue;
            }
            // The test for 0 must come first, as column 0 holds no cell to compare with.
            if (end == 0 || regions[r][c] != regions[r][end]) end = c;
            helper[r][c] = static_cast<float>(end);
        }
    }
    // Cells of other regions next to the own region's cells carry their
    // region number.
    const float own = static_cast<float>(mpiRegion);
    for (int r = 1; r <= nrows; ++r) {
        const RowRange range = GridRowRange(*this, r);
        for (int c = range.first; c <= range.last; ++c) {
            // Each own cell marks its up to eight neighbours, with the window cut at the grid
            // edge. A cell reached from several own cells gets the same number each time, and the
            // rest of the halo stays nodata.
            if (zones[r][c] == nodata_value || regions[r][c] != own) continue;
            for (int l = std::max(1, r - 1); l <= std::min(nrows, r + 1); ++l)
                for (int m = std::max(1, c - 1); m <= std::min(ncols, c + 1); ++m)
                    if (zones[l][m] != nodata_value && regions[l][m] != own)
                        halo[l][m] = regions[l][m];
        }
    }
}
