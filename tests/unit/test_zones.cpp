/*
 * Checks the set-up of the zone grid and the grids derived from it against values worked out by
 * hand. The first half calls the free functions on small matrices in memory; the second half
 * writes grid files to a temporary directory and drives the same subjects through the set-up
 * object, looking at return codes, messages, table entries and written files. There, the zone grid
 * sits in table entry 1 and has to be read before it is ranked, and derived grids take free
 * entries from 3 on. Grids count rows and columns from 1, with row 1 in the north.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "grid_fixture.h"
#include "setup/zones.h"

using gridtest::Matrix;
using gridtest::TwoZoneRows;

namespace {

constexpr float ND = gridtest::kNodata;

}  // namespace

// An empty fault text means that the header is accepted. Sides are judged after rounding down, so
// 5.9 columns pass as 5 while 0.5 becomes 0 and is refused. Size is limited as well: 2e6 rows fail
// even with 5 columns, and 100000 x 100000 fails although neither side is negative or zero.
TEST(ZoneGridHeader, SaneHeadersPassAndDamagedOnesAreNamed) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        GridHeaderValues h;
        bool ok;
    } cases[] = {
        {{5, 4, 0, 0, 100, ND}, true},
        {{5.9f, 4.2f, -1e6f, 3e6f, 0.5f, ND}, true},  // sides are rounded down
        {{1, 1, 0, 0, 1, ND}, true},
        {{0, 4, 0, 0, 100, ND}, false},
        {{0.5f, 4, 0, 0, 100, ND}, false},
        {{-3, 4, 0, 0, 100, ND}, false},
        {{nan, 4, 0, 0, 100, ND}, false},
        {{5, 2e6f, 0, 0, 100, ND}, false},
        {{-3.4e38f, 4, 0, 0, 100, ND}, false},
        {{100000, 100000, 0, 0, 100, ND}, false},  // 1e10 cells
        {{5, 4, 0, 0, 0, ND}, false},
        {{5, 4, 0, 0, -100, ND}, false},
        {{5, 4, 0, 0, nan, ND}, false},
        {{5, 4, 0, 0, inf, ND}, false},
        {{5, 4, inf, 0, 100, ND}, false},
        {{5, 4, 0, nan, 100, ND}, false},
    };
    for (const Case& c : cases) {
        const std::string fault = ZoneGridHeaderFault(c.h);
        EXPECT_EQ(fault.empty(), c.ok) << c.h.ncols << " " << c.h.nrows << " " << c.h.xllcorner
                                       << " " << c.h.cellsize << ": " << fault;
    }
}

TEST(ZoneCode, TruncatesTowardZeroAndRefusesOutOfRangeValuesBeforeConverting) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float value;
        bool ok;
        int code;
    } cases[] = {
        {0, true, 0},
        {5, true, 5},
        {3.7f, true, 3},
        {-0.5f, true, 0},
        {-0.999f, true, 0},
        {32767, true, 32767},
        {32767.5f, true, 32767},
        {32768, false, 0},
        {-1, false, 0},
        {-3.4e38f, false, 0},
        {3.4e38f, false, 0},
        {nan, false, 0},
        {std::numeric_limits<float>::infinity(), false, 0},
    };
    for (const Case& c : cases) {
        // No case expects -123, so an accepted value must really have been stored. For refused
        // values the content of code is not checked.
        int code = -123;
        EXPECT_EQ(ZoneCodeOf(c.value, code), c.ok) << c.value;
        if (c.ok) {
            EXPECT_EQ(code, c.code) << c.value;
        }
    }
}

TEST(ZoneSet, TwoZonesWithEdgeHolesGiveHandValues) {
    Matrix zones(TwoZoneRows());
    // The null argument stands for a missing weight grid, so each basin cell weighs 1. The
    // arguments after it are rows, columns, nodata value and cell size.
    ZoneSetResult res = BuildZoneSet(zones.data(), nullptr, 4, 5, ND, 100.0f);
    ASSERT_EQ(res.fault, ZoneSetFault::none);
    const ZoneSet& s = res.set;

    // Element 0 is filler, because rows count from 1; the same holds for the result, which has 5
    // ranges for 4 rows. The ranges cover 2 + 4 + 4 + 1 = 11 cells, the 5 + 6 cells of the two
    // zones.
    const int first[5] = {0, 3, 2, 1, 4};
    const int last[5] = {0, 4, 5, 4, 4};
    ASSERT_EQ(s.rowRanges.size(), 5u);
    for (int r = 1; r <= 4; ++r) {
        EXPECT_EQ(s.rowRanges[r].first, first[r]) << "row " << r;
        EXPECT_EQ(s.rowRanges[r].last, last[r]) << "row " << r;
    }

    ASSERT_EQ(s.zoneCount, 2);
    EXPECT_EQ(s.maxZoneCode, 7);
    // Ascending codes: 3 (5 cells) at position 1, 7 (6 cells) at position 2.
    EXPECT_EQ(s.zoneTable[1].zonenwert, 3);
    // Without weights the cell count sx and the weight sums n and RelCellSum agree. They part in
    // the weighted test below.
    EXPECT_EQ(s.zoneTable[1].sx, 5);
    EXPECT_EQ(s.zoneTable[1].n, 5);
    EXPECT_EQ(s.zoneTable[1].RelCellSum, 5);
    EXPECT_NEAR(s.zoneTable[1].rel, 5.0 / 11.0, 1e-7);
    EXPECT_EQ(s.zoneTable[2].zonenwert, 7);
    EXPECT_EQ(s.zoneTable[2].sx, 6);
    EXPECT_NEAR(s.zoneTable[2].rel, 6.0 / 11.0, 1e-7);
    // 11 cells of 100 m x 100 m: 0.11 km².
    EXPECT_NEAR(s.zoneTable[0].rel, 0.11, 1e-9);
    // Entry 0 is no zone: its rel carries the total area, while its sums stay 0.
    EXPECT_EQ(s.zoneTable[0].n, 0);
    EXPECT_EQ(s.zoneTable[0].sx, 0);

    // The index has one place per code from 0 to the largest, so 7 gives 8 places. A 0 marks a
    // code that does not occur, which is why zone positions start at 1.
    ASSERT_EQ(s.zoneIndex.size(), 8u);
    const int index[8] = {0, 0, 0, 1, 0, 0, 0, 2};
    for (int code = 0; code <= 7; ++code) EXPECT_EQ(s.zoneIndex[code], index[code]) << code;
}

// Zone 3 has four cells of weight 1 and one of 2, which gives n = 6; zone 7 has five of 1 and one
// of 0.5, which gives 5.5. The shares divide by the total of 11.5, and the area becomes 11.5 x
// 10000 m² = 0.115 km². The cell counts sx stay at 5 and 6.
TEST(ZoneSet, WeightsEnterWeightSumsButNotCellCounts) {
    Matrix zones(TwoZoneRows());
    Matrix weights(4, 5, 1.0f);
    weights.at(2, 4) = 2.0f;  // a zone-3 cell of double area
    weights.at(1, 3) = 0.5f;  // a zone-7 cell of half area
    ZoneSetResult res = BuildZoneSet(zones.data(), weights.data(), 4, 5, ND, 100.0f);
    ASSERT_EQ(res.fault, ZoneSetFault::none);
    const ZoneSet& s = res.set;
    EXPECT_EQ(s.zoneTable[1].sx, 5);
    EXPECT_EQ(s.zoneTable[1].n, 6.0);
    EXPECT_EQ(s.zoneTable[1].RelCellSum, 6.0);
    EXPECT_EQ(s.zoneTable[2].sx, 6);
    EXPECT_EQ(s.zoneTable[2].n, 5.5);
    EXPECT_NEAR(s.zoneTable[1].rel, 6.0 / 11.5, 1e-7);
    EXPECT_NEAR(s.zoneTable[2].rel, 5.5 / 11.5, 1e-7);
    EXPECT_NEAR(s.zoneTable[0].rel, 0.115, 1e-9);
}

// The codes are met in the order 5, 0, 3 but stored as 0, 3, 5. Code 0 is a zone like the others:
// its index is 1, while the absent codes 1, 2 and 4 have index 0.
TEST(ZoneSet, RecordsFollowAscendingCodesWhateverTheOrderMet) {
    Matrix zones({{5, 0, 3, 5}, {ND, ND, ND, ND}, {ND, ND, ND, 3}});
    ZoneSetResult res = BuildZoneSet(zones.data(), nullptr, 3, 4, ND, 1.0f);
    ASSERT_EQ(res.fault, ZoneSetFault::none);
    const ZoneSet& s = res.set;
    ASSERT_EQ(s.zoneCount, 3);
    EXPECT_EQ(s.zoneTable[1].zonenwert, 0);
    EXPECT_EQ(s.zoneTable[2].zonenwert, 3);
    EXPECT_EQ(s.zoneTable[3].zonenwert, 5);
    EXPECT_EQ(s.zoneTable[2].sx, 2);
    EXPECT_EQ(s.maxZoneCode, 5);
    const int index[6] = {1, 0, 0, 2, 0, 3};
    for (int code = 0; code <= 5; ++code) EXPECT_EQ(s.zoneIndex[code], index[code]) << code;
    // A row without basin cells, a row whose only basin cell is its last.
    EXPECT_EQ(s.rowRanges[2].first, 0);
    EXPECT_EQ(s.rowRanges[2].last, -1);
    EXPECT_EQ(s.rowRanges[3].first, 4);
    EXPECT_EQ(s.rowRanges[3].last, 4);
}

TEST(ZoneSet, FaultsNameTheirCell) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float value;  // put at row 2, column 3 of a grid of code 1
        float nodata;
        ZoneSetFault fault;
    } cases[] = {
        {32768, ND, ZoneSetFault::invalidCode},
        {-1, ND, ZoneSetFault::invalidCode},
        {-3.4e38f, ND, ZoneSetFault::invalidCode},
        {nan, ND, ZoneSetFault::invalidCode},
        {32767, ND, ZoneSetFault::none},
        {-0.5f, ND, ZoneSetFault::none},
        // nodata 2 lies above the code 1 of the first cell
        {2, 2, ZoneSetFault::nodataNotBelow},
    };
    for (const Case& c : cases) {
        // The other cells hold code 1, so the value put at (2,3) is the one thing that can be
        // invalid. In the last case the fault arises at the first cell already, which is why the
        // position is checked for invalid codes only.
        Matrix zones(3, 4, 1.0f);
        zones.at(2, 3) = c.value;
        ZoneSetResult res = BuildZoneSet(zones.data(), nullptr, 3, 4, c.nodata, 1.0f);
        EXPECT_EQ(res.fault, c.fault) << c.value;
        if (c.fault == ZoneSetFault::invalidCode) {
            EXPECT_EQ(res.row, 2);
            EXPECT_EQ(res.column, 3);
        }
    }
}

// In the first grid the 7s are above the nodata value 5 and pass; the 3 at row 2, column 1 is the
// first code below it and is the one reported, with its value. Cells equal to the nodata value lie
// outside the basin, so in the second grid row 1 ends at column 1.
TEST(ZoneSet, NodataBelowEveryCodeIsRequired) {
    // nodata 5 with the codes 3 and 7: the code 3 lies below it.
    Matrix zones({{7, 7}, {3, 5}});
    ZoneSetResult res = BuildZoneSet(zones.data(), nullptr, 2, 2, 5.0f, 1.0f);
    EXPECT_EQ(res.fault, ZoneSetFault::nodataNotBelow);
    EXPECT_EQ(res.value, 3.0f);
    EXPECT_EQ(res.row, 2);
    EXPECT_EQ(res.column, 1);
    // nodata 0 below the codes 1 and 2: the cells holding 0 lie outside.
    Matrix zones2({{1, 0}, {2, 0}});
    ZoneSetResult ok = BuildZoneSet(zones2.data(), nullptr, 2, 2, 0.0f, 1.0f);
    ASSERT_EQ(ok.fault, ZoneSetFault::none);
    EXPECT_EQ(ok.set.zoneCount, 2);
    EXPECT_EQ(ok.set.rowRanges[1].last, 1);
}

TEST(ZoneSet, SixteenThousandZonesAreTheLimit) {
    // One column more than the limit, filled with nodata, lets the same matrix serve both calls.
    // The first call sees codes 1 to kMaxZones, exactly as many as allowed.
    Matrix zones(1, kMaxZones + 1, ND);
    for (int c = 1; c <= kMaxZones; ++c) zones.at(1, c) = static_cast<float>(c);
    ZoneSetResult ok = BuildZoneSet(zones.data(), nullptr, 1, kMaxZones + 1, ND, 1.0f);
    ASSERT_EQ(ok.fault, ZoneSetFault::none);
    EXPECT_EQ(ok.set.zoneCount, kMaxZones);
    // The added code must be new, since a repeated one would not raise the count, and below 32768,
    // since otherwise the fault would be an invalid code. 20000 is both, and the fault names the
    // column where the limit is passed.
    zones.at(1, kMaxZones + 1) = 20000;
    ZoneSetResult bad = BuildZoneSet(zones.data(), nullptr, 1, kMaxZones + 1, ND, 1.0f);
    EXPECT_EQ(bad.fault, ZoneSetFault::tooManyZones);
    EXPECT_EQ(bad.column, kMaxZones + 1);
}

// Zone shares are weights divided by the total weight. A grid without basin cells and one whose
// weights are all 0 both leave a total of 0, so they give the same fault.
TEST(ZoneSet, NoBasinCellOrNoWeightIsRefused) {
    Matrix empty(3, 4, ND);
    EXPECT_EQ(BuildZoneSet(empty.data(), nullptr, 3, 4, ND, 1.0f).fault, ZoneSetFault::noWeight);
    Matrix zones(TwoZoneRows());
    Matrix zeroWeights(4, 5, 0.0f);
    EXPECT_EQ(BuildZoneSet(zones.data(), zeroWeights.data(), 4, 5, ND, 1.0f).fault,
              ZoneSetFault::noWeight);
}

// The extension starts at the last dot behind the last slash. "run.v2/zones" therefore keeps its
// directory and gets the suffix added, "zones.tar.gz" loses just ".gz", and a path that ends in a
// slash gets the bare suffix as its file name.
TEST(SetupDerivedFileName, ReplacesTheExtensionOfTheFileNameOnly) {
    struct Case {
        const char* name;
        const char* derived;
    } cases[] = {
        {"zones.asc", "zones.$csx"},
        {"zones", "zones.$csx"},
        {"./zones", "./zones.$csx"},
        {"run.v2/zones", "run.v2/zones.$csx"},
        {"run.v2/zones.asc", "run.v2/zones.$csx"},
        {"/data/b.c/zones.tar.gz", "/data/b.c/zones.tar.$csx"},
        {"dir/", "dir/.$csx"},
    };
    for (const Case& c : cases) EXPECT_EQ(SetupDerivedFileName(c.name, ".$csx"), c.derived);
}

TEST(CellSize, EveryCombinationOfGivenGridsFollowsItsRule) {
    // Nominal cell size 100, A = 10000.
    struct Case {
        // Tell which of width, height and relative area are given; the others are worked out. The
        // area is x * y / A, so 50 x 80 gives 0.4. With width and area the height is 0.5 * 10000 /
        // 50 = 100, and with the area alone both sides are sqrt(4 * 10000) = 200. A single given
        // side leaves the other at the nominal 100.
        bool xg, yg, rg;
        float x, y, r;     // given values (others ignored)
        float wx, wy, wr;  // expected
        bool inconsistent;
    } cases[] = {
        {false, false, false, 0, 0, 0, 100, 100, 1, false},
        {false, false, true, 0, 0, 4, 200, 200, 4, false},
        {true, true, false, 50, 80, 0, 50, 80, 0.4f, false},
        {true, false, true, 50, 0, 0.5f, 50, 100, 0.5f, false},
        {false, true, true, 0, 40, 0.2f, 50, 40, 0.2f, false},
        {true, false, false, 70, 0, 0, 70, 100, 0.7f, false},
        {false, true, false, 0, 30, 0, 100, 30, 0.3f, false},
        {true, true, true, 50, 80, 0.4f, 50, 80, 0.4f, false},
        {true, true, true, 50, 80, 0.400005f, 50, 80, 0.400005f, false},
        {true, true, true, 50, 80, 0.40002f, 50, 80, 0.40002f, true},
        {true, true, true, 50, 80, 0.39998f, 50, 80, 0.39998f, true},
    };
    for (const Case& c : cases) {
        // The sizes are both input and output, so the call works on copies and leaves the case
        // table as it is.
        float x = c.x, y = c.y, r = c.r;
        // Starts as true so that the function has to clear it for consistent cases. With all three
        // given, the area is compared with x * y / A: 0.000005 off the 0.4 passes, 0.00002 off in
        // either direction does not. The given area is kept in both outcomes.
        bool inconsistent = true;
        ASSERT_EQ(ResolveCellSize({c.xg, c.yg, c.rg}, 100.0f, x, y, r, inconsistent),
                  CellSizeFault::none);
        EXPECT_NEAR(x, c.wx, 1e-4) << c.xg << c.yg << c.rg;
        EXPECT_NEAR(y, c.wy, 1e-4) << c.xg << c.yg << c.rg;
        EXPECT_NEAR(r, c.wr, 1e-6) << c.xg << c.yg << c.rg;
        EXPECT_EQ(inconsistent, c.inconsistent) << c.r;
    }
}

// Height is area divided by width and width is area divided by height, so a given zero would
// become a divisor. A zero width is refused even when all three values are given and nothing has
// to be derived.
TEST(CellSize, GivenZeroSizesStopBeforeAnyDivision) {
    float x = 0, y = 50, r = 1;
    bool inc = false;
    EXPECT_EQ(ResolveCellSize({true, true, true}, 100, x, y, r, inc), CellSizeFault::xZero);
    // Set again before the next call, because the sizes are passed as variables that
    // ResolveCellSize may write.
    x = 0;
    EXPECT_EQ(ResolveCellSize({true, false, true}, 100, x, y, r, inc), CellSizeFault::xZero);
    x = 0;
    y = 0;
    EXPECT_EQ(ResolveCellSize({false, true, true}, 100, x, y, r, inc), CellSizeFault::yZero);
    // A derived width never divides by the height when the area is derived too.
    x = 50;
    y = 0;
    // Here just the area is derived, as 50 * 0 / 10000 = 0. That is a multiplication by the
    // height, so a zero height is no fault in this combination.
    EXPECT_EQ(ResolveCellSize({true, true, false}, 100, x, y, r, inc), CellSizeFault::none);
    EXPECT_EQ(r, 0.0f);
}

// The null size grids select uniform cells of 100. Columns count from the west but rows from the
// north, so y grows with 4 - r: cell (2,3) has its corner at x = 1000 + 2 * 100 = 1200 and y =
// 2000 + 2 * 100 = 2200.
TEST(Coordinates, UniformCellsGiveLowerLeftCorners) {
    Matrix zones(TwoZoneRows());
    Matrix cx(4, 5, 0.0f), cy(4, 5, 0.0f);
    FillCoordinateGrids(cx.data(), cy.data(), nullptr, nullptr, zones.data(), 4, 5, 1000.0f,
                        2000.0f, 100.0f, ND);
    for (int r = 1; r <= 4; ++r) {
        for (int c = 1; c <= 5; ++c) {
            if (zones.at(r, c) == ND) {
                EXPECT_EQ(cx.at(r, c), ND);
                EXPECT_EQ(cy.at(r, c), ND);
            } else {
                EXPECT_EQ(cx.at(r, c), 1000.0f + (c - 1) * 100.0f) << r << "," << c;
                EXPECT_EQ(cy.at(r, c), 2000.0f + (4 - r) * 100.0f) << r << "," << c;
            }
        }
    }
}

// A corner is the sum of the widths to the west or the heights to the south, without the cell's
// own size. Row 2 gives 0, 50, 50 + 100 = 150, 220 and 300; the width 90 of the last column enters
// nowhere. Column 1 gives from the south 0, 30, 70 and 70 + 100 = 170.
TEST(Coordinates, VariableCellsAddTheSizesOfTheirWesternAndSouthernNeighbours) {
    Matrix zones(4, 5, 1.0f);
    Matrix sx(4, 5, 100.0f), sy(4, 5, 100.0f);
    // Row 2 widths 50, nodata (counts as 100), 70, 80, 90.
    sx.at(2, 1) = 50;
    sx.at(2, 2) = ND;
    sx.at(2, 3) = 70;
    sx.at(2, 4) = 80;
    sx.at(2, 5) = 90;
    // Column 1 heights from the south: 30, 40, nodata, 100.
    sy.at(4, 1) = 30;
    sy.at(3, 1) = 40;
    sy.at(2, 1) = ND;
    Matrix cx(4, 5, 0.0f), cy(4, 5, 0.0f);
    FillCoordinateGrids(cx.data(), cy.data(), sx.data(), sy.data(), zones.data(), 4, 5, 0.0f, 0.0f,
                        100.0f, ND);
    const float wantX[6] = {0, 0, 50, 150, 220, 300};
    for (int c = 1; c <= 5; ++c) EXPECT_EQ(cx.at(2, c), wantX[c]) << c;
    const float wantY[5] = {0, 170, 70, 30, 0};
    for (int r = 1; r <= 4; ++r) EXPECT_EQ(cy.at(r, 1), wantY[r]) << r;
    // Heights add up within their own column: column 2 has three cells of 100 below row 1,
    // untouched by the changed heights of column 1.
    EXPECT_EQ(cy.at(1, 2), 300.0f);
}

TEST(SlopeAspect, PlanesGiveTheirSlopeAndTheDirectionTheyFace) {
    // Elevation differences across two cells of 10 m.
    struct Case {
        float north, south, west, east;
        float slope, aspect;
    } cases[] = {
        {100, 100, 99, 101, 5.7105931f, 270},  // rising east at 0.1: faces west
        {100, 100, 101, 99, 5.7105931f, 90},   // rising west
        {101, 99, 100, 100, 5.7105931f, 180},  // rising north: faces south
        {99, 101, 100, 100, 5.7105931f, 0},    // rising south
        {100, 100, 100, 100, 0, 0},            // flat
        {101, 99, 99, 101, 8.0494670f, 225},   // rising north-east: faces south-west
        {101, 99, 101, 99, 8.0494670f, 135},   // rising north-west
        {100, 100, 90, 110, 45, 270},          // gradient 1
    };
    for (const Case& c : cases) {
        SlopeAspect sa = SlopeAspectOf(c.north, c.south, c.west, c.east, 10.0f);
        EXPECT_NEAR(sa.slope, c.slope, 1e-4) << c.north << c.south << c.west << c.east;
        EXPECT_NEAR(sa.aspect, c.aspect, 1e-4) << c.north << c.south << c.west << c.east;
    }
}

// Directions are averaged as vectors: 350 and 10 give 0, where the plain mean would be 180.
// Opposite directions cancel, so 90 and 270 give 0 by convention, and a third value of 180 then
// decides alone. An empty list also gives 0.
TEST(SlopeAspect, CircularMeanOfDirections) {
    struct Case {
        std::vector<float> values;
        float mean;
    } cases[] = {
        {{350, 10}, 0}, {{10, 20}, 15},          {{90, 270}, 0},
        {{0}, 0},       {{359, 1, 3}, 1},        {{270, 90, 180}, 180},
        {{}, 0},        {{340, 350, 10, 20}, 0}, {{300, 330}, 315},
    };
    for (const Case& c : cases) {
        const float m = CircularMeanDegrees(c.values.data(), static_cast<int>(c.values.size()));
        EXPECT_NEAR(m, c.mean, 1e-3) << c.values.size();
        // The result must lie in [0, 360). Rounding can leave a mean such as that of 350 and 10 a
        // hair below zero, and adding 360 to it in float can give exactly 360; the comparison
        // above also rules out 359.999 for an expected 0.
        EXPECT_GE(m, 0.0f);
        EXPECT_LT(m, 360.0f);
    }
}

// The last argument chooses the circular mean. The cells 350 and 10 give 0 with it and 180 without
// it, so it belongs to aspects and not to slopes.
TEST(SlopeAspect, FillingTakesTheValidNeighboursInsideTheGrid) {
    Matrix g({{1, 2, 3}, {4, ND, 6}, {ND, 8, ND}});
    EXPECT_TRUE(FillCellFromNeighbours(g.data(), 3, 3, ND, 2, 2, false));
    EXPECT_FLOAT_EQ(g.at(2, 2), (1 + 2 + 3 + 4 + 6 + 8) / 6.0f);
    // The corner sees three neighbours, one of them filled before.
    EXPECT_TRUE(FillCellFromNeighbours(g.data(), 3, 3, ND, 3, 1, false));
    EXPECT_FLOAT_EQ(g.at(3, 1), (4 + g.at(2, 2) + 8) / 3.0f);
    Matrix lonely({{ND, ND}, {ND, 7}});
    // The cell itself does not count as its own neighbour: its three neighbours are nodata, so the
    // call reports false and the 7 stays in place.
    EXPECT_FALSE(FillCellFromNeighbours(lonely.data(), 2, 2, ND, 2, 2, false));
    EXPECT_EQ(lonely.at(2, 2), 7.0f);
    Matrix aspects({{350, ND}, {10, ND}});
    EXPECT_TRUE(FillCellFromNeighbours(aspects.data(), 2, 2, ND, 1, 2, true));
    EXPECT_NEAR(aspects.at(1, 2), 0.0f, 1e-4);
    Matrix arithmetic({{350, ND}, {10, ND}});
    EXPECT_TRUE(FillCellFromNeighbours(arithmetic.data(), 2, 2, ND, 1, 2, false));
    EXPECT_FLOAT_EQ(arithmetic.at(1, 2), 180.0f);
}

// A cell's slope comes from its northern, southern, western and eastern neighbours, not from its
// own elevation. The nodata cell (2,4) therefore gets a value, while (2,3) and (3,4), which have
// it as a neighbour, stay empty.
TEST(SlopeAspect, GridPassLeavesBordersAndCellsNextToNodataEmpty) {
    // A plane rising east at 0.1 over cells of 10 m, with one nodata cell.
    Matrix elev(4, 5, 0.0f);
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 5; ++c) elev.at(r, c) = 100.0f + c * 1.0f;
    elev.at(2, 4) = ND;
    // Filled with -1, which is neither a result nor the nodata value, so a cell that the pass
    // skipped without writing nodata would show.
    Matrix slope(4, 5, -1.0f), aspect(4, 5, -1.0f);
    ComputeSlopeAspectGrids(elev.data(), slope.data(), aspect.data(), 4, 5, 10.0f, ND);
    for (int r = 1; r <= 4; ++r) {
        for (int c = 1; c <= 5; ++c) {
            const bool border = r == 1 || r == 4 || c == 1 || c == 5;
            // (2,3) lies west of the hole and (3,4) below it; the hole
            // itself has four valid neighbours.
            const bool nearHole = (r == 2 && c == 3) || (r == 3 && c == 4);
            if (border || nearHole) {
                EXPECT_EQ(slope.at(r, c), ND) << r << "," << c;
                EXPECT_EQ(aspect.at(r, c), ND) << r << "," << c;
            } else {
                EXPECT_NEAR(slope.at(r, c), 5.7105931f, 1e-4) << r << "," << c;
                EXPECT_NEAR(aspect.at(r, c), 270.0f, 1e-4) << r << "," << c;
            }
        }
    }
    // Two rows have no interior cell; a missing grid is not computed.
    Matrix flat(2, 5, 10.0f), s2(2, 5, 1.0f);
    // The null pointer leaves out the aspect grid; the slope is still written, here as nodata
    // since both rows are border.
    ComputeSlopeAspectGrids(flat.data(), s2.data(), nullptr, 2, 5, 10.0f, ND);
    for (int c = 1; c <= 5; ++c) EXPECT_EQ(s2.at(1, c), ND);
}

// ---------------------------------------------------------------------------
// The zone grid and the zone set of the set-up object
// ---------------------------------------------------------------------------

#include "setup_fixture.h"

using gridtest::AsciiGridText;
using gridtest::BinaryGridText;
using gridtest::Rows;
using setup_test::SetupObject;

namespace {

// Reads the zone grid from `text` into a set-up object.
int ReadZoneGrid(SetupObject& s, TempDir& dir, const std::string& text,
                 const std::string& name = "zones.asc") {
    // ReadFirstGrid finds its file through table entry 1, so the entry has to be filled before the
    // call.
    s.table[1].fileName = dir.write(name, text);
    s.table[1].internalName = "[zone_grid]";
    defaultini& d = *s.ini;
    // The members are passed as outputs: a successful read leaves the object with the grid's own
    // geometry, which the RankZones calls below pass on. The result is 0 or the code with which
    // the reading stopped.
    return CodeOf([&] {
        d.ReadFirstGrid(d.ncols, d.nrows, d.xllcorner, d.yllcorner, d.cellsize, d.nodata_value);
    });
}

}  // namespace

// Both forms hold the same rows, so the checks below do not depend on which one was read. The
// reader gets the same file name for both and must tell them apart by content.
TEST(ReadFirstGrid, BothFormsSetTheGeometryAndAttachTheCells) {
    for (bool binary : {false, true}) {
        TempDir dir;
        SetupObject s;
        const std::string text = binary
                                     ? BinaryGridText(TwoZoneRows(), 1000.5f, 2000.25f, 100, -9999)
                                     : AsciiGridText(TwoZoneRows(), 1000.5f, 2000.25f, 100, -9999);
        ASSERT_EQ(ReadZoneGrid(s, dir, text), 0) << s.messages();
        const defaultini& d = *s.ini;
        EXPECT_EQ(d.ncols, 5);
        EXPECT_EQ(d.nrows, 4);
        EXPECT_EQ(d.xllcorner, 1000.5f);
        EXPECT_EQ(d.yllcorner, 2000.25f);
        EXPECT_EQ(d.cellsize, 100.0f);
        EXPECT_EQ(d.nodata_value, -9999.0f);
        float** z = s.table[1].data;
        ASSERT_NE(z, nullptr);
        const Rows rows = TwoZoneRows();
        for (int r = 1; r <= 4; ++r)
            for (int c = 1; c <= 5; ++c) EXPECT_EQ(z[r][c], rows[r - 1][c - 1]) << binary;
    }
}

TEST(ReadFirstGrid, ADamagedHeaderIsRefusedBeforeAnythingIsAllocated) {
    const char* headers[] = {
        "ncols 0\nnrows 4\nxllcorner 0\nyllcorner 0\ncellsize 100\nnodata_value -9999\n",
        "ncols 5\nnrows -3.4e38\nxllcorner 0\nyllcorner 0\ncellsize 100\nnodata_value -9999\n",
        "ncols 1e9\nnrows 1e9\nxllcorner 0\nyllcorner 0\ncellsize 100\nnodata_value -9999\n",
        "ncols 5\nnrows 4\nxllcorner 0\nyllcorner 0\ncellsize 0\nnodata_value -9999\n",
        "ncols 5\nnrows 4\nxllcorner 0\nyllcorner 0\ncellsize -100\nnodata_value -9999\n",
        "ncols 5\nnrows 4\nxllcorner nan\nyllcorner 0\ncellsize 100\nnodata_value -9999\n",
        "ncols 5\nnrows 4\nxllcorner 0\nyllcorner inf\ncellsize 100\nnodata_value -9999\n",
    };
    // A fresh object and directory per header keep the messages and the null data pointer from
    // being left over from the case before.
    for (const char* header : headers) {
        TempDir dir;
        SetupObject s;
        EXPECT_EQ(ReadZoneGrid(s, dir, std::string(header) + "1 1 1 1 1\n", "bad.asc"), 22)
            << header;
        // The name follows "error reading " directly, without the "grid " that a fault in the
        // cells puts between them. That matters because the single line of cells is itself too
        // short for four rows and would give code 22 too.
        EXPECT_NE(s.messages().find("error reading " + dir.file("bad.asc") + ": "),
                  std::string::npos)
            << s.messages();
        EXPECT_EQ(s.table[1].data, nullptr);
    }
}

// Texts cut off in the header, in the cells and in the binary form give the same code 22, as does
// a cell that is no number. The texts differ: faults in the cells of the text form say "error
// reading grid ". The complete sample with code 0 shows that the cut, not the sample, causes the
// failure.
TEST(ReadFirstGrid, UnreadableFilesGiveTheirCodesNamingTheFile) {
    struct Case {
        std::string text;
        int code;
        const char* message;
    } cases[] = {
        {"ncols 5\nnrows 4\nxllcorner 0\n", 22, "error reading "},
        {std::string("ab"), 22, "error reading "},
        {AsciiGridText({{1, 2, 3}, {4, 5, 6}}).substr(0, 80), 22, "error reading grid "},
        {AsciiGridText({{1, 2, 3}, {4, 5, 6}}) + "", 0, ""},
        {"ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value -1\n1 2 3\n4 x 6\n",
         22, "error reading grid "},
        {BinaryGridText({{1, 2, 3}, {4, 5, 6}}).substr(0, 48 + 20), 22, "error reading "},
    };
    for (const Case& c : cases) {
        TempDir dir;
        SetupObject s;
        EXPECT_EQ(ReadZoneGrid(s, dir, c.text, "z.grd"), c.code) << c.text;
        if (c.code != 0) {
            EXPECT_NE(s.messages().find(c.message + dir.file("z.grd")), std::string::npos)
                << s.messages();
        }
    }
    TempDir dir;
    SetupObject s;
    // The name points to a file that was never written. This is the one case with code 21, and its
    // complete output is the single line compared below.
    s.table[1].fileName = dir.file("missing.asc");
    defaultini& d = *s.ini;
    EXPECT_EQ(CodeOf([&] {
                  d.ReadFirstGrid(d.ncols, d.nrows, d.xllcorner, d.yllcorner, d.cellsize,
                                  d.nodata_value);
              }),
              21);
    EXPECT_EQ(s.messages(), "error opening " + dir.file("missing.asc") + "\n");
}

// RankZones must leave in the object what BuildZoneSet returns for the same grid: zones 3 and 7 at
// positions 1 and 2, the shares, the index and the row ranges. It takes the table and reads its
// grid from entry 1, whose file name appears in the message.
TEST(RankZones, TheSetUpObjectHoldsTheZoneSetOfItsZoneGrid) {
    TempDir dir;
    SetupObject s;
    ASSERT_EQ(ReadZoneGrid(s, dir, AsciiGridText(TwoZoneRows())), 0);
    defaultini& d = *s.ini;
    d.RankZones(s.table.data(), nullptr, d.ncols, d.nrows, d.nodata_value);
    EXPECT_EQ(s.messages(), "ranking zones from " + dir.file("zones.asc") + " for defaults\n");
    ASSERT_EQ(d.zoneCount, 2);
    EXPECT_EQ(d.maxZoneCode, 7);
    EXPECT_EQ(d.zoneTable[1].zonenwert, 3);
    EXPECT_EQ(d.zoneTable[2].zonenwert, 7);
    EXPECT_NEAR(d.zoneTable[1].rel, 5.0 / 11.0, 1e-7);
    EXPECT_NEAR(d.zoneTable[0].rel, 0.11, 1e-9);
    EXPECT_EQ(d.zoneIndex[3], 1);
    EXPECT_EQ(d.zoneIndex[7], 2);
    EXPECT_EQ(d.zoneIndex[5], 0);
    EXPECT_EQ(d.rowRanges[2].first, 2);
    EXPECT_EQ(d.rowRanges[2].last, 5);
    EXPECT_EQ(d.rowRanges[4].first, 4);
}

// An invalid code and a nodata value that is not below the codes share code 3 and differ in their
// text alone; a grid without basin cells gives 7. In the last case 7 passes, and the 3 at row 1,
// column 2 is the first value below the nodata value 5.
TEST(RankZones, FaultsPrintTheirMessagesAndCodes) {
    struct Case {
        Rows rows;
        float nodata;
        int code;
        std::string message;  // after the file name
    } cases[] = {
        {{{1, 32768}}, ND, 3, "!\n (codes has to be between 0 and 32767)!\n"},
        {{{-1, 2}}, ND, 3, "!\n (codes has to be between 0 and 32767)!\n"},
        {{{ND, ND}}, ND, 7, " are NODATA!\n"},
        {{{7, 3}, {5, 5}}, 5, 3, " is not below every zone code: cell value 3 at row 1, column 2"},
    };
    const char* heads[] = {"invalid zone code in ", "invalid zone code in ",
                           "all cells in the zone grid ", "the nodata value 5 of the zone grid "};
    // Steps through the heads together with the cases, which have to stay in the same order.
    int i = 0;
    for (const Case& c : cases) {
        TempDir dir;
        SetupObject s;
        ASSERT_EQ(ReadZoneGrid(s, dir, AsciiGridText(c.rows, 0, 0, 1, c.nodata)), 0);
        defaultini& d = *s.ini;
        EXPECT_EQ(CodeOf([&] { d.RankZones(s.table.data(), nullptr, d.ncols, d.nrows, c.nodata); }),
                  c.code);
        EXPECT_NE(s.messages().find(heads[i] + dir.file("zones.asc") + c.message),
                  std::string::npos)
            << s.messages();
        ++i;
    }
}

// Codes 0 to kMaxZones are one more than the limit and still valid as codes, so the code 4 can
// come from their number alone.
TEST(RankZones, MoreThanSixteenThousandZonesAreRefused) {
    Rows rows(1);
    for (int c = 0; c <= kMaxZones; ++c) rows[0].push_back(static_cast<float>(c));
    TempDir dir;
    SetupObject s;
    ASSERT_EQ(ReadZoneGrid(s, dir, AsciiGridText(rows)), 0);
    defaultini& d = *s.ini;
    EXPECT_EQ(
        CodeOf([&] { d.RankZones(s.table.data(), nullptr, d.ncols, d.nrows, d.nodata_value); }), 4);
    EXPECT_NE(s.messages().find("too much zones in " + dir.file("zones.asc") + ", (max. 16000)!\n"),
              std::string::npos);
}

TEST(GridMaximum, RunsOverTheRowRangesOnly) {
    TempDir dir;
    SetupObject s;
    ASSERT_EQ(ReadZoneGrid(s, dir, AsciiGridText(TwoZoneRows())), 0);
    defaultini& d = *s.ini;
    // Fills d.rowRanges, which bound the search for the maximum; the elevation grid attached below
    // has the same 4 x 5 shape, with indices from 1.
    d.RankZones(s.table.data(), nullptr, d.ncols, d.nrows, d.nodata_value);
    s.table[2].internalName = "[elevation_model]";
    s.table[2].data = d.matrix(1, 4, 1, 5);
    float** e = s.table[2].data;
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 5; ++c) e[r][c] = 100.0f * r + c;
    e[4][5] = 5000;  // row 4 ends at column 4: outside the ranges
    e[1][1] = 4000;  // row 1 starts at column 3
    e[3][5] = 3000;  // row 3 ends at column 4
    // Row 2 runs from 2 to 5; (4, 4) = 404 is the largest inside the ranges.
    EXPECT_EQ(d.GetGridMaximum(2), 404.0f);
    e[2][1] = 9000;  // before the range of row 2
    e[3][3] = 700;   // inside
    EXPECT_EQ(d.GetGridMaximum(2), 700.0f);
    // The highest elevation is the same maximum for entry 2, the place of the elevation model.
    EXPECT_EQ(d.GetMaxElevation(), 700.0f);
    // A grid below -9999 everywhere keeps the start value.
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 5; ++c) e[r][c] = -20000;
    EXPECT_EQ(d.GetGridMaximum(2), -9999.0f);
}

// The value is taken from the named section, so the 5 under [x] is passed over, and reading stops
// at the first value, so the 60 is ignored. A word in place of a number gives 0, but a missing
// section stops with code 17.
TEST(RadiationCorrectionSwitch, FirstValueOfItsSectionOrZero) {
    struct Case {
        const char* text;
        int code;
        int value;
    } cases[] = {
        {"[radiation_correction]\n1 # switch\n60\n", 0, 1},
        {"[x]\n5\n[radiation_correction]\n2\n", 0, 2},
        {"[radiation_correction]\nnone\n", 0, 0},
        {"[other]\n1\n", 17, 0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        SetupObject s(dir.write("c.ctl", c.text));
        // A value outside the expected ones, so that a switch left unset cannot pass for the 0 of
        // the third case.
        s.ini->radiationCorrectionSwitch = 9;
        EXPECT_EQ(CodeOf([&] { s.ini->ReadRadiationCorrectionSwitch(); }), c.code);
        if (c.code == 0) {
            EXPECT_EQ(s.ini->radiationCorrectionSwitch, c.value) << c.text;
        }
    }
}

TEST(FillFromNeighbours, MeanOfTheValidNeighboursOfTheModelGrid) {
    SetupObject s;
    defaultini& d = *s.ini;
    d.nrows = 2;
    d.ncols = 3;
    d.nodata_value = ND;
    // This matrix is not attached to the grid table, so the test frees it itself at the end, with
    // the same index bounds it was made with.
    float** g = d.matrix(1, 2, 1, 3);
    const float v[2][3] = {{1, ND, 3}, {ND, ND, 8}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) g[r + 1][c + 1] = v[r][c];
    // Averages 1, 3 and 8 to 4 and writes it into the grid. The next call reads that 4 as a
    // neighbour and gets (1 + 4) / 2 = 2.5, so swapping the calls would change the second result.
    d.FillFromNeighbours(2, 2, g);
    EXPECT_FLOAT_EQ(g[2][2], 4.0f);
    d.FillFromNeighbours(2, 1, g);  // (1,1), (1,2) nodata, (2,2) just filled
    EXPECT_FLOAT_EQ(g[2][1], 2.5f);
    d.free_matrix(g, 1, 2, 1, 3);
}

// ---------------------------------------------------------------------------
// Derived grids: cell sizes, relative areas, coordinates, slope and aspect
// ---------------------------------------------------------------------------

#include <filesystem>

using gridtest::BinaryGrid;
using gridtest::ReadBinary;
using setup_test::AddGrid;
using setup_test::PrepareBasin;

namespace {

// A directory whose name holds a dot, so that derived names must not cut it.
std::string DottedDirectory(const TempDir& dir) {
    // The directory has to exist before a grid is written into it. The returned name is relative
    // to the temporary directory and ends in a slash, ready for a file name. Cutting
    // "run.v2/zones" at its last dot would give "run.$csx", beside the directory instead of in it.
    std::filesystem::create_directories(dir.file("run.v2"));
    return "run.v2/";
}

// Every cell of the file equals `basin` where the two-zone grid has a zone
// and the nodata value elsewhere.
void ExpectBasinFile(const std::string& path, float basin) {
    const BinaryGrid g = ReadBinary(path);
    // The size is asserted before cells are looked up, so a short file cannot lead to reads past
    // its end. A failed assertion leaves just this helper; the calling test goes on.
    ASSERT_EQ(g.cells.size(), 20u) << path;
    ASSERT_EQ(g.ncols, 5) << path;
    EXPECT_EQ(g.header[0], 5.0f);
    EXPECT_EQ(g.header[1], 4.0f);
    const Rows zones = TwoZoneRows();
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 5; ++c)
            EXPECT_FLOAT_EQ(g.At(r, c), zones[r - 1][c - 1] == ND ? ND : basin)
                << path << " " << r << "," << c;
}

}  // namespace

// Without given sizes the nominal ones apply: 100, 100 and a relative area of 1. The three grids
// take entries 3 to 5, and each is checked both in memory and in its file. Outside the basin, as
// at (1,1), they hold nodata.
TEST(CheckCellSizes, WithoutGivenGridsAllThreeAreDerivedAndWrittenOnce) {
    TempDir dir;
    SetupObject s;
    const std::string zones = PrepareBasin(s, dir, TwoZoneRows(), DottedDirectory(dir) + "zones");
    defaultini& d = *s.ini;
    d.CheckCellSizes();
    EXPECT_EQ(s.messages(), "Checking cell sizes for variable Cells...\n");
    EXPECT_EQ(d.setupGridCount, 3);
    const char* names[] = {"CellSizeX", "CellSizeY", "RelCellArea"};
    const char* suffixes[] = {".$csx", ".$csy", ".$rca"};
    const float values[] = {100, 100, 1};
    for (int i = 0; i < 3; ++i) {
        const GridTableEntry& e = s.table[3 + i];
        EXPECT_EQ(e.internalName, names[i]);
        EXPECT_EQ(e.fileName, zones + suffixes[i]);
        EXPECT_EQ(e.writeOnes, 0);
        ExpectBasinFile(dir.file(std::string("run.v2/zones") + suffixes[i]), values[i]);
        EXPECT_EQ(e.data[2][2], values[i]);
        EXPECT_EQ(e.data[1][1], ND);
    }
    // relCellArea is the same pointer as the data of entry 5, not a copy, whereas derivedGrids
    // keeps table positions.
    EXPECT_EQ(d.relCellArea, s.table[5].data);
    EXPECT_EQ(d.derivedGrids.cellSizeX, 3);
    EXPECT_EQ(d.derivedGrids.relCellArea, 5);
}

// At (2,4) the area 4 gives sqrt(4 * 10000) = 200 for both sizes; elsewhere in the basin 1 gives
// 100. The given grid stays in entry 3 and the derived ones follow in 4 and 5. It is changed in
// memory outside the basin, but no derived file is written for it.
TEST(CheckCellSizes, AGivenRelativeAreaSetsBothSizes) {
    TempDir dir;
    SetupObject s;
    const std::string zones = PrepareBasin(s, dir, TwoZoneRows());
    defaultini& d = *s.ini;
    Rows r(4, std::vector<float>(5, 1.0f));
    r[1][3] = 4;  // (2,4): twice the cell size in both directions
    r[0][0] = 9;  // outside the basin: becomes nodata
    d.relCellArea = AddGrid(s, 3, "RelCellArea", r, dir.file("rca.asc"));
    d.CheckCellSizes();
    EXPECT_EQ(d.setupGridCount, 3);  // the given grid and the two sizes
    EXPECT_EQ(s.table[4].internalName, "CellSizeX");
    EXPECT_EQ(s.table[5].internalName, "CellSizeY");
    EXPECT_FLOAT_EQ(s.table[4].data[2][4], 200);
    EXPECT_FLOAT_EQ(s.table[5].data[2][4], 200);
    EXPECT_FLOAT_EQ(s.table[4].data[2][5], 100);
    EXPECT_EQ(s.table[3].data[1][1], ND);
    EXPECT_EQ(d.relCellArea, s.table[3].data);
    EXPECT_TRUE(std::filesystem::exists(dir.file("zones.$csx")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("zones.$csy")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("zones.$rca")));
}

TEST(CheckCellSizes, AllGivenAreOnlyCheckedAndDisagreementIsReported) {
    TempDir dir;
    SetupObject s;
    PrepareBasin(s, dir, TwoZoneRows());
    defaultini& d = *s.ini;
    const Rows x(4, std::vector<float>(5, 50.0f));
    const Rows y(4, std::vector<float>(5, 80.0f));
    Rows r(4, std::vector<float>(5, 0.4f));
    r[2][2] = 0.5f;  // (3,3) disagrees: 50 x 80 / 10000 = 0.4
    AddGrid(s, 3, "CellSizeX", x, "cx.grd");
    AddGrid(s, 4, "CellSizeY", y, "cy.grd");
    d.relCellArea = AddGrid(s, 5, "RelCellArea", r, "rca.grd");
    d.CheckCellSizes();
    // The whole output is compared, so the one disagreeing cell must be reported exactly once. The
    // text is a plain string and no format, so both percent signs are expected in the output.
    EXPECT_EQ(s.messages(),
              "Checking cell sizes for variable Cells...\n"
              "Cell size Y (80, from cy.grd) times\ncell size X (50, from cx.grd) \n"
              "divided by the mean cell area is 0.4 and differs from \nthe relative grid cell "
              "size 0.5 (from rca.grd) by more than 0.001%%\n");
    EXPECT_EQ(d.setupGridCount, 3);
    // With three given grids nothing is derived, so the next entry stays free, and the disagreeing
    // 0.5 is kept as given.
    EXPECT_TRUE(s.table[6].internalName.empty());
    EXPECT_FLOAT_EQ(s.table[5].data[3][3], 0.5f);
}

TEST(CheckCellSizes, AGivenZeroSizeStopsTheSetUp) {
    // A zero width when the width is given; a zero height when the height is
    // given and the width derived, with or without a given relative area.
    struct Case {
        const char* sizeGrid;
        bool withArea;
        const char* message;
    } cases[] = {
        {"CellSizeX", false, "cell size in x direction is zero at row 2, column 3,\n"},
        {"CellSizeY", false, "cell size in y direction is zero at row 2, column 3,\n"},
        {"CellSizeY", true, "cell size in y direction is zero at row 2, column 3,\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        SetupObject s;
        PrepareBasin(s, dir, TwoZoneRows());
        defaultini& d = *s.ini;
        Rows size(4, std::vector<float>(5, 100.0f));
        // The zero has to lie inside the basin: (2,3) does, since row 2 runs from column 2 to 5.
        size[1][2] = 0;  // (2,3), a basin cell
        AddGrid(s, 3, c.sizeGrid, size, "size.grd");
        if (c.withArea)
            d.relCellArea = AddGrid(s, 4, "RelCellArea", Rows(4, std::vector<float>(5, 1.0f)));
        // The message names the direction, the cell and then the file the zero came from, so the
        // find covers both lines in one piece.
        EXPECT_EQ(CodeOf([&] { d.CheckCellSizes(); }), 64);
        EXPECT_NE(s.messages().find(std::string(c.message) + "read from file size.grd\n"),
                  std::string::npos)
            << s.messages();
    }
}

// Width 50 and the nominal height 100 give 50 * 100 / 10000 = 0.5. The missing grids are placed
// behind the given one, in entries 4 and 5.
TEST(CheckCellSizes, OneGivenSizeKeepsTheNominalOtherAndDerivesTheArea) {
    TempDir dir;
    SetupObject s;
    PrepareBasin(s, dir, TwoZoneRows());
    defaultini& d = *s.ini;
    AddGrid(s, 3, "CellSizeX", Rows(4, std::vector<float>(5, 50.0f)), "cx.grd");
    d.CheckCellSizes();
    EXPECT_EQ(s.table[4].internalName, "CellSizeY");
    EXPECT_EQ(s.table[5].internalName, "RelCellArea");
    EXPECT_FLOAT_EQ(s.table[4].data[2][2], 100);
    EXPECT_FLOAT_EQ(s.table[5].data[2][2], 0.5f);
    ExpectBasinFile(dir.file("zones.$rca"), 0.5f);
}

TEST(CreateCoordinateGrids, LowerLeftCornersOfTheBasinCells) {
    TempDir dir;
    SetupObject s;
    const std::string zones =
        PrepareBasin(s, dir, TwoZoneRows(), DottedDirectory(dir) + "zones.asc");
    defaultini& d = *s.ini;
    // Takes entries 3 to 5 for the sizes and the area, so the coordinates land in 6 and 7 and the
    // count rises from 3 to 5.
    d.CheckCellSizes();
    d.CreateCoordinateGrids();
    EXPECT_EQ(d.setupGridCount, 5);
    ASSERT_EQ(s.table[6].internalName, "CoordX");
    ASSERT_EQ(s.table[7].internalName, "CoordY");
    // The extension .asc is replaced, while the dot in the directory name is left alone.
    EXPECT_EQ(s.table[6].fileName, dir.file("run.v2/zones.$cx"));
    EXPECT_EQ(s.table[7].fileName, dir.file("run.v2/zones.$cy"));
    const BinaryGrid gx = ReadBinary(dir.file("run.v2/zones.$cx"));
    const BinaryGrid gy = ReadBinary(dir.file("run.v2/zones.$cy"));
    ASSERT_EQ(gx.cells.size(), 20u);
    ASSERT_EQ(gy.cells.size(), 20u);
    ASSERT_EQ(gx.ncols, 5);
    ASSERT_EQ(gy.ncols, 5);
    const Rows z = TwoZoneRows();
    for (int r = 1; r <= 4; ++r) {
        for (int c = 1; c <= 5; ++c) {
            // Memory and file are held against the same expected value, and cells outside the
            // basin are nodata in both. Cell (3,1), for example, has x = 1000 and y = 2000 + 100 *
            // (4 - 3) = 2100.
            const bool basin = z[r - 1][c - 1] != ND;
            const float x = basin ? 1000.0f + 100.0f * (c - 1) : ND;
            const float y = basin ? 2000.0f + 100.0f * (4 - r) : ND;
            EXPECT_EQ(s.table[6].data[r][c], x) << r << "," << c;
            EXPECT_EQ(s.table[7].data[r][c], y) << r << "," << c;
            EXPECT_EQ(gx.At(r, c), x);
            EXPECT_EQ(gy.At(r, c), y);
        }
    }
}

namespace {

// Elevation of a plane rising east at 0.1 over cells of 100 m.
Rows PlaneRisingEast() {
    // The columns hold 500, 510 up to 540, so the rise is 10 over a cell of 100, and the slope is
    // atan(0.1) = 5.7106 degrees in each row.
    Rows e(4, std::vector<float>(5));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c) e[r][c] = 500.0f + 10.0f * c;
    return e;
}

}  // namespace

TEST(CalcSlopeAspect, APlaneRisingEastFacesWestEverywhere) {
    TempDir dir;
    SetupObject s;
    PrepareBasin(s, dir, TwoZoneRows());
    defaultini& d = *s.ini;
    AddGrid(s, 2, "[elevation_model]", PlaneRisingEast(), dir.file("dem.asc"));
    d.radiationCorrectionSwitch = 1;
    d.CalcSlopeAspect();
    EXPECT_EQ(s.messages(), "calculating the lokal topography (aspect, slope ...).. \n");
    ASSERT_EQ(s.table[3].internalName, "slope_angle");
    ASSERT_EQ(s.table[4].internalName, "slope_aspect");
    // The derived names come from the elevation file, not from the zone grid as for the cell
    // sizes.
    EXPECT_EQ(s.table[3].fileName, dir.file("dem.$sl"));
    EXPECT_EQ(s.table[4].fileName, dir.file("dem.$ex"));
    EXPECT_EQ(d.setupGridCount, 2);
    // The border cells are filled from their neighbours: the plane's values.
    for (int r = 1; r <= 4; ++r) {
        for (int c = 1; c <= 5; ++c) {
            EXPECT_NEAR(s.table[3].data[r][c], 5.7106f, 1e-4) << r << "," << c;
            EXPECT_NEAR(s.table[4].data[r][c], 270.0f, 1e-4) << r << "," << c;
        }
    }
    const BinaryGrid slope = ReadBinary(dir.file("dem.$sl"));
    const BinaryGrid aspect = ReadBinary(dir.file("dem.$ex"));
    ASSERT_EQ(slope.cells.size(), 20u);
    ASSERT_EQ(aspect.cells.size(), 20u);
    ASSERT_EQ(slope.ncols, 5);
    ASSERT_EQ(aspect.ncols, 5);
    EXPECT_NEAR(slope.At(2, 3), 5.7106f, 1e-4);
    EXPECT_NEAR(aspect.At(3, 1), 270.0f, 1e-4);
    EXPECT_EQ(d.derivedGrids.slopeAngle, 3);
    EXPECT_EQ(d.derivedGrids.slopeAspect, 4);
}

// Three set-ups in turn: switched off, both grids given, one grid given. In the first, FindGrid
// returns 0 for a name not in the table, and neither file nor message appears.
TEST(CalcSlopeAspect, SwitchedOffOrGivenGridsAreLeftAlone) {
    {
        TempDir dir;
        SetupObject s;
        PrepareBasin(s, dir, TwoZoneRows());
        AddGrid(s, 2, "[elevation_model]", PlaneRisingEast(), dir.file("dem.asc"));
        s.ini->radiationCorrectionSwitch = 0;
        s.ini->CalcSlopeAspect();
        EXPECT_EQ(s.ini->FindGrid("slope_angle"), 0);
        EXPECT_EQ(s.ini->FindGrid("slope_aspect"), 0);
        EXPECT_FALSE(std::filesystem::exists(dir.file("dem.$sl")));
        EXPECT_EQ(s.messages(), "");
    }
    {
        TempDir dir;
        SetupObject s;
        PrepareBasin(s, dir, TwoZoneRows());
        AddGrid(s, 2, "[elevation_model]", PlaneRisingEast(), dir.file("dem.asc"));
        AddGrid(s, 3, "slope_angle", Rows(4, std::vector<float>(5, 3.0f)));
        AddGrid(s, 4, "slope_aspect", Rows(4, std::vector<float>(5, 90.0f)));
        s.ini->radiationCorrectionSwitch = 1;
        s.ini->CalcSlopeAspect();
        EXPECT_EQ(s.messages(), "");
        EXPECT_EQ(s.table[3].data[2][2], 3.0f);
        // Given grids are not recalculated, but their positions are still recorded, just as for
        // computed ones.
        EXPECT_EQ(s.ini->derivedGrids.slopeAngle, 3);
        EXPECT_EQ(s.ini->derivedGrids.slopeAspect, 4);
        EXPECT_FALSE(std::filesystem::exists(dir.file("dem.$sl")));
    }
    {
        // A given aspect stays; only the slope is computed and written.
        TempDir dir;
        SetupObject s;
        PrepareBasin(s, dir, TwoZoneRows());
        AddGrid(s, 2, "[elevation_model]", PlaneRisingEast(), dir.file("dem.asc"));
        AddGrid(s, 3, "slope_aspect", Rows(4, std::vector<float>(5, 90.0f)));
        s.ini->radiationCorrectionSwitch = 1;
        s.ini->CalcSlopeAspect();
        // The given aspect holds entry 3, so the computed slope goes to the next free one. Grids
        // are therefore to be found by name or through derivedGrids, not at a fixed entry.
        ASSERT_EQ(s.table[4].internalName, "slope_angle");
        EXPECT_NEAR(s.table[4].data[2][2], 5.7106f, 1e-4);
        EXPECT_EQ(s.table[3].data[2][2], 90.0f);
        EXPECT_TRUE(std::filesystem::exists(dir.file("dem.$sl")));
        EXPECT_FALSE(std::filesystem::exists(dir.file("dem.$ex")));
    }
}

// Filling from neighbours serves border cells that have an elevation, such as (1,2), which gets
// the 270 of the plane. Cells without an elevation stay nodata, although (1,1) and (4,5) have
// neighbours with values.
TEST(CalcSlopeAspect, CellsOutsideTheElevationModelStayEmpty) {
    TempDir dir;
    SetupObject s;
    PrepareBasin(s, dir, TwoZoneRows());
    Rows e = PlaneRisingEast();
    e[0][0] = ND;  // (1,1)
    e[3][4] = ND;  // (4,5)
    AddGrid(s, 2, "[elevation_model]", e, dir.file("dem.asc"));
    s.ini->radiationCorrectionSwitch = 1;
    s.ini->CalcSlopeAspect();
    float** slope = s.table[3].data;
    float** aspect = s.table[4].data;
    EXPECT_EQ(slope[1][1], ND);
    EXPECT_EQ(aspect[4][5], ND);
    // (3,4) borders the hole at (4,5) only diagonally: computed as the plane.
    EXPECT_NEAR(slope[3][4], 5.7106f, 1e-4);
    EXPECT_NEAR(aspect[1][2], 270.0f, 1e-4);
}

TEST(CalcSlopeAspect, AFullGridTableStopsWithCode12) {
    TempDir dir;
    SetupObject s;
    PrepareBasin(s, dir, TwoZoneRows());
    AddGrid(s, 2, "[elevation_model]", PlaneRisingEast(), dir.file("dem.asc"));
    // Occupies the table from entry 3 to its end. The names are numbers, so the search for
    // slope_angle and slope_aspect finds nothing and the step must ask for a free entry, which no
    // longer exists.
    for (int p = 3; p < gridmaxanzahl; ++p) {
        s.table[p].internalName = std::to_string(p);
        s.table[p].fileName = s.table[p].internalName;
    }
    s.ini->radiationCorrectionSwitch = 1;
    EXPECT_EQ(CodeOf([&] { s.ini->CalcSlopeAspect(); }), 12);
    EXPECT_EQ(s.messages(), "no free grid found in memeory (at position 1000)\n");
    // Puts the made-up entries back to their fresh state before the set-up object is destroyed at
    // the end of the test.
    for (int p = 3; p < gridmaxanzahl; ++p) s.table[p] = FreshGridTableEntry();
}
