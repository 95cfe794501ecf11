/*
 * Finds the sun of each equal sub-step of a time step and corrects air temperature by a cell's
 * exposition factor. The sub-step count comes first; each midpoint then yields the hour in the
 * middle of its sunlit part, and the sun's angles at that hour yield the radiation. Slope terms
 * depend on the cell alone, so one set serves all sub-steps.
 */
#include "surface/radcell.h"

#include <cmath>

#include "framework/teilmod.h"  // solar::kPi

int SubStepCount(int splittings) noexcept { return splittings < 1 ? 0 : splittings; }

// The count divides, so it must be at least 1. A 1 h step ending at 12 in 4 sub-steps starts at 12
// - 0.875 = 11.125, and k = 3 gives 11.875.
float SubStepMidpoint(float stepEnd, float stepHours, int count, int k) noexcept {
    const float length = stepHours / static_cast<float>(count);
    const float first = stepEnd - stepHours * (1.0f - 0.5f / static_cast<float>(count));
    return first + static_cast<float>(k) * length;
}

double SunlitMidpoint(float midpoint, float length, float dayFraction,
                      float beforeSunrise) noexcept {
    // For a sub-step from 6 to 7 with sunrise at 6.4: 6.5 + 0.5 x (0.6 - 1) + 0.4 = 6.7, the
    // middle of 6.4 to 7.
    return static_cast<double>(midpoint) +
           static_cast<double>(length) / 2.0 * (static_cast<double>(dayFraction) - 1.0) +
           static_cast<double>(beforeSunrise);
}

SubStepSun SunOfSubStep(float length, float dayFraction, double azimuth,
                        double elevation) noexcept {
    SubStepSun s;
    const double zenith = solar::kPi / 2.0 - elevation;
    s.cosZenith = std::cos(zenith);
    s.sinZenith = std::sin(zenith);
    s.cosAzimuth = std::cos(azimuth);
    s.sinAzimuth = std::sin(azimuth);
    // Only a sun clearly above the horizon has an air mass: 0.9 / cos z
    // grows without bound towards the horizon and has no meaning below it.
    if (elevation > kLowestSunElevation)
        s.radiation = static_cast<double>(length) * static_cast<double>(dayFraction) * 1367.0 *
                      std::pow(0.86, 0.9 / s.cosZenith);
    return s;
}

SlopeTerms SlopeTermsOf(float slopeDegrees, float aspectDegrees) noexcept {
    const double s = static_cast<double>(slopeDegrees) * solar::kPi / 180.0;
    const double a = static_cast<double>(aspectDegrees) * solar::kPi / 180.0;
    SlopeTerms t;
    t.cosSlope = static_cast<float>(std::cos(s));
    t.sinSlopeCosAspect = static_cast<float>(std::sin(s) * std::cos(a));
    t.sinSlopeSinAspect = static_cast<float>(std::sin(s) * std::sin(a));
    return t;
}

float CorrectedTemperature(float airTemperature, float factor, float spreading, float sunshine,
                           bool stepHadSun) noexcept {
    const double a = spreading;
    const double sd = sunshine;
    // The floor keeps a factor of 0 out of the logarithm. As ln 0.2 is about -1.6094, a step with
    // sun has no jump at 0.2.
    if (factor > 0.2f)
        return static_cast<float>(airTemperature + a * std::log(static_cast<double>(factor)) * sd);
    if (stepHadSun) return static_cast<float>(airTemperature + a * -1.6094 * sd);
    return airTemperature;
}
