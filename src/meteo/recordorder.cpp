#include "meteo/recordorder.h"

RecordCheck TakeRecord(RecordSequence& s, const ModelDate& date) noexcept {
    RecordCheck check;
    if (s.count > 0 && DateKey(date) <= DateKey(s.last)) {
        check.order = RecordOrder::kNotLater;
        return check;
    }
    const int64_t distance = s.count > 0 ? CalendarHours(date) - CalendarHours(s.last) : 0;
    // A day beyond its month (31 April after 30 April) is later by its key
    // but no distance on the calendar: it tells nothing of the step.
    if (s.count > 0 && distance > 0) {
        if (s.count == 1 || s.step <= 0) {
            s.step = distance;
            s.stepFrom = s.last;
            s.stepTo = date;
        } else if (distance > s.step && !s.gapSeen) {
            s.gapSeen = true;
            check = RecordCheck{RecordOrder::kGap, s.last, date, distance, s.step};
        } else if (distance < s.step) {
            // The distance first taken for the step spanned a gap.
            if (!s.gapSeen) {
                s.gapSeen = true;
                check = RecordCheck{RecordOrder::kGap, s.stepFrom, s.stepTo, s.step, distance};
            }
            s.step = distance;
        }
    }
    s.last = date;
    ++s.count;
    return check;
}
