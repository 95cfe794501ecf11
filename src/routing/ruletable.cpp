/*
 * Builds seasonal rule tables and reads values from them by linear interpolation. A table is sized
 * first, filled by its caller, and then given its slopes, which must be recomputed if keys or
 * values change. A lookup turns a date into a day of the year, the day into a period, and the key
 * into a row whose value and slope give the result.
 */
#include "routing/ruletable.h"

#include "framework/teilmod.h"

namespace routing {

namespace {
// February counts 28 days in every year.
constexpr int kRuleMonthDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
}  // namespace

RuleTable MakeRuleTable(int rows, int periods) {
    RuleTable t;
    t.rows = rows > 0 ? rows : 0;
    t.periods = periods > 0 ? periods : 1;
    const std::size_t n = static_cast<std::size_t>(t.rows) + 1;
    const std::size_t p = static_cast<std::size_t>(t.periods) + 1;
    t.periodEnds.assign(p, 0);
    t.keys.assign(n, 0.0f);
    t.values.assign(p, std::vector<float>(n, 0.0f));
    t.slopes.assign(p, std::vector<float>(n, 0.0f));
    return t;
}

void ComputeRuleSlopes(RuleTable& table) noexcept {
    const int n = table.rows;
    for (int p = 1; p <= table.periods; ++p) {
        const std::vector<float>& v = table.values[p];
        std::vector<float>& s = table.slopes[p];
        for (int r = 1; r < n; ++r) {
            // Keys 100 and 200 with values 2 and 5 give the slope 0.03, so RuleValue at 150 yields
            // 2 + 50 * 0.03 = 3.5.
            const double dk = static_cast<double>(table.keys[r + 1]) - table.keys[r];
            s[r] = dk == 0 ? 0.0f : static_cast<float>((static_cast<double>(v[r + 1]) - v[r]) / dk);
        }
        if (n >= 1) s[n] = 0.0f;
    }
}

ReleaseTableCheck CheckReleaseTable(const RuleTable& table) noexcept {
    ReleaseTableCheck c;
    if (table.rows < 2) {
        c.fault = ReleaseTableFault::kTooFewRows;
        return c;
    }
    for (int r = 2; r <= table.rows; ++r) {
        // Written so that a volume that is not a number is refused too.
        if (!(table.keys[r] >= table.keys[r - 1])) {
            c.fault = ReleaseTableFault::kVolumesDescend;
            c.row = r;
            return c;
        }
    }
    return c;
}

int64_t RuleDayOfYear(int64_t day, int64_t month) noexcept {
    return solar::DayOfYear(day, month, kRuleMonthDays);
}

int RulePeriod(const RuleTable& table, int64_t dayOfYear) noexcept {
    const int P = table.periods;
    if (P <= 1 || dayOfYear <= table.periodEnds[1]) return 1;
    // With period ends 90 and 300, day 91 falls in period 2, and day 301 stays there.
    for (int p = 2; p <= P; ++p)
        if (table.periodEnds[p] >= dayOfYear) return p;
    return P;
}

int RuleRow(const RuleTable& table, double x) noexcept {
    const int n = table.rows;
    if (n < 1) return 0;
    if (x > table.keys[n]) return n;
    // Searching downwards lets the upper of two equal keys win: for keys 10, 20, 20, 30 an x of 25
    // gives row 3, while x = 20 gives row 1, still below the step.
    for (int k = n - 1; k >= 1; --k)
        if (x > table.keys[k]) return k;
    return 0;
}

double RuleValue(const RuleTable& table, int period, double x) noexcept {
    const int k = RuleRow(table, x);
    if (k == 0) return 0.0;
    const std::vector<float>& v = table.values[period];
    if (k == table.rows) return v[k];
    return v[k] + (x - table.keys[k]) * static_cast<double>(table.slopes[period][k]);
}

}  // namespace routing
