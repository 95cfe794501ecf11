// Vegetation parameters of a land-use record at a day or a date: the sample
// days moved for a cell, the interval of the day, the interpolated value,
// the vegetation-period tests and the monthly mode of one-line entries.
#include <algorithm>
#include <cmath>

#include "framework/errorcode.h"
#include "parameters/landuse.h"

namespace {

// Month lengths of the records; February is filled per year.
constexpr int kMonthDays[13] = {31, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The month must lie in 0 to 12, since it indexes the table unchecked. Index 0 holds 31 and stands
// for the December before January, so month - 1 stays a valid index in January.
int MonthLength(int month, int64_t year) {
    return month == 2 ? LanduseFebruaryDays(year) : kMonthDays[month];
}

// An altitude shift so large that it cannot be a day; never a valid result.
constexpr long kOutOfRange = 100000;

// A day held in a float grid, truncated toward zero; values far outside
// any year (never a day) become -kOutOfRange so that no conversion overflows.
int TruncatedDay(float value) {
    // The test is written as a negated "less than" so that a NaN, for which every comparison is
    // false, also takes this exit instead of reaching the integer conversion.
    if (!(std::fabs(value) < static_cast<float>(kOutOfRange))) return -kOutOfRange;
    // Truncation makes -0.5 day 0, and a start of day 0 counts as reached, while -1 does not.
    return static_cast<int>(value);
}

// Reads a series with a missing position counted as 0, so a series shorter than the sample days
// gives zeros instead of reading past its end. A negative index is tested before the cast to an
// unsigned type, which would turn it into a huge one.
float At(const std::vector<float>& v, int i) {
    return i >= 0 && static_cast<std::size_t>(i) < v.size() ? v[static_cast<std::size_t>(i)] : 0.0f;
}

// The moved sample days of one record for one cell, computed on demand so
// that no call needs an array of its own.
class Fixpoints {
public:
    // Position 0 of JulDays is not a sample, so a vector of 4 entries holds at most 3 samples
    // whatever JulDaysCount says. An empty vector gives -1 here, which the outer max lifts to 0.
    // The record is kept by reference and must outlive this object.
    Fixpoints(const LanduseTableEntry& record, int s, float z)
        : r_(record),
          s_(s),
          z_(z),
          n_(std::max(
              0, std::min<int>(record.JulDaysCount, static_cast<int>(record.JulDays.size()) - 1))),
          dynamicStart_(record.method == 3 || record.method == 4),
          unshifted_(record.method == 5 || record.method == 6) {}

    int n() const { return n_; }

    // Gives the day of sample i after the rules of the method are applied. The order of the tests
    // matters: methods 5 and 6 leave before any move, and the two dynamic positions leave before
    // the altitude shift. The upper end of i is not checked, so callers keep i at or below n() or
    // test for an empty record first.
    long Day(int i) const {
        // Position 0 stands for the last sample one year earlier and closes the interval that runs
        // across the turn of the year: a last sample on day 300 gives -66.
        if (i <= 0) return n_ >= 1 ? static_cast<long>(r_.JulDays[n_]) - 366 : -366;
        const long julDay = r_.JulDays[static_cast<std::size_t>(i)];
        if (unshifted_) return julDay;
        // The start sample takes its day from the cell, not from the record; the stored day at
        // this position is ignored.
        if (dynamicStart_ && i == r_.tStartIndex) return s_;
        // The sample after the start holds a distance from the start, not a day of the year: a
        // start on day 120 and a stored 30 give day 150. Later samples are ordinary days again.
        if (dynamicStart_ && i == r_.tStartIndex + 1) return s_ + julDay;
        // A negative sample day marks a start not reached yet and is never
        // moved; the dynamic methods keep it in their start-time arrays.
        return julDay + LanduseAltitudeShift(r_.GetAltDep(i), z_);
    }

    // Sample i stands for a start not reached yet: the search stops there.
    // An ordinary sample moved onto a negative day is still an ordinary one.
    bool Unreached(int i) const {
        // Positions outside 1 to n are not samples, so the answer is no and JulDays is not read
        // for them.
        if (i < 1 || i > n_) return false;
        // With a dynamic start one position alone can be unreached, and the sign of the cell's
        // start day decides it. Any other sample that the altitude moves below zero still takes
        // part in the search.
        if (dynamicStart_) return i == r_.tStartIndex && s_ < 0;
        // Without a move the recorded day itself carries the mark, so its sign can be tested
        // directly.
        if (unshifted_) return r_.JulDays[static_cast<std::size_t>(i)] < 0;
        return false;
    }

    // Every moved day must be a day of the year or -1; the first that is not
    // is reported.
    VegStatus Check() const {
        VegStatus status;
        // Methods 5 and 6 use the recorded days as they are, and these may be negative marks, so
        // the range test does not apply to them.
        if (unshifted_) return status;
        for (int i = 1; i <= n_; ++i) {
            const long day = Day(i);
            // -1 has to pass because it is the value of a start not reached yet. The out-of-range
            // marks of TruncatedDay and LanduseAltitudeShift lie far outside these limits and so
            // end up as failure 152 for the moved samples.
            if (day >= -1 && day <= 366) continue;
            status.code = 152;
            status.fixpoint = i;
            status.day = day;
            // The kind selects the message in Report. It follows the same positions as Day, so a
            // change to the special cases there must be made here too.
            if (dynamicStart_ && i == r_.tStartIndex)
                status.kind = VegStatus::Fixpoint::atStart;
            else if (dynamicStart_ && i == r_.tStartIndex + 1)
                status.kind = VegStatus::Fixpoint::afterStart;
            else
                status.kind = VegStatus::Fixpoint::altitude;
            return status;
        }
        return status;
    }

    // m (1..n + 1) with F[m-1] < d <= F[m] in the ordinary case; an
    // unreached sample ends the search at its own index.
    int Interval(int d) const {
        // The test for an empty record has to come first, because Day(1) would read a sample that
        // does not exist. A day on or before the first sample belongs to interval 1, whose lower
        // end is Day(0).
        if (n_ == 0 || Unreached(1) || d <= Day(1)) return 1;
        // With samples on days 100, 200 and 300, day 150 and day 200 both give 2, day 201 gives 3,
        // and day 301 runs through the loop to 4, that is n + 1. The caller has to handle that
        // last case, as there is no sample 4. The search expects the days in rising order.
        int m = 2;
        while (m <= n_ && !(Day(m) >= d || Unreached(m))) ++m;
        return m;
    }

private:
    // A reference, not a copy: the object is meant for use within one call, while the record stays
    // unchanged.
    const LanduseTableEntry& r_;
    // The start day of the cell. It enters the result for methods 3 and 4 alone.
    const long s_;
    const float z_;
    // The number of usable samples, limited by both the count and the size of the vector; the
    // loops here rely on it as their bound.
    const int n_;
    const bool dynamicStart_;
    const bool unshifted_;
};

}  // namespace

// The result is in whole days: altDep 0.025 at z 1020 gives 15.5 and thus 15, and at z 380 it
// gives -0.5 and thus 0. Below 400 the sign of the move turns round.
long LanduseAltitudeShift(float altDep, float z) noexcept {
    const double p = static_cast<double>(altDep) * (static_cast<double>(z) - 400.0);
    // A NaN fails the comparison and lands here as well. The mark is positive for a large negative
    // product too; added to a day of the year it exceeds 366, which Check then reports.
    if (!(std::fabs(p) < static_cast<double>(kOutOfRange))) return kOutOfRange;
    return static_cast<long>(std::trunc(p));
}

// Only code 152 has a text, because only Check fills in the sample and the day. The other codes
// print nothing and are left to RaiseError.
void VegStatus::Report(std::ostream& out) const {
    if (code != 152) return;
    switch (kind) {
        case Fixpoint::atStart:
            out << "\n---ERROR--\ndynamic phenology (method 1 or 2 at TStart) resulted in a "
                   "Julian day of ";
            break;
        case Fixpoint::afterStart:
            out << "\n---ERROR--\ndynamic phenology (method 1 or 2 after TStart) resulted in a "
                   "Julian day of ";
            break;
        default:
            out << "\n---ERROR--\naltitude correction resulted in a Julian day of ";
            break;
    }
    // The day printed is the moved one, not the day stored in the record, so it can be compared
    // directly with the limits.
    out << day << " for fix point " << fixpoint << " (JD should be between 1 and 366)\n";
}

// The message is written before RaiseError is called, so that it is out before the error takes
// control.
void VegStatus::Raise(std::ostream& out) const {
    if (code == 0) return;
    Report(out);
    RaiseError(code);
}

// For 1 March the sum is 31 + 28 + 1 = 60 in 2023 and 61 in 2024. Day 0 of January is accepted and
// gives 0. On failure dayOfYear is 0, so the code has to be tested, not the day.
int LanduseDayOfYear(int64_t day, int64_t month, int64_t year, int& dayOfYear) noexcept {
    dayOfYear = 0;
    // No day beyond these bounds could end within 0 to 366 anyway, since at most 335 days are
    // added. Leaving early keeps the sum below from overflowing on an extreme input.
    if (day < -1000 || day > 1000) return 150;
    int64_t d = day;
    const int64_t last = std::min<int64_t>(month - 1, 11);
    for (int64_t m = 1; m <= last; ++m) d += MonthLength(static_cast<int>(m), year);
    if (d > 366 || d < 0) return 150;
    dayOfYear = static_cast<int>(d);
    return 0;
}

// The raising form: it hands a failure to RaiseError without a message. Code that runs inside a
// parallel loop uses the overload with the status instead.
int LanduseTableEntry::DayOfYear(int64_t day, int64_t month, int64_t year) const {
    int d = 0;
    const int code = LanduseDayOfYear(day, month, year, d);
    if (code != 0) RaiseError(code);
    return d;
}

// Wraps the code in a VegStatus so that date failures and sample-day failures travel the same way
// to the caller.
VegStatus LanduseTableEntry::DayOfYear(int64_t day, int64_t month, int64_t year,
                                       int& dayOfYear) const noexcept {
    VegStatus status;
    status.code = LanduseDayOfYear(day, month, year, dayOfYear);
    return status;
}

void LanduseTableEntry::GetFixpointDays(std::ostream& out, int s, float z,
                                        std::vector<int32_t>& days) const {
    // The days depend on the cell through s and z, so the result holds for one cell and must not
    // be reused for another.
    const Fixpoints f(*this, s, z);
    // The check comes before the vector is filled, so that a day out of range is reported before
    // it is copied.
    f.Check().Raise(out);
    // One entry more than there are samples: entry 0 receives the last sample of the year before,
    // which keeps the indices equal to those of the record.
    days.assign(static_cast<std::size_t>(f.n()) + 1, 0);
    for (int i = 0; i <= f.n(); ++i)
        days[static_cast<std::size_t>(i)] = static_cast<int32_t>(f.Day(i));
}

// The result may be n + 1 for a day after the last sample; a caller that uses it as an index has
// to allow for that.
int LanduseTableEntry::FindFixpointInterval(std::ostream& out, int d, int s, float z) const {
    int m = 1;
    FindFixpointInterval(d, s, z, m).Raise(out);
    return m;
}

VegStatus LanduseTableEntry::FindFixpointInterval(int d, int s, float z,
                                                  int& interval) const noexcept {
    const Fixpoints f(*this, s, z);
    const VegStatus status = f.Check();
    // A failed check leaves interval 1, a harmless placeholder: the search would otherwise run
    // over days that may be out of order.
    interval = status.ok() ? f.Interval(d) : 1;
    return status;
}

namespace {

// Methods 5 and 6 with their per-cell start times q (positions 0..n + 1).
void LocateOnStartTimes(const LanduseTableEntry& R, const float* q, int n, int d, int k, int r,
                        int c, SamplePoint& p) noexcept {
    const int B = R.StartVegetationPeriodForBalance;
    const int E = R.StopVegetationPeriodForBalance;
    // A record with one sample is treated like a day before the first one, so the search below is
    // skipped and m stays 1.
    const bool beforeFirst = d < q[1] || n <= 1;
    int m = 1;
    if (!beforeFirst) {
        // Moves m up while samples are reached and stops at the first one that is unreached, lies
        // after d, or is the last. With q of 100, 200 and -1 for samples 1 to 3, day 150 stops at
        // 2 and day 250 stops at 3. The test for m == n keeps the search within the samples.
        while (true) {
            if (q[m] <= 0) break;
            ++m;
            if (d < q[m] || m == n) break;
        }
    }
    p.m = m;
    // The loop can end on a reached sample only at the last one, so this separates "past the last
    // sample" from the cases that still lie between two samples.
    const bool reached = q[m] > 0 && d >= q[m];
    if (reached) {
        // On or after the last sample reached: its value stays.
        p.holdCurrent = true;
    } else if (R.method == 5 && At(R.ForcingThreshold, m) > 0) {
        // A sample reached by forcing: the value follows the forcing sum.
        p.x0 = q[0];
        // Here the x axis is a forcing sum, not a day: x0, x1 and x must all be in that unit. This
        // branch comes before the test for q[m] <= 0, because a sample with a threshold has
        // usually no day yet while its sum is still growing.
        p.x1 = At(R.ForcingThreshold, m);
        // Without a grid of sums for this layer the position counts as 0 instead of following a
        // null pointer.
        p.x = (R.sumOfForcingUnits != nullptr && R.sumOfForcingUnits[k] != nullptr)
                  ? R.sumOfForcingUnits[k][r][c]
                  : 0.0;
    } else if (q[m] <= 0) {
        // Not reached yet: the value of the last sample reached stays.
        p.holdPrevious = true;
    } else {
        // The ordinary case: both neighbours have days, so day 150 between 100 and 200 lies
        // halfway.
        p.x0 = q[m - 1];
        p.x1 = q[m];
        p.x = d;
    }
    // The last sample already reached.
    const int j = beforeFirst ? 0 : (reached ? m : m - 1);
    // The result has three meanings: 0 when the record names no start sample, d on a day within
    // the period, and -1 otherwise. With B = 2 and E = 5 the period covers the days whose last
    // reached sample is 2, 3 or 4. When E is smaller than B the upper bound is dropped.
    if (B == 0)
        p.vegetationStart = 0;
    else
        p.vegetationStart = (B <= j && (j < E || E < B) && d >= q[j]) ? d : -1;
    // Unlike the start, the stop answers on a single day, the one on which sample E is reached; on
    // later days the result is -1 again.
    if (E == 0)
        p.vegetationStop = 0;
    else if (beforeFirst)
        p.vegetationStop = -1;
    else
        p.vegetationStop = (j == E && d == q[E]) ? d : -1;
}

// The other methods: the sample days moved for the cell.
VegStatus LocateOnFixpoints(const LanduseTableEntry& R, int n, int d, int k, int r, int c, float z,
                            SamplePoint& p) noexcept {
    const int B = R.StartVegetationPeriodForBalance;
    const int E = R.StopVegetationPeriodForBalance;
    // -1 means that the start is not reached, so a dynamic record without a start grid for this
    // layer keeps its value from before the start.
    int s = -1;
    if ((R.method == 3 || R.method == 4 || R.method == 6) && R.phenoStart != nullptr &&
        R.phenoStart[k] != nullptr)
        s = TruncatedDay(R.phenoStart[k][r][c]);
    const Fixpoints f(R, s, z);
    const VegStatus status = f.Check();
    // The point still has the default values set by LocateDay, so a caller must not evaluate it
    // after a failure.
    if (!status.ok()) return status;
    int m = f.Interval(d);
    long day = d;
    if (m > n) {
        // After the last sample day of the year: the interval from the last
        // sample of the previous year to the first.
        m = 1;
        // Shifting the day by the same 366 as Day(0) keeps both on one axis. With samples on days
        // 100, 200 and 300, day 330 becomes -36 and lies between -66 and 100 in interval 1.
        day = d - 366;
    }
    p.m = m;
    // This is just noted here. ValueAt applies it when the series asks for it as well, so one
    // point can serve series that hold and series that interpolate.
    p.dynamicHold = R.SeriesHold() && m == R.tStartIndex;
    // At an unreached sample Fm is a mark and not a day, so interpolating towards it would be
    // meaningless; the hold makes ValueAt ignore x0, x1 and x.
    p.holdPrevious = f.Unreached(m);
    p.x0 = static_cast<double>(f.Day(m - 1));
    p.x1 = static_cast<double>(f.Day(m));
    p.x = static_cast<double>(day);
    const long Fm = f.Day(m);
    // The search leaves day at or before Fm unless sample m is unreached, so the test is met on
    // the sample day itself: with sample 2 on day 120 and B = 2, day 120 gives 120 and day 121
    // gives -1. Fm > 0 shuts out unreached starts.
    if (B == 0)
        p.vegetationStart = 0;
    else
        p.vegetationStart = (m >= B && (m < E || E < B) && Fm > 0 && day >= Fm) ? d : -1;
    if (E == 0)
        p.vegetationStop = 0;
    else
        p.vegetationStop = (m == E && Fm == day) ? d : -1;
    return VegStatus{};
}

}  // namespace

VegStatus LanduseTableEntry::LocateDay(int d, int k, int r, int c, float z,
                                       SamplePoint& p) const noexcept {
    // The reset comes first because the two paths below set only the fields that apply; flags left
    // from an earlier day would otherwise change the value.
    p = SamplePoint{};
    // The same bound as in Fixpoints; the two must agree, since LocateOnFixpoints compares its
    // interval with this n.
    const int n = std::max(0, std::min<int>(JulDaysCount, static_cast<int>(JulDays.size()) - 1));
    const float* q = nullptr;
    // The start times of the cell are used if they exist for this layer and the sample count fits
    // maxJulDaysCount. Otherwise methods 5 and 6 fall back to the days of the record. The indices
    // k, r and c are not checked, so they must lie within the grids.
    if ((method == 5 || method == 6) && multipleStartTimes != nullptr &&
        multipleStartTimes[k] != nullptr && n >= 1 && n <= maxJulDaysCount)
        q = multipleStartTimes[k][r][c];
    if (q == nullptr) return LocateOnFixpoints(*this, n, d, k, r, c, z, p);
    LocateOnStartTimes(*this, q, n, d, k, r, c, p);
    return VegStatus{};
}

float LanduseTableEntry::ValueAt(const std::vector<float>& S, const SamplePoint& p,
                                 bool dynamicHold) noexcept {
    // The holds are tested before interpolating because x0, x1 and x may be unset or meaningless
    // then. As m is at least 1, m - 1 is a valid position, with 0 for the sample before the first.
    if (p.holdCurrent) return At(S, p.m);
    if (p.holdPrevious || (dynamicHold && p.dynamicHold)) return At(S, p.m - 1);
    return InterpolateLinear(p.x0, At(S, p.m - 1), p.x1, At(S, p.m), p.x);
}

namespace {

// A day-based value: locate, then evaluate.
float DayValue(const LanduseTableEntry& R, const std::vector<float>& S, bool hold, int d, int k,
               int r, int c, float z, VegStatus& status) noexcept {
    SamplePoint p;
    status = R.LocateDay(d, k, r, c, z, p);
    // A failure gives 0, which can also be a true value, so callers have to look at the status.
    return status.ok() ? LanduseTableEntry::ValueAt(S, p, hold) : 0.0f;
}

// The day of a one-line entry's day-based resistance as a date of 2000.
VegStatus DayToDate(int d, int64_t& day, int64_t& month) noexcept {
    VegStatus status;
    // Days beyond 365 start again from the front: 366 becomes 1 and 400 becomes 35.
    long rest = d > 365 ? d % 365 : d;
    int m = 1;
    // February has 28 days here, as the rule of the records gives for 2000, so the twelve months
    // make up 365 days. Day 60 loses 31 and then 28 and ends as 1 March.
    while (m <= 12 && rest > MonthLength(m, 2000)) {
        rest -= MonthLength(m, 2000);
        ++m;
    }
    // Day 0 and multiples of 365 above 365 leave no rest and are taken as 1 January.
    if (rest == 0) rest = 1;
    // Negative days pass the loop untouched and are refused here. On this exit day and month are
    // not written.
    if (rest < 0 || m > 12 || rest > MonthLength(m, 2000)) {
        status.code = 153;
        return status;
    }
    day = rest;
    month = m;
    return status;
}

}  // namespace

// Each monthly value belongs to the 15th, and days in between are weighted between two
// neighbouring months. P needs positions 0 to 13: January before the 15th reads P[0], and December
// from the 15th on reads P[13]. A missing position counts as 0.
VegStatus LanduseTableEntry::MonthlyValue(const std::vector<float>& P, int64_t day, int64_t month,
                                          int64_t year, float& value) const noexcept {
    VegStatus status;
    value = 0;
    if (month < 1 || month > 12) {
        status.code = 154;
        return status;
    }
    const int mo = static_cast<int>(month);
    int cm = mo;
    double x = static_cast<double>(day);
    // Before the 15th the left neighbour is the previous month, and x counts on from that month: 1
    // January gives x = 31, so P[1] weighs 16/31 and P[0] 15/31.
    if (day <= 14) {
        cm = mo - 1;
        x = static_cast<double>(day) - 1 + (mo == 1 ? kMonthDays[0] : MonthLength(mo - 1, year));
    }
    const double L = MonthLength(mo, year);
    // The two weights add up to 1. On 15 April x - 15 is 0 and the result is P[4]; on 30 April,
    // with L = 30, P[4] and P[5] weigh one half each.
    value = static_cast<float>(At(P, cm + 1) * (x - 15) / L + At(P, cm) * (L + 15 - x) / L);
    return status;
}

namespace {

float DayResistance(const LanduseTableEntry& R, const std::vector<float>& S, bool hold, int d,
                    int k, int r, int c, float z, VegStatus& status) noexcept {
    // Methods up to 1 keep monthly values instead of sample days, so the day is first turned into
    // a date; layer, cell and altitude play no part there.
    if (R.method > 1) return DayValue(R, S, hold, d, k, r, c, z, status);
    int64_t day = 0, month = 0;
    status = DayToDate(d, day, month);
    if (!status.ok()) return 0;
    float value = 0;
    status = R.MonthlyValue(S, day, month, 2000, value);
    return value;
}

float DateResistance(const LanduseTableEntry& R, const std::vector<float>& S, bool hold,
                     int64_t day, int64_t month, int64_t year, int k, int r, int c, float z,
                     VegStatus& status) noexcept {
    float value = 0;
    // The monthly mode is served before the conversion to a day of the year, so that the real year
    // sets the length of February instead of 2000.
    if (R.method <= 1) {
        status = R.MonthlyValue(S, day, month, year, value);
        return value;
    }
    int d = 0;
    status = R.DayOfYear(day, month, year, d);
    // An invalid date ends here with its own code, before the sample days are looked at.
    if (!status.ok()) return 0;
    return DayValue(R, S, hold, d, k, r, c, z, status);
}

// A day-based value at a date.
float DateValue(const LanduseTableEntry& R, const std::vector<float>& S, bool hold, int64_t day,
                int64_t month, int64_t year, int k, int r, int c, float z,
                VegStatus& status) noexcept {
    int d = 0;
    status = R.DayOfYear(day, month, year, d);
    if (!status.ok()) return 0;
    return DayValue(R, S, hold, d, k, r, c, z, status);
}

// The reporting form of a status form: the failure is printed and raised.
template <typename T>
T Reported(std::ostream& out, T value, const VegStatus& status) {
    // The status is taken by reference on purpose. Callers write the getter call and its status in
    // one argument list, whose order of evaluation is not fixed; a copy could be made before the
    // getter has filled it.
    status.Raise(out);
    return value;
}

}  // namespace

VegStatus LanduseTableEntry::ResistanceAtDate(const std::vector<float>& S, bool hold, int64_t day,
                                              int64_t month, int64_t year, const SamplePoint& p,
                                              float& value) const noexcept {
    // In monthly mode the point is ignored and the date counts; otherwise the date is ignored and
    // the point must come from a successful LocateDay for the same day and cell. This lets a
    // caller locate once and evaluate several series.
    if (method <= 1) return MonthlyValue(S, day, month, year, value);
    value = ValueAt(S, p, hold);
    return VegStatus{};
}

// --- day-based values ---

float LanduseTableEntry::GetVCFAtDay(int d, int k, int r, int c, float z,
                                     VegStatus& status) const noexcept {
    return DayValue(*this, VCF, SeriesHold(), d, k, r, c, z, status);
}

float LanduseTableEntry::GetLAIAtDay(int d, int k, int r, int c, float z,
                                     VegStatus& status) const noexcept {
    return DayValue(*this, LAI, SeriesHold(), d, k, r, c, z, status);
}

float LanduseTableEntry::GetAlbedoAtDay(int d, int k, int r, int c, float z,
                                        VegStatus& status) const noexcept {
    return DayValue(*this, Albedo, SeriesHold(), d, k, r, c, z, status);
}

float LanduseTableEntry::GetZ0AtDay(int d, int k, int r, int c, float z,
                                    VegStatus& status) const noexcept {
    return DayValue(*this, Z0, SeriesHold(), d, k, r, c, z, status);
}

float LanduseTableEntry::GetRootDepthAtDay(int d, int k, int r, int c, float z,
                                           VegStatus& status) const noexcept {
    return DayValue(*this, RootDepth, SeriesHold(), d, k, r, c, z, status);
}

float LanduseTableEntry::GetSR_ResidCovrgAtDay(int d, int k, int r, int c, float z,
                                               VegStatus& status) const noexcept {
    return DayValue(*this, SR_ResidCovrg, SeriesHold(), d, k, r, c, z, status);
}

float LanduseTableEntry::GetSR_StemDiameterAtDay(int d, int k, int r, int c, float z,
                                                 VegStatus& status) const noexcept {
    return DayValue(*this, SR_StemDiameter, SeriesHold(), d, k, r, c, z, status);
}

float LanduseTableEntry::GetRsEvaporationAtDay(int d, int k, int r, int c, float z,
                                               VegStatus& status) const noexcept {
    // The resistances take this route because one-line entries store them by month, unlike the
    // series above.
    return DayResistance(*this, rs_evaporation, SeriesHold(), d, k, r, c, z, status);
}

float LanduseTableEntry::GetRsInterceptionAtDay(int d, int k, int r, int c, float z,
                                                VegStatus& status) const noexcept {
    return DayResistance(*this, rs_interception, SeriesHold(), d, k, r, c, z, status);
}

float LanduseTableEntry::GetRscAtDay(int d, int k, int r, int c, float z,
                                     VegStatus& status) const noexcept {
    // rsc has its own hold rule. The hold still needs the flag of the point, which
    // LocateOnFixpoints sets under SeriesHold().
    return DayResistance(*this, rsc, RscHold(), d, k, r, c, z, status);
}

int LanduseTableEntry::GetVegetationStartDay(int d, int k, int r, int c, float z,
                                             VegStatus& status) const noexcept {
    status = VegStatus{};
    // A record without a start sample answers 0 without locating the day, so sample days out of
    // range cause no failure here.
    if (StartVegetationPeriodForBalance == 0) return 0;
    SamplePoint p;
    status = LocateDay(d, k, r, c, z, p);
    return status.ok() ? p.vegetationStart : 0;
}

int LanduseTableEntry::GetVegetationStopDay(int d, int k, int r, int c, float z,
                                            VegStatus& status) const noexcept {
    status = VegStatus{};
    if (StopVegetationPeriodForBalance == 0) return 0;
    SamplePoint p;
    status = LocateDay(d, k, r, c, z, p);
    // After a failure the result is 0, the same as for a record without a stop sample; the status
    // tells them apart.
    return status.ok() ? p.vegetationStop : 0;
}

float LanduseTableEntry::GetVCFAtDay(std::ostream& out, int d, int k, int r, int c, float z) const {
    VegStatus s;
    return Reported(out, GetVCFAtDay(d, k, r, c, z, s), s);
}

float LanduseTableEntry::GetLAIAtDay(std::ostream& out, int d, int k, int r, int c, float z) const {
    VegStatus s;
    return Reported(out, GetLAIAtDay(d, k, r, c, z, s), s);
}

float LanduseTableEntry::GetAlbedoAtDay(std::ostream& out, int d, int k, int r, int c,
                                        float z) const {
    VegStatus s;
    return Reported(out, GetAlbedoAtDay(d, k, r, c, z, s), s);
}

float LanduseTableEntry::GetZ0AtDay(std::ostream& out, int d, int k, int r, int c, float z) const {
    VegStatus s;
    return Reported(out, GetZ0AtDay(d, k, r, c, z, s), s);
}

float LanduseTableEntry::GetRootDepthAtDay(std::ostream& out, int d, int k, int r, int c,
                                           float z) const {
    VegStatus s;
    const float value = GetRootDepthAtDay(d, k, r, c, z, s);
    // Written out instead of using Reported, because the details of the cell have to be printed
    // between the message and the raising of the error.
    if (!s.ok()) {
        s.Report(out);
        ReportCell(out, d, k, r, c, z);
        RaiseError(s.code);
    }
    return value;
}

void LanduseTableEntry::ReportCell(std::ostream& out, int d, int k, int r, int c, float z) const {
    // Adds the inputs that led to the failure, so that it can be traced to one cell, layer and day
    // of the run.
    out << "Coordinates: i=" << r << ", j=" << c << "\nLayer=" << k << "\nAltitude=" << z
        << "m\nJulday=" << d << "\nLanduse Code=" << code << "\nTStart=" << tStart << "\n";
}

float LanduseTableEntry::GetSR_ResidCovrgAtDay(std::ostream& out, int d, int k, int r, int c,
                                               float z) const {
    VegStatus s;
    return Reported(out, GetSR_ResidCovrgAtDay(d, k, r, c, z, s), s);
}

float LanduseTableEntry::GetSR_StemDiameterAtDay(std::ostream& out, int d, int k, int r, int c,
                                                 float z) const {
    VegStatus s;
    return Reported(out, GetSR_StemDiameterAtDay(d, k, r, c, z, s), s);
}

float LanduseTableEntry::GetRsEvaporationAtDay(std::ostream& out, int d, int k, int r, int c,
                                               float z) const {
    VegStatus s;
    return Reported(out, GetRsEvaporationAtDay(d, k, r, c, z, s), s);
}

float LanduseTableEntry::GetRsInterceptionAtDay(std::ostream& out, int d, int k, int r, int c,
                                                float z) const {
    VegStatus s;
    return Reported(out, GetRsInterceptionAtDay(d, k, r, c, z, s), s);
}

float LanduseTableEntry::GetRscAtDay(std::ostream& out, int d, int k, int r, int c, float z) const {
    VegStatus s;
    return Reported(out, GetRscAtDay(d, k, r, c, z, s), s);
}

int LanduseTableEntry::GetVegetationStartDay(std::ostream& out, int d, int k, int r, int c,
                                             float z) const {
    VegStatus s;
    return Reported(out, GetVegetationStartDay(d, k, r, c, z, s), s);
}

int LanduseTableEntry::GetVegetationStopDay(std::ostream& out, int d, int k, int r, int c,
                                            float z) const {
    VegStatus s;
    return Reported(out, GetVegetationStopDay(d, k, r, c, z, s), s);
}

// --- values at a date ---

float LanduseTableEntry::GetVCFAtDate(int64_t day, int64_t month, int64_t year, int k, int r, int c,
                                      float z, VegStatus& status) const noexcept {
    return DateValue(*this, VCF, SeriesHold(), day, month, year, k, r, c, z, status);
}

float LanduseTableEntry::GetLAIAtDate(int64_t day, int64_t month, int64_t year, int k, int r, int c,
                                      float z, VegStatus& status) const noexcept {
    return DateValue(*this, LAI, SeriesHold(), day, month, year, k, r, c, z, status);
}

float LanduseTableEntry::GetZ0AtDate(int64_t day, int64_t month, int64_t year, int k, int r, int c,
                                     float z, VegStatus& status) const noexcept {
    return DateValue(*this, Z0, SeriesHold(), day, month, year, k, r, c, z, status);
}

float LanduseTableEntry::GetRootDepthAtDate(int64_t day, int64_t month, int64_t year, int k, int r,
                                            int c, float z, VegStatus& status) const noexcept {
    return DateValue(*this, RootDepth, SeriesHold(), day, month, year, k, r, c, z, status);
}

float LanduseTableEntry::GetSR_ResidCovrgAtDate(int64_t day, int64_t month, int64_t year, int k,
                                                int r, int c, float z,
                                                VegStatus& status) const noexcept {
    return DateValue(*this, SR_ResidCovrg, SeriesHold(), day, month, year, k, r, c, z, status);
}

float LanduseTableEntry::GetSR_StemDiameterAtDate(int64_t day, int64_t month, int64_t year, int k,
                                                  int r, int c, float z,
                                                  VegStatus& status) const noexcept {
    return DateValue(*this, SR_StemDiameter, SeriesHold(), day, month, year, k, r, c, z, status);
}

int LanduseTableEntry::GetVegetationStartDayAtDate(int64_t day, int64_t month, int64_t year, int k,
                                                   int r, int c, float z,
                                                   VegStatus& status) const noexcept {
    int d = 0;
    status = DayOfYear(day, month, year, d);
    // The getter resets the status it is given, so the date has to be judged before the call; a
    // date failure would be lost otherwise.
    return status.ok() ? GetVegetationStartDay(d, k, r, c, z, status) : 0;
}

int LanduseTableEntry::GetVegetationStopDayAtDate(int64_t day, int64_t month, int64_t year, int k,
                                                  int r, int c, float z,
                                                  VegStatus& status) const noexcept {
    int d = 0;
    status = DayOfYear(day, month, year, d);
    return status.ok() ? GetVegetationStopDay(d, k, r, c, z, status) : 0;
}

float LanduseTableEntry::GetAlbedoAtDate(int64_t day, int64_t month, int64_t year, int k, int r,
                                         int c, float z, VegStatus& status) const noexcept {
    return DateValue(*this, Albedo, SeriesHold(), day, month, year, k, r, c, z, status);
}

float LanduseTableEntry::GetRsEvaporationAtDate(int64_t day, int64_t month, int64_t year, int k,
                                                int r, int c, float z,
                                                VegStatus& status) const noexcept {
    return DateResistance(*this, rs_evaporation, SeriesHold(), day, month, year, k, r, c, z,
                          status);
}

float LanduseTableEntry::GetRsInterceptionAtDate(int64_t day, int64_t month, int64_t year, int k,
                                                 int r, int c, float z,
                                                 VegStatus& status) const noexcept {
    return DateResistance(*this, rs_interception, SeriesHold(), day, month, year, k, r, c, z,
                          status);
}

float LanduseTableEntry::GetRscAtDate(int64_t day, int64_t month, int64_t year, int k, int r, int c,
                                      float z, VegStatus& status) const noexcept {
    return DateResistance(*this, rsc, RscHold(), day, month, year, k, r, c, z, status);
}

float LanduseTableEntry::GetVCFAtDate(std::ostream& out, int64_t day, int64_t month, int64_t year,
                                      int k, int r, int c, float z) const {
    // The date is converted by the raising form first, so a bad date reaches RaiseError with code
    // 150 before any sample day is examined.
    return GetVCFAtDay(out, DayOfYear(day, month, year), k, r, c, z);
}

float LanduseTableEntry::GetLAIAtDate(std::ostream& out, int64_t day, int64_t month, int64_t year,
                                      int k, int r, int c, float z) const {
    return GetLAIAtDay(out, DayOfYear(day, month, year), k, r, c, z);
}

float LanduseTableEntry::GetZ0AtDate(std::ostream& out, int64_t day, int64_t month, int64_t year,
                                     int k, int r, int c, float z) const {
    return GetZ0AtDay(out, DayOfYear(day, month, year), k, r, c, z);
}

float LanduseTableEntry::GetRootDepthAtDate(std::ostream& out, int64_t day, int64_t month,
                                            int64_t year, int k, int r, int c, float z) const {
    return GetRootDepthAtDay(out, DayOfYear(day, month, year), k, r, c, z);
}

float LanduseTableEntry::GetSR_ResidCovrgAtDate(std::ostream& out, int64_t day, int64_t month,
                                                int64_t year, int k, int r, int c, float z) const {
    return GetSR_ResidCovrgAtDay(out, DayOfYear(day, month, year), k, r, c, z);
}

float LanduseTableEntry::GetSR_StemDiameterAtDate(std::ostream& out, int64_t day, int64_t month,
                                                  int64_t year, int k, int r, int c,
                                                  float z) const {
    return GetSR_StemDiameterAtDay(out, DayOfYear(day, month, year), k, r, c, z);
}

int LanduseTableEntry::GetVegetationStartDayAtDate(std::ostream& out, int64_t day, int64_t month,
                                                   int64_t year, int k, int r, int c,
                                                   float z) const {
    return GetVegetationStartDay(out, DayOfYear(day, month, year), k, r, c, z);
}

int LanduseTableEntry::GetVegetationStopDayAtDate(std::ostream& out, int64_t day, int64_t month,
                                                  int64_t year, int k, int r, int c,
                                                  float z) const {
    return GetVegetationStopDay(out, DayOfYear(day, month, year), k, r, c, z);
}

float LanduseTableEntry::GetAlbedoAtDate(std::ostream& out, int64_t day, int64_t month,
                                         int64_t year, int k, int r, int c, float z) const {
    VegStatus s;
    return Reported(out, GetAlbedoAtDate(day, month, year, k, r, c, z, s), s);
}

float LanduseTableEntry::GetRsEvaporationAtDate(std::ostream& out, int64_t day, int64_t month,
                                                int64_t year, int k, int r, int c, float z) const {
    // The date is passed on whole instead of as a day of the year, because the monthly mode needs
    // the real month and year.
    VegStatus s;
    return Reported(out, GetRsEvaporationAtDate(day, month, year, k, r, c, z, s), s);
}

float LanduseTableEntry::GetRsInterceptionAtDate(std::ostream& out, int64_t day, int64_t month,
                                                 int64_t year, int k, int r, int c, float z) const {
    VegStatus s;
    return Reported(out, GetRsInterceptionAtDate(day, month, year, k, r, c, z, s), s);
}

float LanduseTableEntry::GetRscAtDate(std::ostream& out, int64_t day, int64_t month, int64_t year,
                                      int k, int r, int c, float z) const {
    VegStatus s;
    return Reported(out, GetRscAtDate(day, month, year, k, r, c, z, s), s);
}

void LanduseTableEntry::InitStartDay(int64_t day, int64_t month, int64_t year) {
    if (method != 3 && method != 4 && method != 6) return;
    // Set for the three methods whatever the date is; the code below concerns just a late begin.
    phenologyActive = 1;
    const int d = DayOfYear(day, month, year);
    // A begin after the latest start day sets the start back by the distance to the following
    // sample: a limit of 150 and a distance of 30 give tStart 120. A begin on day 150 itself
    // leaves tStart as it was.
    if (d > maxStartJDforDP1) tStart = maxStartJDforDP1 - GetJulDay(tStartIndex + 1);
}
