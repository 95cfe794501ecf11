/*
 * Tests how a model trades grids and zone statistics with an external program through files. The
 * first group writes control-file text, lets ReadExternalCoupling parse it and checks the
 * resulting settings or the error code and message. The second group builds on the same set-up
 * with directories, registered grids and a statistic descriptor. There ResolveExternalNames must
 * bind the names from the control file to grids and descriptors before anything is read or
 * written. After that, announced grids come in through ReadExternalGrids, while each model step is
 * accumulated and WriteExternalOutput empties the interval into files, with a semaphore file as
 * the last one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "grid_fixture.h"
#include "setup/defltuzr.h"
#include "setup_fixture.h"

using namespace setup_test;

namespace {

// A set-up object of a 4 x 5 model grid whose control file holds `text`.
struct CouplingSetup {
    // Declared first and so destroyed last: the files outlive the object that was given their
    // path. For the same reason the stream and the table below precede `ini`, which is built on
    // both.
    TempDir dir;
    std::ostringstream out;
    std::vector<GridTableEntry> table = FreshTable();
    std::unique_ptr<defaultini> ini;
    // Starts at -1 so that a 0 seen by a test must have been stored by the constructor of
    // defaultini.
    int status = -1;

    // The object is built in the body, not in the initializer list, because `status` is declared
    // after `ini`: its -1 would otherwise be stored after the constructor had reported its result.
    explicit CouplingSetup(const std::string& text) {
        const std::string file = dir.write("basin.ctl.$$$", text);
        ini = std::make_unique<defaultini>(status, out, file, 1, table.data());
        // The control texts carry no grid size, so it is set by hand before Read(), which
        // allocates the accumulators.
        ini->nrows = 4;
        ini->ncols = 5;
        ini->nodata_value = -9999;
    }
    // Runs while the table and the stream still exist. One test has already called FreeMemory by
    // then, so a second call must do no harm.
    ~CouplingSetup() { ini->FreeMemory(); }
    // Turns the outcome into a number that a test can compare: 0 after a complete read, otherwise
    // the code of the refusal, such as 10, 17 or 21.
    int Read() {
        return CodeOf([&] { ini->ReadExternalCoupling(); });
    }
};

// Values are followed by remarks, and list entries do not keep to lines: the second read grid
// starts on the line of the first, and two write grids share a line. The words after the last read
// entry must be dropped, or the count 3 on the next line would be missed.
const char kFullSection[] =
    "[model_time]\n0\n"
    "[ExternalCoupling]\n"
    "1   coupling on\n"
    "/x/sem.in\n"
    "250 ms\n"
    "H   (hourly)\n"
    "60\n"
    "2\n"
    "ext/gw.asc GWTableExtern 1 0 ext/rain.asc\n"
    "precipitation 0 1 words after the last entry\n"
    "3\n"
    "out/a.grd soil_moisture Mean\n"
    "out/b.grd soil_moisture SumTotal_DM out/c.grd temperature Current\n"
    "1\n"
    "out/s.txt temperature_statistic Sum\n"
    "sem.out\n"
    "ready\n"
    "[after]\n";

}  // namespace

// In the third text an X stands where the semaphore name would come. The result is still 0, so
// reading ends at mode 0 and what follows does not matter.
TEST(CouplingSettings, AbsentSectionOrModeZeroMeanNoCoupling) {
    for (const char* text :
         {"[model_time]\n0\n", "[ExternalCoupling]\n0\n", "[ExternalCoupling]\n0\nX\n"}) {
        CouplingSetup s(text);
        ASSERT_EQ(s.status, 0);
        EXPECT_EQ(s.Read(), 0) << text << s.out.str();
        EXPECT_EQ(s.ini->couplingMode, 0) << text;
        EXPECT_FALSE(s.ini->IsCouplingActive()) << text;
        EXPECT_NE(s.ini->controlStream, nullptr) << "left open for the last set-up step";
        // The defaults of the constructor stand.
        EXPECT_EQ(s.ini->GetWaitInterval(), 100);
        EXPECT_EQ(s.ini->GetCouplingMode(), 'I');
        EXPECT_TRUE(s.ini->externalWriteGrids.empty());
    }
}

// Each expected value is a piece of kFullSection without its remark: "250 ms" gives 250 and "H
// (hourly)" gives the single letter H.
TEST(CouplingSettings, FullSectionThroughTheAccessors) {
    CouplingSetup s(kFullSection);
    ASSERT_EQ(s.Read(), 0) << s.out.str();
    defaultini& d = *s.ini;
    EXPECT_TRUE(d.IsCouplingActive());
    EXPECT_EQ(d.GetSemaphoreFile(), "/x/sem.in");
    EXPECT_EQ(d.GetWaitInterval(), 250);
    EXPECT_EQ(d.GetCouplingMode(), 'H');
    EXPECT_EQ(d.GetExternalTimeStep(), 60);
    EXPECT_EQ(d.GetSemaphoreOutFile(), "sem.out");
    EXPECT_EQ(d.GetSemaphoreContent(), "ready");
    EXPECT_TRUE(d.IsGroundwaterTableExternal());

    // The two entries that share a line must come apart at the fourth word: file, entity, fill
    // code, rename code, then the next file name.
    ASSERT_EQ(d.externalReadGrids.size(), 2u);
    EXPECT_EQ(d.externalReadGrids[0].fileName, "ext/gw.asc");
    EXPECT_EQ(d.externalReadGrids[0].entity, "GWTableExtern");
    EXPECT_EQ(d.externalReadGrids[0].fillCode, 1);
    EXPECT_EQ(d.externalReadGrids[0].renameCode, 0);
    EXPECT_EQ(d.externalReadGrids[1].fileName, "ext/rain.asc");
    EXPECT_EQ(d.externalReadGrids[1].entity, "precipitation");
    EXPECT_EQ(d.externalReadGrids[1].fillCode, 0);
    EXPECT_EQ(d.externalReadGrids[1].renameCode, 1);

    ASSERT_EQ(d.externalWriteGrids.size(), 3u);
    EXPECT_EQ(d.externalWriteGrids[0].writeCode, "Mean");
    EXPECT_EQ(d.externalWriteGrids[1].fileName, "out/b.grd");
    EXPECT_EQ(d.externalWriteGrids[1].writeCode, "SumTotal_DM");
    EXPECT_EQ(d.externalWriteGrids[2].entity, "temperature");
    EXPECT_EQ(d.externalWriteGrids[2].writeCode, "Current");
    // Mean and the sums need a grid that collects values between two outputs. Current is written
    // from the model grid as it stands and therefore has no accumulator.
    EXPECT_NE(d.externalWriteGrids[0].accumulator, nullptr);
    EXPECT_NE(d.externalWriteGrids[1].accumulator, nullptr) << "SumTotal_DM sums like SumTotal";
    EXPECT_EQ(d.externalWriteGrids[2].accumulator, nullptr);
    // Grids are indexed from 1, so [4][5] is the last cell of the 4 x 5 grid. A fresh accumulator
    // has to start at zero, or the first sum would be wrong.
    EXPECT_EQ(d.externalWriteGrids[0].accumulator[4][5], 0.0f);

    ASSERT_EQ(d.externalStats.size(), 1u);
    EXPECT_EQ(d.externalStats[0].fileName, "out/s.txt");
    EXPECT_EQ(d.externalStats[0].entity, "temperature_statistic");
    EXPECT_EQ(d.externalStats[0].writeCode, "Sum");

    // Freed here by hand to see the lists and the semaphore name emptied; the destructor of the
    // set-up then frees once more.
    d.FreeMemory();
    EXPECT_TRUE(d.externalWriteGrids.empty());
    EXPECT_TRUE(d.externalReadGrids.empty());
    EXPECT_TRUE(d.GetSemaphoreFile().empty());
}

// An entry with the name in lower case is still accepted as an ordinary read grid, hence the
// result 0, but it does not switch on the external groundwater table. The two zeros after it are
// empty write and statistics lists.
TEST(CouplingSettings, GroundwaterTableNameIsCaseSensitive) {
    CouplingSetup s(
        "[ExternalCoupling]\n1\nsem\n1\nD\n15\n1\ngw.asc gwtableextern 0 2\n0\n0\nout\nx\n");
    ASSERT_EQ(s.Read(), 0) << s.out.str();
    EXPECT_FALSE(s.ini->IsGroundwaterTableExternal());
    EXPECT_EQ(s.ini->GetCouplingMode(), 'D');
    EXPECT_TRUE(s.ini->externalWriteGrids.empty());
}

TEST(CouplingSettings, RefusedValues) {
    // `head` stops just before the mode letter and `mode` just before the number of read grids, so
    // each case continues with the value it wants to spoil.
    const std::string head = "[ExternalCoupling]\n1\nsem.in\n100\n";
    const std::string mode = head + "M\n60\n";
    // Both words are one character over their limit: 1201 against 1200 for a file name, 50 against
    // 49 for a write code.
    const std::string longName(1201, 'n');
    const std::string longCode(50, 'c');
    struct Case {
        std::string text;
        int code;
        std::string message;
    };
    // Code 10 stands for a wrong mode letter or a list entry with missing words, 17 for an
    // overlong word, text in place of a number, or a missing last line. The mode letter must be
    // the very first character and a capital, so both " I" and "i" are refused.
    const Case cases[] = {
        {head + "X\n60\n0\n0\n0\nout\nok\n", 10,
         "\n-----------------error------------\nerror reading Coupling Mode (I, H, D, M or Y) "
         "for external gw table grid defaults\npossible reason: parameter missing or a linefeed "
         "\nbefore the end of the parameter block\n"},
        {head + " I\n60\n0\n0\n0\nout\nok\n", 10, "error reading Coupling Mode"},
        {head + "i\n60\n0\n0\n0\nout\nok\n", 10, "error reading Coupling Mode"},
        {mode + "2\na.asc gw 1 0\nb.asc rain 1\n", 10,
         "\n-----------------error------------\nerror reading external (read) grid "
         "name/entity/fill code/rename code defaults\npossible reason:"},
        {mode + "0\n2\na.grd soil Sum\nb.grd\n", 10,
         "error reading external (write) grid name/entity/Writecodedefaults\npossible reason:"},
        {mode + "0\n0\n1\ns.txt stat\n", 10,
         "error reading external (write) Statfile name/entity/writecodedefaults\n"},
        {mode + "0\n1\na.grd soil " + longCode + "\n0\nout\nok\n", 17,
         "word longer than 49 characters"},
        {mode + "0\n0\n1\ns.txt stat " + longCode + "\nout\nok\n", 17,
         "word longer than 49 characters"},
        {"[ExternalCoupling]\n1\n" + longName + "\n", 17, "word longer than 1200 characters"},
        {mode + "1\n" + longName + " gw 0 0\n", 17, "word longer than 1200 characters"},
        {"[ExternalCoupling]\n1\nsem.in\nsoon\n", 17,
         "wait interval for scanning for external grids defaultsnot found!"},
        {"[ExternalCoupling]\nyes\n", 17, "Coupling mode defaultsnot found!"},
        {mode + "0\n0\n0\nout\n", 17,
         "semaphore Content for informing the external model defaultsnot found!"},
    };
    for (const Case& c : cases) {
        CouplingSetup s(c.text);
        EXPECT_EQ(s.Read(), c.code) << c.text;
        // Several cases give just a part of the message, so it is searched for within the output
        // instead of compared as a whole.
        EXPECT_NE(s.out.str().find(c.message), std::string::npos) << c.text << "\n--\n"
                                                                  << s.out.str();
    }
}

TEST(CouplingSettings, ControlFileThatCannotBeOpenedIs21) {
    // The constructor gets a file that exists; the path is changed afterwards, so that the failure
    // arises in ReadExternalCoupling and not during construction.
    CouplingSetup s("");
    s.ini->controlFile = s.dir.file("missing.$$$");
    EXPECT_EQ(s.Read(), 21);
    // Compares from the message to the end of the output, so nothing may be printed after it.
    EXPECT_EQ(s.out.str().substr(s.out.str().find("error opening")),
              "error opening " + s.dir.file("missing.$$$") + "\n");
}

// --- the exchange on a temporary directory ---

namespace {

namespace fs = std::filesystem;

// The order matters, as tests address entries by index: write grid 3 is the temperature and
// statistic 2 is now.txt. The rename codes 0, 1 and 2 cover a file that is removed, renamed or
// kept. rain.asc and keep.asc go to the same grid, which shows the order of reading.
const char kExchangeSection[] =
    "[ExternalCoupling]\n1\nsem.in\n100\nI\n60\n"
    "3\ngw.asc GWTableExtern 0 0\nrain.asc precipitation 0 1\nkeep.asc precipitation 0 2\n"
    "4\na.grd soil_moisture Mean\ns.grd soil_moisture Sum\nb.grd soil_moisture SumTotal_DM\n"
    "t.grd temperature Current\n"
    "3\nsum.txt soil_moisture Sum\nmean.txt soil_moisture Mean\nnow.txt soil_moisture Current\n"
    "sem.out\nready\n";

constexpr float N = gridtest::kNodata;

// Zones 1 and 2 of a 4 x 5 grid; column 5 of row 1 and the whole of row 4
// lie outside the basin.
const gridtest::Rows kZones = {{1, 1, 2, 2, N}, {1, 1, 2, 2, 2}, {1, 1, 1, 2, 2}, {N, N, N, N, N}};

// A 4 x 5 ASCII grid of cells of 25 from (1000, 2000): `value` + 10 (row - 1)
// + (column - 1).
std::string AsciiGrid(float value) {
    gridtest::Rows rows = gridtest::Filled(4, 5, 0);
    // No two cells are equal, so swapped or shifted rows and columns are noticed. With 300 as the
    // start, row 2, column 3 holds 300 + 10 + 2 = 312.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c) rows[r][c] = value + static_cast<float>(r * 10 + c);
    return gridtest::AsciiGridText(rows, 1000, 2000, 25);
}

// The 20 cell values of an ASCII grid file, row by row.
std::vector<float> CellsOf(const std::string& path) {
    std::istringstream in(ReadFileText(path));
    std::string word;
    // Skips the header, six lines of a keyword and a number each. The loop below then reads to the
    // end, so surplus or lacking cells change the length and fail the comparison.
    for (int i = 0; i < 12; ++i) in >> word;
    std::vector<float> cells;
    float v = 0;
    while (in >> v) cells.push_back(v);
    return cells;
}

// Basin cells hold `value`, the others nodata.
std::vector<float> BasinFilled(float value) {
    std::vector<float> cells;
    // The exact comparison of floats is sound because the outside cells of kZones were set from
    // the same constant N.
    for (const auto& row : kZones)
        for (float z : row) cells.push_back(z == N ? N : value);
    return cells;
}

std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    // A directory is listed in no particular order, so the names are sorted before tests compare
    // them or pick one by index.
    std::sort(names.begin(), names.end());
    return names;
}

// Adds to the parsed settings what an exchange needs: two directories, model grids in the table
// and one usable statistic. Names are left unresolved, so each test calls ResolveExternalNames
// itself and can watch it fail.
struct Exchange : CouplingSetup {
    // Both paths end in a slash, so a file name can be appended directly.
    std::string in, outDir;
    float** soil = nullptr;
    float** temperature = nullptr;
    float** groundwater = nullptr;
    float** rain = nullptr;
    std::string description = "soil moisture_submodel:soil_model";
    double rowValues[4] = {0, 0, 0, 0};  // zones 1 and 2, then the total
    int64_t zoneCodes[4] = {0, 1, 2, 0};
    // Just the middle descriptor is filled in below, so the search has to pass over an empty one
    // to find it.
    std::vector<StatisticDescriptor> descriptors = std::vector<StatisticDescriptor>(3);

    explicit Exchange(const std::string& text = kExchangeSection) : CouplingSetup(text) {
        in = dir.file("in/");
        outDir = dir.file("out/");
        fs::create_directory(in);
        fs::create_directory(outDir);
        defaultini& d = *ini;
        d.xllcorner = 1000;
        d.yllcorner = 2000;
        d.cellsize = 25;
        d.zoneCount = 2;
        d.writeAsciiGrids = true;
        d.initialStateDirectory = in;
        d.defaultOutputDirectory = outDir;
        // A fatal ASSERT returns from the function and cannot be used in a constructor, hence
        // EXPECT.
        EXPECT_EQ(Read(), 0) << this->out.str();
        gridtest::CopyRows(Register(1, "[zone_grid]", 0), 4, 5, kZones);
        soil = Register(2, "soil_moisture", 0);
        temperature = Register(3, "temperature", 0);
        groundwater = Register(4, "GWTableExtern", 0);
        rain = Register(5, "precipitation", 0);
        d.setupGridCount = 3;
        // Unlike the soil grid, the temperature differs between cells, e.g. 2 + 2 = 4 in row 2,
        // column 2, so a test can tell whether the right cell was written.
        for (int r = 1; r <= 4; ++r)
            for (int c = 1; c <= 5; ++c) temperature[r][c] = static_cast<float>(r + c);
        // Two zones and the total make three columns, stored in rowValues[1] to [3]; element 0 is
        // unused.
        descriptors[1].columnCount = 3;
        descriptors[1].rowValues = rowValues;
        descriptors[1].descriptionText = &description;
        descriptors[1].zoneCodes = zoneCodes;
    }
    // Puts a new 1-based 4 x 5 grid into table slot `p` and returns the same pointer. Tests can
    // thus change the model state directly and check by address which grid a name was resolved to.
    float** Register(int p, const std::string& name, float value) {
        float** m = ini->matrix(1, 4, 1, 5);
        for (int r = 1; r <= 4; ++r)
            for (int c = 1; c <= 5; ++c) m[r][c] = value;
        table[std::size_t(p)].data = m;
        table[std::size_t(p)].internalName = name;
        return m;
    }
    // One step: every basin cell of the soil grid and both zone values.
    void Step(float soilValue, double zone1, double zone2) {
        // Cells outside the basin get the value too. The outputs are expected to hold nodata
        // there, so the writer must mask them by the zone grid.
        for (int r = 1; r <= 4; ++r)
            for (int c = 1; c <= 5; ++c) soil[r][c] = soilValue;
        rowValues[1] = zone1;
        rowValues[2] = zone2;
        rowValues[3] = (zone1 + zone2) / 2;
        // Called last, since it adds up whatever the grids and zone values hold at that moment.
        ini->AccumulateExternalOutput();
    }
};

}  // namespace

TEST(CouplingExchange, ResolvesNamesOrRefusesWith1004) {
    {
        Exchange x;
        ASSERT_EQ(CodeOf([&] { x.ini->ResolveExternalNames(x.descriptors.data(), 3); }), 0)
            << x.out.str();
        // Equal addresses mean that the exchange works on the model grids themselves and not on
        // copies.
        EXPECT_EQ(x.ini->externalReadGrids[0].target, x.groundwater);
        EXPECT_EQ(x.ini->externalReadGrids[2].target, x.rain);
        EXPECT_EQ(x.ini->externalWriteGrids[0].source, x.soil);
        EXPECT_EQ(x.ini->externalWriteGrids[3].source, x.temperature);
        EXPECT_EQ(x.ini->externalStats[0].descriptor, &x.descriptors[1])
            << "found with its blanks read as \"_\"";
        // Two of the three columns count; the total is left out and gets no line in the statistics
        // files.
        EXPECT_EQ(x.ini->externalStats[0].valueCount, 2u);
    }
    struct Case {
        std::string text;
        std::string message;
    };
    // Each case spoils one of the three lists: a name in the wrong case, a grid that is not
    // registered, and a statistic whose beginning fits but whose whole name does not occur in the
    // description.
    const Case cases[] = {
        {"[ExternalCoupling]\n1\ns\n1\nI\n1\n1\nx.asc Soil_Moisture 0 0\n0\n0\no\nc\n",
         "\n-----------------error------------\nerror looking for internal grid to read from "
         "x.asc, with internal name \"Soil_Moisture\"\npossible reason: internal name of the "
         "grid is wrong (case sensitive!)\n"},
        {"[ExternalCoupling]\n1\ns\n1\nI\n1\n0\n1\ny.grd snow Sum\n0\no\nc\n",
         "\n-----------------error------------\nerror looking for internal grid to write to "
         "y.grd with internal name \"snow\"\npossible reason: internal name of the grid is "
         "wrong (case sensitive!)\n"},
        {"[ExternalCoupling]\n1\ns\n1\nI\n1\n0\n0\n1\nz.txt soil_moisture_submodel:snow Sum\no\n"
         "c\n",
         "\n-----------------error------------\nerror looking for zozanl statistic with internal "
         "name \"soil_moisture_submodel:snow\"\npossible reason: name of the statistic entity is "
         "wrong (case sensitive!)\n"},
    };
    for (const Case& c : cases) {
        Exchange x(c.text);
        EXPECT_EQ(CodeOf([&] { x.ini->ResolveExternalNames(x.descriptors.data(), 3); }), 1004);
        EXPECT_NE(x.out.str().find(c.message), std::string::npos) << x.out.str();
    }
}

TEST(CouplingExchange, ReadsTheAnnouncedGridsAndDisposesOfTheirFiles) {
    Exchange x;
    ASSERT_EQ(CodeOf([&] { x.ini->ResolveExternalNames(x.descriptors.data(), 3); }), 0);
    x.dir.write("in/gw.asc", AsciiGrid(100));
    x.dir.write("in/rain.asc", AsciiGrid(200));
    x.dir.write("in/keep.asc", AsciiGrid(300));
    // Written after the grids, as the semaphore announces that they are complete.
    x.dir.write("in/sem.in", "go\n");
    ASSERT_EQ(CodeOf([&] { x.ini->ReadExternalGrids(2000, 5, 6, 7); }), 0) << x.out.str();
    EXPECT_EQ(x.groundwater[1][1], 100);
    // 100 + 30 + 4 = 134. Row 4 lies outside the basin, so with fill code 0 the cells are taken
    // over as they are in the file.
    EXPECT_EQ(x.groundwater[4][5], 134);
    EXPECT_EQ(x.rain[2][3], 312) << "keep.asc is read last into the same grid";
    EXPECT_NE(x.out.str().find("reading " + x.in + "gw.asc for defaults...\n"), std::string::npos);

    // gw.asc removed, rain.asc renamed with the date, keep.asc kept, the
    // semaphore removed.
    const std::vector<std::string> files = FilesIn(x.in);
    ASSERT_EQ(files.size(), 2u) << testing::PrintToString(files);
    EXPECT_EQ(files[0], "keep.asc");
    // Only the start of the name is compared, with month, day and hour padded to two digits; rfind
    // from position 0 tests for a prefix.
    EXPECT_EQ(files[1].rfind("rain.asc_2000_05_06_07_", 0), 0u) << files[1];

    // Without a semaphore file the exchange fails.
    x.dir.write("in/gw.asc", AsciiGrid(1));
    // With these two and the kept keep.asc every grid file is present again, so the missing
    // semaphore alone accounts for the 1001.
    x.dir.write("in/rain.asc", AsciiGrid(2));
    EXPECT_EQ(CodeOf([&] { x.ini->ReadExternalGrids(2000, 5, 6, 8); }), 1001);
}

TEST(CouplingExchange, NeverReadsThroughALink) {
    Exchange x;
    ASSERT_EQ(CodeOf([&] { x.ini->ResolveExternalNames(x.descriptors.data(), 3); }), 0);
    const std::string elsewhere = x.dir.write("elsewhere.asc", AsciiGrid(5));
    // The link leads to a valid grid, so the refusal is due to the link and not to the content.
    // Had it been followed, cell [1][1] would hold 5 instead of 0.
    fs::create_symlink(elsewhere, x.in + "gw.asc");
    x.dir.write("in/sem.in", "go\n");
    EXPECT_EQ(CodeOf([&] { x.ini->ReadExternalGrids(2000, 1, 1, 0); }), 1001);
    EXPECT_NE(x.out.str().find("Fehler beim Einlesen von externem Grid " + x.in + "gw.asc"),
              std::string::npos);
    EXPECT_EQ(x.groundwater[1][1], 0);
    EXPECT_TRUE(fs::exists(elsewhere));
    // The semaphore may go only after the grids were read; here the first one fails, so it has to
    // remain.
    EXPECT_TRUE(fs::exists(x.in + "sem.in")) << "nothing announced was taken";
}

TEST(CouplingExchange, AccumulatesEachStepOnceAndWritesTheOutputs) {
    Exchange x;
    ASSERT_EQ(CodeOf([&] { x.ini->ResolveExternalNames(x.descriptors.data(), 3); }), 0);
    x.Step(1, 10, 20);
    x.Step(3, 30, 40);
    // Two, although several grids and statistics were updated in each step: the count belongs to
    // the interval and serves as the divisor of the means.
    EXPECT_EQ(x.ini->exchangeStepCount, 2);
    // Day, month and year come first, then the flags for the end of a day, a month and a year. The
    // letters D and M in SumTotal_DM ask for the dated copies checked below.
    ASSERT_EQ(CodeOf([&] { x.ini->WriteExternalOutput(31, 5, 2000, true, true, false); }), 0)
        << x.out.str();
    EXPECT_EQ(x.ini->exchangeStepCount, 0);

    const std::string o = x.outDir;
    EXPECT_EQ(CellsOf(o + "a.grd"), BasinFilled(2)) << "mean of 1 and 3";
    EXPECT_EQ(CellsOf(o + "s.grd"), BasinFilled(4));
    EXPECT_EQ(CellsOf(o + "b.grd"), BasinFilled(4));
    EXPECT_EQ(CellsOf(o + "SumTotal_EndOf_Day_2000_05_31_b.grd"), BasinFilled(4));
    EXPECT_EQ(CellsOf(o + "SumTotal_EndOf_Month_2000_05_b.grd"), BasinFilled(4));
    // Index 6 is the seventh value: five cells of row 1, then the second of row 2.
    EXPECT_EQ(CellsOf(o + "t.grd")[6], 2 + 2) << "the current temperature of row 2, column 2";
    // Zone 1 received 10 and 30, zone 2 received 20 and 40. That gives sums of 40 and 60, means of
    // 20 and 30, and 30 and 40 as the latest values.
    EXPECT_EQ(ReadFileText(o + "sum.txt"),
              "soil moisture_submodel:soil_model; 2 zones\n1\t40\n2\t60\n");
    EXPECT_EQ(ReadFileText(o + "mean.txt"),
              "soil moisture_submodel:soil_model; 2 zones\n1\t20\n2\t30\n");
    EXPECT_EQ(ReadFileText(o + "now.txt"),
              "soil moisture_submodel:soil_model; 2 zones\n1\t30\n2\t40\n");
    EXPECT_EQ(ReadFileText(o + "sem.out"), "ready\n");
    // Nothing else, in particular no temporary file, is left behind.
    EXPECT_EQ(FilesIn(o), (std::vector<std::string>{"SumTotal_EndOf_Day_2000_05_31_b.grd",
                                                    "SumTotal_EndOf_Month_2000_05_b.grd", "a.grd",
                                                    "b.grd", "mean.txt", "now.txt", "s.grd",
                                                    "sem.out", "sum.txt", "t.grd"}));

    // The next interval starts afresh, but the running sum goes on; a year
    // end asks for no copy of a code without "Y".
    x.Step(5, 50, 60);
    ASSERT_EQ(CodeOf([&] { x.ini->WriteExternalOutput(31, 12, 2000, true, true, true); }), 0);
    EXPECT_EQ(CellsOf(o + "a.grd"), BasinFilled(5));
    EXPECT_EQ(CellsOf(o + "s.grd"), BasinFilled(5));
    // The earlier total of 4 plus the new 5. Sum and Mean were reset by the previous output and
    // show 5 alone.
    EXPECT_EQ(CellsOf(o + "b.grd"), BasinFilled(9));
    EXPECT_EQ(ReadFileText(o + "sum.txt"),
              "soil moisture_submodel:soil_model; 2 zones\n1\t50\n2\t60\n");
    EXPECT_EQ(ReadFileText(o + "mean.txt"),
              "soil moisture_submodel:soil_model; 2 zones\n1\t50\n2\t60\n");
    EXPECT_FALSE(fs::exists(o + "SumTotal_EndOf_Year_2000_b.grd"));
    EXPECT_TRUE(fs::exists(o + "SumTotal_EndOf_Month_2000_12_b.grd"));
}

TEST(CouplingExchange, LongDescriptionsAreShortened) {
    Exchange x;
    // 60 + 15 + 60 = 135 characters, so the header is cut to the first 100 and "...". The entity
    // stands in the middle, which shows that it is searched for within the description and need
    // not begin it.
    x.description = std::string(60, 'a') + " soil_moisture " + std::string(60, 'b');
    ASSERT_EQ(CodeOf([&] { x.ini->ResolveExternalNames(x.descriptors.data(), 3); }), 0);
    x.Step(1, 1, 2);
    ASSERT_EQ(CodeOf([&] { x.ini->WriteExternalOutput(1, 1, 2001, false, false, false); }), 0);
    EXPECT_EQ(ReadFileText(x.outDir + "now.txt"),
              x.description.substr(0, 100) + "...; 2 Gebiete\n1\t1\n2\t2\n");
}

// With a step count of 0 there is nothing to divide by, so grid and statistics must give nodata.
TEST(CouplingExchange, MeanWithoutAnyStepIsNodata) {
    Exchange x;
    ASSERT_EQ(CodeOf([&] { x.ini->ResolveExternalNames(x.descriptors.data(), 3); }), 0);
    ASSERT_EQ(CodeOf([&] { x.ini->WriteExternalOutput(1, 1, 2001, false, false, false); }), 0);
    EXPECT_EQ(CellsOf(x.outDir + "a.grd"), BasinFilled(N));
    EXPECT_EQ(ReadFileText(x.outDir + "mean.txt"),
              "soil moisture_submodel:soil_model; 2 zones\n1\t-9999\n2\t-9999\n");
}

TEST(CouplingExchange, OutputsReplaceLinksAndTheSemaphoreComesLast) {
    Exchange x;
    ASSERT_EQ(CodeOf([&] { x.ini->ResolveExternalNames(x.descriptors.data(), 3); }), 0);
    const std::string victim = x.dir.write("victim.txt", "keep");
    fs::create_symlink(victim, x.outDir + "a.grd");
    fs::create_symlink(victim, x.outDir + "sum.txt");
    // A statistics file that cannot be written stops the output before the
    // semaphore exists.
    x.ini->externalStats[2].fileName = "missing/now.txt";
    // The grids and the first two statistics are written before the bad path is reached, so a.grd
    // and sum.txt already replace their links when the call fails with 26.
    x.Step(2, 1, 1);
    EXPECT_EQ(CodeOf([&] { x.ini->WriteExternalOutput(1, 1, 2001, false, false, false); }), 26);
    EXPECT_EQ(ReadFileText(victim), "keep");
    EXPECT_FALSE(fs::is_symlink(x.outDir + "a.grd"));
    EXPECT_EQ(CellsOf(x.outDir + "a.grd"), BasinFilled(2));
    EXPECT_FALSE(fs::is_symlink(x.outDir + "sum.txt"));
    // A reader waiting for the semaphore must not be told of an incomplete set of files.
    EXPECT_FALSE(fs::exists(x.outDir + "sem.out"));

    // With the path restored the same call succeeds over the files left by the failed attempt, and
    // now the semaphore appears.
    x.ini->externalStats[2].fileName = "now.txt";
    EXPECT_EQ(CodeOf([&] { x.ini->WriteExternalOutput(1, 1, 2001, false, false, false); }), 0);
    EXPECT_EQ(ReadFileText(x.outDir + "sem.out"), "ready\n");
    EXPECT_EQ(ReadFileText(victim), "keep");
}
