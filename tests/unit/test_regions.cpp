/*
 * Checks how region codes become a ranked region set, how a cell near a region boundary shares its
 * weight among up to three regions, and how both steps fill the grids of a set-up object.
 * BuildRegionSet turns codes into ranks, RegionWeightsOfCell scans a disc around one cell, and
 * CreateRegionGrids runs the whole path from the control file to grids in memory and on disk. A
 * plain cell-by-cell scan serves as the reference for the fast one. The last test splits a basin
 * into shares for parallel runs. Rows and columns count from 1 in the code under test, but from 0
 * in the literal Rows.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "grid_fixture.h"
#include "setup/regions.h"
#include "setup_fixture.h"

namespace {

using namespace setup_test;
using gridtest::Filled;
using gridtest::Matrix;

constexpr float ND = gridtest::kNodata;

// The weights of cell (row, col) of a region grid with a transition distance
// of R cells.
RegionCellWeights WeightsAt(const Rows& regions, int row, int col, double R, int regionCount) {
    Matrix g(regions);
    RegionScanGrid scan(g.data(), g.nrows(), g.ncols(), ND);
    return RegionWeightsOfCell(scan, row, col, R, regionCount);
}

}  // namespace

TEST(RegionCode, TruncatesTowardZeroWithinOneTo32767) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The limits apply to the truncated value: 32767.5 becomes 32767 and passes, 0.99 becomes 0
    // and is refused. NaN and 3e38 have no int value, so they must be refused before any
    // conversion to int, which would be undefined for them.
    struct Case {
        float value;
        bool ok;
        int code;
    } cases[] = {
        {1, true, 1},         {1.9f, true, 1},         {7.5f, true, 7},
        {32767, true, 32767}, {32767.5f, true, 32767}, {0.99f, false, 0},
        {0, false, 0},        {-1, false, 0},          {32768, false, 0},
        {ND, false, 0},       {nan, false, 0},         {3e38f, false, 0},
    };
    for (const Case& c : cases) {
        // No case expects -5, so an accepted value must really have been written. What a refused
        // call leaves in code is not checked.
        int code = -5;
        EXPECT_EQ(RegionCodeOf(c.value, code), c.ok) << c.value;
        if (c.ok) {
            EXPECT_EQ(code, c.code) << c.value;
        }
    }
}

TEST(RegionSet, CodesAreRankedAscendingWithTheirCentres) {
    // Codes met in the order 7, 2, 9; the nodata zone cell (1,1) is no basin
    // cell, whatever its region value.
    Matrix zones({{ND, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, ND}});
    // The 0 at (1,1) would be an invalid code on a basin cell. That the build succeeds shows that
    // only cells with a valid zone are looked at.
    Matrix regions({{0, 7, 7, 2}, {9, 2, 2, 9}, {9, 9, 7, ND}});
    const RegionSetResult res = BuildRegionSet(regions.data(), zones.data(), 3, 4, ND);
    ASSERT_EQ(res.fault, RegionSetFault::none);
    const RegionSet& s = res.set;
    EXPECT_EQ(s.regionCount, 3);
    EXPECT_EQ(s.maxRegionCode, 9);
    // The index is addressed by the code itself, so it needs maxRegionCode + 1 entries. Codes that
    // do not occur hold 0, which is why ranks start at 1 and table entry 0 stays empty.
    ASSERT_EQ(s.regionIndex.size(), 10u);
    EXPECT_EQ(s.regionIndex, (std::vector<int>{0, 0, 1, 0, 0, 0, 0, 2, 0, 3}));
    ASSERT_EQ(s.regionTable.size(), 4u);
    EXPECT_EQ(s.regionTable[0].cellCount, 0);
    // Code 2 at (1,4), (2,2), (2,3); code 7 at (1,2), (1,3), (3,3); code 9 at
    // (2,1), (2,4), (3,1), (3,2).
    const struct {
        // The centre is the mean position with its fraction cut off, not rounded: code 7 has mean
        // row 5/3 and mean column 8/3, which gives (1,2). It need not lie in its own region: the
        // centre (1,3) of code 2 is a cell of code 7.
        double n, row, col;
        int centreRow, centreCol;
    } expected[] = {
        {0, 0, 0, 0, 0}, {3, 5.0 / 3, 3, 1, 3}, {3, 5.0 / 3, 8.0 / 3, 1, 2}, {4, 2.5, 2, 2, 2}};
    for (int i = 1; i <= 3; ++i) {
        const RegionRecord& r = s.regionTable[i];
        EXPECT_EQ(r.cellCount, expected[i].n) << i;
        EXPECT_DOUBLE_EQ(r.meanRow, expected[i].row) << i;
        EXPECT_DOUBLE_EQ(r.meanCol, expected[i].col) << i;
        EXPECT_EQ(r.centreRow, expected[i].centreRow) << i;
        EXPECT_EQ(r.centreCol, expected[i].centreCol) << i;
    }
}

TEST(RegionSet, InvalidCodesAndTooManyRegionsAreRefused) {
    Matrix zones(Filled(1, 3, 1));
    for (float bad : {0.0f, -2.0f, ND, 32768.0f}) {
        Matrix regions({{1, bad, 2}});
        const RegionSetResult res = BuildRegionSet(regions.data(), zones.data(), 1, 3, ND);
        EXPECT_EQ(res.fault, RegionSetFault::invalidCode) << bad;
        // The fault names the column of the offending cell, counted from 1.
        EXPECT_EQ(res.column, 2);
    }
    // The highest code allowed passes; the size of a code does not count towards the number of
    // regions, which is 2 here.
    Matrix top({{32767, 1, 32767}});
    EXPECT_EQ(BuildRegionSet(top.data(), zones.data(), 1, 3, ND).fault, RegionSetFault::none);

    std::vector<float> codes;
    for (int i = 1; i <= 31; ++i) codes.push_back(static_cast<float>(i));
    // Leaves out the last of the 31 codes, which gives exactly the 30 regions that are still
    // accepted.
    Matrix thirty(Rows{std::vector<float>(codes.begin(), codes.end() - 1)});
    Matrix many(Rows{codes});
    Matrix zones30(Filled(1, 30, 1));
    Matrix zones31(Filled(1, 31, 1));
    EXPECT_EQ(BuildRegionSet(thirty.data(), zones30.data(), 1, 30, ND).set.regionCount, 30);
    const RegionSetResult res = BuildRegionSet(many.data(), zones31.data(), 1, 31, ND);
    EXPECT_EQ(res.fault, RegionSetFault::tooManyRegions);
    // The fault points at the cell whose code was one region too many, here the 31st.
    EXPECT_EQ(res.column, 31);
}

TEST(RegionWeights, TwoRegionsAlongAStraightBoundary) {
    // Region 1 in columns 1 to 5, region 2 in columns 6 to 10; R = 4 cells.
    Rows regions = Filled(3, 10, 1);
    // The boundary runs straight down the grid, so the three rows must give equal weights: a
    // diagonal neighbour at sqrt(2) cells counts as 1 whole cell, like the one beside it, and the
    // grid edge only cuts the disc.
    for (auto& row : regions)
        for (int c = 5; c < 10; ++c) row[c] = 2;
    // Own weight d1 / (2R) + 0.5 with d1 the distance to the other region in
    // whole cells, 1 from d1 = R on.
    const struct {
        // Column 5 is 1 cell from region 2: 1 / 8 + 0.5 = 0.625. In column 2 the distance equals
        // R, so region 2 is still named although its weight is 0; in column 1 it is 5 cells away,
        // outside the disc, and region2 stays 0.
        int col;
        int region2;
        double w1;
    } cases[] = {
        {5, 2, 0.625}, {4, 2, 0.75}, {3, 2, 0.875}, {2, 2, 1.0},  // d1 = 4: found, weight 0
        {1, 0, 1.0},                                              // nothing within the disc
        {6, 1, 0.625}, {7, 1, 0.75}, {10, 0, 1.0},
    };
    for (int row = 1; row <= 3; ++row) {
        for (const auto& c : cases) {
            const RegionCellWeights w = WeightsAt(regions, row, c.col, 4.0, 2);
            EXPECT_EQ(w.region2, c.region2) << row << "," << c.col;
            EXPECT_DOUBLE_EQ(w.weight1, c.w1) << row << "," << c.col;
            EXPECT_DOUBLE_EQ(w.weight2, 1.0 - c.w1) << row << "," << c.col;
            EXPECT_EQ(w.weight3, 0.0);
            EXPECT_EQ(w.region3, 0);
        }
    }
}

TEST(RegionWeights, OneRegionOrADistanceBelowOneCellKeepsTheOwnRegion) {
    Rows regions = {{1, 2, 1}};
    // The region count passed in decides, not the grid: with a count of 1 the neighbours of
    // another region are not considered.
    const RegionCellWeights one = WeightsAt(regions, 1, 2, 4.0, 1);
    EXPECT_EQ(one.weight1, 1.0);
    EXPECT_EQ(one.region2, 0);
    // A radius below one cell shrinks the disc to the cell itself, so no other region can be
    // found.
    const RegionCellWeights tiny = WeightsAt(regions, 1, 2, 0.0001, 2);
    EXPECT_EQ(tiny.weight1, 1.0);
    EXPECT_EQ(tiny.weight2, 0.0);
    EXPECT_EQ(tiny.region2, 0);
}

TEST(RegionWeights, ThreeRegionsShareTheCellByTheirDistances) {
    // One row: region 2 west, region 3 east of the cell (1,5) of region 1.
    //   col: 1 2 3 4 5 6 7 8 9
    //        2 2 1 1 1 1 3 3 3
    // Nearest region 2 cell (1,2) at 3 cells, region 3 cell (1,7) at 2; R = 4:
    // a = 4 - 2 = 2, b = 4 + 3 = 7, c = 4 + 2 = 6,
    // s = (0.9 - 0.5 cos(1.5707963 * 2 / 4)) / 8 = 0.0683058,
    // ua = 1/2 - s, ub = 1/7 - s, uc = 1/6 - s, weights u / (ua + ub + uc).
    Rows regions = {{2, 2, 1, 1, 1, 1, 3, 3, 3}};
    const RegionCellWeights w = WeightsAt(regions, 1, 5, 4.0, 3);
    // region2 is the first other region met in the scan, not the nearest one. Region 3 is closer
    // and therefore gets the larger weight of the two.
    EXPECT_EQ(w.region2, 2);
    EXPECT_EQ(w.region3, 3);
    EXPECT_NEAR(w.weight1, 0.7140087, 1e-6);
    EXPECT_NEAR(w.weight2, 0.1233056, 1e-6);
    EXPECT_NEAR(w.weight3, 0.1626858, 1e-6);
    EXPECT_DOUBLE_EQ(w.weight1 + w.weight2 + w.weight3, 1.0);

    // Only one other region found: the two-region rule.
    Rows two = {{1, 1, 1, 1, 1, 1, 3, 3, 3}};
    const RegionCellWeights w2 = WeightsAt(two, 1, 5, 4.0, 3);
    // With one neighbour the result moves into region2, whatever its code, and region3 stays 0.
    // Its distance is 2 cells: 2 / 8 + 0.5 = 0.75.
    EXPECT_EQ(w2.region2, 3);
    EXPECT_EQ(w2.region3, 0);
    EXPECT_DOUBLE_EQ(w2.weight1, 0.75);
    EXPECT_DOUBLE_EQ(w2.weight2, 0.25);
    EXPECT_EQ(w2.weight3, 0.0);
}

TEST(RegionWeights, AFourthRegionReplacesTheFartherOfTheTwo) {
    //   col: 1 2 3 4 5 ...
    //        2 3 4 1 1 1 1 1 1
    // Scanned west to east: region 2 at 4 cells becomes the second region,
    // region 3 at 3 cells the third; region 4 at 2 cells then replaces the
    // second (d3 = 3 is not above d2 = 4), keeping d1 = 4. With e2 = 2 and
    // e3 = 3: a = 2, b = 6, c = 7.
    Rows regions = {{2, 3, 4, 1, 1, 1, 1, 1, 1}};
    const RegionCellWeights w = WeightsAt(regions, 1, 5, 4.0, 4);
    // Region 2 drops out altogether; its share is spread over the remaining three. The own weight
    // is the same as with neighbours at 3 and 2 cells in the test before, because it uses only the
    // nearer distance, whichever place that region has.
    EXPECT_EQ(w.region2, 4);
    EXPECT_EQ(w.region3, 3);
    EXPECT_NEAR(w.weight1, 0.7140087, 1e-6);
    EXPECT_NEAR(w.weight2, 0.1626858, 1e-6);
    EXPECT_NEAR(w.weight3, 0.1233056, 1e-6);
}

TEST(RegionWeights, TheLastOfEquallyNearCellsInScanOrderIsTheNearestCell) {
    // Region 2 in column 8 of rows 1 to 3 lies 3 whole cells from (2,5) in
    // each row; the last one met, (3,8), is taken, at sqrt(10) cells. Region 3
    // at (2,1) lies 4 cells away. a = 4 - sqrt(10), b = 4 + sqrt(10), c = 8.
    Rows regions = {
        {1, 1, 1, 1, 1, 1, 1, 2, 2}, {3, 1, 1, 1, 1, 1, 1, 2, 2}, {1, 1, 1, 1, 1, 1, 1, 2, 2}};
    // Choosing the nearest cell and weighting it use different distances: whole cells for the
    // choice, the exact distance for the weight. Taking (2,8), straight east at exactly 3 cells,
    // would give a = 1 instead of 0.8377 and so other weights.
    const RegionCellWeights w = WeightsAt(regions, 2, 5, 4.0, 3);
    EXPECT_EQ(w.region2, 2);
    EXPECT_EQ(w.region3, 3);
    EXPECT_NEAR(w.weight1, 0.8783641, 1e-6);
    EXPECT_NEAR(w.weight2, 0.0664486, 1e-6);
    EXPECT_NEAR(w.weight3, 0.0551872, 1e-6);
}

namespace {

// The scan of the disc cell by cell, written down directly from the rules:
// the reference for the kernel, which passes over runs of one region.
RegionCellWeights ReferenceWeights(const Rows& regions, int row, int col, double R, int count) {
    RegionCellWeights w;
    // The record as constructed is already the answer for a single region: own weight 1 and no
    // neighbours.
    if (count <= 1) return w;
    const int nrows = static_cast<int>(regions.size());
    const int ncols = static_cast<int>(regions[0].size());
    auto code = [&](int r, int c) { return static_cast<int>(regions[r - 1][c - 1]); };
    const int own = code(row, col);
    // Starting at R lets a cell exactly R away still be taken, since the comparisons for a known
    // region accept equality.
    double d1 = R, d2 = R, d3 = R;
    int r2 = 0, r3 = 0, p2r = row, p2c = col, p3r = row, p3c = col;
    const int t = static_cast<int>(R);
    for (int l = std::max(1, row - t); l <= std::min(nrows, row + t); ++l) {
        // Half the width of the disc in this row, cut to whole cells: R = 4 and one row off gives
        // sqrt(15), so 3 columns to each side. The root is never taken of a negative number,
        // because l stays within the whole part of R from row.
        const int h = static_cast<int>(std::sqrt(R * R - double(row - l) * (row - l)));
        for (int m = std::max(1, col - h); m <= std::min(ncols, col + h); ++m) {
            const int g = code(l, m);
            // Nodata cells are passed over and do not end the search, so a region behind a hole is
            // still found.
            if (g == own || regions[l - 1][m - 1] <= ND) continue;
            // Truncation makes ties common, so the scan order, rows from the top and columns from
            // the west, is part of the result.
            const double d =
                std::trunc(std::sqrt(double(row - l) * (row - l) + double(col - m) * (col - m)));
            if (r2 == 0) r2 = g;
            if (g == r2) {
                // Equality lets the last of equally near cells win. d1 and d2 move together here
                // and part only when a further region takes the second place.
                if (d1 >= d) d1 = d, d2 = d, p2r = l, p2c = m;
            } else if (count > 2) {
                if (r3 == 0) r3 = g;
                if (g == r3) {
                    // As for the second region, a tie goes to the cell met last.
                    if (d3 >= d) d3 = d, p3r = l, p3c = m;
                } else if (d3 > d2) {
                    // Once both places are taken, a further region can only displace the farther
                    // neighbour, and only if it is strictly nearer. When the two are equally far,
                    // the second one is up for replacement.
                    if (d3 > d) r3 = g, d3 = d, p3r = l, p3c = m;
                } else if (d2 > d) {
                    // d1 keeps the distance of the region that is displaced, and later cells of
                    // the new region are compared with that value. The kernel must do the same to
                    // give equal results.
                    r2 = g, d2 = d, p2r = l, p2c = m;
                }
            }
        }
    }
    w.region2 = r2;
    w.region3 = r3;
    // The own share runs from 0.5 at the boundary to 1 at distance R, so the two regions meet
    // there with equal weights.
    w.weight1 = std::min(1.0, std::max(0.5, d1 / (2 * R) + 0.5));
    // With no other region found d1 is still R, so the own weight is 1 and nothing is left for a
    // second.
    if (count == 2 || r3 == 0) {
        w.weight2 = r2 != 0 ? 1 - w.weight1 : 0;
        return w;
    }
    const double e2 = std::sqrt(double(row - p2r) * (row - p2r) + double(col - p2c) * (col - p2c));
    const double e3 = std::sqrt(double(row - p3r) * (row - p3r) + double(col - p3c) * (col - p3c));
    double a = R - std::min(e2, e3), b = R + e2, c = R + e3;
    // A nearest neighbour exactly R away gives a = 0; setting it to 1 avoids the division by zero
    // below.
    if (a <= 0) a = 1;
    if (b <= 0) b = 1;
    if (c <= 0) c = 1;
    const double s = (0.9 - 0.5 * std::cos(1.5707963 * std::min(a, std::min(b, c)) / R)) / (2 * R);
    // s is taken off all three shares alike. A share that would fall below zero counts as 0, so no
    // weight turns negative.
    const double ua = std::max(0.0, 1 / a - s), ub = std::max(0.0, 1 / b - s),
                 uc = std::max(0.0, 1 / c - s);
    w.weight1 = ua / (ua + ub + uc);
    w.weight2 = ub / (ua + ub + uc);
    // Rounding can lift the sum of two weights just above 1. Cutting the second keeps the third,
    // which is the remainder, from going negative.
    if (w.weight1 + w.weight2 > 1) w.weight2 = 1 - w.weight1;
    w.weight3 = 1 - (w.weight1 + w.weight2);
    return w;
}

}  // namespace

TEST(RegionWeights, PassingOverRunsGivesTheCellByCellScan) {
    // Patchy grids of 2 to 6 regions (holes of nodata among them) for several
    // distances: every cell as the rules give it, bit for bit.
    unsigned state = 12345;
    auto next = [&] { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7fff; };
    for (int count : {2, 3, 4, 6}) {
        // Whole distances allow cells exactly R away, fractional ones do not, so both kinds of
        // disc edge are covered.
        for (double R : {1.5, 3.0, 4.7, 7.0}) {
            Rows regions = Filled(17, 23, 1);
            for (auto& row : regions) {
                float v = 1;
                for (float& cell : row) {
                    // Three times in four a cell repeats the region to its left, which builds the
                    // runs the kernel passes over. A hole does not change v, so the same region
                    // can go on behind it.
                    if (next() % 4 == 0) v = static_cast<float>(1 + next() % count);
                    cell = next() % 29 == 0 ? ND : v;
                }
            }
            Matrix g(regions);
            RegionScanGrid scan(g.data(), g.nrows(), g.ncols(), ND);
            for (int r = 1; r <= 17; ++r)
                for (int c = 1; c <= 23; ++c) {
                    // A hole has no region of its own to weight.
                    if (regions[r - 1][c - 1] == ND) continue;
                    const RegionCellWeights a = RegionWeightsOfCell(scan, r, c, R, count);
                    const RegionCellWeights b = ReferenceWeights(regions, r, c, R, count);
                    ASSERT_EQ(a.region2, b.region2) << count << " " << R << " " << r << "," << c;
                    ASSERT_EQ(a.region3, b.region3) << count << " " << R << " " << r << "," << c;
                    // Exact equality of doubles needs the same operations in the same order on
                    // both sides. A rearranged formula in the kernel can fail here although it is
                    // mathematically equal.
                    ASSERT_EQ(a.weight1, b.weight1) << count << " " << R << " " << r << "," << c;
                    ASSERT_EQ(a.weight2, b.weight2) << count << " " << R << " " << r << "," << c;
                    ASSERT_EQ(a.weight3, b.weight3) << count << " " << R << " " << r << "," << c;
                }
        }
    }
}

namespace {

// A set-up object on a basin with the section "[region_transition_distance]".
struct RegionSetup {
    // In these tests the distance in map units comes to a hundredth of it in cells: 400 gives the
    // R = 4 of the weight tests above.
    RegionSetup(const Rows& zones, const std::string& distance = "400")
        : s(dir.write("regions.ctl",
                      "[region_transition_distance]\n" + distance + "   # map units\n")) {
        PrepareBasin(s, dir, zones);
    }
    defaultini& ini() { return *s.ini; }
    // Must stay declared before s: members are built in this order, and the initialiser of s
    // already writes the control file into dir. On destruction s goes first, while the directory
    // still exists.
    TempDir dir;
    SetupObject s;
};

// Three rows of ten cells; (1,1) and (1,10) lie outside the row range of row
// 1, (3,10) outside that of row 3, and the hole (3,4) inside it.
Rows HoledZones() {
    Rows z = Filled(3, 10, 1);
    z[0][0] = z[0][9] = ND;
    z[2][3] = z[2][9] = ND;
    return z;
}

// Region 1 in columns 1 to 5, region 2 in 6 to 10.
Rows TwoRegionRows() {
    Rows r = Filled(3, 10, 1);
    for (auto& row : r)
        for (int c = 5; c < 10; ++c) row[c] = 2;
    return r;
}

}  // namespace

TEST(CreateRegionGrids, WithoutARegionGridTheBasinIsOneRegion) {
    RegionSetup t(HoledZones());
    defaultini& d = t.ini();
    d.CreateRegionGrids();
    EXPECT_EQ(t.s.messages(), "ranking regions from " + t.dir.file("zones.$r1") +
                                  " for defaults\ngenerating region weight grids\n...\n");
    EXPECT_EQ(d.regionCount, 1);
    EXPECT_EQ(d.maxRegionCode, 1);
    ASSERT_NE(d.regionIndex, nullptr);
    EXPECT_EQ(d.regionIndex[1], 1);
    // 30 cells less the four nodata cells of HoledZones.
    EXPECT_EQ(d.regionTable[1].cellCount, 26);
    // The region grid and the first weight grid; a second level is created only when there is a
    // second region.
    EXPECT_EQ(d.setupGridCount, 2);
    EXPECT_EQ(d.transitionDistance, 400.0);

    const GridTableEntry& r1 = t.s.table[3];
    EXPECT_EQ(r1.internalName, "regression_regions");
    EXPECT_EQ(r1.fileName, t.dir.file("zones.$r1"));
    const GridTableEntry& w1 = t.s.table[4];
    EXPECT_EQ(w1.internalName, "regression_weights1");
    EXPECT_EQ(w1.fileName, t.dir.file("zones.$w1"));
    EXPECT_EQ(w1.writeOnes, 0);
    EXPECT_TRUE(t.s.table[5].internalName.empty()) << "no second level";
    EXPECT_FALSE(std::filesystem::exists(t.dir.file("zones.$r1"))) << "never written";

    const gridtest::BinaryGrid file = gridtest::ReadBinary(t.dir.file("zones.$w1"));
    ASSERT_EQ(file.cells.size(), 30u);
    ASSERT_EQ(file.ncols, 10);
    for (int r = 1; r <= 3; ++r) {
        for (int c = 1; c <= 10; ++c) {
            const bool basin = HoledZones()[r - 1][c - 1] != ND;
            EXPECT_EQ(r1.data[r][c], basin ? 1.0f : ND) << r << "," << c;
            // A row is worked on from its first to its last basin cell. A hole within that range
            // is set to nodata, while cells outside it are not visited and keep 0. The region grid
            // makes no such difference and holds nodata in both places.
            const bool inRange = !(r == 1 && (c == 1 || c == 10)) && !(r == 3 && c == 10);
            const float w = basin ? 1.0f : (inRange ? ND : 0.0f);
            EXPECT_EQ(w1.data[r][c], w) << r << "," << c;
            EXPECT_EQ(file.At(r, c), w) << r << "," << c;
        }
    }
}

TEST(CreateRegionGrids, TwoRegionsGetTheirSecondLevelAndAreWrittenOnce) {
    RegionSetup t(HoledZones());
    // The pointer is kept to show below that the given grid itself is changed, not a copy of it.
    float** given = AddGrid(t.s, 3, "regression_regions", TwoRegionRows(), t.dir.file("reg.grd"));
    defaultini& d = t.ini();
    d.CreateRegionGrids();
    EXPECT_EQ(d.regionCount, 2);
    EXPECT_EQ(d.regionGrids.regionPosition[1], 3);
    const char* names[] = {"regression_weights1", "regression_regions2", "regression_weights2"};
    const char* files[] = {"reg.$w1", "reg.$r2", "reg.$w2"};
    // The new grids follow the given one at position 3, and their file names come from its name
    // instead of the zone grid's.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t.s.table[4 + i].internalName, names[i]);
        EXPECT_EQ(t.s.table[4 + i].fileName, t.dir.file(files[i]));
        EXPECT_TRUE(std::filesystem::exists(t.dir.file(files[i]))) << files[i];
    }
    EXPECT_EQ(d.regionGrids.weightPosition[2], 6);
    EXPECT_FALSE(std::filesystem::exists(t.dir.file("reg.$r1")));
    // The adopted grid holds nodata outside the basin now.
    EXPECT_EQ(given[3][4], ND);
    EXPECT_EQ(given[1][1], ND);

    float** w1 = t.s.table[4].data;
    float** r2 = t.s.table[5].data;
    float** w2 = t.s.table[6].data;
    // Column 5 is one cell from region 2: 1 / 8 + 0.5 = 0.625, which leaves 0.375 for the second
    // level.
    EXPECT_FLOAT_EQ(w1[2][5], 0.625f);
    EXPECT_FLOAT_EQ(w2[2][5], 0.375f);
    EXPECT_EQ(r2[2][5], 2.0f);
    EXPECT_FLOAT_EQ(w1[2][6], 0.625f);
    EXPECT_EQ(r2[2][6], 1.0f);
    // Region 2 starts 3 columns to the east, 3 / 8 + 0.5; the hole at (3,4) in between does not
    // block it.
    EXPECT_FLOAT_EQ(w1[3][3], 0.875f);
    // Region 2 is 5 cells away and out of reach, so the second level holds 0 for both region and
    // weight, not nodata as in the hole.
    EXPECT_FLOAT_EQ(w1[2][1], 1.0f);
    EXPECT_EQ(r2[2][1], 0.0f);
    EXPECT_EQ(w2[2][1], 0.0f);
    // The hole inside a row range, and cells outside the ranges.
    EXPECT_EQ(r2[3][4], ND);
    EXPECT_EQ(w2[3][4], ND);
    EXPECT_EQ(w1[1][1], 0.0f);
    EXPECT_EQ(r2[3][10], 0.0f);

    const gridtest::BinaryGrid f = gridtest::ReadBinary(t.dir.file("reg.$w2"));
    ASSERT_EQ(f.cells.size(), 30u);
    ASSERT_EQ(f.ncols, 10);
    // Two cells from region 1: 1 - (2 / 8 + 0.5).
    EXPECT_FLOAT_EQ(f.At(2, 7), 0.25f);
}

TEST(CreateRegionGrids, SectionAndRankingFailuresStopWithTheirCodes) {
    {
        TempDir dir;
        // Without the section the search runs to the end of the file.
        SetupObject s(dir.write("none.ctl", "[other]\n1\n"));
        PrepareBasin(s, dir, HoledZones());
        EXPECT_EQ(CodeOf([&] { s.ini->CreateRegionGrids(); }), 17);
        EXPECT_NE(s.messages().find("error in control file, [region_transition_distance](EOF)"),
                  std::string::npos);
    }
    {
        TempDir dir;
        SetupObject s(dir.write("bad.ctl", "[region_transition_distance]\nfar\n"));
        PrepareBasin(s, dir, HoledZones());
        EXPECT_EQ(CodeOf([&] { s.ini->CreateRegionGrids(); }), 17);
        EXPECT_NE(s.messages().find("transition distance (if or if not using a region grid) "),
                  std::string::npos);
        // The stream must not stay set after the failure.
        EXPECT_EQ(s.ini->controlStream, nullptr);
    }
    {
        TempDir dir;
        SetupObject s(dir.file("absent.ctl"));
        PrepareBasin(s, dir, HoledZones());
        EXPECT_EQ(CodeOf([&] { s.ini->CreateRegionGrids(); }), 21);
        // The whole output is compared: a control file that cannot be opened stops the run before
        // the ranking is announced.
        EXPECT_EQ(s.messages(), "error opening " + dir.file("absent.ctl") + "\n");
    }
    {
        RegionSetup t(HoledZones());
        Rows regions = TwoRegionRows();
        // Row 2, column 5 is a basin cell, so its 0 counts as a code and is refused.
        regions[1][4] = 0;
        AddGrid(t.s, 3, "regression_regions", regions, t.dir.file("reg.grd"));
        EXPECT_EQ(CodeOf([&] { t.ini().CreateRegionGrids(); }), 3);
        EXPECT_NE(t.s.messages().find("invalid region code in " + t.dir.file("reg.grd") +
                                      "!\n (codes has to be between 1 and 32767)!\n"),
                  std::string::npos);
    }
    {
        // A full basin of 32 cells is needed: HoledZones has only 26, too few to hold more than 30
        // regions.
        RegionSetup t(Filled(4, 8, 1));
        Rows regions = Filled(4, 8, 1);
        for (int i = 0; i < 32; ++i) regions[i / 8][i % 8] = static_cast<float>(i + 1);
        AddGrid(t.s, 3, "regression_regions", regions, "many.grd");
        EXPECT_EQ(CodeOf([&] { t.ini().CreateRegionGrids(); }), 4);
        EXPECT_NE(t.s.messages().find("too much zones in many.grd, (max. 30)!\n"),
                  std::string::npos);
    }
}

TEST(CreateRegionGrids, ADistanceNotAboveZeroBecomesAHundredthOfAMapUnit) {
    RegionSetup t(HoledZones(), "-5");
    AddGrid(t.s, 3, "regression_regions", TwoRegionRows(), t.dir.file("reg.grd"));
    t.ini().CreateRegionGrids();
    // 0.01 map units are 0.0001 cells here, so the disc is the cell itself. Two regions still give
    // a second level, but each basin cell keeps its own region with weight 1.
    EXPECT_EQ(t.ini().transitionDistance, 0.01);
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 10; ++c)
            if (HoledZones()[r - 1][c - 1] != ND) {
                EXPECT_EQ(t.s.table[4].data[r][c], 1.0f) << r << "," << c;
                EXPECT_EQ(t.s.table[5].data[r][c], 0.0f) << r << "," << c;
            }
}

TEST(CreateRegionGrids, ThreeLevelsAreTheSameOnOneAndOnFourThreads) {
    // Four regions in diagonal bands of a basin with holes; R = 6 cells.
    const int nrows = 40, ncols = 50;
    Rows zones = Filled(nrows, ncols, 1);
    Rows regions = Filled(nrows, ncols, 1);
    for (int r = 0; r < nrows; ++r)
        for (int c = 0; c < ncols; ++c) {
            // Blocks of 9 rows by 13 columns, numbered along the diagonals. Around the corner at r
            // = 9, c = 13 the regions 1, 2 and 3 meet, so the disc of a cell there reaches three
            // regions.
            regions[r][c] = static_cast<float>(1 + ((r / 9 + c / 13) % 4));
            if ((r * 7 + c * 3) % 23 == 0) zones[r][c] = ND;
        }
    std::vector<std::vector<float>> results[2];
    const int threads[2] = {1, 4};
    for (int k = 0; k < 2; ++k) {
        RegionSetup t(zones, "600");
        AddGrid(t.s, 3, "regression_regions", regions, t.dir.file("reg.grd"));
        omp_set_num_threads(threads[k]);
        t.ini().CreateRegionGrids();
        ASSERT_EQ(t.ini().regionCount, 4);
        // Positions 4, 6 and 8 hold the three weights, 5 and 7 the second and third region.
        for (int p = 4; p <= 8; ++p) {
            std::vector<float> cells;
            for (int r = 1; r <= nrows; ++r)
                for (int c = 1; c <= ncols; ++c) cells.push_back(t.s.table[p].data[r][c]);
            results[k].push_back(cells);
        }
    }
    // The thread count is a setting of the process and outlasts this test, so it is set explicitly
    // again.
    omp_set_num_threads(4);
    // Compared without tolerance: the weights of a cell must not depend on which thread computes
    // it.
    EXPECT_EQ(results[0], results[1]);
    // Sanity: some cells blend three regions, their weights summing to 1.
    int blended = 0;
    for (std::size_t i = 0; i < results[0][0].size(); ++i) {
        // Leaves the cells where a third region has a share.
        if (results[0][0][i] == ND || results[0][4][i] <= 0) continue;
        ++blended;
        EXPECT_NEAR(results[0][0][i] + results[0][2][i] + results[0][4][i], 1.0f, 1e-6f);
    }
    // Without this the loop could skip every cell and the sums would go unchecked.
    EXPECT_GT(blended, 0);
}

TEST(CreateMPIRegions, SplitsTheBasinCellsIntoEqualSharesFromTheLastNumber) {
    TempDir dir;
    SetupObject s;
    PrepareBasin(s, dir, {{1, 1, 1, 1, 1}, {1, 1, ND, 1, 1}, {1, 1, 1, ND, ND}});
    defaultini& d = *s.ini;
    // 5 + 4 + 3 = 12 basin cells in two shares give six each.
    d.mpiRegionCount = 2;
    d.CreateMPIRegions();
    EXPECT_EQ(s.messages(), "MPI regular cells: 12\nMPI river cells: 0");
    ASSERT_EQ(s.table[3].internalName, "MPIRegions");
    EXPECT_EQ(s.table[4].internalName, "MPIHelper");
    EXPECT_EQ(s.table[5].internalName, "MPIHalo");
    EXPECT_EQ(d.setupGridCount, 3);
    // Six cells each: row 1 and (2,1) get region 1, the rest region 0.
    const Rows regions = {{1, 1, 1, 1, 1}, {1, 0, ND, 0, 0}, {0, 0, 0, ND, ND}};
    const Rows helper = {{5, 5, 5, 5, 5}, {1, 2, 0, 5, 5}, {3, 3, 3, 0, 0}};
    // Region-1 cells next to a region-0 cell carry 1.
    const Rows halo = {{1, 1, 1, 1, 1}, {1, ND, ND, ND, ND}, {ND, ND, ND, ND, ND}};
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 5; ++c) {
            EXPECT_EQ(s.table[3].data[r][c], regions[r - 1][c - 1]) << r << "," << c;
            EXPECT_EQ(s.table[4].data[r][c], helper[r - 1][c - 1]) << r << "," << c;
            EXPECT_EQ(s.table[5].data[r][c], halo[r - 1][c - 1]) << r << "," << c;
        }
}
