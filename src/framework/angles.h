#pragma once
// Angle constants of the grid and station geometry.

constexpr double kHalfPi = 1.570796326795;
constexpr double kRadiansPerDegree = 0.017453292519944444;
