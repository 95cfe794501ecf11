/*
 * Exercises the reading and writing of model grids in binary and ASCII form, from single header
 * numbers up to files parsed by several threads. A typical test builds a small basin with
 * GridObject::Build, writes a file into a TempDir, sends it through the reader or writer, and then
 * compares the cells, the file's bytes, the text collected in Out() and the error code that CodeOf
 * returns. Matrices are indexed from 1, while the lists of expected values start at 0. Some tests
 * change the state of the whole process, namely the working directory, the SIGINT disposition and
 * the OpenMP thread count, and use helpers that limit this to the test.
 */
#include <gtest/gtest.h>
#include <omp.h>
#include <signal.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/gridfile.h"
#include "framework/modappli.h"
#include "grid_fixture.h"
#include "interrupt_probe.h"

using gridtest::BinaryGrid;
using gridtest::DefaultZones;
using gridtest::GridObject;
using gridtest::kNodata;
using gridtest::ReadBinary;
using gridtest::WriteBinary;

namespace {

const float F = -99999.0f;  // a file nodata value below the model's
// The nodata value of the model, which the written headers show as -9999. A file may use a lower
// one such as F, but not a higher one; see the GeometryCheck cases.
const float N = kNodata;

// Gives only the six geometry values. A binary header has twelve floats (kGridHeaderFloats); the
// other six hold statistics, or the highest layer index in a multi-layer file, and the tests of
// the reader expect 0 there.
std::vector<float> Header(float ncols, float nrows, float xll, float yll, float cell,
                          float nodata) {
    return {ncols, nrows, xll, yll, cell, nodata};
}

// With one value everywhere the number of cells is what matters: 19 instead of 20 for a 5 x 4 grid
// makes a file that ends one cell early.
std::vector<float> Cells(int count, float value) {
    return std::vector<float>(static_cast<std::size_t>(count), value);
}

// Relative cell areas of the statistics case.
std::vector<std::vector<float>> Weights() {
    // All weights are multiples of 0.25, which float holds exactly, so the sums of the statistics
    // case can be worked out by hand. Cells outside the basin weigh 1 and not 0: if one were
    // counted by mistake, the sums would change.
    return {
        {1, 1, 1, 1, 1}, {1, 0.5f, 0.25f, 1, 1}, {1, 0.5f, 0.75f, 1, 0.25f}, {1, 1, 0.5f, 1, 1}};
}

// The values 7 in row 1 and 100 beside the row ranges must not reach the statistics: a single 100
// would show up as the maximum, where 8 is expected. The two N cells lie inside the row ranges and
// test that nodata is left out as well.
std::vector<std::vector<float>> StatisticsValues() {
    return {{7, 7, 7, 7, 7}, {100, 2, 4, N, 100}, {1, 3, 5, N, 6}, {100, 100, 8, 2, 100}};
}

// Shifts the zero-based lists to the one-based matrix. The comparison is exact, so it suits values
// that survive the file unchanged; a NaN would fail here because it is not equal to itself.
void ExpectGrid(float** grid, const std::vector<std::vector<float>>& expected) {
    for (std::size_t r = 0; r < expected.size(); ++r)
        for (std::size_t c = 0; c < expected[r].size(); ++c)
            EXPECT_EQ(grid[r + 1][c + 1], expected[r][c]) << "row " << r + 1 << " col " << c + 1;
}

// Reads the SIGINT disposition at construction, since sigaction with a null new action only
// queries, and puts it back in the destructor. That also happens when an ASSERT leaves the test
// early, so later tests don't inherit a handler installed here.
struct SavedInterrupt {
    struct sigaction saved;
    SavedInterrupt() { sigaction(SIGINT, nullptr, &saved); }
    ~SavedInterrupt() { sigaction(SIGINT, &saved, nullptr); }
};

// Clearing the structure leaves sa_flags at 0, which makes sa_handler the valid member rather than
// sa_sigaction, and installs the handler without SA_RESTART. The mask is emptied explicitly,
// because sigset_t is an opaque type.
void SetInterrupt(void (*handler)(int)) {
    struct sigaction a;
    std::memset(&a, 0, sizeof a);
    a.sa_handler = handler;
    sigemptyset(&a.sa_mask);
    sigaction(SIGINT, &a, nullptr);
}

// A function without parameters that returns a pointer to a signal handler. It passes no new
// action to sigaction, so asking leaves the disposition as it is.
void (*CurrentInterrupt())(int) {
    struct sigaction a;
    sigaction(SIGINT, nullptr, &a);
    return a.sa_handler;
}

// Its address is what counts: it stands for a handler installed by someone else, next to SIG_DFL
// and the model's OnInterrupt. It has C linkage, as is customary for a handler passed to the C
// signal interface.
extern "C" void TestHandler(int) {}

// Records the SIGINT disposition and whether SIGINT is held back while a
// file operation is under way (the directory is put in front once the
// operation has started).
class WatchingObject : public GridObject {
public:
    using GridObject::GridObject;
    // Takes its readings first and then delegates, so the file name is completed as usual and the
    // operation goes on undisturbed. This works as a probe because the readers and writers call
    // the virtual method in the middle of their work; each call overwrites the previous readings.
    void PrefixDirectory(std::string& name, const std::string& directory) override {
        during = CurrentInterrupt();
        blockedDuring = InterruptBlocked();
        GridObject::PrefixDirectory(name, directory);
    }
    // On Linux SIG_DFL is itself a null pointer, so this initial value can't be told from a
    // recorded default disposition. That the probe ran at all is shown by blockedDuring.
    void (*during)(int) = nullptr;
    // The tests set it back to false before the operation they check, so a true afterwards must
    // come from that operation and not from an earlier one.
    bool blockedDuring = false;
};

}  // namespace

// The directory is joined to the name as plain text, without a separator being added: "out" and
// "grid.bin" give "outgrid.bin", so a caller has to pass the trailing slash. Names that start with
// "/" or "~" count as complete and stay as they are; the "~" is not expanded.
TEST(PrefixDirectory, PutsTheDirectoryInFrontOfRelativeNames) {
    struct Case {
        const char* name;
        const char* directory;
        const char* result;
    };
    const Case cases[] = {
        {"grid.bin", "out/", "out/grid.bin"},
        {"grid.bin", "out", "outgrid.bin"},
        {"/abs/grid.bin", "out/", "/abs/grid.bin"},
        {"~/grid.bin", "out/", "~/grid.bin"},
        {"grid.bin", "", "grid.bin"},
        {"sub/grid.bin", "/data/", "/data/sub/grid.bin"},
    };
    GridObject o;
    for (const Case& k : cases) {
        // A fresh copy for each case, because PrefixDirectory changes the string in place.
        std::string name = k.name;
        o.PrefixDirectory(name, k.directory);
        EXPECT_EQ(name, k.result);
    }
}

// Pins the order of the statistics in header floats 6 to 11: weight sum, minimum, maximum,
// weighted sum, mean, standard deviation. Minimum and maximum are taken from the bare values (1
// and 8), not from value times weight, which would give other numbers.
TEST(BinaryGrid, HeaderStatisticsAreWeightedByTheRelativeCellArea) {
    TempDir dir;
    GridObject o(dir.file(""));
    o.Build(DefaultZones());
    // Has to come before the write, which computes the statistics. Without it the basin cells
    // weigh 1 each, as the sums in the later tests show.
    o.relCellArea = o.Grid(Weights());
    float** grid = o.Grid(StatisticsValues());
    o.WriteGrid("stats.bin", grid, false);

    const BinaryGrid g = ReadBinary(dir.file("stats.bin"));
    ASSERT_EQ(g.cells.size(), 20u);
    EXPECT_EQ(g.header[0], 5.0f);
    EXPECT_EQ(g.header[1], 4.0f);
    EXPECT_EQ(g.header[2], 1000.0f);
    EXPECT_EQ(g.header[3], 2000.0f);
    EXPECT_EQ(g.header[4], 25.0f);
    EXPECT_EQ(g.header[5], N);
    // Counted: (2,2) 2 x 0.5, (2,3) 4 x 0.25, (3,1) 1 x 1, (3,2) 3 x 0.5,
    // (3,3) 5 x 0.75, (3,5) 6 x 0.25, (4,3) 8 x 0.5, (4,4) 2 x 1.
    // Weight sum 4.75, weighted sum 15.75, weighted sum of squares 75.25.
    EXPECT_FLOAT_EQ(g.header[6], 4.75f);
    EXPECT_FLOAT_EQ(g.header[7], 1.0f);
    EXPECT_FLOAT_EQ(g.header[8], 8.0f);
    EXPECT_FLOAT_EQ(g.header[9], 15.75f);
    // Mean = 15.75 / 4.75 = 63 / 19, about 3.316.
    EXPECT_FLOAT_EQ(g.header[10], static_cast<float>(63.0 / 19.0));
    // Variance = (75.25 - 15.75 x 15.75 / 4.75) / (4.75 - 1) = 23.0263 / 3.75 = 350 / 57, about
    // 6.140; the deviation is about 2.478. The divisor is the weight sum less 1, not the number of
    // cells less 1.
    EXPECT_NEAR(g.header[11], std::sqrt(350.0 / 57.0), 1e-5);

    // Row 1 has no basin cell: nodata in the file and in memory. Cells of a
    // basin row outside its row range are written as they are.
    for (int c = 1; c <= 5; ++c) {
        EXPECT_EQ(g.At(1, c), N);
        EXPECT_EQ(grid[1][c], N);
    }
    EXPECT_EQ(g.At(2, 1), 100.0f);
    EXPECT_EQ(g.At(2, 5), 100.0f);
    EXPECT_EQ(g.At(3, 3), 5.0f);
    EXPECT_EQ(g.At(4, 4), 2.0f);
}

// Cells 3 and 5 of weight 1 give weight sum 2, sum 8 and mean 4, while the deviation is marked
// -9999. A grid of nodata alone has weight sum 0; the mean would be a division by zero and is
// marked -9999 too.
TEST(BinaryGrid, FewerThanThreeWeightsGiveNoDeviationAndNoneGiveNoMean) {
    TempDir dir;
    GridObject o(dir.file(""));
    o.Build(DefaultZones());
    float** grid = o.Grid(N);
    grid[2][2] = 3;
    grid[2][3] = 5;
    o.WriteGrid("two.bin", grid, false);
    BinaryGrid g = ReadBinary(dir.file("two.bin"));
    EXPECT_EQ(g.header[6], 2.0f);
    EXPECT_EQ(g.header[9], 8.0f);
    EXPECT_EQ(g.header[10], 4.0f);
    EXPECT_EQ(g.header[11], -9999.0f);

    o.WriteGrid("none.bin", o.Grid(N), false);
    g = ReadBinary(dir.file("none.bin"));
    EXPECT_EQ(g.header[6], 0.0f);
    EXPECT_EQ(g.header[10], -9999.0f);
    EXPECT_EQ(g.header[11], -9999.0f);
}

TEST(GridRoundTrip, BinaryAndAsciiFormsReadBackTheSameValues) {
    for (bool ascii : {false, true}) {
        SCOPED_TRACE(ascii ? "ascii" : "binary");
        TempDir dir;
        GridObject o(dir.file(""), dir.file(""));
        o.Build(DefaultZones(), 1000.5f, 2000.25f, 25.0f);
        // Each value has at most six significant digits, the precision of "%g", so the text form
        // loses nothing and both forms can be compared exactly. The fractional corners of the
        // model go through the geometry check on the way back.
        const std::vector<std::vector<float>> values = {{1.5f, -2.25f, 0, 1234.5f, 7},
                                                        {8, 9.75f, 10, 11, 12},
                                                        {0.125f, -0.5f, N, 1e-5f, 3e7f},
                                                        {16, 17, 18, 19, 20}};
        float** grid = o.Grid(values);
        o.WriteGrid("round.grd", grid, ascii);
        const std::string text = ReadFileText(dir.file("round.grd"));
        EXPECT_EQ(text.substr(0, 4) == "ncol", ascii);

        float** back = nullptr;
        // The 0 leaves nodata cells unfilled, the true makes ReadGrid allocate the matrix and set
        // the null pointer, and the final false suppresses the "reading ..." line. That is why
        // Out() must be empty at the end.
        o.ReadGrid("round.grd", back, 0, true, false);
        ASSERT_NE(back, nullptr);
        o.Own(back);
        std::vector<std::vector<float>> expected = values;
        // Binary writing sets the row without basin cells to nodata.
        if (!ascii) expected[0] = {N, N, N, N, N};
        ExpectGrid(back, expected);
        EXPECT_EQ(o.Out().str(), "");
    }
}

TEST(AsciiGrid, WrittenAsTheCommonRasterTextForm) {
    TempDir dir;
    GridObject o(dir.file(""));
    o.Build({{1, 1, 1}, {1, 1, 1}});
    // Cells are printed with "%g", so 1234567 is cut to six digits and stands in the file as
    // 1.23457e+06, which reads back as 1234570. A text grid therefore doesn't keep large values
    // exactly; the header numbers are treated differently, see the next test.
    float** grid = o.Grid({{1, 2.5f, N}, {0.125f, 1234567, 1e-5f}});
    o.WriteGrid("small.asc", grid, true);
    EXPECT_EQ(ReadFileText(dir.file("small.asc")),
              "ncols\t3\nnrows\t2\nxllcorner\t1000\nyllcorner\t2000\ncellsize\t25\n"
              "nodata_value\t-9999\n"
              "1\t2.5\t-9999\n"
              "0.125\t1.23457e+06\t1e-05\n");
}

// "%g" would write the corner 3456789 as 3.45679e+06, that is 3456790, and a reader of the file
// would refuse it because the corners differ once rounded down. Reading the file back into the
// same model shows that the printed header passes the check. The corner 5270250.5 is exact, as
// float has steps of 0.5 in that range.
TEST(AsciiGrid, HeaderKeepsTheGeometryWhereSixDigitsWouldNot) {
    TempDir dir;
    GridObject o(dir.file(""), dir.file(""));
    o.Build({{1, 1}, {1, 1}}, 3456789.0f, 5270250.5f, 0.008333333f);
    o.WriteGrid("geo.asc", o.Grid(2.0f), true);
    EXPECT_EQ(ReadFileText(dir.file("geo.asc")),
              "ncols\t2\nnrows\t2\nxllcorner\t3456789\nyllcorner\t5270250.5\n"
              "cellsize\t0.008333333\nnodata_value\t-9999\n2\t2\n2\t2\n");
    float** back = nullptr;
    o.ReadGrid("geo.asc", back, 0, true, false);
    o.Own(back);
    EXPECT_EQ(back[2][2], 2.0f);

    // Where "%g" is exact its text stays.
    GridObject p(dir.file(""));
    p.Build({{1}}, 3500000.0f, 0.1f, 0.5f);
    p.WriteGrid("exact.asc", p.Grid(1.0f), true);
    EXPECT_EQ(ReadFileText(dir.file("exact.asc")),
              "ncols\t1\nnrows\t1\nxllcorner\t3.5e+06\nyllcorner\t0.1\ncellsize\t0.5\n"
              "nodata_value\t-9999\n1\n");
}

TEST(AsciiGrid, HeaderNumbersKeepTheirDigitsWithoutTrailingZeros) {
    EXPECT_EQ(FormatHeaderNumber(25.0f), "25");
    EXPECT_EQ(FormatHeaderNumber(1000.5f), "1000.5");
    EXPECT_EQ(FormatHeaderNumber(0.01f), "0.01");
    EXPECT_EQ(FormatHeaderNumber(-9999.0f), "-9999");
    // Seven digits are needed here, since "%g" would give 123457. The nearest float is really
    // 123456.703125, but only as many digits are printed as lead back to the same float.
    EXPECT_EQ(FormatHeaderNumber(123456.7f), "123456.7");
}

TEST(AsciiGrid, DetectedByItsFirstFourBytesAndReadInAnyLayout) {
    TempDir dir;
    GridObject o("", dir.file(""));
    o.Build({{1, 1, 1}, {1, 1, 1}});
    // Only the leading "ncol" decides the form; the words in front of the header numbers are
    // skipped without being compared, whereas the order of the numbers is fixed. Corner 1000.3
    // fits the model's 1000 once rounded down, and nodata -99999 is allowed because it is lower
    // than the model's. The grid takes six cells, so the trailing 7 and 8 are ignored.
    dir.write("free.asc",
              "ncolumns 3 rows\r\n2\n  x 1000.3 y 2000 size 25\tnodata -99999\n"
              "1 +2\n3e1\r\n\t-4.5 5 6 7 8\n");
    float** g = nullptr;
    o.ReadGrid("free.asc", g, 0, true, true);
    o.Own(g);
    ExpectGrid(g, {{1, 2, 30}, {-4.5f, 5, 6}});
    EXPECT_EQ(o.Out().str(), "reading " + dir.file("free.asc") + " for gridtest...\n");

    // Capitals are not the ASCII form: the text is taken as binary floats.
    dir.write("caps.asc",
              "NCOLS 3\nNROWS 2\nXLLCORNER 1000\nYLLCORNER 2000\nCELLSIZE 25\n"
              "NODATA_VALUE -9999\n1 2 3\n4 5 6\n");
    // Code 24 and not 22: the text is longer than the 48 bytes of a binary header, so a header can
    // be read, but its bytes taken as floats don't match the model's geometry.
    EXPECT_EQ(CodeOf([&] { o.ReadGrid("caps.asc", g, 0, false, false); }), 24);
}

// The three failures share code 22 and differ in their message. An unreadable header names just
// the file, while a missing cell and a word that is no number add row and column, counted from 1.
// Out() collects text, so it is emptied before each further case.
TEST(AsciiGrid, ShortOrBrokenFilesRaise22) {
    TempDir dir;
    GridObject o("", dir.file(""));
    o.Build({{1, 1, 1}, {1, 1, 1}});
    float** g = o.Grid(0.0f);
    dir.write("short.asc",
              "ncols 3\nnrows 2\nxllcorner 1000\nyllcorner 2000\ncellsize 25\n"
              "nodata_value -9999\n1 2 3\n4 5\n");
    EXPECT_EQ(CodeOf([&] { o.ReadGrid("short.asc", g, 0, false, false); }), 22);
    EXPECT_EQ(o.Out().str(),
              "error reading grid " + dir.file("short.asc") + " in ASCII-Format in row 2, col 3\n");

    o.Out().str("");
    dir.write("header.asc", "ncols three\nnrows 2\n");
    EXPECT_EQ(CodeOf([&] { o.ReadGrid("header.asc", g, 0, false, false); }), 22);
    EXPECT_EQ(o.Out().str(), "error reading " + dir.file("header.asc") + " \n");

    o.Out().str("");
    dir.write("word.asc",
              "ncols 3\nnrows 2\nxllcorner 1000\nyllcorner 2000\ncellsize 25\n"
              "nodata_value -9999\n1 2 3\n4 x 6\n");
    EXPECT_EQ(CodeOf([&] { o.ReadGrid("word.asc", g, 0, false, false); }), 22);
    EXPECT_EQ(o.Out().str(),
              "error reading grid " + dir.file("word.asc") + " in ASCII-Format in row 2, col 2\n");
}

TEST(BinaryGrid, ShortFilesRaise22AndANullTargetIsRefused) {
    TempDir dir;
    GridObject o("", dir.file(""));
    o.Build(DefaultZones());
    // One cell short of 5 x 4. The binary message gives no row or column, unlike the ASCII one.
    WriteBinary(dir.file("short.bin"), Header(5, 4, 1000, 2000, 25, N), Cells(19, 1));
    float** g = o.Grid(0.0f);
    EXPECT_EQ(CodeOf([&] { o.ReadGrid("short.bin", g, 0, false, false); }), 22);
    EXPECT_EQ(o.Out().str(), "error reading grid " + dir.file("short.bin") + "\n");

    o.Out().str("");
    dir.write("tiny.bin", "abc");
    EXPECT_EQ(CodeOf([&] { o.ReadGrid("tiny.bin", g, 0, false, false); }), 22);
    EXPECT_EQ(o.Out().str(), "error reading " + dir.file("tiny.bin") + "\n");

    o.Out().str("");
    WriteBinary(dir.file("ok.bin"), Header(5, 4, 1000, 2000, 25, N), Cells(20, 1));
    // With false as the fourth argument the caller has to supply the matrix. The file itself is
    // sound here, so the refusal comes from the null pointer alone, and the pointer stays null.
    float** none = nullptr;
    EXPECT_EQ(CodeOf([&] { o.ReadGrid("ok.bin", none, 0, false, false); }), 22);
    EXPECT_EQ(o.Out().str(), "error reading grid " + dir.file("ok.bin") +
                                 " no memory allocated (pointer given to function is NULL)");
    EXPECT_EQ(none, nullptr);

    // A failed read into a new matrix leaves the reference as it was.
    float** untouched = nullptr;
    EXPECT_EQ(CodeOf([&] { o.ReadGrid("short.bin", untouched, 0, true, false); }), 22);
    EXPECT_EQ(untouched, nullptr);
}

// Corners are compared after rounding down, so 1000.2 and 1000.7 agree while 1000 and 999.9 don't.
// For small cells that is too coarse: with cell size 0.01 the corners 10 and 10.5 both round to 10
// though they lie 50 cells apart. Hence a second limit, where an offset of half a cell or more is
// refused: 10.004 passes and 10.005 doesn't.
TEST(GeometryCheck, AcceptedAndRefusedHeaders) {
    struct Case {
        const char* what;
        float modelX, modelY, cell;
        std::vector<float> header;
        bool accepted;
    };
    const Case cases[] = {
        {"same", 1000, 2000, 25, Header(5, 4, 1000, 2000, 25, N), true},
        {"corner rounds down alike", 1000.2f, 2000, 25, Header(5, 4, 1000.7f, 2000, 25, N), true},
        {"corner rounds down apart", 1000, 2000, 25, Header(5, 4, 999.9f, 2000, 25, N), false},
        {"y rounds down alike", 1000, 2000, 25, Header(5, 4, 1000, 2000.9f, 25, N), true},
        {"lower file nodata", 1000, 2000, 25, Header(5, 4, 1000, 2000, 25, -99999), true},
        {"higher file nodata", 1000, 2000, 25, Header(5, 4, 1000, 2000, 25, -999), false},
        {"other cell size", 1000, 2000, 25, Header(5, 4, 1000, 2000, 25.5f, N), false},
        {"columns round down", 1000, 2000, 25, Header(5.5f, 4, 1000, 2000, 25, N), true},
        {"more columns", 1000, 2000, 25, Header(6, 4, 1000, 2000, 25, N), false},
        {"fewer rows", 1000, 2000, 25, Header(5, 3, 1000, 2000, 25, N), false},
        {"half a cell east", 10, 20, 0.01f, Header(5, 4, 10.5f, 20, 0.01f, N), false},
        {"just under half", 10, 20, 0.01f, Header(5, 4, 10.004f, 20, 0.01f, N), true},
        {"half a cell", 10, 20, 0.01f, Header(5, 4, 10.005f, 20, 0.01f, N), false},
        {"half a cell north", 10, 20, 0.01f, Header(5, 4, 10, 20.3f, 0.01f, N), false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TempDir dir;
        GridObject o("", dir.file(""));
        o.Build(DefaultZones(), k.modelX, k.modelY, k.cell);
        WriteBinary(dir.file("g.bin"), k.header, Cells(20, 1));
        float** g = o.Grid(0.0f);
        // Each file holds 20 cells, whatever its header says. Code 24 for the header with 6
        // columns shows that the geometry is judged before a lack of cells could raise 22.
        EXPECT_EQ(CodeOf([&] { o.ReadGrid("g.bin", g, 0, false, false); }), k.accepted ? 0 : 24);
        // The last cell tells both outcomes apart: 1 when the whole file was read, 0 when the
        // refusal left the caller's matrix untouched.
        EXPECT_EQ(g[4][5], k.accepted ? 1.0f : 0.0f);
    }
}

TEST(GeometryCheck, ReportNamesBothGridsAndTheValues) {
    TempDir dir;
    GridObject o("", dir.file(""));
    o.Build(DefaultZones());
    // Longer than 35 characters on purpose, because the table of the report shows just the last 35
    // characters of the file name next to the name of the zone grid.
    const std::string file = "a_grid_file_with_a_rather_long_name_indeed.bin";
    WriteBinary(dir.file(file), Header(5, 4, 999.9f, 2000.5f, 25, N), Cells(20, 1));
    float** g = o.Grid(0.0f);
    EXPECT_EQ(CodeOf([&] { o.ReadGrid(file, g, 0, false, false); }), 24);
    const std::string name = dir.file(file);
    // The left column holds the model's values, the right one those of the file. Corners are
    // printed rounded down, as they are compared: 999.9 appears as 999 and causes the refusal,
    // while 2000.5 appears as 2000 and agrees.
    EXPECT_EQ(o.Out().str(), name + " has not the specified grid measures (in gridtest)!\n" +
                                 "zones.asc " + name.substr(name.size() - 35) + "\n" +
                                 "5 5\n4 4\n1000 999\n2000 2000\n25 25\n-9999 -9999\n");

    // A corner half a cell away is named as the reason.
    o.Out().str("");
    GridObject p("", dir.file(""));
    p.Build(DefaultZones(), 10, 20, 0.01f);
    // Both corners round down to 10, so the table alone would show equal numbers; the added
    // sentence on the half cell is what explains the refusal. The matrix g comes from the first
    // object and has the same 5 x 4 size.
    WriteBinary(dir.file("s.bin"), Header(5, 4, 10.5f, 20, 0.01f, N), Cells(20, 1));
    EXPECT_EQ(CodeOf([&] { p.ReadGrid("s.bin", g, 0, false, false); }), 24);
    EXPECT_NE(p.Out().str().find("half a cell or more"), std::string::npos);
}

// A file that can't be opened is announced with five retries, counted down from 5 to 1, before
// code 21 is raised. The target exists, so nothing but the missing file can be the cause.
TEST(ReadGrid, RetriesFiveTimesBeforeGivingUp) {
    TempDir dir;
    GridObject o("", dir.file(""));
    o.Build(DefaultZones());
    float** g = o.Grid(0.0f);
    EXPECT_EQ(CodeOf([&] { o.ReadGrid("missing.bin", g, 0, false, false); }), 21);
    const std::string name = dir.file("missing.bin");
    std::string expected;
    for (int left = 5; left >= 1; --left)
        expected += "error opening " + name +
                    ". Will try again in 200ms... (retriesleft = " + std::to_string(left) + ")\n";
    expected += "still error opening " + name + " - no retry.\n";
    EXPECT_EQ(o.Out().str(), expected);
}

TEST(FileNames, OverlongNamesAreRefusedBeforeAnyFileIsTouched) {
    TempDir dir;
    GridObject o(dir.file(""), dir.file(""));
    o.Build(DefaultZones());
    float** g = o.Grid(1.0f);
    double** d = o.dmatrix(1, 4, 1, 5);
    float*** layers = o.matrix3d(1, 4, 1, 5, 1);
    const std::string alone(1201, 'a');
    // 1190 characters alone are allowed; with the directory in front not.
    const std::string withDirectory(1190, 'b');
    const std::string refusal = "file name longer than 1200 characters: ";
    for (const std::string& name : {alone, withDirectory}) {
        // Compares just the start of the message, as the overlong name follows it. Out() is
        // emptied first because the earlier refusals would otherwise stand in front.
        auto refused = [&](int code, auto&& call) {
            o.Out().str("");
            EXPECT_EQ(CodeOf(call), code);
            EXPECT_EQ(o.Out().str().substr(0, refusal.size()), refusal);
        };
        refused(26, [&] { o.WriteGrid(name, g, false); });
        refused(26, [&] { o.WriteGrid(name, g, true); });
        refused(26, [&] { o.WriteDoubleGrid(name, d, false); });
        refused(26, [&] { o.Write3DGrid(name, layers, 1); });
        refused(21, [&] { o.ReadGrid(name, g, 0, false, false); });
        float*** back = nullptr;
        // An overlong name gives code 21 here like in ReadGrid, although a missing file makes
        // Read3DGrid raise 26.
        refused(21, [&] { o.Read3DGrid(name, back); });
    }
    o.free_dmatrix(d, 1, 4, 1, 5);
    o.free_matrix3d(layers, 1, 4, 1, 5, 1);
}

// This writer is stricter than WriteGrid: cells beside the row range of a basin row become nodata
// too, and in both forms. WriteGrid touches just the rows without basin cells, and just in binary
// form. The caller's matrix is changed as well, so it must not be needed unmasked afterwards. The
// eighths are exact in double, in float and with six digits.
TEST(DoubleGrid, CellsOutsideTheRowRangesBecomeNodataInFileAndMemory) {
    for (bool ascii : {false, true}) {
        SCOPED_TRACE(ascii ? "ascii" : "binary");
        TempDir dir;
        GridObject o(dir.file(""));
        o.Build(DefaultZones());
        double** d = o.dmatrix(1, 4, 1, 5);
        for (int r = 1; r <= 4; ++r)
            for (int c = 1; c <= 5; ++c) d[r][c] = r + c / 8.0;
        o.WriteDoubleGrid("double.grd", d, ascii);
        const double n = N;
        const std::vector<std::vector<double>> expected = {{n, n, n, n, n},
                                                           {n, 2.25, 2.375, 2.5, n},
                                                           {3.125, 3.25, 3.375, 3.5, 3.625},
                                                           {n, n, 4.375, 4.5, n}};
        for (int r = 1; r <= 4; ++r)
            for (int c = 1; c <= 5; ++c) EXPECT_EQ(d[r][c], expected[r - 1][c - 1]);
        if (ascii) {
            EXPECT_EQ(ReadFileText(dir.file("double.grd")),
                      "ncols\t5\nnrows\t4\nxllcorner\t1000\nyllcorner\t2000\ncellsize\t25\n"
                      "nodata_value\t-9999\n"
                      "-9999\t-9999\t-9999\t-9999\t-9999\n"
                      "-9999\t2.25\t2.375\t2.5\t-9999\n"
                      "3.125\t3.25\t3.375\t3.5\t3.625\n"
                      "-9999\t-9999\t4.375\t4.5\t-9999\n");
        } else {
            const BinaryGrid g = ReadBinary(dir.file("double.grd"));
            for (int r = 1; r <= 4; ++r)
                for (int c = 1; c <= 5; ++c)
                    EXPECT_EQ(g.At(r, c), static_cast<float>(expected[r - 1][c - 1]));
            // Ten basin cells of weight 1: 2.25 + 2.375 + 2.5 + 16.875 + 8.875.
            EXPECT_EQ(g.header[6], 10.0f);
            EXPECT_FLOAT_EQ(g.header[9], 32.875f);
            EXPECT_EQ(g.header[7], 2.25f);
            EXPECT_EQ(g.header[8], 4.5f);
        }
        o.free_dmatrix(d, 1, 4, 1, 5);
    }
}

// Code 26 stands for a file that can't be created. A file that opens but then refuses its data is
// code 18, see the test with /dev/full.
TEST(WriteGrid, UnwritableFilesRaise26) {
    TempDir dir;
    GridObject o(dir.file("no/such/dir/"));
    o.Build(DefaultZones());
    float** g = o.Grid(1.0f);
    EXPECT_EQ(CodeOf([&] { o.WriteGrid("g.bin", g, false); }), 26);
    EXPECT_EQ(o.Out().str(),
              "error creating " + dir.file("no/such/dir/g.bin") + " for writing in binary mode.\n");
    o.Out().str("");
    EXPECT_EQ(CodeOf([&] { o.WriteGrid("g.asc", g, true); }), 26);
    EXPECT_EQ(o.Out().str(),
              "error creating " + dir.file("no/such/dir/g.asc") + " for writing in text mode.\n");
}

TEST(FindFillValue, TriangleWithItsTipAboveTheHole) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::pair<int, int>, float>> valid;
        bool found;
        float value;
    };
    // 5 x 5 grid of nodata, hole at row 3, column 3.
    const Case cases[] = {
        {"lower left of ring 1 before the row above in ring 2",
         {{{4, 1}, 1}, {{2, 4}, 2}},
         true,
         1},
        {"row above, one column aside, is ring 2", {{{2, 4}, 2}}, true, 2},
        {"top row first", {{{2, 3}, 3}, {{3, 2}, 4}}, true, 3},
        {"left to right in a row", {{{4, 4}, 5}, {{4, 2}, 6}}, true, 6},
        {"corner above is ring 4", {{{1, 1}, 7}}, true, 7},
        {"nothing", {}, false, 0},
    };
    // The search goes ring by ring. Ring k has its tip k rows above the hole and widens by one
    // column to each side per row, down to k rows below. For the hole (3,3) ring 1 is (2,3), row 3
    // columns 2 to 4 and row 4 columns 1 to 5. So (4,1) is found in ring 1, while (2,4), though
    // nearer, has to wait for ring 2.
    GridObject o;
    o.Build(std::vector<std::vector<float>>(5, std::vector<float>(5, 1)));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        float** g = o.Grid(N);
        for (const auto& v : k.valid) g[v.first.first][v.first.second] = v.second;
        float value = 0;
        // Positions outside the grid are passed over. The corner (1,1) shows it: ring 4 has its
        // tip at row -1, and row 1, two rows further down, is the first to be wide enough to reach
        // column 1.
        EXPECT_EQ(FindFillValue(g, 5, 5, N, 3, 3, value), k.found);
        if (k.found) {
            EXPECT_EQ(value, k.value);
        }
    }
}

// The order of the two assignments matters: from row 1 the value in row 12 lies eleven rows down
// and must not be found; only then is one added ten rows down, at the edge of the last ring.
TEST(FindFillValue, TenRingsReachTenRowsDown) {
    GridObject o;
    o.Build(std::vector<std::vector<float>>(12, std::vector<float>(1, 1)));
    float** g = o.Grid(N);
    float value = 0;
    g[12][1] = 5;
    EXPECT_FALSE(FindFillValue(g, 12, 1, N, 1, 1, value));
    g[11][1] = 6;
    EXPECT_TRUE(FindFillValue(g, 12, 1, N, 1, 1, value));
    EXPECT_EQ(value, 6);
}

TEST(NodataFilling, HolesInTheDomainTakeTheFirstValueFoundAndAreLogged) {
    TempDir dir;
    // modell.log is written to the current directory, so the test moves into its own directory
    // before it reads the grid.
    WorkingDirectory cwd(dir.path());
    GridObject o("", dir.file(""));
    o.Build(DefaultZones());
    // The file marks missing values with -99999; row 1 is all missing.
    const std::vector<float> cells = {F, F, F, F, F, 1, F, 2, F, 3, F, 4, 7, 6, F, 8, 9, F, 10, 11};
    WriteBinary(dir.file("holes.bin"), Header(5, 4, 1000, 2000, 25, F), cells);

    float** g = nullptr;
    o.ReadGrid("holes.bin", g, 1, true, true);
    o.Own(g);
    // Masking comes after filling. The 7 at (3,3) belongs to a cell outside the domain and ends as
    // nodata, yet (4,3) has taken its value, since it is the tip of ring 1 there. In the same way
    // (2,2) takes the 1 of (2,1).
    ExpectGrid(g, {{N, N, N, N, N}, {N, 1, 2, 2, N}, {1, 4, N, 6, 3}, {N, N, 7, 10, N}});
    const std::string name = dir.file("holes.bin");
    EXPECT_EQ(o.Out().str(), "reading " + name + " for gridtest...\n... " + name +
                                 " checking nodata values and replace\n");
    // The log shows -9999 although the file holds -99999: missing values are changed to the
    // model's marker before they are filled.
    const std::string in = "  in " + name + " -9999.000000 replaced by ";
    EXPECT_EQ(ReadFileText(dir.file("modell.log")),
              "y: 2 x: 2" + in + "1.000000!\n" + "y: 2 x: 4" + in + "2.000000!\n" + "y: 3 x: 1" +
                  in + "1.000000!\n" + "y: 3 x: 5" + in + "3.000000!\n" + "y: 4 x: 3" + in +
                  "7.000000!\n" + "in " + name + ": 5 nodata values replaced!\n\n");
}

// Unlike the test above, the 1 at (2,1) and the 8 at (4,1) keep their values although they lie
// outside the domain. Masking happens only if at least one hole was filled, and without holes no
// log file is created.
TEST(NodataFilling, WithoutHolesNothingIsLoggedAndCellsOutsideTheDomainStay) {
    TempDir dir;
    WorkingDirectory cwd(dir.path());
    GridObject o("", dir.file(""));
    o.Build(DefaultZones());
    const std::vector<float> cells = {F, 5, 5, 5, 5, 1, 2, 2, 3, 3, 4, 4, 7, 6, 6, 8, 9, 7, 10, F};
    WriteBinary(dir.file("full.bin"), Header(5, 4, 1000, 2000, 25, F), cells);
    float** g = nullptr;
    o.ReadGrid("full.bin", g, 1, true, false);
    o.Own(g);
    // File nodata becomes the model's; nothing else changes.
    ExpectGrid(g, {{N, 5, 5, 5, 5}, {1, 2, 2, 3, 3}, {4, 4, 7, 6, 6}, {8, 9, 7, 10, N}});
    EXPECT_FALSE(std::filesystem::exists(dir.file("modell.log")));

    // Without filling the file's nodata values stay as they are.
    float** raw = nullptr;
    o.ReadGrid("full.bin", raw, 0, true, false);
    o.Own(raw);
    EXPECT_EQ(raw[1][1], F);
    EXPECT_EQ(raw[4][5], F);
}

TEST(NodataFilling, AHoleOutOfReachRaises25) {
    TempDir dir;
    WorkingDirectory cwd(dir.path());
    GridObject o("", dir.file(""));
    o.Build(std::vector<std::vector<float>>(12, std::vector<float>(1, 1)));
    std::vector<float> cells(12, N);
    cells[11] = 5;  // row 12: eleven rows below the hole at row 1
    WriteBinary(dir.file("far.bin"), Header(1, 12, 1000, 2000, 25, N), cells);
    float** g = nullptr;
    // The one valid cell is eleven rows below the first hole and the search ends after ten rings.
    // The same text goes to the output and to the log, and the caller's pointer stays null.
    EXPECT_EQ(CodeOf([&] { o.ReadGrid("far.bin", g, 1, true, false); }), 25);
    EXPECT_EQ(g, nullptr);
    const std::string name = dir.file("far.bin");
    EXPECT_EQ(o.Out().str(), "In " + name + " is a too big hole at x/y = 1/1\n!\n");
    EXPECT_EQ(ReadFileText(dir.file("modell.log")),
              "In " + name + " is a too big hole at x/y = 1/1\n!\n");

    // Ten rows below is within reach: every hole takes the one value.
    cells[10] = 6;
    WriteBinary(dir.file("near.bin"), Header(1, 12, 1000, 2000, 25, N), cells);
    o.ReadGrid("near.bin", g, 1, true, false);
    o.Own(g);
    for (int r = 1; r <= 10; ++r) EXPECT_EQ(g[r][1], 6.0f) << r;
    EXPECT_EQ(g[12][1], 5.0f);
}

// Filling looks at the cells as they were read, so the result doesn't depend on the order in which
// the holes are visited. If the fill of (1,1) counted, (1,2) would become 4 instead of 3.
TEST(NodataFilling, FillsAreNotSourcesForLaterHoles) {
    TempDir dir;
    WorkingDirectory cwd(dir.path());
    GridObject o("", dir.file(""));
    o.Build({{1, 1, 1}, {1, 1, 1}});
    WriteBinary(dir.file("pair.bin"), Header(3, 2, 1000, 2000, 25, N), {N, N, 3, 4, N, N});
    float** g = nullptr;
    o.ReadGrid("pair.bin", g, 1, true, false);
    o.Own(g);
    // (1,1): row 1 columns 1..2 are nodata, then row 2 column 1 -> 4.
    // (1,2): row 1 columns 1..3; the fill of (1,1) does not count -> 3.
    // (2,2): row 1 column 2 (its fill does not count), row 2 columns 1..3 -> 4.
    // (2,3): row 1 column 3 -> 3.
    ExpectGrid(g, {{4, 3, 3}, {4, 4, 3}});
}

TEST(Read3DGrid, RoundTripOfAMultiLayerGrid) {
    TempDir dir;
    GridObject o(dir.file(""), dir.file(""));
    o.Build(DefaultZones());
    // The last argument is the highest layer index and not a count: 2 means the three layers 0 to
    // 2, and so 4 x 5 x 3 = 60 values in the file. Each value below encodes its row, column and
    // layer, so a swapped index would show.
    float*** layers = o.matrix3d(1, 4, 1, 5, 2);
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 5; ++c)
            for (int l = 0; l <= 2; ++l) layers[r][c][l] = r * 100.0f + c * 10.0f + l;
    o.Write3DGrid("layers.bin", layers, 2);

    const BinaryGrid raw = ReadBinary(dir.file("layers.bin"));
    ASSERT_EQ(raw.cells.size(), 60u);
    // A multi-layer file carries no statistics; the last header float, which holds the deviation
    // in a plain grid, holds the highest layer index here.
    for (int i = 6; i <= 10; ++i) EXPECT_EQ(raw.header[i], 0.0f);
    EXPECT_EQ(raw.header[11], 2.0f);
    // Layers of a cell follow each other; cells row by row.
    EXPECT_EQ(raw.cells[0], 110.0f);
    EXPECT_EQ(raw.cells[1], 111.0f);
    EXPECT_EQ(raw.cells[3], 120.0f);
    EXPECT_EQ(raw.cells[59], 452.0f);

    float*** back = nullptr;
    // The reader allocates the matrix and returns the highest layer index. The caller needs that
    // number again, because free_matrix3d is given the same bounds as the allocation. Cells
    // outside the basin come back unchanged too.
    EXPECT_EQ(o.Read3DGrid("layers.bin", back), 2);
    ASSERT_NE(back, nullptr);
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 5; ++c)
            for (int l = 0; l <= 2; ++l) EXPECT_EQ(back[r][c][l], layers[r][c][l]);
    EXPECT_EQ(o.Out().str(), "reading " + dir.file("layers.bin") + " for gridtest...\n");
    o.free_matrix3d(back, 1, 4, 1, 5, 2);
    o.free_matrix3d(layers, 1, 4, 1, 5, 2);
}

TEST(Read3DGrid, UnsoundLayerCountsAndGeometryAreRefusedBeforeAllocating) {
    struct Case {
        const char* what;
        std::vector<float> header;
        int cells;
        int code;
    };
    auto header = [](float last, float xll) {
        std::vector<float> h = Header(5, 4, xll, 2000, 25, N);
        // Fills the header up to its twelve floats, so that index 11, the place of the highest
        // layer index, exists.
        h.resize(12, 0.0f);
        h[11] = last;
        return h;
    };
    const Case cases[] = {
        {"negative layer index", header(-1, 1000), 0, 22},
        {"more layers than the file holds", header(3, 1000), 60, 22},
        {"fewer layers than the file holds", header(1, 1000), 60, 22},
        {"absurd layer index", header(1e9f, 1000), 60, 22},
        {"corner not exactly equal", header(2, 1000.5f), 60, 24},
    };
    // The number of values in the file must match the header exactly. Index 3 would need 4 x 5 x 4
    // = 80 values and index 1 needs 40, while the file has 60. Index -1 stands for no layers and
    // fits the empty file, so it has to be refused for its sign. The corner 1000.5 passes in
    // ReadGrid, which rounds down, but not here.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TempDir dir;
        GridObject o("", dir.file(""));
        o.Build(DefaultZones());
        WriteBinary(dir.file("l.bin"), k.header, Cells(k.cells, 1));
        float*** back = nullptr;
        EXPECT_EQ(CodeOf([&] { o.Read3DGrid("l.bin", back); }), k.code);
        EXPECT_EQ(back, nullptr);
    }
    TempDir dir;
    GridObject o("", dir.file(""));
    o.Build(DefaultZones());
    float*** back = nullptr;
    EXPECT_EQ(CodeOf([&] { o.Read3DGrid("missing.bin", back); }), 26);
    EXPECT_EQ(o.Out().str(), "error opening " + dir.file("missing.bin"));
}

// During the operation the signal is blocked while its disposition stays the one set before:
// SIGINT is held back through the signal mask, not by swapping handlers. Afterwards the mask must
// be open again, or an interrupt would stay pending for good.
TEST(Interrupt, ReadersHoldTheInterruptBackAndKeepTheDisposition) {
    // Declared first and therefore destroyed last, after the objects of the test.
    SavedInterrupt keep;
    TempDir dir;
    WatchingObject o(dir.file(""), dir.file(""));
    o.Build(DefaultZones());
    o.WriteGrid("g.bin", o.Grid(1.0f), false);
    float** g = o.Grid(0.0f);
    for (void (*before)(int) : {SIG_DFL, TestHandler, OnInterrupt}) {
        SetInterrupt(before);
        o.blockedDuring = false;
        o.ReadGrid("g.bin", g, 0, false, false);
        EXPECT_TRUE(o.blockedDuring);
        EXPECT_EQ(o.during, before);
        EXPECT_FALSE(InterruptBlocked());
        EXPECT_EQ(CurrentInterrupt(), before);
    }
    // Also after a failed read.
    WriteBinary(dir.file("bad.bin"), Header(6, 4, 1000, 2000, 25, N), Cells(24, 1));
    SetInterrupt(TestHandler);
    // The 6 columns of the file lead to the refusal by the geometry check, and so to an exit in
    // the middle of the operation.
    EXPECT_EQ(CodeOf([&] { o.ReadGrid("bad.bin", g, 0, false, false); }), 24);
    EXPECT_EQ(CurrentInterrupt(), TestHandler);
}

TEST(Interrupt, WritersHoldTheInterruptBackAndKeepTheDisposition) {
    SavedInterrupt keep;
    TempDir dir;
    WatchingObject o(dir.file(""), dir.file(""));
    o.Build(DefaultZones());
    float** g = o.Grid(1.0f);
    double** d = o.dmatrix(1, 4, 1, 5);
    // Highest layer index 0, that is a single layer, which is enough to run the multi-layer
    // writer.
    float*** layers = o.matrix3d(1, 4, 1, 5, 0);
    for (void (*before)(int) : {SIG_DFL, TestHandler, OnInterrupt}) {
        SetInterrupt(before);
        o.blockedDuring = false;
        o.WriteGrid("g.bin", g, false);
        EXPECT_TRUE(o.blockedDuring);
        EXPECT_EQ(o.during, before);
        EXPECT_FALSE(InterruptBlocked());
        EXPECT_EQ(CurrentInterrupt(), before);
        o.WriteGrid("g.asc", g, true);
        EXPECT_EQ(CurrentInterrupt(), before);
        o.blockedDuring = false;
        o.WriteDoubleGrid("d.bin", d, false);
        EXPECT_TRUE(o.blockedDuring);
        EXPECT_FALSE(InterruptBlocked());
        EXPECT_EQ(CurrentInterrupt(), before);
        o.Write3DGrid("l.bin", layers, 0);
        EXPECT_EQ(CurrentInterrupt(), before);
    }
    o.free_dmatrix(d, 1, 4, 1, 5);
    o.free_matrix3d(layers, 1, 4, 1, 5, 0);
}

// The reader every grid reader (and the zone grid) takes its values through.
TEST(GridFileReader, BothFormsGiveTheSameHeaderAndCells) {
    TempDir dir;
    dir.write("g.asc",
              "ncols 3\nnrows 2\nxllcorner 1000.5\nyllcorner 2000\ncellsize 25\n"
              "nodata_value -9999\n1 2.5 -3\n4e1 5 -9999\n");
    WriteBinary(dir.file("g.bin"), Header(3, 2, 1000.5f, 2000, 25, N), {1, 2.5f, -3, 40, 5, N});
    for (const char* name : {"g.asc", "g.bin"}) {
        // Opened in binary mode for both forms, because the form is known only once the reader has
        // looked at the first bytes.
        CFile f = CFile::Open(dir.file(name), "rb");
        ASSERT_TRUE(f);
        GridFileReader reader(f);
        EXPECT_EQ(reader.Ascii(), name[2] == 'a') << name;
        float header[kGridHeaderFloats];
        // The sevens prove that ReadHeader sets the whole array: the ASCII form supplies six
        // values, and the remaining six have to be 0 afterwards.
        for (float& h : header) h = 7.0f;
        ASSERT_TRUE(reader.ReadHeader(header)) << name;
        const float expected[kGridHeaderFloats] = {3, 2, 1000.5f, 2000, 25, N, 0, 0, 0, 0, 0, 0};
        for (std::size_t i = 0; i < kGridHeaderFloats; ++i)
            EXPECT_EQ(header[i], expected[i]) << name << " header " << i;
        float cells[6] = {};
        // The two calls together take the six cells. The first ends one cell into the second row,
        // so a call needn't stop at the end of a row, and the next continues where it left off.
        EXPECT_EQ(reader.ReadCells(cells, 4), 4u) << name;
        EXPECT_EQ(reader.ReadCells(cells + 4, 2), 2u) << name;
        const float values[6] = {1, 2.5f, -3, 40, 5, N};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(cells[i], values[i]) << name << " cell " << i;
        EXPECT_EQ(reader.ReadCells(cells, 1), 0u) << name << ": nothing behind the last cell";
    }
}

TEST(GridFileReader, CountsTheCellsReadBeforeAWordThatIsNoNumberOrTheEnd) {
    TempDir dir;
    const std::string head =
        "ncols 3\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value -1\n";
    // A word counts only if all of it is a number: "3x" stops the count at 2, and "1,5" as the
    // first word gives 0. The cells before it are still delivered, which lets a caller work out
    // the row and column of the failure from the count.
    struct Case {
        const char* cells;
        std::size_t read;
    } cases[] = {{"1 2 3", 3}, {"1 2 3x", 2}, {"1 x 3", 1}, {"1 2", 2}, {"", 0}, {"1,5 2 3", 0}};
    for (const Case& c : cases) {
        dir.write("c.asc", head + c.cells + "\n");
        CFile f = CFile::Open(dir.file("c.asc"), "rb");
        ASSERT_TRUE(f);
        GridFileReader reader(f);
        float header[kGridHeaderFloats];
        ASSERT_TRUE(reader.ReadHeader(header));
        float cells[3] = {};
        EXPECT_EQ(reader.ReadCells(cells, 3), c.read) << "cells \"" << c.cells << "\"";
    }

    // A header value that is no number, and a header cut short.
    for (const char* text : {"ncols 3\nnrows two\n", "ncols 3\nnrows 1\nxllcorner 0\n"}) {
        dir.write("h.asc", text);
        CFile f = CFile::Open(dir.file("h.asc"), "rb");
        GridFileReader reader(f);
        float header[kGridHeaderFloats];
        EXPECT_FALSE(reader.ReadHeader(header)) << text;
    }

    // Binary: eleven header floats are no header; five cells of six are five.
    WriteBinary(dir.file("c.bin"), Header(3, 2, 0, 0, 1, N), Cells(5, 2));
    CFile f = CFile::Open(dir.file("c.bin"), "rb");
    GridFileReader reader(f);
    float header[kGridHeaderFloats];
    ASSERT_TRUE(reader.ReadHeader(header));
    float cells[6] = {};
    EXPECT_EQ(reader.ReadCells(cells, 6), 5u);
    // Opened anew, since the first handle has already been read to its end. The 44 bytes are
    // eleven floats of 4 bytes, one short of a header.
    CFile cut = CFile::Open(dir.file("c.bin"), "rb");
    std::vector<unsigned char> bytes(44);
    ASSERT_EQ(std::fread(bytes.data(), 1, 44, cut), 44u);
    dir.write("cut.bin", std::string(bytes.begin(), bytes.end()));
    CFile g = CFile::Open(dir.file("cut.bin"), "rb");
    GridFileReader cutReader(g);
    EXPECT_FALSE(cutReader.ReadHeader(header));
}

// ---- grid text formatted and parsed by several threads ----

namespace {

// Runs body at each thread count and restores the tests' count.
template <typename Body>
void AtThreadCounts(std::initializer_list<int> counts, Body body) {
    for (int threads : counts) {
        omp_set_num_threads(threads);
        body(threads);
    }
    // Set to the fixed number 4, whatever the count was at entry, so the code after a call doesn't
    // run with the last count of the list.
    omp_set_num_threads(4);
}

// A value per cell that shifts with every cell, a whole number below one
// million, so that "%g" prints it exactly and a lost or doubled word moves
// every later value.
float CellPattern(long index) { return static_cast<float>((index * 7919) % 1000000); }

// A basin of nrows x ncols cells, all in zone 1.
void BuildBasin(GridObject& o, int nrows, int ncols) {
    o.Build(gridtest::Filled(nrows, ncols, 1.0f));
}

// Reads the grid file into a new grid of the object and counts the cells
// that are not CellPattern of their index; -1 when nothing was read.
long CellsOffThePattern(GridObject& o, const std::string& file, int nrows, int ncols) {
    float** g = nullptr;
    o.ReadGrid(file, g, 0, true, false);
    if (g == nullptr) return -1;
    o.Own(g);
    long wrong = 0;
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c)
            if (g[r][c] != CellPattern(long(r - 1) * ncols + (c - 1))) ++wrong;
    return wrong;
}

// Gives the expected text for both kinds of grid: a float passed to "%g" is widened to double
// anyway, which doesn't change its value.
std::string FormatG(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

}  // namespace

// More rows than one block of formatted rows: every thread count writes
// the bytes "%g" gives, tab-separated, row after row.
TEST(AsciiGrid, RowsFormattedByManyThreadsAreWrittenInRowOrder) {
    TempDir dir;
    GridObject o(dir.file(""));
    const int nrows = 600, ncols = 7;
    BuildBasin(o, nrows, ncols);
    float** g = o.Grid(0.0f);
    std::string expected =
        "ncols\t7\nnrows\t600\nxllcorner\t1000\nyllcorner\t2000\ncellsize\t25\n"
        "nodata_value\t-9999\n";
    for (int r = 1; r <= nrows; ++r) {
        for (int c = 1; c <= ncols; ++c) {
            // Whole numbers, eighths, large and small values.
            const float v = c == 6   ? 1.5e7f + static_cast<float>(r) * 1024.0f
                            : c == 7 ? static_cast<float>(r) * 0.001f
                                     : static_cast<float>(r * 7 + c) / 8.0f - 100.0f;
            // Columns 1 to 5 step through eighths, for instance 8 / 8 - 100 = -99 in the first
            // cell and 9 / 8 - 100 = -98.875 beside it. Column 6 needs the exponent form of "%g",
            // so the words differ in length.
            g[r][c] = v;
            if (c > 1) expected += '\t';
            expected += FormatG(v);
        }
        expected += "\n";
    }
    double** d = o.dmatrix(1, nrows, 1, ncols);
    // Copies the six header lines: the first "-9999" followed by a line break is the nodata value,
    // and the 6 added covers these five characters and the break itself.
    std::string expectedDouble = expected.substr(0, expected.find("-9999\n") + 6);
    for (int r = 1; r <= nrows; ++r) {
        for (int c = 1; c <= ncols; ++c) {
            d[r][c] = r * 1.0e-3 + c * 1.0e5;
            if (c > 1) expectedDouble += '\t';
            expectedDouble += FormatG(d[r][c]);
        }
        expectedDouble += "\n";
    }
    // The same matrices are written at every thread count. That is possible because each cell lies
    // in zone 1, so the writers have nothing to set to nodata in them.
    AtThreadCounts({1, 3, 8}, [&](int threads) {
        o.WriteGrid("rows.asc", g, true);
        EXPECT_EQ(ReadFileText(dir.file("rows.asc")), expected) << threads << " threads";
        o.WriteDoubleGrid("rows.mit", d, true);
        EXPECT_EQ(ReadFileText(dir.file("rows.mit")), expectedDouble) << threads << " threads";
    });
    o.free_dmatrix(d, 1, nrows, 1, ncols);
    EXPECT_EQ(o.Out().str(), "");
}

// A device that takes nothing: the failed write of the rows is code 18,
// raised on the calling thread.
TEST(AsciiGrid, ARowThatCannotBeWrittenIsWriteError18) {
    {
        // On Linux /dev/full can be opened for writing, but writes to it fail as if the disk were
        // full. The inner block closes this trial handle before the test proper, and systems
        // without the device skip the test.
        CFile full = CFile::Open("/dev/full", "w");
        if (!full) GTEST_SKIP() << "/dev/full is not available";
    }
    GridObject o;
    BuildBasin(o, 600, 7);
    float** g = o.Grid(1.25f);
    AtThreadCounts({1, 8}, [&](int threads) {
        o.Out().str("");
        EXPECT_EQ(CodeOf([&] { o.WriteGrid("/dev/full", g, true); }), 18) << threads;
        EXPECT_EQ(o.Out().str(), "write error /dev/full ! (18)\n") << threads;
    });
}

// A file of some hundred kilobytes is shared among the threads; the words
// are read in any layout of white space, whatever the line breaks.
TEST(AsciiGrid, ReadByManyThreadsInAnyLayout) {
    TempDir dir;
    GridObject o("", dir.file(""));
    const int nrows = 300, ncols = 400;
    BuildBasin(o, nrows, ncols);
    const char* spaces[] = {" ", "\t", "\r\n", "  \n\t", "\n"};
    std::string text =
        "ncols 400\nnrows 300\nxllcorner 1000\nyllcorner 2000\ncellsize 25\n"
        "nodata_value -9999\n";
    // A line break after every 13th word and five kinds of white space in turn: the breaks have
    // nothing to do with the 400 columns, so the reader has to count words and not lines.
    for (long i = 0; i < long(nrows) * ncols; ++i) {
        text += FormatG(CellPattern(i));
        text += i % 13 == 12 ? "\n" : spaces[i % 5];
    }
    // Guards the purpose of the test: with a smaller file the cells might still be right without
    // the work ever being shared.
    ASSERT_GT(text.size(), 256u * 1024u) << "large enough to be shared among the threads";
    dir.write("layout.asc", text + "\n junk behind the last cell is never read\n");
    AtThreadCounts({1, 3, 8}, [&](int threads) {
        EXPECT_EQ(CellsOffThePattern(o, "layout.asc", nrows, ncols), 0) << threads << " threads";
    });
    EXPECT_EQ(o.Out().str(), "");
}

// A file larger than one piece of parsed text: words that straddle the
// joints of the pieces are read once and whole.
TEST(AsciiGrid, PiecesOfALargeFileJoinWithoutLosingAWord) {
    TempDir dir;
    GridObject o("", dir.file(""));
    const int nrows = 1400, ncols = 1000;
    BuildBasin(o, nrows, ncols);
    std::string text =
        "ncols 1000\nnrows 1400\nxllcorner 1000\nyllcorner 2000\ncellsize 25\n"
        "nodata_value -9999\n";
    // At most six digits and one separator per cell, plus room for the header, so the string
    // needn't grow while it is filled.
    text.reserve(std::size_t(nrows) * ncols * 7 + 200);
    // The words have one to six digits, so the joint between two pieces doesn't fall at a regular
    // place. The pattern repeats only after 1,000,000 cells; a word lost or doubled at a joint
    // therefore shifts all later cells away from their expected values.
    for (long i = 0; i < long(nrows) * ncols; ++i) {
        text += FormatG(CellPattern(i));
        text += (i + 1) % ncols == 0 ? '\n' : '\t';
    }
    ASSERT_GT(text.size(), std::size_t(9) << 20) << "more than one piece of 8 MB";
    dir.write("large.asc", text);
    AtThreadCounts({1, 8}, [&](int threads) {
        EXPECT_EQ(CellsOffThePattern(o, "large.asc", nrows, ncols), 0) << threads << " threads";
    });
}

// The failure reported is the one the rows read in order meet first,
// whichever thread parses it: the first word that is no number, or the
// first cell the file lacks.
TEST(AsciiGrid, ThePartsReportTheFirstBadCellInRowOrder) {
    TempDir dir;
    GridObject o("", dir.file(""));
    const int nrows = 300, ncols = 400;
    BuildBasin(o, nrows, ncols);
    const std::string head =
        "ncols 400\nnrows 300\nxllcorner 1000\nyllcorner 2000\ncellsize 25\n"
        "nodata_value -9999\n";
    // Writes the given number of cells, with "x" at index bad1 and "1,5" at bad2; -1 matches no
    // index and leaves the words sound. Indices run row by row from 0, so index 84056 = 210 x 400
    // + 56 is row 211, column 57.
    auto body = [&](long cells, long bad1, long bad2) {
        std::string text = head;
        for (long i = 0; i < cells; ++i) {
            text += i == bad1 ? "x" : i == bad2 ? "1,5" : FormatG(CellPattern(i));
            text += (i + 1) % ncols == 0 ? '\n' : ' ';
        }
        return text;
    };
    struct Case {
        const char* file;
        long cells, bad1, bad2;
        const char* where;
    } cases[] = {
        // Cell index 84056 is row 211, column 57; 115602 is row 290, column 3.
        {"words.asc", long(nrows) * ncols, 115602, 84056, "row 211, col 57"},
        {"word.asc", long(nrows) * ncols, 84056, -1, "row 211, col 57"},
        // 250 whole rows and 17 cells: the 18th cell of row 251 is missing.
        {"short.asc", 250L * ncols + 17, -1, -1, "row 251, col 18"},
    };
    // In the first case the later bad word is the "x" and the earlier one the "1,5". With 8
    // threads the later one may well be met first, yet the message must name the earlier one,
    // exactly as with a single thread.
    for (const Case& c : cases) {
        dir.write(c.file, body(c.cells, c.bad1, c.bad2));
        AtThreadCounts({1, 8}, [&](int threads) {
            o.Out().str("");
            float** g = o.Grid(0.0f);
            EXPECT_EQ(CodeOf([&] { o.ReadGrid(c.file, g, 0, false, false); }), 22) << c.file;
            EXPECT_EQ(o.Out().str(), "error reading grid " + dir.file(c.file) +
                                         " in ASCII-Format in " + c.where + "\n")
                << c.file << ", " << threads << " threads";
        });
    }
}

// Every form of number the C library reads is a cell value; a word of
// which it reads only a part is none.
TEST(AsciiGrid, NumberFormsOfTheCells) {
    TempDir dir;
    GridObject o("", dir.file(""));
    o.Build(gridtest::Filled(1, 12, 1.0f));
    dir.write("forms.asc",
              "ncols 12\nnrows 1\nxllcorner 1000\nyllcorner 2000\ncellsize 25\n"
              "nodata_value -9999\n"
              "+5 0x10 -.5 5. 007 2.5E2 1e39 -inf 1.17549435e-38 1e-45 0.1 nan\n");
    float** g = nullptr;
    o.ReadGrid("forms.asc", g, 0, true, false);
    ASSERT_NE(g, nullptr);
    o.Own(g);
    // Prefix 0x is read as hexadecimal, whereas leading zeros don't make a number octal: 007 is 7.
    // A value beyond the range of float is no error: 1e39 becomes infinity, and 1e-45 is rounded
    // to the nearest subnormal.
    const float expected[] = {5,
                              16,
                              -0.5f,
                              5,
                              7,
                              250,
                              HUGE_VALF,
                              -HUGE_VALF,
                              1.17549435e-38f,  // the smallest normal float
                              1.40129846e-45f,  // rounds to the smallest subnormal
                              0.1f};
    for (int c = 1; c <= 11; ++c) EXPECT_EQ(g[1][c], expected[c - 1]) << "column " << c;
    // Checked apart from the others, because NaN compares unequal even to itself.
    EXPECT_TRUE(std::isnan(g[1][12]));

    // In some of these words the C library would accept a beginning, such as 1 in "1e", 0 in "0x"
    // or 1.5 in "1.5.2"; in others, such as "--1" or ".", nothing at all. Either way the cell is
    // refused, and as two sound cells stand before it, the message has to name column 3.
    for (const char* word : {"1,5", "1e", "--1", "0x", ".", "-", "5f", "1.5.2"}) {
        dir.write("bad.asc",
                  std::string("ncols 12\nnrows 1\nxllcorner 1000\nyllcorner 2000\ncellsize 25\n"
                              "nodata_value -9999\n1 2 ") +
                      word + " 4 5 6 7 8 9 10 11 12\n");
        o.Out().str("");
        float** h = o.Grid(0.0f);
        EXPECT_EQ(CodeOf([&] { o.ReadGrid("bad.asc", h, 0, false, false); }), 22) << word;
        EXPECT_NE(o.Out().str().find("in row 1, col 3"), std::string::npos) << word;
    }
}
