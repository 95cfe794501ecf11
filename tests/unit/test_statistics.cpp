/*
 * Runs zonal statistic tables against small hand-fed inputs and compares the text files, console
 * messages and registry entries they leave with results worked out by hand. A table is built from
 * a zone array and a statistics code; WriteHeader then opens and registers it, BeginStep, cell or
 * zone sums and an end call supply each time step, and finished rows wait in a buffer until it
 * fills or is flushed or released. The zones, descriptor registry, message stream and temporary
 * directory come from one fixture, built afresh for each test. Later tests cover holding back
 * SIGINT during writes, the efficiency formulas, and routed discharges, which have no total
 * column.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/errorcode.h"
#include "framework/statistics.h"
#include "interrupt_probe.h"
#include "testutil.h"

namespace {

// Counts line ends, so a last line without a newline would not count. A table's header gives 3,
// which is why later checks read 3 plus the number of rows.
int CountLines(const std::string& text) {
    int n = 0;
    for (char c : text)
        if (c == '\n') ++n;
    return n;
}

// zonePosition is the 1-based index into the zone array, not the zone's code: position 3 is the
// zone with code 7. Row and column serve to look up a cell weight, so they have no effect on
// tables built without a weight array.
struct Cell {
    int row, column, zonePosition;
    double value;
};
using Step = std::vector<Cell>;

// Three zones with codes 1, 3 and 7 (positions 1..3). The owner's records
// carry weights and counts that the tables must leave alone.
class ThreeZoneTable : public ::testing::Test {
protected:
    void SetUp() override {
        // Element 0 is no zone; the zones start at 1. The fractions 0.2, 0.3 and 0.5 add up to 1
        // and weight the total column. The values 11, 22 and 33 are marks: a table that cleared
        // these records or summed into them would change the marks, and
        // ExpectOwnerRecordsUntouched would notice.
        zones[0] = ZoneRecord{0, 0, 0, 12.5, 0};
        zones[1] = ZoneRecord{11, 22, 1, 0.2, 33};
        zones[2] = ZoneRecord{11, 22, 3, 0.3, 33};
        zones[3] = ZoneRecord{11, 22, 7, 0.5, 33};
    }

    // Plays the part of the model's time loop. The date stays at 2000-1-1 and the hour just counts
    // on, beyond 24 if there are many steps. A row carries the hour of its last step: firstHour 6
    // and hourStep 6 with two steps per row give rows at 12 and 24. A single step can pass 0 as
    // hourStep.
    void Feed(zonalstatistic& t, const std::vector<Step>& steps, int64_t firstHour,
              int64_t hourStep) {
        int64_t hour = firstHour;
        for (const Step& s : steps) {
            t.BeginStep();
            for (const Cell& c : s) t.AddCell(c.row, c.column, c.zonePosition, c.value);
            t.EndStep(2000, 1, 1, hour);
            hour += hourStep;
        }
    }

    // Four steps; every zone has the same number of cells in both steps of
    // a row of two, so the sums are the sums of the step means.
    //   step means:  zone 1: 2, 6, 2, 4   zone 3: 4, 6, 3, 7   zone 7: 15, 35, 8, 12
    std::vector<Step> FourSteps() const {
        // The cell counts differ between zones and between the two rows: zone 1 has two cells per
        // step at first and then one, zone 3 the reverse. A table that divided by the wrong zone's
        // count, or kept a count from the row before, would therefore miss the expected means.
        return {
            {{1, 1, 1, 1}, {1, 2, 1, 3}, {2, 1, 2, 4}, {3, 1, 3, 10}, {3, 2, 3, 20}},
            {{1, 1, 1, 5}, {1, 2, 1, 7}, {2, 1, 2, 6}, {3, 1, 3, 30}, {3, 2, 3, 40}},
            {{1, 1, 1, 2}, {2, 1, 2, 2}, {2, 2, 2, 4}, {3, 1, 3, 8}},
            {{1, 1, 1, 4}, {2, 1, 2, 6}, {2, 2, 2, 8}, {3, 1, 3, 12}},
        };
    }

    void ExpectOwnerRecordsUntouched() const {
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(zones[i].n, 11) << "zone position " << i;
            EXPECT_EQ(zones[i].sx, 22) << "zone position " << i;
            EXPECT_EQ(zones[i].RelCellSum, 33) << "zone position " << i;
        }
        // Position 0 started with n 0 and rel 12.5, so this also catches an index that slips to
        // the unused element.
        EXPECT_EQ(zones[0].n, 0);
        EXPECT_EQ(zones[0].rel, 12.5);
    }

    // Must stay declared before dir, because members are initialised in order of declaration and
    // dir is computed from tmp.
    TempDir tmp;
    std::string dir = tmp.file("");  // with its closing '/'
    ZoneRecord zones[4];
    std::ostringstream out;
    // The shared registry that WriteHeader enters a table into. The tables in the tests are
    // locals, so they are gone before this vector is.
    std::vector<StatisticDescriptor> descriptors =
        std::vector<StatisticDescriptor>(kStatisticDescriptorCount + 1);
    int list37[3] = {2, 3, 7};  // position 0 holds the count
};

// The three header lines hold the column names, the description and the area fraction of each
// zone. The fractions have seven decimals whatever precision the rows use.
const char kZoneHeader[] =
    "YY\tMM\tDD\tHH\t\"1\"\t\"3\"\t\"7\"\ttot_average\n"
    "precipitation_submodel:station data\n"
    "--\t--\t--\t--\t0.2000000\t0.3000000\t0.5000000\t1.0000\n";
// Zone 1 has no column here, yet the total still covers all the zones: in the rows for 5002,
// 14.800 is 0.2 * 4 + 0.3 * 5 + 0.5 * 25, including the 0.8 from the unlisted zone.
const char kListedHeader[] =
    "YY\tMM\tDD\tHH\t\"3\"\t\"7\"\ttot_average\n"
    "precipitation_submodel:station data\n"
    "--\t--\t--\t--\t0.3000000\t0.5000000\t1.0000\n";
const char kTotalHeader[] =
    "YY\tMM\tDD\tHH\ttot_average\n"
    "precipitation_submodel:station data\n"
    "--\t--\t--\t--\t1.0000\n";

struct KindCase {
    // The thousands give the kind of table and the rest the number of steps per row: 4002 is kind
    // 4 with two steps in each row.
    int code;
    // The same code can give different tables: 5002 with a list has a column for each listed zone,
    // without one just the total.
    bool withList;
    const char* header;
    const char* rows;
};

// Rows worked out by hand from FourSteps with two steps per row.
// Means of the rows: zone 1: 16/4 = 4 and 6/2 = 3; zone 3: 10/2 = 5 and
// 20/4 = 5; zone 7: 100/4 = 25 and 20/2 = 10; totals 0.2*4 + 0.3*5 +
// 0.5*25 = 14.8 and 0.6 + 1.5 + 5 = 7.1.
// Sums: zone 1: 2+6 = 8 and 2+4 = 6; zone 3: 4+6 = 10 and 3+7 = 10;
// zone 7: 15+35 = 50 and 8+12 = 20; totals 1.6 + 3 + 25 = 29.6 and
// 1.2 + 3 + 10 = 14.2.
const KindCase kKindCases[] = {
    {1002, false, kTotalHeader, "2000\t 1\t 1\t12\t14.800\n2000\t 1\t 1\t24\t7.100\n"},
    {2002, false, kZoneHeader,
     "2000\t 1\t 1\t12\t4.000\t5.000\t25.000\t14.800\n"
     "2000\t 1\t 1\t24\t3.000\t5.000\t10.000\t7.100\n"},
    {3002, false, kTotalHeader, "2000\t 1\t 1\t12\t29.600\n2000\t 1\t 1\t24\t14.200\n"},
    {4002, false, kZoneHeader,
     "2000\t 1\t 1\t12\t8.000\t10.000\t50.000\t29.600\n"
     "2000\t 1\t 1\t24\t6.000\t10.000\t20.000\t14.200\n"},
    {5002, true, kListedHeader,
     "2000\t 1\t 1\t12\t5.000\t25.000\t14.800\n"
     "2000\t 1\t 1\t24\t5.000\t10.000\t7.100\n"},
    {6002, true, kListedHeader,
     "2000\t 1\t 1\t12\t10.000\t50.000\t29.600\n"
     "2000\t 1\t 1\t24\t10.000\t20.000\t14.200\n"},
    {7002, true, kTotalHeader, "2000\t 1\t 1\t12\t29.600\n2000\t 1\t 1\t24\t14.200\n"},
    {5002, false, kTotalHeader, "2000\t 1\t 1\t12\t14.800\n2000\t 1\t 1\t24\t7.100\n"},
};

}  // namespace

TEST_F(ThreeZoneTable, EveryKindWritesTheHandWorkedHeaderAndRows) {
    for (const KindCase& k : kKindCases) {
        SCOPED_TRACE(k.code);
        std::string name = "kind" + std::to_string(k.code) + (k.withList ? "list" : "") + ".txt";
        // Starts at a value the constructor is not expected to leave, so the check for 0 proves
        // that it was set.
        int status = -1;
        // The name is passed by reference and comes back with the directory in front, which is why
        // the later reads can use it as a path. The null weight array gives each cell weight 1,
        // and 4 and 5 are the rows and columns of the grid.
        zonalstatistic t(status, out, nullptr, 4, 5, zones, 3, k.code, 3, name, dir,
                         k.withList ? 2 : 0, k.withList ? list37 : nullptr);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(name, dir + "kind" + std::to_string(k.code) + (k.withList ? "list" : "") + ".txt")
            << "the directory goes in front of the caller's name";
        t.WriteHeader("precipitation", "station data", descriptors.data(),
                      kStatisticDescriptorCount);
        // The header is in the file as soon as WriteHeader returns, whereas rows stay in memory
        // until FreeMemory, as the next two reads show.
        EXPECT_EQ(ReadFileText(name), k.header);
        Feed(t, FourSteps(), 6, 6);
        EXPECT_EQ(ReadFileText(name), k.header) << "rows wait in the buffer";
        t.FreeMemory();
        EXPECT_EQ(ReadFileText(name), std::string(k.header) + k.rows);
        ExpectOwnerRecordsUntouched();
        // Gives the next kind a blank registry. This has to follow FreeMemory, while the table
        // still had its entry there.
        descriptors.assign(kStatisticDescriptorCount + 1, StatisticDescriptor{});
    }
}

TEST_F(ThreeZoneTable, ListNamingAbsentCodeFailsForEveryKind) {
    // Position 0 is the count, so the list names codes 3 and 4. Code 3 exists and 4 does not, so
    // the message has to pick out the right one.
    int list34[3] = {2, 3, 4};
    // The list is checked even for 1001 and 2001, whose kinds do not print listed zones.
    for (int code : {1001, 2001, 5001, 6001}) {
        SCOPED_TRACE(code);
        std::ostringstream messages;
        std::string name = "bad.txt";
        int status = 0;
        zonalstatistic t(status, messages, nullptr, 4, 5, zones, 3, code, 3, name, dir, 2, list34);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(t.ready, 0);
        EXPECT_EQ(messages.str(),
                  "\n\n ------ error ------\n\n there is a code in the output list which no zone "
                  "exists for (4)\n");
        // A failed table is inert: nothing is written, nothing is touched.
        EXPECT_EQ(t.WriteHeader("x", "y", descriptors.data(), 100), -1);
        // The caller may go on with its normal sequence after a failed constructor; these calls
        // must then have no effect, and the missing output file below confirms it.
        t.BeginStep();
        t.AddCell(1, 1, 1, 5.0);
        t.EndStep(2000, 1, 1, 1);
        t.FreeMemory();
        EXPECT_FALSE(std::filesystem::exists(dir + "bad.txt"));
    }
    ExpectOwnerRecordsUntouched();
}

TEST_F(ThreeZoneTable, CodesThatGiveNoTableWriteNoFile) {
    // These codes leave the constructor with status 0 and ready 1: having no table is a valid
    // choice, not an error, so the caller can run the same calls as for a real one.
    for (int code : {1000, 0, -2001, 2000, 5000}) {
        SCOPED_TRACE(code);
        std::ostringstream messages;
        std::string name = "none.txt";
        int status = -1;
        zonalstatistic t(status, messages, nullptr, 4, 5, zones, 3, code, 3, name, dir, 0, nullptr);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(t.ready, 1);
        EXPECT_EQ(t.WriteHeader("x", "y", descriptors.data(), 100), -1);
        Feed(t, FourSteps(), 6, 6);
        t.FlushBuffer();
        t.FreeMemory();
        EXPECT_FALSE(std::filesystem::exists(dir + "none.txt"));
        // WriteHeader returned -1 and must not have used up a registry entry either.
        EXPECT_EQ(descriptors[0].rowValues, nullptr);
        // 2000 and 5000 name a kind but leave 0 steps per row, which earns a warning. 1000, 0 and
        // -2001 stay silent. The warning shows the name as the caller gave it, without the
        // directory.
        if (code > 1000)
            EXPECT_EQ(messages.str(), "\nWARNING: statistics code " + std::to_string(code) +
                                          " of the table none.txt gives 0 steps per row: no "
                                          "table is written\n");
        else
            EXPECT_EQ(messages.str(), "");
    }
}

TEST_F(ThreeZoneTable, ZoneWithoutCellsIsZeroAndAddsNothingToTheTotal) {
    std::string name = "empty.txt";
    int status = 0;
    zonalstatistic t(status, out, nullptr, 4, 5, zones, 3, 2001, 3, name, dir, 0, nullptr);
    ASSERT_EQ(status, 0);
    t.WriteHeader("precipitation", "station data", descriptors.data(), 100);
    // Zone 3 gets no cell, so its mean would be 0 / 0; it has to print as 0.000. The total is not
    // rescaled to the zones that have cells: dividing 2.4 by their share of 0.7 would give 3.429
    // instead.
    Feed(t, {{{1, 1, 1, 2}, {3, 1, 3, 4}}}, 24, 0);
    t.FreeMemory();
    // 0.2 * 2 + 0.5 * 4 = 2.4
    EXPECT_EQ(ReadFileText(name),
              std::string(kZoneHeader) + "2000\t 1\t 1\t24\t2.000\t0.000\t4.000\t2.400\n");
}

TEST_F(ThreeZoneTable, CellWeightsFromTheRelativeCellArea) {
    // One row and one column more than the 4 by 5 grid, because cells are numbered from 1 and
    // index 0 stays unused.
    float rows[5][6] = {};
    float* rca[5];
    // The table takes an array of row pointers, not a two-dimensional array, so each row is linked
    // by hand.
    for (int r = 0; r < 5; ++r) rca[r] = rows[r];
    rca[1][1] = 0.5f;
    rca[1][2] = 1.0f;
    rca[2][1] = -9999.0f;  // not above -9999: counts as weight 1
    rca[2][2] = 0.25f;
    std::string name = "weights.txt";
    int status = 0;
    zonalstatistic t(status, out, rca, 4, 5, zones, 3, 2001, 3, name, dir, 0, nullptr);
    ASSERT_EQ(status, 0);
    t.WriteHeader("precipitation", "station data", descriptors.data(), 100);
    // zone 1: (0.5 * 2 + 1 * 8) / 1.5 = 6; zone 3: (4 + 0.25 * 8) / 1.25 = 4.8;
    // zone 7: a cell outside the grid has weight 1: 3.
    // total 0.2 * 6 + 0.3 * 4.8 + 0.5 * 3 = 4.14
    Feed(t, {{{1, 1, 1, 2}, {1, 2, 1, 8}, {2, 1, 2, 4}, {2, 2, 2, 8}, {0, 0, 3, 3}}}, 24, 0);
    t.FreeMemory();
    EXPECT_EQ(ReadFileText(name),
              std::string(kZoneHeader) + "2000\t 1\t 1\t24\t6.000\t4.800\t3.000\t4.140\n");
}

// Rows summed apart (as the rows of a parallel cell loop) and added in row
// order give the table the sums of its cells: row 1 has a run of zone 1
// (2 and 8, weights 0.5 and 1), then one of zone 3; row 2 starts with zone 3
// again and has zone 7; row 3 none. Zone 1: (0.5 * 2 + 8) / 1.5 = 6, zone
// 3: (4 + 8) / 2 = 6, zone 7: 3; total 0.2 * 6 + 0.3 * 6 + 0.5 * 3 = 4.5.
TEST_F(ThreeZoneTable, RowRunsAddedInRowOrderGiveTheZoneSums) {
    // Indexed by row number from 1; element 0 and row 3 stay empty and must add nothing.
    std::vector<std::vector<ZoneRun>> rows(4);
    // The arguments after the runs are zone position, weight and value. A call for the same zone
    // as the last run extends that run, and another zone starts a new one, so these two calls
    // share a run and the third opens the second.
    AddToZoneRuns(rows[1], 1, 0.5, 2);
    AddToZoneRuns(rows[1], 1, 1, 8);
    AddToZoneRuns(rows[1], 2, 1, 4);
    AddToZoneRuns(rows[2], 2, 1, 8);
    AddToZoneRuns(rows[2], 3, 1, 3);
    // An assertion rather than an expectation, because the lines below index into this vector.
    ASSERT_EQ(rows[1].size(), 2u) << "one run per zone change";
    EXPECT_DOUBLE_EQ(rows[1][0].sums.n, 2);
    EXPECT_DOUBLE_EQ(rows[1][0].sums.RelCellSum, 1.5);
    // The value sum is already weighted: 0.5 * 2 + 1 * 8 = 9. Divided by the weight sum 1.5 it
    // gives the mean 6.
    EXPECT_DOUBLE_EQ(rows[1][0].sums.sx, 9);
    std::string name = "rows.txt";
    int status = 0;
    zonalstatistic t(status, out, nullptr, 4, 5, zones, 3, 2001, 3, name, dir, 0, nullptr);
    ASSERT_EQ(status, 0);
    t.WriteHeader("precipitation", "station data", descriptors.data(), 100);
    std::vector<ZoneSums> totals;
    // The row sums take the place of the AddCell calls, so they belong between BeginStep and
    // EndStep just as cells do.
    t.BeginStep();
    SetZoneSumsOfRows(t, rows, totals);
    // Zone 3 has one run in row 1 and one in row 2, and they must be joined here: two cells with
    // the sum 4 + 8 = 12.
    EXPECT_DOUBLE_EQ(t.GetZoneSums(2).n, 2);
    EXPECT_DOUBLE_EQ(t.GetZoneSums(2).sx, 12);
    t.EndStep(2000, 1, 1, 24);
    t.FreeMemory();
    EXPECT_EQ(ReadFileText(name),
              std::string(kZoneHeader) + "2000\t 1\t 1\t24\t6.000\t6.000\t3.000\t4.500\n");

    // A table that writes nothing (it has no zones of its own) takes no sums.
    std::string none = "none.txt";
    zonalstatistic off(status, out, nullptr, 4, 5, zones, 3, 0, 3, none, dir, 0, nullptr);
    // Emptied first, so that anything the next call put into it would show.
    totals.clear();
    SetZoneSumsOfRows(off, rows, totals);
    EXPECT_TRUE(totals.empty());
    EXPECT_EQ(off.zoneCount, 0);
}

TEST_F(ThreeZoneTable, PrecisionSetsTheDecimalsAndLargeOnesGiveTheShortForm) {
    struct PrecisionCase {
        int precision;
        const char* row;
    };
    // zone values 2.5, 1/3, 1234567; total 0.5 + 0.1 + 617283.5 = 617284.1
    const PrecisionCase cases[] = {
        {3, "2000\t 1\t 1\t24\t2.500\t0.333\t1234567.000\t617284.125\n"},
        {1, "2000\t 1\t 1\t24\t2.5\t0.3\t1234567.0\t617284.1\n"},
        {99, "2000\t 1\t 1\t24\t2.5\t0.333333\t1.23457e+06\t617284\n"},
        {150, "2000\t 1\t 1\t24\t2.5\t0.333333\t1.23457e+06\t617284\n"},
    };
    // With 3 decimals the total prints as 617284.125 although the exact value is 617284.1. Row
    // values are held in single precision, where neighbouring numbers of this size lie 0.0625
    // apart, and .125 is the nearest step to .1. Precisions 99 and 150 switch to the short form
    // with six significant digits, so 1234567 becomes 1.23457e+06.
    for (const PrecisionCase& p : cases) {
        SCOPED_TRACE(p.precision);
        std::string name = "precision" + std::to_string(p.precision) + ".txt";
        int status = 0;
        zonalstatistic t(status, out, nullptr, 4, 5, zones, 3, 2001, p.precision, name, dir, 0,
                         nullptr);
        ASSERT_EQ(status, 0);
        t.WriteHeader("precipitation", "station data", descriptors.data(), 100);
        Feed(t, {{{1, 1, 1, 2.5}, {2, 1, 2, 1.0 / 3.0}, {3, 1, 3, 1234567}}}, 24, 0);
        t.FreeMemory();
        EXPECT_EQ(ReadFileText(name), std::string(kZoneHeader) + p.row);
    }
}

TEST_F(ThreeZoneTable, FullBufferIsWrittenRightAfterItsLastRow) {
    std::string name = "buffer.txt";
    int status = 0;
    zonalstatistic t(status, out, nullptr, 4, 5, zones, 3, 2001, 2, name, dir, 0, nullptr);
    ASSERT_EQ(status, 0);
    // A row takes 4 bytes for each of its four values plus 32 more, 48 in all. 262143 / 48 is
    // 5461.3, rounded down to 5461 whole rows.
    EXPECT_EQ(t.rowsPerBuffer, 262143u / 48u);  // 5461 rows of 4 values
    t.WriteHeader("precipitation", "station data", descriptors.data(), 100);
    const Step step = {{1, 1, 1, 1}, {2, 1, 2, 2}, {3, 1, 3, 3}};
    // One row short of a full buffer, so the file must still hold just its header and no message
    // may have appeared.
    std::vector<Step> steps(5460, step);
    Feed(t, steps, 1, 1);
    EXPECT_EQ(CountLines(ReadFileText(name)), 3);
    EXPECT_EQ(out.str(), "");
    // The 5461st row fills the buffer, and it is written within that row's EndStep instead of
    // waiting for the next one. The message counts the bytes in use: 5461 * 48 = 262128.
    Feed(t, {step}, 5461, 1);
    EXPECT_EQ(CountLines(ReadFileText(name)), 3 + 5461);
    EXPECT_EQ(out.str(), "write " + name + "(262128 of 262143 buffer-bytes)\n");

    // Clears the earlier message so that the next comparison sees the flush message alone. Two
    // waiting rows make 2 * 48 = 96 bytes.
    out.str("");
    Feed(t, {step, step}, 9001, 1);
    t.FlushBuffer();
    EXPECT_EQ(out.str(), "write " + name + "(96 of 262143 buffer-bytes)\n");
    const std::string text = ReadFileText(name);
    EXPECT_EQ(CountLines(text), 3 + 5463);
    // 0.2 * 1 + 0.3 * 2 + 0.5 * 3 = 2.3
    EXPECT_NE(text.find("2000\t 1\t 1\t9002\t1.00\t2.00\t3.00\t2.30\n"), std::string::npos);

    out.str("");
    t.FlushBuffer();
    EXPECT_EQ(out.str(), "") << "nothing waits: nothing written, nothing printed";
    Feed(t, {step}, 9003, 1);
    // Releasing the table writes the one row that still waits, so a caller needs no flush
    // beforehand.
    t.FreeMemory();
    EXPECT_EQ(CountLines(ReadFileText(name)), 3 + 5464);
    t.FreeMemory();  // a second release does nothing
    EXPECT_EQ(CountLines(ReadFileText(name)), 3 + 5464);
}

TEST_F(ThreeZoneTable, LargestZoneSetHasABufferOfFourRows) {
    // 16000 zones: 262143 / (16001 * 4 + 32) = 4 rows per buffer.
    const int count = 16000;
    std::vector<ZoneRecord> many(count + 1);
    for (int i = 1; i <= count; ++i)
        many[std::size_t(i)] = ZoneRecord{0, 0, double(i), 1.0 / count, 0};
    std::string name = "many.txt";
    int status = 0;
    zonalstatistic t(status, out, nullptr, 4, 5, many.data(), count, 2001, 0, name, dir, 0,
                     nullptr);
    ASSERT_EQ(status, 0);
    // A row is 16001 * 4 + 32 = 64036 bytes, and four of them make the 256144 bytes named in the
    // message below.
    EXPECT_EQ(t.rowsPerBuffer, 4u);
    t.WriteHeader("precipitation", "station data", descriptors.data(), 100);
    Step step;
    // All cells sit at row 1, column 1, which does no harm because there is no weight array and
    // the zone comes from the position alone.
    for (int i = 1; i <= count; ++i) step.push_back({1, 1, i, 2.0});
    Feed(t, {step, step, step}, 1, 1);
    EXPECT_EQ(CountLines(ReadFileText(name)), 3);
    Feed(t, {step}, 4, 1);
    EXPECT_EQ(out.str(), "write " + name + "(256144 of 262143 buffer-bytes)\n");
    const std::string text = ReadFileText(name);
    EXPECT_EQ(CountLines(text), 3 + 4);
    // every zone 2, the total 16000 * 2 / 16000 = 2
    std::string row = "2000\t 1\t 1\t 4";
    // Counting from 0 to count inclusive adds 16001 columns: one for each zone and one for the
    // total.
    for (int i = 0; i <= count; ++i) row += "\t2";
    // The extra character in the length is the newline at the end of the last row.
    EXPECT_EQ(text.substr(text.size() - row.size() - 1), row + "\n");
    t.FreeMemory();
}

TEST_F(ThreeZoneTable, TotalOnlyTablesBuffer6553Rows) {
    std::string name = "total.txt";
    int status = 0;
    zonalstatistic t(status, out, nullptr, 4, 5, zones, 3, 1001, 2, name, dir, 0, nullptr);
    ASSERT_EQ(status, 0);
    // The capacity matches 40 bytes per row, since 262143 / 40 rounds down to 6553. The flush
    // message counts one value plus 32 bytes, 36 per row, hence 6553 * 36 = 235908 below. The two
    // figures are not based on the same row size.
    EXPECT_EQ(t.rowsPerBuffer, 6553u);
    t.WriteHeader("precipitation", "station data", descriptors.data(), 100);
    std::vector<Step> steps(6553, Step{{1, 1, 1, 1}});
    Feed(t, steps, 1, 1);
    EXPECT_EQ(out.str(), "write " + name + "(235908 of 262143 buffer-bytes)\n");
    EXPECT_EQ(CountLines(ReadFileText(name)), 3 + 6553);
    t.FreeMemory();
}

TEST_F(ThreeZoneTable, RegistersInTheFirstFreeDescriptor) {
    std::string first = "first.txt", second = "second.txt", third = "third.txt";
    int status = 0;
    zonalstatistic a(status, out, nullptr, 4, 5, zones, 3, 2002, 3, first, dir, 0, nullptr);
    zonalstatistic b(status, out, nullptr, 4, 5, zones, 3, 5001, 3, second, dir, 2, list37);
    // The return value is the index of the registry entry taken, so the second table gets 1; -1
    // means that none was taken.
    EXPECT_EQ(a.WriteHeader("precipitation", "station data", descriptors.data(), 100), 0);
    EXPECT_EQ(b.WriteHeader("temperature", "listed", descriptors.data(), 100), 1);

    const StatisticDescriptor& d = descriptors[0];
    // The columns are the three zones and the total. They are numbered from 1, and the total comes
    // last with code 0 and fraction 1.0.
    EXPECT_EQ(d.columnCount, 4);
    ASSERT_NE(d.zoneCodes, nullptr);
    EXPECT_EQ(d.zoneCodes[1], 1);
    EXPECT_EQ(d.zoneCodes[2], 3);
    EXPECT_EQ(d.zoneCodes[3], 7);
    EXPECT_EQ(d.zoneCodes[4], 0);
    EXPECT_DOUBLE_EQ(d.areaFractions[2], 0.3);
    EXPECT_DOUBLE_EQ(d.areaFractions[4], 1.0);
    EXPECT_EQ(*d.descriptionText, "precipitation_submodel:station data");
    EXPECT_EQ(descriptors[1].columnCount, 3);
    // A listed table packs its columns together: zone 3 is column 1 here, although its position in
    // the zone array is 2.
    EXPECT_EQ(descriptors[1].zoneCodes[1], 3);
    EXPECT_EQ(descriptors[1].zoneCodes[2], 7);

    Feed(a, FourSteps(), 6, 6);
    // The registry shows a finished row at once, while the same row still waits in the file
    // buffer. These are the means of steps 3 and 4: (2 + 4) / 2 = 3 for zone 1.
    EXPECT_DOUBLE_EQ(d.rowValues[1], 3.0) << "latest row";
    EXPECT_DOUBLE_EQ(d.rowValues[4], 0.6 + 1.5 + 5.0);

    // A full registry: the table still works, unregistered.
    std::vector<StatisticDescriptor> full(2);
    double taken = 0;
    // An entry counts as free while its rowValues is null, so any other pointer marks it as taken.
    full[0].rowValues = full[1].rowValues = &taken;
    zonalstatistic c(status, out, nullptr, 4, 5, zones, 3, 1001, 3, third, dir, 0, nullptr);
    EXPECT_EQ(c.WriteHeader("x", "y", full.data(), 2), -1);
    Feed(c, {FourSteps()[0]}, 6, 6);
    c.FreeMemory();
    EXPECT_EQ(CountLines(ReadFileText(third)), 4);

    // Released tables leave no references behind.
    a.FreeMemory();
    b.FreeMemory();
    EXPECT_EQ(descriptors[0].rowValues, nullptr);
    EXPECT_EQ(descriptors[1].zoneCodes, nullptr);
}

TEST_F(ThreeZoneTable, FileNamesAndDirectory) {
    struct NameCase {
        std::string name, directory, result;
    };
    const std::vector<NameCase> cases = {
        {"a.txt", dir, dir + "a.txt"},
        {dir + "b.txt", "/nonexistent/", dir + "b.txt"},
        {"~c.txt", dir, "~c.txt"},
        {"d.txt", "", "d.txt"},
    };
    for (const NameCase& c : cases) {
        // A copy, because the constructor rewrites the name it is given. WriteHeader is not called
        // in this test, so no file is opened and the directory that does not exist causes no
        // failure.
        std::string name = c.name;
        int status = 0;
        zonalstatistic t(status, out, nullptr, 4, 5, zones, 3, 1001, 3, name, c.directory, 0,
                         nullptr);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(name, c.result);
        EXPECT_EQ(t.statFileName, c.result);
    }
    // The name alone stays under the limit of 1200, so it is the added directory that exceeds it.
    // That needs a temporary directory path of at least 11 characters.
    std::string tooLong(1190, 'x');
    int status = 0;
    std::ostringstream messages;
    zonalstatistic t(status, messages, nullptr, 4, 5, zones, 3, 1001, 3, tooLong, dir, 0, nullptr);
    EXPECT_EQ(status, 1) << "more than 1200 characters with the directory";
    EXPECT_NE(messages.str().find("longer than 1200"), std::string::npos);
}

namespace {

struct sigaction CurrentInterrupt() {
    struct sigaction now;
    // With a null new action, sigaction just reports the current one and changes nothing.
    sigaction(SIGINT, nullptr, &now);
    return now;
}

// Its body does not matter: the test compares its address to see whether the handler in force is
// still this one.
extern "C" void TestInterruptHandler(int) {}

// The disposition belongs to the whole process, so a test that changes it has to put it back
// before it ends.
void SetInterrupt(void (*handler)(int)) {
    struct sigaction a;
    std::memset(&a, 0, sizeof a);
    a.sa_handler = handler;
    sigemptyset(&a.sa_mask);
    sigaction(SIGINT, &a, nullptr);
}

// Records whether SIGINT was held back whenever text reaches the stream.
class InterruptProbe : public std::stringbuf {
public:
    // Two flags instead of one, so a test can demand both that something was written while SIGINT
    // was held back and that nothing was written otherwise.
    bool sawIgnored = false;
    bool sawOther = false;

protected:
    // Strings arrive through xsputn. Single characters reach overflow when the buffer has no room
    // left, so both are overridden to catch either way of writing.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        Probe();
        return std::stringbuf::xsputn(s, n);
    }
    int_type overflow(int_type c) override {
        Probe();
        return std::stringbuf::overflow(c);
    }

private:
    void Probe() {
        if (InterruptBlocked())
            sawIgnored = true;
        else
            sawOther = true;
    }
};

}  // namespace

TEST_F(ThreeZoneTable, WritersHoldTheInterruptBackAndKeepTheDisposition) {
    for (void (*before)(int) : {TestInterruptHandler, SIG_DFL}) {
        SetInterrupt(before);
        // Declared before the stream and the table that use it, so it is destroyed after them.
        InterruptProbe probe;
        std::ostream messages(&probe);
        std::string name = "signal.txt";
        int status = 0;
        zonalstatistic t(status, messages, nullptr, 4, 5, zones, 3, 2001, 3, name, dir, 0, nullptr);
        t.WriteHeader("precipitation", "station data", descriptors.data(), 100);
        EXPECT_EQ(CurrentInterrupt().sa_handler, before);
        Feed(t, FourSteps(), 6, 6);
        // Four rows come nowhere near filling the buffer, so without this call no message would be
        // printed and the probe would have seen nothing.
        t.FlushBuffer();
        EXPECT_TRUE(probe.sawIgnored) << "the flush messages are written while SIGINT waits";
        EXPECT_FALSE(probe.sawOther);
        EXPECT_EQ(CurrentInterrupt().sa_handler, before);
        t.FreeMemory();
        descriptors.assign(kStatisticDescriptorCount + 1, StatisticDescriptor{});
    }

    // A file that cannot be opened: code 15, and the disposition is back.
    SetInterrupt(TestInterruptHandler);
    std::ostringstream messages;
    // The slash inside the name does not stop the directory from being put in front. The folders
    // missing/sub are not there, so opening the file fails.
    std::string name = "missing/sub/dir.txt";
    int status = 0;
    zonalstatistic t(status, messages, nullptr, 4, 5, zones, 3, 2001, 3, name, dir, 0, nullptr);
    try {
        t.WriteHeader("precipitation", "station data", descriptors.data(), 100);
        FAIL() << "no error raised";
    } catch (const ErrorCode& e) {
        EXPECT_EQ(e.code, 15);
    }
    EXPECT_EQ(messages.str(), "error opening \n" + dir + "missing/sub/dir.txt\n");
    EXPECT_EQ(CurrentInterrupt().sa_handler, TestInterruptHandler);
    // Restores the default action so that later tests do not run with the test handler.
    SetInterrupt(SIG_DFL);
}

// ---------------------------------------------------------------------------
// Routed discharges

namespace {

const char kRoutHeader[] =
    "YY\tMM\tDD\tHH\t\"1\"\t\"3\"\t\"7\"\n"
    "routing_submodel:discharge\n"
    "--\t--\t--\t--\t12.5000000\t3.2500000\t100.0000000\n";

// Sum tables: 21 entries of 6 sums per zone position 0..3.
struct SumTables {
    // One entry for each shift from -10 to 10. The 24 numbers are 6 sums for each of four
    // positions, with position 0 unused as in the zone array.
    std::vector<std::vector<double>> entries =
        std::vector<std::vector<double>>(21, std::vector<double>(24, 0.0));
    std::vector<const double*> pointers;
    void Set(int shift, int zonePosition, std::vector<double> m) {
        // Shift -10 lands in entry 0, and zone position 2 starts at element 12. The vector must
        // hold exactly six sums, since a longer one would run into the next zone's.
        std::copy(m.begin(), m.end(), entries[std::size_t(shift + 10)].begin() + 6 * zonePosition);
    }
    const double* const* Table() {
        // Emptied first because a second call would otherwise add another 21 pointers. The
        // returned array belongs to this object and lasts until the next call.
        pointers.clear();
        for (auto& e : entries) pointers.push_back(e.data());
        return pointers.data();
    }
};

// Sums of a comparison of simulated with observed values.
std::vector<double> Compared(const std::vector<double>& observed,
                             const std::vector<double>& simulated) {
    // Holds the count, the sum and the square sum of the deviations, then the count, the sum and
    // the square sum of the observations. Observed 1, 2, 3, 4 against simulated 1, 2, 3, 5 gives
    // 4, 1, 1, 4, 10, 30. The simulated series must be at least as long as the observed one.
    std::vector<double> m(6, 0.0);
    for (std::size_t i = 0; i < observed.size(); ++i) {
        const double d = simulated[i] - observed[i];
        m[0] += 1;
        m[1] += d;
        m[2] += d * d;
        m[3] += 1;
        m[4] += observed[i];
        m[5] += observed[i] * observed[i];
    }
    return m;
}

}  // namespace

TEST(Efficiency, AnOffsetCountsForNashSutcliffeButNotForTheVariationForm) {
    // observed 1, 2, 3, 4 against simulated 1, 2, 3, 5:
    // observed variance (30 - 100/4) / 3 = 5/3; error 1/3: 1 - 0.2 = 0.8;
    // deviation (1 - 1/4) / 3 = 0.25: 1 - 0.15 = 0.85.
    std::vector<double> m = Compared({1, 2, 3, 4}, {1, 2, 3, 5});
    EXPECT_NEAR(EfficiencyRSquare(m.data()), 0.8, 1e-12);
    EXPECT_NEAR(EfficiencyVariation(m.data()), 0.85, 1e-12);
    m = Compared({1, 2, 3, 4}, {1, 2, 3, 4});
    EXPECT_EQ(EfficiencyRSquare(m.data()), 1.0);
    EXPECT_EQ(EfficiencyVariation(m.data()), 1.0);
    // a constant offset is no error of the variation form
    m = Compared({1, 2, 3, 4}, {2, 3, 4, 5});
    // Each deviation is 1, so the squared error is 4 / 3 and the result 1 - 0.8 = 0.2. The
    // variation form first takes out the mean deviation, (4 - 16 / 4) / 3 = 0, and so gives 1.
    EXPECT_NEAR(EfficiencyRSquare(m.data()), 1.0 - (4.0 / 3.0) / (5.0 / 3.0), 1e-12);
    EXPECT_NEAR(EfficiencyVariation(m.data()), 1.0, 1e-12);
}

TEST(Efficiency, NothingToCompareIsMissingNotAPerfectFit) {
    const std::vector<std::vector<double>> cases = {
        std::vector<double>(6, 0.0),                 // no observations
        Compared({1, 2}, {1, 2}),                    // two compared steps only
        Compared({2, 2, 2, 2}, {2, 2, 2, 2}),        // no variance of the observations
        Compared({0.1, 0.1, 0.1}, {0.2, 0.1, 0.1}),  // no variance, up to rounding
    };
    // Several of these series agree perfectly, and a formula that ignored the missing variance or
    // the short series could report 1. Both functions must return -9999 instead.
    for (const auto& m : cases) {
        EXPECT_EQ(EfficiencyRSquare(m.data()), -9999.0);
        EXPECT_EQ(EfficiencyVariation(m.data()), -9999.0);
    }
}

TEST_F(ThreeZoneTable, RoutedDischargesWithoutTotalAndEfficiencyTables) {
    // Indexed by zone position, with element 0 unused. These values fill the third header line
    // where the other tables print area fractions.
    const float headerValues[4] = {0, 12.5f, 3.25f, 100.0f};
    std::string name = "qgko.txt";
    int status = -1;
    routstatistic t(status, out, nullptr, 1, 1, zones, headerValues, 3, 2001, 5, name, dir, 0,
                    nullptr);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(t.WriteHeader("routing", "discharge", descriptors.data(), 100), 0);
    EXPECT_EQ(ReadFileText(name), kRoutHeader);
    EXPECT_EQ(descriptors[0].columnCount, 3);
    // WriteHeader takes two registry entries here: the table itself, whose index it returns, and a
    // second one for the observed runoff with the same zones.
    EXPECT_EQ(descriptors[1].columnCount, 3);
    EXPECT_EQ(*descriptors[1].descriptionText, "observed Runoff");
    EXPECT_EQ(descriptors[1].zoneCodes[3], 7);
    EXPECT_DOUBLE_EQ(descriptors[1].areaFractions[2], 3.25);

    // The owner gives the zone sums itself: (sx / n) * (n / weight).
    t.BeginStep();
    // The arguments are zone position, cell count, value sum and weight sum. The count cancels
    // out, so the printed value is the sum divided by the weight: 10 / 2 = 5.
    t.SetZoneSums(1, 2, 10, 2);  // 5
    t.SetZoneSums(2, 1, 3, 1);   // 3
    t.SetZoneSums(3, 4, 8, 2);   // 4
    t.EndStepNoTotal(2000, 1, 1, 24);
    EXPECT_EQ(t.observedDate[3], 24);

    SumTables linear, logarithmic;
    linear.Set(0, 1, Compared({1, 2, 3, 4}, {1, 2, 3, 5}));
    linear.Set(0, 2, Compared({1, 2, 3, 4}, {1, 2, 3, 4}));
    linear.Set(-10, 2, Compared({1, 2, 3, 4}, {1, 2, 3, 4}));
    // Zone 1 gets observations without variance and zone 2 just two steps, so both must print as
    // missing in the logarithmic blocks although their linear results are good. This shows that
    // the two sets of sums are kept apart.
    logarithmic.Set(0, 1, Compared({2, 2, 2, 2}, {1, 2, 3, 4}));
    logarithmic.Set(0, 2, Compared({1, 2}, {1, 3}));
    logarithmic.Set(0, 3, Compared({1, 2, 3, 4}, {1, 2, 3, 4}));
    // The row from the step above is still in the buffer at this point, yet the expected text has
    // it before the blocks, so this call has to write waiting rows first.
    t.WriteEfficiencyTables(linear.Table(), logarithmic.Table());

    std::string expected =
        std::string(kRoutHeader) + "2000\t 1\t 1\t24\t5.00000\t3.00000\t4.00000\n";
    const char* labels[4] = {"lin. R-square", "log. R-square", "coeff.var.lin", "coeff.var.log"};
    const char* zeroLabels[4] = {"LIN. R-SQUARE", "LOG. R-SQUARE", "COEFF.VAR.LIN",
                                 "COEFF.VAR.LOG"};
    const std::string none = "\t-9999.0000\t-9999.0000\t-9999.0000\n";
    // Even blocks come from the linear sums and odd ones from the logarithmic sums; the first two
    // use the R-square form, the last two the variation form. Shifts that were not set have a
    // count of 0 and print as missing.
    for (int block = 0; block < 4; ++block) {
        expected += "----------------------\n";
        for (int shift = -10; shift <= 10; ++shift) {
            // The line for shift 0 stands out by its label in capitals.
            expected += std::string(shift == 0 ? zeroLabels[block] : labels[block]) + "\t" +
                        std::to_string(shift);
            if (block == 0 && shift == 0)
                expected += "\t0.8000\t1.0000\t-9999.0000\n";
            else if (block == 2 && shift == 0)
                expected += "\t0.8500\t1.0000\t-9999.0000\n";
            else if (block % 2 == 0 && shift == -10)
                expected += "\t-9999.0000\t1.0000\t-9999.0000\n";
            else if (block % 2 == 1 && shift == 0)
                expected += "\t-9999.0000\t-9999.0000\t1.0000\n";
            else
                expected += none;
        }
    }
    expected += "----------------------\n";
    EXPECT_EQ(ReadFileText(name), expected);
    t.FreeMemory();
    // Releasing the table has to clear both of its entries, the one for the observed runoff too.
    EXPECT_EQ(descriptors[0].rowValues, nullptr);
    EXPECT_EQ(descriptors[1].rowValues, nullptr);
    ExpectOwnerRecordsUntouched();
}

TEST_F(ThreeZoneTable, RoutedDischargesOfTotalKindsHoldTheDateOnly) {
    const float headerValues[4] = {0, 12.5f, 3.25f, 100.0f};
    std::string name = "qdate.txt";
    int status = -1;
    // Kind 1 has nothing but a total column, and routed tables have no total, so just the date
    // columns remain.
    routstatistic t(status, out, nullptr, 1, 1, zones, headerValues, 3, 1001, 5, name, dir, 0,
                    nullptr);
    ASSERT_EQ(status, 0);
    t.WriteHeader("routing", "discharge", descriptors.data(), 100);
    t.BeginStep();
    t.SetZoneSums(1, 2, 10, 2);
    t.EndStepNoTotal(2000, 1, 1, 24);
    SumTables linear, logarithmic;
    t.WriteEfficiencyTables(linear.Table(), logarithmic.Table());
    const std::string text = ReadFileText(name);
    // The dashes in the header come in pairs split by tabs, so five in a row first occur in the
    // line that opens the efficiency blocks.
    EXPECT_EQ(text.substr(0, text.find("-----")),
              "YY\tMM\tDD\tHH\nrouting_submodel:discharge\n--\t--\t--\t--\n2000\t 1\t 1\t24\n");
    EXPECT_NE(text.find("\nLIN. R-SQUARE\t0\n"), std::string::npos) << "no zone values";
    t.FreeMemory();
}

TEST_F(ThreeZoneTable, RoutedDischargesOfListedZonesOverTwoSteps) {
    const float headerValues[4] = {0, 12.5f, 3.25f, 100.0f};
    // One listed zone, code 7. SetZoneSums below still takes the zone's position, 3, and not its
    // code or its place in the list.
    int list7[2] = {1, 7};
    std::string name = "qlist.txt";
    int status = -1;
    routstatistic t(status, out, nullptr, 1, 1, zones, headerValues, 3, 5002, 5, name, dir, 1,
                    list7);
    ASSERT_EQ(status, 0);
    t.WriteHeader("routing", "discharge", descriptors.data(), 100);
    // mean over the two steps: (2 + 6) / (1 + 1) = 4
    t.BeginStep();
    t.SetZoneSums(3, 1, 2, 1);
    t.EndStepNoTotal(2000, 1, 1, 12);
    t.BeginStep();
    // The second BeginStep must not drop the first step's sums, because the row is finished after
    // two steps. It then carries the second step's hour, 24.
    t.SetZoneSums(3, 1, 6, 1);
    t.EndStepNoTotal(2000, 1, 1, 24);
    t.FreeMemory();
    EXPECT_EQ(ReadFileText(name),
              "YY\tMM\tDD\tHH\t\"7\"\nrouting_submodel:discharge\n--\t--\t--\t--\t100.0000000\n"
              "2000\t 1\t 1\t24\t4.00000\n");
}
