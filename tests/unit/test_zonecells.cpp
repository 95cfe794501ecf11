// The cell arithmetic of the zone grid and of the grids derived from it:
// header checks, zone codes, the zone set and its row ranges, derived file
// names, cell sizes, coordinates, slope and aspect.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "grid_fixture.h"
#include "setup/zones.h"

using gridtest::Matrix;
using gridtest::TwoZoneRows;

namespace {

// Shorthand for the fixture's nodata marker. The functions under test take nodata as an argument,
// so some cases below pass 2, 5 or 0 instead.
constexpr float ND = gridtest::kNodata;

}  // namespace

// A side is judged after rounding down: 5.9 counts as 5 columns and passes, while 0.5 becomes 0
// and is refused. Two sides of 100000 are refused for their product, which is more than a 32-bit
// int can hold, so the cell count needs its own check.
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
        // The result is a message, and an empty one means the header is usable. It is streamed
        // below so that a failing case shows which complaint was raised.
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
        // No accepted value yields -123, so a call that reports success without writing the code
        // is caught. After a refusal the content of code is left unchecked.
        int code = -123;
        EXPECT_EQ(ZoneCodeOf(c.value, code), c.ok) << c.value;
        if (c.ok) {
            EXPECT_EQ(code, c.code) << c.value;
        }
    }
}

TEST(ZoneSet, TwoZonesWithEdgeHolesGiveHandValues) {
    Matrix zones(TwoZoneRows());
    // With no weight grid each basin cell counts as 1, which is why n equals sx for the zones
    // below.
    ZoneSetResult res = BuildZoneSet(zones.data(), nullptr, 4, 5, ND, 100.0f);
    ASSERT_EQ(res.fault, ZoneSetFault::none);
    const ZoneSet& s = res.set;

    // Rows and columns count from 1, so entry 0 is a placeholder and four rows need five entries.
    // The ranges are inclusive: 3 to 4, 2 to 5, 1 to 4 and 4 to 4 span 2 + 4 + 4 + 1 = 11 cells,
    // exactly the basin cells of both zones, so this grid has no hole inside a range.
    const int first[5] = {0, 3, 2, 1, 4};
    const int last[5] = {0, 4, 5, 4, 4};
    ASSERT_EQ(s.rowRanges.size(), 5u);
    for (int r = 1; r <= 4; ++r) {
        EXPECT_EQ(s.rowRanges[r].first, first[r]) << "row " << r;
        EXPECT_EQ(s.rowRanges[r].last, last[r]) << "row " << r;
    }

    // ASSERT rather than EXPECT, because the lines below index the table by position and must not
    // run on a shorter one.
    ASSERT_EQ(s.zoneCount, 2);
    EXPECT_EQ(s.maxZoneCode, 7);
    // Ascending codes: 3 (5 cells) at position 1, 7 (6 cells) at position 2.
    EXPECT_EQ(s.zoneTable[1].zonenwert, 3);
    EXPECT_EQ(s.zoneTable[1].sx, 5);
    EXPECT_EQ(s.zoneTable[1].n, 5);
    EXPECT_EQ(s.zoneTable[1].RelCellSum, 5);
    EXPECT_NEAR(s.zoneTable[1].rel, 5.0 / 11.0, 1e-7);
    EXPECT_EQ(s.zoneTable[2].zonenwert, 7);
    EXPECT_EQ(s.zoneTable[2].sx, 6);
    EXPECT_NEAR(s.zoneTable[2].rel, 6.0 / 11.0, 1e-7);
    // 11 cells of 100 m x 100 m: 0.11 km².
    EXPECT_NEAR(s.zoneTable[0].rel, 0.11, 1e-9);
    // Record 0 stands for the whole basin, not for a zone. Its rel holds the area in km² instead
    // of a share, and its counts stay 0, so a loop over the zones has to start at 1.
    EXPECT_EQ(s.zoneTable[0].n, 0);
    EXPECT_EQ(s.zoneTable[0].sx, 0);

    // The index runs from code 0 to the highest code, hence 7 + 1 entries. A 0 in it means that no
    // zone has this code, which works because zone positions start at 1.
    ASSERT_EQ(s.zoneIndex.size(), 8u);
    const int index[8] = {0, 0, 0, 1, 0, 0, 0, 2};
    for (int code = 0; code <= 7; ++code) EXPECT_EQ(s.zoneIndex[code], index[code]) << code;
}

// sx counts cells and n sums weights. Zone 3 has 4 cells of weight 1 and one of 2, giving n = 6;
// zone 7 has 5 of weight 1 and one of 0.5, giving 5.5. Shares and area follow the weights: the
// total is 11.5, so the basin covers 11.5 x 10000 m² = 0.115 km².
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

TEST(ZoneSet, RecordsFollowAscendingCodesWhateverTheOrderMet) {
    // The codes are met in the order 5, 0, 3 but must be stored as 0, 3, 5. Code 0 is an ordinary
    // zone here, with position 1; only a 0 as index value means absent.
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
    // First 0 with last -1 makes an inclusive loop from first to last run zero times, so a row
    // without basin cells needs no special case.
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
        Matrix zones(3, 4, 1.0f);
        // Only this one cell differs from code 1, so a reported position can come from nowhere
        // else in the invalidCode cases. NaN differs from any nodata value in a comparison, so it
        // is not skipped as an outside cell and has to be refused as a code.
        zones.at(2, 3) = c.value;
        ZoneSetResult res = BuildZoneSet(zones.data(), nullptr, 3, 4, c.nodata, 1.0f);
        EXPECT_EQ(res.fault, c.fault) << c.value;
        // The position is compared for invalidCode only: in the nodata case the cell at fault is
        // one holding code 1, not the cell changed here.
        if (c.fault == ZoneSetFault::invalidCode) {
            EXPECT_EQ(res.row, 2);
            EXPECT_EQ(res.column, 3);
        }
    }
}

TEST(ZoneSet, NodataBelowEveryCodeIsRequired) {
    // nodata 5 with the codes 3 and 7: the code 3 lies below it.
    Matrix zones({{7, 7}, {3, 5}});
    // The first row passes, since 7 lies above nodata 5. The scan then meets 3 at row 2, column 1,
    // and the result carries that value and position.
    ZoneSetResult res = BuildZoneSet(zones.data(), nullptr, 2, 2, 5.0f, 1.0f);
    EXPECT_EQ(res.fault, ZoneSetFault::nodataNotBelow);
    EXPECT_EQ(res.value, 3.0f);
    EXPECT_EQ(res.row, 2);
    EXPECT_EQ(res.column, 1);
    // nodata 0 below the codes 1 and 2: the cells holding 0 lie outside.
    Matrix zones2({{1, 0}, {2, 0}});
    // Nodata is recognised before a value is taken as a code, so 0 is outside here although it is
    // a valid code under a lower nodata. Row 1 therefore ends at column 1.
    ZoneSetResult ok = BuildZoneSet(zones2.data(), nullptr, 2, 2, 0.0f, 1.0f);
    ASSERT_EQ(ok.fault, ZoneSetFault::none);
    EXPECT_EQ(ok.set.zoneCount, 2);
    EXPECT_EQ(ok.set.rowRanges[1].last, 1);
}

TEST(ZoneSet, SixteenThousandZonesAreTheLimit) {
    Matrix zones(1, kMaxZones + 1, ND);
    // Each column gets its own code, and the extra last column stays nodata, so the first call
    // sees exactly the permitted number of zones.
    for (int c = 1; c <= kMaxZones; ++c) zones.at(1, c) = static_cast<float>(c);
    ZoneSetResult ok = BuildZoneSet(zones.data(), nullptr, 1, kMaxZones + 1, ND, 1.0f);
    ASSERT_EQ(ok.fault, ZoneSetFault::none);
    EXPECT_EQ(ok.set.zoneCount, kMaxZones);
    // 20000 is within the code range and would be one zone more, so only the zone count can refuse
    // it. The reported column is that of the cell which exceeds the limit.
    zones.at(1, kMaxZones + 1) = 20000;
    ZoneSetResult bad = BuildZoneSet(zones.data(), nullptr, 1, kMaxZones + 1, ND, 1.0f);
    EXPECT_EQ(bad.fault, ZoneSetFault::tooManyZones);
    EXPECT_EQ(bad.column, kMaxZones + 1);
}

// Each zone's share is its weight divided by the total weight, so a total of zero has to be
// refused. Valid cells with zero weights end in the same fault as a grid without any basin cell.
TEST(ZoneSet, NoBasinCellOrNoWeightIsRefused) {
    Matrix empty(3, 4, ND);
    EXPECT_EQ(BuildZoneSet(empty.data(), nullptr, 3, 4, ND, 1.0f).fault, ZoneSetFault::noWeight);
    Matrix zones(TwoZoneRows());
    Matrix zeroWeights(4, 5, 0.0f);
    EXPECT_EQ(BuildZoneSet(zones.data(), zeroWeights.data(), 4, 5, ND, 1.0f).fault,
              ZoneSetFault::noWeight);
}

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
    // Only a dot after the last slash starts an extension, so run.v2/zones keeps its directory
    // name and gets the suffix appended. Of several extensions only the last is replaced, and an
    // empty file name, as in dir/, simply receives the suffix.
    for (const Case& c : cases) EXPECT_EQ(SetupDerivedFileName(c.name, ".$csx"), c.derived);
}

// The sizes are tied by r = x * y / A. Widths 50 and 80 give r = 4000 / 10000 = 0.4; x = 50 with r
// = 0.5 gives y = 5000 / 50 = 100. With r alone the cell is square, 100 * sqrt(4) = 200. With one
// side alone the other stays at the nominal 100. If all three are given they are kept, and a
// mismatch is only flagged: 0.400005 against 0.4 still passes, 0.40002 does not.
TEST(CellSize, EveryCombinationOfGivenGridsFollowsItsRule) {
    // Nominal cell size 100, A = 10000.
    struct Case {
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
        // The sizes are passed in and out through the same variables, so each case works on copies
        // and the table keeps its inputs for the failure messages.
        float x = c.x, y = c.y, r = c.r;
        // Starting from true shows that the function clears the flag itself when the sizes agree,
        // instead of leaving the caller's value in place.
        bool inconsistent = true;
        ASSERT_EQ(ResolveCellSize({c.xg, c.yg, c.rg}, 100.0f, x, y, r, inconsistent),
                  CellSizeFault::none);
        EXPECT_NEAR(x, c.wx, 1e-4) << c.xg << c.yg << c.rg;
        EXPECT_NEAR(y, c.wy, 1e-4) << c.xg << c.yg << c.rg;
        EXPECT_NEAR(r, c.wr, 1e-6) << c.xg << c.yg << c.rg;
        EXPECT_EQ(inconsistent, c.inconsistent) << c.r;
    }
}

TEST(CellSize, GivenZeroSizesStopBeforeAnyDivision) {
    float x = 0, y = 50, r = 1;
    bool inc = false;
    EXPECT_EQ(ResolveCellSize({true, true, true}, 100, x, y, r, inc), CellSizeFault::xZero);
    // The sizes are in-out arguments, so they are set again before each call rather than relied on
    // to survive the previous one.
    x = 0;
    EXPECT_EQ(ResolveCellSize({true, false, true}, 100, x, y, r, inc), CellSizeFault::xZero);
    x = 0;
    y = 0;
    EXPECT_EQ(ResolveCellSize({false, true, true}, 100, x, y, r, inc), CellSizeFault::yZero);
    // A derived width never divides by the height when the area is derived too.
    x = 50;
    y = 0;
    // Here r = 50 * 0 / 10000 = 0 and nothing is divided by a side, so a zero height is no fault.
    // A caller can thus receive a zero size and a zero area ratio together with
    // CellSizeFault::none.
    EXPECT_EQ(ResolveCellSize({true, true, false}, 100, x, y, r, inc), CellSizeFault::none);
    EXPECT_EQ(r, 0.0f);
}

TEST(Coordinates, UniformCellsGiveLowerLeftCorners) {
    Matrix zones(TwoZoneRows());
    Matrix cx(4, 5, 0.0f), cy(4, 5, 0.0f);
    // The two null pointers stand for absent cell size grids, so the nominal 100 applies to each
    // cell.
    FillCoordinateGrids(cx.data(), cy.data(), nullptr, nullptr, zones.data(), 4, 5, 1000.0f,
                        2000.0f, 100.0f, ND);
    for (int r = 1; r <= 4; ++r) {
        for (int c = 1; c <= 5; ++c) {
            if (zones.at(r, c) == ND) {
                EXPECT_EQ(cx.at(r, c), ND);
                EXPECT_EQ(cy.at(r, c), ND);
            } else {
                EXPECT_EQ(cx.at(r, c), 1000.0f + (c - 1) * 100.0f) << r << "," << c;
                // Row 1 is the northernmost, so y falls as the row number grows: row 4 lies at
                // 2000 and row 1 at 2000 + 3 * 100 = 2300. The values are whole numbers that a
                // float holds exactly, which permits the exact comparison.
                EXPECT_EQ(cy.at(r, c), 2000.0f + (4 - r) * 100.0f) << r << "," << c;
            }
        }
    }
}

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
    // Each x is the sum of the widths to its west: 50, 50 + 100 = 150, 150 + 70 = 220, 220 + 80 =
    // 300. The cell's own width is not included, so the 90 of column 5 appears nowhere.
    const float wantX[6] = {0, 0, 50, 150, 220, 300};
    for (int c = 1; c <= 5; ++c) EXPECT_EQ(cx.at(2, c), wantX[c]) << c;
    // The sum runs from the south: row 4 is at 0, row 3 at 30, row 2 at 30 + 40 = 70, and row 1 at
    // 70 + 100 = 170, where the nodata height counts as the nominal one.
    const float wantY[5] = {0, 170, 70, 30, 0};
    for (int r = 1; r <= 4; ++r) EXPECT_EQ(cy.at(r, 1), wantY[r]) << r;
    // Column 2 has three untouched heights of 100 below row 1. The odd heights of column 1 must
    // not leak into it, so each column needs its own running sum.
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
        // The neighbours lie two cells apart, so 101 against 99 is a gradient of 2 / 20 = 0.1 and
        // a slope of atan(0.1) = 5.71 degrees. Gradients on both axes combine as sqrt(0.01 + 0.01)
        // = 0.1414, or 8.05 degrees. Aspect is the downhill direction in degrees clockwise from
        // north; flat ground also yields 0, so an aspect of 0 means north only where the slope is
        // not 0.
        SlopeAspect sa = SlopeAspectOf(c.north, c.south, c.west, c.east, 10.0f);
        EXPECT_NEAR(sa.slope, c.slope, 1e-4) << c.north << c.south << c.west << c.east;
        EXPECT_NEAR(sa.aspect, c.aspect, 1e-4) << c.north << c.south << c.west << c.east;
    }
}

// Directions are averaged as unit vectors, so 350 and 10 give 0 and not 180. For 90 and 270 the
// vectors cancel and no direction is left; the expected answer is 0, so the rounding residue of
// sine and cosine must not be turned into an angle.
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
        // An empty list passes a count of 0, and data() of an empty vector may be null, so nothing
        // may be read before the count is checked.
        const float m = CircularMeanDegrees(c.values.data(), static_cast<int>(c.values.size()));
        EXPECT_NEAR(m, c.mean, 1e-3) << c.values.size();
        EXPECT_GE(m, 0.0f);
        // The range is half open. A sum just below zero degrees, once shifted by 360, can round up
        // to 360 as a float and has to be brought back to 0.
        EXPECT_LT(m, 360.0f);
    }
}

TEST(SlopeAspect, FillingTakesTheValidNeighboursInsideTheGrid) {
    Matrix g({{1, 2, 3}, {4, ND, 6}, {ND, 8, ND}});
    // All eight surrounding cells count, diagonals included. Six of them are valid here, so the
    // centre becomes 24 / 6 = 4.
    EXPECT_TRUE(FillCellFromNeighbours(g.data(), 3, 3, ND, 2, 2, false));
    EXPECT_FLOAT_EQ(g.at(2, 2), (1 + 2 + 3 + 4 + 6 + 8) / 6.0f);
    // The corner sees three neighbours, one of them filled before.
    EXPECT_TRUE(FillCellFromNeighbours(g.data(), 3, 3, ND, 3, 1, false));
    // Cells are filled in place, so the order of calls affects the result: the centre filled above
    // now counts as a neighbour, giving (4 + 4 + 8) / 3. Filling the corner first would give (4 +
    // 8) / 2 = 6.
    EXPECT_FLOAT_EQ(g.at(3, 1), (4 + g.at(2, 2) + 8) / 3.0f);
    Matrix lonely({{ND, ND}, {ND, 7}});
    // The cell's own 7 is not a neighbour. Without a valid neighbour the call returns false and
    // leaves the cell as it was.
    EXPECT_FALSE(FillCellFromNeighbours(lonely.data(), 2, 2, ND, 2, 2, false));
    EXPECT_EQ(lonely.at(2, 2), 7.0f);
    Matrix aspects({{350, ND}, {10, ND}});
    // The last argument selects the circular mean, which aspects need: 350 and 10 average to
    // north. The plain mean of the same two values, checked below, is 180, the opposite direction.
    EXPECT_TRUE(FillCellFromNeighbours(aspects.data(), 2, 2, ND, 1, 2, true));
    EXPECT_NEAR(aspects.at(1, 2), 0.0f, 1e-4);
    Matrix arithmetic({{350, ND}, {10, ND}});
    EXPECT_TRUE(FillCellFromNeighbours(arithmetic.data(), 2, 2, ND, 1, 2, false));
    EXPECT_FLOAT_EQ(arithmetic.at(1, 2), 180.0f);
}

TEST(SlopeAspect, GridPassLeavesBordersAndCellsNextToNodataEmpty) {
    // A plane rising east at 0.1 over cells of 10 m, with one nodata cell.
    Matrix elev(4, 5, 0.0f);
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 5; ++c) elev.at(r, c) = 100.0f + c * 1.0f;
    elev.at(2, 4) = ND;
    // Prefilled with -1, a value that is neither nodata nor an expected result, so a cell the pass
    // fails to write is noticed.
    Matrix slope(4, 5, -1.0f), aspect(4, 5, -1.0f);
    ComputeSlopeAspectGrids(elev.data(), slope.data(), aspect.data(), 4, 5, 10.0f, ND);
    for (int r = 1; r <= 4; ++r) {
        for (int c = 1; c <= 5; ++c) {
            const bool border = r == 1 || r == 4 || c == 1 || c == 5;
            // (2,3) lies west of the hole and (3,4) below it; the hole
            // itself has four valid neighbours.
            const bool nearHole = (r == 2 && c == 3) || (r == 3 && c == 4);
            // Of the six interior cells two are empty because a neighbour is nodata. The other
            // four carry values, among them the hole at (2,4): the slope uses only the four
            // neighbours and not the cell's own elevation.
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
    // A null output pointer means that this grid is not wanted, and the slope must still be
    // written. Every row is a border row here, so the prefilled 1 has to give way to nodata.
    ComputeSlopeAspectGrids(flat.data(), s2.data(), nullptr, 2, 5, 10.0f, ND);
    for (int c = 1; c <= 5; ++c) EXPECT_EQ(s2.at(1, c), ND);
}
