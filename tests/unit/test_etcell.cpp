#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "framework/teilmod.h"
#include "surface/etcell.h"

using namespace et;

namespace {

// Month lengths at positions 1..12 (February 28).
constexpr int kMonthDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Relative tolerance of single-precision results against values worked out
// in double precision.
void ExpectClose(double actual, double expected, const char* what) {
    EXPECT_NEAR(actual, expected, 1e-4 * std::fabs(expected) + 1e-6) << what;
}

}  // namespace

// --- physical helpers against published values -----------------------------------

// FAO-56, Table 2.3: e(15 C) = 1.705 kPa, e(24.5 C) = 3.075 kPa, e(0 C) = 0.611 kPa.
TEST(EtHelpers, SaturationVaporPressureMatchesTheFaoTable) {
    EXPECT_NEAR(SaturationVaporPressure(15.0f), 17.05, 0.01);
    EXPECT_NEAR(SaturationVaporPressure(24.5f), 30.75, 0.01);
    EXPECT_NEAR(SaturationVaporPressure(0.0f), 6.11, 0.01);
    EXPECT_FLOAT_EQ(SaturationVaporPressure(0.0f), 6.1078f);  // the formula's own factor
}

// FAO-56, Table 2.4: slope 0.145 kPa/C at 20 C, 0.047 at 1 C, 0.189 at 25 C,
// rounded to 0.0005 kPa; the coefficients here (17.26, 25029) differ from
// FAO's (17.27, 4098 * 0.6108 = 2503.1) by about 0.1 %.
TEST(EtHelpers, SlopeOfTheSaturationCurveMatchesTheFaoTable) {
    EXPECT_NEAR(SaturationVaporPressureSlope(20.0f), 1.45, 0.007);
    EXPECT_NEAR(SaturationVaporPressureSlope(1.0f), 0.47, 0.007);
    EXPECT_NEAR(SaturationVaporPressureSlope(25.0f), 1.89, 0.007);
}

// FAO-56, Annex 3, eq. 3-1: lambda = 2.501 - 0.002361 T MJ/kg; one mm on a
// square metre is one kg, and 1 MJ = 277.78 Wh: 694.72 Wh at 0 C, 681.61 at
// 20 C, 671.77 at 35 C.
TEST(EtHelpers, LatentHeatMatchesTheFaoFormula) {
    EXPECT_NEAR(LatentHeat(0.0f), 694.72, 0.2);
    EXPECT_NEAR(LatentHeat(20.0f), 681.61, 0.2);
    EXPECT_NEAR(LatentHeat(35.0f), 671.77, 0.2);
}

// FAO-56, Example 2: 81.8 kPa at 1800 m. FAO assumes 20 C at sea level
// falling 6.5 K/km, a mean of 14.15 C over the column, where the formula
// here takes one temperature for the column: at 14.15 C it gives 817.7 hPa;
// at 20 C, 1013 exp(-1800 / (7991 + 586.6)) = 821.25 hPa.
TEST(EtHelpers, AirPressureAtElevation) {
    EXPECT_FLOAT_EQ(AirPressureAtElevation(0.0f, 10.0f), 1013.0f);
    EXPECT_NEAR(AirPressureAtElevation(1800.0f, 14.15f), 818.0, 1.0);
    EXPECT_NEAR(AirPressureAtElevation(1800.0f, 20.0f), 821.25, 0.05);
}

// The formula's specific heat is that of dry air, 1.005 kJ/(kg K), where
// FAO-56 takes 1.013 and gamma = 0.665e-3 P: at 1013 hPa FAO gives 0.674
// hPa/K, about 1 % more. Here 1.6158 * 1013 / (2500.8 - 2.372 * 20) =
// 1636.81 / 2453.36 = 0.66717; at 818 hPa 0.53874 (FAO 0.544).
TEST(EtHelpers, PsychrometricConstantOfTheModel) {
    EXPECT_NEAR(PsychrometricConstant(1013.0f, 20.0f), 0.66717, 1e-4);
    EXPECT_NEAR(PsychrometricConstant(818.0f, 20.0f), 0.53874, 1e-4);
}

TEST(EtHelpers, SolveQuadraticGivesTheRealRootsInOrder) {
    struct Case {
        double p, q;
        int count;
        double x1, x2;
    } cases[] = {
        {-3, 2, 2, 1, 2},   // (x - 1)(x - 2)
        {0, -4, 2, -2, 2},  // x^2 = 4
        {2, 1, 1, -1, -1},  // (x + 1)^2, a double root
        {0, 1, 0, 0, 0},    // x^2 = -1: none
        {1, 5, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const QuadraticRoots r = SolveQuadratic(c.p, c.q);
        EXPECT_EQ(r.count, c.count) << c.p << " " << c.q;
        EXPECT_DOUBLE_EQ(r.x1, c.x1) << c.p << " " << c.q;
        EXPECT_DOUBLE_EQ(r.x2, c.x2) << c.p << " " << c.q;
    }
}

// The cubic 0.072 - 0.808 r + 1.749 r^2 - 0.239 r^3 turns where
// r^2 - 4.87866 r + 1.12692 = 0: r = 2.43933 -/+ 2.19623, the root in 0..1
// 0.24310. A line -0.2 + 0.5 r is 0 at 0.4; 0.5 + 0.5 r only at -1.
TEST(EtHelpers, SunshineThresholdOfThePolynomial) {
    SunshineThresholdResult r = SunshineThreshold({0.072f, -0.808f, 1.749f, -0.239f});
    EXPECT_EQ(r.status, ThresholdStatus::kFound);
    EXPECT_NEAR(r.x0, 0.24310, 1e-4);

    r = SunshineThreshold({-0.2f, 0.5f, 0, 0});
    EXPECT_EQ(r.status, ThresholdStatus::kFound);
    EXPECT_FLOAT_EQ(r.x0, 0.4f);

    EXPECT_EQ(SunshineThreshold({0.5f, 0.5f, 0, 0}).status, ThresholdStatus::kNoZeroInRange);
    EXPECT_EQ(SunshineThreshold({0.3f, 0, 0, 0}).status, ThresholdStatus::kNoRelation);

    // Quadratic (r - 0.5)^2 - 0.04 = r^2 - r + 0.21: zeros 0.3 and 0.7, the
    // larger taken first.
    r = SunshineThreshold({0.21f, -1, 1, 0});
    EXPECT_EQ(r.status, ThresholdStatus::kFound);
    EXPECT_NEAR(r.x0, 0.7, 1e-6);
    // r^2 + 1 has no real zero.
    EXPECT_EQ(SunshineThreshold({1, 0, 1, 0}).status, ThresholdStatus::kNoZeroInRange);
}

// --- per step ----------------------------------------------------------------------

namespace {
// 21 June at 50 N, 10 E, local time of 15 E, a step ending at midnight.
SubstepRequest MidsummerRequest() {
    SubstepRequest q;
    q.monthDays = kMonthDays;
    q.day = 21;
    q.month = 6;
    q.latitude = 50;
    q.longitude = 10;
    q.referenceMeridian = 15;
    q.stepEndHour = 24;
    q.stepMinutes = 1440;
    return q;
}
}  // namespace

TEST(EtStep, SubstepCountOfTheSunUpHours) {
    struct Case {
        float minutes, dayShare;
        int count;
        float length;
    } cases[] = {
        {1440, 0.5f, 12, 1.0f},         // 12 hours of sun
        {1440, 1.0f, 24, 1.0f},         // polar day
        {1440, 0.999f, 24, 0.999f},     // 23.976 h: ceil(23.975) = 24
        {60, 1.0f, 1, 1.0f},            // an hourly day step
        {60, 0.05f, 1, 0.05f},          // 3 minutes of sun
        {180, 0.5f, 2, 0.75f},          // 1.5 h: ceil(1.499) = 2
        {2, 0.01f, 1, 2 * 0.01f / 60},  // a sliver of sun still gets one sub-step
        {1440, 0.0f, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SubstepRequest q = MidsummerRequest();
        q.stepMinutes = c.minutes;
        q.dayShare = c.dayShare;
        const SunSubsteps s = SunUpSubsteps(q);
        EXPECT_EQ(s.count, c.count) << c.minutes << " " << c.dayShare;
        EXPECT_NEAR(s.length, c.length, 1e-5) << c.minutes << " " << c.dayShare;
    }
}

// A daily step ending at midnight, sun up from 4.5 h for 14.4 h: 15
// sub-steps of 0.96 h whose middles lie at 4.98, 5.94, ..., 18.42 h.
TEST(EtStep, SubstepsStartAtSunriseAndTakeTheSunAtTheirMiddle) {
    SubstepRequest q = MidsummerRequest();
    q.dayShare = 0.6f;
    q.hoursBeforeSunrise = 4.5f;
    const SunSubsteps s = SunUpSubsteps(q);
    ASSERT_EQ(s.count, 15);
    EXPECT_NEAR(s.length, 0.96, 1e-6);
    for (int i = 1; i <= s.count; ++i) {
        const double t = 4.5 + (i - 0.5) * 0.96;
        double azimuth = 0, elevation = 0;
        solar::Position(21, 6, 50, 10, t, 15, kMonthDays, azimuth, elevation);
        EXPECT_NEAR(s.cosZenith[i], std::sin(elevation), 1e-6) << i;
    }
    // At solar noon (about 12.3 h at 10 E) the sun stands 90 - 50 + 23.4 =
    // 63.4 degrees high; the middle sub-step, at 11.7 h, a little lower.
    EXPECT_NEAR(s.cosZenith[8], std::sin(63.4 * 3.14159265 / 180), 0.02);
}

// tau = 0.7 + 0.1 cos(2 pi (0 * 30.5 + 10 + 15) / 365) = 0.790882 on 15 January;
// on 4 July (6 * 30.5 + 14 = 197) 0.7 + 0.1 cos(3.39113) = 0.603099.
TEST(EtStep, TransmissivityOfTheDay) {
    EXPECT_NEAR(DayTransmissivity(0.7f, 0.1f, 15, 1), 0.790882, 1e-6);
    EXPECT_NEAR(DayTransmissivity(0.7f, 0.1f, 4, 7), 0.603099, 1e-6);
}

// Two sub-steps of 1.5 h, cosines 0.5 and 0.8, tau 0.75, air-mass exponent
// (970/1013) / cos: 1367 * 0.5 * 1.5 * 0.75^1.915104 + 1367 * 0.8 * 1.5 *
// 0.75^1.196940 = 1753.495 Wh/m^2.
TEST(EtStep, ClearSkyRadiationSumsTheSubsteps) {
    SunSubsteps s;
    s.count = 2;
    s.length = 1.5f;
    s.cosZenith[1] = 0.5;
    s.cosZenith[2] = 0.8;
    EXPECT_NEAR(ClearSkyRadiation(s, 0.75f), 1753.495, 0.01);
}

TEST(EtStep, ClearSkyRadiationIsZeroWithTheSunLowInTheMiddleSubstep) {
    SunSubsteps s;
    s.count = 3;
    s.length = 1;
    s.cosZenith[1] = 0.6;
    s.cosZenith[2] = 0.017;  // sub-step 3 / 2 + 1
    s.cosZenith[3] = 0.6;
    EXPECT_EQ(ClearSkyRadiation(s, 0.7f), 0.0f);
    s.count = 0;
    EXPECT_EQ(ClearSkyRadiation(s, 0.7f), 0.0f);
}

// A sub-step with the sun below the horizon would raise tau to a large
// negative power; it adds nothing. The two others: 2 * 1367 * 0.5 * 0.7^1.915104
// = 690.423 Wh/m^2.
TEST(EtStep, SubstepBelowTheHorizonAddsNoRadiation) {
    SunSubsteps s;
    s.count = 3;
    s.length = 1;
    s.cosZenith[1] = -0.01;
    s.cosZenith[2] = 0.5;
    s.cosZenith[3] = 0.5;
    EXPECT_NEAR(ClearSkyRadiation(s, 0.7f), 690.423, 0.01);
}

namespace {
// Monthly amplitudes 6..12..7 (January..December), December at 0 and
// January at 13.
const float kAmplitudes[14] = {7, 6, 7, 8, 9, 10, 11, 12, 11, 10, 9, 8, 7, 6};
// HAMON factors 0.5 (January) .. 1.6 (December).
const float kPec[14] = {1.6f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f,
                        1.1f, 1.2f, 1.3f, 1.4f, 1.5f, 1.6f, 0.5f};
}  // namespace

// 10 March: 7 * 5 / 30.5 + 8 * 25.5 / 30.5 = 7.836066; 20 March between
// (16, 8) and (46, 9): 8 * 26 / 30 + 9 * 4 / 30 = 8.133333; 5 January from
// December: 7 * 10 / 30.5 + 6 * 20.5 / 30.5 = 6.327869; 25 December
// towards January: 7 * 21 / 30 + 6 * 9 / 30 = 6.7.
TEST(EtStep, AmplitudeOfTheDayBetweenTheMonths) {
    EXPECT_NEAR(DayAmplitude(kAmplitudes, 10, 3, kMonthDays), 7.836066, 1e-5);
    EXPECT_NEAR(DayAmplitude(kAmplitudes, 20, 3, kMonthDays), 8.133333, 1e-5);
    EXPECT_NEAR(DayAmplitude(kAmplitudes, 5, 1, kMonthDays), 6.327869, 1e-5);
    EXPECT_NEAR(DayAmplitude(kAmplitudes, 25, 12, kMonthDays), 6.7, 1e-5);
    EXPECT_FLOAT_EQ(DayAmplitude(kAmplitudes, 15, 3, kMonthDays), 8.0f);
    EXPECT_FLOAT_EQ(DayAmplitude(kAmplitudes, 16, 3, kMonthDays), 8.0f);
}

// 0.1 cos(2 pi 100 / 365) = -0.0150055; on day 365 the full 0.1.
TEST(EtStep, AnnualTermOfTheDayShare) {
    EXPECT_NEAR(AnnualShareTerm(0.1f, 100), -0.0150055, 1e-6);
    EXPECT_NEAR(AnnualShareTerm(0.1f, 365), 0.1, 1e-6);
}

// 10 March: between (1, 0.6) and (31, 0.7) at 25: 0.6 * 6 / 30 + 0.7 * 24 /
// 30 = 0.68. 20 March: between (1, 0.7) and (30, 0.8), April's length, at 5:
// (0.7 * 25 + 0.8 * 4) / 29 = 0.713793. 31 March and 1 April both at 16 of
// that line: (0.7 * 14 + 0.8 * 15) / 29 = 0.751724. 31 December and 1
// January: (1.6 * 15 + 0.5 * 15) / 30 = 1.05.
TEST(EtStep, HamonFactorOfTheDay) {
    EXPECT_NEAR(HamonFactorOfDay(kPec, 10, 3, kMonthDays), 0.68, 1e-6);
    EXPECT_NEAR(HamonFactorOfDay(kPec, 20, 3, kMonthDays), 0.713793, 1e-6);
    EXPECT_NEAR(HamonFactorOfDay(kPec, 31, 3, kMonthDays), 0.751724, 1e-6);
    EXPECT_NEAR(HamonFactorOfDay(kPec, 1, 4, kMonthDays), 0.751724, 1e-6);
    EXPECT_NEAR(HamonFactorOfDay(kPec, 31, 12, kMonthDays), 1.05, 1e-6);
    EXPECT_NEAR(HamonFactorOfDay(kPec, 1, 1, kMonthDays), 1.05, 1e-6);
    // The middle of a 30-day month is its own value.
    EXPECT_NEAR(HamonFactorOfDay(kPec, 15, 4, kMonthDays), 0.8, 1e-6);
}

// Hourly steps through a night, a day of three steps and the next night.
TEST(EtStep, NightSunshineSumsTheDayAndClosesItAtSunset) {
    SunshineDayState state;
    struct Step {
        float dayShare;
        SunshineDayAction action;
        int count;
    } steps[] = {
        {0.0f, SunshineDayAction::kNone, 0},      // before the first day
        {0.5f, SunshineDayAction::kStartDay, 1},  // sunrise
        {1.0f, SunshineDayAction::kNone, 2},
        {0.3f, SunshineDayAction::kNone, 3},
        {0.04f, SunshineDayAction::kCloseDay, 3},  // the sun set
        {0.0f, SunshineDayAction::kNone, 3},
        {0.2f, SunshineDayAction::kStartDay, 1},  // the next day starts anew
    };
    for (const Step& s : steps) {
        const SunshineDayUpdate u = AdvanceSunshineDay(state, s.dayShare, 60);
        EXPECT_EQ(u.action, s.action) << s.dayShare;
        EXPECT_EQ(u.dayStepCount, s.count) << s.dayShare;
    }
    EXPECT_FLOAT_EQ(ClosedDaySunshine(1.8f, 3), 0.6f);
    EXPECT_FLOAT_EQ(ClosedDaySunshine(0.0f, 0), 0.5f);
}

// Steps of 720 minutes up to a day keep the bookkeeping, so the night's
// value stays the mean of a day; daily steps have none.
TEST(EtStep, NightSunshineOfHalfDaySteps) {
    SunshineDayState state;
    EXPECT_EQ(AdvanceSunshineDay(state, 0.8f, 720).action, SunshineDayAction::kStartDay);
    EXPECT_EQ(AdvanceSunshineDay(state, 0.0f, 720).action, SunshineDayAction::kCloseDay);
    SunshineDayState daily;
    EXPECT_EQ(AdvanceSunshineDay(daily, 0.5f, 1440).action, SunshineDayAction::kNone);
    EXPECT_FALSE(daily.dayInProgress);
}

// --- radiation of a cell -------------------------------------------------------------

namespace {
RadiationCoefficients Coefficients() {
    RadiationCoefficients k;
    k.a = {0.25f, 0.45f, 0.2f, 0.1f};
    k.cs = {0.072f, -0.808f, 1.749f, -0.239f};
    k.x0 = 0.24310f;
    return k;
}
EtStep DayStep(float minutes, float dayShare, float clearSky) {
    EtStep s;
    s.stepMinutes = minutes;
    s.dayShare = dayShare;
    s.nightShare = 1 - dayShare;
    s.night = false;
    s.clearSky = clearSky;
    return s;
}
}  // namespace

// r from sunshine 0.5: 0.25 + 0.225 + 0.05 + 0.0125 = 0.5375; s from r 0.5:
// 0.072 - 0.404 + 0.43725 - 0.029875 = 0.075375.
TEST(EtRadiation, DerivedFromSunshineOrRadiation) {
    struct Case {
        const char* what;
        float minutes, dayShare, clearSky;
        CellRadiationInput in;
        float r, s, corrected, shortwave, radiationInput;
    } cases[] = {
        // Sunshine alone: RGEX = G0 r = 4000 * 0.5375, K = 0.8 RGEX.
        {"sunshine",
         1440,
         0.5f,
         4000,
         {false, 0, true, 0.5f, 1, 0.2f, 0.3f},
         0.5375f,
         0.5f,
         2150,
         1720,
         0},
        // ... on a slope: G0 (0.25 + 1.5 * 0.2875) = 2725.
        {"sunshine corrected",
         1440,
         0.5f,
         4000,
         {false, 0, true, 0.5f, 1.5f, 0.2f, 0},
         0.5375f,
         0.5f,
         2725,
         2180,
         0},
        // Radiation alone: r = 2000 / 4000, RGEX = 2000 (0.75 * 0.075375 * 0.2 + 1).
        {"radiation corrected",
         1440,
         0.5f,
         4000,
         {true, 2000, false, 0, 1.2f, 0.2f, 0},
         0.5f,
         0.075375f,
         2022.6125f,
         1618.09f,
         2022.6125f},
        // r = 0.2 below the threshold: no sunshine, RGEX = G.
        {"below threshold",
         1440,
         0.5f,
         4000,
         {true, 800, false, 0, 1.2f, 0.2f, 0},
         0.2f,
         0,
         800,
         640,
         800},
        // Both given: no clear-sky radiation, r from the sunshine, RGEX = G.
        {"both",
         1440,
         0.5f,
         0,
         {true, 2500, true, 0.5f, 1, 0.1f, 0},
         0.5375f,
         0.5f,
         2500,
         2250,
         2500},
        // r = 1.5 gives s 1.99, kept at 1; RGEX capped at 60 * 1260 / 60 * 1.
        {"capped", 60, 1, 1000, {true, 1500, false, 0, 1, 0.2f, 0}, 1.5f, 1, 1260, 1008, 1500},
        // The sun too low for a clear-sky radiation: r = s = 0.
        {"low sun", 60, 0.5f, 0, {true, 30, false, 0, 1, 0.2f, 0}, 0, 0, 30, 24, 30},
    };
    const RadiationCoefficients k = Coefficients();
    for (const Case& c : cases) {
        const CellRadiation r =
            DeriveCellRadiation(c.in, k, DayStep(c.minutes, c.dayShare, c.clearSky));
        ExpectClose(r.relativeRadiation, c.r, c.what);
        ExpectClose(r.sunshine, c.s, c.what);
        ExpectClose(r.corrected, c.corrected, c.what);
        ExpectClose(r.shortwave, c.shortwave, c.what);
        ExpectClose(r.radiationInput, c.radiationInput, c.what);
        ExpectClose(r.sunshineSum, c.in.sunshineSum + c.s, c.what);
    }
}

TEST(EtRadiation, NightStepTakesTheDaysMeanSunshineWithinZeroToOne) {
    EtStep night;
    night.night = true;
    night.dayShare = 0.02f;
    night.nightShare = 0.98f;
    CellRadiationInput in{true, 500, false, 0, 1.3f, 0.2f, 0.62f};
    CellRadiation r = DeriveCellRadiation(in, Coefficients(), night);
    EXPECT_FLOAT_EQ(r.sunshine, 0.62f);
    EXPECT_EQ(r.relativeRadiation, 0.0f);
    EXPECT_EQ(r.corrected, 0.0f);
    EXPECT_EQ(r.shortwave, 0.0f);
    EXPECT_EQ(r.radiationInput, 500.0f);  // left as it is
    EXPECT_FLOAT_EQ(r.sunshineSum, 0.62f);
    in.sunshineSum = 3.7f;  // a sum that was never closed
    EXPECT_FLOAT_EQ(DeriveCellRadiation(in, Coefficients(), night).sunshine, 1.0f);
}

// --- day and night temperatures ----------------------------------------------------

// B = 0.8 * 10 * exp(-1000 / 2000) = 4.852245; day 15 + (0.6 + 0.05) B =
// 18.153959, night 5 - (0.4 - 0.05) B = 3.301714.
TEST(EtTemperature, DailyAmplitudeSplitIntoDayAndNight) {
    PartTemperatures t = SplitDailyTemperature(15, 5, 0.8f, 1000, 10, 0.05f, 0.6f, 2000);
    EXPECT_NEAR(t.day, 18.153959, 1e-5);
    EXPECT_NEAR(t.night, 3.301714, 1e-5);
    // No radiation, no split.
    t = SplitDailyTemperature(15, 5, 0, 1000, 10, 0.05f, 0.6f, 2000);
    EXPECT_FLOAT_EQ(t.day, 15);
    EXPECT_FLOAT_EQ(t.night, 5);
}

// A height scale of 0 is no scale: no damping, B = 0.8 * 10 = 8, at any
// elevation, with finite temperatures.
TEST(EtTemperature, HeightScaleOfZeroMeansNoDamping) {
    for (float z : {0.0f, 1000.0f, -50.0f}) {
        const PartTemperatures t = SplitDailyTemperature(15, 5, 0.8f, z, 10, 0, 0.6f, 0);
        EXPECT_NEAR(t.day, 15 + 0.6 * 8, 1e-5) << z;
        EXPECT_NEAR(t.night, 5 - 0.4 * 8, 1e-5) << z;
    }
}

// --- resistances -----------------------------------------------------------------------

// Wind 2 m/s: 1 + 0.54 * 2 = 2.08. z0 = 2: 4.72 ln(10)^2 / 2.08 = 12.03123;
// z0 = 2.01: 25 / 2.08 = 12.01923; z0 = 0.1: 4.72 ln(200)^2 / 2.08 = 63.70220;
// z0 = 0.01: 4.72 ln(2000)^2 / 2.08 = 131.10180.
TEST(EtResistance, AerodynamicResistanceOfTheTopLayer) {
    struct Case {
        float z0, expected;
    } cases[] = {{2.0f, 12.03123f},  {2.01f, 12.01923f}, {0.1f, 63.70220f},
                 {0.01f, 131.1018f}, {0.0f, 131.1018f},  {-1.0f, 131.1018f}};
    for (const Case& c : cases) ExpectClose(AerodynamicResistance(c.z0, 2), c.expected, "z0");
}

// LAI 3, cover 0.8: by day 60 / (1 - 0.6^2.4) = 84.92203, by night
// 1 / (4e-4 * 2.4) = 1041.667.
TEST(EtResistance, SurfaceResistanceByDayAndNight) {
    struct Case {
        float rsc, lai, v;
        bool day;
        float expected;
    } cases[] = {
        {0, 3, 0.8f, true, 0},   {0, 3, 0.8f, false, 0},         {60, 0, 0.8f, true, 2500},
        {60, 3, 0, false, 2500}, {60, 3, 0.8f, true, 84.92203f}, {60, 3, 0.8f, false, 1041.667f},
    };
    for (const Case& c : cases)
        ExpectClose(SurfaceResistance(c.rsc, c.lai, c.v, c.day), c.expected, "rs");
}

// --- Penman-Monteith --------------------------------------------------------------------

namespace {

// A daily step, 0.6 of it with the sun up, at 500 m, vapour pressure 12 hPa,
// wind 2 m/s, net short-wave 3000 Wh/m^2 and sunshine 0.5 (a0 = 0.25).
PenmanMonteithCell DailyCell() {
    PenmanMonteithCell c;
    c.stepMinutes = 1440;
    c.dayShare = 0.6f;
    c.nightShare = 0.4f;
    c.dayTemperature = 20;
    c.nightTemperature = 10;
    c.elevation = 500;
    c.hasVaporPressure = true;
    c.vaporPressure = 12;
    c.windSpeed = 2;
    c.shortwave = 3000;
    c.sunshine = 0.5f;
    c.diffuseShare = 0.25f;
    c.evaporationResistance = 100;
    c.openWaterRoughness = 0.001f;
    return c;
}

EtLayerInput Layer(float lai, float v, float rsc, float rsi, float z0) {
    return EtLayerInput{true, lai, v, rsc, rsi, z0};
}

}  // namespace

// One layer (LAI 3, cover 0.8, rsc 60, rsi 10, z0 0.1), by hand from the
// formulas:
//                  night (10 C, f 0.4)     day (20 C, f 0.6)
// p                953.669                 955.639
// es               12.2787                 23.3802
// lambda           688.081                 681.492
// long-wave loss   557.27 Wh/m^2           -
// H                -0.809874               (3000 - Lw) 0.9 / lambda = 2.69359
// absorbed share   0.8 (1 - exp(-0.9)) = 0.474744
// A                -0.384483               1.27877
// E left           0                       1.41482
// ra               63.7022
// Delta / gamma    1.32209                 2.29776
// rs               1041.67                 84.9220
// W                0.115823                6.85146
// transpiration    -0.0210182              2.11402
// interception     -0.158325               2.83372
// soil evaporation 0.0297600               2.07545
TEST(EtPenmanMonteith, OneLayerDayAndNightPartsByHand) {
    const PenmanMonteithCell cell = DailyCell();
    const EtLayerInput layer = Layer(3, 0.8f, 60, 10, 0.1f);
    PenmanMonteithCarry carry;
    LayerPlace place;  // top and lowest
    const PartResult n = PenmanMonteithLayer(cell, layer, EtPart{false, 10, 0.4f}, place, carry);
    ExpectClose(carry.ra, 63.7022, "ra");
    EXPECT_EQ(carry.energyNight, 0.0f);
    ExpectClose(n.transpiration, -0.0210182, "night transpiration");
    ExpectClose(n.interception, -0.158325, "night interception");
    ExpectClose(n.soilEvaporation, 0.0297600, "night soil evaporation");
    const PartResult d = PenmanMonteithLayer(cell, layer, EtPart{true, 20, 0.6f}, place, carry);
    ExpectClose(carry.energyDay, 1.41482, "energy left by day");
    ExpectClose(d.transpiration, 2.11402, "day transpiration");
    ExpectClose(d.interception, 2.83372, "day interception");
    ExpectClose(d.soilEvaporation, 2.07545, "day soil evaporation");

    // The cell: negative parts offset, each layer sum kept at 0 or more;
    // layer 0 is the layer plus the soil evaporation.
    std::array<EtLayerInput, 1> layers{layer};
    std::array<EtLayerResult, 1> results{};
    const EtCellTotals t = PotentialEtCell(cell, layers, results);
    ExpectClose(results[0].transpiration, 2.11402 - 0.0210182, "layer transpiration");
    ExpectClose(results[0].interception, 2.83372 - 0.158325, "layer interception");
    ExpectClose(t.soilEvaporation, 2.07545 + 0.0297600, "soil evaporation");
    ExpectClose(t.transpiration, 2.09300 + 2.10521, "layer 0 transpiration");
    ExpectClose(t.interception, 2.67539, "layer 0 interception");
}

// With a night share below 0.01 only the day part is computed, with
// f = 0.995: transpiration 2.89136, interception 3.87569, soil 2.79507.
TEST(EtPenmanMonteith, PartBelowOnePercentIsNotComputed) {
    PenmanMonteithCell cell = DailyCell();
    cell.dayShare = 0.995f;
    cell.nightShare = 0.005f;
    std::array<EtLayerInput, 1> layers{Layer(3, 0.8f, 60, 10, 0.1f)};
    std::array<EtLayerResult, 1> results{};
    const EtCellTotals t = PotentialEtCell(cell, layers, results);
    ExpectClose(results[0].transpiration, 2.89136, "transpiration");
    ExpectClose(results[0].interception, 3.87569, "interception");
    ExpectClose(t.soilEvaporation, 2.79507, "soil evaporation");
}

// Polar day (d = 1), two layers. Top: LAI 3, cover 0.8, z0 0.5: ra =
// 4.72 ln(40)^2 / 2.08 = 30.8793, H = 1.84806, A = 0.877354, left 0.970702,
// W = 23.5569, transpiration 4.22840, interception 7.06122. Below: LAI 1,
// cover 0.5, rsc 100, rsi 20, under LAI 3: ra = 30.8793 + 10 * 3, A =
// 0.970702 * 0.5 (1 - exp(-0.3)) = 0.125794, left 0.844908, rs = 100 /
// (1 - 0.6^0.5) = 443.649, W = 11.9486, transpiration 1.15612, interception
// 3.37471, soil evaporation 2.81154.
TEST(EtPenmanMonteith, LowerLayerGetsTheEnergyLeftAndTheLeavesAbove) {
    PenmanMonteithCell cell = DailyCell();
    cell.dayShare = 1;
    cell.nightShare = 0;
    std::array<EtLayerInput, 2> layers{Layer(3, 0.8f, 60, 10, 0.5f),
                                       Layer(1, 0.5f, 100, 20, 0.05f)};
    std::array<EtLayerResult, 2> results{};
    const EtCellTotals t = PotentialEtCell(cell, layers, results);
    ExpectClose(results[0].transpiration, 4.22840, "top transpiration");
    ExpectClose(results[0].interception, 7.06122, "top interception");
    ExpectClose(results[1].transpiration, 1.15612, "lower transpiration");
    ExpectClose(results[1].interception, 3.37471, "lower interception");
    ExpectClose(t.soilEvaporation, 2.81154, "soil evaporation");
    ExpectClose(t.transpiration, 4.22840 + 1.15612 + 2.81154, "layer 0 transpiration");
    ExpectClose(t.interception, 7.06122 + 3.37471, "layer 0 interception");
}

// Absent layers (nodata in every vegetation grid) change nothing: the
// stack absent, A, absent, B, absent computes as A over B, the absent
// layers get 0, and the soil evaporates once.
TEST(EtPenmanMonteith, AbsentLayersAreSkipped) {
    const PenmanMonteithCell cell = DailyCell();
    const EtLayerInput a = Layer(3, 0.8f, 60, 10, 0.5f);
    const EtLayerInput b = Layer(1, 0.5f, 100, 20, 0.05f);
    const EtLayerInput absent{false, -9999, -9999, -9999, -9999, -9999};
    std::array<EtLayerInput, 2> compact{a, b};
    std::array<EtLayerResult, 2> expected{};
    const EtCellTotals te = PotentialEtCell(cell, compact, expected);
    ASSERT_GT(te.soilEvaporation, 0);

    std::array<EtLayerInput, 5> gappy{absent, a, absent, b, absent};
    std::array<EtLayerResult, 5> results;
    results.fill(EtLayerResult{7, 7});  // whatever the grids held before
    const EtCellTotals t = PotentialEtCell(cell, gappy, results);
    for (int k : {0, 2, 4}) {
        EXPECT_EQ(results[k].transpiration, 0.0f) << k;
        EXPECT_EQ(results[k].interception, 0.0f) << k;
    }
    EXPECT_EQ(results[1].transpiration, expected[0].transpiration);
    EXPECT_EQ(results[1].interception, expected[0].interception);
    EXPECT_EQ(results[3].transpiration, expected[1].transpiration);
    EXPECT_EQ(results[3].interception, expected[1].interception);
    EXPECT_EQ(t.soilEvaporation, te.soilEvaporation);
    EXPECT_EQ(t.transpiration, te.transpiration);
    EXPECT_EQ(t.interception, te.interception);
}

TEST(EtPenmanMonteith, CellWithoutLayersEvaporatesNothing) {
    const EtLayerInput absent{false, -9999, -9999, -9999, -9999, -9999};
    std::array<EtLayerInput, 2> layers{absent, absent};
    std::array<EtLayerResult, 2> results{};
    const EtCellTotals t = PotentialEtCell(DailyCell(), layers, results);
    EXPECT_EQ(t.transpiration, 0.0f);
    EXPECT_EQ(t.interception, 0.0f);
    EXPECT_EQ(t.soilEvaporation, 0.0f);
}

// A lake cell of one layer is open water: short-wave 3500 Wh/m^2 from the
// open-water albedo, z0 0.001 m (ra = 4.72 ln(20000)^2 / 2.08 = 222.564).
// By day H = 3.35391, all of it left for the water, W = 1.96102,
// evaporation (3.35391 * 2.29776 + 1.96102) / 3.29776 = 2.93153; by night
// no energy is left, W = 0.0331508, (0 + W) / 2.32209 = 0.0142763. Without
// the energy term the day would give W / 3.29776 = 0.594654 alone.
TEST(EtPenmanMonteith, OpenWaterEvaporatesWithTheEnergyLeft) {
    PenmanMonteithCell cell = DailyCell();
    cell.shortwave = 3500;
    cell.lake = true;
    std::array<EtLayerInput, 1> layers{Layer(3, 0.8f, 60, 10, 0.1f)};
    std::array<EtLayerResult, 1> results{};
    const EtCellTotals t = PotentialEtCell(cell, layers, results);
    ExpectClose(results[0].transpiration, 2.93153 + 0.0142763, "open-water evaporation");
    EXPECT_EQ(results[0].interception, 0.0f);
    EXPECT_EQ(t.soilEvaporation, 0.0f);
    ExpectClose(t.transpiration, 2.94581, "layer 0");
}

// On a lake cell only the lowest layer is open water: the canopy above it
// computes as on land and no soil evaporates.
TEST(EtPenmanMonteith, OpenWaterBelowACanopy) {
    PenmanMonteithCell land = DailyCell();
    PenmanMonteithCell lake = land;
    lake.lake = true;
    std::array<EtLayerInput, 2> layers{Layer(3, 0.8f, 60, 10, 0.5f),
                                       Layer(1, 0.5f, 100, 20, 0.05f)};
    std::array<EtLayerResult, 2> onLand{}, onLake{};
    PotentialEtCell(land, layers, onLand);
    const EtCellTotals t = PotentialEtCell(lake, layers, onLake);
    EXPECT_EQ(onLake[0].transpiration, onLand[0].transpiration);
    EXPECT_EQ(onLake[0].interception, onLand[0].interception);
    EXPECT_EQ(onLake[1].interception, 0.0f);
    EXPECT_GT(onLake[1].transpiration, 0.0f);
    EXPECT_EQ(t.soilEvaporation, 0.0f);
}

// With a net radiation input each part gets its share of it: at 15 C in both
// parts, saturated air (W = 0) and no cover (A = 0), the soil below gets
// (0.6 + 0.4) * 3000 / 684.7865 mm and evaporates it at Delta / gamma =
// 1.65243 without resistance: 4.38091 * 1.65243 / 2.65243 = 2.72926 mm. Both
// parts taking all of it would double that.
TEST(EtPenmanMonteith, NetRadiationIsSharedBetweenTheParts) {
    PenmanMonteithCell cell = DailyCell();
    cell.netRadiationUsed = true;
    cell.netRadiation = 3000;
    cell.dayTemperature = cell.nightTemperature = 15;
    cell.hasVaporPressure = false;
    cell.humidity = 1;
    cell.elevation = 0;
    cell.evaporationResistance = 0;
    std::array<EtLayerInput, 1> layers{Layer(3, 0, 60, 10, 0.1f)};
    std::array<EtLayerResult, 1> results{};
    const EtCellTotals t = PotentialEtCell(cell, layers, results);
    ExpectClose(t.soilEvaporation, 2.72926, "soil evaporation");
    EXPECT_EQ(results[0].transpiration, 0.0f);
}

// A roughness length of 0 (an open-water value left at 0) gives finite
// results, those of 0.01 m.
TEST(EtPenmanMonteith, RoughnessOfZeroGivesFiniteResults) {
    PenmanMonteithCell cell = DailyCell();
    cell.lake = true;
    cell.openWaterRoughness = 0;
    std::array<EtLayerInput, 1> layers{Layer(3, 0.8f, 60, 10, 0)};
    std::array<EtLayerResult, 1> zero{}, smallest{};
    const EtCellTotals t = PotentialEtCell(cell, layers, zero);
    EXPECT_TRUE(std::isfinite(t.transpiration));
    cell.openWaterRoughness = 0.01f;
    PotentialEtCell(cell, layers, smallest);
    EXPECT_EQ(zero[0].transpiration, smallest[0].transpiration);
}

// --- daily methods ----------------------------------------------------------------------

// HAMON: 0.1651 * 1.2 * 2 * 0.6 * 216.7 * 23.3802 / 293.3 = 4.10682 mm; at
// -5 C with 0.8 and d = 0.3: 0.1651 * 0.8 * 0.6 * 216.7 * 4.21172 / 268.3
// = 0.269579.
TEST(EtDailyMethods, HamonForOneDay) {
    ExpectClose(HamonEt(20, 1.2f, 0.6f), 4.10682, "summer");
    ExpectClose(HamonEt(-5, 0.8f, 0.3f), 0.269579, "winter");
    EXPECT_EQ(HamonEt(20, -1, 0.6f), 0.0f);  // a negative factor gives nothing
}

// WENDLING: (5000 * 0.36 * 0.9 + 93 * 1) * 37 / (150 * 138) = 3.06188 mm.
TEST(EtDailyMethods, WendlingForOneDay) {
    ExpectClose(WendlingEt(5000, 0.2f, 15, 1), 3.06188, "day");
    EXPECT_EQ(WendlingEt(0, 0.2f, -30, 1), 0.0f);  // below -22 C nothing
}

// HAUDE: e*(20 C) = 6.11 exp(17.62 * 20 / 263.12) = 23.3183 hPa, with
// humidity 0.5 and fh 0.26: 3.03138 mm. e*(-5 C) = 6.11 exp(22.46 * -5 /
// 267.46) = 4.01505 hPa; vapour pressure 3 hPa, fh 0.22: 0.22 * (4.01505 -
// 3) = 0.223312 mm. fh 0.7 at humidity 0.2: 13.06 mm, capped at 7.
TEST(EtDailyMethods, HaudeForOneDay) {
    ExpectClose(HaudeEt(20, true, 0.5f, 0, 0.26f), 3.03138, "humidity");
    ExpectClose(HaudeEt(-5, false, 0, 3, 0.22f), 0.223312, "vapour pressure");
    EXPECT_FLOAT_EQ(HaudeEt(20, true, 0.2f, 0, 0.7f), 7.0f);
    // Vapour pressure above saturation or below 0: no deficit, full deficit.
    EXPECT_EQ(HaudeEt(20, false, 0, 30, 0.26f), 0.0f);
    ExpectClose(HaudeEt(20, false, 0, -1, 0.26f), 0.26 * 23.3183, "negative vapour pressure");
    EXPECT_EQ(HaudeEt(20, true, 1.2f, 0, 0.26f), 0.0f);  // humidity above 1
}
