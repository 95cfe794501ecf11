#pragma once
// The elevation regression fitted to the station values of one step: a
// straight line over elevation for the stations up to the lower inversion
// height and one for the stations above it, joined at their intersection
// or through a transition band up to the upper inversion height, and a
// trend plane over x and y through the residuals. Pure functions.
#include "meteo/idw.h"  // RegressionSet

// The fit parameters of a variable and its nodata magnitude N (missing
// parameters are marked -1 - N).
struct ElevationFitParameters {
    float lowerInversion = 0;
    float upperInversion = 0;
    float tolerance = 0;
    float clusterRange = 0;
    int overlap = 0;
    float nodataValue = 9999;
};

// The current values of one station file with the altitudes and the
// unrotated coordinates, positions 1..count.
struct FitStations {
    int count = 0;
    const double* value = nullptr;
    const double* altitude = nullptr;
    const double* x = nullptr;
    const double* y = nullptr;
};

// Fits the set to the stations whose value is above -N. Without such a
// station every parameter is missing. Degenerate data never divide by
// zero: a group whose stations share one altitude counts as its mean point,
// a single point lying at the lower inversion height adds no band of its
// own, a transition band of no height takes the lower band, and stations
// on one line (or fewer than four) give no plane.
RegressionSet FitElevationBands(const FitStations& s, const ElevationFitParameters& p);

// Determinant of the 3 x 3 matrix with the columns c1, c2, c3.
double Determinant3(const double* c1, const double* c2, const double* c3);
