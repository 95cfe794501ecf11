/*
 * Checks how periodicity options are parsed, how time steps are counted until a grid is due, and
 * how the set-up object reads, creates, writes and re-reads its grids. The first tests call free
 * functions directly; the later ones drive a set-up object through a control file in a temporary
 * directory. There GridSetup::Make writes the files and builds the object, and ReadAll runs the
 * reading steps in order and returns the stop code, 0 for success. Tests that write grids or step
 * through dates call ReadAll first. In the grid table, position 1 is the zone grid, 2 the
 * elevation model, standard grids start at 3 and variable grids follow them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "setup/stdgrids.h"

// The parser returns a fault text that is empty on success. Text without "periodicity" is no fault
// and leaves the defaults: length and offset -1, an empty unit, persistent true. Once
// "periodicity" is there its value list must be complete, so " periodicity = 1 D" is refused for
// the lacking offset, and a persistent flag of 2 is refused because it is neither 0 nor 1.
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
        // The zeros in the faulty rows are fillers. What the options hold after a fault is not
        // part of the contract tested here.
        if (c.fault) continue;
        EXPECT_EQ(o.periodic, c.periodic) << c.rest;
        EXPECT_EQ(o.periodLength, c.length) << c.rest;
        EXPECT_EQ(o.periodUnit, c.unit) << c.rest;
        EXPECT_EQ(o.periodOffset, c.offset) << c.rest;
        EXPECT_EQ(o.persistent, c.persistent) << c.rest;
        EXPECT_EQ(o.restoreDelay, c.delay) << c.rest;
    }
    PeriodicOptions o;
    // The longest accepted unit has 99 characters: 100 times 'D' is a fault, 99 times 'D' is not.
    EXPECT_FALSE(
        ParsePeriodicOptions(" periodicity = 1 " + std::string(100, 'D') + " 1", o).empty());
    EXPECT_TRUE(ParsePeriodicOptions(" periodicity = 1 " + std::string(99, 'D') + " 1", o).empty());
}

// Upper-case letters decide, wherever they come from in the word: "Day" counts as day for its 'D'
// and "Month" as month for its 'M'. Day wins over month when both letters occur, as in "MD". Lower
// case is not recognised, so "d" and "week" give none, as does an empty unit.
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
    // One counter lives through the whole run, because CountPeriodicStep carries its day and
    // offset counts from step to step. A fresh counter for each step would count every step as the
    // first one.
    std::vector<int> due;
    PeriodicCounter counter;
    ModelDate d = start;
    // Indexed by month 1 to 12, with entry 0 unused. February has 28 days in every year, so the
    // expected indices of runs through 2004 leave out 29 February.
    const int monthLength[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int i = 0; i < steps; ++i) {
        // The date is judged before it is advanced, so index 0 stands for the start date itself
        // and index i for the start plus i times stepHours.
        if (CountPeriodicStep(PeriodUnitOf(unit), length, offset, d, counter)) due.push_back(i);
        d.hour += stepHours;
        // A loop rather than a single subtraction, so that steps longer than a day also carry over
        // fully. Hour 24 never reaches the counter: it becomes hour 0 of the next day.
        while (d.hour >= 24) {
            d.hour -= 24;
            // The day is raised before it is compared with the length of the month still in force.
            // From 31 December this gives day 32 > 31, then day 1, month 13 > 12, then month 1 of
            // the next year, so the table is never indexed with 13.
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

// The very first step counts as the first step of its day even when it falls at 5 h, so index 0 is
// due. From 5 h, 19 hourly steps reach 24 h, that is 0 h of day 2, and 24 more reach day 3. With
// offset 3 and a start at 0 h, hours 0 and 1 pass and index 2 is due, then 24 + 2 = 26.
TEST(PeriodicCount, DailyUnitReReadsAtTheFirstStepOfEachDay) {
    // Hourly steps from 5 h on 1 March: day 2 starts at step 19, day 3 at 43.
    EXPECT_EQ(DueSteps("D", 1, 1, {5, 1, 3, 2004}, 1, 60), (std::vector<int>{0, 19, 43}));
    // The third hour of every day.
    EXPECT_EQ(DueSteps("D", 1, 3, {0, 1, 3, 2004}, 1, 50), (std::vector<int>{2, 26}));
    // "H" counts exactly like "D".
    EXPECT_EQ(DueSteps("H", 1, 1, {5, 1, 3, 2004}, 1, 60), (std::vector<int>{0, 19, 43}));
}

// Days 7 and 14 are due, at steps 4 x 6 = 24 and 4 x 13 = 52. A count that began with zero on the
// first day would give days 8 and 15 instead, steps 28 and 56, both still inside the 60 steps of
// the run.
TEST(PeriodicCount, SevenDaysCountTheFirstDayAsDayOne) {
    // Six-hourly steps from 0 h: day k starts at step 4 (k - 1).
    EXPECT_EQ(DueSteps("D", 7, 1, {0, 1, 3, 2004}, 6, 4 * 15), (std::vector<int>{4 * 6, 4 * 13}));
}

TEST(PeriodicCount, OneStepPerDayStillCountsDays) {
    // Daily steps at the same hour: the hour never falls back, the date does.
    EXPECT_EQ(DueSteps("D", 1, 1, {12, 30, 1, 2004}, 24, 5), (std::vector<int>{0, 1, 2, 3, 4}));
    // With length 2 the second, fourth and sixth day are due. The run goes from 31 January (index
    // 1) to 1 February (index 2), so a day number that falls from 31 to 1 has to count as a new
    // day too.
    EXPECT_EQ(DueSteps("D", 2, 1, {12, 30, 1, 2004}, 24, 7), (std::vector<int>{1, 3, 5}));
    // x counts the steps within the day: with one step per day only x = 1 comes.
    EXPECT_TRUE(DueSteps("D", 1, 2, {12, 30, 1, 2004}, 24, 5).empty());
}

// The offset counts distinct days within the month for "M" and distinct months within the year for
// "Y", starting from the run's own first day or month. A run that starts on 10 January therefore
// meets its 15th day on the 24th, while the later months, which are complete, meet it on the 15th.
// With length 2 from 1 January the due days are 1 February (31) and 1 April (90).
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

// An unknown unit is not an error at this level: the counter simply never reports a due step, here
// over 40 six-hourly steps, or ten days.
TEST(PeriodicCount, UnitWithoutKnownLetterNeverComesDue) {
    EXPECT_TRUE(DueSteps("week", 1, 1, {0, 1, 1, 2003}, 6, 40).empty());
}

TEST(PeriodicFileName, StampsYearMonthDayAndHour) {
    // ModelDate is filled in the order hour, day, month, year, while the stamp runs from year to
    // hour with month, day and hour padded to two digits. The stamp goes behind the whole name,
    // extension included, and dots in a directory name do not matter. Hour 24 is written as it is,
    // not turned into hour 0 of the next day.
    EXPECT_EQ(PeriodicFileName("lai.grd", {6, 3, 5, 2004}), "lai.grd_2004050306");
    EXPECT_EQ(PeriodicFileName("run.v2/lai", {24, 31, 12, 1999}), "run.v2/lai_1999123124");
}

// ---------------------------------------------------------------------------
// Reading "[zone_grid]", "[elevation_model]" and "[standard_grids]"
// ---------------------------------------------------------------------------

#include "grid_fixture.h"
#include "setup_fixture.h"

using setup_test::SetupObject;

namespace {

// Runs only the section reader, with no grid file opened, so the names in the control text need
// not exist on disk. The result is 0 when the reader returns normally and the stop code otherwise.
int ReadSections(SetupObject& s) {
    return CodeOf([&] { s.ini->ReadStandardGrids(); });
}

// The words after the zone grid's name and after the grid count are free text that the reader has
// to pass over. The last line has "persistent" without "periodicity" on purpose.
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
    // Counts the standard grids alone. The zone grid and the elevation model at positions 1 and 2
    // are not included, so the last filled position is 3 + 2 = 5.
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
    // The counting state of a grid has to start fresh, whether or not the grid is periodic;
    // position 4 is the only periodic one of the three.
    for (int p = 3; p <= 5; ++p) {
        EXPECT_EQ(t[p].periodCounter, 0);
        EXPECT_EQ(t[p].offsetCounter, 0);
        EXPECT_EQ(t[p].lastDateValue, 9999);
        EXPECT_FALSE(t[p].restorePending);
        // Standard grids produce no output.
        EXPECT_EQ(t[p].writeOnes, 0);
    }
    // The first position behind the standard grids stays free, which is where variable grids are
    // put later.
    EXPECT_TRUE(t[6].internalName.empty());
}

// A count of 997 is the upper limit because two positions are already taken, which makes 999 the
// last usable one. The other rows break off or spoil a line: the second grid lacks its fill code,
// a period lacks its offset, a persistent flag is 3, an internal name has 101 characters, and the
// count is a word. An empty expected message is found in every text, so that row checks the code
// alone.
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
    // Entry i is the section that texts[i] leaves out. The reader looks for it up to the end of
    // the file, hence the "(EOF)" in the message.
    const char* missing[] = {"[zone_grid](EOF)", "[elevation_model](EOF)", "[standard_grids](EOF)"};
    for (int i = 0; i < 3; ++i) {
        TempDir dir;
        SetupObject s(dir.write("c.ctl", texts[i]));
        EXPECT_EQ(ReadSections(s), 17);
        EXPECT_NE(s.messages().find(missing[i]), std::string::npos) << s.messages();
    }
    TempDir dir;
    // A grid line follows the count of 0. It must stay unread, so position 3 has no name and the
    // result is still 0.
    SetupObject s(dir.write("c.ctl",
                            "[zone_grid]\nz.asc\n[elevation_model]\nd.asc\n[standard_grids]\n0\n"
                            "x.asc x 0\n"));
    EXPECT_EQ(ReadSections(s), 0);
    EXPECT_EQ(s.ini->setupGridCount, 0);
    EXPECT_TRUE(s.table[3].internalName.empty());
}

// ---------------------------------------------------------------------------
// Reading the grids, variable grids, periodic re-reads and write codes
// ---------------------------------------------------------------------------

#include <filesystem>

#include "parameters/multilayer.h"
#include "parameters/soiltable.h"

using gridtest::AsciiGridText;
using gridtest::Matrix;
using gridtest::Rows;
using gridtest::TwoZoneRows;

constexpr float ND = gridtest::kNodata;

namespace {

// Rows of the two-zone grid with `basin` in every zone cell.
Rows BasinRows(float basin, float outside = ND) {
    // Starts from the zone rows so that both grids agree on which cells belong to the basin. The
    // exact comparison with ND is sound because the zone rows carry that very float value.
    Rows rows = TwoZoneRows();
    for (auto& row : rows)
        for (float& v : row) v = v == ND ? outside : basin;
    return rows;
}

// A set-up object that has read its grid sections, the zone grid and the
// standard grids from the files written in `dir` (all named by absolute
// paths), and ranked its zones.
struct GridSetup {
    // Declared before the set-up object and so destroyed after it: the directory is still there
    // while the object is being released.
    TempDir dir;
    std::unique_ptr<SetupObject> s;

    // `standard`: the "[standard_grids]" section body; `variable`: the
    // "[variable_grids]" section body, or none.
    void Make(const std::string& standard, const std::string& variable = "0\n",
              bool withVariableSection = true) {
        // Files a test wrote under other names are left alone, but "zones.asc" and "dem.asc" are
        // written anew here. A test that needs its own elevation model has to write it after Make
        // and before ReadAll.
        dir.write("zones.asc", AsciiGridText(TwoZoneRows()));
        dir.write("dem.asc", AsciiGridText(BasinRows(500)));
        const std::string control = "[zone_grid]\n" + dir.file("zones.asc") +
                                    "\n[elevation_model]\n" + dir.file("dem.asc") +
                                    "\n[standard_grids]\n" + standard +
                                    (withVariableSection ? "[variable_grids]\n" + variable : "");
        s = std::make_unique<SetupObject>(dir.write("c.ctl", control));
    }
    // The zone grid is read before the other grids because they are held against its measures, and
    // the zones are ranked last. The first step that stops ends the sequence and gives the code: a
    // faulty control section gives 17 before any grid file is read.
    int ReadAll() {
        setup_test::ExposedSetup& d = *s->ini;
        return CodeOf([&] {
            d.ReadStandardGrids();
            d.ReadFirstGrid(d.ncols, d.nrows, d.xllcorner, d.yllcorner, d.cellsize, d.nodata_value);
            d.ReadStandardGridData();
            d.ReadVariableGrids();
            d.RankZones(d.gridinfo, nullptr, d.ncols, d.nrows, d.nodata_value);
        });
    }
    std::string path(const std::string& name) const { return dir.file(name); }
    setup_test::ExposedSetup& ini() { return *s->ini; }
    GridTableEntry& at(int p) { return s->table[p]; }
};

}  // namespace

// Zones: {n n 7 7 n} {n 7 7 3 3} {7 7 3 3 n} {n n n 3 n}.
TEST(NodataBasinCells, CountsBasinCellsAtOrBelowNodataAndNamesTheFirst) {
    // Row and column are counted from 1, and both are 0 when nothing is found. The case with four
    // holes lists (3,2) first, but (2,4) must be named, since the search goes by rows and not by
    // the order in which the holes were made.
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> holes;  // cells set to nodata
        float value;                             // the value put there
        long count;
        int row, column;
    } cases[] = {
        {"none", {}, ND, 0, 0, 0},
        {"outside the basin only", {{1, 1}, {4, 5}}, ND, 0, 0, 0},
        {"four, the first in row order", {{3, 2}, {2, 4}, {3, 4}, {3, 1}}, ND, 4, 2, 4},
        {"below nodata counts too", {{4, 4}}, -99999.0f, 1, 4, 4},
        {"not a number counts too", {{1, 3}}, std::nanf(""), 1, 1, 3},
    };
    for (const auto& c : cases) {
        Matrix zones(TwoZoneRows());
        Matrix dem(BasinRows(500));
        for (const auto& [r, col] : c.holes) dem[r][col] = c.value;
        // A value that is not a number compares false with everything, so asking only whether the
        // elevation is <= nodata would miss it. The last case makes sure that it is counted as a
        // hole all the same.
        const NodataCells found = FindNodataBasinCells(dem.data(), zones.data(), 4, 5, ND);
        EXPECT_EQ(found.count, c.count) << c.what;
        EXPECT_EQ(found.row, c.row) << c.what;
        EXPECT_EQ(found.column, c.column) << c.what;
    }
}

// Three basin cells of one row without elevation: today they would enter
// the run as -9999 m.
TEST(StandardGridData, AnElevationModelWithHolesInTheBasinIsRefused) {
    GridSetup g;
    g.Make("0\n");
    Rows dem = BasinRows(500);
    // Rows counts from 0, the message from 1: dem[2][0] is row 3, column 1. All three cells belong
    // to zone 7 or 3 and are therefore inside the basin.
    dem[2][0] = dem[2][1] = dem[2][2] = ND;  // row 3, columns 1 to 3
    g.dir.write("dem.asc", AsciiGridText(dem));
    EXPECT_EQ(g.ReadAll(), 25);
    EXPECT_NE(g.s->messages().find("elevation model " + g.path("dem.asc") +
                                   ": 3 basin cells hold no elevation (nodata), the first at "
                                   "row 3, column 1\n"),
              std::string::npos)
        << g.s->messages();
    // Holes outside the basin are no holes.
    Rows outside = BasinRows(500);
    // These are cells (1,1) and (4,5), both nodata in the zone grid, so the run goes on with code
    // 0.
    outside[0][0] = outside[3][4] = ND;
    GridSetup h;
    h.Make("0\n");
    h.dir.write("dem.asc", AsciiGridText(outside));
    EXPECT_EQ(h.ReadAll(), 0) << h.s->messages();
}

TEST(StandardGridData, ReadWithTheirFillCodesAndNonPersistentOnesBackedUp) {
    GridSetup g;
    // Filled holes are logged in "modell.log" of the working directory.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(g.dir.path());
    // Restores the working directory from a destructor, so that it also happens when a failing
    // ASSERT leaves the test early. Being declared after g, it is destroyed first, and the process
    // has left the temporary directory before that directory's owner goes away.
    struct Back {
        std::filesystem::path p;
        ~Back() { std::filesystem::current_path(p); }
    } back{previous};
    Rows lai = BasinRows(2);
    lai[1][2] = ND;  // a hole at (2,3) inside the basin
    g.dir.write("lai.asc", AsciiGridText(lai));
    g.dir.write("alb.asc", AsciiGridText(lai));
    // Both files hold the same cells; only the options differ. "lai" has fill code 1 and is
    // periodic and not persistent, so it needs a backup. "albedo" has fill code 0 and no period,
    // so it gets none.
    g.Make("2\n" + g.path("lai.asc") + " lai 1 periodicity = 1 D 1 persistent = 0 3\n" +
           g.path("alb.asc") + " albedo 0\n");
    ASSERT_EQ(g.ReadAll(), 0) << g.s->messages();
    EXPECT_EQ(g.at(2).data[2][2], 500.0f);
    // Fill code 1 fills the hole from its neighbours, fill code 0 keeps it.
    EXPECT_EQ(g.at(3).data[2][3], 2.0f);
    EXPECT_EQ(g.at(4).data[2][3], ND);
    ASSERT_NE(g.at(3).backupGrid, nullptr);
    EXPECT_NE(g.at(3).backupGrid, g.at(3).data);
    // The comparison includes the cell (2,3) that was filled, which shows that the backup is taken
    // after the holes are closed. A copy of the raw file would bring the hole back at the first
    // restore.
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 5; ++c) EXPECT_EQ(g.at(3).backupGrid[r][c], g.at(3).data[r][c]);
    EXPECT_EQ(g.at(4).backupGrid, nullptr);
    EXPECT_NE(g.s->messages().find("reading " + g.path("lai.asc") + " for defaults...\n"),
              std::string::npos);
}

TEST(StandardGridData, AGridOfAnotherGeometryStopsWithCode24) {
    GridSetup g;
    // The extra arguments give this file other measures than the zone grid that Make writes with
    // the defaults. The cells themselves are fine, so only the geometry can cause the stop.
    g.dir.write("lai.asc", AsciiGridText(BasinRows(2), 1000, 2000, 50));
    g.Make("1\n" + g.path("lai.asc") + " lai 0\n");
    EXPECT_EQ(g.ReadAll(), 24);
    EXPECT_NE(g.s->messages().find(g.path("lai.asc") +
                                   " has not the specified grid measures (in defaults)!\n"),
              std::string::npos)
        << g.s->messages();
}

TEST(StandardGridData, APeriodicLanduseGridNeedsASingleLayerTable) {
    GridSetup g;
    g.dir.write("lu.asc", AsciiGridText(BasinRows(1)));
    g.Make("1\n" + g.path("lu.asc") + " landuse 0 periodicity = 1 M 1\n");
    defaultini& d = g.ini();
    // The table only has to exist for the combination to be refused. It is set between Make, which
    // creates the object, and ReadAll, which makes the check.
    d.multilayerTable = new MultilayerLanduseEntry[1];
    EXPECT_EQ(g.ReadAll(), 17);
    EXPECT_NE(g.s->messages().find("the land-use grid " + g.path("lu.asc") +
                                   " cannot be re-read periodically together with a multilayer "
                                   "land-use table"),
              std::string::npos)
        << g.s->messages();
}

TEST(VariableGrids, ReadOrCreatedRegisteredAndCounted) {
    GridSetup g;
    g.dir.write("lai.asc", AsciiGridText(BasinRows(2)));
    g.dir.write("soil.asc", AsciiGridText(BasinRows(40)));
    // Each variable grid takes three lines: file name, internal name, fill code and default value;
    // then the write code; then the read flag. With one standard grid at position 3 they land at
    // 4, 5 and 6. Only "soil_storage" has the read flag 1 and needs its file; the other two are
    // created from their defaults 0.5 and 2.
    g.Make("1\n" + g.path("lai.asc") + " lai 0\n",
           "3 variable grids\n" + g.path("state0.asc") + " state0 0 0.5 created\n0\n0\n" +
               g.path("soil.asc") + " soil_storage 0 0\n1111\n1\n" + g.path("w.asc") +
               " wgrid 0 2\n1\n7\n");
    ASSERT_EQ(g.ReadAll(), 0) << g.s->messages();
    defaultini& d = g.ini();
    EXPECT_EQ(d.variableGridCount, 3);
    EXPECT_EQ(d.firstVariableGrid, 4);
    // Standard and variable grids together, 1 + 3 = 4, again without positions 1 and 2.
    EXPECT_EQ(d.setupGridCount, 4);
    // Indexed by the number of the variable grid from 1, so entry 0 is unused. The flag 7 is kept
    // as read although it acts like 0.
    EXPECT_EQ(d.variableGridReadFlags, (std::vector<int>{0, 0, 1, 7}));
    EXPECT_EQ(g.at(4).internalName, "state0");
    EXPECT_EQ(g.at(5).internalName, "soil_storage");
    EXPECT_EQ(g.at(6).internalName, "wgrid");
    // The write code is split into its decimal digits: 1111 sets ones and thousands to 1, and the
    // plain code 1 of "wgrid" sets the ones.
    EXPECT_EQ(g.at(5).writeOnes, 1);
    EXPECT_EQ(g.at(5).writeThousands, 1);
    EXPECT_EQ(g.at(6).writeOnes, 1);
    const Rows zones = TwoZoneRows();
    for (int r = 1; r <= 4; ++r) {
        for (int c = 1; c <= 5; ++c) {
            const bool basin = zones[r - 1][c - 1] != ND;
            EXPECT_EQ(g.at(4).data[r][c], basin ? 0.5f : ND);
            EXPECT_EQ(g.at(6).data[r][c], basin ? 2.0f : ND);  // any flag but 1 creates
            EXPECT_EQ(g.at(5).data[r][c], basin ? 40.0f : ND);
        }
    }
    // The internal name "soil_storage" also makes this grid reachable through its own pointer. It
    // has to be the table's matrix itself, since a copy would miss later changes.
    EXPECT_EQ(d.soilStorageGrid, g.at(5).data);
    // Creating a grid from its default fills memory only; reading the set-up writes no file for
    // it.
    EXPECT_FALSE(std::filesystem::exists(g.path("state0.asc")));
}

// The 999 grids would need positions up to 1001, and the message names 1000, the first one outside
// the table. That section has no grid lines at all and still gives 12, not 17, so the lack of room
// is noticed before the lack of lines. In the row before it, the file ends where the write code is
// expected.
TEST(VariableGrids, SectionCountsAndLinesAreChecked) {
    struct Case {
        std::string variable;
        int code;
        std::string message;
    } cases[] = {
        {"0\n", 0, ""},
        {"-2\n", 17, "the number of variable grids -2 is negative"},
        {"1\nv.asc v zero 1\n0\n0\n", 17,
         "error in control file, \nfile for vargrid 1 or the identifier or the fillcode or the "
         "defaultvalue (which is new in version 7.7) in defaultsnot found!\n"},
        {"1\nv.asc v 0 1\n", 17, "Writegrid for a variable grid "},
        {"999\n", 12, "no free grid found in memory (an Position 1000)\n"},
    };
    for (const Case& c : cases) {
        GridSetup g;
        g.Make("0\n", c.variable);
        EXPECT_EQ(g.ReadAll(), c.code) << c.variable;
        EXPECT_NE(g.s->messages().find(c.message), std::string::npos) << g.s->messages();
    }
    GridSetup g;
    g.Make("0\n", "", false);
    EXPECT_EQ(g.ReadAll(), 17);
    EXPECT_NE(g.s->messages().find("error in control file, [variable_grids](EOF)not found!\n"),
              std::string::npos);
}

TEST(VariableGrids, WriteCodesApplyEveryStep) {
    GridSetup g;
    g.Make("0\n", "2\n" + g.path("same.asc") + " same 0 3\n1\n0\n" + g.path("stamped.asc") +
                      " stamped 0 4\n2\n0\n");
    ASSERT_EQ(g.ReadAll(), 0) << g.s->messages();
    defaultini& d = g.ini();
    // Arguments are hour, day, month and year. The call also sets currentDate, from which the four
    // checks below read the same values back.
    d.WriteVariableGrids(12, 3, 5, 2005);
    EXPECT_EQ(d.currentDate.hour, 12);
    EXPECT_EQ(d.currentDate.day, 3);
    EXPECT_EQ(d.currentDate.month, 5);
    EXPECT_EQ(d.currentDate.year, 2005);
    // The grid is written in binary whatever the extension says. Its 20 cells are the 4 x 5 grid,
    // with the default 3 inside the basin and nodata outside.
    const gridtest::BinaryGrid same = gridtest::ReadBinary(g.path("same.asc"));
    ASSERT_EQ(same.cells.size(), 20u);
    EXPECT_EQ(same.ncols, 5);
    EXPECT_EQ(same.At(2, 2), 3.0f);
    EXPECT_EQ(same.At(1, 1), ND);
    // Write code 2 gives a file of its own for each step. Unlike PeriodicFileName, this stamp
    // replaces the extension: the date follows the base name and the hour becomes a three-digit
    // extension, so the next call adds ".013" beside it.
    EXPECT_TRUE(std::filesystem::exists(g.path("stamped_20050503.012")));
    d.WriteVariableGrids(13, 3, 5, 2005);
    EXPECT_TRUE(std::filesystem::exists(g.path("stamped_20050503.013")));
}

TEST(PeriodicGrids, NonPersistentReReadsAlternateWithTheSetUpContent) {
    GridSetup g;
    g.dir.write("lai.asc", AsciiGridText(BasinRows(1)));
    g.dir.write("lai.asc_2000010212", AsciiGridText(BasinRows(5)));
    g.dir.write("lai.asc_2000010412", AsciiGridText(BasinRows(6)));
    g.Make("1\n" + g.path("lai.asc") + " lai 0 periodicity = 2 D 1 persistent = 0 1\n");
    ASSERT_EQ(g.ReadAll(), 0) << g.s->messages();
    defaultini& d = g.ini();
    // Kept from before the first update to prove at the end that re-reading and restoring fill the
    // same matrix. Code that holds this pointer would otherwise go on with an old grid.
    float** data = g.at(3).data;
    // One step per day at the same hour: day 2 and day 4 are re-read, each
    // re-read content stays for one step.
    const float want[] = {1, 5, 1, 6, 1};
    for (int day = 1; day <= 5; ++day) {
        // Empties the log before each step, so that the comparison below can ask for the whole
        // text and would notice a second reading.
        g.s->out.str("");
        d.UpdatePeriodicGrids(12, day, 1, 2000);
        EXPECT_EQ(data[2][2], want[day - 1]) << "day " << day;
        EXPECT_EQ(data[1][1], ND) << "day " << day;
        if (day == 2 || day == 4) {
            const std::string name = g.path("lai.asc_200001") + "0" + std::to_string(day) + "12";
            EXPECT_EQ(g.at(3).periodicFileName, name);
            EXPECT_EQ(g.s->messages(), "reading " + name + " for defaults...\n");
        }
    }
    EXPECT_EQ(g.at(3).data, data);  // the same matrix throughout
}

TEST(PeriodicGrids, PersistentReReadsStay) {
    GridSetup g;
    g.dir.write("lai.asc", AsciiGridText(BasinRows(1)));
    g.dir.write("lai.asc_2000010100", AsciiGridText(BasinRows(5)));
    g.dir.write("lai.asc_2000010200", AsciiGridText(BasinRows(6)));
    g.Make("1\n" + g.path("lai.asc") + " lai 0 periodicity = 1 D 1\n");
    ASSERT_EQ(g.ReadAll(), 0);
    defaultini& d = g.ini();
    // Six-hourly steps: re-read at the first step of each day only.
    const float want[] = {5, 5, 5, 5, 6, 6};
    for (int i = 0; i < 6; ++i) {
        d.UpdatePeriodicGrids((i * 6) % 24, 1 + i / 4, 1, 2000);
        EXPECT_EQ(g.at(3).data[3][3], want[i]) << i;
    }
    EXPECT_EQ(g.at(3).backupGrid, nullptr);
}

TEST(PeriodicGrids, ReReadCodeGridsAreRenumberedLikeAtSetUp) {
    GridSetup g;
    // Soil codes 5 and 3 at table positions 1 and 2; the re-read grid swaps them.
    Rows codes = BasinRows(5);
    codes[3][3] = 3;  // (4,4)
    Rows swapped = BasinRows(3);
    swapped[3][3] = 5;
    g.dir.write("soil.asc", AsciiGridText(codes));
    g.dir.write("soil.asc_2000010212", AsciiGridText(swapped));
    g.Make("1\n" + g.path("soil.asc") + " soil_types 0 periodicity = 2 D 1 persistent = 0 1\n");
    defaultini& d = g.ini();
    d.soilTable = new SoilTableEntry[3];
    d.soilTable[0].code = 2;
    d.soilTable[1].code = 5;
    d.soilTable[2].code = 3;
    ASSERT_EQ(g.ReadAll(), 0) << g.s->messages();
    // The argument is the table position of the grid, not the size of the soil table: the next
    // test passes 3 as well with a table of two entries. The call replaces each code by its
    // position in the soil table, counted from 0, so 5 becomes 1 and 3 becomes 2.
    d.CheckSoilCodes(3);  // set-up step 16
    float** soil = g.at(3).data;
    // The re-read file has the two codes exchanged, so day 2 gives 2 and 1. Day 3 brings the
    // set-up content back, and it must again appear as positions 1 and 2, not as the codes 5 and 3
    // from the file.
    const float want[3][2] = {{1, 2}, {2, 1}, {1, 2}};  // (2,2) and (4,4) per day
    for (int day = 1; day <= 3; ++day) {
        d.UpdatePeriodicGrids(12, day, 1, 2000);
        EXPECT_EQ(soil[2][2], want[day - 1][0]) << "day " << day;
        EXPECT_EQ(soil[4][4], want[day - 1][1]) << "day " << day;
    }
}

TEST(PeriodicGrids, AReReadCodeGridWithAnUnknownCodeStopsTheRun) {
    GridSetup g;
    Rows bad = BasinRows(5);
    // Cell (2,2) gets a code that the soil table lacks. The set-up file holds only code 5, so
    // set-up passes and the stop can come only from the re-read at the first step.
    bad[1][1] = 9;
    g.dir.write("soil.asc", AsciiGridText(BasinRows(5)));
    g.dir.write("soil.asc_2000010112", AsciiGridText(bad));
    g.Make("1\n" + g.path("soil.asc") + " soil_types 0 periodicity = 1 D 1\n");
    defaultini& d = g.ini();
    d.soilTable = new SoilTableEntry[2];
    d.soilTable[0].code = 1;
    d.soilTable[1].code = 5;
    ASSERT_EQ(g.ReadAll(), 0);
    d.CheckSoilCodes(3);
    EXPECT_EQ(CodeOf([&] { d.UpdatePeriodicGrids(12, 1, 1, 2000); }), 32);
    EXPECT_NE(g.s->messages().find("soil type 9.000000 in grid"), std::string::npos)
        << g.s->messages();
}

TEST(PeriodicGrids, AReReadFileOfAnotherGeometryStopsWithCode24) {
    GridSetup g;
    g.dir.write("lai.asc", AsciiGridText(BasinRows(1)));
    // The set-up file has the right measures and only the stamped one differs, so ReadAll
    // succeeds. The message must name the stamped file and not the one in the control file.
    g.dir.write("lai.asc_2000010112", AsciiGridText(BasinRows(5), 1100));
    g.Make("1\n" + g.path("lai.asc") + " lai 0 periodicity = 1 D 1\n");
    ASSERT_EQ(g.ReadAll(), 0);
    EXPECT_EQ(CodeOf([&] { g.ini().UpdatePeriodicGrids(12, 1, 1, 2000); }), 24);
    EXPECT_NE(g.s->messages().find(g.path("lai.asc_2000010112") +
                                   " has not the specified grid measures (in defaults)!\n"),
              std::string::npos)
        << g.s->messages();
}
