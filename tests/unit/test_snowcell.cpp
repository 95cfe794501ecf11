#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "surface/snowcell.h"

namespace {

// Parameters of every table unless a case says otherwise: rain-snow
// transition 0.5 +- 1 degC (all snow at or below -0.5, all rain above 1.5),
// melt above 0 degC, the cover holds 10 % of its solid storage as liquid
// water, C0 = 3 mm/(degC d), Cw = C2 u + C1 = u + 2, CRFR = 0.5, snow albedo
// 0.4 (old) to 0.9 (fresh).
SnowParameters Parameters(int method) {
    SnowParameters p;
    p.Methode = method;
    p.transzone = 1;
    p.T0R = 0.5f;
    p.T0 = 0;
    p.CWH = 0.1f;
    p.CRFR = 0.5f;
    p.C0 = 3;
    p.C1 = 2;
    p.C2 = 1;
    p.ALBsnow_min = 0.4f;
    p.ALBsnow_max = 0.9f;
    return p;
}

// A step of 720 minutes (two steps per day, one part) with a seasonal melt
// factor of 2.
SnowStepValues HalfDayStep() {
    SnowStepValues s;
    s.spd = 2;
    s.RMF = 2;
    return s;
}

// A daily step in a night part and a day part.
SnowStepValues DailyStep(float nightFraction) {
    SnowStepValues s;
    s.spd = 1;
    s.RMF = 2;
    s.dayAndNight = true;
    s.nightFraction = nightFraction;
    s.dayFraction = 1 - nightFraction;
    return s;
}

struct CellCase {
    const char* what;
    SnowCellInput in;
    SnowCellState before;
    float S, L, outflow, meltOutflow, snowRate, rainRate;
};

SnowCellInput Weather(float T, float P, float u = 0, float e = 0, float K = 1) {
    SnowCellInput in;
    in.T = T;
    in.Tn = T;
    in.P = P;
    in.u = u;
    in.e = e;
    in.K = K;
    return in;
}

SnowCellState Cover(float S, float L, float age = 0) { return SnowCellState{S, L, age}; }

// Runs one table against the kernel: the hand-computed storages, outflows
// and rates, and the water balance of every cell.
void CheckCells(const SnowParameters& p, const SnowStepValues& s,
                const std::vector<CellCase>& cases) {
    constexpr float kTol = 2e-5f;
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.what);
        const SnowCellResult r = SnowCellStep(p, s, c.in, c.before);
        EXPECT_NEAR(r.state.S, c.S, kTol);
        EXPECT_NEAR(r.state.L, c.L, kTol);
        EXPECT_NEAR(r.outflow, c.outflow, kTol);
        EXPECT_NEAR(r.meltOutflow, c.meltOutflow, kTol);
        EXPECT_NEAR(r.snowRate, c.snowRate, kTol);
        EXPECT_NEAR(r.rainRate, c.rainRate, kTol);
        // Nothing is lost or made: storages before plus precipitation equal
        // storages after plus outflow, and the rates add up to P.
        EXPECT_NEAR(c.before.S + c.before.L + c.in.P, r.state.S + r.state.L + r.outflow, kTol);
        EXPECT_NEAR(r.snowRate + r.rainRate, c.in.P, kTol);
        EXPECT_FLOAT_EQ(r.total, r.state.S + r.state.L);
        EXPECT_GE(r.state.S, 0);
        EXPECT_GE(r.state.L, 0);
        EXPECT_GE(r.melt, 0);
        EXPECT_LE(r.melt, c.before.S + r.snowRate + 1e-5f);
    }
}

// --- the split of precipitation ------------------------------------------------

TEST(SnowFractionTest, LinearBetweenTheThresholds) {
    struct Case {
        float t, T0R, transzone, f;
    } cases[] = {
        {2.0f, 0.5f, 1, 0},      // above T0R + transzone
        {1.5f, 0.5f, 1, 0},      // on the upper bound: (1.5 - 1.5) / 2
        {1.0f, 0.5f, 1, 0.25f},  // (1.5 - 1) / 2
        {0.5f, 0.5f, 1, 0.5f},
        {-0.5f, 0.5f, 1, 1},  // on the lower bound
        {-3.0f, 0.5f, 1, 1},
        // No transition zone: split at T0R, with no division.
        {0.5f, 0.5f, 0, 1},
        {0.50001f, 0.5f, 0, 0},
        {-20.0f, 0.5f, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(SnowFraction(c.t, c.T0R, c.transzone), c.f)
            << "t " << c.t << " transzone " << c.transzone;
}

TEST(SnowCellStepTest, PrecipitationOnLakeWaterIsRain) {
    // -5 degC would make it all snow; on the lake it all stays liquid and,
    // with no snow to hold it, leaves at once.
    SnowCellInput in = Weather(-5, 4);
    in.onLakeWater = true;
    CheckCells(Parameters(1), HalfDayStep(), {{"lake water", in, Cover(0, 0), 0, 0, 4, 0, 0, 4}});
}

// --- one table per melt method -------------------------------------------------

// Two steps per day: method 1 melts (T - 0) x 3 / 2 mm per step.
TEST(SnowCellStepTest, DegreeDayMethod) {
    CheckCells(
        Parameters(1), HalfDayStep(),
        {
            // All snow: S 10 + 4; no melt below 0; 0.5 < 14 x 0.1 stays.
            {"snowfall accumulates", Weather(-2, 4), Cover(10, 0.5f), 14, 0.5f, 0, 0, 4, 0},
            // M = 4 x 3 / 2 = 6: S 14, L 7; capacity 1.4, 5.6 leaves.
            {"melt above the holding capacity leaves", Weather(4, 0), Cover(20, 1), 14, 1.4f, 5.6f,
             5.6f, 0, 0},
            // Rain 1 to L; M = 15 but only 5 mm of snow: everything leaves.
            {"melt limited to the stored snow", Weather(10, 1), Cover(5, 0), 0, 0, 6, 6, 0, 1},
            // f = 0.25: S 10.5, L 1.5; M = 1.5: S 9, L 3; capacity 0.9.
            {"mixed precipitation in the transition", Weather(1, 2), Cover(10, 0), 9, 0.9f, 2.1f,
             2.1f, 0.5f, 1.5f},
            // f = 0.75 at 0 degC: S 3.5, L 1; no melt, no refreezing;
            // capacity 0.35: 0.65 leaves, none of it melt.
            {"rain on cold snow: release without melt", Weather(0, 2), Cover(2, 0.5f), 3.5f, 0.35f,
             0.65f, 0, 1.5f, 0.5f},
            // No snow: no melt, capacity 0, the rain passes.
            {"rain without a snow cover passes", Weather(5, 3), Cover(0, 0), 0, 0, 3, 0, 0, 3},
        });
}

// Method 2 with wind: Cw = u + 2, melt Cw (T - 0) / 2.
TEST(SnowCellStepTest, WindDependentMethod) {
    CheckCells(Parameters(2), HalfDayStep(),
               {
                   // u 3: M = 5 x 2 / 2 = 5: S 25, L 7; capacity 2.5.
                   {"melt with wind", Weather(2, 0, 3), Cover(30, 2), 25, 2.5f, 4.5f, 4.5f, 0, 0},
                   // u 0: M = 2 x 2 / 2 = 2: S 28, L 4; capacity 2.8.
                   {"melt in calm air", Weather(2, 0, 0), Cover(30, 2), 28, 2.8f, 1.2f, 1.2f, 0, 0},
                   // Cold: no melt and nothing refreezes with method 2.
                   {"cold without refreezing", Weather(-3, 0, 3), Cover(30, 2), 30, 2, 0, 0, 0, 0},
                   {"snowfall accumulates", Weather(-3, 5, 3), Cover(30, 2), 35, 2, 0, 0, 5, 0},
               });
}

// Method 3: refreezing |0.5 x 2 x T / 2| = |T| / 2 below 0 degC; dry melt
// T x (c x 2) / 2 with c = (K + 1) / 2; rain above 2.4 / 2 = 1.2 mm.
TEST(SnowCellStepTest, EnergyBalanceWithSaturationOverIce) {
    CheckCells(Parameters(3), HalfDayStep(),
               {
                   // R = 2 <= 3: L 1, S 22.
                   {"refreezing", Weather(-4, 0), Cover(20, 3), 22, 1, 0, 0, 0, 0},
                   // R = 4 > 1: all the liquid water refreezes.
                   {"refreezing limited to the liquid water", Weather(-8, 0), Cover(20, 1), 21, 0,
                    0, 0, 0, 0},
                   // f = 0.85 at -0.2: S 11.7, L 0.3; R = 0.1: S 11.8, L 0.2.
                   {"part of the rain refreezes", Weather(-0.2f, 2), Cover(10, 0), 11.8f, 0.2f, 0,
                    0, 1.7f, 0.3f},
                   // P 0.5 is no rain for the formula: L 1.5; M = 3 x 2 / 2 = 3:
                   // S 17, L 4.5; capacity 1.7.
                   {"dry melt without radiation correction", Weather(3, 0.5f, 3), Cover(20, 1), 17,
                    1.7f, 2.8f, 2.8f, 0, 0.5f},
                   // K 0.6: c 0.8, M = 3 x 1.6 / 2 = 2.4: S 17.6, L 3.9; capacity 1.76.
                   {"radiation correction scales the melt", Weather(3, 0.5f, 3, 0, 0.6f),
                    Cover(20, 1), 17.6f, 1.76f, 2.14f, 2.14f, 0, 0.5f},
                   // Rain 4 at 2 degC, u 3 (Cw 5), ea = 6.1078 exp(21.874 x 2 / 267.5)
                   // = 7.193016: M = 1.2 + 5 + 5 (ea - 6.11) / 1.324 + 0.1 = 10.389940;
                   // S 39.610060, L 14.389940; capacity 3.961006.
                   {"rain on snow", Weather(2, 4, 3), Cover(50, 0), 39.61006f, 3.961006f,
                    10.428934f, 10.428934f, 0, 4},
               });
}

// Method 4 as method 3, with the cell's vapour pressure in the rain formula.
const std::vector<CellCase>& VapourPressureCases() {
    static const std::vector<CellCase> cases = {
        // e 8: M = 1.2 + 5 + 5 (8 - 6.11) / 1.324 + 0.1 = 13.437462;
        // S 36.562538, L 17.437462; capacity 3.656254.
        {"rain on snow with the cell's vapour pressure", Weather(2, 4, 3, 8), Cover(50, 0),
         36.562538f, 3.656254f, 13.781208f, 13.781208f, 0, 4},
        {"refreezing", Weather(-4, 0, 3, 8), Cover(20, 3), 22, 1, 0, 0, 0, 0},
        // Without rain the vapour pressure plays no part: as method 3.
        {"dry melt", Weather(3, 0.5f, 3, 100), Cover(20, 1), 17, 1.7f, 2.8f, 2.8f, 0, 0.5f},
    };
    return cases;
}

TEST(SnowCellStepTest, EnergyBalanceWithVapourPressure) {
    CheckCells(Parameters(4), HalfDayStep(), VapourPressureCases());
}

TEST(SnowCellStepTest, MethodAboveFourActsAsFour) {
    CheckCells(Parameters(7), HalfDayStep(), VapourPressureCases());
}

TEST(SnowCellStepTest, MethodBelowOneNeitherMeltsNorRefreezes) {
    CheckCells(Parameters(0), HalfDayStep(),
               {
                   {"warm", Weather(10, 0, 3, 8), Cover(20, 1), 20, 1, 0, 0, 0, 0},
                   // Cold: no refreezing; 3 > capacity 2 leaves.
                   {"cold", Weather(-4, 0, 3, 8), Cover(20, 3), 20, 2, 1, 0, 0, 0},
               });
}

// --- day and night parts of a daily step -----------------------------------------

TEST(SnowCellStepTest, DailyStepSplitsNightAndDay) {
    // Method 1, night 40 %: 10 mm fall at -2 degC at night (4 mm of snow) and
    // at 3 degC by day (6 mm of rain); day melt 3 x 3 / 1 x 0.6 = 5.4:
    // S 24 - 5.4 = 18.6, L 6 + 5.4 = 11.4; capacity 1.86. The rates report
    // what entered the cover: 4 mm of snow, 6 of rain.
    SnowCellInput in = Weather(3, 10);
    in.Tn = -2;
    CheckCells(Parameters(1), DailyStep(0.4f),
               {{"snow at night, rain and melt by day", in, Cover(20, 0), 18.6f, 1.86f, 9.54f,
                 9.54f, 4, 6}});

    // Method 3, half and half: at -5 degC R = |0.5 x 2 x -5| x 0.5 = 2.5
    // refreezes (S 12.5, L 1.5); by day dry melt 2 x 2 x 0.5 = 2: S 10.5,
    // L 3.5; capacity 1.05.
    SnowCellInput cold = Weather(2, 0);
    cold.Tn = -5;
    CheckCells(Parameters(3), DailyStep(0.5f),
               {{"refreezing at night, melt by day", cold, Cover(10, 4), 10.5f, 1.05f, 2.45f, 2.45f,
                 0, 0}});
}

// Method 4 at 1 degC with 3 mm/d of rain, wind 2 m/s (Cw = 4) and 4 hPa:
// 1.2 + 4 + 4 (4 - 6.11) / 0.662 + 0.0375 = -7.511745 mm/d.
TEST(SnowCellStepTest, NegativeEnergyBalanceMeltsNothing) {
    SnowParameters p = Parameters(4);
    p.T0R = 0;
    p.transzone = 0;  // all rain at 1 degC
    SnowStepValues daily = DailyStep(0.4f);
    const SnowCellInput in = Weather(1, 3, 2, 4);

    SnowStepValues whole = daily;
    whole.dayAndNight = false;
    EXPECT_NEAR(MeltPotential(p, whole, in, 1), -7.511745f, 1e-4f);

    // Taken as melt, -7.5 mm would drive the liquid storage to 3 - 7.5 < 0;
    // instead nothing melts, the rain stays in the cover (capacity 5).
    CheckCells(p, daily, {{"negative melt", in, Cover(50, 0), 50, 3, 0, 0, 0, 3}});
    EXPECT_EQ(SnowCellStep(p, daily, in, Cover(50, 0)).melt, 0);
}

// --- pieces of the method formulas ---------------------------------------------

TEST(SnowMeltTest, RainFormulaAboveTwoPointFourMillimetresPerDay) {
    // Method 3, one step per day, 2 degC, u 3, no radiation correction.
    const SnowParameters p = Parameters(3);
    SnowStepValues s;
    s.spd = 1;
    s.RMF = 2;
    // Just below 2.4 mm: dry formula 2 x (1 x 2) / 1 = 4.
    EXPECT_FLOAT_EQ(MeltPotential(p, s, Weather(2, std::nextafter(2.4f, 0.0f), 3), 2), 4);
    // 2.5 mm: 2.4 + 10 + 5 (7.193016 - 6.11) / 0.662 + 0.0625 = 20.642380.
    EXPECT_NEAR(MeltPotential(p, s, Weather(2, 2.5f, 3), 2), 20.642380f, 1e-4f);
    // The energy balance uses T itself, not T - T0.
    SnowParameters shifted = p;
    shifted.T0 = 1;
    EXPECT_NEAR(MeltPotential(shifted, s, Weather(2, 2.5f, 3), 2), 20.642380f, 1e-4f);
    // The temperature index does use T - T0: 1 x 2 / 1.
    EXPECT_FLOAT_EQ(MeltPotential(shifted, s, Weather(2, 0, 3), 2), 2);
}

TEST(SnowMeltTest, RefreezingOnlyWithEnergyBalanceMethods) {
    SnowStepValues s = HalfDayStep();  // |0.5 x 2 x (T - 0) / 2|
    EXPECT_EQ(RefreezingPotential(Parameters(1), s, -4), 0);
    EXPECT_EQ(RefreezingPotential(Parameters(2), s, -4), 0);
    EXPECT_FLOAT_EQ(RefreezingPotential(Parameters(3), s, -4), 2);
    EXPECT_FLOAT_EQ(RefreezingPotential(Parameters(4), s, -3), 1.5f);
    EXPECT_FLOAT_EQ(RefreezingPotential(Parameters(4), s, 0), 0);
}

TEST(SnowMeltTest, SplitAndMeltPartWeightsThePart) {
    // Method 1 by day with weight 0.6 at 3 degC, one step per day: 10 mm of
    // rain, 6 of them in this part; melt 3 x 3 x 0.6 = 5.4.
    const SnowPart part =
        SplitAndMeltPart(Parameters(1), DailyStep(0.4f), Weather(3, 10), 20, 0, 3, 0.6f);
    EXPECT_FLOAT_EQ(part.f, 0);
    EXPECT_FLOAT_EQ(part.S, 20);
    EXPECT_FLOAT_EQ(part.L, 6);
    EXPECT_FLOAT_EQ(part.rain, 6);
    EXPECT_FLOAT_EQ(part.snow, 0);
    EXPECT_NEAR(part.melt, 5.4f, 1e-5f);
    // No snow after the part's precipitation: no melt potential.
    const SnowPart bare =
        SplitAndMeltPart(Parameters(1), DailyStep(0.4f), Weather(3, 10), 0, 0, 3, 0.6f);
    EXPECT_EQ(bare.melt, 0);
}

TEST(SnowMeltTest, ReleaseKeepsMeltWithinTheStoredSnow) {
    struct Case {
        const char* what;
        float S, L, M;
        float expectS, expectL, melt, outflow, meltOutflow;
    } cases[] = {
        {"melt within the snow", 10, 0, 4, 6, 0.6f, 4, 3.4f, 3.4f},
        {"melt beyond the snow", 3, 1, 8, 0, 0, 3, 4, 4},
        {"negative melt counts as none", 10, 2, -7.5f, 10, 1, 0, 1, 0},
        {"liquid below the capacity stays", 10, 0.5f, 0, 10, 0.5f, 0, 0, 0},
        {"on the capacity nothing leaves", 10, 1, 0, 10, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SnowRelease r = MeltAndRelease(c.S, c.L, c.M, 0.1f);
        EXPECT_NEAR(r.S, c.expectS, 1e-6f);
        EXPECT_NEAR(r.L, c.expectL, 1e-6f);
        EXPECT_NEAR(r.melt, c.melt, 1e-6f);
        EXPECT_NEAR(r.outflow, c.outflow, 1e-6f);
        EXPECT_NEAR(r.meltOutflow, c.meltOutflow, 1e-6f);
        EXPECT_NEAR(c.S + c.L, r.S + r.L + r.outflow, 1e-6f);
    }
}

TEST(SnowMeltTest, SaturationVaporPressureOverIce) {
    // The formula: 6.1078 exp(21.874 T / (T + 265.5)).
    EXPECT_FLOAT_EQ(SaturationVaporPressureOverIce(0), 6.1078f);
    EXPECT_NEAR(SaturationVaporPressureOverIce(-10), 2.594623f, 1e-5f);
    EXPECT_NEAR(SaturationVaporPressureOverIce(2), 7.193016f, 1e-5f);
    // Published values over ice: 2.599 hPa at -10 degC, 1.032 at -20 degC.
    EXPECT_NEAR(SaturationVaporPressureOverIce(-10), 2.599f, 0.005f * 2.599f);
    EXPECT_NEAR(SaturationVaporPressureOverIce(-20), 1.032f, 0.005f * 1.032f);
}

// --- snow cover, age and albedo --------------------------------------------------

TEST(SnowCoverTest, DaysAgeAndAlbedo) {
    // Fresh snow: P above 1 mm at or below 0.5 + 1 degC on a cover above 5 mm.
    // Albedo 0.4 + 0.5 exp(k age), k -0.05 above 0 degC, else -0.12; two steps
    // per day, so the age grows by 0.5 and "days_snow" is 0.5.
    struct Case {
        const char* what;
        float W, T, P, ageBefore;
        bool covered;
        float daysSnow, age, albedo;
    } cases[] = {
        {"fresh snow resets the age", 10, -1, 2, 3, true, 0.5f, 0, 0.9f},
        {"1 mm is no fresh snow", 10, -1, 1, 3, true, 0.5f, 3.5f, 0.7285234f},  // exp(-0.42)
        {"warm precipitation ages the snow", 10, 2, 5, 3, true, 0.5f, 3.5f,
         0.8197285f},  // exp(-0.175)
        {"on the threshold it is fresh snow", 10, 1.5f, 2, 3, true, 0.5f, 0, 0.9f},
        {"at 0 degC the cold decay", 10, 0, 0, 3, true, 0.5f, 3.5f, 0.7285234f},
        {"5 mm is no snow cover", 5, -1, 5, 3, false, 0, 3.5f, 0},
        {"no snow", 0, 10, 0, 0, false, 0, 0.5f, 0},
    };
    const SnowParameters p = Parameters(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SnowCover r = SnowCoverAfterStep(p, 2, c.T, c.P, c.W, c.ageBefore);
        EXPECT_EQ(r.covered, c.covered);
        EXPECT_FLOAT_EQ(r.daysSnow, c.daysSnow);
        EXPECT_FLOAT_EQ(r.age, c.age);
        if (c.covered) {
            EXPECT_NEAR(r.albedo, c.albedo, 1e-6f);
        }
    }
}

TEST(SnowCoverTest, CellStepCarriesAgeAndAlbedo) {
    // 4 mm of snow on 10.5 mm: a fresh cover, albedo 0.9.
    const SnowCellResult fresh =
        SnowCellStep(Parameters(1), HalfDayStep(), Weather(-2, 4), Cover(10, 0.5f, 6));
    EXPECT_TRUE(fresh.covered);
    EXPECT_FLOAT_EQ(fresh.state.age, 0);
    EXPECT_FLOAT_EQ(fresh.daysSnow, 0.5f);
    EXPECT_NEAR(fresh.albedo, 0.9f, 1e-6f);
    EXPECT_FLOAT_EQ(fresh.total, 14.5f);
    // All 5 mm melt and leave: no cover, the age grows by half a day.
    const SnowCellResult gone =
        SnowCellStep(Parameters(1), HalfDayStep(), Weather(10, 0), Cover(5, 0, 6));
    EXPECT_FALSE(gone.covered);
    EXPECT_FLOAT_EQ(gone.state.age, 6.5f);
    EXPECT_FLOAT_EQ(gone.daysSnow, 0);
    EXPECT_FLOAT_EQ(gone.total, 0);
}

// --- per-cell and per-step constants ---------------------------------------------

TEST(SnowCellKindTest, GlacierCellsHoldOneToTwo) {
    struct Case {
        float iceFirn;
        SnowCellKind kind;
    } cases[] = {
        {1, SnowCellKind::glacier},        {2, SnowCellKind::glacier},
        {1.5f, SnowCellKind::glacier},     {-9999, SnowCellKind::ordinary},
        {0, SnowCellKind::ordinary},       {3, SnowCellKind::ordinary},
        {2.0001f, SnowCellKind::ordinary}, {0.9999f, SnowCellKind::ordinary},
    };
    for (const Case& c : cases) EXPECT_EQ(ClassifySnowCell(c.iceFirn), c.kind) << c.iceFirn;
}

TEST(SeasonalCurveTest, DayOfYearUsesTheLengthOfTheGivenMonth) {
    struct Case {
        int64_t day, month;
        int monthLength;
        int64_t dayOfYear;
    } cases[] = {
        {1, 1, 31, 1},   {31, 1, 31, 31}, {1, 2, 28, 29},  // jumps back from 31 January
        {15, 2, 28, 43}, {1, 3, 31, 63},  {30, 4, 30, 120}, {31, 12, 31, 372},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SeasonalDayOfYear(c.day, c.month, c.monthLength), c.dayOfYear)
            << c.day << "." << c.month;
}

TEST(SeasonalCurveTest, ValueBetweenTheSmallestAndLargest) {
    const SeasonalCurve curve = MakeSeasonalCurve(1, 3);
    EXPECT_FLOAT_EQ(curve.amplitude, 1);
    EXPECT_FLOAT_EQ(curve.mean, 2);
    // 2 + sin((d - 80) x 0.017214205)
    EXPECT_FLOAT_EQ(SeasonalValue(curve, 80), 2);
    EXPECT_NEAR(SeasonalValue(curve, 171), 2.9999907f, 2e-6f);
    EXPECT_NEAR(SeasonalValue(curve, 353), 1.0000833f, 2e-6f);
    EXPECT_NEAR(SeasonalValue(curve, 1), 1.0221517f, 2e-6f);
    EXPECT_NEAR(SeasonalValue(curve, 372), 1.0489434f, 2e-6f);
    // Equal bounds: a constant factor.
    const SeasonalCurve flat = MakeSeasonalCurve(2.5f, 2.5f);
    for (int64_t d : {1, 80, 200, 372}) EXPECT_FLOAT_EQ(SeasonalValue(flat, d), 2.5f);
}

}  // namespace
