#include <gtest/gtest.h>

#include <vector>

#include "framework/records.h"
#include "grid_fixture.h"

// The columns every row loop over the basin visits.
TEST(GridRowRange, ClampsTheRowRangeToTheGridAndKeepsEmptyRows) {
    const std::vector<RowRange> ranges = {{0, -1}, {2, 4}, {0, -1}, {0, 7}, {1, 5}, {5, 5}};
    struct Case {
        int row;
        int first;
        int last;
    } cases[] = {
        {1, 2, 4},   // inside the grid: as it is
        {2, 0, -1},  // no basin cell: nothing to visit
        {3, 1, 5},   // beyond both sides of a grid of 5 columns: clamped
        {4, 1, 5},  {5, 5, 5},
    };
    for (const Case& c : cases) {
        const RowRange r = GridRowRange(ranges.data(), 5, c.row);
        EXPECT_EQ(r.first, c.first) << "row " << c.row;
        EXPECT_EQ(r.last, c.last) << "row " << c.row;
    }
}

TEST(GridRowRange, WithoutRowRangesEveryColumnOfTheRow) {
    const RowRange r = GridRowRange(nullptr, 5, 3);
    EXPECT_EQ(r.first, 1);
    EXPECT_EQ(r.last, 5);
}

TEST(GridRowRange, AnObjectGivesTheRangesOfItsZoneGrid) {
    gridtest::GridObject o;
    o.Build(gridtest::DefaultZones());
    // Rows of the default zones: none, columns 2-4, 1-5, 3-4.
    const int expected[5][2] = {{0, 0}, {0, -1}, {2, 4}, {1, 5}, {3, 4}};
    for (int row = 1; row <= 4; ++row) {
        const RowRange r = GridRowRange(o, row);
        EXPECT_EQ(r.first, expected[row][0]) << "row " << row;
        EXPECT_EQ(r.last, expected[row][1]) << "row " << row;
    }
}
