/*
 * Feeds small control-file texts to the irrigation part of the set-up code and compares the exit
 * code, the printed messages and the resulting table with known values. Each text goes through
 * IrrigationSetup, which writes it to a temporary file, opens it and then runs the reader on
 * demand while collecting its output. The schedule arithmetic is also called directly, without a
 * control file. The last test goes one step further and runs the grid check, which needs a table
 * that has been read before.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "grid_fixture.h"
#include "setup/defltuzr.h"
#include "setup/irrigation.h"
#include "setup_fixture.h"

using namespace setup_test;

namespace {

// A set-up object with its control file open, as in set-up step 5.
struct IrrigationSetup {
    TempDir dir;
    std::ostringstream out;
    // The set-up object gets a raw pointer to these entries, and the grid test fills them in
    // afterwards, so the vector must not grow once the constructor has run.
    std::vector<GridTableEntry> table = FreshTable();
    std::unique_ptr<defaultini> ini;
    int status = -1;

    // The object is built in the body rather than in an initializer because status, declared last,
    // must already hold its value. Clearing out at the end leaves only what the reader itself
    // prints, which the tests on empty or exact output depend on.
    explicit IrrigationSetup(const std::string& text, int variant = 2) {
        const std::string file = dir.write("basin.ctl.$$$", text);
        ini = std::make_unique<defaultini>(status, out, file, variant, table.data());
        ini->OpenControlFile();
        out.str("");
    }
    // The test that calls FreeMemory itself makes this a second call on the same object, so
    // repeating it has to be harmless.
    ~IrrigationSetup() { ini->FreeMemory(); }
    // CodeOf turns the outcome of the call into a number the tests can compare: 0 for a normal
    // return, otherwise the exit code.
    int Read() {
        return CodeOf([&] { ini->ReadIrrigationTable(ini->modelVariant); });
    }
};

struct Date {
    int64_t month;
    int64_t day;
    double amount;
};

// The date arrays count from 1, so position 0 is skipped and dateCount is the last valid index.
// With a dateCount of 0 the loop does not touch the arrays, which may then be empty.
std::vector<Date> DatesOf(const IrrigationTableEntry& e) {
    std::vector<Date> d;
    for (int k = 1; k <= e.dateCount; ++k)
        d.push_back({e.months[std::size_t(k)], e.days[std::size_t(k)], e.amounts[std::size_t(k)]});
    return d;
}

// The size check is an ASSERT so that a wrong count leaves this helper before the loop can index
// past the end of expected. It ends only the helper; the calling test carries on. The tolerance is
// for interpolated amounts such as 20 - 10/3.
void ExpectDates(const IrrigationTableEntry& e, const std::vector<Date>& expected,
                 const std::string& label) {
    const std::vector<Date> got = DatesOf(e);
    ASSERT_EQ(got.size(), expected.size()) << label;
    for (std::size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(got[k].month, expected[k].month) << label << " date " << k + 1;
        EXPECT_EQ(got[k].day, expected[k].day) << label << " date " << k + 1;
        EXPECT_NEAR(got[k].amount, expected[k].amount, 1e-9) << label << " date " << k + 1;
    }
}

// One test compares the complete output with this text, so spelling, spaces and line breaks all
// have to match exactly.
const char kHelpText[] =
    "there are 4 possible ways to define irrigation rules:\ntwo schedule variants:\n1.: "
    "\"starting from MM DD with XX mm to MM DD with YY mm every ZZ day\"\n2.: \"starting from "
    "MM DD with XX mm AA times every ZZ days\"\n where MM and DD are Month and day, XX is the "
    "first irrigation amount \n per irrigation event in mm/day, ZZ is the time step (e.g. "
    "every 4 days..),\n YY is the last irrigation amount in mm/day (it is linearly "
    "interpolated)\n and AA is a repeat counter (only in the secound format).\n The model "
    "recognises both formats by the different formats by analysing the\n key-words "
    "\"starting from\", \"to\" and \"times\"\n note: there may be defined multiple "
    "irrigation schemes in one row,\n but they have to be of the same type (1. or 2.) \n and "
    "they have to be seperated by a semicolon (;)\n 3.: irrigation control by demand (1): "
    "suction (psi) for start and end of irrigation must be provided\n 4.: irrigation control "
    "by demand (2): ratio between ETR and ETP for irrigation start must be provided\n";

}  // namespace

// Under variant 2 a missing section ends with code 17; here neither the missing sections of the
// second text nor the unusable content of the first may produce a code or a message.
TEST(IrrigationSettings, VariantOneReadsNothing) {
    for (const char* text : {"[irrigation]\nnonsense\n[irrigation_table]\n{\n", "[other]\n1\n"}) {
        IrrigationSetup s(text, 1);
        EXPECT_EQ(s.Read(), 0) << text;
        EXPECT_EQ(s.ini->irrigationSwitch, 0);
        EXPECT_EQ(s.ini->irrigationTable, nullptr);
        EXPECT_TRUE(s.out.str().empty()) << s.out.str();
    }
}

// The word garbage stands where the number of types belongs and would end the reading with 17 if
// the table were reached.
TEST(IrrigationSettings, SwitchZeroEndsTheReading) {
    IrrigationSetup s("[irrigation]\n0\n[irrigation_table]\ngarbage\n");
    EXPECT_EQ(s.Read(), 0) << s.out.str();
    EXPECT_EQ(s.ini->irrigationSwitch, 0);
    EXPECT_EQ(s.ini->irrigationTable, nullptr);
}

// The table section stands before the switch in this text, so the reader has to find sections by
// name and not by their order. The rows cover methods 1 to 4, and the dates of the first row run
// on over a line break.
TEST(IrrigationSettings, TableOfEveryMethod) {
    IrrigationSetup s(
        "[irrigation_table]\n5\n"
        "11 dates 1 0 600 300 3\n5 1 20  6 15 25.5\n7 2 30\n"
        "12 schedules 2 1 550 250 starting from 5 1 with 20 mm to 5 31 with 10 mm every 10 "
        "days; starting from 6 25 with 5 mm to 7 10 with 5 mm every 7 days;\n"
        "13 repeated 2 0 500 200 starting from 8 28 with 12 mm 3 times every 5 days ; starting "
        "from 12 30 with 1 mm 2 times every 3 days\n"
        "14 suction 3 2 700 350\n"
        "15 ratio 4 1 0.6\n"
        "[irrigation]\n1\n");
    ASSERT_EQ(s.Read(), 0) << s.out.str();
    defaultini& d = *s.ini;
    EXPECT_EQ(d.irrigationSwitch, 1);
    ASSERT_NE(d.irrigationTable, nullptr);
    // Types start at position 1 in the order of the file, whatever their codes are: code 11 is at
    // 1, code 12 at 2.
    const IrrigationTableEntry* t = d.irrigationTable;
    EXPECT_EQ(t[0].code, 5) << "position 0 holds the count";

    EXPECT_EQ(t[1].code, 11);
    EXPECT_EQ(t[1].name, "dates");
    EXPECT_EQ(static_cast<int>(t[1].method), 1);
    EXPECT_EQ(t[1].origin, 0);
    EXPECT_EQ(t[1].psi_dry, 600);
    EXPECT_EQ(t[1].psi_wet, 300);
    ExpectDates(t[1], {{5, 1, 20}, {6, 15, 25.5}, {7, 2, 30}}, "dates");

    // The first schedule takes three steps of 10 days from 20 to 10 mm, so each date drops by
    // 10/3. In the second, July 9 is the last date because July 16 would lie past the end on July
    // 10. Both schedules of the row end up in one list.
    EXPECT_EQ(t[2].code, 12);
    EXPECT_EQ(t[2].origin, 1);
    // May 1, 11, 21, 31 with 20 down to 10 mm; June 25, July 2 and 9 with 5 mm.
    ExpectDates(t[2],
                {{5, 1, 20},
                 {5, 11, 20 - 10.0 / 3},
                 {5, 21, 20 - 20.0 / 3},
                 {5, 31, 10},
                 {6, 25, 5},
                 {7, 2, 5},
                 {7, 9, 5}},
                "schedules");

    // August 28, September 2 and 7; December 30 and January 2.
    ExpectDates(t[3], {{8, 28, 12}, {9, 2, 12}, {9, 7, 12}, {12, 30, 1}, {1, 2, 1}}, "repeated");

    // Demand control by suction has only the two limits and therefore no dates.
    EXPECT_EQ(static_cast<int>(t[4].method), 3);
    EXPECT_EQ(t[4].psi_dry, 700);
    EXPECT_EQ(t[4].psi_wet, 350);
    EXPECT_EQ(t[4].dateCount, 0);

    // The row of method 4 gives just the ratio 0.6; the two psi values expected below do not come
    // from the file but are filled in by the reader.
    EXPECT_EQ(t[5].name, "ratio");
    EXPECT_EQ(static_cast<int>(t[5].method), 4);
    EXPECT_DOUBLE_EQ(t[5].minEtrEtp, 0.6);
    EXPECT_DOUBLE_EQ(t[5].psi_dry, 20);
    EXPECT_DOUBLE_EQ(t[5].psi_wet, 3.45);

    // Only the model variant 2 hands the table over.
    ModelSettings settings;
    // The same pointer is expected, not a copy, so the table still belongs to d and the settings
    // may use it only until FreeMemory.
    d.GetInitResults(settings);
    EXPECT_EQ(settings.irrigationTable, d.irrigationTable);
    // The table is still loaded at this point, so the null pointer can only come from the changed
    // variant.
    d.modelVariant = 3;
    d.GetInitResults(settings);
    EXPECT_EQ(settings.irrigationTable, nullptr);

    d.FreeMemory();
    EXPECT_EQ(d.irrigationTable, nullptr);
}

// Schedules on their own: limits of months and days, the year end.
TEST(IrrigationSchedules, DatesOfOneSchedule) {
    // Indexed by month number from 1, with position 0 as a filler. February always has 28 days
    // here.
    const int monthDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    struct Case {
        const char* schedule;
        std::vector<Date> dates;
    };
    // Amounts are interpolated over the dates, not over the days: from December 20 to January 10
    // there are three dates, so the amounts are 4, 3 and 2, and January 9 already gets the final
    // amount. Out-of-range starts are limited before stepping: 2 30 becomes 2 28, and one day
    // later is 3 1.
    const Case cases[] = {
        // Over the year end: December 20 and 30, January 9, 4 down to 2 mm.
        {"starting from 12 20 with 4 mm to 1 10 with 2 mm every 10 days",
         {{12, 20, 4}, {12, 30, 3}, {1, 9, 2}}},
        // Start equals end: one date with the first amount.
        {"starting from 3 3 with 7 mm to 3 3 with 1 mm every 5 days", {{3, 3, 7}}},
        // Month 14 is December, day 40 its last day.
        {"starting from 14 40 with 3 mm 1 times every 1 days", {{12, 31, 3}}},
        // February has 28 days; month 0 is January.
        {"starting from 2 30 with 2 mm 2 times every 1 days", {{2, 28, 2}, {3, 1, 2}}},
        {"starting from 0 0 with 2.5mm 2 times every 31 days", {{1, 1, 2.5}, {2, 1, 2.5}}},
        // No repeats, no dates.
        {"starting from 5 5 with 1 mm 0 times every 3 days", {}},
    };
    for (const Case& c : cases) {
        // A new entry for each case, since the function appends to the dates already present.
        IrrigationTableEntry e;
        EXPECT_EQ(AppendScheduleDates(c.schedule, monthDays, e), ScheduleResult::ok) << c.schedule;
        ExpectDates(e, c.dates, c.schedule);
    }
    // All refused schedules share this entry, so the two checks at the end cover every one of
    // them.
    IrrigationTableEntry e;
    EXPECT_EQ(AppendScheduleDates("starting from 5 5 with 1 mm every 3 days", monthDays, e),
              ScheduleResult::noKeyword);
    // With a step of 0 days the date would never move towards the end date, hence the separate
    // result for intervals below 1.
    EXPECT_EQ(AppendScheduleDates("starting from 5 5 with 1 mm to 6 6 with 2 mm every 0 days",
                                  monthDays, e),
              ScheduleResult::badInterval);
    EXPECT_EQ(
        AppendScheduleDates("starting from 5 5 with 1 mm 4 times every -2 days", monthDays, e),
        ScheduleResult::badInterval);
    EXPECT_EQ(
        AppendScheduleDates("starting from May 5 with 1 mm 4 times every 2 days", monthDays, e),
        ScheduleResult::malformed);
    // The end date is given without its amount, which the form with "to" requires.
    EXPECT_EQ(AppendScheduleDates("starting from 5 5 with 1 mm to 6 6 every 2 days", monthDays, e),
              ScheduleResult::malformed);
    EXPECT_EQ(e.dateCount, 0);
    // Stricter than the count alone: values written before the refusal would show up here even if
    // dateCount had stayed 0.
    EXPECT_TRUE(e.months.empty()) << "nothing appended by a refused schedule";
}

// The row lacks "starting from". The message names type 1, the position in the table, although the
// code in the row is 7.
TEST(IrrigationSettings, SyntaxErrorPrintsTheHelpText) {
    IrrigationSetup s(
        "[irrigation]\n1\n[irrigation_table]\n1\n"
        "7 maize 2 0 500 200 every 5 days with 3 mm\n");
    EXPECT_EQ(s.Read(), 29);
    EXPECT_EQ(s.out.str(),
              std::string("irrigation description for irrigation type 1 is wrong \n") + kHelpText);
}

TEST(IrrigationSettings, UnreadableItemsAndMalformedSchedules) {
    const std::string head = "[irrigation]\n1\n[irrigation_table]\n";
    const std::string help = "irrigation description for irrigation type 2 is wrong \n";
    // A valid first type, so that the errors below arise at position 2, the number their messages
    // give.
    const std::string first = "1 first 3 0 500 200\n";
    struct Case {
        std::string table;
        int code;
        std::string message;
    };
    // Bad fields within a row end with 29, while an overlong name or an unreadable number of types
    // ends with 17. In the case with two schedules the first is valid, yet the second one's
    // interval of -1 refuses the whole row. In the case with dates, the index 2 in the message is
    // the second date, whose day is x.
    const Case cases[] = {
        {"2\n" + first + "2 second x 0 500 200\n", 29,
         "for irrigation code 2: code, name, method, or origin could not be read correctly\n"},
        {"2\n" + first + "2\n", 29,
         "for irrigation code 2: code, name, method, or origin could not be read correctly\n"},
        {"2\n" + first + "2 second 3 0 500 dry\n", 29,
         "for irrigation code 2: psi_dry or psi_wet could not be read correctly\n"},
        {"2\n" + first + "2 second 4 0 low\n", 29,
         "for irrigation code 2: min(ETR/ETP) could not be read correctly\n"},
        {"2\n" + first + "2 second 1 0 500 200 3\n4 1 10 5 x 10\n", 29,
         "for irrigation code 2 month[2] or day[2] or amount[2] could not be read\n"},
        {"2\n" + first + "2 second 2 0 500 200 from 5 1 with 3 mm 2 times every 4 days\n", 29,
         help + "there are 4 possible ways"},
        {"2\n" + first + "2 second 2 0 500 200 starting from 5 1 with 3 mm every 4 days\n", 29,
         "none of the keywords \"to\" or \"times\" could be found!\n" + help},
        {"2\n" + first + "2 second 2 0 500 200 starting from 5 1 with 3 mm 2 times every 0 days\n",
         29, "for irrigation code 2: the interval of a schedule must be at least 1 day\n" + help},
        {"2\n" + first +
             "2 second 2 0 500 200 starting from 5 1 with 3 mm to 6 1 with 1 mm every 5 days; "
             "starting from 7 1 with 3 mm to 8 1 with 1 mm every -1 days\n",
         29, "must be at least 1 day\n" + help},
        {"2\n" + first + "2 " + std::string(51, 'n') + " 3 0 500 200\n", 17,
         "word longer than 50 characters"},
        {"two\n", 17, "number of irrigation types in defaultsnot found!"},
        // Entries are added as read, not made for the whole count first.
        {"1000000000\n" + first, 29,
         "for irrigation code 2: code, name, method, or origin could not be read correctly\n"},
    };
    for (const Case& c : cases) {
        IrrigationSetup s(head + c.table);
        EXPECT_EQ(s.Read(), c.code) << c.table;
        // Only a part of the output is searched for, because the help text or other lines may
        // surround it.
        EXPECT_NE(s.out.str().find(c.message), std::string::npos) << c.table << "\n--\n"
                                                                  << s.out.str();
    }
}

// Unlike the other unreadable items, a bad date count is reported but does not stop the set-up;
// the type stays in the table with its code.
TEST(IrrigationSettings, UnreadableDateCountLeavesTheTypeWithoutDates) {
    IrrigationSetup s("[irrigation]\n1\n[irrigation_table]\n1\n3 rice 1 0 600 300 none\n");
    EXPECT_EQ(s.Read(), 0) << s.out.str();
    EXPECT_NE(s.out.str().find("for irrigation code 1: tabcnt could not be read correctly\n"),
              std::string::npos);
    ASSERT_NE(s.ini->irrigationTable, nullptr);
    EXPECT_EQ(s.ini->irrigationTable[1].code, 3);
    EXPECT_EQ(s.ini->irrigationTable[1].dateCount, 0);
}

// The first text has no switch section; the second switches irrigation on but has no table.
TEST(IrrigationSettings, MissingSectionsAre17) {
    for (const char* text : {"[other]\n1\n", "[irrigation]\n1\n"}) {
        IrrigationSetup s(text);
        EXPECT_EQ(s.Read(), 17) << text;
        EXPECT_NE(s.out.str().find("(EOF)not found!"), std::string::npos) << s.out.str();
    }
}

// The irrigation grid is checked against the table read and its codes
// become table positions; cells of 0 or below and cells outside the basin
// are not checked.
TEST(IrrigationSettings, IrrigationCodesBecomeTablePositionsAndUnknownOnesAre31) {
    const float N = gridtest::kNodata;
    // The last column and the last row have no zone and so lie outside the basin. The unknown
    // codes 99, 77 and 5 to 9 are placed just there and must pass unchanged.
    const gridtest::Rows zones = {
        {1, 1, 1, 1, N}, {1, 1, 1, 1, N}, {2, 2, 2, 2, N}, {N, N, N, N, N}};
    const gridtest::Rows codes = {
        {12, 11, 0, -3, 99}, {11, 12, 12, 11, 77}, {0, 11, 12, 0, N}, {5, 6, 7, 8, 9}};
    // Code 12 is first in the table and becomes 1, code 11 is second and becomes 2; 0 and -3 stay
    // as they are.
    const gridtest::Rows after = {
        {1, 2, 0, -3, 99}, {2, 1, 1, 2, 77}, {0, 2, 1, 0, N}, {5, 6, 7, 8, 9}};
    // Puts badCell into row 3, column 1, a cell inside the basin that holds 0 in codes. Passing 0
    // therefore leaves the grid valid, and any unknown positive code there has to be noticed.
    auto run = [&](float badCell, std::string& printed) {
        IrrigationSetup s(
            "[irrigation]\n1\n[irrigation_table]\n2\n"
            "12 drip 3 0 500 200\n11 sprinkler 4 1 0.5\n");
        EXPECT_EQ(s.Read(), 0) << s.out.str();
        defaultini& d = *s.ini;
        // No grid file is read in this test, so the dimensions and the nodata value are set by
        // hand.
        d.nrows = 4;
        d.ncols = 5;
        d.nodata_value = N;
        // The bounds are inclusive and start at 1, unlike the Rows constants, which is why the
        // comparison below subtracts 1 from both indices.
        float** zone = d.matrix(1, 4, 1, 5);
        float** grid = d.matrix(1, 4, 1, 5);
        gridtest::CopyRows(zone, 4, 5, zones);
        gridtest::CopyRows(grid, 4, 5, codes);
        grid[3][1] = badCell;
        s.table[1].data = zone;
        s.table[1].internalName = "[zone_grid]";
        s.table[2].data = grid;
        // FindGrid looks the grid up by this name, and the error message prints it together with
        // the file name.
        s.table[2].internalName = "irrigation_codes";
        s.table[2].fileName = "irr.asc";
        s.ini->setupGridCount = 0;
        const int code = CodeOf([&] { d.CheckIrrigationCodes(d.FindGrid("irrigation_codes")); });
        printed = s.out.str();
        // The cells are compared only after a successful run; with an unknown code just the exit
        // code and the message count.
        if (code == 0) {
            for (int r = 1; r <= 4; ++r)
                for (int c = 1; c <= 5; ++c)
                    EXPECT_EQ(grid[r][c], after[r - 1][c - 1]) << r << "," << c;
        }
        return code;
    };
    std::string printed;
    EXPECT_EQ(run(0, printed), 0) << printed;
    EXPECT_NE(printed.find("1.: checking codes in irrigation grid\n"), std::string::npos);
    EXPECT_NE(printed.find("2.:replacing codes in irrigation grid irr.asc\n"), std::string::npos);
    EXPECT_NE(printed.find("12 replaced by 1 ...\n"), std::string::npos);
    EXPECT_NE(printed.find("11 replaced by 2 ...\n"), std::string::npos);

    // Grid cells are floats, so the code 13 appears in the message as 13.000000.
    EXPECT_EQ(run(13, printed), 31);
    EXPECT_NE(printed.find("\nirrigation type 13.000000 in grid irr.asc (irrigation_codes)\nis not "
                           "present in the irrigation table in the control file \n"),
              std::string::npos)
        << printed;
}
