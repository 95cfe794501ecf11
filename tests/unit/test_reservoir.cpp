#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "routing/reservoir.h"

using namespace routing;

namespace {

// A release table of one period from its rows (volume, outflow).
RuleTable OnePeriod(const std::vector<std::pair<float, float>>& rows) {
    RuleTable t = MakeRuleTable(static_cast<int>(rows.size()), 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        t.keys[i + 1] = rows[i].first;
        t.values[1][i + 1] = rows[i].second;
    }
    ComputeRuleSlopes(t);
    return t;
}

ReleaseRule Rule(const RuleTable& t, double dTmin = 60) {
    ReleaseRule r;
    r.table = &t;
    r.dTmin = dTmin;
    return r;
}

// The linear reservoir Q = k V with k = 2^-13 per second (exact in single
// precision), up to 2^23 m³.
constexpr double kLinear = 1.0 / 8192.0;
RuleTable LinearTable() { return OnePeriod({{0, 0}, {8388608.0f, 1024.0f}}); }

// dV/dt = Qin - k V: V(t) = Qin / k + (V0 - Qin / k) exp(-k t).
double LinearVolume(double V0, double Qin, double t) {
    const double Ve = Qin / kLinear;
    return Ve + (V0 - Ve) * std::exp(-kLinear * t);
}

TEST(ReleaseSubsteps, AtLeastOneSubstepThatSplitsTheStep) {
    struct Row {
        double dTmin;
        int64_t n;
    } rows[] = {
        {60, 60},  {900, 4},  {700, 5},
        {3600, 1}, {7200, 1},  // longer than the step: one sub-step, not none
        {0, 1},    {-5, 1},   {std::numeric_limits<double>::quiet_NaN(), 1},
    };
    for (const Row& r : rows) EXPECT_EQ(ReleaseSubsteps(3600, r.dTmin), r.n) << r.dTmin;
}

TEST(RuleOutflow, LinearReservoirFollowsTheAnalyticSolution) {
    // V0 = 1e6 m³, Qin = 50 m³/s, one hour: Ve = 409600, k S = 0.439453125,
    // exp(-kS) = 0.644388725, V(S) = 790047.103 m³, mean outflow
    // 50 - (790047.103 - 1e6) / 3600 = 108.320249 m³/s.
    const RuleTable t = LinearTable();
    const double expected = 50 - (LinearVolume(1e6, 50, 3600) - 1e6) / 3600;
    EXPECT_NEAR(expected, 108.320249, 1e-6);
    // Every sub-step solves the line exactly, so the length of the sub-step
    // does not matter, not even one longer than the step.
    for (double dTmin : {60.0, 900.0, 3600.0, 7200.0})
        EXPECT_NEAR(RuleOutflow(Rule(t, dTmin), 1e6, 50, 60), expected, 1e-9) << dTmin;
}

TEST(ReservoirStep, LinearReservoirOverADayMatchesTheAnalyticVolume) {
    // 24 hourly steps from 1e6 m³ with 50 m³/s: V(24 h) = 409615.513 m³.
    const RuleTable t = LinearTable();
    const ReleaseRule rule = Rule(t);
    ReservoirStepInput in;
    in.volume = 1e6;
    in.inflow = 50;
    in.stepMinutes = 60;
    in.realStep = true;
    for (int step = 1; step <= 24; ++step) {
        const ReservoirStepResult r = ReservoirStep(in, rule);
        const double V = LinearVolume(1e6, 50, 3600.0 * step);
        EXPECT_NEAR(r.volume, V, 1e-6 * V) << step;
        // The water of the step is accounted for: inflow in, outflow out.
        EXPECT_NEAR(r.volume, in.volume + 50 * 3600.0 - r.outflow * 3600, 1e-6) << step;
        in.volume = r.volume;
    }
    EXPECT_NEAR(in.volume, 409615.513, 1e-3);
}

TEST(RuleOutflow, SteepRowStaysStable) {
    // Rows (0, 0) and (1000, 1e6): k = 1000 per second, a thousand times
    // steeper than the sub-step of 60 s can follow explicitly. From 500 m³
    // with 10 m³/s the volume falls at once to Ve = 10 / 1000 = 0.01 m³:
    // mean outflow 10 + (500 - 0.01) / 3600 = 10.138886 m³/s.
    const RuleTable t = OnePeriod({{0, 0}, {1000, 1e6f}});
    const ReleaseRule rule = Rule(t);
    EXPECT_NEAR(RuleOutflow(rule, 500, 10, 60), 10.1388861, 1e-6);

    // Sub-step by sub-step: never below 0, never more than the water there
    // is, and the volume falls to the equilibrium without overshooting it.
    double V = 500;
    for (int i = 0; i < 60; ++i) {
        const ReleaseSubstep s = ReleaseOverSubstep(rule, V, 10, 60);
        EXPECT_GE(s.outflow, 0) << i;
        EXPECT_LE(s.outflow, (V + 10 * 60.0) / 60) << i;
        EXPECT_GE(s.volume, 0.01 - 1e-9) << i;
        EXPECT_LE(s.volume, V + 1e-9) << i;
        V = s.volume;
    }
    EXPECT_NEAR(V, 0.01, 1e-9);

    // Over many steps the release settles at the inflow.
    ReservoirStepInput in;
    in.volume = 500;
    in.inflow = 10;
    in.stepMinutes = 60;
    in.realStep = true;
    for (int step = 0; step < 48; ++step) in.volume = ReservoirStep(in, rule).volume;
    const ReservoirStepResult last = ReservoirStep(in, rule);
    EXPECT_NEAR(last.outflow, 10, 1e-6);
    EXPECT_NEAR(last.volume, 0.01, 1e-6);
}

TEST(RuleOutflow, RuleTableWithFourPeriods) {
    // "3 90 181 273 365": the outflow is 1, 2, 3 and 4 m³/s at every row
    // of periods 1 to 4. 5e5 m³ lasts the hour at any of them.
    RuleTable t = MakeRuleTable(3, 4);
    t.keys = {0, 0, 1e6f, 2e6f};
    t.periodEnds = {0, 90, 181, 273, 365};
    for (int p = 1; p <= 4; ++p)
        t.values[p] = {0, static_cast<float>(p), static_cast<float>(p), static_cast<float>(p)};
    ComputeRuleSlopes(t);
    struct Row {
        int64_t day, month;
        double outflow;
    } rows[] = {
        {0, 0, 1},  // warm-up: day 0, period 1
        {1, 1, 1}, {31, 3, 1}, {1, 4, 2},  {30, 6, 2},
        {1, 7, 3}, {30, 9, 3}, {1, 10, 4}, {31, 12, 4},
    };
    for (const Row& r : rows) {
        ReleaseRule rule = Rule(t);
        rule.period = RulePeriod(t, RuleDayOfYear(r.day, r.month));
        EXPECT_NEAR(RuleOutflow(rule, 5e5, 0, 60), r.outflow, 1e-12) << r.day << "." << r.month;
    }
}

TEST(RuleOutflow, NothingAtOrBelowTheFirstRow) {
    // Rows (100, 1) and (1000, 10): 50 m³ and 100 m³ release nothing.
    const RuleTable t = OnePeriod({{100, 1}, {1000, 10}});
    EXPECT_EQ(RuleOutflow(Rule(t), 50, 0, 60), 0);
    EXPECT_EQ(RuleOutflow(Rule(t), 100, 0, 60), 0);
}

TEST(RuleOutflow, ReservoirAboveItsTopRow) {
    // Rows (0, 0) and (1000, 2).
    const RuleTable t = OnePeriod({{0, 0}, {1000, 2}});
    const ReleaseRule rule = Rule(t);
    // 5000 m³ with 1 m³/s: at least the top row's 2 m³/s; the volume falls
    // by 3600 m³ and stays above the top all hour.
    EXPECT_NEAR(RuleOutflow(rule, 5000, 1, 60), 2, 1e-12);
    // With 5 m³/s the inflow passes unchanged.
    EXPECT_NEAR(RuleOutflow(rule, 5000, 5, 60), 5, 1e-12);
    // Without inflow it drains: 500 m³ above the top at 2 m³/s take 250 s;
    // the remaining 3350 s follow Q = 0.002 V from 1000 m³, leaving
    // 1000 exp(-6.7) = 1.23095 m³: mean (1500 - 1.23095) / 3600 = 0.416325.
    EXPECT_NEAR(RuleOutflow(rule, 1500, 0, 60), (1500 - 1000 * std::exp(-6.7)) / 3600, 1e-9);
    EXPECT_NEAR(RuleOutflow(rule, 1500, 0, 60), 0.416325, 1e-6);
}

TEST(RuleOutflow, LakeAboveItsTopRowFollowsTheTopSegmentAndSpills) {
    // Rows (0, 0) and (1000, 2): the top segment's line is Q = 0.002 V.
    const RuleTable t = OnePeriod({{0, 0}, {1000, 2}});
    ReleaseRule rule = Rule(t);
    rule.lake = true;
    // 5000 m³ without inflow: V(t) = 5000 exp(-0.002 t), mean
    // 5000 (1 - exp(-7.2)) / 3600 = 1.387852 m³/s.
    EXPECT_NEAR(RuleOutflow(rule, 5000, 0, 60), 1.387852, 1e-6);
    // With 20 m³/s and no spill: Ve = 10000, mean 20 - 5000 (1 - exp(-7.2))
    // / 3600 = 18.612148.
    EXPECT_NEAR(RuleOutflow(rule, 5000, 20, 60), 18.612148, 1e-6);
    // Above its spill volume (3000 m³) the line's 10 m³/s is raised to the
    // inflow of 20: the lake passes it and keeps its volume.
    rule.spillVolume = 3000;
    EXPECT_NEAR(RuleOutflow(rule, 5000, 20, 60), 20, 1e-12);
    // An inflow below the line's release does not lower it: as without spill.
    EXPECT_NEAR(RuleOutflow(rule, 5000, 0, 60), 1.387852, 1e-6);
}

TEST(RuleOutflow, RowsAreCrossedWhereTheVolumeReachesThem) {
    // Rows (0, 0), (1024, 1), (2048, 17) (slopes 1/1024 and 1/64, exact in
    // single precision); 3072 m³ without inflow, one hour. Above the top
    // 17 m³/s take it to 2048 m³ in 1024 / 17 = 60.235 s. Row 2's line
    // Q = 1 + (V - 1024) / 64 gives V = 960 + 1088 exp(-t / 64), at 1024 m³
    // after 64 ln 17 = 181.326 s. Row 1's Q = V / 1024 leaves
    // 1024 exp(-3358.439 / 1024) = 38.5419 m³: mean (3072 - 38.5419) / 3600
    // = 0.842627 m³/s, whatever the sub-step.
    const RuleTable t = OnePeriod({{0, 0}, {1024, 1}, {2048, 17}});
    const double rest = 3600 - 1024 / 17.0 - 64 * std::log(17.0);
    const double expected = (3072 - 1024 * std::exp(-rest / 1024)) / 3600;
    EXPECT_NEAR(expected, 0.842627, 1e-6);
    for (double dTmin : {1.0, 60.0, 900.0, 3600.0})
        EXPECT_NEAR(RuleOutflow(Rule(t, dTmin), 3072, 0, 60), expected, 1e-9) << dTmin;
}

TEST(RuleOutflow, WaterBelowAStepInTheTableStays) {
    // Rows (0, 0), (100, 0), (100, 50), (200, 60): the release jumps from 0
    // to 50 m³/s at 100 m³. From 150 m³ without inflow exactly the 50 m³
    // above the step leave, in under a second.
    const RuleTable step = OnePeriod({{0, 0}, {100, 0}, {100, 50}, {200, 60}});
    EXPECT_NEAR(RuleOutflow(Rule(step), 150, 0, 60), 50 / 3600.0, 1e-12);

    // Rows (1000, 5), (2000, 10): the 1000 m³ below row 1 are dead
    // storage. From 1001 m³ 1 m³ leaves; with 2 m³/s flowing in, the
    // reservoir holds at 1000 m³ and passes them: 2 + 1 / 3600.
    const RuleTable dead = OnePeriod({{1000, 5}, {2000, 10}});
    EXPECT_NEAR(RuleOutflow(Rule(dead), 1001, 0, 60), 1 / 3600.0, 1e-12);
    EXPECT_NEAR(RuleOutflow(Rule(dead), 1001, 2, 60), 2 + 1 / 3600.0, 1e-12);
    // Filling from 400 m³ with 1 m³/s: nothing leaves until row 1 is
    // reached after 600 s, then the inflow passes (row 1 releases more).
    EXPECT_NEAR(RuleOutflow(Rule(dead), 400, 1, 60), 3000 / 3600.0, 1e-12);
}

TEST(ReservoirStep, OutflowLimitedToTheStoredWater) {
    // 100 m³, no inflow, 1 m³/s at every volume: the hour's release is the
    // 100 m³ there are, 100 / 3600 m³/s, and the volume ends at 0.
    const RuleTable t = OnePeriod({{0, 1}, {1e6f, 1}});
    ReservoirStepInput in;
    in.volume = 100;
    in.stepMinutes = 60;
    in.realStep = true;
    const ReservoirStepResult r = ReservoirStep(in, Rule(t));
    EXPECT_NEAR(r.outflow, 100 / 3600.0, 1e-12);
    EXPECT_EQ(r.volume, 0);
    EXPECT_NEAR(r.balance.Qout.m3, 100, 1e-9);
}

TEST(ReservoirStep, BalanceOfAReservoir) {
    // 10000 m³, 2 m³/s, irrigation 100 and abstraction 400 m³: the release
    // starts from 9500 m³ (the linear reservoir), the volume ends at V(S).
    const RuleTable t = LinearTable();
    ReservoirStepInput in;
    in.volume = 10000;
    in.inflow = 2;
    in.stepMinutes = 60;
    in.irrigation = 100;
    in.abstraction = 400;
    in.realStep = true;
    const ReservoirStepResult r = ReservoirStep(in, Rule(t));
    const double VS = LinearVolume(9500, 2, 3600);
    EXPECT_NEAR(r.volume, VS, 1e-6);
    EXPECT_NEAR(r.outflow, 2 - (VS - 9500) / 3600, 1e-9);
    const ReservoirBalance& b = r.balance;
    EXPECT_EQ(r.area, 0);
    EXPECT_NEAR(b.Qin.m3, 7200, 1e-9);
    EXPECT_NEAR(b.Qin.m3s, 2, 1e-12);
    EXPECT_NEAR(b.Qout.m3, 3600 * r.outflow, 1e-9);
    EXPECT_EQ(b.Qout.m3s, r.outflow);
    EXPECT_NEAR(b.Irrig.m3s, 100 / 3600.0, 1e-12);
    EXPECT_NEAR(b.Abstr.m3s, 400 / 3600.0, 1e-12);
    // Without a lake area no mm, and no lake terms.
    for (const BalanceTerm* x : {&b.Qin, &b.Qout, &b.Irrig, &b.Abstr}) EXPECT_EQ(x->mm, 0);
    for (const BalanceTerm* x : {&b.PREC, &b.ETR, &b.QGW, &b.dV, &b.Err}) {
        EXPECT_EQ(x->m3, 0);
        EXPECT_EQ(x->m3s, 0);
    }
}

TEST(ReservoirStep, AbstractionBeyondTheWaterEmptiesTheReservoir) {
    const RuleTable t = LinearTable();
    ReservoirStepInput in;
    in.volume = 300;
    in.stepMinutes = 60;
    in.abstraction = 500;
    in.realStep = true;
    const ReservoirStepResult r = ReservoirStep(in, Rule(t));
    EXPECT_EQ(r.volume, 0);
    EXPECT_EQ(r.outflow, 0);
    EXPECT_EQ(r.balance.Abstr.m3, 500);  // reported as asked
}

TEST(ReservoirStep, WarmUpKeepsTheVolume) {
    // A warm-up pass computes the outflow from the volume and the inflow but
    // neither adds the inflow nor takes the outflow; the outflow stays
    // within the stored water.
    const RuleTable t = LinearTable();
    ReservoirStepInput in;
    in.volume = 1e6;
    in.inflow = 50;
    in.stepMinutes = 60;
    in.realStep = false;
    const ReservoirStepResult r = ReservoirStep(in, Rule(t));
    EXPECT_EQ(r.volume, 1e6);
    EXPECT_NEAR(r.outflow, 108.320249, 1e-6);

    // 100 m³ at 1 m³/s: the rule's 1 m³/s is cut to 100 / 3600.
    const RuleTable flat = OnePeriod({{0, 1}, {1e6f, 1}});
    in.volume = 100;
    in.inflow = 1;
    const ReservoirStepResult small = ReservoirStep(in, Rule(flat));
    EXPECT_EQ(small.volume, 100);
    EXPECT_NEAR(small.outflow, 100 / 3600.0, 1e-12);
}

TEST(ReservoirStep, LakeBalanceWithItsOwnFluxes) {
    // A lake of 1e4 m² whose cells hold 1030 m³ after the soil step; it
    // held 1000 m³ at the end of the last step, gained 50 m³ of
    // precipitation, lost 20 m³ to evaporation and 5 m³ to the groundwater:
    // dV = -5 - 20 + 50 = 25 m³, Err = (1030 - 1000) - 25 = 5 m³.
    const RuleTable t = OnePeriod({{0, 0}, {1e6f, 0}});
    ReleaseRule rule = Rule(t);
    rule.lake = true;
    ReservoirStepInput in;
    in.volume = 1030;
    in.inflow = 1;
    in.stepMinutes = 60;
    in.realStep = true;
    in.lake.area = 1e4;
    in.lake.precipitation = 50;
    in.lake.evaporation = 20;
    in.lake.groundwater = -5;
    in.lake.previousVolume = 1000;
    const ReservoirStepResult r = ReservoirStep(in, rule);
    const ReservoirBalance& b = r.balance;
    EXPECT_EQ(r.area, 1e4);
    EXPECT_NEAR(b.dV.m3, 25, 1e-12);
    EXPECT_NEAR(b.Err.m3, 5, 1e-12);
    // mm over 1e4 m²: m³ / 1e4 x 1000; m³/s over 3600 s.
    EXPECT_NEAR(b.dV.mm, 2.5, 1e-12);
    EXPECT_NEAR(b.Err.mm, 0.5, 1e-12);
    EXPECT_NEAR(b.PREC.mm, 5, 1e-12);
    EXPECT_NEAR(b.ETR.mm, 2, 1e-12);
    EXPECT_NEAR(b.QGW.mm, -0.5, 1e-12);
    EXPECT_NEAR(b.PREC.m3s, 50 / 3600.0, 1e-15);
    EXPECT_NEAR(b.Qin.mm, 3600 / 1e4 * 1000, 1e-9);  // 1 m³/s for an hour: 360 mm
    // No release: the inflow stays in the lake.
    EXPECT_EQ(r.outflow, 0);
    EXPECT_NEAR(r.volume, 1030 + 3600, 1e-9);
}

TEST(BalanceColumns, InTheOrderOfTheOutputTable) {
    ReservoirBalance b;
    BalanceTerm* terms[9] = {&b.Qin,  &b.Qout, &b.Irrig, &b.QGW, &b.ETR,
                             &b.PREC, &b.dV,   &b.Abstr, &b.Err};
    for (int i = 0; i < 9; ++i) *terms[i] = {i + 0.1, i + 0.2, i + 0.3};
    double out[kBalanceColumns];
    BalanceColumns(b, out);
    // Qin[m3] Qin[mm] Qin[m3s] Qout[m3] ... Err[m3s].
    const double expected[kBalanceColumns] = {0.1, 0.2, 0.3, 1.1, 1.2, 1.3, 2.1, 2.2, 2.3,
                                              3.1, 3.2, 3.3, 4.1, 4.2, 4.3, 5.1, 5.2, 5.3,
                                              6.1, 6.2, 6.3, 7.1, 7.2, 7.3, 8.1, 8.2, 8.3};
    for (int i = 0; i < kBalanceColumns; ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

}  // namespace
