/*
 * Checks which files a grid's numeric write code produces, at which steps, under which names and
 * with which cell values. Most tests use Outputs, which registers one grid over a fresh directory
 * and drives it hour by hour through UpdateOutputGrid; the tests then list the directory and read
 * files back. The code is read by digit: ones for the grid itself, tens for sums and means,
 * hundreds for minimum and maximum, thousands for the vegetation period. Several outputs fall due
 * at the end date, so the tests set it before the first step.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "framework/gridfile.h"
#include "grid_fixture.h"

using gridtest::BinaryGrid;
using gridtest::DefaultZones;
using gridtest::GridObject;
using gridtest::kNodata;
using gridtest::ReadBinary;
using gridtest::Rows;

namespace {

const float N = kNodata;

// Counted cells of the default zones (zone value above nodata).
const std::vector<std::pair<int, int>> kCounted = {{2, 2}, {2, 3}, {2, 4}, {3, 1}, {3, 2},
                                                   {3, 4}, {3, 5}, {4, 3}, {4, 4}};

// The arguments run from year to hour, but the ModelDate aggregate starts with the hour, so the
// braces list them in reverse. Date(2005, 5, 3, 14) is 3 May 2005, 14 h.
ModelDate Date(int64_t year, int64_t month, int64_t day, int64_t hour) {
    return ModelDate{hour, day, month, year};
}

// Works out the calendar independently of the code under test, so the runs do not inherit an error
// in its month lengths. February has 29 days in 2004 and 2000 but 28 in 1900.
int DaysIn(int64_t month, int64_t year) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // Slot 0 is a filler that lets the month index the array directly; the month has to be 1 to
    // 12.
    const int days[] = {0, 31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return days[month];
}

// The next hourly step; hours run 1..24, or 0..23 when `firstHour` is 0.
ModelDate NextHour(ModelDate d, int firstHour) {
    // The carry runs from hour to day to month to year. With firstHour 1, 29 Feb 2004 24 h becomes
    // hour 25, exceeds 24 and ends as 1 Mar 1 h; with firstHour 0 the day turns after 23 h. The
    // date is a copy, so the caller's stays unchanged.
    d.hour += 1;
    if (d.hour > firstHour + 23) {
        d.hour = firstHour;
        d.day += 1;
        if (d.day > DaysIn(d.month, d.year)) {
            d.day = 1;
            d.month += 1;
            if (d.month > 12) {
                d.month = 1;
                d.year += 1;
            }
        }
    }
    return d;
}

// Serves as the stop condition of the hourly loops. The hour has to take part, or a run would end
// at the first hour of its last day.
bool SameDate(const ModelDate& a, const ModelDate& b) {
    return a.hour == b.hour && a.day == b.day && a.month == b.month && a.year == b.year;
}

// An object whose grid "prec" at position 2 is written by its write code
// into a fresh directory.
struct Outputs {
    // Declared before the grid object because members are constructed in this order and the object
    // receives the directory's path. Destruction runs the other way round, so the directory
    // outlives the object.
    TempDir dir;
    GridObject o;
    // Step fills the grid through this pointer, and UpdateOutputGrid reads the same memory as the
    // registered data of the table entry.
    float** data = nullptr;
    int position = 2;

    explicit Outputs(int code, const std::string& fileName = "prec.bin") : o(dir.file("")) {
        o.Build(DefaultZones());
        data = o.Grid(0.0f);
        // The null pointer and the count of 1 register a plain grid without layers. The tests of
        // layered grids pass a layer array and 2 instead.
        o.RegisterGrid(position, fileName, data, nullptr, 1, "prec", code);
    }

    // Steps hourly from `from` through `to`, the grid holding value(date)
    // in every cell; `after` runs after each step.
    void Run(ModelDate from, ModelDate to, const std::function<float(const ModelDate&)>& value,
             const std::function<void(const ModelDate&)>& after = nullptr, int firstHour = 1) {
        // Equality with `to` is the only way out, so `to` must be reachable from `from` in hourly
        // steps and its hour must fit firstHour. Both ends are stepped: 28 Feb 2004 1 h to 1 Mar
        // 24 h makes 72 steps.
        for (ModelDate d = from;; d = NextHour(d, firstHour)) {
            // Set before value(d) is evaluated, because a value function may itself update another
            // grid at this date. Step sets it again for the tests that call it directly.
            o.currentDate = d;
            Step(d, value(d));
            if (after) after(d);
            if (SameDate(d, to)) break;
        }
    }

    // Fills every cell, counted or not, before the update. Nodata found in a sum or an extreme
    // therefore comes from the output code and not from the input grid.
    void Step(const ModelDate& d, float value) {
        o.currentDate = d;
        for (int r = 1; r <= o.nrows; ++r)
            for (int c = 1; c <= o.ncols; ++c) data[r][c] = value;
        o.UpdateOutputGrid(position);
    }

    // Lists paths relative to the directory, subdirectories included, so a file below out appears
    // as out/name. Directories are left out, and the set makes comparisons independent of the
    // listing order.
    std::set<std::string> Files() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
            if (entry.is_regular_file())
                names.insert(std::filesystem::relative(entry.path(), dir.path()).string());
        return names;
    }

    BinaryGrid Read(const std::string& name) const { return ReadBinary(dir.file(name)); }
};

// With ones in every cell a sum equals the number of steps it has taken in, 24 for a full day.
float One(const ModelDate&) { return 1.0f; }
// The hours 1 to 24 average 12.5. Leaving out or repeating a single hour shifts that mean, so it
// also shows that each step entered once.
float HourOf(const ModelDate& d) { return static_cast<float>(d.hour); }

// Every counted cell holds `value`.
void ExpectCountedCells(const BinaryGrid& g, float value) {
    // The default grid has 4 rows of 5 columns. A failing ASSERT leaves only this helper, not the
    // calling test, and keeps the loop from indexing a grid of another size.
    ASSERT_EQ(g.cells.size(), 20u);
    for (const auto& [r, c] : kCounted)
        EXPECT_FLOAT_EQ(g.At(r, c), value) << "row " << r << " col " << c;
}

// A sum, mean or vegetation output: `value` in the counted cells, nodata in
// the zone-nodata cell inside a row range and outside the row ranges.
void ExpectDerived(const BinaryGrid& g, float value) {
    ASSERT_EQ(g.cells.size(), 20u);
    std::set<std::pair<int, int>> counted(kCounted.begin(), kCounted.end());
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 5; ++c)
            EXPECT_FLOAT_EQ(g.At(r, c), counted.count({r, c}) ? value : N)
                << "row " << r << " col " << c;
}

// A minimum or maximum: `value` in the counted cells, nodata in the other
// cells of the row ranges and in the row without basin cells.
void ExpectExtreme(const BinaryGrid& g, float value) {
    ASSERT_EQ(g.cells.size(), 20u);
    ExpectCountedCells(g, value);
    // Fewer cells are checked than in ExpectDerived: besides the counted ones only the gap at
    // (3,3) and row 1. Cells beside the row ranges, such as (2,1), are not looked at.
    EXPECT_EQ(g.At(3, 3), N);
    for (int c = 1; c <= 5; ++c) EXPECT_EQ(g.At(1, c), N);
}

}  // namespace

TEST(OutputNames, DerivedFileNames) {
    struct Case {
        const char* fileName;
        const char* suffix;
        const char* result;
    };
    // The suffix replaces everything from the first dot after the last slash, so prec.v1.bin loses
    // both of its endings while the dot in the directory run.1 stays. A name that starts with a
    // dot, or a path that ends in a slash, leaves only the suffix after the directory.
    const Case cases[] = {
        {"out/prec.asc", "_20050503.014", "out/prec_20050503.014"},
        {"prec", "_20050503.014", "prec_20050503.014"},
        {"run.1/prec.v1.bin", ".sum", "run.1/prec.sum"},
        {"a/b/c.d", ".min", "a/b/c.min"},
        {".hidden", ".max", ".max"},
        {"dir/", ".mit", "dir/.mit"},
    };
    for (const Case& k : cases) EXPECT_EQ(DerivedFileName(k.fileName, k.suffix), k.result);
}

TEST(OutputNames, MonthLengthForTheWriteCodes) {
    // The table holds 28 for February, so the 29 of leap years has to come from the function.
    // Months without a table entry of their own, such as 0 and the nodata value -9999, give length
    // 0 instead of an index outside the array.
    const int monthDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    EXPECT_EQ(WriteCodeMonthLength(2, 2004, monthDays), 29);
    EXPECT_EQ(WriteCodeMonthLength(2, 2005, monthDays), 28);
    EXPECT_EQ(WriteCodeMonthLength(2, 1900, monthDays), 28);
    EXPECT_EQ(WriteCodeMonthLength(2, 2000, monthDays), 29);
    EXPECT_EQ(WriteCodeMonthLength(4, 2004, monthDays), 30);
    EXPECT_EQ(WriteCodeMonthLength(12, 2004, monthDays), 31);
    EXPECT_EQ(WriteCodeMonthLength(0, 2004, monthDays), 0);
    EXPECT_EQ(WriteCodeMonthLength(-9999, -9999, monthDays), 0);
}

TEST(WriteCode, CodeTwoStampsDateAndHourOnTheNameWithoutItsExtension) {
    Outputs t(2, "out/prec.asc");
    // The stamped file goes below out, so this directory has to exist before the step.
    std::filesystem::create_directory(t.dir.file("out"));
    t.o.SetEndDate(2005, 12, 31, 24);
    // The stamp is year, month and day, then the hour padded to three digits as the new extension:
    // 3 May 2005 14 h gives _20050503.014. The end date is months away, so nothing else falls due.
    t.Step(Date(2005, 5, 3, 14), 1.0f);
    EXPECT_EQ(t.Files(), std::set<std::string>{"out/prec_20050503.014"});

    Outputs plain(2, "prec");
    plain.o.SetEndDate(2005, 12, 31, 24);
    plain.Step(Date(2005, 5, 3, 14), 1.0f);
    EXPECT_EQ(plain.Files(), std::set<std::string>{"prec_20050503.014"});
}

TEST(WriteCode, FilesOfEachDigitOverTheLeapDay) {
    struct Case {
        int code;
        std::set<std::string> files;
    };
    const std::set<std::string> none;
    // The run spans three day ends, one month end and its own end date, but no year end, which is
    // why 7, 20 and 60 yield nothing. Digits combine freely: 355 is daily stamped grids (5), the
    // mean of the run (50) and both extremes (300). Codes 1, 3 and 4 all leave prec.bin here and
    // differ only in when it is written.
    const Case cases[] = {
        {1, {"prec.bin"}},
        {3, {"prec.bin"}},
        {4, {"prec.bin"}},
        {5, {"prec_20040228.024", "prec_20040229.024", "prec_20040301.024"}},
        {6, {"prec_20040229.024"}},
        {7, none},
        {8, none},
        {10, {"prec.sum"}},
        {50, {"prec.mit"}},
        {20, none},
        {60, none},
        {30, {"prec_0402.sum"}},
        {70, {"prec_0402.mit"}},
        {40, {"prec_0402.28s", "prec_0402.29s", "prec_0403.01s"}},
        {80, {"prec_0402.28m", "prec_0402.29m", "prec_0403.01m"}},
        {90, none},
        {100, {"prec.min"}},
        {200, {"prec.max"}},
        {300, {"prec.min", "prec.max"}},
        {400, none},
        {355,
         {"prec_20040228.024", "prec_20040229.024", "prec_20040301.024", "prec.mit", "prec.min",
          "prec.max"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        Outputs t(k.code);
        t.o.SetEndDate(2004, 3, 1, 24);
        // 2004 is a leap year, so the month end has to be found on 29 February and not on the
        // 28th. The run stops exactly at the end date, which makes the last-step outputs due.
        t.Run(Date(2004, 2, 28, 1), Date(2004, 3, 1, 24), One);
        EXPECT_EQ(t.Files(), k.files);
    }

    // Every step stamped: 72 files.
    Outputs every(2);
    every.o.SetEndDate(2004, 3, 1, 24);
    every.Run(Date(2004, 2, 28, 1), Date(2004, 3, 1, 24), One);
    const std::set<std::string> files = every.Files();
    EXPECT_EQ(files.size(), 72u);
    EXPECT_EQ(files.count("prec_20040228.001"), 1u);
    EXPECT_EQ(files.count("prec_20040229.012"), 1u);
    EXPECT_EQ(files.count("prec_20040301.024"), 1u);
}

TEST(WriteCode, DayEndFollowsTheHourShift) {
    // Code 45 joins stamped grids at each day end (5) with daily sums (40). Hours run 0 to 23
    // here, and with a shift of 1 the day has to close at 23 h instead of 24 h.
    Outputs t(45);
    t.o.hourShift = 1.0f;
    t.o.SetEndDate(2004, 3, 1, 23);
    t.Run(Date(2004, 2, 28, 0), Date(2004, 2, 29, 23), One, nullptr, 0);
    // The end date is not reached, so both files of each day come from the day end alone. A day
    // closed at the wrong hour would also miss the sum of 24 below.
    EXPECT_EQ(t.Files(), (std::set<std::string>{"prec_20040228.023", "prec_20040229.023",
                                                "prec_0402.28s", "prec_0402.29s"}));
    ExpectDerived(t.Read("prec_0402.29s"), 24.0f);
}

TEST(WriteCode, FebruarySumHoldsEveryDayOfTheMonth) {
    struct Case {
        int64_t year;
        int64_t lastDay;
        float sum;
        const char* file;
    };
    const Case cases[] = {{2004, 29, 29 * 24.0f, "prec_0402.sum"},
                          {2005, 28, 28 * 24.0f, "prec_0502.sum"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.year);
        Outputs t(30);
        t.o.SetEndDate(k.year, 3, 2, 24);
        // Collects whether the file was present after any February step before the last one. The
        // file alone at the end of the run would not show when it was written.
        bool early = false;
        // The run goes a full day into March, with the end date still later. The sum of 29 x 24 =
        // 696, or 28 x 24 = 672 in 2005, therefore also shows that no March step entered the file.
        t.Run(Date(k.year, 2, 1, 1), Date(k.year, 3, 1, 24), One, [&](const ModelDate& d) {
            const bool written = std::filesystem::exists(t.dir.file(k.file));
            if (d.month == 2 && !(d.day == k.lastDay && d.hour == 24)) early |= written;
            if (d.month == 2 && d.day == k.lastDay && d.hour == 24) {
                EXPECT_TRUE(written);
            }
        });
        EXPECT_FALSE(early) << "written before the last day of February";
        ExpectDerived(t.Read(k.file), k.sum);
        // March has not ended.
        EXPECT_EQ(t.Files().size(), 1u);
    }
}

TEST(WriteCode, DailyMeanDividesByTheCallsOfTheDay) {
    Outputs t(80);
    t.o.SetEndDate(2004, 3, 1, 24);
    // The run starts at 13 h: the first day has twelve calls.
    t.Run(Date(2004, 2, 28, 13), Date(2004, 2, 29, 24), HourOf);
    // The hours 13 to 24 average 18.5. Dividing by a fixed 24 calls would give 9.25, so this value
    // ties the divisor to the calls made.
    ExpectDerived(t.Read("prec_0402.28m"), (13 + 24) / 2.0f);
    ExpectDerived(t.Read("prec_0402.29m"), 12.5f);

    Outputs sums(40);
    // The same dates with ones show the counts themselves, 12 and 24, and that the sum starts
    // again from zero after the first day end.
    sums.o.SetEndDate(2004, 3, 1, 24);
    sums.Run(Date(2004, 2, 28, 13), Date(2004, 2, 29, 24), One);
    ExpectDerived(sums.Read("prec_0402.28s"), 12.0f);
    ExpectDerived(sums.Read("prec_0402.29s"), 24.0f);
}

TEST(WriteCode, RunSumMeanMinimumAndMaximumAtTheLastStep) {
    Outputs t(314);
    t.o.SetEndDate(2004, 3, 1, 24);
    // Day and hour are both encoded in the value, so each result identifies its step: 2924 can
    // only be 29 February 24 h, and 101 only 1 March 1 h.
    t.Run(Date(2004, 2, 28, 1), Date(2004, 3, 1, 24),
          [](const ModelDate& d) { return static_cast<float>(d.day * 100 + d.hour); });
    // Ones 4: the grid of the last day end. Tens 1: 3 x (28 + 29 + 1) x 100
    // + 3 x 300. Minimum 1 Mar 1 h, maximum 29 Feb 24 h.
    ExpectCountedCells(t.Read("prec.bin"), 124.0f);
    ExpectDerived(t.Read("prec.sum"), 24 * (2800.0f + 2900.0f + 100.0f) + 900.0f);
    ExpectExtreme(t.Read("prec.min"), 101.0f);
    ExpectExtreme(t.Read("prec.max"), 2924.0f);

    Outputs mean(50);
    // All three days are complete, so the mean of the run equals that of a single day.
    mean.o.SetEndDate(2004, 3, 1, 24);
    mean.Run(Date(2004, 2, 28, 1), Date(2004, 3, 1, 24), HourOf);
    ExpectDerived(mean.Read("prec.mit"), 12.5f);
}

TEST(WriteCode, YearlyMeanAndSumAreWrittenAtTheYearEnd) {
    Outputs t(67);
    t.o.SetEndDate(2005, 1, 1, 24);
    // Only two steps belong to 2004, and the mean has to be divided by 2, not by the hours of a
    // year. The ones digit 7 adds the stamped grid at the year end, and the yearly file carries 00
    // where a monthly one has its month.
    t.Run(Date(2004, 12, 31, 23), Date(2005, 1, 1, 2), One);
    EXPECT_EQ(t.Files(), (std::set<std::string>{"prec_20041231.024", "prec_0400.mit"}));
    ExpectDerived(t.Read("prec_0400.mit"), 1.0f);

    Outputs sum(20);
    sum.o.SetEndDate(2005, 1, 1, 24);
    // A full last day of December gives 24. The two January steps neither rewrite the file nor add
    // to it, and the run stops before the end date.
    sum.Run(Date(2004, 12, 31, 1), Date(2005, 1, 1, 2), One);
    EXPECT_EQ(sum.Files(), std::set<std::string>{"prec_0400.sum"});
    ExpectDerived(sum.Read("prec_0400.sum"), 24.0f);
}

TEST(WriteCode, LastStepOutputsAreWrittenWhenTheDataEndEarly) {
    // The end date lies two days after the last data.
    Outputs t(313);
    // Code 313 asks for the grid, the sum and both extremes at the last step of the run. The data
    // stop on 1 March, so that step never comes and only a flush can write them.
    t.o.SetEndDate(2004, 3, 3, 24);
    float** temperature = t.o.Grid(0.0f);
    // Code 55 mixes both kinds of output: the stamped daily grids appear during the run, while the
    // mean of the run has to wait for the flush.
    t.o.RegisterGrid(3, "temp.bin", temperature, nullptr, 1, "temp", 55);
    // The value function doubles as a hook: it fills and updates the second grid, then returns the
    // value for the first. This relies on Run having set the current date before the call.
    t.Run(Date(2004, 2, 28, 1), Date(2004, 3, 1, 24), [&](const ModelDate& d) {
        for (int r = 1; r <= 4; ++r)
            for (int c = 1; c <= 5; ++c) temperature[r][c] = static_cast<float>(d.hour);
        t.o.UpdateOutputGrid(3);
        return static_cast<float>(d.hour);
    });
    const std::set<std::string> daily = {"temp_20040228.024", "temp_20040229.024",
                                         "temp_20040301.024"};
    EXPECT_EQ(t.Files(), daily);

    // Another object's flush leaves these grids alone.
    GridObject other;
    // The other object borrows the grid information and is then flushed, although it made no step
    // itself. The pointer is cleared afterwards, as it still belongs to the first object.
    other.gridinfo = t.o.gridinfo;
    other.FlushPendingOutputs();
    other.gridinfo = nullptr;
    EXPECT_EQ(t.Files(), daily);

    t.o.FlushPendingOutputs();
    std::set<std::string> all = daily;
    // The flush adds exactly the last-step files: four for code 313 and the mean for code 55. The
    // daily files stay as they were.
    all.insert({"prec.bin", "prec.sum", "prec.min", "prec.max", "temp.mit"});
    EXPECT_EQ(t.Files(), all);
    ExpectCountedCells(t.Read("prec.bin"), 24.0f);
    // Three days of hours 1 to 24 sum to 3 x 300 = 900.
    ExpectDerived(t.Read("prec.sum"), 900.0f);
    ExpectExtreme(t.Read("prec.min"), 1.0f);
    ExpectExtreme(t.Read("prec.max"), 24.0f);
    ExpectDerived(t.Read("temp.mit"), 12.5f);

    // Written once: a second flush writes nothing.
    for (const std::string& name : t.Files()) std::filesystem::remove(t.dir.file(name));
    // The files were deleted first, so an output written a second time would show up again.
    // Files() returned a copy of the names, which is why deleting while looping over it works.
    t.o.FlushPendingOutputs();
    EXPECT_TRUE(t.Files().empty());
}

TEST(WriteCode, NothingIsPendingWhenTheRunReachedItsEndDate) {
    // Counterpart of the test before: the run ends on its end date, so the last step writes the
    // four files itself and leaves nothing for the flush.
    Outputs t(313);
    t.o.SetEndDate(2004, 3, 1, 24);
    t.Run(Date(2004, 2, 28, 1), Date(2004, 3, 1, 24), One);
    EXPECT_EQ(t.Files(), (std::set<std::string>{"prec.bin", "prec.sum", "prec.min", "prec.max"}));
    for (const std::string& name : t.Files()) std::filesystem::remove(t.dir.file(name));
    t.o.FlushPendingOutputs();
    EXPECT_TRUE(t.Files().empty());
}

TEST(WriteCode, RegionsLimitTheCountedCellsAndOnlyRegionZeroWrites) {
    // A region grid present before the first call: cell (2,2) is region 1.
    Outputs t(10);
    float** regions = t.o.Grid(0.0f);
    // The other cells keep 0, the region of the writing object. Region 1 is thus missing from its
    // sum, and cell (2,2) comes out as nodata although its zone is counted.
    regions[2][2] = 1;
    t.o.RegisterGrid(3, "regions.bin", regions, nullptr, 1, "MPIRegions", 0);
    t.o.SetEndDate(2004, 2, 28, 3);
    t.Run(Date(2004, 2, 28, 1), Date(2004, 2, 28, 3), One);
    const BinaryGrid g = t.Read("prec.sum");
    EXPECT_EQ(g.At(2, 2), N);
    EXPECT_EQ(g.At(2, 3), 3.0f);
    EXPECT_EQ(g.At(4, 4), 3.0f);

    // Region 1 accumulates its own cells and writes nothing.
    Outputs r1(32);
    // Code 32 asks for a stamped grid at every step and a monthly sum. The month does not end
    // during these three steps, so the accumulated values are still in the table entry and can be
    // inspected there.
    float** regions1 = r1.o.Grid(0.0f);
    regions1[2][2] = 1;
    r1.o.RegisterGrid(3, "regions.bin", regions1, nullptr, 1, "MPIRegions", 0);
    r1.o.mpiRegion = 1;
    r1.o.SetEndDate(2004, 2, 28, 3);
    r1.Run(Date(2004, 2, 28, 1), Date(2004, 2, 28, 3), One);
    EXPECT_TRUE(r1.Files().empty());
    const GridTableEntry& e = r1.o.table[2];
    EXPECT_EQ(e.sumGrid[2][2], 3.0);
    // A cell of region 0 is nodata in region 1's sum, the mirror image of the file checked above.
    EXPECT_EQ(e.sumGrid[2][3], N);
    EXPECT_EQ(e.stepCount, 3.0);

    // Without a region grid at the first call every cell is region 0; the
    // grid is not looked up again.
    Outputs late(10);
    late.o.SetEndDate(2004, 2, 28, 3);
    late.Step(Date(2004, 2, 28, 1), 1.0f);
    // This grid puts every cell into region 1. Had the second step looked it up, the remaining
    // steps would not count for region 0 and the sum could not reach 3.
    float** lateRegions = late.o.Grid(1.0f);
    late.o.RegisterGrid(3, "regions.bin", lateRegions, nullptr, 1, "MPIRegions", 0);
    late.Step(Date(2004, 2, 28, 2), 1.0f);
    late.Step(Date(2004, 2, 28, 3), 1.0f);
    ExpectDerived(late.Read("prec.sum"), 3.0f);
}

TEST(WriteCode, PositionsOutsideTheTableAndGridsWithoutDataAreLeftAlone) {
    // Code 0 asks for no output, so the step is not even counted.
    Outputs t(0);
    t.o.SetEndDate(2004, 2, 28, 1);
    t.Step(Date(2004, 2, 28, 1), 1.0f);
    EXPECT_EQ(t.o.table[2].stepCount, 0.0);
    // Positions below 1 and above the table have to return without touching an entry; 0, 1001 and
    // -1 cover both sides.
    t.o.UpdateOutputGrid(0);
    t.o.UpdateOutputGrid(1001);
    t.o.UpdateOutputGrid(-1);
    // A grid without data is left alone.
    t.o.RegisterGrid(3, "nodata.bin", nullptr, nullptr, 1, "empty", 11);
    // Code 11 would write a grid and a sum, but with neither data nor layers the entry is skipped
    // before its step counter moves.
    t.o.UpdateOutputGrid(3);
    EXPECT_EQ(t.o.table[3].stepCount, 0.0);
    EXPECT_TRUE(t.Files().empty());
}

TEST(WriteCode, LayerOneIsCopiedIntoTheGridForDerivedOutputs) {
    struct Case {
        int code;
        int noLayerCopy;
        float expected;
    };
    // Sums and extremes work on the plain grid, so layer 1 has to be copied into it first. Code 1
    // alone triggers no copy, and noLayerCopy switches it off for a sum; in both cases the grid
    // keeps its 0.
    const Case cases[] = {{10, 0, 7}, {100, 0, 7}, {200, 0, 7}, {1, 0, 0}, {10, 1, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        Outputs t(0);
        float*** layers = t.o.matrix3d(1, 4, 1, 5, 2);
        for (int r = 1; r <= 4; ++r)
            for (int c = 1; c <= 5; ++c) layers[r][c][1] = 7;
        // The layered grid sits at position 3 but shares the plain grid of position 2, so the copy
        // can be seen through t.data.
        t.o.RegisterGrid(3, "layered.bin", t.data, layers, 2, "layered", k.code);
        t.o.table[3].noLayerCopy = k.noLayerCopy;
        t.o.SetEndDate(2004, 3, 1, 24);
        t.o.currentDate = Date(2004, 2, 28, 1);
        t.o.UpdateOutputGrid(3);
        EXPECT_EQ(t.data[2][2], k.expected);
        EXPECT_EQ(t.data[3][3], 0.0f);  // not a counted cell
        t.o.free_matrix3d(layers, 1, 4, 1, 5, 2);
    }
}

namespace {

// Vegetation-period grids of a layer: (2,3) has not started, (3,4) has
// ended, (2,4) has no vegetation days.
void RegisterVegetation(GridObject& o, int from, const std::string& layer) {
    // By default the period has started (0), has not ended (0) and lasts 5 days. Each of the three
    // changed cells breaks exactly one of these conditions.
    float** start = o.Grid(0.0f);
    float** stop = o.Grid(0.0f);
    float** duration = o.Grid(5.0f);
    start[2][3] = -1;
    stop[3][4] = 1;
    duration[2][4] = 0;
    o.RegisterGrid(from, "vs.bin", start, nullptr, 1, "VegetationStart" + layer, 0);
    o.RegisterGrid(from + 1, "ve.bin", stop, nullptr, 1, "VegetationStop" + layer, 0);
    o.RegisterGrid(from + 2, "vd.bin", duration, nullptr, 1, "VegetationDuration" + layer, 0);
}

}  // namespace

TEST(WriteCode, VegetationPeriodSumAndMean) {
    struct Case {
        int code;
        const char* file;
        float inside;  // started, not ended, with days
        float noDays;  // (2,4)
    };
    // Six steps of 2 give 12, and the mean divides by the 5 days of the duration grid, not by the
    // steps: 2.4. A duration of 0 turns the mean into nodata but leaves the sum at 12.
    const Case cases[] = {{1000, "prec_0004_vegper.sum", 12, 12},
                          {2000, "prec_0004_vegper.mit", 12 / 5.0f, N}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        Outputs t(k.code);
        // The file name prec.bin names no layer, and the grids of layer 1 are the ones used.
        RegisterVegetation(t.o, 3, "1");
        t.o.SetEndDate(2004, 12, 31, 24);
        GridTableEntry& e = t.o.table[2];
        t.Run(Date(2004, 6, 1, 1), Date(2004, 6, 1, 5), [](const ModelDate&) { return 2.0f; });
        EXPECT_TRUE(t.Files().empty());
        // The write flag is a request served by the next step: that step's value is still added,
        // the file is written, and the flag is cleared.
        e.vegWriteFlag = 1;
        t.Step(Date(2004, 6, 1, 6), 2.0f);
        EXPECT_EQ(e.vegWriteFlag, 0);
        EXPECT_EQ(t.Files(), std::set<std::string>{k.file});
        const BinaryGrid g = t.Read(k.file);
        EXPECT_FLOAT_EQ(g.At(2, 2), k.inside);
        EXPECT_FLOAT_EQ(g.At(4, 4), k.inside);
        EXPECT_EQ(g.At(2, 3), 0.0f);
        EXPECT_EQ(g.At(3, 4), 0.0f);
        EXPECT_FLOAT_EQ(g.At(2, 4), k.noDays);
        EXPECT_EQ(g.At(1, 1), N);

        // The sum is not reset by writing; the reset flag restarts it.
        t.Step(Date(2004, 6, 1, 7), 2.0f);
        // The seventh step adds to the 12 already written, giving 14.
        if (k.code == 1000) {
            EXPECT_EQ(e.vegGrid[2][2], 14.0);
        }
        e.vegResetFlag = 1;
        t.Step(Date(2004, 6, 1, 8), 2.0f);
        EXPECT_EQ(e.vegResetFlag, 0);
        // After the reset step the sum is 0 and not 2, so the value of that step does not enter.
        // The cell without a zone stays nodata through the reset.
        EXPECT_EQ(e.vegGrid[2][2], 0.0);
        EXPECT_EQ(e.vegGrid[3][3], N);
    }
}

TEST(WriteCode, VegetationGridsOfTheLayerNamedInTheFileName) {
    Outputs t(1000, "et_Layer_3.bin");
    RegisterVegetation(t.o, 3, "3");
    t.o.SetEndDate(2004, 12, 31, 24);
    t.Step(Date(2004, 6, 1, 1), 2.0f);
    // The digit after Layer_ in the file name selects the grids by label. The entry keeps pointers
    // to the registered data, so later changes to those grids are seen.
    EXPECT_EQ(t.o.table[2].vegStartGrid, t.o.table[3].data);
    EXPECT_EQ(t.o.table[2].vegDurationGrid, t.o.table[5].data);

    Outputs missing(1000, "et_Layer_3.bin");
    // Only layer 1 exists while the file name asks for layer 3. There is no fall-back to another
    // layer: the update ends with code 33 and names the missing grid.
    RegisterVegetation(missing.o, 3, "1");
    missing.o.SetEndDate(2004, 12, 31, 24);
    missing.o.currentDate = Date(2004, 6, 1, 1);
    EXPECT_EQ(CodeOf([&] { missing.o.UpdateOutputGrid(2); }), 33);
    EXPECT_NE(missing.o.Out().str().find("VegetationStart3 not found in memory"),
              std::string::npos);
}

TEST(WriteCode, VegetationPeriodGridsAreFoundBeforeTheFirstStep) {
    // Found when the owner is built: the entry holds them before any step.
    Outputs t(1000, "et_Layer_3.bin");
    RegisterVegetation(t.o, 3, "3");
    // The lookup can be made without a step, so a missing grid is reported at set-up instead of at
    // the first update.
    t.o.RequireVegetationPeriodGrids(2);
    EXPECT_EQ(t.o.table[2].vegStartGrid, t.o.table[3].data);
    EXPECT_EQ(t.o.table[2].vegDurationGrid, t.o.table[5].data);
    EXPECT_EQ(t.o.table[2].stepCount, 0.0) << "no step was made";

    // Missing: refused at once, with the message of a missing grid.
    Outputs missing(1000, "et_Layer_3.bin");
    RegisterVegetation(missing.o, 3, "1");
    EXPECT_EQ(CodeOf([&] { missing.o.RequireVegetationPeriodGrids(2); }), 33);
    EXPECT_NE(missing.o.Out().str().find("VegetationStart3 not found in memory"),
              std::string::npos);

    // A grid without a vegetation-period output needs none of them.
    Outputs plain(1);
    plain.o.RequireVegetationPeriodGrids(2);
    EXPECT_EQ(plain.o.table[2].vegStartGrid, nullptr);
    EXPECT_EQ(plain.o.Out().str(), "");
}

TEST(WriteCode, MultiLayerGridsByTheOnesDigit) {
    struct Case {
        int code;
        ModelDate date;
        std::set<std::string> files;
    };
    // For layered grids the stamped name keeps four characters of the file name and adds month and
    // day, without the year: abcdefg.bin becomes abcd0305.014. Code 3 writes only on the end date,
    // code 5 only at 24 h. Code 6 writes nothing even at a month end, unlike for a plain grid.
    const Case cases[] = {
        {2, Date(2004, 3, 5, 14), {"dir/abcd0305.014"}},
        {1, Date(2004, 3, 5, 14), {"dir/abcdefg.bin"}},
        {3, Date(2004, 3, 5, 14), {}},
        {3, Date(2004, 3, 6, 1), {"dir/abcdefg.bin"}},
        {5, Date(2004, 3, 5, 14), {}},
        {5, Date(2004, 3, 5, 24), {"dir/abcd0305.024"}},
        {6, Date(2004, 3, 31, 24), {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        Outputs t(0);
        std::filesystem::create_directory(t.dir.file("dir"));
        float*** layers = t.o.matrix3d(1, 4, 1, 5, 2);
        layers[2][3][2] = 5;
        t.o.RegisterGrid(3, "dir/abcdefg.bin", nullptr, layers, 2, "layers", k.code);
        t.o.SetEndDate(2004, 3, 6, 1);
        t.o.currentDate = k.date;
        t.o.Write3DGridByCode(3);
        std::set<std::string> files = t.Files();
        EXPECT_EQ(files, k.files);
        if (!files.empty()) {
            const BinaryGrid g = t.Read(*files.begin());
            // Element 11 of the header holds the highest layer index. Each cell stores indices 0
            // to 2, three values, so row 2, column 3, layer 2 lies at (1 x 5 + 2) x 3 + 2 = 23.
            EXPECT_EQ(g.header[11], 2.0f);
            EXPECT_EQ(g.cells[(1 * 5 + 2) * 3 + 2], 5.0f);
        }
        t.o.free_matrix3d(layers, 1, 4, 1, 5, 2);
    }
}

// A step computed in three sub-steps holding 1, 2 and 4: stamped files per
// sub-step, the day's sum and the extremes once, after the last sub-step.
TEST(WriteCode, SubStepsStampTheirFilesAndCloseTheStepAfterTheLast) {
    const float values[] = {1, 2, 4};
    // Runs one model step as `count` sub-steps, numbered from 1, all at the same date. The values
    // repeat after three, so longer runs reuse 1, 2 and 4.
    auto run = [&](Outputs& t, const ModelDate& d, int count,
                   const std::function<void(int)>& after = nullptr) {
        t.o.currentDate = d;
        for (int k = 1; k <= count; ++k) {
            for (int r = 1; r <= t.o.nrows; ++r)
                for (int c = 1; c <= t.o.ncols; ++c) t.data[r][c] = values[(k - 1) % 3];
            t.o.UpdateSubStepOutputGrid(t.position, k, count);
            if (after) after(k);
        }
    };

    // Ones digit 2 (every step, stamped) and tens digit 4 (daily sum): the
    // step ends the day.
    Outputs daily(342);
    daily.o.SetEndDate(2004, 2, 28, 24);
    run(daily, Date(2004, 2, 28, 24), 3, [&](int k) {
        // Nothing that closes the step is written before its last sub-step.
        if (k < 3) {
            EXPECT_FALSE(std::filesystem::exists(daily.dir.file("prec_0402.28s"))) << k;
            EXPECT_FALSE(std::filesystem::exists(daily.dir.file("prec.min"))) << k;
        }
    });
    // The sub-step number follows the hour in the stamped names, while sum and extremes carry no
    // such number, as they belong to the whole step.
    EXPECT_EQ(daily.Files(), (std::set<std::string>{"prec_20040228.024_01", "prec_20040228.024_02",
                                                    "prec_20040228.024_03", "prec_0402.28s",
                                                    "prec.min", "prec.max"}));
    ExpectCountedCells(daily.Read("prec_20040228.024_01"), 1.0f);
    ExpectCountedCells(daily.Read("prec_20040228.024_03"), 4.0f);
    ExpectDerived(daily.Read("prec_0402.28s"), 7.0f);  // 1 + 2 + 4
    ExpectExtreme(daily.Read("prec.min"), 1.0f);
    ExpectExtreme(daily.Read("prec.max"), 4.0f);

    // The next hour's sub-steps never take a name of this hour's.
    Outputs hourly(2);
    hourly.o.SetEndDate(2004, 3, 1, 24);
    // Twelve sub-steps in each of two hours have to give 24 distinct names; a clash would
    // overwrite a file and lower the count.
    run(hourly, Date(2004, 2, 29, 1), 12);
    run(hourly, Date(2004, 2, 29, 2), 12);
    const std::set<std::string> files = hourly.Files();
    EXPECT_EQ(files.size(), 24u);
    EXPECT_EQ(files.count("prec_20040229.001_12"), 1u);
    EXPECT_EQ(files.count("prec_20040229.002_01"), 1u);
    // A hundred sub-steps take three digits.
    Outputs many(2);
    many.o.SetEndDate(2004, 3, 1, 24);
    // The number is padded to the width of the count: 01 with 12 sub-steps, 001 with 100, so names
    // sort in sub-step order.
    run(many, Date(2004, 2, 29, 1), 100);
    EXPECT_EQ(many.Files().count("prec_20040229.001_001"), 1u);
    EXPECT_EQ(many.Files().count("prec_20040229.001_100"), 1u);

    // One file for the whole step: written once, with the last sub-step.
    Outputs same(1);
    same.o.SetEndDate(2004, 3, 1, 24);
    run(same, Date(2004, 2, 29, 5), 3,
        [&](int k) { EXPECT_EQ(std::filesystem::exists(same.dir.file("prec.bin")), k == 3) << k; });
    ExpectCountedCells(same.Read("prec.bin"), 4.0f);

    // A step that ends no day writes no daily sum; the day's sum holds the
    // sub-steps of every step of the day.
    Outputs twoSteps(40);
    twoSteps.o.SetEndDate(2004, 3, 1, 24);
    run(twoSteps, Date(2004, 2, 29, 23), 3);
    EXPECT_TRUE(twoSteps.Files().empty());
    run(twoSteps, Date(2004, 2, 29, 24), 3);
    EXPECT_EQ(twoSteps.Files(), std::set<std::string>{"prec_0402.29s"});
    // Each step contributes 1 + 2 + 4 = 7. A sum restarted at the step instead of the day would
    // give only 7.
    ExpectDerived(twoSteps.Read("prec_0402.29s"), 14.0f);
}

TEST(WriteCode, SumMinimumAndMaximumOfEachCellOfALargeGridAtOneAndAtEightThreads) {
    // 260 x 260 cells, enough for the passes to run in parallel. Column 1
    // lies outside the row ranges; inside them (columns 3 to 259), cells
    // with r + c a multiple of 7 have no zone. Cell (r, c) holds hour + v, v = (7 r + 3 c) mod
    // 50, in every hourly step of 28 Feb to 1 Mar 2004 (72 steps): its sum
    // is 3 x 300 + 72 v, its minimum 1 + v, its maximum 24 + v.
    const int n = 260;
    Rows zones(n, std::vector<float>(n, 1.0f));
    for (int r = 1; r <= n; ++r)
        for (int c = 1; c <= n; ++c)
            if (c == 1 || (c > 2 && c < n && (r + c) % 7 == 0)) zones[r - 1][c - 1] = N;
    // The pattern gives neighbouring cells different values, so a cell updated twice, skipped or
    // mixed up with another changes the result. The largest sum, 900 + 72 x 49 = 4428, is a whole
    // number that float holds exactly, which allows comparison without a tolerance.
    auto v = [](int r, int c) { return static_cast<float>((7 * r + 3 * c) % 50); };
    for (int threads : {1, 8}) {
        omp_set_num_threads(threads);
        // A fresh directory for each thread count keeps the files of one pass from satisfying the
        // checks of the next.
        TempDir dir;
        GridObject o(dir.file(""));
        o.Build(zones);
        float** data = o.Grid(0.0f);
        o.RegisterGrid(2, "prec.bin", data, nullptr, 1, "prec", 314);
        o.SetEndDate(2004, 3, 1, 24);
        for (ModelDate d = Date(2004, 2, 28, 1);; d = NextHour(d, 1)) {
            o.currentDate = d;
            for (int r = 1; r <= n; ++r)
                for (int c = 1; c <= n; ++c) data[r][c] = static_cast<float>(d.hour) + v(r, c);
            o.UpdateOutputGrid(2);
            if (SameDate(d, Date(2004, 3, 1, 24))) break;
        }
        const BinaryGrid sum = ReadBinary(dir.file("prec.sum"));
        const BinaryGrid min = ReadBinary(dir.file("prec.min"));
        const BinaryGrid max = ReadBinary(dir.file("prec.max"));
        ASSERT_EQ(sum.cells.size(), std::size_t(n) * n);
        // Mismatches are counted and asserted once, so a broken pass reports one number instead of
        // thousands of failures.
        int wrong = 0;
        // Column 1 lies outside the row ranges and is skipped. Column 2 and the last column always
        // have a zone, so the cells without one lie strictly inside each range.
        for (int r = 1; r <= n; ++r)
            for (int c = 2; c <= n; ++c) {
                const bool counted = zones[r - 1][c - 1] != N;
                wrong += sum.At(r, c) != (counted ? 900 + 72 * v(r, c) : N);
                wrong += min.At(r, c) != (counted ? 1 + v(r, c) : N);
                wrong += max.At(r, c) != (counted ? 24 + v(r, c) : N);
            }
        EXPECT_EQ(wrong, 0) << threads << " threads";
    }
    // The thread count is global to the process, so it is set to the number of processors for the
    // tests that run afterwards.
    omp_set_num_threads(omp_get_num_procs());
}
