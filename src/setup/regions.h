#pragma once
// Regression regions and their transition weights: the region set of the
// "regression_regions" grid and, per basin cell, up to two neighbouring
// regions with the weights that blend them near a region boundary. Pure
// functions over grid values; the set-up object's operations stay thin.
#include <vector>

#include "framework/records.h"

// Limits of the region set.
constexpr int kMaxRegionCode = 32767;
constexpr int kMaxRegions = 30;

// The region code of a basin cell: its value truncated toward zero. False
// for a value whose code would lie outside 1 to kMaxRegionCode (or is no
// number); the value is tested before it is converted.
bool RegionCodeOf(float value, int& code);

// The region set of a region grid.
struct RegionSet {
    std::vector<RegionRecord> regionTable;  // positions 0..regionCount, 0 all zero
    std::vector<int> regionIndex;           // codes 0..maxRegionCode
    int regionCount = 0;
    int maxRegionCode = 0;
};

enum class RegionSetFault {
    none,
    invalidCode,     // a basin cell whose code lies outside 1..32767 (code 3)
    tooManyRegions,  // more than kMaxRegions codes (code 4)
};

struct RegionSetResult {
    RegionSetFault fault = RegionSetFault::none;
    float value = 0;  // the offending cell value
    int row = 0;
    int column = 0;
    RegionSet set;
};

// Ranks the regions of the basin cells (zone value differs from `nodata`),
// scanned row by row: records in ascending code order, each with the mean
// row and column of its cells and their count.
RegionSetResult BuildRegionSet(float** regions, float** zones, int nrows, int ncols, float nodata);

// The region codes of a grid prepared for the transition scan: per cell its
// code (-1 where the region value is not above nodata) and the last column
// of the run of equal codes it belongs to, so that runs of the own region
// are passed over in one step.
class RegionScanGrid {
public:
    RegionScanGrid(float** regions, int nrows, int ncols, float nodata);
    int Code(int row, int column) const { return codes_[Index(row, column)]; }
    int RunEnd(int row, int column) const { return runEnds_[Index(row, column)]; }
    int nrows() const { return nrows_; }
    int ncols() const { return ncols_; }

private:
    std::size_t Index(int row, int column) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(ncols_ + 1) +
               static_cast<std::size_t>(column);
    }
    int nrows_;
    int ncols_;
    std::vector<int> codes_;
    std::vector<int> runEnds_;
};

// Second and third region and the three weights of one basin cell.
struct RegionCellWeights {
    int region2 = 0;  // 0 when none
    int region3 = 0;
    double weight1 = 1;
    double weight2 = 0;
    double weight3 = 0;
};

// The regions and weights of the basin cell (row, column) for a transition
// distance of R cells and a region set of regionCount regions. The disc of
// radius R is scanned row by row and column by column in ascending order;
// the tie rules of the nearest cells depend on that order.
RegionCellWeights RegionWeightsOfCell(const RegionScanGrid& grid, int row, int column, double R,
                                      int regionCount);

// Grid-table positions and data of the region and weight grids of levels 1
// to 3 (0 and none while a level does not exist).
struct RegionGridSet {
    int regionPosition[4] = {0, 0, 0, 0};
    int weightPosition[4] = {0, 0, 0, 0};
    float** regionGrid[4] = {nullptr, nullptr, nullptr, nullptr};
    float** weightGrid[4] = {nullptr, nullptr, nullptr, nullptr};
};
