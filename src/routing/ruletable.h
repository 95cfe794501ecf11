#pragma once
// Rule tables of reservoirs and abstractions: rows 1..N of a key (the
// stored volume of a reservoir in m³, the source discharge of an
// abstraction in m³/s) and, for each season period 1..P, a value per row
// (the release, the abstraction, m³/s) with the slope of each row to the
// next. A period ends on a day of the year; the table is read once at
// set-up, the per-step functions only look into it.
#include <cstdint>
#include <vector>

namespace routing {

struct RuleTable {
    int rows = 0;                            // N
    int periods = 1;                         // P
    std::vector<int> periodEnds;             // [1..P]: last day of the year of each period
    std::vector<float> keys;                 // [1..N], ascending for a release table
    std::vector<std::vector<float>> values;  // [1..P][1..N]
    std::vector<std::vector<float>> slopes;  // [1..P][1..N]: row r to r + 1, 0 for row N
};

// An empty table of N rows and P periods (at least one), every entry 0,
// element 0 of each array unused.
RuleTable MakeRuleTable(int rows, int periods);

// Slopes of every period: (value r+1 - value r) / (key r+1 - key r), 0
// where two keys are equal and for row N.
void ComputeRuleSlopes(RuleTable& table) noexcept;

// A release table needs two rows (the top segment gives a lake's outflow
// above the table) and volumes that never fall from one row to the next;
// two equal volumes make a step in the release.
enum class ReleaseTableFault { kNone, kTooFewRows, kVolumesDescend };
struct ReleaseTableCheck {
    ReleaseTableFault fault = ReleaseTableFault::kNone;
    int row = 0;  // kVolumesDescend: the first row whose volume lies below the row before
};
ReleaseTableCheck CheckReleaseTable(const RuleTable& table) noexcept;

// Day of the year of a date with February of 28 days, as the rule tables
// count it; 0 for the warm-up date (day and month 0).
int64_t RuleDayOfYear(int64_t day, int64_t month) noexcept;

// Period of a day of the year: 1 up to the end of period 1 (and always with
// one period), else the first period from 2 on whose end is not before the
// day, and P after the end of period P.
int RulePeriod(const RuleTable& table, int64_t dayOfYear) noexcept;

// Row of x in the table: N when x lies above key N, else the highest row k
// of 1..N-1 with x above key k, 0 when x is at or below key 1 (and for a
// table without rows).
int RuleRow(const RuleTable& table, double x) noexcept;

// Value of the period at x: the value of row N above the table (no
// extrapolation), 0 at or below key 1, linear in the row's segment between.
double RuleValue(const RuleTable& table, int period, double x) noexcept;

}  // namespace routing
