#pragma once
// Angle constants. Two rounded values of pi are in use, and stored results
// and their tests depend on each, so both keep their digits and their names
// say which: kPi9 (3.141592653) is the pi of the submodels' sun geometry,
// kPi11 (3.14159265359) the pi of the station directions and meshes, the
// anisotropy, slope and aspect and the limits of the solar azimuth. kPi is
// pi to double precision.
#include <numbers>

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kPi9 = 3.141592653;
inline constexpr double kPi11 = 3.14159265359;

inline constexpr double kDegreesPerRadian9 = 180.0 / kPi9;
inline constexpr double kHalfPi11 = kPi11 / 2.0;
inline constexpr double kTwoPi11 = 2.0 * kPi11;
inline constexpr double kRadiansPerDegree11 = kPi11 / 180.0;
inline constexpr double kDegreesPerRadian11 = 180.0 / kPi11;
// pi / 2 to seven places, in the transition weight of the regression regions.
inline constexpr double kHalfPi7 = 1.5707963;

// The derived values are the very doubles of the figures written elsewhere.
static_assert(kDegreesPerRadian9 == 57.29577952383886);
static_assert(kHalfPi11 == 1.570796326795);
static_assert(kTwoPi11 == 6.28318530718);
static_assert(kRadiansPerDegree11 == 0.017453292519944444);
static_assert(kDegreesPerRadian11 == 57.29577951307855);
