#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "soil/soilzones.h"

namespace {

TEST(SoilZoneCode, RoundsToTheNearestCodeAndRefusesCodesOutsideTheRange) {
    const struct {
        float value;
        bool ok;
        int code;
    } cases[] = {
        {7, true, 7},         {2.6f, true, 3},
        {2.4f, true, 2},      {-0.4f, true, 0},
        {32767, true, 32767}, {32768, false, 0},
        {-1, false, 0},       {std::numeric_limits<float>::quiet_NaN(), false, 0},
        {1e20f, false, 0},
    };
    for (const auto& c : cases) {
        int code = -5;
        EXPECT_EQ(SoilZoneCodeOf(c.value, code), c.ok) << c.value;
        if (c.ok) {
            EXPECT_EQ(code, c.code) << c.value;
        }
    }
}

// The columns of the parameter rows for a code row, with the zone codes
// at positions 1..n.
std::string MarksOf(int zoneCount, const std::vector<int>& positions) {
    SubbasinColumns columns(zoneCount);
    for (int p : positions) columns.Add(p);
    std::string marks;
    for (int k = 1; k <= zoneCount; ++k) {
        const ColumnMark m = columns.Mark(k);
        marks += m == ColumnMark::listed ? 'L' : m == ColumnMark::copying ? 'c' : '-';
    }
    return marks;
}

TEST(SubbasinColumns, CodeRowsGiveTheColumnsOfTheZones) {
    // Zones 1..8: "1 8" lists 1 and 8, zones 2..7 take zone 1's values;
    // "3 8": the first column serves 1..7 (position 3 copies too); two
    // zones with only the largest code: one column serves both; "1 1 8"
    // behaves like "1 8"; "1 3 8" gives three columns.
    EXPECT_EQ(MarksOf(8, {1, 8}), "LccccccL");
    EXPECT_EQ(MarksOf(8, {3, 8}), "LccccccL");
    EXPECT_EQ(MarksOf(2, {2}), "Lc");
    EXPECT_EQ(MarksOf(8, {1, 1, 8}), "LccccccL");
    EXPECT_EQ(MarksOf(8, {1, 3, 8}), "LcLccccL");
    EXPECT_EQ(MarksOf(3, {1, 2, 3}), "LLL");
    // Out of order: a later mark replaces an earlier one (5 listed, then
    // copying behind 1 on the way to 8).
    EXPECT_EQ(MarksOf(8, {5, 1, 8}), "LccccccL");
    SubbasinColumns c(8);
    c.Add(1);
    c.Add(3);
    c.Add(8);
    EXPECT_EQ(c.ListedCount(), 3);
}

TEST(SoilParameters, AreConvertedToTheUnitsOfTheStep) {
    using P = SoilParameter;
    const struct {
        P p;
        float value, dt, expected;
    } cases[] = {
        {P::m, 0.02f, 60, 20},     // m in mm
        {P::Tkorr, 3, 60, 3},      // as read
        {P::k_ELS_QD, 0, 60, 60},  // below 0.001 h: one hour
        {P::k_ELS_QD, 0.0005f, 60, 60},
        {P::k_ELS_QD, 2, 60, 120},  // minutes
        {P::k_ELS_QBB, 0.5f, 60, 30},
        // exp(-60 / 60) and exp(-60 / 120)
        {P::k_ELS_QI, 0, 60, 0.36787944f},
        {P::k_ELS_QI, 2, 60, 0.60653066f},
        {P::alpha, 0.1f, 60, 0.1f},    // per hour at dt 60
        {P::alpha, 0.1f, 1440, 2.4f},  // x 24
        {P::Pgrenz, 5, 60, 5},
        // 5 x 24^0.6 = 5 x 6.7317309 = 33.658654
        {P::Pgrenz, 5, 1440, 33.658654f},
        {P::SDini, 0.4f, 60, 0.4f},
        {P::QDsnow, 0.3f, 1440, 0.3f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ConvertSoilParameter(c.p, c.value, c.dt), c.expected,
                    1e-6 * std::max(1.0f, c.expected))
            << SoilParameterName(c.p) << " " << c.value << " dt " << c.dt;
    EXPECT_STREQ(SoilParameterName(P::QDsnow), "QDsnow");
    EXPECT_STREQ(SoilParameterName(P::k_ELS_QBB), "k_ELS_QBB");
}

TEST(FlowTimeClass, IsTheFlowTimeInWholeStepsRoundedUp) {
    // dt = 60 minutes: 1 to 3600 s class 1, 3601 s class 2, 0 s class 0.
    EXPECT_EQ(FlowTimeClassOf(1, 60), 1);
    EXPECT_EQ(FlowTimeClassOf(3600, 60), 1);
    EXPECT_EQ(FlowTimeClassOf(3601, 60), 2);
    EXPECT_EQ(FlowTimeClassOf(0, 60), 0);
    EXPECT_EQ(FlowTimeClassOf(-9999, 60), -2);  // ceil(-2.78)
    EXPECT_EQ(FlowTimeClassOf(86400, 1440), 1);
}

TEST(FlowTimeQueue, AdvancingMovesEachClassOneStepTowardsTheOutlet) {
    FlowTimeQueue q;
    q.Reset(3);
    q.Add(1, 1, 10);  // sx 10
    q.Add(2, 2, 5);   // sx 10
    q.Add(3, 1, 7);   // sx 7
    q.Share(2) = 0.25;
    q.Advance();
    // Class 1 holds what was class 2, class 2 class 3, class 3 is empty.
    EXPECT_DOUBLE_EQ(q.At(1).sx, 10);
    EXPECT_DOUBLE_EQ(q.At(1).RelCellSum, 2);
    EXPECT_DOUBLE_EQ(q.At(2).sx, 7);
    EXPECT_DOUBLE_EQ(q.At(3).sx, 0);
    EXPECT_DOUBLE_EQ(q.At(3).n, 0);
    // The shares stay with their classes.
    EXPECT_DOUBLE_EQ(q.Share(2), 0.25);
    q.Add(3, 1, 1);
    q.Advance();
    q.Advance();
    EXPECT_DOUBLE_EQ(q.At(1).sx, 1);
    EXPECT_DOUBLE_EQ(q.At(2).sx, 0);
    // One class: every advance empties it.
    FlowTimeQueue one;
    one.Reset(1);
    one.Add(1, 1, 4);
    one.Advance();
    EXPECT_DOUBLE_EQ(one.At(1).sx, 0);
    EXPECT_EQ(one.MaxClass(), 1);
}

TEST(FlowTimeQueue, EachClassHasASlotOfItsOwnWhereverTheRingStands) {
    // Four classes; after 0 to 9 advances (the ring's start at every slot,
    // more than once round), class c takes 10 c once: each class then
    // holds its own value, and one more advance moves class c + 1 to c.
    for (int advances = 0; advances <= 9; ++advances) {
        FlowTimeQueue q;
        q.Reset(4);
        for (int i = 0; i < advances; ++i) q.Advance();
        for (int c = 1; c <= 4; ++c) q.Add(c, 1, 10.0 * c);
        for (int c = 1; c <= 4; ++c) EXPECT_DOUBLE_EQ(q.At(c).sx, 10.0 * c) << advances;
        q.Advance();
        EXPECT_DOUBLE_EQ(q.At(1).sx, 20) << advances;
        EXPECT_DOUBLE_EQ(q.At(3).sx, 40) << advances;
        EXPECT_DOUBLE_EQ(q.At(4).sx, 0) << advances;
    }
}

TEST(ZoneSumOrder, TakesTheCostliestPartsFirstAndKeepsTheTaskOrderOnTies) {
    // Zones 1..3 of 10, 40 and 10 cells, parts costing 3 and 1 per cell:
    // task costs 30, 10 | 120, 40 | 30, 10 for tasks 0,1 | 2,3 | 4,5.
    EXPECT_EQ(LongestTasksFirst({0, 10, 40, 10}, {3, 1}), (std::vector<int>{2, 3, 0, 4, 1, 5}));
    // Every task once, also where a zone has no cells.
    EXPECT_EQ(LongestTasksFirst({0, 0, 5}, {1, 1, 1}), (std::vector<int>{3, 4, 5, 0, 1, 2}));
    // No zones, no tasks.
    EXPECT_TRUE(LongestTasksFirst({0}, {3, 2}).empty());
    EXPECT_TRUE(LongestTasksFirst({}, {3, 2}).empty());
}

}  // namespace
