// The reader of dated text tables: header lines, value columns, blocks of
// rows read one after the other, the states at the end of the data and the
// refusal of malformed tables.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "framework/errorcode.h"
#include "routing/datedtable.h"
#include "testutil.h"

namespace {

// Rows of one value column: year 2000, January, day 1, hour i - 1, value i.
std::string Rows(int count, bool lastLineEnd = true) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        text += "2000 1 1 " + std::to_string(i - 1) + " " + std::to_string(i) + ".5";
        if (i < count || lastLineEnd) text += "\n";
    }
    return text;
}

// A budget of `rows` rows of `columns` values: 4 bytes a value, 16 a date.
uint64_t BudgetOf(int rows, int columns = 1) {
    return static_cast<uint64_t>(rows) * (4 * static_cast<uint64_t>(columns) + 16);
}

struct Seen {
    int64_t hour;
    float value;
    int state;
};

// Reads the table as its users do: the cursor before the first row of the
// block, then row by row until the reader reports the end.
std::vector<Seen> ReadAll(TimeSeriesReader& r) {
    std::vector<Seen> seen;
    r.SetRow(-1);
    for (int guard = 0; guard < 100000; ++guard) {
        r.NextRow();
        if (r.readerState == TimeSeriesReader::kPastLastRow) break;
        int64_t y, m, d, h;
        r.GetRowDate(y, m, d, h);
        seen.push_back({h, r.GetColumnValue(0), r.readerState});
    }
    return seen;
}

}  // namespace

// Block boundaries and the end of the file: every row is read once, in
// order, and stepping past the last row ends the data at once.
TEST(DatedTable, EveryRowOnceWhateverTheBlocksAndTheEnd) {
    struct Case {
        const char* name;
        std::string text;
        int capacity;     // rows per block
        int rows;         // rows expected
        int stateAtOpen;  // after the first block
    };
    const std::vector<Case> cases = {
        {"seven rows, blocks of five", Rows(7), 5, 7, 1},
        {"ten rows, the second block ends at the last row", Rows(10), 5, 10, 1},
        {"five rows, one full block", Rows(5), 5, 5, 2},
        {"last row without line end", Rows(6, false), 5, 6, 1},
        {"last row without line end ends a block", Rows(5, false), 5, 5, 2},
        {"blank lines after the last row", Rows(5) + "\n \n\t\n", 5, 5, 2},
        {"blocks of one row", Rows(3), 1, 3, 1},
        // Numbers that cross the end of a piece of the file as it is read.
        {"many rows, blocks of 3000", Rows(10000), 3000, 10000, 1},
        {"DOS line ends", "2000 1 1 0 1.5\r\n2000 1 1 1 2.5\r\n2000 1 1 2 3.5\r\n", 2, 3, 1},
        // Rows are a stream of numbers after the first data row: two rows on
        // a line and a row broken over two lines, with block ends inside
        // lines.
        {"rows across lines", "2000 1 1 0 1.5\n2000 1 1 1 2.5 2000 1\n1 2 3.5\n2000 1 1 3\n4.5\n",
         1, 4, 1},
        {"rows across lines, blocks of two",
         "2000 1 1 0 1.5\n2000 1 1 1 2.5 2000 1\n1 2 3.5\n2000 1 1 3\n4.5\n", 2, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = dir.write("q.txt", c.text);
        TimeSeriesReader r;
        EXPECT_EQ(r.OpenAndScan(file, BudgetOf(c.capacity)), 0);
        EXPECT_EQ(r.BlockCapacity(), c.capacity);
        EXPECT_EQ(r.columnCount, 1);
        EXPECT_EQ(r.readerState, c.stateAtOpen);
        const std::vector<Seen> seen = ReadAll(r);
        ASSERT_EQ(static_cast<int>(seen.size()), c.rows);
        for (int i = 0; i < c.rows; ++i) {
            EXPECT_EQ(seen[static_cast<std::size_t>(i)].hour, i) << "row " << i + 1;
            EXPECT_FLOAT_EQ(seen[static_cast<std::size_t>(i)].value, i + 1.5f) << "row " << i + 1;
        }
        // Past the end the reader stays at the end.
        r.NextRow();
        EXPECT_EQ(r.readerState, TimeSeriesReader::kPastLastRow);
    }
}

// Seven rows in blocks of five: the first block holds rows 1 to 5 with the
// cursor on row 1; the fifth step refills with rows 6 and 7 (the last
// block) and stands on row 6; the seventh sets the end and leaves the
// cursor on row 7.
TEST(DatedTable, SevenRowsInBlocksOfFiveStepByStep) {
    TempDir dir;
    TimeSeriesReader r(dir.write("q.txt", Rows(7)), BudgetOf(5));
    auto hour = [&] {
        int64_t y, m, d, h;
        r.GetRowDate(y, m, d, h);
        return h;
    };
    EXPECT_EQ(r.readerState, 1);
    EXPECT_EQ(r.rowCount, 5);
    EXPECT_EQ(r.cursor, 0);
    EXPECT_EQ(hour(), 0);
    for (int i = 1; i <= 4; ++i) r.NextRow();
    EXPECT_EQ(hour(), 4);
    EXPECT_EQ(r.readerState, 1);
    r.NextRow();
    EXPECT_EQ(r.readerState, 2);
    EXPECT_EQ(r.rowCount, 2);
    EXPECT_EQ(hour(), 5);
    r.NextRow();
    EXPECT_EQ(hour(), 6);
    r.NextRow();
    EXPECT_EQ(r.readerState, 4);
    EXPECT_EQ(hour(), 6);
}

// Ten rows in blocks of five: the second block reaches the last row, so it
// is the last block and the tenth step ends the data instead of refilling
// an empty block and showing row 6 again.
TEST(DatedTable, BlockEndingAtTheLastRowIsTheLastBlock) {
    TempDir dir;
    TimeSeriesReader r(dir.write("q.txt", Rows(10)), BudgetOf(5));
    for (int i = 1; i <= 5; ++i) r.NextRow();
    EXPECT_EQ(r.readerState, 2);
    for (int i = 6; i <= 9; ++i) r.NextRow();
    EXPECT_EQ(r.readerState, 2);
    EXPECT_FLOAT_EQ(r.GetColumnValue(0), 10.5f);
    r.NextRow();
    EXPECT_EQ(r.readerState, 4);
    EXPECT_FLOAT_EQ(r.GetColumnValue(0), 10.5f);
}

// Header lines are the lines before the first that begins with a digit:
// text, dashes, an empty line, a sign, a point and a leading blank.
TEST(DatedTable, HeaderLinesAreCountedUpToTheFirstDigit) {
    TempDir dir;
    const std::string file =
        dir.write("q.txt", "Q observed\n-- station 1\n\n+x\n.5\n 2000 1 1 0 4\n84 1 1 0 7.25 8\n");
    TimeSeriesReader r;
    EXPECT_EQ(r.OpenAndScan(file, 1000000), 6);
    EXPECT_EQ(r.columnCount, 2);
    int64_t y, m, d, h;
    r.GetRowDate(y, m, d, h);
    EXPECT_EQ(y, 84);  // as written; the users add 1900
    EXPECT_FLOAT_EQ(r.GetColumnValue(0), 7.25f);
    EXPECT_FLOAT_EQ(r.GetColumnValue(1), 8.0f);
    // Opened once, a reader does not open again.
    EXPECT_EQ(r.OpenAndScan(dir.write("other.txt", Rows(3)), 1000000), 6);
    EXPECT_EQ(r.fileName, file);

    TimeSeriesReader none;
    EXPECT_EQ(none.OpenAndScan(dir.write("plain.txt", Rows(2)), 1000000), 0);
}

// Block capacity from the budget: 1000000 / 20 rows of one column,
// 1000000 / 28 = 35714 of three, 100000 / 20 = 5000 of one; a budget too
// small for a row still reads one row at a time.
TEST(DatedTable, BlockCapacityFollowsTheBudget) {
    TempDir dir;
    const std::string one = dir.write("one.txt", Rows(3));
    const std::string three = dir.write("three.txt", "2000 1 1 0 1 2 3\n2000 1 1 1 4 5 6\n");
    struct Case {
        std::string file;
        uint64_t budget;
        int64_t capacity;
    };
    for (const Case& c : {Case{one, 1000000, 50000}, Case{three, 1000000, 35714},
                          Case{one, 100000, 5000}, Case{one, 10, 1}}) {
        SCOPED_TRACE(c.budget);
        TimeSeriesReader r(c.file, c.budget);
        EXPECT_EQ(r.BlockCapacity(), c.capacity);
    }
    TimeSeriesReader tiny(one, 10);
    EXPECT_EQ(ReadAll(tiny).size(), 3u);
}

// The first data row's date followed by 1.5, 2.5, a word and 3.5 has two
// value columns; the word then stands where the next row's year belongs
// and is refused with the file and the row.
TEST(DatedTable, ColumnsEndAtTheFirstWordThatIsNoNumber) {
    TempDir dir;
    const std::string file = dir.write("q.txt", "2000 1 1 0 1.5 2.5 word 3.5\n");
    std::ostringstream out;
    TimeSeriesReader r;
    r.messageStream = &out;
    EXPECT_EQ(CodeOf([&] { r.OpenAndScan(file, 1000000); }), 201);
    EXPECT_EQ(r.columnCount, 2);
    EXPECT_NE(out.str().find(file), std::string::npos);
    EXPECT_NE(out.str().find("data row 2"), std::string::npos);
}

TEST(DatedTable, ColumnValuesOutsideTheTableAreMissing) {
    TempDir dir;
    TimeSeriesReader r(dir.write("q.txt", "2000 1 1 0 1 2 3\n"), 1000000);
    ASSERT_EQ(r.columnCount, 3);
    EXPECT_FLOAT_EQ(r.GetColumnValue(2), 3.0f);
    EXPECT_FLOAT_EQ(r.GetColumnValue(-1), -9999.0f);
    EXPECT_FLOAT_EQ(r.GetColumnValue(3), -9999.0f);
    // Before the first row the cursor stands on no row.
    r.SetRow(-1);
    EXPECT_FLOAT_EQ(r.GetColumnValue(0), -9999.0f);
    int64_t y = 1, m = 1, d = 1, h = 1;
    r.GetRowDate(y, m, d, h);
    EXPECT_EQ(y + m + d + h, 0);
}

// SetRow accepts -1..rowCount, MoveRow the same range from the cursor; a
// step back and NextRow show the same row again.
TEST(DatedTable, CursorMovesOnlyWithinTheBlock) {
    TempDir dir;
    TimeSeriesReader r(dir.write("q.txt", Rows(4)), 1000000);
    ASSERT_EQ(r.rowCount, 4);
    r.SetRow(4);
    EXPECT_EQ(r.cursor, 4);
    r.SetRow(5);
    EXPECT_EQ(r.cursor, 4);
    r.SetRow(-2);
    EXPECT_EQ(r.cursor, 4);
    r.SetRow(2);
    r.MoveRow(-3);
    EXPECT_EQ(r.cursor, -1);
    r.MoveRow(-1);
    EXPECT_EQ(r.cursor, -1);
    r.MoveRow(3);
    EXPECT_EQ(r.cursor, 2);
    EXPECT_FLOAT_EQ(r.GetColumnValue(0), 3.5f);
    r.MoveRow(-1);
    r.NextRow();
    EXPECT_FLOAT_EQ(r.GetColumnValue(0), 3.5f);
    EXPECT_EQ(r.readerState, 2);
}

TEST(DatedTable, MissingFileIsStateThreeWithoutMessage) {
    TempDir dir;
    std::ostringstream out;
    TimeSeriesReader r;
    r.messageStream = &out;
    EXPECT_EQ(r.OpenAndScan(dir.file("absent.txt"), 1000000), 3);
    EXPECT_EQ(r.readerState, TimeSeriesReader::kCannotOpen);
    EXPECT_TRUE(out.str().empty());
    EXPECT_EQ(r.fileName, dir.file("absent.txt"));
}

// A table without data rows is 202; a malformed row, the first or a later
// one, also in a later block, is 201 with a message naming the file, the
// line and the row.
TEST(DatedTable, TablesWithoutRowsOrWithMalformedRowsAreRefused) {
    struct Case {
        const char* name;
        std::string text;
        int capacity;
        int code;
        int rowsBeforeError;  // readable before the error
        const char* where;    // in the message
    };
    const std::vector<Case> cases = {
        {"empty file", "", 5, 202, 0, ""},
        {"header lines only", "Q\n--\n", 5, 202, 0, ""},
        {"header line without line end", "Q observed", 5, 202, 0, ""},
        {"first row without its date", "2000 1 x 0 5\n", 5, 201, 0, "line 1 (data row 1)"},
        {"word in a later row", "2000 1 1 0 5\n2000 1 x 0 6\n", 5, 201, 0, "line 2 (data row 2)"},
        {"file ends inside the last row", "2000 1 1 0 5 6\n2000 1 1 1 7\n", 5, 201, 0,
         "line 2 (data row 2)"},
        {"malformed row in a later block", Rows(3) + "2000 1 1 3 x\n", 2, 201, 2,
         "line 4 (data row 4)"},
        {"text after the last row", Rows(2) + "end\n", 5, 201, 0, "line 3 (data row 3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = dir.write("q.txt", c.text);
        std::ostringstream out;
        TimeSeriesReader r;
        r.messageStream = &out;
        int rows = 0;
        const int code = CodeOf([&] {
            r.OpenAndScan(file, BudgetOf(c.capacity, 1));
            for (r.SetRow(-1);; ++rows) {
                r.NextRow();
                if (r.readerState == TimeSeriesReader::kPastLastRow) break;
            }
        });
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(rows, c.rowsBeforeError);
        if (c.code == 201) {
            EXPECT_NE(out.str().find(file), std::string::npos) << out.str();
            EXPECT_NE(out.str().find(c.where), std::string::npos) << out.str();
        }
    }
}
