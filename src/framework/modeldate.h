#pragma once
#include <cstdint>

// A model date; passed as hour, day, month, year everywhere but SetEndDate.
struct ModelDate {
    int64_t hour = 0;
    int64_t day = 0;
    int64_t month = 0;
    int64_t year = 0;
};

// Orders dates: every month counted as 31 days of 24 hours.
constexpr int64_t kKeyYear = 8928;
constexpr int64_t kKeyMonth = 744;
constexpr int64_t kKeyDay = 24;
constexpr int64_t kKeyHour = 1;

constexpr int64_t DateKey(int64_t year, int64_t month, int64_t day, int64_t hour) {
    return year * kKeyYear + month * kKeyMonth + day * kKeyDay + hour * kKeyHour;
}

constexpr int64_t DateKey(const ModelDate& d) { return DateKey(d.year, d.month, d.day, d.hour); }

// True for a leap year of the Gregorian calendar.
constexpr bool IsGregorianLeapYear(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}
