/*
 * Drives an interpolated weather variable through its life: the constructor parses a control-file
 * section, registers a result grid in the grid table and makes the start record current;
 * ReadNextRecord then moves through the data and InterpolateStep works on the current record.
 * Tests build a Basin, write input files into its directory, call Build, and compare fields, the
 * raised code and the captured messages. Basin owns the grid table, settings and output stream
 * that the variable works with, so it has to outlive the variable. Settings and files come before
 * Build, because construction already looks for the start date.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/errorcode.h"
#include "framework/gridtable.h"
#include "grid_fixture.h"
#include "meteo/meteoint.h"
#include "meteo/methods.h"
#include "testutil.h"

namespace {

// The grids are addressed from 1, so valid cells are [1..4][1..5] and arrays with an entry per row
// need kRows + 1 elements.
constexpr int kRows = 4;
constexpr int kCols = 5;

// Takes the date from the largest unit down, while ModelDate is initialised hour first; the swap
// happens here once so that the tests can write dates in reading order.
ModelDate At(int64_t year, int64_t month, int64_t day, int64_t hour) {
    return ModelDate{hour, day, month, year};
}

// Three stations, hourly, with values beyond the nodata magnitude 9999.
const char kHourly[] =
    "hourly temperature, three stations\n"
    "YY MM DD HH 500 800 1200\n"
    "YY MM DD HH 100 200 300\n"
    "YY MM DD HH 100 150 300\n"
    "YY MM DD HH s1 s2 s3\n"
    "2003 1 1 0 1 2 3\n"
    "2003 1 1 1 5 5 5\n"
    "2003 1 1 2 -1 10000 4.5\n"
    "2003 1 1 3 0 0 -99999\n"
    "2003 1 1 4 7 8 9\n";

// The same stations, daily, behind two additional columns.
const char kDaily[] =
    "daily precipitation\n"
    "YY MM DD HH id q 500 800 1200\n"
    "YY MM DD HH id q 100 200 300\n"
    "YY MM DD HH id q 100 150 300\n"
    "YY MM DD HH id q s1 s2 s3\n"
    "2002 12 31 24 x 1 9 9 9\n"
    "2003 1 1 24 x 1 0 0 0\n"
    "2003 1 2 24 x 1 2.5 -10000 0\n"
    "2003 1 3 24 x 1 -10000 -10000 -10000\n"
    "2003 1 4 24 x 1 1 2 3\n";

// Four stations near the cells of the fixture (once its coordinates are
// set by StationCoordinates) with values that 32-bit floats do not hold
// exactly; hour 3 has one value three times and a missing one, hour 4 none.
const char kDecimals[] =
    "hourly values, four stations\n"
    "YY MM DD HH 500 800 1200 1600\n"
    "YY MM DD HH 0 30 60 90\n"
    "YY MM DD HH 0 40 0 40\n"
    "YY MM DD HH s1 s2 s3 s4\n"
    "2003 1 1 1 0.1 -5.4 2.7 3.3\n"
    "2003 1 1 2 0.3 -7.9 1.9 -0.7\n"
    "2003 1 1 3 53 53 -10000 53\n"
    "2003 1 1 4 -10000 -10000 -10000 -10000\n";

// The section lines after the station-file and regression-file lines.
std::string Tail(const std::string& statistics = "none 0", const std::string& scenario = "0") {
    // The order is fixed, as the section is read line by line: result grid, write code, scaling
    // factor, statistics file with its code, nodata magnitude, weight, share, distance, slope,
    // ratio, then lower limit and replacement, upper limit and replacement, and the scenario
    // switch. Some tests search this text or cut it at a character count, so a changed line here
    // has to be followed up there.
    return "result.grd\n12\n1.5\n" + statistics +
           "\n9999\n2\n0.25\n100\n30\n0.5\n-50\n-40\n60\n70\n" + scenario + "\n";
}

// Shifts the value right by 8 bits per byte and emits the lowest byte first, so the bytes do not
// depend on the machine: 2003 is 0x07D3 and gives D3 07 followed by zeros.
void PutLittleEndian(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// One record is 76 bytes: four 8-byte integers in the order year, month, day, hour, then eleven
// 4-byte floats. The floats follow the column order of the text header in
// BinaryAndTextFilesStepAlike: a1 b1 h1 a2 b2 h2 a3 b3 c0 cx cy.
std::string BinaryRecord(int64_t y, int64_t m, int64_t d, int64_t h, float a1) {
    std::string out;
    for (int64_t v : {y, m, d, h}) PutLittleEndian(out, static_cast<uint64_t>(v), 8);
    // a2 and a3 are derived from a1, so one argument identifies the record: a1 = 1.5 gives 1.5,
    // 2.5 and 3.5.
    const float p[11] = {a1, -0.005f, 500, a1 + 1, -0.004f, 900, a1 + 2, -0.003f, -10000, 0, 0};
    for (float f : p) {
        uint32_t bits;
        // Copies the bit pattern of the float into an integer of the same size; a pointer cast
        // would break the aliasing rules.
        std::memcpy(&bits, &f, 4);
        PutLittleEndian(out, bits, 4);
    }
    return out;
}

// A small basin: the grid table with the grids every variable looks up,
// two zones and the settings of a run from 1.1.2003 1 h to 3 h.
struct Basin {
    TempDir dir;
    std::vector<GridTableEntry> table;
    gridtest::Matrix zones{kRows, kCols, 1}, elevation{kRows, kCols, 500}, relCell{kRows, kCols, 1},
        coordX{kRows, kCols, 0}, coordY{kRows, kCols, 0};
    std::vector<ZoneRecord> zoneTable;
    std::vector<int> zoneIndex;
    std::vector<RowRange> rowRanges;
    std::vector<StatisticDescriptor> descriptors;
    ModelSettings s;
    std::ostringstream out;

    // One descriptor more is allocated than the count of 100 that Build passes on.
    Basin() : table(gridtest::FreshTable()), descriptors(101) {
        // Positions 1 to 5 are filled here, which makes 6 the first free one and the default
        // position in Build.
        Register(1, "[zone_grid]", zones, "zones.asc");
        Register(2, "[elevation_model]", elevation, "dem.asc");
        Register(3, "RelCellArea", relCell, "zones.$rca");
        Register(4, "CoordX", coordX, "zones.$cx");
        Register(5, "CoordY", coordY, "zones.$cy");
        // Element 0 is a filler: zones are numbered from 1, and zoneIndex leads from a zone code
        // to its element in zoneTable. Codes and indices coincide here, code 2 being element 2.
        zoneTable.assign(3, ZoneRecord{});
        zoneTable[1].zonenwert = 1;
        zoneTable[1].rel = 0.6;
        zoneTable[2].zonenwert = 2;
        zoneTable[2].rel = 0.4;
        zoneIndex.assign(3, 0);
        zoneIndex[1] = 1;
        zoneIndex[2] = 2;
        // Each row runs over its full width, columns 1 to 5; element 0 belongs to no row.
        rowRanges.assign(kRows + 1, RowRange{1, kCols});
        s.outputInterval = 1;
        s.ncols = kCols;
        s.nrows = kRows;
        s.xllcorner = 3500000;
        s.yllcorner = 5200000;
        s.cellsize = 100;
        s.nodata_value = -9999;
        // Taken after the vectors got their final size, since a later assign could move the
        // storage and leave these pointers dangling.
        s.zoneTable = zoneTable.data();
        s.zoneIndex = zoneIndex.data();
        s.zoneCount = 2;
        s.maxZoneCode = 2;
        s.rowRanges = rowRanges.data();
        s.regionCount = 3;
        s.outputList = {0};
        // The default run covers hours 1 to 3, while kHourly holds hours 0 to 4. There is thus a
        // record to skip before the start and one left over after the end.
        s.startDate = At(2003, 1, 1, 1);
        s.endDate = At(2003, 1, 1, 3);
    }
    // Fills the fields that a variable finds a grid by and reads it through. The matrix stays the
    // owner of the cells; the table gets just the pointer.
    void Register(int p, const char* name, gridtest::Matrix& m, const char* file) {
        table[std::size_t(p)].internalName = name;
        table[std::size_t(p)].fileName = file;
        table[std::size_t(p)].data = m.data();
    }
    std::string File(const std::string& name, const std::string& text) {
        return dir.write(name, text);
    }
    void Control(const std::string& text) { s.controlFile = dir.write("basin.ctl", text); }

    // Builds the variable; returns the code it raised (0 for none), which
    // must also be its status.
    int Build(const std::string& name, std::unique_ptr<meteointerpol>& v, int position = 6) {
        // Neither 0 nor a code that the tests expect, so a constructor that never sets the status
        // fails the comparison on both paths.
        int status = -1;
        try {
            v.reset(new meteointerpol(status, out, descriptors.data(), 100, name, s, table.data(),
                                      position));
        } catch (const ErrorCode& e) {
            EXPECT_EQ(e.code, status);
            return e.code;
        }
        EXPECT_EQ(status, 0);
        return 0;
    }
    std::string Output() const { return out.str(); }
    // Searches everything printed since the Basin was made, not just the last call. A check that
    // some text is absent therefore has to come before a step that prints it.
    bool Printed(const std::string& text) const {
        return out.str().find(text) != std::string::npos;
    }
};

void ExpectDate(const meteointerpol& v, int64_t year, int64_t month, int64_t day, int64_t hour) {
    EXPECT_EQ(v.currentDate.year, year);
    EXPECT_EQ(v.currentDate.month, month);
    EXPECT_EQ(v.currentDate.day, day);
    EXPECT_EQ(v.currentDate.hour, hour);
}

}  // namespace

// ---------------------------------------------------------------- section

TEST(MeteoSection, ReadsEveryLineInItsOrder) {
    // Covers the plain path of the parser. The section stands behind another one, so it has to be
    // found by its name, and the words after the method and after the station file show that the
    // rest of those lines is ignored.
    Basin b;
    const std::string st = b.File("t.dat", kHourly);
    b.Control("[output_interval]\n1\n[temperature]\n1 comment\n" + st + "  more words\nnone\n" +
              Tail());
    std::unique_ptr<meteointerpol> v;
    ASSERT_EQ(b.Build("temperature", v), 0) << b.Output();
    EXPECT_EQ(static_cast<int>(v->method), 1);
    EXPECT_EQ(v->stationFileCount, 1);
    EXPECT_EQ(v->stationFileName[0], st);
    EXPECT_EQ(v->additionalColumns[0], 0);
    EXPECT_EQ(v->regressionFileName[1], "none");
    EXPECT_EQ(v->resultGridName, "result.grd");
    // The code is kept whole here; RegistersTheResultGridFilledWithTheModelNodata shows it split
    // into digits for the grid table.
    EXPECT_EQ(v->resultWriteCode, 12);
    EXPECT_EQ(v->scalingFactor, 1.5f);
    EXPECT_EQ(v->statisticsFileName, "none");
    EXPECT_EQ(v->statisticsCode, 0);
    EXPECT_EQ(v->nodataValue, 9999.0f);
    EXPECT_EQ(v->idwWeight, 2.0f);
    EXPECT_EQ(v->idwFraction, 0.25f);
    EXPECT_EQ(v->maxDistance, 10000.0f);  // squared for the weight 2
    // The slope is given in degrees and held in radians: 30 becomes about 0.5236. The comparison
    // allows for rounding because the factor is applied in floating point.
    EXPECT_FLOAT_EQ(v->anisotropySlope, 30 * 0.017453292519944444f);
    EXPECT_EQ(v->anisotropyRatio, 0.5f);
    EXPECT_EQ(v->lowerLimit, -50.0f);
    EXPECT_EQ(v->lowerReplacement, -40.0f);
    EXPECT_EQ(v->upperLimit, 60.0f);
    EXPECT_EQ(v->upperReplacement, 70.0f);
    EXPECT_EQ(v->scenarioUse, 0);
    EXPECT_EQ(static_cast<int>(v->scenarioMethod), 0);
    EXPECT_EQ(v->scenarioCount, 0);
    // The settings of the Basin say 3 regions, but this variable, which reads no regression file,
    // ends up with 1.
    EXPECT_EQ(v->regionCount, 1);
    // The distance is shown as written.
    EXPECT_EQ(v->description,
              "temperature interpolated with idw from " + st +
                  ", zones from zones.asc, weighting =  2.0,  maxentf =      100, control file " +
                  b.s.controlFile + ", additional columns: 0");
    // Just the start of the line is compared, as the text after it depends on the build.
    EXPECT_TRUE(b.Printed("file meteoint, compiled at "));
}

// Counterpart to the section test above, where weight 2 turned the distance 100 into 10000. At
// 2.0001 the shortcut of comparing squared distances does not apply and 100 stays 100.
TEST(MeteoSection, AWeightOtherThanTwoLeavesTheDistanceAsRead) {
    Basin b;
    const std::string st = b.File("t.dat", kHourly);
    std::string tail = Tail();
    // The pattern is 7 characters long and includes the share line, because a search for the 2
    // alone could hit another line of the tail.
    tail.replace(tail.find("\n2\n0.25"), 7, "\n2.0001\n0.25");
    b.Control("[temperature]\n1\n" + st + "\nnone\n" + tail);
    std::unique_ptr<meteointerpol> v;
    ASSERT_EQ(b.Build("temperature", v), 0) << b.Output();
    EXPECT_EQ(v->maxDistance, 100.0f);
}

// Builds with method 6; the second station line of method 8 is covered by the refused sections and
// by the test on differing stations.
TEST(MeteoSection, MethodsSixAndEightReadTwoStationLines) {
    Basin b;
    const std::string grad = b.File("grad.dat", kDaily);
    const std::string res = b.File("res.dat", kDaily);
    // The daily records carry hour 24, and the start date has to match a record in its hour too.
    b.s.startDate = At(2003, 1, 1, 24);
    b.s.endDate = At(2003, 1, 3, 24);
    // On the second line the option stands between other words, so it has to be found by its name
    // and not by its place on the line. The value 2 accounts for the columns id and q of kDaily.
    b.Control("[air_humidity]\n6\n" + grad + " AdditionalColumns=2\n" + res +
              " text AdditionalColumns=2 more\nnone\n" + Tail());
    std::unique_ptr<meteointerpol> v;
    ASSERT_EQ(b.Build("air_humidity", v), 0) << b.Output();
    EXPECT_EQ(v->stationFileCount, 2);
    EXPECT_EQ(v->stationFileName[1], res);
    EXPECT_EQ(v->additionalColumns[0], 2);
    EXPECT_EQ(v->additionalColumns[1], 2);
    EXPECT_EQ(v->description,
              "air_humidity interpolated with bilinear interpolation of gradients (" + grad +
                  ", add. col.: 2) and residuals (" + res +
                  ", add. col.: 2), linearly combined, zones from zones.asc, control file " +
                  b.s.controlFile);
}

// The five numbers take the place of the regression file line, so the result grid name must still
// be read correctly from the line that follows. The regression file name stays empty.
TEST(MeteoSection, MethodsTenAndElevenReadFiveFitParametersInsteadOfARegressionFile) {
    Basin b;
    const std::string st = b.File("t.dat", kHourly);
    b.Control("[temperature]\n10\n" + st + "\n300.5 1500 0.25 2 5000 rest\n" + Tail());
    std::unique_ptr<meteointerpol> v;
    ASSERT_EQ(b.Build("temperature", v), 0) << b.Output();
    EXPECT_EQ(v->lowerInversion, 300.5f);
    EXPECT_EQ(v->upperInversion, 1500.0f);
    EXPECT_EQ(v->tolerance, 0.25f);
    EXPECT_EQ(v->overlap, 2);
    EXPECT_EQ(v->clusterRange, 5000.0f);
    EXPECT_EQ(v->resultGridName, "result.grd");
    EXPECT_EQ(v->regressionFileName[1], "");
    EXPECT_EQ(v->description,
              "temperature interpolated with elevation dependent regression for values taken "
              "from " +
                  st + ", control file " + b.s.controlFile);
}

// A row holds 14 values, x, y and one per month, so month m is found in column m + 2. With method
// 3 the monthly values are percentages and are stored as factors 1 + p / 100: 10 becomes 1.1, 120
// becomes 2.2, -10 becomes 0.9 and 0 becomes 1. The words "row one" after the last value are
// ignored.
TEST(MeteoSection, ScenarioTableRowsAndMethodThreeFactors) {
    Basin b;
    const std::string st = b.File("t.dat", kHourly);
    b.Control("[temperature]\n1\n" + st + "\nnone\n" +
              Tail("none 0",
                   "1\n3\n2\n"
                   "3500100 5200100 10 20 30 40 50 60 70 80 90 100 110 120 row one\n"
                   "1 2 -10 0 0 0 0 0 0 0 0 0 0\n"
                   "   5 # the next section may begin here"));
    std::unique_ptr<meteointerpol> v;
    ASSERT_EQ(b.Build("temperature", v), 0) << b.Output();
    EXPECT_EQ(v->scenarioUse, 1);
    EXPECT_EQ(static_cast<int>(v->scenarioMethod), 3);
    ASSERT_EQ(v->scenarioCount, 2);
    EXPECT_EQ(v->scenarioTable[1][1], 3500100.0f);  // x and y as read
    EXPECT_EQ(v->scenarioTable[1][2], 5200100.0f);
    EXPECT_FLOAT_EQ(v->scenarioTable[1][3], 1.1f);  // 10 % more
    EXPECT_FLOAT_EQ(v->scenarioTable[1][14], 2.2f);
    EXPECT_FLOAT_EQ(v->scenarioTable[2][3], 0.9f);
    EXPECT_FLOAT_EQ(v->scenarioTable[2][4], 1.0f);
    // Column 14 is December, so the element behind it must remain untouched by the row.
    EXPECT_EQ(v->scenarioTable[1][15], 0.0f);
}

// Runs the bad sections one by one and checks the code, the message and that nothing is left at
// position 6. Code 17 covers malformed control lines, 49 the station and fit lines, 48 the
// scenario rows and 53 the method number. The two cases of overlong names use 1200 characters, one
// above the limit of 1199 in the message.
TEST(MeteoSection, RefusedSections) {
    // The case of the missing slope cuts Tail() after 40 characters, which is just behind the 100
    // of the distance line, so the slope is the first value not there. A longer or shorter line
    // before it in Tail() would move the cut and change the expected message.
    struct Case {
        // Printed when an expectation fails, to tell the cases apart.
        const char* what;
        std::string section;  // {st} stands for the station file
        int code;
        std::string message;
    } cases[] = {
        {"no section", "[other]\n1\n", 17, "error in control file, [temperature](EOF)not found!\n"},
        {"method no number", "[temperature]\nidw\n{st}\nnone\n" + Tail(), 17,
         "error in control file, 1 [idw], 2 [regress], [3] [idw+regr], 4 [thiessen] 5 [bilinear] "
         "6 [BIGRES] 7 [bicubic spline] 8 [SPLINERES] 9 [ReadGrid] 10 [EDR from station data] 11 "
         "[IDW + EDR from station data] for temperaturenot found!\n"},
        {"empty station line", "[temperature]\n1\n   \nnone\n" + Tail(), 49,
         "error reading station data file name nr. 0 for interpolation of temperature\n"},
        {"second station line empty", "[temperature]\n8\n{st}\n\nnone\n" + Tail(), 49,
         "error reading station data file name nr. 1 for interpolation of temperature\n"},
        {"four fit parameters", "[temperature]\n11\n{st}\n1 2 3 4\n" + Tail(), 49,
         "error reading the required 5 regression parameters <lower inversion> <upper "
         "inversion> <tolerance> <overlap> <clusterrange> for interpolation of temperature\n"},
        {"statistics code missing", "[temperature]\n1\n{st}\nnone\nr.grd\n0\n1\nstat.txt\n", 17,
         "error in control file, name of the statistic result file in temperaturenot found!\n"},
        {"slope missing", "[temperature]\n1\n{st}\nnone\n" + Tail().substr(0, 40), 17,
         "error in control file, slope of the main axis of the anisotropy ellipse in "
         "temperaturenot found!\n"},
        {"scenario value unreadable",
         "[temperature]\n1\n{st}\nnone\n" +
             Tail("none 0", "1\n3\n1\n1 2 3 x 5 6 7 8 9 10 11 12 13 14"),
         48, "\nerror! scenario-data row 1, column 4 in temperature: read error!"},
        {"eleven scenario grids",
         "[temperature]\n1\n{st}\nnone\n" +
             Tail("none 0", "1\n5\nm1\nm2\nm3\nm4\nm5\nm6\nm7\nm8\nm9\nm10\nm11"),
         17,
         "error in the control file: scenariogrid for month 12 in temperature not found!\nThere "
         "have to be exactly 12 filenames after the sceario application mode\nreferring to each "
         "of the 12 months if using scenario method 5.\nHowever, if methods 0..4 are used, NO "
         "FILENAMES are allowed there\n (for backwards compatibility reasons)\n"},
        // The rows are kept as read: a count far beyond them ends at the
        // first missing row, not in an allocation for all.
        {"scenario rows far beyond those present",
         "[temperature]\n1\n{st}\nnone\n" +
             Tail("none 0", "1\n1\n1000000000\n1 2 3 4 5 6 7 8 9 10 11 12 13 14"),
         48, "\nerror! scenario-data row 2, column 1 in temperature: read error!"},
        {"negative scenario rows", "[temperature]\n1\n{st}\nnone\n" + Tail("none 0", "1\n1\n-1"),
         17, "SzenNum (0 or more rows) in temperaturenot found!"},
        {"negative additional columns",
         "[temperature]\n1\n{st} AdditionalColumns=-2\nnone\n" + Tail(), 17,
         "AdditionalColumns= (a count of columns, 0 or more) in temperaturenot found!"},
        {"file name too long", "[temperature]\n1\n" + std::string(1200, 'f') + "\nnone\n" + Tail(),
         17, "longer than 1199 characters"},
        {"result grid name too long",
         "[temperature]\n1\n{st}\nnone\n" + std::string(1200, 'g') + "\n0\n", 17,
         "word longer than 1199 characters"},
        {"negative nodata magnitude", "[temperature]\n1\n{st}\nnone\nr.grd\n0\n1\nnone 0\n-9999\n",
         17,
         "error in control file, nodata value (a magnitude, 0 or more) in temperaturenot found!"},
        {"method 12", "[temperature]\n12\n{st}\nnone\n" + Tail(), 53,
         "error! interpolation method has to range from 1..9 (here: 12)\n"},
        // The method is checked only after the whole section was read.
        {"method 0 with an unreadable line", "[temperature]\n0\n{st}\nnone\nr.grd\nx\n", 17,
         "grid write code for result grid in temperaturenot found!"},
    };
    for (const Case& c : cases) {
        // A new Basin per case gives an empty output and a fresh grid table, so no message or
        // entry of an earlier case can satisfy the checks.
        Basin b;
        const std::string st = b.File("t.dat", kHourly);
        std::string text = c.section;
        // Searches from the beginning again after each replacement and ends when no placeholder is
        // left; this works because the inserted path does not contain the placeholder itself.
        for (std::size_t at; (at = text.find("{st}")) != std::string::npos;)
            text.replace(at, 4, st);
        b.Control(text);
        std::unique_ptr<meteointerpol> v;
        EXPECT_EQ(b.Build("temperature", v), c.code) << c.what << "\n" << b.Output();
        // The message is looked up as a part of the output, which lets some cases give just the
        // telling piece of a longer text.
        EXPECT_TRUE(b.Printed(c.message)) << c.what << "\n" << b.Output();
        // Nothing of the failed variable stays in the grid table.
        EXPECT_TRUE(b.table[6].internalName.empty()) << c.what;
        EXPECT_EQ(b.table[6].data, nullptr) << c.what;
    }
}

TEST(MeteoSection, AnUnreadableControlFileIs28) {
    Basin b;
    // Set directly and not through Control, since Control would create the file.
    b.s.controlFile = b.dir.file("absent.ctl");
    std::unique_ptr<meteointerpol> v;
    EXPECT_EQ(b.Build("temperature", v), 28);
    EXPECT_TRUE(b.Printed("error opening " + b.s.controlFile + "\n"));
}

// ----------------------------------------------------------- construction

TEST(MeteoConstruction, RegistersTheResultGridFilledWithTheModelNodata) {
    // Also covers the links a variable sets up to the grids of the table, and their release. The
    // result grid itself is shared: the table entry and the variable point to the same cells.
    Basin b;
    const std::string st = b.File("t.dat", kHourly);
    b.Control("[temperature]\n1\n" + st + "\nnone\n" + Tail());
    std::unique_ptr<meteointerpol> v;
    ASSERT_EQ(b.Build("temperature", v), 0) << b.Output();
    const GridTableEntry& e = b.table[6];
    EXPECT_EQ(e.internalName, "temperature");
    EXPECT_EQ(e.fileName, "result.grd");
    EXPECT_EQ(e.data, v->resultGrid);
    // Write code 12 is split into its digits: 2 in the ones and 1 in the tens.
    EXPECT_EQ(e.writeOnes, 2);
    EXPECT_EQ(e.writeTens, 1);
    // The filling is -9999 from the settings of the model, not the magnitude 9999 from the
    // section, which applies to station values.
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kCols; ++c) EXPECT_EQ(v->resultGrid[r][c], -9999.0f);
    EXPECT_EQ(v->elevationGrid, b.elevation.data());
    EXPECT_EQ(v->zoneGrid, b.zones.data());
    EXPECT_EQ(v->coordX, b.coordX.data());  // cellX: rotated, the anisotropy ratio is 0.5
    EXPECT_EQ(v->relCellArea, b.relCell.data());
    EXPECT_EQ(v->outputList[0], 0);

    // Has to clear the table entry along with the grid, or the table would keep a pointer to freed
    // cells.
    v->FreeMemory();
    EXPECT_TRUE(b.table[6].internalName.empty());
    EXPECT_EQ(b.table[6].data, nullptr);
    EXPECT_EQ(v->resultGrid, nullptr);
}

// The record of hour 0 (1, 2, 3) lies before the start and is passed over; the values 5, 5, 5 of
// hour 1 are there without a call to ReadNextRecord.
TEST(MeteoConstruction, ConstructionMakesTheStartRecordCurrent) {
    Basin b;
    const std::string st = b.File("t.dat", kHourly);
    b.Control("[temperature]\n4\n" + st + "\nnone\n" + Tail());
    std::unique_ptr<meteointerpol> v;
    ASSERT_EQ(b.Build("temperature", v), 0) << b.Output();
    ExpectDate(*v, 2003, 1, 1, 1);
    // The first index is the station file, 0 for the first one; the second is the station, counted
    // from 1. Altitude, x and y come from the second, third and fourth header lines of the file.
    EXPECT_EQ(v->stationCount[0], 3);
    EXPECT_EQ(v->stationAltitude[0][3], 1200);
    EXPECT_EQ(v->stationY[0][2], 150);
    EXPECT_EQ(v->stationValue[0][1], 5);
    EXPECT_EQ(v->allEqual[0], 1);  // the start record 5, 5, 5: as inside a run
    EXPECT_EQ(v->IsFinished(), 0);
    // 262143 / ((3 + 1) * 4 + 32) records per block.
    EXPECT_EQ(v->bufferCapacity[0], 5461);
    // One past the last slot of the block, 5461 + 1.
    EXPECT_EQ(v->nextRecord[0], 5462);
    EXPECT_TRUE(b.Printed("reading station description for temperature from " + st +
                          " ... (3) Stationen \n"));
    EXPECT_TRUE(b.Printed("looking for starting date 1.1.2003 for temperature in " + st + "\n.\n"));
}

// Three inputs the constructor cannot do without, each with its own code: the start date in the
// data (51), the station file (49) and the cell weights (74).
TEST(MeteoConstruction, MissingInputsAreRefused) {
    {
        Basin b;
        const std::string st = b.File("t.dat", kHourly);
        // One hour after the last record, so the search for the start runs into the end of the
        // file.
        b.s.startDate = At(2003, 1, 1, 5);
        b.Control("[temperature]\n1\n" + st + "\nnone\n" + Tail());
        std::unique_ptr<meteointerpol> v;
        EXPECT_EQ(b.Build("temperature", v), 51);
        EXPECT_TRUE(b.Printed("\nfile " + st + " dosnt contain date 1.1.2003, hour 5(feof)!\n"));
    }
    {
        Basin b;
        b.Control("[temperature]\n1\n" + b.dir.file("none.dat") + "\nnone\n" + Tail());
        std::unique_ptr<meteointerpol> v;
        EXPECT_EQ(b.Build("temperature", v), 49);
        EXPECT_TRUE(b.Printed("\nerror opening " + b.dir.file("none.dat") + "\n"));
    }
    {
        Basin b;
        // The weight grid is looked up by its internal name, so a renamed entry counts as absent
        // although its cells are still there.
        b.table[3].internalName = "not the weights";
        const std::string st = b.File("t.dat", kHourly);
        b.Control("[temperature]\n1\n" + st + "\nnone\n" + Tail());
        std::unique_ptr<meteointerpol> v;
        EXPECT_EQ(b.Build("temperature", v), 74);
        EXPECT_TRUE(b.Printed("Zelbo-QVT no longer works without a RelCellArea-Grid.\n"));
    }
}

// Methods 6 and 8 combine two files station by station, so number, altitude and coordinates must
// agree; otherwise construction stops with 73. The first half changes one coordinate, the second
// half the number of stations.
TEST(MeteoConstruction, TwoStationFilesMustDescribeTheSameStations) {
    Basin b;
    b.s.startDate = At(2003, 1, 1, 24);
    b.s.endDate = At(2003, 1, 3, 24);
    const std::string grad = b.File("grad.dat", kDaily);
    std::string other = kDaily;
    // The first match of these 11 characters is the x line of the header, so station 3 moves from
    // 300 to 301 while its altitude and y stay the same.
    other.replace(other.find("100 200 300"), 11, "100 200 301");
    const std::string res = b.File("res.dat", other);
    b.Control("[air_humidity]\n6\n" + grad + " AdditionalColumns=2\n" + res +
              " AdditionalColumns=2\nnone\n" + Tail());
    std::unique_ptr<meteointerpol> v;
    EXPECT_EQ(b.Build("air_humidity", v), 73);
    EXPECT_TRUE(
        b.Printed("\n\n------- Error 73 in Interpolation input data ---------\n"
                  "Altitude and/or coordinates of station 3 are different in\n"
                  "meteorological station files " +
                  res + "\nH: 1200,\tX: 301\tY: 300\nand\n" + grad +
                  "\nH: 1200,\tX: 300\tY: 300\n"
                  "These data has to be identical in both files for interpolation "
                  "method 6\n------- Program terminated due to input data error "
                  "---------\n\n"))
        << b.Output();

    Basin c;
    c.s.startDate = b.s.startDate;
    const std::string g2 = c.File("grad.dat", kDaily);
    // Two stations against the three of kDaily. The header has five lines and the start record is
    // present, so the count is the one thing that can be refused.
    const std::string two = c.File("two.dat",
                                   "t\nYY MM DD HH 1 2\nYY MM DD HH 1 2\nYY MM DD HH 1 2\nt\n"
                                   "2003 1 1 24 1 2\n");
    c.Control("[air_humidity]\n8\n" + g2 + " AdditionalColumns=2\n" + two + "\nnone\n" + Tail());
    EXPECT_EQ(c.Build("air_humidity", v), 73);
    EXPECT_TRUE(c.Printed("meteorological station files " + two + " \nand " + g2 +
                          " contain a different number of stations \n(2 and 3, resp.)\n"))
        << c.Output();
}

// The header has a column for each of the two zone codes and one for the total; the description
// follows on the second line. The text is compared up to the line of dashes, which leaves out what
// comes after the description.
TEST(MeteoConstruction, TheStatisticsHeaderCarriesTheDescription) {
    Basin b;
    const std::string st = b.File("t.dat", kHourly);
    const std::string stat = b.dir.file("temperature.sta");
    b.Control("[temperature]\n4\n" + st + "\nnone\n" + Tail(stat + " 2001"));
    std::unique_ptr<meteointerpol> v;
    ASSERT_EQ(b.Build("temperature", v), 0) << b.Output();
    const std::string text = ReadFileText(stat);
    EXPECT_EQ(text.substr(0, text.find("\n--")),
              "YY\tMM\tDD\tHH\t\"1\"\t\"2\"\ttot_average\n"
              "temperature interpolated with Thiessen from " +
                  st + ", zones from zones.asc, control file " + b.s.controlFile +
                  ", additional columns: 0_submodel:");
    // Construction also prepares a statistic descriptor, here the first one of the array.
    EXPECT_NE(b.descriptors[0].rowValues, nullptr);
}

// The monthly scenario grid needs the position right behind the result grid. With the result at 6,
// position 7 has to be empty; if not, construction ends with 12 and also gives back position 6,
// which it had already filled.
TEST(MeteoConstruction, TheScenarioGridPositionHasToBeFree) {
    Basin b;
    const std::string st = b.File("t.dat", kHourly);
    b.table[7].internalName = "taken";
    b.Control("[temperature]\n1\n" + st + "\nnone\n" +
              Tail("none 0", "1\n5\nm1\nm2\nm3\nm4\nm5\nm6\nm7\nm8\nm9\nm10\nm11\nm12"));
    std::unique_ptr<meteointerpol> v;
    EXPECT_EQ(b.Build("temperature", v), 12);
    EXPECT_TRUE(b.Printed("no free grid position 7 for scalinggrid_temperature"));
    EXPECT_TRUE(b.table[6].internalName.empty());

    // The result grid at the last position leaves none behind it.
    Basin c;
    const std::string st2 = c.File("t.dat", kHourly);
    c.Control("[temperature]\n1\n" + st2 + "\nnone\n" +
              Tail("none 0", "1\n6\nm1\nm2\nm3\nm4\nm5\nm6\nm7\nm8\nm9\nm10\nm11\nm12"));
    // `v` is still empty after the first failure. 999 is the last entry of the table, so the check
    // has to come before entry 1000 is touched.
    EXPECT_EQ(c.Build("temperature", v, 999), 12);
    EXPECT_TRUE(c.table[999].internalName.empty());
}

// --------------------------------------------------------------- stepping

TEST(MeteoStations, HourlyRecordsUpToTheEndDate) {
    Basin b;
    const std::string st = b.File("t.dat", kHourly);
    b.Control("[temperature]\n1\n" + st + "\nnone\n" + Tail());
    std::unique_ptr<meteointerpol> v;
    ASSERT_EQ(b.Build("temperature", v), 0) << b.Output();

    v->ReadNextRecord();
    ExpectDate(*v, 2003, 1, 1, 2);
    EXPECT_EQ(v->stationValue[0][1], -1.0);
    EXPECT_EQ(v->stationValue[0][2], -10000.0);  // beyond 9999: missing
    EXPECT_EQ(v->stationValue[0][3], 4.5);
    // Two valid values remain, -1 and 4.5, and they differ; the missing station is left out of the
    // comparison.
    EXPECT_EQ(v->allEqual[0], 0);
    EXPECT_EQ(v->IsFinished(), 0);

    v->ReadNextRecord();  // the record of the end date is still a step
    ExpectDate(*v, 2003, 1, 1, 3);
    // A missing value is stored as -10000 whatever the file held: -99999 here and 10000 an hour
    // earlier.
    EXPECT_EQ(v->stationValue[0][3], -10000.0);
    EXPECT_EQ(v->allEqual[0], 1);  // valid values 0 and 0
    EXPECT_EQ(v->IsFinished(), 0);

    v->ReadNextRecord();
    EXPECT_EQ(v->IsFinished(), 1);
    ExpectDate(*v, 2003, 1, 1, 3);
    EXPECT_EQ(v->stationValue[0][1], 0.0);
}

// The end date lies beyond the last record, so the end of the file finishes the run instead of
// raising an error. Further calls keep it finished and leave the last record in place.
TEST(MeteoStations, TheDataEndBeforeTheEndDate) {
    Basin b;
    const std::string st = b.File("t.dat", kHourly);
    b.s.endDate = At(2003, 1, 2, 0);
    b.Control("[temperature]\n1\n" + st + "\nnone\n" + Tail());
    std::unique_ptr<meteointerpol> v;
    ASSERT_EQ(b.Build("temperature", v), 0) << b.Output();
    for (int hour = 2; hour <= 4; ++hour) {
        v->ReadNextRecord();
        ExpectDate(*v, 2003, 1, 1, hour);
        EXPECT_EQ(v->IsFinished(), 0);
    }
    v->ReadNextRecord();
    EXPECT_EQ(v->IsFinished(), 1);
    // The last record stays, with its date and values.
    ExpectDate(*v, 2003, 1, 1, 4);
    EXPECT_EQ(v->stationValue[0][3], 9.0);
    v->ReadNextRecord();
    EXPECT_EQ(v->IsFinished(), 1);
    ExpectDate(*v, 2003, 1, 1, 4);
}

// kDaily has two columns between the date and the stations, and a day is stamped with hour 24. Day
// 3 has no valid value, yet it is an ordinary step and counts as equal.
TEST(MeteoStations, DailyRecordsWithAdditionalColumnsAndMissingValues) {
    Basin b;
    const std::string st = b.File("p.dat", kDaily);
    b.s.startDate = At(2003, 1, 1, 24);
    b.s.endDate = At(2003, 1, 3, 24);
    b.Control("[precipitation]\n1\n" + st + " AdditionalColumns=2\nnone\n" + Tail());
    std::unique_ptr<meteointerpol> v;
    ASSERT_EQ(b.Build("precipitation", v), 0) << b.Output();
    ExpectDate(*v, 2003, 1, 1, 24);
    EXPECT_EQ(v->stationValue[0][2], 0.0);
    v->ReadNextRecord();
    ExpectDate(*v, 2003, 1, 2, 24);
    EXPECT_EQ(v->stationValue[0][1], 2.5);
    EXPECT_EQ(v->stationValue[0][2], -10000.0);
    // The valid values are 2.5 and 0.
    EXPECT_EQ(v->allEqual[0], 0);
    v->ReadNextRecord();
    ExpectDate(*v, 2003, 1, 3, 24);
    EXPECT_EQ(v->allEqual[0], 1);  // no valid value at all
    EXPECT_EQ(v->IsFinished(), 0);
    v->ReadNextRecord();
    EXPECT_EQ(v->IsFinished(), 1);
}

TEST(MeteoStations, AMalformedRowStopsTheRunWithFileAndLine) {
    Basin b;
    std::string text = kHourly;
    // Cuts the third value off the row of hour 3. The new row still has its date and two values,
    // so it is the count of values that fails.
    text.replace(text.find("2003 1 1 3 0 0 -99999"), 21, "2003 1 1 3 0 0");
    const std::string st = b.File("t.dat", text);
    b.Control("[temperature]\n1\n" + st + "\nnone\n" + Tail());
    std::unique_ptr<meteointerpol> v;
    ASSERT_EQ(b.Build("temperature", v), 0) << b.Output();
    EXPECT_EQ(CodeOf([&] { v->ReadNextRecord(); }), 49);
    EXPECT_TRUE(b.Printed("\nerror in " + st + ", line 9: 2 of 3 station values found\n"))
        << b.Output();
}

// Stopping replaces the end date by the current one, here hour 2 in place of midnight on the next
// day. The current record stays valid and the following read finishes, just as at a regular end
// date.
TEST(MeteoStations, StopAtCurrentDateFinishesAtTheNextRecord) {
    Basin b;
    const std::string st = b.File("t.dat", kHourly);
    b.s.endDate = At(2003, 1, 2, 0);
    b.Control("[temperature]\n1\n" + st + "\nnone\n" + Tail());
    std::unique_ptr<meteointerpol> v;
    ASSERT_EQ(b.Build("temperature", v), 0) << b.Output();
    v->ReadNextRecord();
    v->StopAtCurrentDate();
    EXPECT_EQ(v->endKey, DateKey(2003, 1, 1, 2));
    v->ReadNextRecord();
    EXPECT_EQ(v->IsFinished(), 1);
    ExpectDate(*v, 2003, 1, 1, 2);
}

// Both files run out in the same step, which is a normal end. Compare the next test, where one of
// them goes on for a day longer.
TEST(MeteoStations, TwoFilesThatEndTogetherFinishWithoutError) {
    Basin b;
    b.s.startDate = At(2003, 1, 1, 24);
    b.s.endDate = At(2003, 1, 31, 24);
    const std::string grad = b.File("grad.dat", kDaily);
    const std::string res = b.File("res.dat", kDaily);
    // Method 6 reads two files; its stations need not form a spline mesh.
    b.Control("[air_humidity]\n6\n" + grad + " AdditionalColumns=2\n" + res +
              " AdditionalColumns=2\nnone\n" + Tail());
    std::unique_ptr<meteointerpol> v;
    ASSERT_EQ(b.Build("air_humidity", v), 0) << b.Output();
    for (int day = 2; day <= 4; ++day) {
        v->ReadNextRecord();
        ExpectDate(*v, 2003, 1, day, 24);
        // currentDate alone would not show that the second file has moved along, so its own date
        // is checked as well.
        EXPECT_EQ(v->fileDate[1].day, day);
    }
    EXPECT_EQ(CodeOf([&] { v->ReadNextRecord(); }), 0) << b.Output();
    EXPECT_EQ(v->IsFinished(), 1);
    ExpectDate(*v, 2003, 1, 4, 24);
    EXPECT_EQ(v->fileDate[1].day, 4);
}

// After day 4 the first file is at its end and keeps that date, while the second moves on to day
// 5. Dates that differ between the two files stop the run with 73, as values of different days
// must not be combined.
TEST(MeteoStations, TwoFilesWithDifferentDatesStopWith73) {
    Basin b;
    b.s.startDate = At(2003, 1, 1, 24);
    b.s.endDate = At(2003, 1, 31, 24);
    const std::string grad = b.File("grad.dat", kDaily);
    const std::string res = b.File("res.dat", std::string(kDaily) + "2003 1 5 24 x 1 1 1 1\n");
    b.Control("[air_humidity]\n6\n" + grad + " AdditionalColumns=2\n" + res +
              " AdditionalColumns=2\nnone\n" + Tail());
    std::unique_ptr<meteointerpol> v;
    ASSERT_EQ(b.Build("air_humidity", v), 0) << b.Output();
    for (int day = 2; day <= 4; ++day) v->ReadNextRecord();
    EXPECT_EQ(CodeOf([&] { v->ReadNextRecord(); }), 73);
    EXPECT_TRUE(b.Printed("error reading date from stationfiles:\nfile " + grad +
                          ": YYYY=2003, MM=1, DD=4, HH=24\nfile " + res +
                          ": YYYY=2003, MM=1, DD=5, HH=24\n"))
        << b.Output();
}

// Reaches hour 2 in two ways, as the second record of one run and as the first record of another,
// and expects the same values from both.
TEST(MeteoStations, TheStartRecordHoldsTheValuesItHasInsideARun) {
    // A record holds 32-bit values: -7.9 is held as the float nearest to it,
    // whether the record is the first of the run or a later one.
    Basin early;
    early.s.endDate = At(2003, 1, 1, 4);
    early.Control("[temperature]\n1\n" + early.File("t.dat", kDecimals) + "\nnone\n" + Tail());
    std::unique_ptr<meteointerpol> continued;
    ASSERT_EQ(early.Build("temperature", continued), 0) << early.Output();
    continued->ReadNextRecord();

    Basin late;
    late.s.startDate = At(2003, 1, 1, 2);
    late.s.endDate = At(2003, 1, 1, 4);
    late.Control("[temperature]\n1\n" + late.File("t.dat", kDecimals) + "\nnone\n" + Tail());
    std::unique_ptr<meteointerpol> started;
    ASSERT_EQ(late.Build("temperature", started), 0) << late.Output();

    ExpectDate(*started, 2003, 1, 1, 2);
    // The value is kept as a double but has gone through a float, so it equals -7.9f and not the
    // double -7.9. Without that rounding the start record would differ from the same record inside
    // a run in its last digits.
    EXPECT_EQ(started->stationValue[0][2], static_cast<double>(-7.9f));
    EXPECT_NE(started->stationValue[0][2], -7.9);
    EXPECT_EQ(started->stationValue[0][1], static_cast<double>(0.3f));
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(started->stationValue[0][i], continued->stationValue[0][i]) << i;
    EXPECT_EQ(started->allEqual[0], continued->allEqual[0]);
}

// The flag must be set during construction as well, since the first step is computed before
// ReadNextRecord is called.
TEST(MeteoStations, TheStartRecordIsTestedForEqualValuesAsEveryRecord) {
    const struct {
        int hour, allEqual;
    } cases[] = {
        {1, 0},  // 0.1, -5.4, 2.7, 3.3
        {3, 1},  // the valid values are all 53
        {4, 1},  // no valid value
    };
    for (const auto& c : cases) {
        Basin b;
        b.s.startDate = At(2003, 1, 1, c.hour);
        b.s.endDate = At(2003, 1, 1, 4);
        b.Control("[temperature]\n1\n" + b.File("t.dat", kDecimals) + "\nnone\n" + Tail());
        std::unique_ptr<meteointerpol> v;
        ASSERT_EQ(b.Build("temperature", v), 0) << b.Output();
        EXPECT_EQ(v->allEqual[0], c.allEqual) << "start hour " << c.hour;
    }
}

TEST(MeteoRegression, BinaryAndTextFilesStepAlike) {
    std::string binary;
    std::string text = "jr\tmo\tdy\thr\ta1 b1 h1 a2 b2 h2 a3 b3 c0 cx cy\n";
    for (int h = 0; h <= 3; ++h) {
        binary += BinaryRecord(2003, 1, 1, h, static_cast<float>(h) + 0.5f);
        text += "2003 1 1 " + std::to_string(h) + " " + std::to_string(h) + ".5 -0.005 500 " +
                std::to_string(h + 1) + ".5 -0.004 900 " + std::to_string(h + 2) +
                ".5 -0.003 -10000 0 0\n";
    }
    for (const std::string& content : {binary, text}) {
        Basin b;
        const std::string reg = b.File("reg.dat", content);
        // Method 2 needs no station data: the station line has to be present, but the file it
        // names does not exist and is not missed.
        b.Control("[temperature]\n2\nignored.dat\n" + reg + "\n" + Tail());
        std::unique_ptr<meteointerpol> v;
        ASSERT_EQ(b.Build("temperature", v), 0) << b.Output();
        // The loop copies one of the two strings, so comparing with `text` tells which kind is
        // under test.
        EXPECT_EQ(v->regressionTextMode, content == text ? 1 : 0);
        ExpectDate(*v, 2003, 1, 1, 1);
        // The coefficients are counted from 1, one for each of three altitude ranges, whose bounds
        // h1 and h2 come from the same record.
        EXPECT_EQ(v->regressionA[1], 1.5f);
        EXPECT_EQ(v->regressionA[3], 3.5f);
        EXPECT_EQ(v->regressionB[2], -0.004f);
        EXPECT_EQ(v->h2, 900.0f);
        EXPECT_EQ(v->c0, -10000.0f);
        v->ReadNextRecord();
        ExpectDate(*v, 2003, 1, 1, 2);
        EXPECT_EQ(v->regressionA[1], 2.5f);
        EXPECT_EQ(v->regressionA[2], 3.5f);
        v->ReadNextRecord();
        ExpectDate(*v, 2003, 1, 1, 3);
        EXPECT_EQ(v->IsFinished(), 0);
        v->ReadNextRecord();
        EXPECT_EQ(v->IsFinished(), 1);
        ExpectDate(*v, 2003, 1, 1, 3);
        EXPECT_EQ(v->description, "temperature interpolated with regression from  " + reg +
                                      ", zones from zones.asc, control file: " + b.s.controlFile);
    }
}

// The file holds hour 0 and the run starts at hour 1, so the search reaches the end of the file.
TEST(MeteoRegression, AMissingStartDateIs51) {
    Basin b;
    const std::string reg = b.File("reg.bin", BinaryRecord(2003, 1, 1, 0, 1));
    b.Control("[temperature]\n2\nignored.dat\n" + reg + "\n" + Tail());
    std::unique_ptr<meteointerpol> v;
    EXPECT_EQ(b.Build("temperature", v), 51);
    EXPECT_TRUE(b.Printed("\nEOF reached: " + reg + ", date 1.1.2003, 1. h not found!\n"));
}

// Method 3 takes both kinds of input, and their records have to keep step. Both start at hour 1,
// but then the regression file jumps to 3 while the stations go to 2, which stops the run with 52.
TEST(MeteoRegression, StationAndRegressionDatesMustAgreeForMethod3) {
    Basin b;
    b.s.endDate = At(2003, 1, 2, 0);
    const std::string st = b.File("t.dat", kHourly);
    std::string binary;
    for (int h : {0, 1, 3}) binary += BinaryRecord(2003, 1, 1, h, 1);
    const std::string reg = b.File("reg.bin", binary);
    b.Control("[temperature]\n3\n" + st + "\n" + reg + "\n" + Tail());
    std::unique_ptr<meteointerpol> v;
    ASSERT_EQ(b.Build("temperature", v), 0) << b.Output();
    EXPECT_EQ(CodeOf([&] { v->ReadNextRecord(); }), 52);
    EXPECT_TRUE(b.Printed(
        "-----------------------------------------------------------------------------\nerror "
        "in date column of temperature for IDW*Regress \n\nDate from station/regress file " +
        st + ":\n1.1.2003 2 h\n\nbut date from regres file " + reg +
        ":\n1.1.2003 3 h\n\n"
        "-----------------------------------------------------------------------------\n"))
        << b.Output();
}

// In method 9 the station line names a list with a date and a grid file per row. Five lines of
// header come first, the additional column c is skipped, and the empty line between days 2 and 3
// does not end the list.
TEST(MeteoGridList, EntriesUpToTheEndOfTheList) {
    Basin b;
    b.s.startDate = At(2003, 1, 1, 24);
    b.s.endDate = At(2003, 1, 31, 24);
    const std::string list = b.File("list.txt",
                                    "grids\n2\n3\n4\n5\n2003 1 1 24 c t1.asc\n"
                                    "2003 1 2 24 c t2.asc\n\n2003 1 3 24 c t3.asc\n");
    b.Control("[temperature]\n9\n" + list + " AdditionalColumns=1\nnone\n" + Tail());
    std::unique_ptr<meteointerpol> v;
    ASSERT_EQ(b.Build("temperature", v), 0) << b.Output();
    EXPECT_EQ(v->gridFileName, "t1.asc");
    ExpectDate(*v, 2003, 1, 1, 24);
    v->ReadNextRecord();
    // The list stays open between steps and is closed when the run finishes, so the handle tells
    // which of the two states applies.
    EXPECT_TRUE(v->fileHandle.IsOpen());
    EXPECT_EQ(v->gridFileName, "t2.asc");
    v->ReadNextRecord();
    EXPECT_EQ(v->gridFileName, "t3.asc");
    ExpectDate(*v, 2003, 1, 3, 24);
    EXPECT_EQ(v->IsFinished(), 0);
    v->ReadNextRecord();
    EXPECT_EQ(v->IsFinished(), 1);
    EXPECT_EQ(v->gridFileName, "t3.asc");
    ExpectDate(*v, 2003, 1, 3, 24);
    EXPECT_FALSE(v->fileHandle.IsOpen());
}

// Here the end date finishes the run while t3.asc is still unread in the list; the name of the
// last valid step has to stay and the file is closed all the same.
TEST(MeteoGridList, TheEndDateClosesTheList) {
    Basin b;
    b.s.startDate = At(2003, 1, 1, 24);
    b.s.endDate = At(2003, 1, 2, 24);
    const std::string list = b.File("list.txt",
                                    "1\n2\n3\n4\n5\n2003 1 1 24 t1.asc\n2003 1 2 24 t2.asc\n"
                                    "2003 1 3 24 t3.asc\n");
    b.Control("[temperature]\n9\n" + list + "\nnone\n" + Tail());
    std::unique_ptr<meteointerpol> v;
    ASSERT_EQ(b.Build("temperature", v), 0) << b.Output();
    v->ReadNextRecord();
    EXPECT_EQ(v->IsFinished(), 0);
    v->ReadNextRecord();
    EXPECT_EQ(v->IsFinished(), 1);
    EXPECT_EQ(v->gridFileName, "t2.asc");
    EXPECT_FALSE(v->fileHandle.IsOpen());
}

// InterpolateStep takes hour, day, month, year and compares them with the date of the current
// record. A variable that has fallen out of step with the others stops the run with 52 instead of
// giving a grid for the wrong hour.
TEST(MeteoStep, TheStepDateMustBeTheVariablesDate) {
    Basin b;
    const std::string st = b.File("t.dat", kHourly);
    b.Control("[temperature]\n1\n" + st + "\nnone\n" + Tail());
    std::unique_ptr<meteointerpol> v;
    ASSERT_EQ(b.Build("temperature", v), 0) << b.Output();
    v->InterpolateStep(1, 1, 1, 2003);
    EXPECT_TRUE(b.Printed("         temperature 1.1.2003 1. h \n"));
    EXPECT_EQ(CodeOf([&] { v->InterpolateStep(2, 1, 1, 2003); }), 52);
    EXPECT_TRUE(b.Printed(
        "-----------------------------------------------------------------------------\nerror "
        "in date columns of temperature\n\nfirst Meteo data set (this is the set from which "
        "data is get:\n1.1.2003 2. h\n\nbut in temperature:\n1.1.2003 1. h\n\n"
        "-----------------------------------------------------------------------------\n"));
}

// With an interval of 2, hour 0 is reported and hour 1 is not. A shift of 1 brings hour 1 onto a
// multiple of 2; it affects the choice of the reported steps, while the date check and the printed
// hour stay at 1.
TEST(MeteoStep, ProgressLinesAtMultiplesOfTheOutputInterval) {
    Basin b;
    const std::string st = b.File("t.dat", kHourly);
    b.s.outputInterval = 2;
    b.s.startDate = At(2003, 1, 1, 0);
    // Scenarios are switched on with a table of no rows, which is accepted and still adds the note
    // to the progress line.
    b.Control("[temperature]\n1\n" + st + "\nnone\n" + Tail("none 0", "1\n1\n0"));
    std::unique_ptr<meteointerpol> v;
    ASSERT_EQ(b.Build("temperature", v), 0) << b.Output();
    v->InterpolateStep(0, 1, 1, 2003);
    v->ReadNextRecord();
    v->InterpolateStep(1, 1, 1, 2003);
    EXPECT_TRUE(b.Printed(" 1.1.2003 0. h using scenarios!\n"));
    // Must stand before the shifted call, as that one prints this very text.
    EXPECT_FALSE(b.Printed(" 1.1.2003 1. h"));
    v->SetHourShift(1);
    // The same date is computed a second time, which is allowed while the record is still current.
    v->InterpolateStep(1, 1, 1, 2003);
    EXPECT_TRUE(b.Printed(" 1.1.2003 1. h using scenarios!\n"));
}

namespace {

// Cells 10 apart from (10, 10), rising 100 m per row, so that the stations
// of kDecimals all lie within the largest distance of kStepTail.
void StationCoordinates(Basin& b) {
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kCols; ++c) {
            b.coordX.at(r, c) = 10.0f * c;
            b.coordY.at(r, c) = 10.0f * r;
            b.elevation.at(r, c) = 400.0f + 100.0f * r;
        }
}

// Unscaled and without limits that matter: weight 2, share 0.25 of the
// inverse distance, stations up to 100 away.
const char kStepTail[] =
    "result.grd\n0\n1\nnone 0\n9999\n2\n0.25\n100\n0\n1\n-1000\n-1000\n1000\n1000\n0\n";

// Methods 10 and 11 expect the fit parameters where the others have the regression file, so one
// line is exchanged and the rest stays the same. The inversions 1000 and 1400 lie within the
// station altitudes of 500 to 1600.
std::string StepSection(int method, const std::string& file) {
    const std::string fit = "1000 1400 100 0 50";  // inversions, tolerance, overlap, cluster
    return "[temperature]\n" + std::to_string(method) + "\n" + file + "\n" +
           (method >= 10 ? fit : std::string("none")) + "\n" + kStepTail;
}

// One step as the application runs it: the fit of methods 10 and 11, then
// the interpolation at the variable's date.
void RunStep(meteointerpol& v) {
    if (FitsRegressionPerStep(v.method)) v.FitElevationRegression(0);
    // Uses the variable's own date, so that the date check of InterpolateStep is met.
    v.InterpolateStep(v.currentDate.hour, v.currentDate.day, v.currentDate.month,
                      v.currentDate.year);
}

// A variable "temperature" of kDecimals by `method` in a run from 1.1.2003
// `hour` h to 4 h, after the first step of that run.
void StartRun(Basin& b, int method, int hour, std::unique_ptr<meteointerpol>& v) {
    StationCoordinates(b);
    b.s.startDate = At(2003, 1, 1, hour);
    b.s.endDate = At(2003, 1, 1, 4);
    b.Control(StepSection(method, b.File("t.dat", kDecimals)));
    // An ASSERT in a helper leaves just the helper, not the test. The callers therefore check `v`
    // themselves before they use it.
    ASSERT_EQ(b.Build("temperature", v), 0) << b.Output();
    RunStep(*v);
}

}  // namespace

// Compares with exact equality on purpose: a model restarted from a later date has to continue
// with the same numbers. The long run moves through hours 2 and 3, and a new run is started at
// each of them.
TEST(MeteoStep, AStepGivesTheSameGridWhetherItBeginsTheRunOrNot) {
    // A run from hour 1 and runs that begin at hours 2 and 3 must agree on
    // those hours to the last bit: in the grid, and in the fitted regression.
    for (int method : {1, 10, 11}) {
        Basin early;
        std::unique_ptr<meteointerpol> run;
        StartRun(early, method, 1, run);
        ASSERT_TRUE(run);
        for (int hour = 2; hour <= 3; ++hour) {
            run->ReadNextRecord();
            RunStep(*run);

            Basin late;
            std::unique_ptr<meteointerpol> start;
            StartRun(late, method, hour, start);
            ASSERT_TRUE(start);

            for (int k = 1; k <= 3; ++k) {
                EXPECT_EQ(start->regressionA[k], run->regressionA[k]) << method << " " << hour;
                EXPECT_EQ(start->regressionB[k], run->regressionB[k]) << method << " " << hour;
            }
            EXPECT_EQ(start->c0, run->c0) << method << " " << hour;
            for (int r = 1; r <= kRows; ++r)
                for (int c = 1; c <= kCols; ++c)
                    EXPECT_EQ(start->resultGrid[r][c], run->resultGrid[r][c])
                        << "method " << method << ", hour " << hour << ", cell " << r << " " << c;
        }
    }
}

// Covers the shortcut for equal values in the first step of a run. The scaling factor 1 and the
// limits of -1000 and 1000 in kStepTail leave the 53 as it is.
TEST(MeteoStep, AStartRecordOfEqualValuesGivesThatValueEverywhere) {
    // Hour 3 holds 53 at every valid station: the grid is 53, not the
    // inverse distance mean of 53s, which need not be 53 to the last bit.
    for (int method : {1, 11}) {
        Basin b;
        std::unique_ptr<meteointerpol> v;
        StartRun(b, method, 3, v);
        ASSERT_TRUE(v);
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kCols; ++c)
                EXPECT_EQ(v->resultGrid[r][c], 53.0f) << method << ": " << r << " " << c;
    }
}

namespace {

// An ASCII grid of the fixture's geometry with every cell at `value`.
std::string AsciiGrid(float value) {
    std::ostringstream s;
    s << "ncols\t5\nnrows\t4\nxllcorner\t3500000\nyllcorner\t5200000\ncellsize\t100\n"
         "nodata_value\t-9999\n";
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) s << (c ? "\t" : "") << value;
        s << "\n";
    }
    return s.str();
}

}  // namespace

// The grid of month m is filled with the number m, so a single cell shows which month was read:
// the run starts in January and the cell holds 1. The names are kept for all twelve months,
// counted from 1, but one grid at a time is in the table.
TEST(MeteoScenario, TheGridOfTheStartMonthIsReadBehindTheResultGrid) {
    Basin b;
    const std::string st = b.File("t.dat", kHourly);
    std::string names;
    // The words after the path are not part of the file name.
    for (int m = 1; m <= 12; ++m)
        names += b.File("scale" + std::to_string(m) + ".asc", AsciiGrid(static_cast<float>(m))) +
                 " month " + std::to_string(m) + "\n";
    b.Control("[temperature]\n1\n" + st + "\nnone\n" + Tail("none 0", "1\n6\n" + names));
    std::unique_ptr<meteointerpol> v;
    ASSERT_EQ(b.Build("temperature", v), 0) << b.Output();
    EXPECT_EQ(v->scenarioMonth, 1);
    EXPECT_EQ(v->scenarioGridPosition, 7);
    EXPECT_EQ(v->scenarioGridNames[12], b.dir.file("scale12.asc"));
    const GridTableEntry& e = b.table[7];
    EXPECT_EQ(e.internalName, "scalinggrid_temperature");
    EXPECT_EQ(e.fileName, b.dir.file("scale1.asc"));
    EXPECT_EQ(e.data, v->scenarioGrid);
    EXPECT_EQ(e.writeOnes, 0);
    ASSERT_NE(v->scenarioGrid, nullptr);
    EXPECT_EQ(v->scenarioGrid[2][3], 1.0f);
    // Both positions are released, 7 with the scenario grid and 6 with the result.
    v->FreeMemory();
    EXPECT_TRUE(b.table[7].internalName.empty());
    EXPECT_TRUE(b.table[6].internalName.empty());
}

// The names are all there, so the section is accepted; it is reading the January grid that fails,
// with 21. By then the result grid is registered, and both positions must be empty again.
TEST(MeteoScenario, AMissingMonthlyGridEndsTheSetUp) {
    Basin b;
    const std::string st = b.File("t.dat", kHourly);
    std::string names;
    for (int m = 1; m <= 12; ++m) names += b.dir.file("absent" + std::to_string(m)) + "\n";
    b.Control("[temperature]\n1\n" + st + "\nnone\n" + Tail("none 0", "1\n5\n" + names));
    std::unique_ptr<meteointerpol> v;
    EXPECT_EQ(b.Build("temperature", v), 21);
    EXPECT_TRUE(b.table[6].internalName.empty());
    EXPECT_TRUE(b.table[7].internalName.empty());
}

// Calls the writing directly, without a step, so the file shows just what the test put into the
// grid. The switch for ASCII grids has to be on before Build.
TEST(MeteoOutput, TheResultGridIsWrittenByItsWriteCode) {
    Basin b;
    const std::string st = b.File("t.dat", kHourly);
    const std::string grid = b.dir.file("temp.asc");
    b.s.writeAsciiGrids = true;
    std::string tail = Tail();
    // Exchanges the first two lines of the tail, the file name and write code 12, for a path in
    // the test directory and code 1.
    tail.replace(0, std::string("result.grd\n12\n").size(), grid + "\n1\n");
    b.Control("[temperature]\n1\n" + st + "\nnone\n" + tail);
    std::unique_ptr<meteointerpol> v;
    ASSERT_EQ(b.Build("temperature", v), 0) << b.Output();
    // One changed cell is enough to check the order within a row: it must come first, followed by
    // four cells with the nodata value from construction.
    v->resultGrid[1][1] = 3.5f;
    v->WriteResultGrid();
    const std::string text = ReadFileText(grid);
    EXPECT_EQ(text.substr(0, text.find("\n")), "ncols\t5");
    EXPECT_NE(text.find("3.5\t-9999\t-9999\t-9999\t-9999\n"), std::string::npos) << text;
}
