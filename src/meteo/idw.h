#pragma once
// Arithmetic of the station interpolation for one place: the rotation of
// the anisotropy frame, inverse distance weighting, the nearest station,
// the three-band elevation regression, and what the per-step driver does to
// a new value afterwards (scaling, limits, scenario). Pure functions over
// plain arrays and scalars, safe to call from any thread; the row kernels
// compute a run of cells with exactly the arithmetic of the one-place
// functions, laid out so that the compiler vectorises over the cells.
#include <cstdint>
#include <vector>

#include "framework/angles.h"
#include "meteo/missingvalue.h"

// --- rotation of the anisotropy frame ----------------------------------------

// Direction of an offset from the grid corner; straight north for dx 0 and
// dy > 0, straight south for dx 0 otherwise.
double CornerAngle(double dx, double dy);

struct RotatedPoint {
    double x = 0;
    double y = 0;
    double distance = 0;  // from the grid corner
};

// A station rotated by -slope about the corner (xll, yll), in double
// precision throughout.
RotatedPoint RotateStation(double x, double y, double xll, double yll, float slope);

// A cell coordinate pair rotated the same way: the offsets from the corner
// are taken in single precision, the result is stored as floats.
void RotateCell(float x, float y, float xll, float yll, float slope, float& xr, float& yr);

// A single place (the point interpolation): offsets in single precision and
// the distance rounded to single precision before the rotation.
void RotatePlace(float x, float y, float xll, float yll, float slope, double& xr, double& yr);

// Slope (radians, single precision) and ratio accepted for anisotropy:
// -90 to 90 degrees and 0 < ratio <= 1.
bool AnisotropySlopeInRange(float slopeRadians);
bool AnisotropyRatioInRange(float ratio);

// --- inverse distance weighting ----------------------------------------------

constexpr int kWeightInverseSquare = 2000;  // 1/d^2 from squared distances
constexpr int kWeightInverse = 1000;        // 1/d

// floor(idwWeight x 1000).
int IdwWeightCode(float idwWeight);

// The weighting of a variable with the search radius in the form each
// weight code compares it: the squared bound for 1/d^2, the plain bound for
// the others.
struct IdwParameters {
    int weightCode = kWeightInverseSquare;
    double exponent = 2;
    double radius = 0;
    double radiusSquared = 0;
};

// maxDistanceHeld is the maximum distance as the variable holds it: squared
// at reading when idwWeight is exactly 2, as read otherwise. A weight just
// above 2 selects 1/d^2 too; its radius is then squared here, so that every
// weight compares the same distance.
IdwParameters MakeIdwParameters(float idwWeight, float maxDistanceHeld);

// Weight of a station at squared distance q from the place; 0 beyond the
// search radius. A station at the place itself counts at distance 1.
double IdwWeight(double q, const IdwParameters& p);

// The stations of one file: arrays 1..count (element 0 unused).
struct StationView {
    int count = 0;
    const double* x = nullptr;
    const double* y = nullptr;
    const double* value = nullptr;
};

// Inverse distance value at (x, y). `ratio` shrinks the x difference (the
// anisotropy ratio in the rotated frame, 1 for plain weighting). work[1..N]
// receives the weights (0 for missing stations and stations beyond the
// radius). The missing marker when no valid station lies within the radius.
float InverseDistanceValue(const StationView& s, float nodataValue, const IdwParameters& p,
                           double ratio, double* work, double x, double y);

// Value of the nearest station with a valid value at (x, y); ties go to the
// later station. work[j] receives the squared distance of every valid
// station j. The missing marker when no station is valid.
float NearestStationValue(const StationView& s, float nodataValue, double* work, double x,
                          double y);

// The valid stations of the current record in file order, gathered once per
// step so that the row kernels skip missing stations without a test.
struct ValidStations {
    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> value;
    std::vector<int> number;  // the station's number 1..N in its file
    int count() const { return static_cast<int>(value.size()); }
};
void CollectValidStations(const StationView& s, float nodataValue, ValidStations& out);

// Inverse distance values of n places (xs[i], ys[i]) into out[0..n-1], equal
// bit for bit to InverseDistanceValue at each place.
void InverseDistanceRow(const ValidStations& s, const IdwParameters& p, double ratio,
                        float nodataValue, const float* xs, const float* ys, int n, float* out);

// The weights of all stations 1..N of a file at n places, as IdwWeight
// gives them: w[(j - 1) n + i] for station j and place i. They depend on the
// geometry alone and can be kept from step to step where the weight needs
// a power function.
void StationWeightsRow(const StationView& s, const IdwParameters& p, double ratio, const float* xs,
                       const float* ys, int n, double* w);

// Inverse distance values of n places from weights kept by
// StationWeightsRow, the valid stations of the step taking part; equal bit
// for bit to InverseDistanceRow.
void InverseDistanceFromWeights(const ValidStations& s, const double* w, int n, float nodataValue,
                                float* out);

// Nearest-station values of n places into out[0..n-1], equal to
// NearestStationValue at each place. best is a scratch array of n elements.
void NearestStationRow(const ValidStations& s, float nodataValue, const float* xs, const float* ys,
                       int n, float* best, float* out);

// --- elevation bands -----------------------------------------------------------

// One regression set: intercepts a[1..3], gradients b[1..3] of the bands
// below h1, between h1 and h2 and above h2, and the trend plane
// c0 + cx x + cy y (absent when c0 is missing). Element 0 is carried along.
struct RegressionSet {
    float a[4] = {0, 0, 0, 0};
    float b[4] = {0, 0, 0, 0};
    float h1 = 0;
    float h2 = 0;
    float c0 = 0;
    float cx = 0;
    float cy = 0;
};

// Band of elevation z: 3 above h2, else 1 below h1, else 2.
int RegressionBand(float h1, float h2, double z);

// Value of the set at (x, y) and elevation z. Missing when a1 or b1 is
// missing. A band whose intercept or gradient is missing takes the next
// lower band, so a set fitted with fewer bands never yields a value made of
// missing markers.
float RegressionValue(const RegressionSet& set, float nodataValue, double x, double y, double z);

// Methods combining the regression r with the inverse distance value i:
// (1 - fraction) r + fraction i when both are valid, else the valid one,
// else i.
float CombineRegressionIdw(float r, float i, float fraction, float nodataValue);

// --- what follows a new value --------------------------------------------------

struct ResultRules {
    float nodataValue = 9999;
    float scalingFactor = 1;
    float lowerLimit = 0;
    float lowerReplacement = 0;
    float upperLimit = 0;
    float upperReplacement = 0;
};

// Scaling, then the limits: below the lower limit the lower replacement,
// otherwise above the upper limit the upper replacement. The missing marker
// passes untouched.
float ScaleAndLimit(float value, const ResultRules& rules);

// Scenario methods 1 and 6 add, the others multiply.
inline bool ScenarioIsAdditive(int scenarioMethod) {
    return scenarioMethod == 1 || scenarioMethod == 6;
}
inline bool ScenarioUsesGrids(int scenarioMethod) {
    return scenarioMethod == 5 || scenarioMethod == 6;
}
// Whether the scenario changes anything: a table without rows has no
// value for any place and leaves every cell unchanged.
inline bool ScenarioChangesValues(int scenarioMethod, int scenarioCount) {
    return ScenarioUsesGrids(scenarioMethod) || scenarioCount > 0;
}

// The scenario applied to a value; the missing marker passes untouched.
float ApplyScenario(float value, float change, bool additive, float nodataValue);

// Column 15 of the table row nearest to (x, y) (columns 1 and 2 hold the
// row's point) by the squared distance in single precision, ties to the
// later row; 0 without rows. table[1..rows][1..15].
float ScenarioTableValue(float* const* table, int rows, double x, double y);

// The value of a day from the twelve monthly values of a table row
// (columns 3 = January .. 14 = December of row[]), linear between the
// middles of the months (between day 15 and 16). monthDays[1..12].
float ScenarioDayValue(const float* row, int64_t day, int64_t month, const int* monthDays);

// What a basin cell holds at the end of a step. A new value (the missing
// marker included) goes through scaling, limits and, when applyScenario,
// the scenario change; a cell without a new value keeps its previous final
// value, which has been through them already.
float FinalCellValue(bool hasNewValue, float newValue, float previous, const ResultRules& rules,
                     bool applyScenario, float change, bool additive);

// Scratch arrays of one thread of the row loop, one element per column,
// allocated once for the grid width.
struct RowWorkspace {
    std::vector<float> idw;
    std::vector<float> nearest;
    std::vector<float> best;
    std::vector<double> stations;  // one entry per station (the mesh fallback)
    void Size(int ncols) {
        const std::size_t n = static_cast<std::size_t>(ncols) + 1;
        if (idw.size() < n) idw.assign(n, 0.0f);
        if (nearest.size() < n) nearest.assign(n, 0.0f);
        if (best.size() < n) best.assign(n, 0.0f);
    }
};
