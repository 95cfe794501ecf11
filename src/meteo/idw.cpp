/*
 * Turns station values into values at grid places, by inverse distance weighting, by the nearest
 * station or by a regression on height, then scales and limits them and applies a scenario change.
 * The rotation functions turn stations and places about the same corner, so that a ratio applied
 * to x makes distance depend on direction. The row functions take the list filled by
 * CollectValidStations and repeat the arithmetic of the single-place functions, so a change to one
 * form has to be made in the other. Nothing is kept between calls; work arrays come from the
 * caller.
 */
#include "meteo/idw.h"

#include <algorithm>
#include <cmath>

// The row kernels are built for AVX2 as well where the processor has it;
// every operation they use is exactly rounded, so both builds give the same
// bits.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_ADDRESS__)
#define ZELBO_ROW_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define ZELBO_ROW_KERNEL
#endif

// A point on the corner itself (dx and dy both 0) gets the negative angle. The rotations below
// multiply by a distance of 0 there, so the choice has no effect on them.
double CornerAngle(double dx, double dy) {
    if (dx == 0) return dy > 0 ? kHalfPi11 : -kHalfPi11;
    return std::atan2(dy, dx);
}

// Goes through polar form: the distance to the corner is kept and the angle reduced by the slope,
// a clockwise turn for a positive slope. With the corner at 0, 0 and a slope of a quarter turn,
// the point (0, 2) lands on (2, 0), apart from rounding.
RotatedPoint RotateStation(double x, double y, double xll, double yll, float slope) {
    const double dx = x - xll;
    const double dy = y - yll;
    RotatedPoint r;
    r.distance = std::sqrt(dx * dx + dy * dy);
    const double theta = CornerAngle(dx, dy) - static_cast<double>(slope);
    r.x = xll + r.distance * std::cos(theta);
    r.y = yll + r.distance * std::sin(theta);
    return r;
}

// The same turn as RotateStation, but the offsets are formed in single precision and the result is
// rounded to it. The three rotations can therefore differ in the last digits and are not
// interchangeable where results must repeat exactly.
void RotateCell(float x, float y, float xll, float yll, float slope, float& xr, float& yr) {
    const float dx = x - xll;
    const float dy = y - yll;
    const double d = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
    const double theta = CornerAngle(dx, dy) - static_cast<double>(slope);
    xr = static_cast<float>(xll + d * std::cos(theta));
    yr = static_cast<float>(yll + d * std::sin(theta));
}

void RotatePlace(float x, float y, float xll, float yll, float slope, double& xr, double& yr) {
    const float dx = x - xll;
    const float dy = y - yll;
    // Unlike in RotateCell, the distance is rounded to single precision here, while the rotated
    // place stays in double.
    const float r =
        static_cast<float>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
    const double theta = CornerAngle(dx, dy) - static_cast<double>(slope);
    xr = xll + r * std::cos(theta);
    yr = yll + r * std::sin(theta);
}

bool AnisotropySlopeInRange(float slopeRadians) {
    // Compared in the precision the slope is held in, so that 90 degrees,
    // whose radians round up in single precision, still counts as 90.
    const float limit = static_cast<float>(kHalfPi11);
    // Both ends are accepted; NaN fails the comparisons and is out of range.
    return slopeRadians >= -limit && slopeRadians <= limit;
}

// Zero is refused and 1 accepted; NaN is refused as well.
bool AnisotropyRatioInRange(float ratio) { return ratio > 0 && ratio <= 1; }

// The weight in whole thousandths, rounded down: 1.5 gives 1500, and 2.0 and 2.0005 both give
// 2000.
int IdwWeightCode(float idwWeight) {
    // The product of a float and 1000 is exact in double precision.
    return static_cast<int>(std::floor(static_cast<double>(idwWeight) * 1000.0));
}

// The enumerators' own values are weight codes. A code that matches neither of the two special
// forms takes the general power.
IdwWeighting IdwWeightingOf(int weightCode) {
    if (weightCode == static_cast<int>(IdwWeighting::inverseSquare))
        return IdwWeighting::inverseSquare;
    if (weightCode == static_cast<int>(IdwWeighting::inverse)) return IdwWeighting::inverse;
    return IdwWeighting::power;
}

IdwParameters MakeIdwParameters(float idwWeight, float maxDistanceHeld) {
    IdwParameters p;
    p.weighting = IdwWeightingOf(IdwWeightCode(idwWeight));
    p.exponent = idwWeight;
    // With a weight of exactly 2 the distance is held already squared: 10000 means a radius of
    // 100. With another weight it is the plain distance, so 100 gives a squared radius of 10000.
    // The test is on the weight and not on its code, so 2.0005 counts as unsquared although it
    // shares the code of 2.
    if (idwWeight == 2.0f) {
        p.radiusSquared = maxDistanceHeld;
        p.radius = std::sqrt(static_cast<double>(maxDistanceHeld));
    } else {
        p.radius = maxDistanceHeld;
        p.radiusSquared = static_cast<double>(maxDistanceHeld) * maxDistanceHeld;
    }
    return p;
}

// Takes the squared distance q and gives 0 beyond the radius, the radius itself still counting.
// For q = 4 inside the radius the weight is 0.25 for the inverse square, 0.5 for the inverse and
// 0.125 for an exponent of 3. A station exactly at the place is treated as one unit away, which
// avoids the division by zero; that distance of 1 is then held against the radius too.
double IdwWeight(double q, const IdwParameters& p) {
    if (p.weighting == IdwWeighting::inverseSquare) {
        if (q == 0) q = 1;
        return q <= p.radiusSquared ? 1.0 / q : 0.0;
    }
    if (p.weighting == IdwWeighting::inverse) {
        const double d = q == 0 ? 1.0 : std::sqrt(q);
        return d <= p.radius ? 1.0 / d : 0.0;
    }
    const double d = q <= 0 ? 1.0 : std::sqrt(q);
    return d <= p.radius ? std::pow(d, -p.exponent) : 0.0;
}

// The array work is indexed like the stations, so it needs room for s.count + 1 values. Two
// stations at distances 1 and 2 with values 10 and 20, ratio 1 and inverse square weights give (10
// + 5) / 1.25 = 12.
float InverseDistanceValue(const StationView& s, float nodataValue, const IdwParameters& p,
                           double ratio, double* work, double x, double y) {
    float sum = 0;
    for (int j = 1; j <= s.count; ++j) {
        if (!IsValidValue(s.value[j], nodataValue)) {
            work[j] = 0;
            continue;
        }
        // Only the x part is scaled: a ratio of 0.5 makes a station 10 units away along x count as
        // 5 away, while one along y stays at 10.
        const double dx = (s.x[j] - x) * ratio;
        const double dy = s.y[j] - y;
        const double w = IdwWeight(dx * dx + dy * dy, p);
        work[j] = w;
        // The running sum is rounded to single precision after every station. The row functions
        // repeat this rounding in the same station order; summing in double or reordering would
        // change the last bits.
        sum = static_cast<float>(sum + w);
    }
    // Weights are not negative, so a sum of 0 means that no valid station contributed, be it for
    // want of values or of stations within the radius.
    if (sum == 0) return MissingMarker(nodataValue);
    double weighted = 0;
    for (int j = 1; j <= s.count; ++j)
        if (work[j] > 0) weighted += work[j] * s.value[j];
    return static_cast<float>(weighted / sum);
}

// Entries of work are written for valid stations only; those of the others keep what they held
// before.
float NearestStationValue(const StationView& s, float nodataValue, double* work, double x,
                          double y) {
    float best = 1e20f;
    float result = MissingMarker(nodataValue);
    for (int j = 1; j <= s.count; ++j) {
        if (!IsValidValue(s.value[j], nodataValue)) continue;
        const double dx = s.x[j] - x;
        const double dy = s.y[j] - y;
        const double q = dx * dx + dy * dy;
        work[j] = q;
        // At equal distance the later station wins. As best is held in single precision, a squared
        // distance such as 16777217 is kept as 16777216, and a second station at that same
        // distance then does not replace the first.
        if (q <= best) {
            best = static_cast<float>(q);
            result = static_cast<float>(s.value[j]);
        }
    }
    return result;
}

// Keeps the order of the stations, which the rounding of the weight sums depends on. The original
// number, counted from 1, is kept beside each one because InverseDistanceFromWeights needs it to
// find the station's row of weights. Clearing the vectors keeps their capacity, so a reused list
// seldom allocates.
void CollectValidStations(const StationView& s, float nodataValue, ValidStations& out) {
    out.x.clear();
    out.y.clear();
    out.value.clear();
    out.number.clear();
    for (int j = 1; j <= s.count; ++j) {
        if (!IsValidValue(s.value[j], nodataValue)) continue;
        out.x.push_back(s.x[j]);
        out.y.push_back(s.y[j]);
        out.value.push_back(s.value[j]);
        out.number.push_back(j);
    }
}

// Fills s.count rows of n weights each, with stations of missing value included. The weights
// depend on positions and parameters alone, so they stay usable when only the station values
// change.
void StationWeightsRow(const StationView& s, const IdwParameters& p, double ratio, const float* xs,
                       const float* ys, int n, double* w) {
    for (int j = 1; j <= s.count; ++j) {
        // Widened before multiplying, so that a large table does not overflow int. With n = 100
        // the weights of station 3 begin at 200.
        double* row = w + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(n);
        for (int i = 0; i < n; ++i) {
            const double dx = (s.x[j] - xs[i]) * ratio;
            const double dy = s.y[j] - ys[i];
            row[i] = IdwWeight(dx * dx + dy * dy, p);
        }
    }
}

namespace {

// Places are computed in blocks small enough for the block's sums to stay
// in registers while every station is added.
constexpr int kBlock = 16;

// One station's contribution to the places of a block, for one weight
// code. The sum of the weights is rounded to single precision after each
// station, as at a single place; the stations come in file order, so every
// place sees the same sequence of operations as InverseDistanceValue.
// Quotients and roots are formed for every place and then selected, which
// keeps the loop free of branches.
template <IdwWeighting W, int Length>
[[gnu::always_inline]] inline void AddStation(double sx, double sy, double v, double ratio,
                                              const IdwParameters& p, const double* xs,
                                              const double* ys, int n, float* sums,
                                              double* weighted) {
    // A positive Length fixes the number of passes at compile time, so the compiler can unroll the
    // loop fully; Length 0 takes the count from n.
    const int count = Length > 0 ? Length : n;
    for (int i = 0; i < count; ++i) {
        const double dx = (sx - xs[i]) * ratio;
        const double dy = sy - ys[i];
        const double q = dx * dx + dy * dy;
        double w;
        if constexpr (W == IdwWeighting::inverseSquare) {
            // q + 1 is 1 exactly where q is 0; a numerator of 0 gives the
            // weight 0 beyond the radius.
            const double qq = q + static_cast<double>(q == 0);
            w = static_cast<double>(qq <= p.radiusSquared) / qq;
        } else if constexpr (W == IdwWeighting::inverse) {
            const double root = std::sqrt(q);
            // Where q is 0 the root is 0 as well, and adding 1 gives the same distance of 1 that
            // IdwWeight uses.
            const double d = root + static_cast<double>(q == 0);
            w = static_cast<double>(d <= p.radius) / d;
        } else {
            const double d = q <= 0 ? 1.0 : std::sqrt(q);
            w = d <= p.radius ? std::pow(d, -p.exponent) : 0.0;
        }
        sums[i] = static_cast<float>(sums[i] + w);
        // A weight of 0 adds nothing for a finite value, so no test is needed here, although
        // InverseDistanceValue skips such stations.
        weighted[i] += w * v;
    }
}

template <IdwWeighting W, int Length>
[[gnu::always_inline]] inline void InverseDistanceBlock(const ValidStations& s,
                                                        const IdwParameters& p, double ratio,
                                                        float marker, const float* xs,
                                                        const float* ys, int n, float* out) {
    double px[kBlock], py[kBlock], weighted[kBlock];
    float sums[kBlock];
    // With Length 0, n must not exceed kBlock, the size of the local arrays.
    const int count = Length > 0 ? Length : n;
    for (int i = 0; i < count; ++i) {
        px[i] = xs[i];
        py[i] = ys[i];
        weighted[i] = 0;
        sums[i] = 0;
    }
    const int m = s.count();
    for (int j = 0; j < m; ++j)
        AddStation<W, Length>(s.x[std::size_t(j)], s.y[std::size_t(j)], s.value[std::size_t(j)],
                              ratio, p, px, py, n, sums, weighted);
    for (int i = 0; i < count; ++i)
        out[i] = sums[i] == 0 ? marker : static_cast<float>(weighted[i] / sums[i]);
}

template <IdwWeighting W>
[[gnu::always_inline]] inline void InverseDistanceRowFor(const ValidStations& s,
                                                         const IdwParameters& p, double ratio,
                                                         float marker, const float* xs,
                                                         const float* ys, int n, float* out) {
    // Full blocks first, then the rest in one shorter block: n = 37 gives blocks at 0 and 16 and a
    // last one of 5 places at 32.
    int i = 0;
    for (; i + kBlock <= n; i += kBlock)
        InverseDistanceBlock<W, kBlock>(s, p, ratio, marker, xs + i, ys + i, kBlock, out + i);
    if (i < n) InverseDistanceBlock<W, 0>(s, p, ratio, marker, xs + i, ys + i, n - i, out + i);
}

}  // namespace

// The weighting is chosen once for the row, which keeps the choice out of the inner loops. The
// helpers are forced inline so that their loops are compiled for the instruction set of each
// clone.
ZELBO_ROW_KERNEL
void InverseDistanceRow(const ValidStations& s, const IdwParameters& p, double ratio,
                        float nodataValue, const float* xs, const float* ys, int n, float* out) {
    const float marker = MissingMarker(nodataValue);
    if (p.weighting == IdwWeighting::inverseSquare)
        InverseDistanceRowFor<IdwWeighting::inverseSquare>(s, p, ratio, marker, xs, ys, n, out);
    else if (p.weighting == IdwWeighting::inverse)
        InverseDistanceRowFor<IdwWeighting::inverse>(s, p, ratio, marker, xs, ys, n, out);
    else
        InverseDistanceRowFor<IdwWeighting::power>(s, p, ratio, marker, xs, ys, n, out);
}

// Gives the values of InverseDistanceRow from weights already stored. They must come from
// StationWeightsRow with the same n and the full station list that s was collected from, because
// the rows are found by station number.
ZELBO_ROW_KERNEL
void InverseDistanceFromWeights(const ValidStations& s, const double* w, int n, float nodataValue,
                                float* out) {
    const float marker = MissingMarker(nodataValue);
    const int m = s.count();
    for (int i0 = 0; i0 < n; i0 += kBlock) {
        const int count = std::min(kBlock, n - i0);
        double weighted[kBlock];
        float sums[kBlock];
        for (int i = 0; i < count; ++i) {
            weighted[i] = 0;
            sums[i] = 0;
        }
        for (int k = 0; k < m; ++k) {
            // The row starts at (number - 1) * n, and i0 moves on to the block: station 3 with n =
            // 40 and i0 = 16 reads from 96.
            const double* row = w +
                                static_cast<std::size_t>(s.number[std::size_t(k)] - 1) *
                                    static_cast<std::size_t>(n) +
                                i0;
            const double v = s.value[std::size_t(k)];
            for (int i = 0; i < count; ++i) {
                sums[i] = static_cast<float>(sums[i] + row[i]);
                weighted[i] += row[i] * v;
            }
        }
        for (int i = 0; i < count; ++i)
            out[i0 + i] = sums[i] == 0 ? marker : static_cast<float>(weighted[i] / sums[i]);
    }
}

// The search of NearestStationValue with the loops exchanged: stations outside, places inside. The
// caller provides best with room for n values, and it holds each place's smallest squared distance
// so far.
ZELBO_ROW_KERNEL
void NearestStationRow(const ValidStations& s, float nodataValue, const float* xs, const float* ys,
                       int n, float* best, float* out) {
    const float marker = MissingMarker(nodataValue);
    for (int i = 0; i < n; ++i) {
        best[i] = 1e20f;
        out[i] = marker;
    }
    const int m = s.count();
    for (int j = 0; j < m; ++j) {
        const double sx = s.x[std::size_t(j)];
        const double sy = s.y[std::size_t(j)];
        const float v = static_cast<float>(s.value[std::size_t(j)]);
        for (int i = 0; i < n; ++i) {
            const double dx = sx - xs[i];
            const double dy = sy - ys[i];
            const double q = dx * dx + dy * dy;
            const float rounded = static_cast<float>(q);
            const float b = best[i];
            const float o = out[i];
            // The unrounded q is compared with the rounded best, as at a single place, so that
            // ties fall the same way. Both outcomes are then selected without a branch, which lets
            // the loop be vectorised.
            const bool nearer = q <= b;
            best[i] = nearer ? rounded : b;
            out[i] = nearer ? v : o;
        }
    }
}

// Both limits belong to the middle band: with 500 and 1000, heights of 500 and 1000 give 2, 499
// gives 1 and 1001 gives 3.
int RegressionBand(float h1, float h2, double z) {
    if (z > h2) return 3;
    if (z < h1) return 1;
    return 2;
}

float RegressionValue(const RegressionSet& set, float nodataValue, double x, double y, double z) {
    if (!IsValidValue(set.a[1], nodataValue) || !IsValidValue(set.b[1], nodataValue))
        return MissingMarker(nodataValue);
    int k = RegressionBand(set.h1, set.h2, z);
    // A band lacking a coefficient falls back to the next lower one. The check of band 1 above
    // guarantees that the search ends on a valid pair.
    while (k > 1 && (!IsValidValue(set.a[k], nodataValue) || !IsValidValue(set.b[k], nodataValue)))
        --k;
    const double a = set.a[k];
    const double b = set.b[k];
    // Without a valid c0 there is no plane, and the band's own line is used.
    if (!IsValidValue(set.c0, nodataValue)) return static_cast<float>(a + b * z);
    // The plane takes the place of the first intercept; the other bands
    // keep their offset from it.
    const double t = static_cast<double>(set.c0) + static_cast<double>(set.cx) * x +
                     static_cast<double>(set.cy) * y;
    if (k == 1) return static_cast<float>(t + b * z);
    // With t = 11, a[1] = 10, a = 12, b = -0.01 and z = 600 this is 11 - 10 + 12 - 6 = 7: the band
    // keeps its offset of 2 from the first intercept.
    return static_cast<float>(t - static_cast<double>(set.a[1]) + a + b * z);
}

// The fraction is the share of i: r = 10, i = 20 and 0.25 give 12.5. If one value is missing the
// other counts in full, whatever the fraction; if both are, the missing i is returned.
float CombineRegressionIdw(float r, float i, float fraction, float nodataValue) {
    const bool rValid = IsValidValue(r, nodataValue);
    const bool iValid = IsValidValue(i, nodataValue);
    if (rValid && iValid) return (1.0f - fraction) * r + fraction * i;
    if (rValid) return r;
    return i;
}

// The limits apply to the scaled value, and a value equal to a limit stays. A replacement is taken
// as it is, without being held against the other limit.
float ScaleAndLimit(float value, const ResultRules& rules) {
    if (!IsValidValue(value, rules.nodataValue)) return value;
    float v = value * rules.scalingFactor;
    if (v < rules.lowerLimit)
        v = rules.lowerReplacement;
    else if (v > rules.upperLimit)
        v = rules.upperReplacement;
    return v;
}

// A change of 2 turns 10 into 12 when additive and into 20 as a factor. A missing value stays
// untouched, since arithmetic would make it look valid.
float ApplyScenario(float value, float change, bool additive, float nodataValue) {
    if (!IsValidValue(value, nodataValue)) return value;
    return additive ? value + change : value * change;
}

// Takes column 15 of the row nearest to x, y, with rows counted from 1 and the coordinates in
// columns 1 and 2. Of equally near rows the last one wins; without any row the result is 0.
float ScenarioTableValue(float* const* table, int rows, double x, double y) {
    float best = 1e15f;
    float result = 0;
    for (int k = 1; k <= rows; ++k) {
        const double dx = x - table[k][1];
        const double dy = y - table[k][2];
        const float q = static_cast<float>(dx * dx + dy * dy);
        if (q <= best) {
            best = q;
            result = table[k][15];
        }
    }
    return result;
}

// Interpolates linearly between neighbouring monthly values, which lie at positions 3 (January) to
// 14 (December) of the row. The two shares add up to 1 in either half of the month.
float ScenarioDayValue(const float* row, int64_t day, int64_t month, const int* monthDays) {
    const float d = static_cast<float>(day);
    const int m = static_cast<int>(month);
    if (day > 15) {
        const float L = static_cast<float>(monthDays[m]);
        // On day 20 of a month of 30 days the next month has 5/30 and the current one 25/30. The
        // remainder takes December on to January at position 3.
        return (d - 15.0f) / L * row[3 + (m % 12)] + (L - d + 15.0f) / L * row[2 + m];
    }
    // In the first half the length of the previous month counts, with December before January. On
    // day 10 after a month of 30 days the shares are 24/30 for the current and 6/30 for the
    // previous month.
    const int previous = m == 1 ? 12 : m - 1;
    const float L = static_cast<float>(monthDays[previous]);
    return (d + L - 16.0f) / L * row[2 + m] + (16.0f - d) / L * row[2 + previous];
}

float FinalCellValue(bool hasNewValue, float newValue, float previous, const ResultRules& rules,
                     bool applyScenario, float change, bool additive) {
    // The previous value is returned as it stands, so it is not scaled or changed a second time.
    if (!hasNewValue) return previous;
    float v = ScaleAndLimit(newValue, rules);
    // Applied after the limits, so the change may carry a value beyond them. A replacement equal
    // to the missing value is left alone by ApplyScenario.
    if (applyScenario) v = ApplyScenario(v, change, additive, rules.nodataValue);
    return v;
}
