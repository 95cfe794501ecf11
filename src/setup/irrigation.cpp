/*
 * Builds the irrigation table from the control file and turns schedules written as text into
 * explicit lists of dates and amounts. ReadIrrigationTable takes the entries in file order: each
 * gets its head and limits, then, depending on its method, either listed dates or the dates that
 * AppendScheduleDates expands from the rest of the line. Month lengths come from the object's
 * monthDays, whose February ReadModelTime sets, so schedules crossing the end of February depend
 * on that having run before. Date lists are counted from 1, with a placeholder at position 0. The
 * table pointer stays null until every entry has been read.
 */
#include "setup/irrigation.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "setup/defltuzr.h"

namespace {

constexpr std::size_t npos = std::string::npos;

// A number at text[pos] (blanks skipped); pos moves past it.
bool TakeLong(const std::string& text, std::size_t& pos, int64_t& value) {
    if (pos >= text.size()) return false;
    const char* start = text.c_str() + pos;
    char* stop = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would make
    // a good number look refused.
    errno = 0;
    const long long v = std::strtoll(start, &stop, 10);
    // On failure neither value nor pos has changed; the caller gives up on the schedule.
    if (stop == start || errno == ERANGE) return false;
    value = v;
    pos += static_cast<std::size_t>(stop - start);
    return true;
}

bool TakeDouble(const std::string& text, std::size_t& pos, double& value) {
    if (pos >= text.size()) return false;
    const char* start = text.c_str() + pos;
    char* stop = nullptr;
    const double v = std::strtod(start, &stop);
    if (stop == start) return false;
    value = v;
    pos += static_cast<std::size_t>(stop - start);
    return true;
}

// Position just after `key` at or after `from`, npos when absent.
std::size_t After(const std::string& text, const char* key, std::size_t from) {
    // Accepting npos lets a failed search be passed on as the start of the next one, which then
    // fails too.
    if (from == npos || from > text.size()) return npos;
    const std::size_t at = text.find(key, from);
    return at == npos ? npos : at + std::char_traits<char>::length(key);
}

struct MonthDay {
    int64_t month = 1;
    int64_t day = 1;
};

// Moves a date to the nearest valid one: month 0 becomes 1, month 13 becomes 12, and 31 June
// becomes 30 June. The month is limited first because it indexes monthDays, where January is
// position 1.
MonthDay Limited(int64_t month, int64_t day, const int monthDays[13]) {
    MonthDay d;
    d.month = month < 1 ? 1 : (month > 12 ? 12 : month);
    const int64_t length = monthDays[d.month];
    d.day = day < 1 ? 1 : (day > length ? length : day);
    return d;
}

// Adds the lengths of the months before the date to its day: 1 March gives 31 + 28 + 1 = 60 when
// February has 28 days.
int64_t DayOfYear(const MonthDay& d, const int monthDays[13]) {
    int64_t n = d.day;
    for (int64_t m = 1; m < d.month; ++m) n += monthDays[m];
    return n;
}

// Moves a date on by `days`, through the month lengths; month 13 becomes 1.
void Advance(MonthDay& d, int64_t days, const int monthDays[13]) {
    d.day += days;
    // A loop, since a long interval can pass several months: 30 January moved on by 35 days is day
    // 65, then 34 of February, then 6 of March when February has 28 days. The year is not kept, so
    // December simply runs on into January.
    while (d.day > monthDays[d.month]) {
        d.day -= monthDays[d.month];
        d.month = d.month == 12 ? 1 : d.month + 1;
    }
}

bool IsBlankText(const std::string& s) {
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
}

}  // namespace

// Expands one schedule and appends its dates to the entry. The text is searched from left to
// right, each keyword from the place where the previous number ended, so the parts have to come in
// the written order. Nothing is added to the entry until the whole text has been understood; any
// result but ok leaves it unchanged.
ScheduleResult AppendScheduleDates(const std::string& s, const int monthDays[13],
                                   IrrigationTableEntry& entry) {
    std::size_t pos = After(s, "starting from", 0);
    int64_t month = 0, day = 0;
    if (pos == npos || !TakeLong(s, pos, month) || !TakeLong(s, pos, day))
        return ScheduleResult::malformed;
    const MonthDay start = Limited(month, day, monthDays);
    pos = After(s, "with", pos);
    double firstAmount = 0;
    if (pos == npos || !TakeDouble(s, pos, firstAmount)) return ScheduleResult::malformed;
    const std::size_t afterFirst = pos;

    // Both variants share the text up to the first amount, so the deciding keywords are looked for
    // only behind it. When both are present, "to" wins.
    const std::size_t to = After(s, "to", afterFirst);
    const std::size_t times = After(s, "times", afterFirst);
    if (to == npos && times == npos) return ScheduleResult::noKeyword;

    std::vector<MonthDay> dates;
    std::vector<double> amounts;
    int64_t interval = 0;
    if (to != npos) {
        pos = to;
        int64_t endMonth = 0, endDay = 0;
        if (!TakeLong(s, pos, endMonth) || !TakeLong(s, pos, endDay))
            return ScheduleResult::malformed;
        const MonthDay end = Limited(endMonth, endDay, monthDays);
        pos = After(s, "with", pos);
        double lastAmount = 0;
        if (pos == npos || !TakeDouble(s, pos, lastAmount)) return ScheduleResult::malformed;
        pos = After(s, "every", pos);
        if (pos == npos || !TakeLong(s, pos, interval)) return ScheduleResult::malformed;
        // An interval of 0 would keep the loop below from ever reaching the end of the span.
        if (interval <= 0) return ScheduleResult::badInterval;
        int64_t span = DayOfYear(end, monthDays) - DayOfYear(start, monthDays);
        // An end before the start in the calendar means a schedule across the turn of the year.
        // From 20 December (day 354) to 10 January (day 10) the span is -344, and adding 365 gives
        // 21 days.
        if (span < 0) {
            int64_t yearLength = 0;
            for (int m = 1; m <= 12; ++m) yearLength += monthDays[m];
            span += yearLength;
        }
        MonthDay d = start;
        // The end date is included when the interval meets it exactly; otherwise the last date
        // lies before it. From 1 May to 21 May every 5 days, the offsets 0, 5, 10, 15 and 20 give
        // five dates.
        for (int64_t offset = 0; offset <= span; offset += interval) {
            dates.push_back(d);
            Advance(d, interval, monthDays);
        }
        const std::size_t n = dates.size();
        // Amounts are spread evenly over the dates found, so the last date gets the full last
        // amount even when it falls before the end date. Five dates from 10 to 20 mm get 10, 12.5,
        // 15, 17.5 and 20. A single date takes the first amount, which also avoids dividing by n -
        // 1 = 0.
        for (std::size_t k = 0; k < n; ++k)
            amounts.push_back(n == 1 ? firstAmount
                                     : firstAmount + (lastAmount - firstAmount) *
                                                         static_cast<double>(k) /
                                                         static_cast<double>(n - 1));
    } else {
        // The repeat count is the number behind "mm", as in "with 10 mm 5 times every 4 days".
        // Every date gets the same amount, and a count of 0 or less gives no dates but is still
        // accepted.
        pos = After(s, "mm", afterFirst);
        int64_t repeats = 0;
        if (pos == npos || !TakeLong(s, pos, repeats)) return ScheduleResult::malformed;
        pos = After(s, "every", pos);
        if (pos == npos || !TakeLong(s, pos, interval)) return ScheduleResult::malformed;
        if (interval <= 0) return ScheduleResult::badInterval;
        MonthDay d = start;
        for (int64_t k = 0; k < repeats; ++k) {
            dates.push_back(d);
            amounts.push_back(firstAmount);
            Advance(d, interval, monthDays);
        }
    }
    // Creates the placeholder at position 0 for an entry whose lists are still empty. Entries from
    // ReadIrrigationTable already have it, and further schedules of the same line are appended
    // behind the earlier ones.
    if (entry.months.empty()) {
        entry.months.push_back(0);
        entry.days.push_back(0);
        entry.amounts.push_back(0);
    }
    for (std::size_t k = 0; k < dates.size(); ++k) {
        entry.months.push_back(dates[k].month);
        entry.days.push_back(dates[k].day);
        entry.amounts.push_back(amounts[k]);
    }
    entry.dateCount = static_cast<int32_t>(entry.months.size() - 1);
    return ScheduleResult::ok;
}

// Explains the accepted forms to the user and ends with code 29. It does not return, so callers
// need no exit of their own behind it.
void defaultini::IrrigationSyntaxError(int i) {
    msg() << "irrigation description for irrigation type " << i << " is wrong \n"
          << "there are 4 possible ways to define irrigation rules:\ntwo schedule variants:\n"
             "1.: \"starting from MM DD with XX mm to MM DD with YY mm every ZZ day\"\n"
             "2.: \"starting from MM DD with XX mm AA times every ZZ days\"\n"
             " where MM and DD are Month and day, XX is the first irrigation amount \n"
             " per irrigation event in mm/day, ZZ is the time step (e.g. every 4 days..),\n"
             " YY is the last irrigation amount in mm/day (it is linearly interpolated)\n"
             " and AA is a repeat counter (only in the secound format).\n"
             " The model recognises both formats by the different formats by analysing the\n"
             " key-words \"starting from\", \"to\" and \"times\"\n"
             " note: there may be defined multiple irrigation schemes in one row,\n"
             " but they have to be of the same type (1. or 2.) \n"
             " and they have to be seperated by a semicolon (;)\n"
             " 3.: irrigation control by demand (1): suction (psi) for start and end of "
             "irrigation must be provided\n"
             " 4.: irrigation control by demand (2): ratio between ETR and ETP for irrigation "
             "start must be provided\n";
    RaiseError(29);
}

namespace {

// Code, name, method and origin of irrigation type i (code 29 when they
// cannot be read).
void ReadIrrigationHead(std::ostream& out, std::FILE* in, int i, IrrigationTableEntry& e) {
    int code = 0, method = 0, origin = 0;
    // Each read takes place only if the one before succeeded, so a single message covers all four
    // items.
    bool head = std::fscanf(in, "%d", &code) == 1;
    head = head && ReadWord(in, e.name, kMaxIrrigationName, out);
    head = head && std::fscanf(in, "%d%d", &method, &origin) == 2;
    if (!head) {
        out << "for irrigation code " << i
            << ": code, name, method, or origin could not be read correctly\n";
        RaiseError(29);
    }
    // The code from the file replaces the running number that the caller had put there.
    e.code = code;
    e.method = static_cast<IrrigationMethod>(method);
    e.origin = origin;
}

// The ratio that starts irrigation by ETR/ETP (with the suctions fixed), or
// the two suctions of every other method.
void ReadIrrigationLimits(std::ostream& out, std::FILE* in, int i, IrrigationTableEntry& e) {
    // The fields on the line depend on the method: one ratio here, two suctions otherwise. Reading
    // the wrong number of them would shift everything read afterwards.
    if (e.method == IrrigationMethod::byEtrEtp) {
        if (std::fscanf(in, "%lf", &e.minEtrEtp) != 1) {
            out << "for irrigation code " << i << ": min(ETR/ETP) could not be read correctly\n";
            RaiseError(29);
        }
        e.psi_dry = 20;
        e.psi_wet = 3.45;
    } else if (std::fscanf(in, "%lf%lf", &e.psi_dry, &e.psi_wet) != 2) {
        out << "for irrigation code " << i << ": psi_dry or psi_wet could not be read correctly\n";
        RaiseError(29);
    }
}

// The dates of the method "dates": their count, then month, day and amount
// of each; an unreadable count leaves the type without dates.
void ReadIrrigationDates(std::ostream& out, std::FILE* in, int i, IrrigationTableEntry& e) {
    int dates = 0;
    if (std::fscanf(in, "%d", &dates) != 1) {
        out << "for irrigation code " << i << ": tabcnt could not be read correctly\n";
        dates = 0;
    }
    // Values are appended behind the placeholder, so date k lands at position k. In contrast to an
    // unreadable count, a missing date ends the set-up with code 29.
    for (int k = 1; k <= dates; ++k) {
        long m = 0, d = 0;
        double amount = 0;
        if (std::fscanf(in, "%ld%ld%lf", &m, &d, &amount) != 3) {
            out << "for irrigation code " << i << " month[" << k << "] or day[" << k
                << "] or amount[" << k << "] could not be read\n";
            RaiseError(29);
        }
        e.months.push_back(m);
        e.days.push_back(d);
        e.amounts.push_back(amount);
    }
}

// The schedules of the method "schedule": the rest of the line, one or more
// schedules separated by ";".
void ReadIrrigationSchedules(defaultini& ini, std::ostream& out, std::FILE* in, int i,
                             IrrigationTableEntry& e) {
    std::string rest;
    ReadRestOfLine(in, rest);
    // Checked for the line as a whole first, so that an empty or unrelated rest is refused instead
    // of yielding a type without dates.
    if (rest.find("starting from") == npos) ini.IrrigationSyntaxError(i);
    std::size_t from = 0;
    // At the last piece the missing semicolon is replaced by the end of the text, which puts from
    // one past the size and ends the loop.
    while (from <= rest.size()) {
        std::size_t semicolon = rest.find(';', from);
        if (semicolon == npos) semicolon = rest.size();
        const std::string schedule = rest.substr(from, semicolon - from);
        from = semicolon + 1;
        // A trailing ";" leaves an empty piece, not a schedule.
        if (IsBlankText(schedule)) continue;
        const ScheduleResult r = AppendScheduleDates(schedule, ini.monthDays, e);
        // Two of the failures get a line of their own before the general explanation; a malformed
        // text gets the explanation alone.
        if (r == ScheduleResult::ok) continue;
        if (r == ScheduleResult::noKeyword)
            out << "none of the keywords \"to\" or \"times\" could be found!\n";
        if (r == ScheduleResult::badInterval)
            out << "for irrigation code " << i
                << ": the interval of a schedule must be at least 1 day\n";
        ini.IrrigationSyntaxError(i);
    }
}

}  // namespace

void defaultini::ReadIrrigationTable(int variant) {
    // Variants below 2 need no irrigation sections in the control file; the table stays as it was.
    if (variant < 2) return;
    try {
        std::string rest;
        FindSection("[irrigation]", 1);
        ReadValue(controlStream, "%d", &irrigationSwitch, "irrigation switch in ", rest);
        // With the switch at 0 the table section is not looked for, so a control file may leave it
        // out.
        if (irrigationSwitch == 0) return;
        FindSection("[irrigation_table]", 1);
        int count = 0;
        ReadValue(controlStream, "%d", &count, "number of irrigation types in ", rest);
        // A negative count is treated as an empty table, which still has its position 0.
        if (count < 0) count = 0;
        // The entries are added as they are read: a count beyond the entries
        // present ends at the first missing one without room made for all.
        // Position 0 holds the count; the table is handed out once complete.
        irrigationTable = nullptr;
        irrigationEntries.assign(1, IrrigationTableEntry{});
        irrigationEntries[0].code = count;

        std::FILE* in = controlStream;
        for (int i = 1; i <= count; ++i) {
            irrigationEntries.emplace_back();
            // The reference holds for this pass only: the next emplace_back may move the entries.
            // For the same reason irrigationTable is set after the loop and not before it.
            IrrigationTableEntry& e = irrigationEntries.back();
            e.code = i;
            e.months.assign(1, 0);
            e.days.assign(1, 0);
            e.amounts.assign(1, 0);
            ReadIrrigationHead(msg(), in, i, e);
            ReadIrrigationLimits(msg(), in, i, e);
            if (e.method == IrrigationMethod::dates)
                ReadIrrigationDates(msg(), in, i, e);
            else if (e.method == IrrigationMethod::schedule)
                ReadIrrigationSchedules(*this, msg(), in, i, e);
            // Counts the dates without the placeholder, for every method; a type controlled by
            // demand ends with 0.
            e.dateCount = static_cast<int32_t>(e.months.size() - 1);
        }
        irrigationTable = irrigationEntries.data();
    } catch (const std::bad_alloc&) {
        msg() << "no free memory for the irrigation table\n";
        RaiseError(1);
    }
}

void defaultini::FreeIrrigationTable() {
    // The pointer refers to the storage of irrigationEntries, so it is cleared together with it.
    // Calling this without a table, or twice, does no harm.
    irrigationTable = nullptr;
    irrigationEntries.clear();
    // clear() alone keeps the capacity; this asks for the memory to be given back.
    irrigationEntries.shrink_to_fit();
}
