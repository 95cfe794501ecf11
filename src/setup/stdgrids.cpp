// Standard, variable and periodic grids of the set-up object.
#include "setup/stdgrids.h"

#include <cstdio>
#include <sstream>

// ---------------------------------------------------------------------------
// Rules of the periodic standard grids
// ---------------------------------------------------------------------------

std::string ParsePeriodicOptions(const std::string& rest, PeriodicOptions& options) {
    options = PeriodicOptions{};
    const std::size_t periodicity = rest.find("periodicity");
    if (periodicity == std::string::npos) return std::string();
    const std::size_t eq = rest.find('=', periodicity);
    if (eq == std::string::npos) return "no \"=\" after \"periodicity\"";
    {
        std::istringstream values(rest.substr(eq + 1));
        int length = 0;
        int offset = 0;
        std::string unit;
        if (!(values >> length >> unit >> offset))
            return "\"periodicity =\" needs a number of units, a unit and a position within the "
                   "unit";
        if (unit.size() > kMaxPeriodUnit)
            return "the unit of \"periodicity\" is longer than 99 characters";
        options.periodic = true;
        options.periodLength = length;
        options.periodUnit = unit;
        options.periodOffset = offset;
    }
    const std::size_t persistent = rest.find("persistent");
    if (persistent == std::string::npos) return std::string();
    const std::size_t eq2 = rest.find('=', persistent);
    if (eq2 == std::string::npos) return "no \"=\" after \"persistent\"";
    std::istringstream values(rest.substr(eq2 + 1));
    int flag = 0;
    int delay = 0;
    if (!(values >> flag >> delay)) return "\"persistent =\" needs 0 or 1 and a number of steps";
    if (flag != 0 && flag != 1) return "\"persistent =\" takes 0 or 1, not " + std::to_string(flag);
    options.persistent = flag == 1;
    options.restoreDelay = delay;
    return std::string();
}

PeriodUnitKind PeriodUnitOf(const std::string& unit) {
    if (unit.find('H') != std::string::npos || unit.find('D') != std::string::npos)
        return PeriodUnitKind::day;
    if (unit.find('M') != std::string::npos) return PeriodUnitKind::month;
    if (unit.find('Y') != std::string::npos) return PeriodUnitKind::year;
    return PeriodUnitKind::none;
}

bool CountPeriodicStep(PeriodUnitKind unit, int periodLength, int periodOffset,
                       const ModelDate& date, PeriodicCounter& counter) {
    if (unit != PeriodUnitKind::none) {
        const int64_t component = unit == PeriodUnitKind::day     ? date.hour
                                  : unit == PeriodUnitKind::month ? date.day
                                                                  : date.month;
        const int64_t dayKey = DateKey(date.year, date.month, date.day, 0);
        // With one step per day the hour never falls back; a new date at the
        // same hour is a new day all the same.
        const bool sameHourNewDay = unit == PeriodUnitKind::day &&
                                    component == counter.lastDateValue && counter.lastDayKey >= 0 &&
                                    dayKey != counter.lastDayKey;
        if (component < counter.lastDateValue || sameHourNewDay) {
            ++counter.periodCounter;
            counter.offsetCounter = 1;
        } else if (component > counter.lastDateValue) {
            ++counter.offsetCounter;
        }
        counter.lastDateValue = static_cast<int>(component);
        counter.lastDayKey = dayKey;
    }
    if (counter.periodCounter == periodLength && counter.offsetCounter == periodOffset) {
        counter.periodCounter = 0;
        counter.offsetCounter = 0;
        return true;
    }
    return false;
}

std::string PeriodicFileName(const std::string& fileName, const ModelDate& date) {
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "_%04ld%02ld%02ld%02ld", static_cast<long>(date.year),
                  static_cast<long>(date.month), static_cast<long>(date.day),
                  static_cast<long>(date.hour));
    return fileName + stamp;
}
