#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "framework/errorcode.h"
#include "framework/gridtable.h"
#include "grid_fixture.h"
#include "meteo/meteoint.h"
#include "testutil.h"

namespace {

constexpr float ND = gridtest::kNodata;  // the model grid's nodata value
constexpr float kMissing = -10000;       // the variables' missing marker (magnitude 9999)

// A basin of cells 10 wide with its lower-left corner at (0, 0): the grid
// table with the grids every variable looks up, the zone set and the
// settings of a run of daily steps from 1.1.2003.
struct Basin {
    int nrows, ncols;
    TempDir dir;
    std::vector<GridTableEntry> table;
    std::deque<gridtest::Matrix> grids;  // a deque keeps them in place
    float** zones = nullptr;
    float** elevation = nullptr;
    std::vector<ZoneRecord> zoneTable;
    std::vector<int> zoneIndex;
    std::vector<RowRange> rowRanges;
    std::vector<StatisticDescriptor> descriptors;
    ModelSettings s;
    std::ostringstream out;

    // zoneCodes: rows north first, ND outside the basin; codes 1 and 2.
    explicit Basin(const std::vector<std::vector<float>>& zoneCodes, float z = 500)
        : nrows(static_cast<int>(zoneCodes.size())),
          ncols(static_cast<int>(zoneCodes[0].size())),
          table(gridtest::FreshTable()),
          descriptors(101) {
        zones = Grid(1, "[zone_grid]", "zones.asc",
                     [&](int r, int c) { return zoneCodes[r - 1][c - 1]; });
        elevation = Grid(2, "[elevation_model]", "dem.asc", [&](int, int) { return z; });
        Grid(3, "RelCellArea", "zones.$rca", [](int, int) { return 1.0f; });
        Grid(4, "CoordX", "zones.$cx", [](int, int c) { return 10.0f * (c - 1); });
        Grid(5, "CoordY", "zones.$cy", [this](int r, int) { return 10.0f * (nrows - r); });
        zoneTable.assign(3, ZoneRecord{});
        rowRanges = gridtest::RowRangesOf(zoneCodes, ND);
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c) {
                const float code = zones[r][c];
                if (code == ND) continue;
                ZoneRecord& zone = zoneTable[std::size_t(code)];
                zone.n += 1;
                zone.RelCellSum += 1;
            }
        const double total = zoneTable[1].n + zoneTable[2].n;
        for (int k = 1; k <= 2; ++k) {
            zoneTable[std::size_t(k)].zonenwert = k;
            zoneTable[std::size_t(k)].rel = zoneTable[std::size_t(k)].n / total;
        }
        zoneIndex = {0, 1, 2};
        s.outputInterval = 24;
        s.ncols = ncols;
        s.nrows = nrows;
        s.xllcorner = 0;
        s.yllcorner = 0;
        s.cellsize = 10;
        s.nodata_value = ND;
        s.zoneTable = zoneTable.data();
        s.zoneIndex = zoneIndex.data();
        s.zoneCount = 2;
        s.maxZoneCode = 2;
        s.rowRanges = rowRanges.data();
        s.regionCount = 1;
        s.outputList = {0};
        s.startDate = ModelDate{24, 1, 1, 2003};
        s.endDate = ModelDate{24, 31, 12, 2003};
    }

    template <typename Value>
    float** Grid(int position, const std::string& name, const std::string& file, Value value) {
        float** m = grids.emplace_back(nrows, ncols).data();
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c) m[r][c] = value(r, c);
        table[std::size_t(position)].internalName = name;
        table[std::size_t(position)].fileName = file;
        table[std::size_t(position)].data = m;
        return m;
    }

    std::string File(const std::string& name, const std::string& text) {
        return dir.write(name, text);
    }
    void Control(const std::string& section) { s.controlFile = dir.write("basin.ctl", section); }
    int Build(const std::string& name, std::unique_ptr<meteointerpol>& v, int position = 6) {
        int status = -1;
        try {
            v.reset(new meteointerpol(status, out, descriptors.data(), 100, name, s, table.data(),
                                      position));
        } catch (const ErrorCode& e) {
            return e.code;
        }
        return status;
    }
    bool Printed(const std::string& text) const {
        return out.str().find(text) != std::string::npos;
    }
};

// Rows 1..4 of the 4 x 5 basin: zone 1 in columns 1 and 2, zone 2 east of
// it, the north-east corner outside.
const std::vector<std::vector<float>> kFourByFive = {
    {1, 1, 2, 2, ND}, {1, 1, 2, 2, 2}, {1, 1, 2, 2, 2}, {1, 1, 2, 2, 2}};

// A station file of daily records (hour 24) from 1.1.2003: stations at
// (x, y) with altitude 500, one row of values per record.
std::string StationFile(const std::vector<std::pair<double, double>>& at,
                        const std::vector<std::vector<double>>& records) {
    std::ostringstream f;
    f << "stations\nYY MM DD HH";
    for (std::size_t j = 0; j < at.size(); ++j) f << " 500";
    f << "\nYY MM DD HH";
    for (const auto& p : at) f << " " << p.first;
    f << "\nYY MM DD HH";
    for (const auto& p : at) f << " " << p.second;
    f << "\nYY MM DD HH";
    for (std::size_t j = 0; j < at.size(); ++j) f << " s" << j + 1;
    f << "\n";
    for (std::size_t k = 0; k < records.size(); ++k) {
        f << "2003 1 " << k + 1 << " 24";
        for (double v : records[k]) f << " " << v;
        f << "\n";
    }
    return f.str();
}

// The section of a variable after its method and its station-file line.
struct Section {
    std::string regression = "none";  // or the five fit parameters
    std::string statistics = "none 0";
    float scaling = 1;
    float weight = 2, fraction = 0.25f, maxDistance = 25, slope = 0, ratio = 1;
    float lower = -1000, lowerRep = -1000, upper = 1000, upperRep = 1000;
    std::string scenario = "0";
    std::string Text() const {
        std::ostringstream t;
        t << regression << "\nresult.grd\n0\n"
          << scaling << "\n"
          << statistics << "\n9999\n"
          << weight << "\n"
          << fraction << "\n"
          << maxDistance << "\n"
          << slope << "\n"
          << ratio << "\n"
          << lower << "\n"
          << lowerRep << "\n"
          << upper << "\n"
          << upperRep << "\n"
          << scenario << "\n";
        return t.str();
    }
};

// Stations A (0, 0) = 10, B (30, 20) = 20 and C (10, 10) missing; weight 2,
// search radius 25.
const std::vector<std::pair<double, double>> kABC = {{0, 0}, {30, 20}, {10, 10}};

// Interpolates the current record and reads the next one, as a run does.
void Step(meteointerpol& v) {
    v.InterpolateStep(v.currentDate.hour, v.currentDate.day, v.currentDate.month,
                      v.currentDate.year);
    v.ReadNextRecord();
}

// Values of a statistics table file: one vector per data row (the fields
// behind the date).
std::vector<std::vector<double>> TableRows(const std::string& path) {
    std::vector<std::vector<double>> rows;
    std::istringstream in(ReadFileText(path));
    std::string line;
    for (int n = 0; std::getline(in, line); ++n) {
        if (n < 3) continue;
        std::istringstream fields(line);
        std::vector<double> values;
        double v;
        for (int k = 0; k < 4; ++k) fields >> v;  // the date
        while (fields >> v) values.push_back(v);
        rows.push_back(values);
    }
    return rows;
}

}  // namespace

// By hand (weight 2, q the squared distance): (20, 10): qA 500, qB 200 ->
// (10/500 + 20/200) / (1/500 + 1/200); (10, 10): qA 200, qB 500; (20, 0): qA
// 400, qB 500; (10, 20): qA 500, qB 400; (0, 0) holds A; (30, 20) holds B;
// (0, 30): qA 900 and qB 1000 both beyond 625.
TEST(Interpolation, InverseDistanceOnTheGrid) {
    Basin b(kFourByFive);
    Section sec;
    sec.statistics = b.dir.file("t.tab") + " 2001";
    b.Control("[temperature]\n1\n" + b.File("t.dat", StationFile(kABC, {{10, 20, -10000}})) + "\n" +
              sec.Text());
    std::unique_ptr<meteointerpol> v;
    ASSERT_EQ(b.Build("temperature", v), 0) << b.out.str();
    Step(*v);
    struct Cell {
        int row, column;
        double expected;
    } cells[] = {
        {3, 3, 0.12 / 0.007},
        {3, 2, 0.09 / 0.007},
        {4, 3, 0.065 / 0.0045},
        {2, 2, 0.07 / 0.0045},
        {4, 1, 10},
        {2, 4, 20},
        {4, 5, 20},
        {1, 2, 20},
        {1, 1, kMissing},
        {1, 5, ND},  // outside the basin: the model grid's nodata value
    };
    for (const Cell& c : cells)
        EXPECT_NEAR(v->resultGrid[c.row][c.column], c.expected, 2e-5 * std::fabs(c.expected))
            << "row " << c.row << " column " << c.column;

    // Zone means skip the cell without a value: zone 1 holds 20, 10, 15.56,
    // 10, 12.86, 10, 10 besides it; zone 2 nine cells of 20, 17.14 and 14.44.
    v->FreeMemory();
    const auto rows = TableRows(b.dir.file("t.tab"));
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_GE(rows[0].size(), 2u);
    const double zone1 = (20 + 10 + 0.07 / 0.0045 + 10 + 0.09 / 0.007 + 10 + 10) / 7;
    const double zone2 = (9 * 20 + 0.12 / 0.007 + 0.065 / 0.0045) / 11;
    EXPECT_NEAR(rows[0][0], zone1, 1e-3);
    EXPECT_NEAR(rows[0][1], zone2, 1e-3);
}

TEST(Interpolation, NearestStationAndVerboseMessages) {
    Basin b(kFourByFive);
    Section sec;
    b.Control("[temperature]\n4\n" + b.File("t.dat", StationFile(kABC, {{10, 20, -10000}})) + "\n" +
              sec.Text());
    std::unique_ptr<meteointerpol> v;
    ASSERT_EQ(b.Build("temperature", v), 0) << b.out.str();
    Step(*v);
    // The missing station C is passed over; ties are none here.
    EXPECT_EQ(v->resultGrid[3][2], 10);  // (10, 10): A 200, B 500 away (squared)
    EXPECT_EQ(v->resultGrid[2][3], 20);  // (20, 20): A 800, B 100
    EXPECT_EQ(v->resultGrid[1][1], 10);  // (0, 30): A 900, B 1000; no search radius
    EXPECT_EQ(v->resultGrid[1][5], ND);
    // A place off the grid finds its nearest station; one whose squared
    // distances all exceed 1e20 finds none, and its cell number (far beyond
    // any integer) is clamped, not overflowed.
    std::vector<double> work(4);
    EXPECT_EQ(v->InterpolateAtPoint(work.data(), 3e6f, 2e6f, 0), 20);
    EXPECT_EQ(v->InterpolateAtPoint(work.data(), -3e6f, -2e6f, 0), 10);
    EXPECT_EQ(v->InterpolateAtPoint(work.data(), 3e12f, -2e12f, 0), kMissing);

    // Inverse distance with verbose messages: one whole message for the one
    // cell beyond the search radius, at its (unrotated) corner.
    Basin c(kFourByFive);
    c.Control("[temperature]\n1\n" + c.File("t.dat", StationFile(kABC, {{10, 20, -10000}})) + "\n" +
              sec.Text());
    std::unique_ptr<meteointerpol> w;  // released before its basin
    ASSERT_EQ(c.Build("temperature", w), 0) << c.out.str();
    w->SetVerbose(1);
    c.out.str("");
    Step(*w);
    EXPECT_EQ(c.out.str(),
              "         temperature 1.1.2003 24. h \n"
              "bei x=0, y=30 no station within the specified search radius!\n");
}

// A cell without a new value keeps its final value of the previous step;
// the missing marker passes through scaling and limits untouched.
TEST(Interpolation, CellsWithoutNewValueKeepTheirFinalValue) {
    Basin b(kFourByFive);
    Section sec;
    sec.scaling = 2;
    sec.lower = 0;  // above the missing marker
    sec.lowerRep = 0;
    sec.statistics = b.dir.file("t.tab") + " 2001";
    // Day 1 values, days 2 and 3 every station missing.
    b.Control("[temperature]\n1\n" +
              b.File("t.dat", StationFile(kABC, {{10, 20, -10000},
                                                 {-10000, -10000, -10000},
                                                 {-10000, -10000, -10000}})) +
              "\n" + sec.Text());
    std::unique_ptr<meteointerpol> v;
    ASSERT_EQ(b.Build("temperature", v), 0) << b.out.str();
    Step(*v);
    EXPECT_EQ(v->resultGrid[4][1], 20);
    EXPECT_EQ(v->resultGrid[1][1], kMissing) << "not scaled to -20000, not lifted to 0";
    for (int day = 2; day <= 3; ++day) {
        Step(*v);
        EXPECT_EQ(v->resultGrid[4][1], 20) << "day " << day << ": scaled once, not again";
        EXPECT_NEAR(v->resultGrid[3][3], 2 * 0.12 / 0.007, 1e-4) << "day " << day;
        EXPECT_EQ(v->resultGrid[1][1], kMissing) << "day " << day;
        EXPECT_EQ(v->resultGrid[1][5], ND);
    }
    v->FreeMemory();
    const auto rows = TableRows(b.dir.file("t.tab"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NEAR(rows[2][0], 2 * (20 + 10 + 0.07 / 0.0045 + 10 + 0.09 / 0.007 + 10 + 10) / 7, 1e-3);
}

// The regression set of a text regression file: bands 1 and 2 meet at h1 = 0,
// h2 = 5000; at the elevation 500 the cells take band 2: a2 + b2 500.
TEST(Interpolation, RegressionAndItsCombinationWithInverseDistance) {
    const std::string regression =
        "jr mo dy hr a1 b1 h1 a2 b2 h2 a3 b3 c0 cx cy\n"
        "2003 1 1 24 5 0 0 1 0.01 5000 0 0 -10000 0 0\n"       // 1 + 5 = 6
        "2003 1 2 24 -10000 0 0 1 0.01 5000 0 0 -10000 0 0\n"  // missing
        "2003 1 3 24 5 0 0 1 0.01 5000 0 0 5 0.1 0.2\n";       // plane: t - a1 + a2 + b2 z
    {
        Basin b(kFourByFive);
        Section sec;
        sec.scaling = 2;
        sec.regression = b.File("reg.txt", regression);
        b.Control("[temperature]\n2\nignored.dat\n" + sec.Text());
        std::unique_ptr<meteointerpol> v;
        ASSERT_EQ(b.Build("temperature", v), 0) << b.out.str();
        Step(*v);
        EXPECT_FLOAT_EQ(v->resultGrid[3][2], 12);
        Step(*v);  // no regression: the grid stays, not scaled again
        EXPECT_FLOAT_EQ(v->resultGrid[3][2], 12);
        Step(*v);
        // (10, 10): t = 5 + 1 + 2 = 8; 8 - 5 + 1 + 5 = 9, scaled 18.
        EXPECT_NEAR(v->resultGrid[3][2], 18, 1e-5);
        EXPECT_EQ(v->resultGrid[1][5], ND);
    }
    {
        // Method 3 with every station at 5 on day 2: the elevation term still
        // counts, (1 - 0.25) 6 + 0.25 5 = 5.75, not the stations' 5. Day 1:
        // (0, 0) combines r = 6 with A's 10; (0, 30) has no station within the
        // radius and takes r alone.
        Basin b(kFourByFive);
        Section sec;
        std::string bands = "jr mo dy hr\n";
        for (int day = 1; day <= 3; ++day)
            bands += "2003 1 " + std::to_string(day) + " 24 5 0 0 1 0.01 5000 0 0 -10000 0 0\n";
        sec.regression = b.File("reg.txt", bands);
        b.Control("[temperature]\n3\n" +
                  b.File("t.dat", StationFile(kABC, {{10, 20, -10000}, {5, 5, 5}, {5, 5, 5}})) +
                  "\n" + sec.Text());
        std::unique_ptr<meteointerpol> v;
        ASSERT_EQ(b.Build("temperature", v), 0) << b.out.str();
        Step(*v);
        EXPECT_NEAR(v->resultGrid[4][1], 0.75 * 6 + 0.25 * 10, 1e-5);
        EXPECT_FLOAT_EQ(v->resultGrid[1][1], 6);
        Step(*v);
        ASSERT_EQ(v->allEqual[0], 1);
        EXPECT_NEAR(v->resultGrid[3][3], 5.75, 1e-5);
    }
    {
        // Method 1 takes the common value of the stations without weighting,
        // even at (30, 30), beyond the search radius of A and C.
        Basin b(kFourByFive);
        Section sec;
        b.Control("[temperature]\n1\n" +
                  b.File("t.dat", StationFile(kABC, {{10, 20, 30}, {7, -10000, 7}})) + "\n" +
                  sec.Text());
        std::unique_ptr<meteointerpol> v;
        ASSERT_EQ(b.Build("temperature", v), 0) << b.out.str();
        Step(*v);
        Step(*v);
        EXPECT_EQ(v->resultGrid[3][3], 7);
        EXPECT_EQ(v->resultGrid[1][4], 7);
    }
}

TEST(Interpolation, ScenarioTablesAddOrMultiplyAndEmptyOrOffChangeNothing) {
    struct Case {
        const char* what;
        std::string scenario;
        double expectedAt41;  // cell (0, 0), interpolated 10
    } cases[] = {
        // Additive; 1 January lies between the middles of December and
        // January: 16/31 of January (31) + 15/31 of December (62) = 46.
        {"additive", "1\n1\n1\n0 0 31 0 0 0 0 0 0 0 0 0 0 62", 56},
        // Method 3 turns 10 % into the factor 1.1 for every month.
        {"percent", "1\n3\n1\n0 0 10 10 10 10 10 10 10 10 10 10 10 10", 11},
        // The nearest of two rows: (0, 0) lies at the first.
        {"nearest row", "1\n2\n2\n0 0 2 2 2 2 2 2 2 2 2 2 2 2\n40 30 3 3 3 3 3 3 3 3 3 3 3 3", 20},
        // A multiplying scenario without rows changes nothing.
        {"no rows", "1\n2\n0", 10},
        {"switched off", "0", 10},
    };
    for (const Case& c : cases) {
        Basin b(kFourByFive);
        Section sec;
        sec.scenario = c.scenario;
        b.Control("[temperature]\n1\n" + b.File("t.dat", StationFile(kABC, {{10, 20, -10000}})) +
                  "\n" + sec.Text());
        std::unique_ptr<meteointerpol> v;
        ASSERT_EQ(b.Build("temperature", v), 0) << c.what << b.out.str();
        Step(*v);
        EXPECT_NEAR(v->resultGrid[4][1], c.expectedAt41, 1e-4) << c.what;
        EXPECT_EQ(v->resultGrid[1][1], kMissing) << c.what << ": the marker stays";
        EXPECT_EQ(v->resultGrid[1][5], ND) << c.what;
    }
}

// Main axis north (90 degrees), ratio 0.5: cell (10, 10) with a station 2 north
// (value 10) and one 2 east (value 20) weighs the north one 1 and the east one
// 1/4: (10 + 20/4) / 1.25 = 12. The rotated cell coordinates are registered.
TEST(Interpolation, AnisotropyOnARotatedFrame) {
    Basin b(kFourByFive);
    Section sec;
    sec.slope = 90;
    sec.ratio = 0.5f;
    sec.maxDistance = 1e6f;
    b.Control("[temperature]\n1\n" +
              b.File("t.dat", StationFile({{10, 12}, {12, 10}}, {{10, 20}})) + "\n" + sec.Text());
    std::unique_ptr<meteointerpol> v;
    ASSERT_EQ(b.Build("temperature", v), 0) << b.out.str();
    ASSERT_EQ(v->rotXPosition, 7);
    ASSERT_EQ(v->rotYPosition, 8);
    EXPECT_EQ(b.table[7].internalName, "CoordXRot_temperature");
    EXPECT_EQ(b.table[8].internalName, "CoordYRot_temperature");
    EXPECT_EQ(b.table[7].writeOnes, 0);
    EXPECT_EQ(b.table[7].data, v->cellX);
    // (x, y) turns into (y, -x).
    EXPECT_NEAR(v->cellX[3][2], 10, 1e-4);
    EXPECT_NEAR(v->cellY[3][2], -10, 1e-4);
    EXPECT_NEAR(v->stationXRot[0][1], 12, 1e-5);
    EXPECT_NEAR(v->stationYRot[0][1], -10, 1e-5);
    Step(*v);
    EXPECT_NEAR(v->resultGrid[3][2], 12, 1e-4);
    // The point interpolation rotates its point the same way.
    std::vector<double> work(3);
    EXPECT_NEAR(v->InterpolateAtPoint(work.data(), 10, 10, 500), 12, 1e-4);
    v->FreeMemory();
    EXPECT_TRUE(b.table[7].internalName.empty());
    EXPECT_TRUE(b.table[8].internalName.empty());

    // A ratio of 1 registers nothing and weighs both stations alike.
    Basin c(kFourByFive);
    sec.ratio = 1;
    c.Control("[temperature]\n1\n" +
              c.File("t.dat", StationFile({{10, 12}, {12, 10}}, {{10, 20}})) + "\n" + sec.Text());
    std::unique_ptr<meteointerpol> w;  // released before its basin
    ASSERT_EQ(c.Build("temperature", w), 0) << c.out.str();
    EXPECT_EQ(w->rotXPosition, -1);
    EXPECT_TRUE(c.table[7].internalName.empty());
    Step(*w);
    EXPECT_NEAR(w->resultGrid[3][2], 15, 1e-5);
}

TEST(Interpolation, AnisotropyOutOfRangeIs54) {
    struct Case {
        float slope, ratio;
        int code;
        const char* message;
    } cases[] = {
        {0, 0, 54, "ratio of anisotropy has to range from +1 to >0 liegen\n"},
        {0, 1.2f, 54, "ratio of anisotropy has to range from +1 to >0 liegen\n"},
        {91, 0.5f, 54, "anisotropy slope has to range from -90 to +90 degree \n"},
        {-90.5f, 1, 54, "anisotropy slope has to range from -90 to +90 degree \n"},
        {90, 0.5f, 0, ""},  // 90 degrees itself is allowed
        {-90, 1, 0, ""},
    };
    for (const Case& c : cases) {
        Basin b(kFourByFive);
        Section sec;
        sec.slope = c.slope;
        sec.ratio = c.ratio;
        b.Control("[temperature]\n1\n" + b.File("t.dat", StationFile(kABC, {{1, 2, 3}})) + "\n" +
                  sec.Text());
        std::unique_ptr<meteointerpol> v;
        EXPECT_EQ(b.Build("temperature", v), c.code) << c.slope << " " << c.ratio;
        EXPECT_TRUE(b.Printed(c.message)) << b.out.str();
        if (c.code != 0) {
            // Nothing stays behind in the grid table.
            for (int p = 6; p <= 9; ++p) EXPECT_TRUE(b.table[std::size_t(p)].internalName.empty());
        }
    }
}

namespace {

// A station file like StationFile with an altitude per station.
std::string StationFileAt(const std::vector<std::vector<double>>& xyz,
                          const std::vector<std::vector<double>>& records) {
    std::ostringstream f;
    f << "stations\nYY MM DD HH";
    for (const auto& p : xyz) f << " " << p[2];
    for (int k = 0; k < 2; ++k) {
        f << "\nYY MM DD HH";
        for (const auto& p : xyz) f << " " << p[std::size_t(k)];
    }
    f << "\nYY MM DD HH";
    for (std::size_t j = 0; j < xyz.size(); ++j) f << " s" << j + 1;
    f << "\n";
    for (std::size_t k = 0; k < records.size(); ++k) {
        f << "2003 1 " << k + 1 << " 24";
        for (double v : records[k]) f << " " << v;
        f << "\n";
    }
    return f.str();
}

// A 3 x 3 station mesh of spacing 20 over the 4 x 5 basin, listed out of
// order, with the values of a field at its stations.
const std::vector<std::pair<double, double>> kMesh = {
    {20, 20}, {0, 40}, {40, 0}, {0, 0}, {40, 40}, {20, 0}, {0, 20}, {40, 20}, {20, 40}};
template <typename Field>
std::vector<double> MeshValues(Field f) {
    std::vector<double> v;
    for (const auto& p : kMesh) v.push_back(f(p.first, p.second));
    return v;
}

double CellXOf(int column) { return 10.0 * (column - 1); }
double CellYOf(int row) { return 10.0 * (4 - row); }

}  // namespace

// Bilinear interpolation reproduces a bilinear field in every mesh cell.
// The mesh lies along the grid axes, so nothing is turned.
TEST(Interpolation, BilinearStationMeshes) {
    auto f0 = [](double x, double y) { return 2 + 0.1 * x + 0.05 * y + 0.002 * x * y; };
    auto f1 = [](double x, double) { return 0.01 + 0.001 * x; };
    for (int method : {5, 6}) {
        SCOPED_TRACE(method);
        Basin b(kFourByFive);
        Section sec;
        const std::string st0 = b.File("g.dat", StationFile(kMesh, {MeshValues(f0)}));
        const std::string st1 = b.File("r.dat", StationFile(kMesh, {MeshValues(f1)}));
        b.Control("[temperature]\n" + std::to_string(method) + "\n" + st0 + "\n" +
                  (method == 6 ? st1 + "\n" : std::string()) + sec.Text());
        std::unique_ptr<meteointerpol> v;
        ASSERT_EQ(b.Build("temperature", v), 0) << b.out.str();
        EXPECT_EQ(v->anisotropyRatio, 1);
        EXPECT_DOUBLE_EQ(v->meshSpacingX, 20);
        EXPECT_DOUBLE_EQ(v->meshSpacingY, 20);
        EXPECT_TRUE(b.Printed("avg. horizontal distance: 20 m\navg. vertical   distance: 20 m\n"));
        // A dot per row and a line per station file.
        EXPECT_TRUE(b.Printed(method == 5 ? "choosing look-up-stations.......\n"
                                          : "choosing look-up-stations.......\n....\n"));
        Step(*v);
        for (int r = 1; r <= 4; ++r)
            for (int c = 1; c <= 4; ++c) {
                const double x = CellXOf(c), y = CellYOf(r);
                const double expected = f0(x, y) + (method == 6 ? 500 * f1(x, y) : 0);
                EXPECT_NEAR(v->resultGrid[r][c], expected, 1e-4) << r << "," << c;
            }
        // By hand, cell (row 3, column 2) at (10, 10): 2 + 1 + 0.5 + 0.2.
        EXPECT_NEAR(v->resultGrid[3][2], 3.7 + (method == 6 ? 500 * 0.02 : 0), 1e-4);
        // The nearest station of a cell of the last column lies straight
        // above or below it (dx = 0), so its mesh cell is sought to the east,
        // where there is none: inverse distance (weight 2, radius 25) from
        // the station at the cell and three at 20, per file.
        const double idw0 = (8.6 + (6 + 11.2 + 5.8) / 400) / (1 + 3 / 400.0);
        const double idw1 = (0.05 + (0.05 + 0.05 + 0.03) / 400) / (1 + 3 / 400.0);
        EXPECT_NEAR(v->resultGrid[2][5], idw0 + (method == 6 ? 500 * idw1 : 0), 1e-4);
        std::vector<double> work(10);
        EXPECT_NEAR(v->InterpolateAtPoint(work.data(), 15, 25, 0),
                    f0(15, 25) + (method == 6 ? 500 * f1(15, 25) : 0), 1e-4);
    }
}

// A corner station without a value: its cells take the inverse distance
// value, here none within the search radius; with method 6 the missing
// first file makes the cell missing instead of adding the second file's
// term to the marker.
TEST(Interpolation, BilinearCornerWithoutValueFallsBackToInverseDistance) {
    for (int method : {5, 6}) {
        SCOPED_TRACE(method);
        Basin b(kFourByFive);
        Section sec;
        sec.maxDistance = 1;
        std::vector<double> values = MeshValues([](double, double) { return 4; });
        values[3] = kMissing;  // station (0, 0)
        values[0] = 6;         // station (20, 20)
        const std::string st0 = b.File("g.dat", StationFile(kMesh, {values}));
        const std::string st1 =
            b.File("r.dat", StationFile(kMesh, {MeshValues([](double, double) { return 0.01; })}));
        b.Control("[temperature]\n" + std::to_string(method) + "\n" + st0 + "\n" +
                  (method == 6 ? st1 + "\n" : std::string()) + sec.Text());
        std::unique_ptr<meteointerpol> v;
        ASSERT_EQ(b.Build("temperature", v), 0) << b.out.str();
        Step(*v);
        const double term = method == 6 ? 5 : 0;
        // The mesh cell (0..20) x (0..20) has the missing corner, except
        // where a cell lies on a station of the radius.
        EXPECT_EQ(v->resultGrid[3][2], kMissing);  // (10, 10)
        EXPECT_EQ(v->resultGrid[4][2], kMissing);  // (10, 0)
        // Cells in mesh cells without the missing station interpolate:
        // (30, 10) and (10, 30) in the middle of theirs, between 6 and three
        // 4; (10, 20) is sought from (20, 20) below right, on the lower
        // edge of the mesh cell above (w = 1): half of 4 and 6.
        EXPECT_NEAR(v->resultGrid[3][4], 4.5 + term, 1e-5);
        EXPECT_NEAR(v->resultGrid[1][2], 4.5 + term, 1e-5);
        EXPECT_NEAR(v->resultGrid[2][2], 5 + term, 1e-5);
    }
}

// Spline methods: a field linear in x and y is reproduced by the natural
// splines at every cell whose node lies inside the mesh; the cells of the
// last mesh column (x = 40) lie on the last node of their row splines and
// take the inverse distance value (weight 2, radius 25).
TEST(Interpolation, SplineStationMeshes) {
    auto f0 = [](double x, double y) { return 3 + 0.1 * x + 0.2 * y; };
    auto f1 = [](double x, double) { return 0.01 + 0.001 * x; };
    // By hand: (40, 20) holds a station (weight 1) and has three at 20;
    // (40, 10) has two at 10 and two at sqrt(500); (40, 0) holds a station
    // and has two at 20.
    const double idw20 = (11 + (7 + 15 + 9) / 400.0) / (1 + 3 / 400.0);
    const double idw10 = (0.07 + 0.11 + 5 / 500.0 + 9 / 500.0) / (0.02 + 0.004);
    const double idw0 = (7 + 11 / 400.0 + 5 / 400.0) / (1 + 2 / 400.0);
    for (int method : {7, 8}) {
        SCOPED_TRACE(method);
        Basin b(kFourByFive);
        Section sec;
        const std::string st0 = b.File("g.dat", StationFile(kMesh, {MeshValues(f0)}));
        const std::string st1 = b.File("r.dat", StationFile(kMesh, {MeshValues(f1)}));
        b.Control("[temperature]\n" + std::to_string(method) + "\n" + st0 + "\n" +
                  (method == 8 ? st1 + "\n" : std::string()) + sec.Text());
        std::unique_ptr<meteointerpol> v;
        ASSERT_EQ(b.Build("temperature", v), 0) << b.out.str();
        ASSERT_EQ(v->meshRows, 3);
        ASSERT_EQ(v->meshColumns, 3);
        // Node (1, 1) is the top of the western column: station (0, 40).
        EXPECT_EQ(v->meshStation[1][1], 2.0f);
        EXPECT_EQ(v->meshStation[3][3], 3.0f);
        Step(*v);
        for (int r = 1; r <= 4; ++r)
            for (int c = 1; c <= 4; ++c) {
                const double x = CellXOf(c), y = CellYOf(r);
                const double expected = f0(x, y) + (method == 8 ? 500 * f1(x, y) : 0);
                EXPECT_NEAR(v->resultGrid[r][c], expected, 1e-4) << r << "," << c;
            }
        EXPECT_NEAR(v->resultGrid[2][5], idw20, 1e-4);
        EXPECT_NEAR(v->resultGrid[3][5], idw10, 1e-4);
        EXPECT_NEAR(v->resultGrid[4][5], idw0, 1e-4);
        EXPECT_EQ(v->resultGrid[1][5], ND);
    }
}

TEST(Interpolation, StationsThatFormNoMeshAreRefusedWith70) {
    // Columns of 3, 3 and 2 stations.
    Basin b(kFourByFive);
    Section sec;
    std::vector<std::pair<double, double>> stations = kMesh;
    stations.erase(stations.begin() + 2);  // (40, 0)
    std::vector<double> values(stations.size(), 1.0);
    b.Control("[temperature]\n7\n" + b.File("t.dat", StationFile(stations, {values})) + "\n" +
              sec.Text());
    std::unique_ptr<meteointerpol> v;
    EXPECT_EQ(b.Build("temperature", v), 70);
    EXPECT_TRUE(
        b.Printed("Error converting the station coordinates into a grid:\nThe actual "
                  "version of Zelbo-QVT accepts only station meshs\n"));
    // The grids registered before the failure are released again.
    EXPECT_TRUE(b.table[6].internalName.empty());
}

// Methods 10 and 11 fit the regression to the station values of the step:
// lower line 12 - 0.005 z, upper line -2 + 0.005 z meeting at 1400, and
// the residuals 12, 12, 10, 12 of the four corners of the square 0..40
// give the plane c0 = 11.5, cx = 0.025, cy = -0.025. At the cells' 500 m
// (band 2) the value is 11.5 + 0.025 (x - y) - 12 + 12 - 2.5.
TEST(Interpolation, RegressionFittedPerStep) {
    const std::vector<std::vector<double>> stations = {
        {0, 0, 400}, {40, 0, 800}, {0, 40, 1200}, {40, 40, 1600}};
    for (int method : {10, 11}) {
        SCOPED_TRACE(method);
        Basin b(kFourByFive);
        Section sec;
        sec.regression = "1000 2000 100 0 50";
        b.Control("[temperature]\n" + std::to_string(method) + "\n" +
                  b.File("t.dat",
                         StationFileAt(stations,
                                       {{10, 8, 4, 6}, {kMissing, kMissing, kMissing, kMissing}})) +
                  "\n" + sec.Text());
        std::unique_ptr<meteointerpol> v;
        ASSERT_EQ(b.Build("temperature", v), 0) << b.out.str();
        v->FitElevationRegression(0);
        EXPECT_NEAR(v->h2, 1400, 0.05);
        EXPECT_NEAR(v->c0, 11.5, 1e-4);
        Step(*v);
        auto regression = [](double x, double y) { return 9 + 0.025 * (x - y); };
        // Method 11 adds a quarter of the inverse distance value: (0, 0)
        // holds the station of 10, (10, 30) has only the station (0, 40) of
        // 4 within the radius 25, (20, 20) none.
        auto combined = [&](double r, double i) { return method == 10 ? r : 0.75 * r + 0.25 * i; };
        EXPECT_NEAR(v->resultGrid[4][1], combined(9, 10), 1e-4);
        EXPECT_NEAR(v->resultGrid[1][2], combined(regression(10, 30), 4), 1e-4);
        EXPECT_NEAR(v->resultGrid[2][3], regression(20, 20), 1e-4);
        std::vector<double> work(5);
        EXPECT_NEAR(v->InterpolateAtPoint(work.data(), 20, 20, 500), 9, 1e-4);
        // The next record has no valid value: the set is missing; method 10
        // keeps the grid, method 11 takes the inverse distance value, which
        // is missing as well.
        v->FitElevationRegression(0);
        EXPECT_EQ(v->regressionA[1], kMissing);
        EXPECT_EQ(v->c0, kMissing);
        const float kept = v->resultGrid[2][3];
        Step(*v);
        EXPECT_EQ(v->resultGrid[2][3], method == 10 ? kept : kMissing);
    }
}

TEST(Interpolation, GridsOfAGridListAreScaledAndLimited) {
    Basin b(kFourByFive);
    std::ostringstream grid;
    grid << "ncols 5\nnrows 4\nxllcorner 0\nyllcorner 0\ncellsize 10\nnodata_value -9999\n";
    for (int r = 1; r <= 4; ++r) {
        for (int c = 1; c <= 5; ++c) grid << (c > 1 ? " " : "") << r * 10 + c;
        grid << "\n";
    }
    const std::string g = b.File("g1.asc", grid.str());
    const std::string list = b.File("list.txt", "grid list\n2\n3\n4\n5\n2003 1 1 24 " + g + "\n");
    Section sec;
    sec.scaling = 3;
    sec.upper = 120;
    sec.upperRep = 120;
    b.Control("[temperature]\n9\n" + list + "\n" + sec.Text());
    std::unique_ptr<meteointerpol> v;
    ASSERT_EQ(b.Build("temperature", v), 0) << b.out.str();
    Step(*v);
    EXPECT_EQ(v->resultGrid[1][1], 33);
    EXPECT_EQ(v->resultGrid[4][4], 120);  // 132 above the upper limit
    EXPECT_EQ(v->resultGrid[1][5], ND) << "outside the basin, also beyond the row's range";
}

TEST(Interpolation, OnlyTheCellsOfTheObjectsRegion) {
    Basin b(kFourByFive);
    b.Grid(7, "MPIRegions", "regions.grd", [](int r, int) { return r <= 2 ? 1.0f : 0.0f; });
    Section sec;
    sec.statistics = b.dir.file("t.tab") + " 2001";
    b.Control("[temperature]\n1\n" + b.File("t.dat", StationFile(kABC, {{10, 20, -10000}})) + "\n" +
              sec.Text());
    std::unique_ptr<meteointerpol> v;
    ASSERT_EQ(b.Build("temperature", v), 0) << b.out.str();
    Step(*v);
    EXPECT_EQ(v->resultGrid[2][2], ND) << "region 1";
    EXPECT_EQ(v->resultGrid[4][1], 10);
    v->FreeMemory();
    const auto rows = TableRows(b.dir.file("t.tab"));
    ASSERT_EQ(rows.size(), 1u);
    // Zone 1 of region 0: (0, 10), (10, 10), (0, 0), (10, 0).
    EXPECT_NEAR(rows[0][0], (10 + 0.09 / 0.007 + 10 + 10) / 4, 1e-3);
}

TEST(Interpolation, PointValuesAreScaledAndChangedByTheScenarioUnlessMissing) {
    Basin b(kFourByFive);
    Section sec;
    sec.scaling = 0.5f;
    sec.scenario = "1\n1\n1\n0 0 2 2 2 2 2 2 2 2 2 2 2 2";
    b.Control("[temperature]\n1\n" + b.File("t.dat", StationFile(kABC, {{10, 20, -10000}})) + "\n" +
              sec.Text());
    std::unique_ptr<meteointerpol> v;
    ASSERT_EQ(b.Build("temperature", v), 0) << b.out.str();
    std::vector<double> work(4);
    // (20, 10) interpolates 0.12 / 0.007, scaled by 0.5, plus the scenario's 2.
    EXPECT_NEAR(v->InterpolateAtPoint(work.data(), 20, 10, 900), 0.06 / 0.007 + 2, 1e-4);
    EXPECT_DOUBLE_EQ(work[1], 1.0 / 500);
    // Beyond the radius: the marker itself, without scaling or scenario.
    EXPECT_EQ(v->InterpolateAtPoint(work.data(), 0, 30, 900), kMissing);
}

// The same steps at 1 and at 8 threads, with every schedule, give the same
// grids bit for bit.
TEST(Interpolation, ThreadCountDoesNotChangeTheResult) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> coord(0, 700);
    std::uniform_real_distribution<double> value(-5, 25);
    std::vector<std::pair<double, double>> at;
    for (int j = 0; j < 17; ++j) at.emplace_back(coord(rng), coord(rng));
    std::vector<std::vector<double>> records(3, std::vector<double>(at.size()));
    for (auto& r : records)
        for (double& v : r) v = value(rng);
    records[1][4] = -10000;
    std::vector<std::vector<float>> zones(60, std::vector<float>(70, 1));
    for (int r = 0; r < 60; ++r)
        for (int c = 0; c < 70; ++c) {
            if ((r * 7 + c * 3) % 11 == 0) zones[std::size_t(r)][std::size_t(c)] = ND;
            if (c > 40) zones[std::size_t(r)][std::size_t(c)] = 2;
        }
    struct Variant {
        int method;
        float ratio;
        float weight;
    } variants[] = {{1, 1, 2}, {1, 0.6f, 1.5f}, {4, 1, 2}, {3, 1, 1}};
    const omp_sched_t schedules[] = {omp_sched_static, omp_sched_dynamic, omp_sched_guided};
    for (const Variant& variant : variants) {
        std::vector<std::vector<float>> results;
        for (int threads : {1, 8, 8, 8}) {
            Basin b(zones, 800);
            Section sec;
            sec.maxDistance = 250;
            sec.weight = variant.weight;
            sec.ratio = variant.ratio;
            sec.slope = 35;
            sec.regression = variant.method == 3
                                 ? b.File("reg.txt",
                                          "jr mo\n2003 1 1 24 5 -0.01 600 6 -0.02 1200 7 -0.03 "
                                          "3000 -10000 0 0\n2003 1 2 24 5 -0.01 600 6 -0.02 1200 "
                                          "7 -0.03 3000 1 0.01 0.02\n2003 1 3 24 5 -0.01 600 6 "
                                          "-0.02 1200 7 -0.03 3000 -10000 0 0\n")
                                 : "none";
            b.Control("[temperature]\n" + std::to_string(variant.method) + "\n" +
                      b.File("t.dat", StationFile(at, records)) + "\n" + sec.Text());
            std::unique_ptr<meteointerpol> v;
            ASSERT_EQ(b.Build("temperature", v), 0) << b.out.str();
            omp_set_num_threads(threads);
            omp_set_schedule(schedules[results.size() % 3], 1);
            std::vector<float> all;
            for (int step = 0; step < 3; ++step) {
                Step(*v);
                for (int r = 1; r <= b.nrows; ++r)
                    all.insert(all.end(), v->resultGrid[r] + 1, v->resultGrid[r] + b.ncols + 1);
            }
            results.push_back(all);
        }
        omp_set_num_threads(4);
        omp_set_schedule(omp_sched_static, 0);
        for (std::size_t k = 1; k < results.size(); ++k)
            EXPECT_EQ(std::memcmp(results[0].data(), results[k].data(),
                                  results[0].size() * sizeof(float)),
                      0)
                << "method " << variant.method << " run " << k;
    }
}

namespace {

// A variable whose scenario fails for one cell, inside the row loop.
class FailingScenario : public meteointerpol {
public:
    using meteointerpol::meteointerpol;
    float ScenarioValue(int row, int column, double x, double y) override {
        if (row == 3 && column == 2) throw ErrorCode{77};
        return meteointerpol::ScenarioValue(row, column, x, y);
    }
};

}  // namespace

// An error inside the parallel loop reaches the caller as its code, after
// the loop, at any thread count.
TEST(Interpolation, AnErrorInsideTheLoopIsRaisedAfterIt) {
    for (int threads : {1, 8}) {
        Basin b(kFourByFive);
        Section sec;
        sec.scenario = "1\n1\n1\n0 0 2 2 2 2 2 2 2 2 2 2 2 2";
        b.Control("[temperature]\n1\n" + b.File("t.dat", StationFile(kABC, {{10, 20, -10000}})) +
                  "\n" + sec.Text());
        int status = -1;
        FailingScenario v(status, b.out, b.descriptors.data(), 100, "temperature", b.s,
                          b.table.data(), 6);
        ASSERT_EQ(status, 0) << b.out.str();
        omp_set_num_threads(threads);
        EXPECT_EQ(CodeOf([&] { v.InterpolateStep(24, 1, 1, 2003); }), 77) << threads;
        omp_set_num_threads(4);
        v.FreeMemory();
    }
}

// Many threads reporting cells beyond the search radius at once: every
// message stays whole on its line.
TEST(Interpolation, VerboseMessagesOfManyThreadsStayWhole) {
    std::vector<std::vector<float>> zones(40, std::vector<float>(30, 1));
    Basin b(zones);
    Section sec;
    sec.maxDistance = 1;  // no cell lies within 1 of either station
    // Two different values: a record of one value would give every cell
    // that value without interpolating.
    b.Control("[temperature]\n1\n" + b.File("t.dat", StationFile({{5, 5}, {15, 25}}, {{3, 4}})) +
              "\n" + sec.Text());
    std::unique_ptr<meteointerpol> v;
    ASSERT_EQ(b.Build("temperature", v), 0) << b.out.str();
    v->SetVerbose(1);
    b.out.str("");
    omp_set_num_threads(8);
    Step(*v);
    omp_set_num_threads(4);
    std::istringstream lines(b.out.str());
    std::string line;
    std::getline(lines, line);  // the progress line
    int messages = 0;
    std::vector<int> seen(40 * 30, 0);
    while (std::getline(lines, line)) {
        float x = -1, y = -1;
        char tail[64] = {0};
        ASSERT_EQ(std::sscanf(line.c_str(), "bei x=%f, y=%f %63[^\n]", &x, &y, tail), 3) << line;
        EXPECT_STREQ(tail, "no station within the specified search radius!");
        const int column = static_cast<int>(x / 10) + 1;
        const int row = 40 - static_cast<int>(y / 10);
        ASSERT_TRUE(row >= 1 && row <= 40 && column >= 1 && column <= 30) << line;
        seen[std::size_t((row - 1) * 30 + column - 1)] += 1;
        ++messages;
    }
    EXPECT_EQ(messages, 40 * 30);
    for (int k = 0; k < 40 * 30; ++k) EXPECT_EQ(seen[std::size_t(k)], 1) << k;
}

// A basin cell that has never had a value holds the missing marker, not the
// model grid's nodata value (-9999 would count as a valid value of a
// variable of magnitude 9999), and the zone sums pass over it.
TEST(Interpolation, CellsThatNeverHadAValueAreMissing) {
    Basin b(kFourByFive);
    Section sec;
    sec.regression = b.File("reg.txt",
                            "jr mo\n2003 1 1 24 -10000 0 0 1 0.01 5000 0 0 -10000 0 0\n"
                            "2003 1 2 24 5 0 0 1 0.01 5000 0 0 -10000 0 0\n");
    sec.statistics = b.dir.file("t.tab") + " 2001";
    b.Control("[temperature]\n2\nignored.dat\n" + sec.Text());
    std::unique_ptr<meteointerpol> v;
    ASSERT_EQ(b.Build("temperature", v), 0) << b.out.str();
    Step(*v);
    EXPECT_EQ(v->resultGrid[3][2], kMissing);
    EXPECT_EQ(v->resultGrid[1][5], ND);
    Step(*v);
    EXPECT_FLOAT_EQ(v->resultGrid[3][2], 6);
    v->FreeMemory();
    const auto rows = TableRows(b.dir.file("t.tab"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(rows[1][0], 6, 1e-3);
    EXPECT_NEAR(rows[1][1], 6, 1e-3);
    EXPECT_GT(rows[0][0], -9000) << "no cell counted with -9999 or -10000";
}

TEST(Interpolation, RegressionParametersAreReadAndReplacedOrMissingWithoutRegression) {
    Basin b(kFourByFive);
    Section sec;
    sec.regression =
        b.File("reg.txt", "jr mo\n2003 1 1 24 5 0.1 300 1 0.01 5000 2 0.02 -10000 0 0\n");
    b.Control("[temperature]\n2\nignored.dat\n" + sec.Text());
    std::unique_ptr<meteointerpol> v;
    ASSERT_EQ(b.Build("temperature", v), 0) << b.out.str();
    float h1 = 0, h2 = 0, a[4], b4[4];
    v->GetRegressionParameters(1, &h1, &h2, a, b4);
    EXPECT_EQ(h1, 300);
    EXPECT_EQ(h2, 5000);
    EXPECT_EQ(a[1], 5);
    EXPECT_EQ(a[3], 2);
    EXPECT_FLOAT_EQ(b4[2], 0.01f);
    const float na[4] = {0, 7, 8, 9}, nb[4] = {0, 0, 0, 0};
    v->SetRegressionParameters(1, na, nb, 6000);
    EXPECT_EQ(v->h1, 300) << "the lower band limit stays";
    EXPECT_EQ(v->h2, 6000);
    EXPECT_EQ(v->regressionA[2], 8);
    // Methods without a regression give every output missing.
    Basin c(kFourByFive);
    c.Control("[temperature]\n1\n" + c.File("t.dat", StationFile(kABC, {{1, 2, 3}})) + "\n" +
              Section().Text());
    std::unique_ptr<meteointerpol> w;
    ASSERT_EQ(c.Build("temperature", w), 0) << c.out.str();
    w->GetRegressionParameters(1, &h1, &h2, a, b4);
    EXPECT_EQ(h1, kMissing);
    EXPECT_EQ(h2, kMissing);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(a[k], kMissing);
        EXPECT_EQ(b4[k], kMissing);
    }
}
