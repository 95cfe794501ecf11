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

// Days from 1 January 1970 to a day of the Gregorian calendar; a day or month
// beyond its range counts on into the next (31 April is 1 May).
constexpr int64_t CalendarDays(int64_t year, int64_t month, int64_t day) {
    // Months counted from March, so that February ends the year.
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t monthFromMarch = (month + 9) % 12;
    const int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// Hours from 1 January 1970, 0 h, to a date: hour 24 of a day is hour 0 of
// the next.
constexpr int64_t CalendarHours(const ModelDate& d) {
    return CalendarDays(d.year, d.month, d.day) * 24 + d.hour;
}
