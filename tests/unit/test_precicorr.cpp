#include <gtest/gtest.h>
#include <omp.h>
#include <unistd.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/errorcode.h"
#include "framework/gridtable.h"
#include "grid_fixture.h"
#include "meteo/meteoint.h"
#include "meteo/precicorr.h"
#include "testutil.h"

namespace {

constexpr float ND = gridtest::kNodata;

// Limit 0 degrees; rain 1.05 + 0.01 u, snow 1.2 + 0.05 u.
const PrecipitationCorrection kFactors{0.0, 1.05, 0.01, 1.2, 0.05};

}  // namespace

TEST(CorrectionFactor, RainAboveTheLimitSnowAtOrBelowIt) {
    const struct {
        double t, u, factor;
    } cases[] = {
        {5, 4, 1.09},      // 0.01 * 4 + 1.05
        {0.001, 0, 1.05},  // just above: rain
        {0, 4, 1.4},       // at the limit: snow, 0.05 * 4 + 1.2
        {-10, 2, 1.3},    {-10, 0, 1.2},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(CorrectionFactor(kFactors, c.t, c.u), c.factor, 1e-12) << c.t << " " << c.u;
}

TEST(CorrectionFactor, StationValuesAndTheirMissingMarker) {
    // 10 mm at 5 degrees with wind 4: 10 * (0.01 * 4 + 1.05) = 10.9 mm.
    EXPECT_NEAR(CorrectedStationValue(kFactors, 10, -9999, 5, 4), 10.9, 1e-12);
    EXPECT_NEAR(CorrectedStationValue(kFactors, 10, -9999, 0, 4), 14.0, 1e-12);
    EXPECT_EQ(CorrectedStationValue(kFactors, 0, -9999, 5, 4), 0.0);
    EXPECT_EQ(CorrectedStationValue(kFactors, -10000, -9999, 5, 4), -10000.0) << "stays missing";
    EXPECT_NEAR(CorrectedStationValue(kFactors, -9999, -9999, 5, 0), -9999 * 1.05, 1e-9)
        << "the lowest valid value is a value";
}

TEST(CorrectedGridCell, OnlyCellsWithValidInputsAreCorrected) {
    GridCellValidity v;
    v.precipitationFrom = -9999;
    v.temperatureFrom = -99;
    v.windFrom = -999;
    GridCellValidity noTemperature = v;
    noTemperature.temperatureMissing = true;
    GridCellValidity noWind = v;
    noWind.windMissing = true;
    const struct {
        const GridCellValidity* validity;
        float p, t, u, expected;
    } cases[] = {
        {&v, 10, 5, 4, 10.9f},
        {&v, 10, -3, 4, 14.0f},
        {&v, 10, -100, 4, 10},                // temperature missing in the cell: uncorrected
        {&v, 10, 5, -1000, 10},               // wind missing: no negative factor
        {&v, -10000, 5, 4, -10000},           // precipitation missing
        {&noTemperature, 10, -50, 4, 10.9f},  // no temperature input: rain
        {&noTemperature, 10, -500, 4, 10.9f},
        {&noWind, 10, -3, -5000, 12.0f},  // no wind input: snow factor 1.2
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(CorrectedGridCell(kFactors, *c.validity, c.p, c.t, c.u), c.expected)
            << c.p << " " << c.t << " " << c.u;
}

namespace {

// Bands with their sampled elevations recorded.
struct Refit {
    ElevationBands bands;
    std::vector<double> sampled;
    void Run(float maxElevation, const std::function<double(double)>& factor) {
        RefitElevationBands(bands, maxElevation, -9999, [&](double z) {
            sampled.push_back(z);
            return factor(z);
        });
    }
};

ElevationBands Bands(float a1, float b1, float h1, float a2, float b2, float h2, float a3,
                     float b3) {
    ElevationBands s;
    s.a[1] = a1;
    s.b[1] = b1;
    s.a[2] = a2;
    s.b[2] = b2;
    s.a[3] = a3;
    s.b[3] = b3;
    s.h1 = h1;
    s.h2 = h2;
    return s;
}

}  // namespace

TEST(RefitElevationBands, ThreeBandsAreSampledRefittedAndJoined) {
    // h1 500, h2 1500, highest cell 3000, a constant factor 1.1: each
    // refitted band is the band times 1.1, and band 2 then runs from band 1
    // at 500 (2.2 + 0.0022 * 500 = 3.3) to band 3 at 1500 (1.1 + 0.0033 *
    // 1500 = 6.05): gradient 2.75 / 1000, intercept 3.3 - 0.00275 * 500.
    Refit t;
    t.bands = Bands(2, 0.002f, 500, 7, -0.001f, 1500, 1, 0.003f);
    t.bands.a[0] = 42;
    t.Run(3000, [](double) { return 1.1; });
    std::vector<double> expected;
    for (int k = 0; k <= 10; ++k) expected.push_back(50.0 * k);
    for (int k = 0; k <= 10; ++k) expected.push_back(1500 + 150.0 * k);
    ASSERT_EQ(t.sampled.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(t.sampled[i], expected[i], 1e-9) << i;
    const ElevationBands& s = t.bands;
    EXPECT_NEAR(s.a[1], 2.2f, 1e-5);
    EXPECT_NEAR(s.b[1], 0.0022f, 1e-8);
    EXPECT_NEAR(s.a[3], 1.1f, 1e-5);
    EXPECT_NEAR(s.b[3], 0.0033f, 1e-8);
    EXPECT_NEAR(s.b[2], 0.00275f, 1e-8);
    EXPECT_NEAR(s.a[2], 1.925f, 1e-5);
    EXPECT_EQ(s.h1, 500);
    EXPECT_EQ(s.h2, 1500);
    EXPECT_EQ(s.a[0], 42) << "position 0 is carried along";
}

TEST(RefitElevationBands, OneStationGivesConstantBandsThatAreAllCorrected) {
    // One station: every band the constant 5, h1 = 0, h2 = 1000. The
    // temperature falls by 1 degree per 100 m from 10 at sea level, so rain
    // (factor 1.1) up to 900 m and snow (1.5) from 1000 m on.
    // Band 2, samples 0, 100, ..., 1000: ten of 5.5 and one of 7.5 at 1000:
    //   n = 11, sum z = 5500, sum z^2 = 3850000, sum G = 62.5, sum Gz = 32250
    //   gradient = (11 * 32250 - 5500 * 62.5) / (11 * 3850000 - 5500^2) = 1/1100
    //   intercept = (62.5 - 5500 / 1100) / 11 = 57.5 / 11
    // Band 3 (gradient 0, corrected all the same): 7.5 from 1000 to 2000.
    // Bands 2 and 3 then meet at (57.5 / 11 - 7.5) / (0 - 1/1100) = 2500.
    Refit t;
    t.bands = Bands(5, 0, 0, 5, 0, 1000, 5, 0);
    t.Run(2000, [](double z) { return 10 - 0.01 * z > 0 ? 1.1 : 1.5; });
    const ElevationBands& s = t.bands;
    EXPECT_EQ(t.sampled.size(), 22u);
    EXPECT_EQ(s.a[1], 5) << "band 1 lies below 0 m";
    EXPECT_NEAR(s.b[2], 1.0 / 1100, 1e-9);
    EXPECT_NEAR(s.a[2], 57.5 / 11, 1e-5);
    EXPECT_NEAR(s.a[3], 7.5, 1e-5);
    EXPECT_NEAR(s.b[3], 0, 1e-9);
    EXPECT_NEAR(s.h2, 2500, 0.01);
    EXPECT_EQ(s.h1, 0);
}

TEST(RefitElevationBands, AConstantLowerBandIsCorrectedToo) {
    // h1 > 0 with a band-1 gradient of 0: band 1 is corrected and band 2
    // joins the corrected bands.
    Refit t;
    t.bands = Bands(4, 0, 500, 9, 9, 1500, 2, 0.002f);
    t.Run(2500, [](double) { return 1.25; });
    const ElevationBands& s = t.bands;
    EXPECT_NEAR(s.a[1], 5, 1e-5);
    EXPECT_NEAR(s.b[1], 0, 1e-9);
    EXPECT_NEAR(s.a[3], 2.5, 1e-5);
    EXPECT_NEAR(s.b[3], 0.0025, 1e-8);
    // From 5 at 500 to 2.5 + 0.0025 * 1500 = 6.25 at 1500.
    EXPECT_NEAR(s.b[2], 0.00125, 1e-8);
    EXPECT_NEAR(s.a[2], 4.375, 1e-5);
}

TEST(RefitElevationBands, MissingAndDegenerateBands) {
    {
        // No regression this step: nothing changes, nothing is sampled.
        Refit t;
        t.bands = Bands(-10000, -10000, 500, -10000, -10000, 1500, -10000, -10000);
        t.Run(3000, [](double) { return 2.0; });
        EXPECT_TRUE(t.sampled.empty());
        EXPECT_EQ(t.bands.a[2], -10000);
        EXPECT_EQ(t.bands.h2, 1500);
    }
    {
        // A missing band 3 stays missing and band 2 is not built from it:
        // band 2 is corrected by itself between 500 and 1500.
        Refit t;
        t.bands = Bands(2, 0.002f, 500, 3, 0.001f, 1500, -10000, -10000);
        t.Run(3000, [](double) { return 2.0; });
        EXPECT_EQ(t.bands.a[3], -10000);
        EXPECT_EQ(t.bands.b[3], -10000);
        EXPECT_NEAR(t.bands.a[1], 4, 1e-5);
        EXPECT_NEAR(t.bands.a[2], 6, 1e-5);
        EXPECT_NEAR(t.bands.b[2], 0.002, 1e-8);
        EXPECT_EQ(t.bands.h2, 1500);
    }
    {
        // h1 = h2: no division by zero; the empty band 2 follows band 1.
        Refit t;
        t.bands = Bands(2, 0.002f, 800, 3, 0.001f, 800, 1, 0.003f);
        t.Run(3000, [](double) { return 1.5; });
        for (int k = 1; k <= 3; ++k) {
            EXPECT_TRUE(std::isfinite(t.bands.a[k])) << k;
            EXPECT_TRUE(std::isfinite(t.bands.b[k])) << k;
        }
        EXPECT_EQ(t.bands.a[2], t.bands.a[1]);
        EXPECT_EQ(t.bands.b[2], t.bands.b[1]);
        EXPECT_NEAR(t.bands.a[3], 1.5, 1e-5);
    }
    {
        // h1 = 0 and gradients 2 (0.0015 once corrected) and 3 within
        // 0.0001: h2 stays; a highest cell below h2 leaves band 3 alone.
        Refit t;
        t.bands = Bands(1, 0, 0, 1, 0.001f, 1000, 2, 0.00155f);
        t.Run(900, [](double) { return 1.5; });
        EXPECT_EQ(t.bands.h2, 1000);
        EXPECT_EQ(t.bands.a[3], 2);
        EXPECT_NEAR(t.bands.a[2], 1.5, 1e-5);
        EXPECT_EQ(t.sampled.size(), 11u);
    }
}

namespace {

// A 4 x 5 basin whose precipitation, temperature and wind are plain grids
// (no variables): the grid mode with the model's nodata as threshold.
//   zones: .  .  1  1  .
//          .  1  1  1  1
//          1  1  .  1  .     (3,3) a hole inside the row range
//          .  .  .  1  .
class GridMode : public ::testing::Test {
protected:
    void SetUp() override {
        const std::vector<std::vector<float>> z = {
            {ND, ND, 1, 1, ND}, {ND, 1, 1, 1, 1}, {1, 1, ND, 1, ND}, {ND, ND, ND, 1, ND}};
        table = gridtest::FreshTable();
        zones = Add(1, "[zone_grid]", [&](int r, int c) { return z[r - 1][c - 1]; });
        Add(2, "[elevation_model]", [](int, int) { return 500.0f; });
        ranges = gridtest::RowRangesOf(z, ND);
        s.ncols = 5;
        s.nrows = 4;
        s.cellsize = 100;
        s.nodata_value = ND;
        s.rowRanges = ranges.data();
        s.meteoCount = 0;
    }
    template <typename F>
    float** Add(int p, const std::string& name, F value) {
        float** g = grids.emplace_back(4, 5).data();
        for (int r = 1; r <= 4; ++r)
            for (int c = 1; c <= 5; ++c) g[r][c] = value(r, c);
        table[p].internalName = name;
        table[p].fileName = name + ".grd";
        table[p].data = g;
        return g;
    }
    std::unique_ptr<precicorrclass> Make(const std::string& section) {
        s.controlFile = dir.write("control.txt", "[x]\n[precipitation_correction]\n" + section);
        int status = -1;
        auto p = std::make_unique<precicorrclass>(status, out, nullptr, names, s, table.data());
        lastStatus = status;
        return p;
    }

    TempDir dir;
    std::vector<GridTableEntry> table;
    std::deque<gridtest::Matrix> grids;  // a deque keeps them in place
    float** zones = nullptr;
    std::vector<RowRange> ranges;
    std::vector<std::string> names = {""};
    ModelSettings s;
    std::ostringstream out;
    int lastStatus = -1;
};

const char kSection[] = "1      # do_it\n0      # limit\n1.05\n0.01\n1.2\n0.05\n";

}  // namespace

TEST_F(GridMode, BasinCellsWithValidInputsAreCorrectedInPlace) {
    float** p = Add(3, "precipitation", [](int, int c) { return c == 5 ? ND : 10.0f; });
    Add(4, "temperature", [](int r, int) { return r == 4 ? ND : (r == 1 ? -3.0f : 5.0f); });
    float** u = Add(5, "wind_speed", [](int, int) { return 4.0f; });
    u[2][4] = ND;
    p[3][3] = 10;  // the hole in the basin keeps its value
    p[1][1] = 10;  // outside the row range as well
    auto pc = Make(kSection);
    ASSERT_EQ(lastStatus, 0) << out.str();
    EXPECT_EQ(pc->gridInputs, 1);
    EXPECT_EQ(pc->precipitationIndex, 0);
    EXPECT_EQ(pc->temperatureIndex, -1);
    EXPECT_EQ(pc->temperatureMissing, 0);
    EXPECT_EQ(pc->correctionStations, 0);
    pc->CorrectGrid();
    const float rain = 10.9f, snow = 14.0f;
    const std::vector<std::vector<float>> expected = {
        {10, 0, snow, snow, ND},
        {0, rain, rain, 10, ND},  // (2,4): wind missing
        {rain, rain, 10, rain, 0},
        {0, 0, 0, 10, 0},  // temperature missing in row 4
    };
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 5; ++c) {
            if (expected[r - 1][c - 1] == 0) continue;  // cells left as they were
            EXPECT_FLOAT_EQ(p[r][c], expected[r - 1][c - 1]) << r << "," << c;
        }
    // Switched off: nothing changes.
    auto off = Make("0\n0\n1.05\n0.01\n1.2\n0.05\n");
    ASSERT_EQ(lastStatus, 0);
    off->CorrectGrid();
    off->CorrectStationData();
    EXPECT_FLOAT_EQ(p[2][2], rain);
    pc->FreeMemory();
    off->FreeMemory();
}

TEST_F(GridMode, WithoutTemperatureAndWindTheRainFactorWithoutWindApplies) {
    float** p = Add(3, "precipitation", [](int, int) { return 8.0f; });
    auto pc = Make(kSection);
    ASSERT_EQ(lastStatus, 0);
    EXPECT_EQ(pc->temperatureMissing, 1);
    EXPECT_EQ(pc->windMissing, 1);
    EXPECT_EQ(pc->temperatureIndex, -1);
    EXPECT_EQ(pc->windIndex, -1);
    pc->CorrectGrid();
    EXPECT_FLOAT_EQ(p[2][2], 8.0f * 1.05f);
    EXPECT_FLOAT_EQ(p[1][1], 8.0f);
    pc->FreeMemory();
}

TEST_F(GridMode, RowsGiveTheSameGridOnOneAndOnFourThreads) {
    std::vector<float> results[2];
    const int threads[2] = {1, 4};
    for (int k = 0; k < 2; ++k) {
        float** p = Add(3, "precipitation", [](int r, int c) { return 1.0f + r * 0.37f + c; });
        Add(4, "temperature", [](int r, int c) { return r - c * 0.8f; });
        Add(5, "wind_speed", [](int r, int c) { return 0.5f * r + c; });
        auto pc = Make(kSection);
        omp_set_num_threads(threads[k]);
        pc->CorrectGrid();
        for (int r = 1; r <= 4; ++r)
            for (int c = 1; c <= 5; ++c) results[k].push_back(p[r][c]);
        pc->FreeMemory();
    }
    omp_set_num_threads(4);
    EXPECT_EQ(results[0], results[1]);
}

TEST_F(GridMode, NoPrecipitationAtAllIsNotedInTheLogAndCorrectsNothing) {
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    auto pc = Make(kSection);
    std::filesystem::current_path(here);
    EXPECT_EQ(lastStatus, 0);
    EXPECT_EQ(pc->do_it, 0);
    EXPECT_EQ(ReadFileText(dir.file("modell.log")),
              "Es erfolgt keine Niederschlagskorrektur, da [Niederschlag] in " +
                  dir.file("control.txt") + " nicht gefunden wurde!\n\n");
    pc->CorrectGrid();
    pc->CorrectStationData();
    pc->FreeMemory();
}

TEST_F(GridMode, SectionFaultsGoToTheStatus) {
    Add(3, "precipitation", [](int, int) { return 8.0f; });
    Make("1\n0\n1.05\nsteep\n1.2\n0.05\n");
    EXPECT_EQ(lastStatus, 17);
    EXPECT_NE(out.str().find("Anstieg Regen fuer precipitation_correction"), std::string::npos);
    s.controlFile = dir.write("other.txt", "[x]\n1\n");
    int status = -1;
    precicorrclass missing(status, out, nullptr, names, s, table.data());
    EXPECT_EQ(status, 17);
    EXPECT_EQ(missing.controlStream, nullptr);
    s.controlFile = dir.file("absent.txt");
    out.str("");
    precicorrclass absent(status, out, nullptr, names, s, table.data());
    EXPECT_EQ(status, 28);
    EXPECT_EQ(out.str(), "Fehler beim Oeffnen " + dir.file("absent.txt") + "\n");
}

// ------------------------------------------------------------ station mode

namespace {

// A 4 x 5 basin of cells 10 wide from (0, 0) with the variables
// "precipitation", "temperature" and "wind_speed" built from their sections
// and the correction of kSection.
class StationMode : public ::testing::Test {
protected:
    void SetUp() override {
        table = gridtest::FreshTable();
        Grid(1, "[zone_grid]", 1);
        Grid(2, "[elevation_model]", 500);
        Grid(3, "RelCellArea", 1);
        Grid(4, "CoordX", 0);
        Grid(5, "CoordY", 0);
        for (int r = 1; r <= 4; ++r)
            for (int c = 1; c <= 5; ++c) {
                table[4].data[r][c] = 10.0f * (c - 1) + 5;
                table[5].data[r][c] = 10.0f * (4 - r) + 5;
            }
        zoneTable.assign(2, ZoneRecord{});
        zoneTable[1] = ZoneRecord{20, 20, 1, 1.0, 20};
        zoneIndex = {0, 1};
        ranges.assign(5, RowRange{1, 5});
        s.outputInterval = 24;
        s.ncols = 5;
        s.nrows = 4;
        s.cellsize = 10;
        s.nodata_value = ND;
        s.zoneTable = zoneTable.data();
        s.zoneIndex = zoneIndex.data();
        s.zoneCount = 1;
        s.maxZoneCode = 1;
        s.rowRanges = ranges.data();
        s.regionCount = 1;
        s.outputList = {0};
        s.startDate = ModelDate{24, 1, 1, 2003};
        s.endDate = ModelDate{24, 2, 1, 2003};
    }
    void Grid(int p, const std::string& name, float value) {
        table[p].internalName = name;
        table[p].fileName = name + ".grd";
        table[p].data = grids.emplace_back(4, 5, value).data();
    }
    // Stations 1 (0, 0, 400 m), 2 (30, 20, 800 m), 3 (10, 10, 1200 m) with
    // the values of two daily records.
    std::string Stations(const std::string& name, const std::string& day1) {
        return dir.write(name,
                         "stations\nYY MM DD HH 400 800 1200\nYY MM DD HH 0 30 10\n"
                         "YY MM DD HH 0 20 10\nYY MM DD HH s1 s2 s3\n2003 1 1 24 " +
                             day1 + "\n2003 1 2 24 " + day1 + "\n");
    }
    static std::string Section(const std::string& name, int method, const std::string& file,
                               const std::string& regression = "none") {
        return "[" + name + "]\n" + std::to_string(method) + "\n" + file + "\n" + regression +
               "\n" + name +
               ".grd\n0\n1\nnone 0\n9999\n2\n0\n100000\n0\n1\n-1000\n-1000\n"
               "1000\n1000\n0\n";
    }
    // Builds the named variables from `sections`, then the correction.
    void Make(const std::vector<std::string>& variableNames, const std::string& sections) {
        s.controlFile =
            dir.write("basin.ctl", sections + "[precipitation_correction]\n" + kSection);
        names.assign(1, "");
        variables.assign(1, nullptr);
        owned.clear();
        for (const std::string& n : variableNames) {
            names.push_back(n);
            int status = -1;
            owned.push_back(std::make_unique<meteointerpol>(
                status, out, descriptors.data(), 100, n, s, table.data(),
                5 + static_cast<int>(names.size()) - 1));
            ASSERT_EQ(status, 0) << out.str();
            variables.push_back(owned.back().get());
        }
        s.meteoCount = static_cast<int>(variableNames.size());
        int status = -1;
        correction =
            std::make_unique<precicorrclass>(status, out, variables.data(), names, s, table.data());
        ASSERT_EQ(status, 0) << out.str();
        correction->SetMaxElevation(3000);
    }
    void TearDown() override {
        if (correction) correction->FreeMemory();
        for (auto it = owned.rbegin(); it != owned.rend(); ++it) (*it)->FreeMemory();
    }
    meteointerpol& Precipitation() { return *variables[1]; }

    TempDir dir;
    std::vector<GridTableEntry> table;
    std::deque<gridtest::Matrix> grids;  // a deque keeps them in place
    std::vector<ZoneRecord> zoneTable;
    std::vector<int> zoneIndex;
    std::vector<RowRange> ranges;
    std::vector<StatisticDescriptor> descriptors = std::vector<StatisticDescriptor>(101);
    ModelSettings s;
    std::ostringstream out;
    std::vector<std::string> names;
    std::vector<meteointerpol*> variables;
    std::vector<std::unique_ptr<meteointerpol>> owned;
    std::unique_ptr<precicorrclass> correction;
};

}  // namespace

TEST_F(StationMode, EachStationIsCorrectedAtItsTemperatureAndWindAndTheAllEqualFlagFollows) {
    // Nearest-station temperature and wind give each station its own values:
    // station 1 rain, 10 x (0.01 x 4 + 1.05); station 2 snow, 10 x (0.05 x 2
    // + 1.2); station 3 stays missing.
    Make({"precipitation", "temperature", "wind_speed"},
         Section("precipitation", 4, Stations("p.dat", "10 10 -10000")) +
             Section("temperature", 4, Stations("t.dat", "5 -2 3")) +
             Section("wind_speed", 4, Stations("u.dat", "4 2 1")));
    meteointerpol& p = Precipitation();
    EXPECT_EQ(correction->precipitationIndex, 1);
    EXPECT_EQ(correction->temperatureIndex, 2);
    EXPECT_EQ(correction->windIndex, 3);
    EXPECT_EQ(correction->correctionStations, 3);
    p.ReadNextRecord();  // loads the record of 2.1.2003
    ASSERT_EQ(p.stationValue[0][1], 10);
    EXPECT_EQ(p.allEqual[0], 1) << "all valid values of the record are 10";

    correction->CorrectStationData();
    EXPECT_NEAR(p.stationValue[0][1], 10.9, 1e-5);
    EXPECT_NEAR(p.stationValue[0][2], 13.0, 1e-5);
    EXPECT_EQ(p.stationValue[0][3], -10000);
    EXPECT_NEAR(correction->stationTemperature[2], -2, 1e-6);
    EXPECT_NEAR(correction->stationWind[1], 4, 1e-6);
    EXPECT_EQ(p.allEqual[0], 0) << "the values differ now";

    // The interpolation sees the corrected values: the cell at (35, 25)
    // lies nearest to station 2.
    p.InterpolateStep(p.currentDate.hour, p.currentDate.day, p.currentDate.month,
                      p.currentDate.year);
    EXPECT_NEAR(p.resultGrid[2][4], 13.0f, 1e-5);
    EXPECT_NEAR(p.resultGrid[4][1], 10.9f, 1e-5);
}

TEST_F(StationMode, WithoutTemperatureAndWindEveryStationGetsTheCalmRainFactor) {
    Make({"precipitation"}, Section("precipitation", 4, Stations("p.dat", "10 2 -10000")));
    EXPECT_EQ(correction->temperatureMissing, 1);
    EXPECT_EQ(correction->windMissing, 1);
    correction->CorrectStationData();
    EXPECT_NEAR(Precipitation().stationValue[0][1], 10.5, 1e-9);
    EXPECT_NEAR(Precipitation().stationValue[0][2], 2.1, 1e-9);
    EXPECT_EQ(Precipitation().stationValue[0][3], -10000);
}

TEST_F(StationMode, PointValuesThatCannotBeHadCountAsRainWithoutWind) {
    // Every temperature and wind station missing: no point value.
    Make({"precipitation", "temperature", "wind_speed"},
         Section("precipitation", 4, Stations("p.dat", "10 10 10")) +
             Section("temperature", 4, Stations("t.dat", "-10000 -10000 -10000")) +
             Section("wind_speed", 4, Stations("u.dat", "-10000 -10000 -10000")));
    correction->CorrectStationData();
    for (int i = 1; i <= 3; ++i) {
        EXPECT_NEAR(Precipitation().stationValue[0][i], 10.5, 1e-9) << i;
        EXPECT_EQ(correction->stationTemperature[i], 1.0) << "limit + 1";
        EXPECT_EQ(correction->stationWind[i], 0.0);
    }
}

TEST_F(StationMode, StationsAndBandsOfARegressionWithIdw) {
    // Method 3: the stations and the regression set. A constant factor 1.09
    // (5 degrees, wind 4) scales every band; band 2 then joins band 1 at 500
    // (2.18 + 0.00218 x 500 = 3.27) with band 3 at 1500 (1.09 + 0.00327 x
    // 1500 = 5.995): gradient 0.002725, intercept 3.27 - 0.002725 x 500.
    const std::string regression =
        dir.write("reg.txt",
                  "jr mo\n2003 1 1 24 2 0.002 500 7 -0.001 1500 1 0.003 -10000 0 0\n"
                  "2003 1 2 24 2 0.002 500 7 -0.001 1500 1 0.003 -10000 0 0\n");
    Make({"precipitation", "temperature", "wind_speed"},
         Section("precipitation", 3, Stations("p.dat", "10 4 -10000"), regression) +
             Section("temperature", 4, Stations("t.dat", "5 5 5")) +
             Section("wind_speed", 4, Stations("u.dat", "4 4 4")));
    correction->CorrectStationData();
    meteointerpol& p = Precipitation();
    EXPECT_NEAR(p.stationValue[0][1], 10.9, 1e-5);
    EXPECT_NEAR(p.stationValue[0][2], 4.36, 1e-5);
    EXPECT_NEAR(p.regressionA[1], 2.18f, 1e-5);
    EXPECT_NEAR(p.regressionB[1], 0.00218f, 1e-8);
    EXPECT_NEAR(p.regressionA[3], 1.09f, 1e-5);
    EXPECT_NEAR(p.regressionB[3], 0.00327f, 1e-8);
    EXPECT_NEAR(p.regressionB[2], 0.002725f, 1e-8);
    EXPECT_NEAR(p.regressionA[2], 1.9075f, 1e-5);
    EXPECT_EQ(p.h1, 500);
    EXPECT_EQ(p.h2, 1500);
    EXPECT_NEAR(correction->bandA[2], 1.9075f, 1e-5);
}

TEST_F(StationMode, ARegressionOfOneStationIsCorrectedInEveryBand) {
    // Method 2: one station's constant 10 in every band, h1 = 0, h2 = 1000.
    // Temperature from its own regression, 7.8125 - 0.0078125 z (0 degrees at
    // 1000 m); no wind. Band 2 (0 to 1000 m): ten samples of rain, 10 x 1.05,
    // and snow at 1000 m, 10 x 1.2:
    //   gradient (11 x 59250 - 5500 x 117) / (11 x 3850000 - 5500^2) = 3/4400
    //   intercept (117 - 5500 x 3/4400) / 11 = 113.25 / 11
    // Band 3 (1000 to 3000 m, gradient 0) all snow: 12. They meet at
    // (113.25 / 11 - 12) / (0 - 3/4400) = 2500 m.
    const std::string p2 = dir.write("p.txt",
                                     "jr mo\n2003 1 1 24 10 0 0 10 0 1000 10 0 -10000 0 0\n"
                                     "2003 1 2 24 10 0 0 10 0 1000 10 0 -10000 0 0\n");
    const std::string t2 = dir.write(
        "t.txt",
        "jr mo\n2003 1 1 24 7.8125 -0.0078125 0 7.8125 -0.0078125 5000 7.8125 -0.0078125 -10000 0 "
        "0\n"
        "2003 1 2 24 7.8125 -0.0078125 0 7.8125 -0.0078125 5000 7.8125 -0.0078125 -10000 0 0\n");
    Make({"precipitation", "temperature"},
         Section("precipitation", 2, "unused", p2) + Section("temperature", 2, "unused", t2));
    EXPECT_EQ(correction->correctionStations, 1);
    correction->CorrectStationData();
    meteointerpol& p = Precipitation();
    EXPECT_EQ(p.regressionA[1], 10) << "band 1 lies below 0 m";
    EXPECT_NEAR(p.regressionB[2], 3.0 / 4400, 1e-9);
    EXPECT_NEAR(p.regressionA[2], 113.25 / 11, 1e-5);
    EXPECT_NEAR(p.regressionA[3], 12, 1e-5);
    EXPECT_NEAR(p.regressionB[3], 0, 1e-9);
    EXPECT_NEAR(p.h2, 2500, 0.01);
    EXPECT_EQ(p.h1, 0);
}

TEST_F(StationMode, AMissingRegressionIsLeftAsItIs) {
    const std::string p2 = dir.write("p.txt",
                                     "jr mo\n2003 1 1 24 -10000 0 0 10 0 1000 10 0 -10000 0 0\n"
                                     "2003 1 2 24 -10000 0 0 10 0 1000 10 0 -10000 0 0\n");
    Make({"precipitation"}, Section("precipitation", 2, "unused", p2));
    correction->CorrectStationData();
    EXPECT_EQ(Precipitation().regressionA[1], -10000);
    EXPECT_EQ(Precipitation().regressionA[2], 10);
    EXPECT_EQ(Precipitation().regressionA[3], 10);
    EXPECT_EQ(Precipitation().h2, 1000);
}

TEST_F(StationMode, AFittedRegressionOfOneStationIsCorrectedInEveryBand) {
    // Method 10 with one valid station of 10 mm: the fit (lower inversion
    // 1000 m) gives the constant 10 in every band, h1 = 0, h2 = 1000. With
    // the temperature of the regression test above the bands come out the
    // same: band 2 of gradient 3/4400 and intercept 113.25 / 11, band 3 the
    // snow value 12, meeting at 2500 m. The station values stay as they are.
    const std::string t2 = dir.write(
        "t.txt",
        "jr mo\n2003 1 1 24 7.8125 -0.0078125 0 7.8125 -0.0078125 5000 7.8125 -0.0078125 -10000 0 "
        "0\n2003 1 2 24 7.8125 -0.0078125 0 7.8125 -0.0078125 5000 7.8125 -0.0078125 -10000 0 0\n");
    Make({"precipitation", "temperature"},
         Section("precipitation", 10, Stations("p.dat", "10 -10000 -10000"), "1000 2000 100 0 50") +
             Section("temperature", 2, "unused", t2));
    meteointerpol& p = Precipitation();
    p.FitElevationRegression(0);
    ASSERT_NEAR(p.regressionA[3], 10, 1e-6) << "the fit of one station";
    ASSERT_NEAR(p.h2, 1000, 1e-3);
    correction->CorrectStationData();
    EXPECT_EQ(p.stationValue[0][1], 10);
    EXPECT_NEAR(p.regressionB[2], 3.0 / 4400, 1e-9);
    EXPECT_NEAR(p.regressionA[2], 113.25 / 11, 1e-5);
    EXPECT_NEAR(p.regressionA[3], 12, 1e-5);
    EXPECT_NEAR(p.regressionB[3], 0, 1e-9);
    EXPECT_NEAR(p.h2, 2500, 0.01);
}

TEST_F(StationMode, AFitOfSeveralStationsAndTheStationsThemselves) {
    // Method 11 with four stations (z, v) = (400, 10), (800, 8), (1200, 4),
    // (1600, 6), lower inversion 1000 m: the lower line 12 - 0.005 z and the
    // upper line -2 + 0.005 z meet at 1400 m, so h1 = 0, band 2 is the lower
    // and band 3 the upper line. A constant factor 1.09 (5 degrees, wind 4)
    // scales bands 2 and 3, which still meet at 1400 m; band 1 lies below
    // 0 m and keeps 12. The stations are corrected by the same factor.
    const std::string four =
        dir.write("p.dat",
                  "stations\nYY MM DD HH 400 800 1200 1600\nYY MM DD HH 0 30 10 40\n"
                  "YY MM DD HH 0 20 10 0\nYY MM DD HH s1 s2 s3 s4\n2003 1 1 24 10 8 4 6\n"
                  "2003 1 2 24 10 8 4 6\n");
    Make({"precipitation", "temperature", "wind_speed"},
         Section("precipitation", 11, four, "1000 2000 100 0 50") +
             Section("temperature", 4, Stations("t.dat", "5 5 5")) +
             Section("wind_speed", 4, Stations("u.dat", "4 4 4")));
    meteointerpol& p = Precipitation();
    p.FitElevationRegression(0);
    ASSERT_NEAR(p.h2, 1400, 0.01);
    ASSERT_NEAR(p.regressionB[2], -0.005, 1e-7);
    correction->CorrectStationData();
    const double measured[] = {0, 10, 8, 4, 6};
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(p.stationValue[0][i], measured[i] * 1.09, 1e-5) << i;
    EXPECT_NEAR(p.regressionA[1], 12, 1e-4);
    EXPECT_NEAR(p.regressionA[2], 12 * 1.09, 1e-4);
    EXPECT_NEAR(p.regressionB[2], -0.005 * 1.09, 1e-7);
    EXPECT_NEAR(p.regressionA[3], -2 * 1.09, 1e-4);
    EXPECT_NEAR(p.regressionB[3], 0.005 * 1.09, 1e-7);
    EXPECT_NEAR(p.h2, 1400, 0.05);
    EXPECT_EQ(p.h1, 0);
}

TEST_F(StationMode, TheFirstStepIsCorrectedAsTheSameRecordInsideTheRun) {
    // 1.1. (the start record) and 2.1. carry the same values, so both steps
    // must give the same corrected values to the last bit, with the
    // temperature of an elevation regression fitted to its stations. Station
    // 1 (about 0.1 degrees): rain, 0.3 x (1.05 + 0.01 x 3.3) = 0.3249;
    // station 2 (about -5.4 degrees): snow, 1.7 x (1.2 + 0.05 x 1.9) = 2.2015.
    Make({"precipitation", "temperature", "wind_speed"},
         Section("precipitation", 1, Stations("p.dat", "0.3 1.7 2.9")) +
             Section("temperature", 10, Stations("t.dat", "0.1 -5.4 2.7"), "1000 1400 100 0 50") +
             Section("wind_speed", 4, Stations("u.dat", "3.3 1.9 0.7")));
    meteointerpol& p = Precipitation();
    meteointerpol& t = *variables[2];
    auto step = [&] {
        t.FitElevationRegression(0);
        correction->CorrectStationData();
        return std::vector<double>(p.stationValue[0].begin() + 1, p.stationValue[0].end());
    };
    const std::vector<double> first = step();
    const float firstA1 = t.regressionA[1], firstB1 = t.regressionB[1];
    EXPECT_NEAR(first[0], 0.3249, 1e-6);
    EXPECT_NEAR(first[1], 2.2015, 1e-6);
    for (int i = 1; i <= 3; ++i) variables[std::size_t(i)]->ReadNextRecord();
    ASSERT_EQ(p.currentDate.day, 2);
    const std::vector<double> second = step();
    EXPECT_EQ(t.regressionA[1], firstA1);
    EXPECT_EQ(t.regressionB[1], firstB1);
    ASSERT_EQ(second.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(second[i], first[i]) << i + 1;
}
