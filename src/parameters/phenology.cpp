/*
 * Advances the vegetation state of one cell by one day. Advance picks a rule by the record's
 * method; the rule adds the day's temperature-driven forcing, and in some methods chilling, to
 * running sums in CellState and fixes the start of vegetation once the forcing reaches a
 * threshold. Sums, threshold and start days carry over between calls, so days have to be fed one
 * by one and in order. Several resets fire only on an exact day number and are lost if that day is
 * skipped.
 */
#include "parameters/phenology.h"

#include <algorithm>
#include <cmath>

namespace phenology {

// Logistic curve towards 28.4, at half height (14.2) when T is 18.4 above Tb. It does not start
// from zero: just above Tb the rate is already about 0.91. The negated test also returns 0 for
// NaN.
float SigmoidRate(float T, float Tb) noexcept {
    if (!(T > Tb)) return 0;
    const float excess = T - Tb;
    return static_cast<float>(28.4 / (1.0 + std::exp(-0.185 * (excess - 18.4))));
}

float LinearRate(float T, float Tb, bool atBase) noexcept {
    const bool above = atBase ? T >= Tb : T > Tb;
    return above ? T - Tb : 0.0f;
}

// Triangle with 0 at o1, 1 at Tc and 0 again at o2, given o1 < Tc < o2. With -3, 5 and 10, Ta = 1
// gives 4 / 8 = 0.5 and Ta = 8 gives -2 / -5 = 0.4. The comparisons before each division also keep
// its divisor from being zero.
float ChillingUnits(float Ta, float o1, float Tc, float o2) noexcept {
    if (Ta <= o1) return 0;
    if (Ta <= Tc) return Ta < o2 ? (Ta - o1) / (Tc - o1) : 0.0f;
    return Ta < o2 ? (Ta - o2) / (Tc - o2) : 0.0f;
}

// Rises linearly from 0 at hReduDry to 1 at 150 and goes on above 1 beyond that. With hReduDry =
// 50, a value of 100 gives 0.5. A null pointer or NaN counts as no stress.
double StressTerm(const float* theta, float hReduDry) noexcept {
    if (theta == nullptr || !(*theta >= hReduDry)) return 0;
    return (static_cast<double>(*theta) - hReduDry) / (150.0 - hReduDry);
}

// Stress speeds up forcing: the rate is multiplied by 1 + stress * stressFactor. Sum 10, rate 4,
// stress 0.5 and factor 0.4 give 14.8. A factor of 0 or less switches the stress off.
float AddForcing(float sum, float rate, double stress, float stressFactor) noexcept {
    if (stressFactor > 0) {
        const float weight = static_cast<float>(stress) * stressFactor;
        return static_cast<float>(static_cast<double>(sum) +
                                  static_cast<double>(rate) * (static_cast<double>(weight) + 1.0));
    }
    return static_cast<float>(static_cast<double>(sum) + rate);
}

// Finds the first sample whose start is on or after d or still pending (0 or negative), else the
// last one before a nodata entry. Starts 100, 200, 300 give 2 for d = 150 and 3 for d = 350. The
// result is 1 even when n is 0, so an index still needs a range check.
int NextSample(const float* q, int n, int d, float nodata) noexcept {
    if (n < 1 || d <= q[1] || q[1] <= 0) return 1;
    int m = 1;
    while (m < n && q[m + 1] > nodata + 1) {
        ++m;
        if (d <= q[m] || q[m] <= 0) break;
    }
    return m;
}

float StartTimeOfSample(const LanduseTableEntry& record, int i, long shift) noexcept {
    const long day = record.GetJulDay(i);
    // A negative day is passed on unshifted; other days are kept at 1 or later, so day 10 with
    // shift -15 becomes 1.
    if (day < 0) return static_cast<float>(day);
    return static_cast<float>(std::max(1L, day + shift));
}

namespace {

int SampleCount(const LanduseTableEntry& R) noexcept {
    // Bounded by the list itself, whose position 0 is no sample. The cast precedes the subtraction
    // so that an empty list gives -1, then 0, instead of wrapping around.
    return std::max(0, std::min<int>(R.JulDaysCount, static_cast<int>(R.JulDays.size()) - 1));
}

// The start of vegetation on day d becomes sample m of q, and the sample
// after it keeps its offset from the start.
void RecordStart(const LanduseTableEntry& R, float* q, int m, int d) noexcept {
    const int n = SampleCount(R);
    if (m < 1 || m > n) return;
    q[m] = static_cast<float>(d);
    if (m + 1 <= n) q[m + 1] = static_cast<float>(d + R.GetJulDay(m + 1));
}

// Every sample of q back to its day as read.
void ResetStartTimes(const LanduseTableEntry& R, float* q) noexcept {
    const int n = SampleCount(R);
    for (int i = 1; i <= n; ++i) q[i] = StartTimeOfSample(R, i, 0);
}

void Method3(const LanduseTableEntry& R, const DayInput& in, CellState& s) noexcept {
    const int d = in.day;
    // A negative startDay means not started; after the start the sum stays frozen until the reset.
    if (s.startDay < 0 && d >= R.DP1_t1_dorm) {
        s.forcingSum = AddForcing(s.forcingSum, SigmoidRate(in.meanT, R.DP1_T_Bf), in.stress,
                                  R.StressFactorDynPhen);
        if (s.forcingSum > R.FStar) {
            s.startDay = static_cast<float>(d);
            if ((R.method == 4 || R.method == 6) && s.startTimes != nullptr)
                RecordStart(R, s.startTimes, NextSample(s.startTimes, SampleCount(R), d, in.nodata),
                            d);
        }
    }
    // The reset runs last, so a start found on this same day is discarded.
    if (d == R.JDReset_TStart) {
        s.forcingSum = 0;
        s.startDay = -1;
        if (s.leafFallDay != nullptr) *s.leafFallDay = 0;
        if (s.startTimes != nullptr) ResetStartTimes(R, s.startTimes);
    }
}

void Method4(const LanduseTableEntry& R, const DayInput& in, CellState& s) noexcept {
    const int d = in.day;
    // Uses the threshold stored on day DP2_t1_dorm - 1, the day before forcing begins.
    if (s.startDay < 0 && d >= R.DP2_t1_dorm) {
        s.forcingSum = AddForcing(s.forcingSum, SigmoidRate(in.meanT, R.DP2_T_Bf), in.stress,
                                  R.StressFactorDynPhen);
        if (s.forcingSum > s.threshold) s.startDay = static_cast<float>(d);
    }
    // The chilling season spans the turn of the year. With t0 = 244 and t1 = 32 the sum is cleared
    // on day 243, grows from 244 to year end and on days 1 to 31, and sets the threshold on day
    // 31, after that day's units are added.
    if (d >= R.DP2_t0_dorm || d < R.DP2_t1_dorm)
        s.chillingSum += ChillingUnits(in.meanT, R.DP2_Offset_1, R.DP2_T_Bc, R.DP2_Offset_2);
    if (d == R.JDReset_TStart) {
        s.forcingSum = 0;
        s.startDay = -1;
    }
    if (d == R.DP2_t0_dorm - 1) s.chillingSum = 0;
    if (d == R.DP2_t1_dorm - 1) s.threshold = R.DP2_Par_a * std::exp(R.DP2_Par_b * s.chillingSum);
}

// Each sample can have its own forcing threshold. A pending sample holds -1 in q, and q[0] keeps
// the threshold of the sample reached last.
void Method5(const LanduseTableEntry& R, const DayInput& in, CellState& s) noexcept {
    const int d = in.day;
    const int n = SampleCount(R);
    float* q = s.startTimes;
    int i = 1;
    if (q != nullptr) {
        i = NextSample(q, n, d, in.nodata);
        const float threshold = R.GetForcingThreshold(i);
        if (R.GetJulDay(i) <= d && threshold > 0) {
            // Reached on its own day at the latest.
            q[i] = static_cast<float>(R.GetJulDay(i));
            q[0] = threshold;
        }
    }
    s.forcingSum = AddForcing(s.forcingSum, LinearRate(in.meanT, R.DP1_T_Bf, false), in.stress,
                              R.StressFactorDynPhen);
    if (q != nullptr && q[i] < 0) {
        const float G = R.GetForcingThreshold(i);
        if (s.forcingSum >= G) {
            q[i] = static_cast<float>(d);
            q[0] = G;
        }
    }
    // Runs after the summing, so the forcing of day 1 is dropped. Samples with a negative
    // threshold take their tabulated day; the others become pending unless that day is 1 or
    // earlier.
    if (d == 1) {
        s.forcingSum = 0;
        if (q != nullptr) {
            q[0] = 0;
            for (int j = 1; j <= n; ++j) {
                if (R.GetForcingThreshold(j) < 0)
                    q[j] = StartTimeOfSample(R, j, 0);
                else
                    q[j] = R.GetJulDay(j) <= 1 ? static_cast<float>(R.GetJulDay(j)) : -1.0f;
            }
        }
    }
}

void Method6(const LanduseTableEntry& R, const DayInput& in, CellState& s) noexcept {
    const int d = in.day;
    const int n = SampleCount(R);
    float* q = s.startTimes;
    if (s.startDay < 0 && d >= R.DP4_t1_dorm) {
        const int m = q != nullptr ? NextSample(q, n, d, in.nodata) : 0;
        s.forcingSum = AddForcing(s.forcingSum, LinearRate(in.meanT, R.DP4_T1, true), in.stress,
                                  R.StressFactorDynPhen);
        if (s.forcingSum > s.threshold) {
            s.startDay = static_cast<float>(d);
            if (q != nullptr) RecordStart(R, q, m, d);
        }
    }
    if ((d >= R.DP4_t0_dorm || s.startDay < 0) && in.meanT <= R.DP4_T0) s.chillingSum += 1;
    if (d == R.JDReset_TStart) {
        s.forcingSum = 0;
        s.startDay = -1;
        if (s.leafFallDay != nullptr) *s.leafFallDay = 0;
        if (q != nullptr) ResetStartTimes(R, q);
    }
    if (d == R.DP4_t0_dorm - 1) s.chillingSum = 0;
    // Recomputed daily until the start, because cool days still count until then; the forcing test
    // above therefore sees the previous day's value. With a = 300, b = -50 and 20 chilling days it
    // is about 150. The guard avoids the logarithm of 0.
    if (d >= R.DP4_t1_dorm - 1 && s.startDay < 0)
        s.threshold =
            s.chillingSum > 0 ? R.DP4_Par_a + R.DP4_Par_b * std::log(s.chillingSum) : R.DP4_Par_a;

    // Leaf fall: five cool days in a row, or the day of sample DP4_SPSLF.
    if (s.leafFallDay == nullptr || s.coolDays == nullptr) return;
    // Leaf fall is sought only after the start, from DP4_t_xs1 on, and once until leafFallDay is
    // reset.
    if (!(d >= R.DP4_t_xs1 && *s.leafFallDay <= 0 && s.startDay > 0)) return;
    *s.coolDays = in.movingMeanT < R.DP4_T_xylstop ? *s.coolDays + 1 : 0.0f;
    const int j = R.DP4_SPSLF;
    const bool begins = *s.coolDays >= 5 || d >= R.GetJulDay(j);
    if (!begins) return;
    if (q != nullptr && j >= 1 && j <= n) {
        // Must precede the write to q[j], whose old value gives the distance to keep: with d =
        // 280, 290 and 310 become 280 and 300. Earlier samples that are unset, out of order or
        // later than d are then pulled to d - 1.
        if (j + 1 <= n) q[j + 1] = d + q[j + 1] - q[j];
        q[j] = static_cast<float>(d);
        for (int m = 1; m < j; ++m)
            if (q[m] > d || q[m] < 0 || q[m] < q[m - 1]) q[m] = static_cast<float>(d - 1);
    }
    *s.leafFallDay = static_cast<float>(d);
}

}  // namespace

void Advance(const LanduseTableEntry& R, const DayInput& in, CellState& cell) noexcept {
    // Methods 4 to 6 fall back to the rule of method 3 while phenologyActive is set, so their
    // records need the DP1 values, FStar and JDReset_TStart too.
    if (R.method == 3 || (R.method >= 3 && R.method <= 6 && R.phenologyActive != 0)) {
        Method3(R, in, cell);
        return;
    }
    switch (R.method) {
        case 4:
            Method4(R, in, cell);
            break;
        case 5:
            Method5(R, in, cell);
            break;
        case 6:
            Method6(R, in, cell);
            break;
        default:
            break;
    }
}

}  // namespace phenology
