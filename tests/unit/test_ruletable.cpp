/*
 * Checks a lookup table that is piecewise linear in its key and holds one column of values per
 * period of the year. Rows and periods count from 1, so index 0 of each array is filler, and row 0
 * as a result means that no row applies. Slopes are computed once from keys and values; a lookup
 * then finds the row for the key and adds the slope times the distance above that row's key. The
 * period comes from the date in two steps, first a day of the year, then the period whose last day
 * has not yet passed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "routing/ruletable.h"

using namespace routing;

namespace {

// Rows 10, 20, 40 with the values 0, 5, 15 in period 1 and 1, 1, 4 in
// period 2.
RuleTable ThreeRows() {
    RuleTable t = MakeRuleTable(3, 2);
    t.keys = {0, 10, 20, 40};
    t.values[1] = {0, 0, 5, 15};
    t.values[2] = {0, 1, 1, 4};
    t.periodEnds = {0, 181, 365};
    // Slopes are derived from the keys and values, so this has to run after both are filled in.
    ComputeRuleSlopes(t);
    return t;
}

TEST(RuleTable, SlopesOfEveryPeriodAndRow) {
    const RuleTable t = ThreeRows();
    // Period 1: 5 / 10 = 0.5, 10 / 20 = 0.5; period 2: 0 / 10, 3 / 20.
    EXPECT_FLOAT_EQ(t.slopes[1][1], 0.5f);
    EXPECT_FLOAT_EQ(t.slopes[1][2], 0.5f);
    EXPECT_FLOAT_EQ(t.slopes[2][1], 0.0f);
    EXPECT_FLOAT_EQ(t.slopes[2][2], 0.15f);
    // The top row has no next row.
    EXPECT_EQ(t.slopes[1][3], 0.0f);
    EXPECT_EQ(t.slopes[2][3], 0.0f);
}

// Two rows with the same key describe a jump. From row 2 to row 3 the value rises by 3 over a key
// distance of 0, and the expected slope of 0 stands in for that division.
TEST(RuleTable, EqualKeysGiveSlopeZero) {
    RuleTable t = MakeRuleTable(3, 1);
    t.keys = {0, 0, 100, 100};
    t.values[1] = {0, 0, 2, 5};
    ComputeRuleSlopes(t);
    EXPECT_FLOAT_EQ(t.slopes[1][1], 0.02f);  // 2 / 100
    EXPECT_EQ(t.slopes[1][2], 0.0f);         // 100 to 100: a step, no slope
    EXPECT_EQ(t.slopes[1][3], 0.0f);
}

TEST(RuleTable, EmptyTableHasOnePeriod) {
    // A request for zero periods still yields one, and with no rows a lookup reports row 0, the
    // same as for a key below the table.
    const RuleTable t = MakeRuleTable(0, 0);
    EXPECT_EQ(t.rows, 0);
    EXPECT_EQ(t.periods, 1);
    EXPECT_EQ(RuleRow(t, 5.0), 0);
}

TEST(ReleaseTableCheck, NeedsTwoRowsWithVolumesThatDoNotFall) {
    struct Row {
        const char* name;
        std::vector<float> keys;  // from row 1
        ReleaseTableFault fault;
        int row;
    } rows[] = {
        {"one row", {100}, ReleaseTableFault::kTooFewRows, 0},
        {"no row", {}, ReleaseTableFault::kTooFewRows, 0},
        {"two ascending rows", {0, 100}, ReleaseTableFault::kNone, 0},
        {"equal volumes make a step", {0, 100, 100, 200}, ReleaseTableFault::kNone, 0},
        {"third volume falls", {0, 100, 50}, ReleaseTableFault::kVolumesDescend, 3},
        {"second volume falls", {100, 0, 200}, ReleaseTableFault::kVolumesDescend, 2},
        {"not a number",
         {0, std::numeric_limits<float>::quiet_NaN(), 200},
         ReleaseTableFault::kVolumesDescend,
         2},
    };
    // The reported row is the first whose key is not at least the one before it. NaN fails every
    // ordered comparison, so it has to count as a descent at its own row.
    for (const Row& r : rows) {
        RuleTable t = MakeRuleTable(static_cast<int>(r.keys.size()), 1);
        for (std::size_t i = 0; i < r.keys.size(); ++i) t.keys[i + 1] = r.keys[i];
        const ReleaseTableCheck c = CheckReleaseTable(t);
        EXPECT_EQ(c.fault, r.fault) << r.name;
        EXPECT_EQ(c.row, r.row) << r.name;
    }
}

TEST(RuleDayOfYear, FebruaryHasTwentyEightDays) {
    EXPECT_EQ(RuleDayOfYear(1, 1), 1);
    EXPECT_EQ(RuleDayOfYear(31, 3), 90);  // 31 + 28 + 31
    EXPECT_EQ(RuleDayOfYear(1, 4), 91);
    EXPECT_EQ(RuleDayOfYear(1, 3), 60);  // also in a leap year
    EXPECT_EQ(RuleDayOfYear(31, 12), 365);
    EXPECT_EQ(RuleDayOfYear(0, 0), 0);  // the warm-up passes
}

TEST(RulePeriod, FourPeriodsByTheirLastDays) {
    // A first line "3 90 181 273 365": four periods.
    RuleTable t = MakeRuleTable(3, 4);
    t.periodEnds = {0, 90, 181, 273, 365};
    struct Row {
        int64_t day, month;
        int period;
    } rows[] = {
        {0, 0, 1}, {1, 1, 1},  {31, 3, 1}, {1, 4, 2},   {30, 6, 2},
        {1, 7, 3}, {30, 9, 3}, {1, 10, 4}, {31, 12, 4},
    };
    for (const Row& r : rows)
        EXPECT_EQ(RulePeriod(t, RuleDayOfYear(r.day, r.month)), r.period)
            << r.day << "." << r.month;
}

TEST(RulePeriod, AfterTheLastEndTheLastPeriodAndOnePeriodAllYear) {
    RuleTable t = MakeRuleTable(2, 3);
    t.periodEnds = {0, 100, 200, 300};
    EXPECT_EQ(RulePeriod(t, 301), 3);
    EXPECT_EQ(RulePeriod(t, 365), 3);
    EXPECT_EQ(RulePeriod(t, 100), 1);
    EXPECT_EQ(RulePeriod(t, 101), 2);

    // No period ends are set here: with a single period, even day 0 belongs to period 1.
    const RuleTable one = MakeRuleTable(2, 1);
    for (int64_t d : {0, 1, 180, 365}) EXPECT_EQ(RulePeriod(one, d), 1) << d;
}

TEST(RuleValue, RowsBelowInsideAndAboveTheTable) {
    const RuleTable t = ThreeRows();
    struct Row {
        double x;
        int row;
        double period1, period2;
    } rows[] = {
        {5, 0, 0, 0},      // below row 1
        {10, 0, 0, 0},     // at row 1: nothing
        {15, 1, 2.5, 1},   // 0 + 5 x 0.5; 1 + 5 x 0
        {20, 1, 5, 1},     // at row 2 still row 1's segment
        {30, 2, 10, 2.5},  // 5 + 10 x 0.5; 1 + 10 x 0.15
        {40, 2, 15, 4},    // at the top row
        {50, 3, 15, 4},    // above the table: the top row, no extrapolation
    };
    for (const Row& r : rows) {
        // The row is the last one whose key lies strictly below x, so 20 still gives row 1: 0 + 10
        // x 0.5 = 5 in period 1. At x = 10 the row is 0 and period 2 gives 0, although row 1 holds
        // 1 there.
        EXPECT_EQ(RuleRow(t, r.x), r.row) << r.x;
        EXPECT_NEAR(RuleValue(t, 1, r.x), r.period1, 1e-6) << r.x;
        EXPECT_NEAR(RuleValue(t, 2, r.x), r.period2, 1e-6) << r.x;
    }
}

}  // namespace
