/*
 * Checks how dates are turned into days and hours, and how a series of records is judged one at a
 * time as in order, after a gap, or not later than the one before. The verdict on a record depends
 * on the records taken earlier, because a RecordSequence carries the last date, the time step and
 * the reported gap from call to call. Each series therefore starts with a fresh sequence and feeds
 * its dates in file order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "meteo/recordorder.h"

namespace {

// The default hour 24 stands for a daily record, dated at the end of its day.
ModelDate D(int64_t day, int64_t month, int64_t year, int64_t hour = 24) {
    return ModelDate{hour, day, month, year};
}

bool Same(const ModelDate& a, const ModelDate& b) {
    return a.hour == b.hour && a.day == b.day && a.month == b.month && a.year == b.year;
}

// Days from 1 January 1970, counted by hand across the leap years.
TEST(CalendarDate, DaysAndHoursCountOnTheGregorianCalendar) {
    // Days before 1970 count negative: 1 January 1900 is -25567, and 31 + 28 days later 1 March is
    // -25508.
    struct Case {
        int64_t year, month, day, days;
    } cases[] = {
        {1970, 1, 1, 0},       {1969, 12, 31, -1}, {1970, 3, 1, 59},  // 31 + 28
        {1972, 3, 1, 790},                                            // 730 + 31 + 29
        {2000, 3, 1, 11017},    // 30 years (7 leap years) = 10957, + 31 + 29
        {2003, 12, 31, 12417},  // 2003-01-01 = 12053, + 364
        {2004, 2, 29, 12477},   // 2004-01-01 = 12418, + 31 + 28
        {1900, 3, 1, -25508},   // 1900 is no leap year
        {2003, 4, 31, 12173},   // 31 April counts as 1 May
    };
    for (const auto& c : cases)
        EXPECT_EQ(CalendarDays(c.year, c.month, c.day), c.days)
            << c.day << "." << c.month << "." << c.year;
    // Hour 24 of a day is hour 0 of the next.
    EXPECT_EQ(CalendarHours(D(1, 1, 1970, 24)), CalendarHours(D(2, 1, 1970, 0)));
    // One whole day and 6 hours: 24 + 6.
    EXPECT_EQ(CalendarHours(D(2, 1, 1970, 6)), 30);
}

struct Taken {
    ModelDate date;
    RecordOrder order;
};

// One sequence runs through all the records, so an expected verdict holds only after the rows
// above it.
void Expect(const std::vector<Taken>& records, const char* what) {
    RecordSequence s;
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(TakeRecord(s, records[i].date).order, records[i].order)
            << what << ", record " << i + 1;
}

TEST(RecordOrder, LaterRecordsPassAndOthersAreNotLater) {
    const auto in = RecordOrder::kInOrder;
    const auto notLater = RecordOrder::kNotLater;
    Expect({{D(30, 1, 2003), in},
            {D(31, 1, 2003), in},
            {D(1, 2, 2003), in},
            {D(28, 2, 2003), RecordOrder::kGap},
            {D(1, 3, 2003), in}},
           "daily across month ends (a gap 1.2 to 28.2)");
    Expect({{D(28, 2, 2004), in}, {D(29, 2, 2004), in}, {D(1, 3, 2004), in}}, "a leap day");
    Expect({{D(31, 12, 2003), in}, {D(1, 1, 2004), in}}, "a new year");
    // From 23 h to 0 h of the next day is one hour, so the change of date is no gap.
    Expect({{D(1, 1, 2003, 22), in},
            {D(1, 1, 2003, 23), in},
            {D(2, 1, 2003, 0), in},
            {D(2, 1, 2003, 1), in}},
           "hourly across midnight");
    Expect({{D(1, 1, 2003), in}, {D(2, 1, 2003), in}, {D(2, 1, 2003), notLater}},
           "a row given twice");
    Expect({{D(1, 1, 2003), in}, {D(3, 1, 2003), in}, {D(2, 1, 2003), notLater}},
           "two rows swapped");
    // 24 h of the 1st and 0 h of the 2nd are one moment.
    Expect({{D(1, 1, 2003, 24), in}, {D(2, 1, 2003, 0), notLater}}, "one moment twice");
}

TEST(RecordOrder, OneGapIsReportedPerFileWithTheDatesAroundIt) {
    RecordSequence s;
    for (int day : {1, 2, 3})
        ASSERT_EQ(TakeRecord(s, D(day, 1, 2003)).order, RecordOrder::kInOrder);
    const RecordCheck gap = TakeRecord(s, D(5, 1, 2003));
    ASSERT_EQ(gap.order, RecordOrder::kGap);
    EXPECT_TRUE(Same(gap.gapFrom, D(3, 1, 2003)));
    EXPECT_TRUE(Same(gap.gapTo, D(5, 1, 2003)));
    // From 3 to 5 January is 2 x 24 h, against the 24 h step set by the first three records.
    EXPECT_EQ(gap.gapHours, 48);
    EXPECT_EQ(gap.stepHours, 24);
    EXPECT_EQ(TakeRecord(s, D(6, 1, 2003)).order, RecordOrder::kInOrder);
    // 6 to 9 January spans 72 h, but a gap was already reported for this sequence, so the record
    // passes as in order.
    EXPECT_EQ(TakeRecord(s, D(9, 1, 2003)).order, RecordOrder::kInOrder) << "second gap";

    // The first distance of the file spans the gap: seen when a shorter one
    // follows.
    RecordSequence t;
    TakeRecord(t, D(1, 1, 2003));
    // With only one distance known, 72 h could be the normal step, so nothing is reported yet.
    EXPECT_EQ(TakeRecord(t, D(4, 1, 2003)).order, RecordOrder::kInOrder);
    const RecordCheck first = TakeRecord(t, D(5, 1, 2003));
    ASSERT_EQ(first.order, RecordOrder::kGap);
    EXPECT_TRUE(Same(first.gapFrom, D(1, 1, 2003)));
    EXPECT_TRUE(Same(first.gapTo, D(4, 1, 2003)));
    EXPECT_EQ(first.gapHours, 72);
    EXPECT_EQ(first.stepHours, 24);
    EXPECT_EQ(TakeRecord(t, D(7, 1, 2003)).order, RecordOrder::kInOrder) << "second gap";

    // A record that is not later leaves the sequence as it was.
    RecordSequence u;
    TakeRecord(u, D(1, 1, 2003));
    TakeRecord(u, D(2, 1, 2003));
    EXPECT_EQ(TakeRecord(u, D(1, 1, 2003)).order, RecordOrder::kNotLater);
    // Had the refused 1 January replaced the last date, this record would come 48 h after it and
    // count as a gap.
    EXPECT_EQ(TakeRecord(u, D(3, 1, 2003)).order, RecordOrder::kInOrder);
}

}  // namespace
