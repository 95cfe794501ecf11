#pragma once
// Types of the land-use record operations that turn a series of sample
// values into the value of one cell on one day. They hold only per-call
// working values, so the operations are safe inside parallel loops.
#include <cstdint>
#include <ostream>

// Outcome of a record operation. Inside a parallel loop the caller keeps the
// first failure and reports and raises it after the loop (Report, Raise).
struct VegStatus {
    enum class Fixpoint { none, atStart, afterStart, altitude };

    int code = 0;  // 0, or 150, 152, 153, 154
    Fixpoint kind = Fixpoint::none;
    int fixpoint = 0;  // the failing fixpoint index (code 152)
    long day = 0;      // the day it resulted in (code 152)

    bool ok() const noexcept { return code == 0; }
    // The message of a failure that has one (a fixpoint day out of range).
    void Report(std::ostream& out) const;
    // Report, then raise the code; nothing when ok.
    void Raise(std::ostream& out) const;
};

// Where one day lies among the sample days of a record for one cell: the
// interval and how the value follows from its two neighbouring samples.
// Computed once per cell, layer and day and shared by every series.
struct SamplePoint {
    int m = 1;                  // interval index: value between S[m-1] and S[m]
    bool holdPrevious = false;  // S[m-1] (sample m not reached yet)
    bool holdCurrent = false;   // S[m] (on or after the last reached sample)
    bool dynamicHold = false;   // S[m-1] when the series keeps its pre-start value
    double x0 = 0, x1 = 0, x = 0;
    int vegetationStart = 0;  // GetVegetationStartDay of the day
    int vegetationStop = 0;   // GetVegetationStopDay of the day
};

// Length of February for the land-use records: 28 days when the year is not
// divisible by 4 or is divisible by 400, else 29.
constexpr int LanduseFebruaryDays(int64_t year) {
    return (year % 4 != 0 || year % 400 == 0) ? 28 : 29;
}

// Whole days a sample day moves at elevation z: altDep * (z - 400) in double
// precision, truncated toward zero (a huge product gives 100000, never a day).
long LanduseAltitudeShift(float altDep, float z) noexcept;

// Day of the year under that rule: the day plus the lengths of months 1 to
// month - 1 (a month of 1 or below adds nothing, one above 12 adds January to
// November). 150 when the result lies outside 0..366.
int LanduseDayOfYear(int64_t day, int64_t month, int64_t year, int& dayOfYear) noexcept;
