#include <gtest/gtest.h>

#include <cmath>

#include "framework/teilmod.h"
#include "surface/radcell.h"

namespace {

constexpr double kDeg = solar::kPi / 180.0;

}  // namespace

TEST(SubSteps, CountIsTheNumberOfSplittingsOrNone) {
    const struct {
        int splittings, count;
    } cases[] = {{1, 1}, {4, 4}, {24, 24}, {0, 0}, {-1, 0}, {-24, 0}};
    for (const auto& k : cases) EXPECT_EQ(SubStepCount(k.splittings), k.count) << k.splittings;
}

TEST(SubSteps, MidpointsDivideTheStepIntoEqualParts) {
    const struct {
        float end, hours;
        int count, k;
        float midpoint;
    } cases[] = {
        {24, 24, 1, 0, 12},     // a day in one piece
        {24, 24, 4, 0, 3},      // 0-6, 6-12, 12-18, 18-24
        {24, 24, 4, 1, 9},      //
        {24, 24, 4, 3, 21},     //
        {13, 1, 2, 0, 12.25f},  // 12:00-12:30
        {13, 1, 2, 1, 12.75f},  // 12:30-13:00
        {0.5f, 1, 1, 0, 0},     // a step across midnight: -0.5 to 0.5
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(SubStepMidpoint(c.end, c.hours, c.count, c.k), c.midpoint)
            << c.end << " " << c.count << " " << c.k;
    // The last sub-step ends with the step, however short the sub-steps.
    for (int n : {1, 3, 7, 60}) {
        const float hours = 1.0f / 60.0f;  // a step of one minute
        const float last = SubStepMidpoint(10, hours, n, n - 1);
        EXPECT_NEAR(last + hours / n / 2, 10.0f, 1e-5f) << n;
    }
}

TEST(SubSteps, SunPositionInTheMiddleOfTheSunlitPart) {
    // Sub-step 6:00-8:00 (midpoint 7) with sunrise at 7:00: one hour before
    // sunrise, day fraction 0.5; the sunlit part 7:00-8:00 has its middle at
    // 7 + 2/2 (0.5 - 1) + 1 = 7.5.
    EXPECT_DOUBLE_EQ(SunlitMidpoint(7, 2, 0.5f, 1), 7.5);
    // Sunset at 17:00 in 16:00-18:00: the middle of 16:00-17:00.
    EXPECT_DOUBLE_EQ(SunlitMidpoint(17, 2, 0.5f, 0), 16.5);
    // A sub-step in full daylight: its midpoint.
    EXPECT_DOUBLE_EQ(SunlitMidpoint(12.25f, 0.5f, 1, 0), 12.25);
}

TEST(ClearSky, RadiationOfTheSubStepByTheAirMass) {
    // Sun 30 degrees high: cos z = 0.5, air-mass term 0.86^(0.9 / 0.5) =
    // 0.86^1.8 = exp(1.8 ln 0.86) = exp(-0.2714812) = 0.7622496.
    const SubStepSun s = SunOfSubStep(1, 1, 180 * kDeg, 30 * kDeg);
    EXPECT_NEAR(s.cosZenith, 0.5, 1e-9);
    EXPECT_NEAR(s.sinZenith, 0.8660254, 1e-7);
    EXPECT_NEAR(s.cosAzimuth, -1, 1e-9);
    EXPECT_NEAR(s.radiation, 1367 * 0.7622496, 1e-3);  // 1041.995 Wh/m2
    // Two hours with 0.25 of them sunlit: half the radiation.
    EXPECT_NEAR(SunOfSubStep(2, 0.25f, 0, 30 * kDeg).radiation, 0.5 * 1367 * 0.7622496, 1e-3);
    // Sun 60 degrees high: 0.86^(0.9 / 0.8660254) = exp(1.0392305 ln 0.86) =
    // exp(-0.1567397) = 0.8549265.
    EXPECT_NEAR(SunOfSubStep(1, 1, 0, 60 * kDeg).radiation, 1367 * 0.8549265, 1e-3);
}

TEST(ClearSky, NoRadiationFromASunAtOrBelowTheHorizon) {
    for (double elevation : {0.017, 0.0, -0.0001, -0.3, -solar::kPi / 2}) {
        const SubStepSun s = SunOfSubStep(1, 1, 1.0, elevation);
        EXPECT_EQ(s.radiation, 0.0) << elevation;
        EXPECT_TRUE(std::isfinite(s.cosZenith)) << elevation;
        EXPECT_EQ(HorizontalRadiation(s), 0.0) << elevation;
    }
    EXPECT_GT(SunOfSubStep(1, 1, 1.0, 0.0171).radiation, 0.0);
    EXPECT_EQ(NightSun().radiation, 0.0);
    EXPECT_EQ(NightSun().cosZenith, 1.0);
}

TEST(ExposedRadiation, SlopeShadowAndSkyOfOneCell) {
    // Sun from the south, 20 degrees high: z = 70 degrees.
    const SubStepSun noon = SunOfSubStep(1, 1, 180 * kDeg, 20 * kDeg);
    const double R = noon.radiation;
    const double cz = std::cos(70 * kDeg);  // 0.3420201
    // Sun from the south, 5 degrees high: z = 85 degrees.
    const SubStepSun low = SunOfSubStep(1, 1, 180 * kDeg, 5 * kDeg);
    const struct {
        const char* what;
        float slope, aspect;
        const SubStepSun& sun;
        bool shaded, overcast;
        double expected;
    } cases[] = {
        {"horizontal", 0, 0, noon, false, false, R * cz},
        {"horizontal, any aspect", 0, 123, noon, false, false, R * cz},
        // cos i = cos(70 - 30) = cos 40 = 0.7660444
        {"30 degrees south", 30, 180, noon, false, false, R * 0.7660444},
        {"shaded", 30, 180, noon, true, false, 0},
        // cos i = cos 30 cos 70 + cos 180 sin 70 sin 30 = 0.2961981 -
        // 0.4698463 < 0: facing away
        {"30 degrees north", 30, 0, noon, false, false, 0},
        {"30 degrees north, overcast", 30, 0, noon, false, true, 0},
        // cos i = cos 30 cos 70 + cos 90 sin 70 sin 30 = 0.2961981
        {"30 degrees east", 30, 90, noon, false, false, R * 0.2961981},
        {"30 degrees south, overcast: horizontal", 30, 180, noon, false, true, R * cz},
        // cos i = cos(85 - 80) = 0.9961947 above 5 cos 85 = 0.4357787
        {"80 degrees south, low sun: capped", 80, 180, low, false, false,
         low.radiation * 0.4357787},
    };
    for (const auto& k : cases) {
        const SlopeTerms cell = SlopeTermsOf(k.slope, k.aspect);
        EXPECT_NEAR(ExposedRadiation(cell, k.sun, k.shaded, k.overcast), k.expected,
                    1e-6 * R + 1e-9)
            << k.what;
    }
    // The same arithmetic for a horizontal cell and for the divisor.
    const SlopeTerms flat = SlopeTermsOf(0, 270);
    EXPECT_EQ(ExposedRadiation(flat, noon, false, false), HorizontalRadiation(noon));
    EXPECT_EQ(ExposedRadiation(flat, noon, false, true), HorizontalRadiation(noon));
}

TEST(ExposedRadiation, IncidenceOfTheSunOnTheSlope) {
    // Slope 40 degrees facing south-west (225), sun at azimuth 200, zenith
    // 50: cos 40 cos 50 + cos(200 - 225) sin 50 sin 40 = 0.4924039 +
    // 0.9063078 * 0.7660444 * 0.6427876 = 0.4924039 + 0.4462695 = 0.9386733.
    SubStepSun sun;
    sun.cosZenith = std::cos(50 * kDeg);
    sun.sinZenith = std::sin(50 * kDeg);
    sun.cosAzimuth = std::cos(200 * kDeg);
    sun.sinAzimuth = std::sin(200 * kDeg);
    EXPECT_NEAR(CosIncidence(SlopeTermsOf(40, 225), sun), 0.9386733, 1e-6);
    EXPECT_NEAR(CosIncidence(SlopeTermsOf(40, 225), sun),
                solar::CosIncidenceAngle(225 * kDeg, 40 * kDeg, 200 * kDeg, 50 * kDeg), 1e-6);
}

TEST(ExpositionFactor, RatioOrNothing) {
    EXPECT_EQ(ExpositionFactor(500, 250), 2.0f);
    EXPECT_EQ(ExpositionFactor(0, 250), 0.0f);
    EXPECT_EQ(ExpositionFactor(0, 0), 0.0f);
    EXPECT_EQ(ExpositionFactor(3, 0), 0.0f);
}

TEST(CorrectedTemperature, ByTheLogarithmOfTheFactor) {
    const struct {
        float ta, factor, spreading, sunshine;
        bool hadSun;
        float expected;
    } cases[] = {
        // 10 + 1.5 ln 2 * 0.8 = 10 + 1.5 * 0.6931472 * 0.8
        {10, 2, 1.5f, 0.8f, true, 10.8317766f},
        // 0 + 2 ln 0.5 * 1
        {0, 0.5f, 2, 1, true, -1.3862944f},
        // a factor of 1: no change
        {-3, 1, 2, 1, true, -3},
        // no sunshine: no change
        {7, 2, 1.5f, 0, true, 7},
        // 0.2 itself takes ln 0.2 to four decimals: 5 - 1.6094
        {5, 0.2f, 1, 1, true, 3.3906f},
        // just above: ln 0.2001 = -1.6089380
        {5, 0.2001f, 1, 1, true, 3.3910620f},
        // a shaded or averted cell in a step with sun: 2 + 1.5 (-1.6094) 0.8
        {2, 0, 1.5f, 0.8f, true, 0.06872f},
        // a step without sun: the air temperature
        {2, 0, 1.5f, 0.8f, false, 2},
    };
    for (const auto& k : cases)
        EXPECT_NEAR(CorrectedTemperature(k.ta, k.factor, k.spreading, k.sunshine, k.hadSun),
                    k.expected, 2e-6f)
            << k.ta << " " << k.factor << " " << k.hadSun;
}
