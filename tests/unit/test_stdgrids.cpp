#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/stdgrids.h"

TEST(PeriodicOptions, KeywordsInEitherOrderAndPersistentOnlyWithPeriodicity) {
    struct Case {
        const char* rest;
        bool fault;
        bool periodic;
        int length;
        const char* unit;
        int offset;
        bool persistent;
        int delay;
    } cases[] = {
        {"", false, false, -1, "", -1, true, 0},
        {"   free text", false, false, -1, "", -1, true, 0},
        {" periodicity = 1 D 1", false, true, 1, "D", 1, true, 0},
        {" periodicity = 7 D 1 persistent = 0 24", false, true, 7, "D", 1, false, 24},
        {" persistent = 0 24 periodicity = 1 M 15", false, true, 1, "M", 15, false, 24},
        {" periodicity=2 Y 3 persistent=1 5", false, true, 2, "Y", 3, true, 5},
        // not periodic: "persistent" is not read and stays true
        {" persistent = 0 5", false, false, -1, "", -1, true, 0},
        {" periodicity 1 D 1", true, false, 0, "", 0, true, 0},
        {" periodicity = 1 D", true, false, 0, "", 0, true, 0},
        {" periodicity = x D 1", true, false, 0, "", 0, true, 0},
        {" periodicity = 1 D 1 persistent = 2 5", true, false, 0, "", 0, true, 0},
        {" periodicity = 1 D 1 persistent = 0", true, false, 0, "", 0, true, 0},
    };
    for (const Case& c : cases) {
        PeriodicOptions o;
        const std::string fault = ParsePeriodicOptions(c.rest, o);
        EXPECT_EQ(!fault.empty(), c.fault) << c.rest << ": " << fault;
        if (c.fault) continue;
        EXPECT_EQ(o.periodic, c.periodic) << c.rest;
        EXPECT_EQ(o.periodLength, c.length) << c.rest;
        EXPECT_EQ(o.periodUnit, c.unit) << c.rest;
        EXPECT_EQ(o.periodOffset, c.offset) << c.rest;
        EXPECT_EQ(o.persistent, c.persistent) << c.rest;
        EXPECT_EQ(o.restoreDelay, c.delay) << c.rest;
    }
    PeriodicOptions o;
    EXPECT_FALSE(
        ParsePeriodicOptions(" periodicity = 1 " + std::string(100, 'D') + " 1", o).empty());
    EXPECT_TRUE(ParsePeriodicOptions(" periodicity = 1 " + std::string(99, 'D') + " 1", o).empty());
}

TEST(PeriodicUnit, LettersChooseTheComparedComponent) {
    struct Case {
        const char* unit;
        PeriodUnitKind kind;
    } cases[] = {
        {"D", PeriodUnitKind::day},  {"H", PeriodUnitKind::day},   {"Day", PeriodUnitKind::day},
        {"MD", PeriodUnitKind::day}, {"M", PeriodUnitKind::month}, {"Month", PeriodUnitKind::month},
        {"Y", PeriodUnitKind::year}, {"d", PeriodUnitKind::none},  {"week", PeriodUnitKind::none},
        {"", PeriodUnitKind::none},
    };
    for (const Case& c : cases) EXPECT_EQ(PeriodUnitOf(c.unit), c.kind) << c.unit;
}

namespace {

// Steps of `stepHours` from the start date over `steps` steps (hours 0 to
// 23, days of 31 days per month are enough for these runs); returns the
// indices (0-based) of the steps at which the grid is due.
std::vector<int> DueSteps(const char* unit, int length, int offset, ModelDate start, int stepHours,
                          int steps) {
    std::vector<int> due;
    PeriodicCounter counter;
    ModelDate d = start;
    const int monthLength[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int i = 0; i < steps; ++i) {
        if (CountPeriodicStep(PeriodUnitOf(unit), length, offset, d, counter)) due.push_back(i);
        d.hour += stepHours;
        while (d.hour >= 24) {
            d.hour -= 24;
            if (++d.day > monthLength[d.month]) {
                d.day = 1;
                if (++d.month > 12) {
                    d.month = 1;
                    ++d.year;
                }
            }
        }
    }
    return due;
}

}  // namespace

TEST(PeriodicCount, DailyUnitReReadsAtTheFirstStepOfEachDay) {
    // Hourly steps from 5 h on 1 March: day 2 starts at step 19, day 3 at 43.
    EXPECT_EQ(DueSteps("D", 1, 1, {5, 1, 3, 2004}, 1, 60), (std::vector<int>{0, 19, 43}));
    // The third hour of every day.
    EXPECT_EQ(DueSteps("D", 1, 3, {0, 1, 3, 2004}, 1, 50), (std::vector<int>{2, 26}));
    // "H" counts exactly like "D".
    EXPECT_EQ(DueSteps("H", 1, 1, {5, 1, 3, 2004}, 1, 60), (std::vector<int>{0, 19, 43}));
}

TEST(PeriodicCount, SevenDaysCountTheFirstDayAsDayOne) {
    // Six-hourly steps from 0 h: day k starts at step 4 (k - 1).
    EXPECT_EQ(DueSteps("D", 7, 1, {0, 1, 3, 2004}, 6, 4 * 15), (std::vector<int>{4 * 6, 4 * 13}));
}

TEST(PeriodicCount, OneStepPerDayStillCountsDays) {
    // Daily steps at the same hour: the hour never falls back, the date does.
    EXPECT_EQ(DueSteps("D", 1, 1, {12, 30, 1, 2004}, 24, 5), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(DueSteps("D", 2, 1, {12, 30, 1, 2004}, 24, 7), (std::vector<int>{1, 3, 5}));
    // x counts the steps within the day: with one step per day only x = 1 comes.
    EXPECT_TRUE(DueSteps("D", 1, 2, {12, 30, 1, 2004}, 24, 5).empty());
}

TEST(PeriodicCount, MonthAndYearUnitsCountDistinctDaysAndMonths) {
    // Daily steps from 10 January: the 15th distinct day is 24 January (step
    // 14), then 15 February (step 22 + 14 = 36) and 15 March (64).
    EXPECT_EQ(DueSteps("M", 1, 15, {12, 10, 1, 2003}, 24, 70), (std::vector<int>{14, 36, 64}));
    // Every second month on its first day counted (the 1st with a start on the 1st).
    EXPECT_EQ(DueSteps("M", 2, 1, {0, 1, 1, 2003}, 24, 120), (std::vector<int>{31, 31 + 28 + 31}));
    // The third distinct month of every year: March from a start in January.
    // 1 March 2003 is step 17 + 28; a year of 365 steps later comes 1 March 2004.
    EXPECT_EQ(DueSteps("Y", 1, 3, {0, 15, 1, 2003}, 24, 420), (std::vector<int>{45, 410}));
}

TEST(PeriodicCount, UnitWithoutKnownLetterNeverComesDue) {
    EXPECT_TRUE(DueSteps("week", 1, 1, {0, 1, 1, 2003}, 6, 40).empty());
}

TEST(PeriodicFileName, StampsYearMonthDayAndHour) {
    EXPECT_EQ(PeriodicFileName("lai.grd", {6, 3, 5, 2004}), "lai.grd_2004050306");
    EXPECT_EQ(PeriodicFileName("run.v2/lai", {24, 31, 12, 1999}), "run.v2/lai_1999123124");
}

// ---------------------------------------------------------------------------
// Reading "[zone_grid]", "[elevation_model]" and "[standard_grids]"
// ---------------------------------------------------------------------------

#include "zones_fixture.h"

using zones_test::SetupObject;

namespace {

int ReadSections(SetupObject& s) {
    return setup_test::CodeOf([&] { s.ini->ReadStandardGrids(); });
}

const char kGridSections[] =
    "[zone_grid]\nzones.asc  zone codes\n"
    "[elevation_model]\n dem.asc\n"
    "[standard_grids]\n3 grids\n"
    "landuse.asc landuse 1\n"
    "lai.grd leaf_area 0 periodicity = 7 D 1 persistent = 0 24\n"
    "alb.asc albedo 0 persistent = 0 5\n";

}  // namespace

TEST(ReadStandardGrids, FillsPositionsOneToTheLastStandardGrid) {
    TempDir dir;
    SetupObject s(dir.write("c.ctl", kGridSections));
    ASSERT_EQ(ReadSections(s), 0) << s.messages();
    const auto& t = s.table;
    EXPECT_EQ(s.ini->setupGridCount, 3);
    EXPECT_EQ(t[1].fileName, "zones.asc");
    EXPECT_EQ(t[1].internalName, "[zone_grid]");
    EXPECT_EQ(t[2].fileName, "dem.asc");
    EXPECT_EQ(t[2].internalName, "[elevation_model]");
    EXPECT_EQ(t[3].fileName, "landuse.asc");
    EXPECT_EQ(t[3].internalName, "landuse");
    EXPECT_EQ(t[3].fillCode, 1);
    EXPECT_EQ(t[3].periodLength, -1);
    EXPECT_EQ(t[3].periodOffset, -1);
    EXPECT_TRUE(t[3].persistent);
    EXPECT_EQ(t[4].internalName, "leaf_area");
    EXPECT_EQ(t[4].fillCode, 0);
    EXPECT_EQ(t[4].periodLength, 7);
    EXPECT_EQ(t[4].periodUnit, "D");
    EXPECT_EQ(t[4].periodOffset, 1);
    EXPECT_FALSE(t[4].persistent);
    EXPECT_EQ(t[4].restoreDelay, 24);
    // "persistent" without "periodicity" is not read.
    EXPECT_EQ(t[5].periodLength, -1);
    EXPECT_TRUE(t[5].persistent);
    for (int p = 3; p <= 5; ++p) {
        EXPECT_EQ(t[p].periodCounter, 0);
        EXPECT_EQ(t[p].offsetCounter, 0);
        EXPECT_EQ(t[p].lastDateValue, 9999);
        EXPECT_FALSE(t[p].restorePending);
        // Standard grids produce no output.
        EXPECT_EQ(t[p].writeOnes, 0);
    }
    EXPECT_TRUE(t[6].internalName.empty());
}

TEST(ReadStandardGrids, CountsOutsideTheTableAndUnreadableLinesGiveCode17) {
    struct Case {
        std::string standard;
        std::string message;
    } cases[] = {
        {"-1\n", "the number of standard grids -1 is not between 0 and 997"},
        {"998\n", "the number of standard grids 998 is not between 0 and 997"},
        {"2\na.asc a 0\nb.asc b\n",
         "error in control file, \nFehler beim Lesen des Standard-Gridnamens oder des "
         "Groessenbezeichners 2 in\ndefaultsnot found!\n"},
        {"1\na.asc a 0 periodicity = 1 D\n", "standard grid 1 (a): "},
        {"1\na.asc a 0 periodicity = 1 D 1 persistent = 3 4\n", "standard grid 1 (a): "},
        {"1\na.asc " + std::string(101, 'n') + " 0\n", ""},
        {"many\n", "Anzahl der Grids fuer "},
    };
    for (const Case& c : cases) {
        TempDir dir;
        SetupObject s(dir.write(
            "c.ctl",
            "[zone_grid]\nz.asc\n[elevation_model]\nd.asc\n[standard_grids]\n" + c.standard));
        EXPECT_EQ(ReadSections(s), 17) << c.standard;
        EXPECT_NE(s.messages().find(c.message), std::string::npos) << s.messages();
    }
}

TEST(ReadStandardGrids, EverySectionIsRequiredAndACountOfZeroEndsTheList) {
    const char* texts[] = {
        "[elevation_model]\nd.asc\n[standard_grids]\n0\n",
        "[zone_grid]\nz.asc\n[standard_grids]\n0\n",
        "[zone_grid]\nz.asc\n[elevation_model]\nd.asc\n",
    };
    const char* missing[] = {"[zone_grid](EOF)", "[elevation_model](EOF)", "[standard_grids](EOF)"};
    for (int i = 0; i < 3; ++i) {
        TempDir dir;
        SetupObject s(dir.write("c.ctl", texts[i]));
        EXPECT_EQ(ReadSections(s), 17);
        EXPECT_NE(s.messages().find(missing[i]), std::string::npos) << s.messages();
    }
    TempDir dir;
    SetupObject s(dir.write("c.ctl",
                            "[zone_grid]\nz.asc\n[elevation_model]\nd.asc\n[standard_grids]\n0\n"
                            "x.asc x 0\n"));
    EXPECT_EQ(ReadSections(s), 0);
    EXPECT_EQ(s.ini->setupGridCount, 0);
    EXPECT_TRUE(s.table[3].internalName.empty());
}
