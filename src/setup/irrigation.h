#pragma once
// One irrigation type of "[irrigation_table]"; position 0 of the table
// carries the number of types in its code.
#include <cstdint>
#include <string>
#include <vector>

// How an irrigation type decides when to irrigate, with the numbers of the
// control file.
enum class IrrigationMethod : int32_t {
    dates = 1,      // a table of dates and amounts
    schedule = 2,   // schedules "starting from ... every ... days"
    bySuction = 3,  // from psi_dry to psi_wet
    byEtrEtp = 4    // below a ratio of real to potential evapotranspiration
};

struct IrrigationTableEntry {
    int32_t code = 0;
    std::string name;  // at most kMaxIrrigationName characters
    IrrigationMethod method{};
    int32_t origin = 0;  // origin of the water, read but not interpreted
    double psi_dry = 0;  // suction at which irrigation starts
    double psi_wet = 0;  // and ends
    double minEtrEtp = 0;
    int32_t dateCount = 0;
    // Positions 1..dateCount (position 0 unused).
    std::vector<int64_t> months;
    std::vector<int64_t> days;
    std::vector<double> amounts;  // mm/day
};

constexpr std::size_t kMaxIrrigationName = 50;

// Outcome of reading one schedule of an irrigation type of method schedule (2).
enum class ScheduleResult { ok, noKeyword, malformed, badInterval };

// Appends the irrigation dates of one schedule, either
// "starting from MM DD with XX mm to MM DD with YY mm every ZZ days" or
// "starting from MM DD with XX mm AA times every ZZ days", to the lists of
// `entry`. Months are limited to 1..12 and days to the month's length in
// monthDays. Form 1 steps from the start date by the interval up to the end
// date, running into the next year when the end date lies before the start
// date; its amounts run linearly from the first date (first amount) to the
// last generated date (last amount). Nothing is appended unless ok.
ScheduleResult AppendScheduleDates(const std::string& schedule, const int monthDays[13],
                                   IrrigationTableEntry& entry);
