#include <gtest/gtest.h>

#include "routing/abstraction.h"
#include "routing/discharge.h"

using namespace routing;

namespace {

TEST(FixedRuleAbstraction, ResidualFlowFractionAndMaximum) {
    // Residual flow 2, fraction 0.5, maximum 10 mm per step.
    struct Row {
        const char* name;
        double Q, S;
        float expected;
    } rows[] = {
        // (6 - 2) x 0.5 = 2, leaving 4.
        {"share of the flow above the residual", 6, 0, 2},
        // (30 - 2) x 0.5 = 14, cut to the maximum.
        {"maximum", 30, 0, 10},
        // Less than the residual flow: nothing.
        {"below the residual flow", 1.5, 0, 0},
        // Exactly the residual flow: A1 = 0, nothing.
        {"at the residual flow", 2, 0, 0},
        // An earlier abstraction took 3: R = 3, A1 = 2, R - A1 = 1 < 2, so
        // only R - 2 = 1 may go.
        {"earlier abstraction leaves the residual flow", 6, 3, 1},
        // Earlier ones left less than the residual flow.
        {"earlier abstraction took all", 6, 5, 0},
    };
    for (const Row& r : rows)
        EXPECT_NEAR(FixedRuleAbstraction(r.Q, r.S, 2, 0.5f, 10), r.expected, 1e-6) << r.name;

    // Fraction 1 takes everything above the residual flow: 10 - 2.
    EXPECT_NEAR(FixedRuleAbstraction(10, 0, 2, 1, 100), 8, 1e-6);
    // A maximum of 0 takes nothing.
    EXPECT_EQ(FixedRuleAbstraction(10, 0, 2, 1, 0), 0);
}

TEST(UnitWordIsM3s, CubicMetresPerSecondInAnySpelling) {
    for (const char* w : {"m^3/s", "m3/s", "m3s", "[m3/s]", "m^3/s)"})
        EXPECT_TRUE(UnitWordIsM3s(w)) << w;
    for (const char* w : {"mm", "m^3", "", "m/s", "l/s"}) EXPECT_FALSE(UnitWordIsM3s(w)) << w;
}

TEST(FixedRuleAbstraction, FlowsGivenInCubicMetresPerSecondAreConvertedOnce) {
    // Over 36 km² in hourly steps 1 m³/s is 1 x 0.06 x 60 / 36 = 0.1 mm per
    // step and 20 m³/s 2 mm: a residual flow of 1 m³/s and a maximum of 20
    // m³/s with the fraction 0.5 take (3 - 0.1) x 0.5 = 1.45 mm from 3 mm.
    const float residual = static_cast<float>(M3sToMm(1, 36, 60));
    const float maximum = static_cast<float>(M3sToMm(20, 36, 60));
    EXPECT_NEAR(residual, 0.1f, 1e-7);
    EXPECT_NEAR(maximum, 2.0f, 1e-6);
    EXPECT_NEAR(FixedRuleAbstraction(3, 0, residual, 0.5f, maximum), 1.45f, 1e-6);
    EXPECT_NEAR(FixedRuleAbstraction(30, 0, residual, 0.5f, maximum), 2.0f, 1e-6);
}

TEST(FileAbstraction, TableValueConvertedAndLimitedToWhatIsLeft) {
    // 2 m³/s over 7.2 km² in hourly steps: 2 x 0.06 x 60 / 7.2 = 1 mm.
    struct Row {
        const char* name;
        double Q, S, value;
        float expected;
    } rows[] = {
        {"table value", 5, 0, 2, 1},
        {"limited to what earlier abstractions left", 5, 4.5, 2, 0.5},
        {"nothing left", 5, 5, 2, 0},
        {"a missing value takes nothing", 5, 0, -9999, 0},
        {"no flow in the table", 5, 0, 0, 0},
    };
    for (const Row& r : rows)
        EXPECT_NEAR(FileAbstraction(r.Q, r.S, r.value, 7.2, 60), r.expected, 1e-6) << r.name;
}

// Source discharges 0, 10, 20 m³/s; period 1 (to day 181) abstracts 0, 2,
// 4 m³/s, period 2 0, 1, 1. Over 3.6 km² in hourly steps 1 m³/s is 1 mm.
AbstractionRule TwoPeriodRule(float cap1 = -1, float cap2 = -1) {
    AbstractionRule r;
    r.table = MakeRuleTable(3, 2);
    r.table.keys = {0, 0, 10, 20};
    r.table.periodEnds = {0, 181, 365};
    r.table.values[1] = {0, 0, 2, 4};
    r.table.values[2] = {0, 0, 1, 1};
    ComputeRuleSlopes(r.table);
    r.targetCaps = {0, cap1, cap2};
    return r;
}

TEST(CappedAbstraction, CapOfTheReceivingInflow) {
    struct Row {
        const char* name;
        double a;
        float cap;
        double flow;
        double expected;
    } rows[] = {
        // Cap 5 with 4 m³/s already there: 1 of the 3 asked.
        {"cut to the cap", 3, 5, 4, 1},
        {"within the cap", 3, 5, 1, 3},
        {"at the cap", 3, 5, 2, 3},
        // More than the cap already there: nothing, not a negative amount.
        {"cap exceeded already", 3, 5, 6, 0},
        // No "TargetCap" line: no cap.
        {"no cap", 3, -1, 100, 3},
        {"cap 0", 3, 0, 0, 0},
    };
    for (const Row& r : rows)
        EXPECT_NEAR(CappedAbstraction(r.a, r.cap, r.flow), r.expected, 1e-12) << r.name;
}

TEST(ComputeAbstraction, EachModeInATableOfCases) {
    const AbstractionRule rule = TwoPeriodRule(5, 5);
    AbstractionElement fixed;
    fixed.residualFlow = 2;
    fixed.fraction = 0.5f;
    fixed.maxAbstraction = 10;
    fixed.areaKm2 = 3.6;
    fixed.stepMinutes = 60;
    fixed.rule = &rule;

    struct Row {
        const char* name;
        int mode;
        double Q, S;
        int64_t day, month;
        double fileValue;
        bool linked;
        double receiving;
        float expected;
    } rows[] = {
        {"intern", kAbstractionIntern, 6, 0, 1, 5, 0, true, 0, 2},
        {"extern", kAbstractionExtern, 30, 0, 1, 5, 0, false, 0, 10},
        {"extern after an earlier abstraction", kAbstractionExtern, 6, 3, 1, 5, 0, false, 0, 1},
        // 1 m³/s is 1 mm here.
        {"from_file", kAbstractionFromFile, 6, 0, 1, 5, 1.5, false, 0, 1.5f},
        {"from_file beyond what is left", kAbstractionFromFile, 6, 5, 1, 5, 3, false, 0, 1},
        // 15 mm is 15.00000003 m³/s (the routing's 16.6666667): row 2 gives
        // 2 + 5 x 0.2 = 3 m³/s on 1 May (period 1), 1 + 5 x 0 = 1 on 1 August.
        {"intern_with_rule", kAbstractionInternWithRule, 15, 0, 1, 5, 0, false, 0, 3},
        {"intern_with_rule, second period", kAbstractionInternWithRule, 15, 0, 1, 8, 0, false, 0,
         1},
        {"intern_with_rule in the warm-up passes (period 1)", kAbstractionInternWithRule, 15, 0, 0,
         0, 0, false, 0, 3},
        // Linked, cap 5 m³/s with 4 m³/s at the inflow: 1 m³/s.
        {"intern_with_rule, capped", kAbstractionInternWithRule, 15, 0, 1, 5, 0, true, 4, 1},
        // An extern element has no inflow that caps it.
        {"extern_with_rule", kAbstractionExternWithRule, 15, 0, 1, 5, 0, true, 4, 3},
        {"with rule, above the table: the top row", kAbstractionExternWithRule, 25, 0, 1, 5, 0,
         false, 0, 4},
        {"with rule, at the first row: nothing", kAbstractionExternWithRule, 0, 0, 1, 5, 0, false,
         0, 0},
        {"with rule, limited to what is left", kAbstractionExternWithRule, 15, 13, 1, 5, 0, false,
         0, 2},
        {"mode not set", kAbstractionUnset, 15, 0, 1, 5, 0, false, 0, 0},
    };
    for (const Row& r : rows) {
        AbstractionElement e = fixed;
        e.mode = r.mode;
        AbstractionStepInput in;
        in.available = r.Q;
        in.day = r.day;
        in.month = r.month;
        in.fileValueM3s = r.fileValue;
        in.linked = r.linked;
        in.receivingFlowM3s = r.receiving;
        double sum = r.S;
        const float A = ComputeAbstraction(e, in, sum);
        EXPECT_NEAR(A, r.expected, 1e-5) << r.name;
        EXPECT_NEAR(sum, r.S + A, 1e-12) << r.name;
    }
}

TEST(ComputeAbstraction, RuleWithoutTargetCapIsNotCapped) {
    const AbstractionRule rule = TwoPeriodRule();  // caps -1
    AbstractionElement e;
    e.mode = kAbstractionInternWithRule;
    e.areaKm2 = 3.6;
    e.stepMinutes = 60;
    e.rule = &rule;
    AbstractionStepInput in;
    in.available = 15;
    in.day = 1;
    in.month = 5;
    in.linked = true;
    in.receivingFlowM3s = 1000;
    double sum = 0;
    EXPECT_NEAR(ComputeAbstraction(e, in, sum), 3, 1e-5);
}

TEST(ComputeAbstraction, AbstractionsOfADescriptionShareTheRunningSum) {
    // Three fixed-rule elements (2, 0.5, 10) on Q = 6: the first takes 2;
    // the second finds R = 4, A1 = 2, R - A1 = 2: 2; the third R = 2, A1 =
    // 2, R - A1 = 0 < 2: R - 2 = 0.
    AbstractionElement e;
    e.mode = kAbstractionIntern;
    e.residualFlow = 2;
    e.fraction = 0.5f;
    e.maxAbstraction = 10;
    AbstractionStepInput in;
    in.available = 6;
    double sum = 0;
    EXPECT_NEAR(ComputeAbstraction(e, in, sum), 2, 1e-6);
    e.mode = kAbstractionExtern;
    EXPECT_NEAR(ComputeAbstraction(e, in, sum), 2, 1e-6);
    EXPECT_NEAR(ComputeAbstraction(e, in, sum), 0, 1e-6);
    EXPECT_NEAR(sum, 4, 1e-6);
}

TEST(InternalAbstraction, TheReceivingInflowGetsTheSameWater) {
    // 2 mm per step over 10 km² in hourly steps leave as
    // 2 x 10 x 16.6666667 / 60 = 5.55555557 m³/s; the receiving inflow
    // channel of 20 km² turns them into 5.55555557 x 0.06 x 60 / 20 =
    // 1.000000002 mm: 20000 m³ either way (to 2e-9).
    const double handedOver = MmToM3s(2, 10, 60);
    EXPECT_NEAR(handedOver, 5.55555557, 1e-8);
    const double received = M3sToMm(handedOver, 20, 60);
    EXPECT_NEAR(received, 1.000000002, 1e-12);
    EXPECT_NEAR(received * 20 * 1000, 2 * 10 * 1000, 1e-4);
}

TEST(AbstractionModes, WhereTheWaterGoesAndWhichWriteATable) {
    struct Row {
        int mode;
        bool internal, table;
    } rows[] = {
        {kAbstractionUnset, false, false},         {kAbstractionIntern, true, false},
        {kAbstractionExtern, false, true},         {kAbstractionFromFile, false, true},
        {kAbstractionInternWithRule, true, false}, {kAbstractionExternWithRule, false, true},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(IsInternalAbstraction(r.mode), r.internal) << r.mode;
        EXPECT_EQ(HasAbstractionTable(r.mode), r.table) << r.mode;
    }
}

}  // namespace
