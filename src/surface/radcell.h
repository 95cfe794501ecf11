#pragma once
// Arithmetic of the exposition correction: the sub-steps of a time step,
// the clear-sky radiation of a sub-step, the share of it that a sloped and
// oriented cell receives, and the air temperature corrected by exposition.
// Pure functions of their arguments, safe to call from parallel cell loops.
#include <algorithm>

// Number of sub-steps a step is split into: the number of splittings, none
// for a number below 1.
int SubStepCount(int splittings) noexcept;

// Midpoint (hours, local time) of sub-step k (0..count-1) of a step that
// ends at stepEnd and lasts stepHours, split into count equal sub-steps.
float SubStepMidpoint(float stepEnd, float stepHours, int count, int k) noexcept;

// The hour at which the sun position of a sub-step is taken: the middle of
// its sunlit part, from its midpoint, length, day fraction and the hours
// before sunrise.
double SunlitMidpoint(float midpoint, float length, float dayFraction,
                      float beforeSunrise) noexcept;

// The sun during one sub-step, in the terms the cell loop needs.
struct SubStepSun {
    double radiation = 0;  // clear-sky direct radiation of the sub-step, Wh/m2
    double cosZenith = 1;  // 1 at night
    double sinZenith = 0;
    double cosAzimuth = 1;  // azimuth clockwise from north
    double sinAzimuth = 0;
};

// Below this solar elevation (radians, about one degree) the sub-step
// receives no clear-sky radiation.
constexpr double kLowestSunElevation = 0.017;

// The sun of a sub-step of `length` hours of which dayFraction is sunlit,
// with the sun at azimuth and elevation (radians): radiation
// length * dayFraction * 1367 * 0.86^(0.9 / cos z). With the sun at or below
// kLowestSunElevation the radiation is 0 and the air-mass term is not
// evaluated (it has no value for cos z <= 0).
SubStepSun SunOfSubStep(float length, float dayFraction, double azimuth, double elevation) noexcept;

// The sun of a night sub-step: no radiation, cos z = 1.
inline SubStepSun NightSun() noexcept { return SubStepSun{}; }

// The orientation of a cell, computed once: cos s, sin s cos a and
// sin s sin a of slope angle s and aspect a (clockwise from north).
struct SlopeTerms {
    float cosSlope = 1;
    float sinSlopeCosAspect = 0;
    float sinSlopeSinAspect = 0;
};

// From slope angle and aspect in degrees.
SlopeTerms SlopeTermsOf(float slopeDegrees, float aspectDegrees) noexcept;

// Cosine of the angle between the sun and the normal of the cell surface:
// cos s cos z + cos(azimuth - aspect) sin z sin s.
inline double CosIncidence(const SlopeTerms& cell, const SubStepSun& sun) noexcept {
    return cell.cosSlope * sun.cosZenith +
           sun.sinZenith *
               (cell.sinSlopeCosAspect * sun.cosAzimuth + cell.sinSlopeSinAspect * sun.sinAzimuth);
}

// The radiation one cell receives in a sub-step: 0 when shaded or facing
// away from the sun; R min(cos i, 5 cos z) otherwise, with cos i = cos z (a
// horizontal cell) when the sky was overcast (sunshine duration below 0.1).
inline double ExposedRadiation(const SlopeTerms& cell, const SubStepSun& sun, bool shaded,
                               bool overcast) noexcept {
    if (shaded) return 0.0;
    double c = CosIncidence(cell, sun);
    if (!(c > 0)) return 0.0;
    // Under an overcast sky the light is diffuse: the cell counts as
    // horizontal.
    if (overcast) c = sun.cosZenith;
    // A steep slope facing a low sun receives at most five times what the
    // horizontal receives.
    return sun.radiation * std::min(c, 5.0 * sun.cosZenith);
}

// What a horizontal cell receives in a sub-step, the divisor of the factor.
inline double HorizontalRadiation(const SubStepSun& sun) noexcept {
    return sun.radiation * sun.cosZenith;
}

// A sunshine duration below this counts as an overcast sky.
constexpr float kOvercastSunshine = 0.1f;

// The exposition factor of a cell: its radiation over that of a horizontal
// surface, 0 when the horizontal surface received none.
inline float ExpositionFactor(float cellSum, float horizontalSum) noexcept {
    return horizontalSum > 0 ? cellSum / horizontalSum : 0.0f;
}

// Air temperature corrected by exposition: Ta + a ln(F) SD for a factor F
// above 0.2, else Ta + a ln(0.2) SD (ln 0.2 as -1.6094) when the step had
// sun, else Ta; a is the spreading factor, SD the sunshine duration.
float CorrectedTemperature(float airTemperature, float factor, float spreading, float sunshine,
                           bool stepHadSun) noexcept;
