#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/errorcode.h"
#include "framework/gridtable.h"
#include "grid_fixture.h"
#include "submodel_fixture.h"
#include "surface/expokorr.h"
#include "testutil.h"

namespace {

constexpr float ND = gridtest::kNodata;

// Equation of time on 21 December: (31 - 21 + 1) / 31 * 11.3 / 60 +
// (21 - 1) / 31 * -3.2 / 60 = 0.0324194 hours.
constexpr float kDecember21EquationOfTime = 0.0324194f;

// The factor of a 30 degree slope facing south at solar noon on 21
// December at 50 N: declination -23.4 cos((355 + 10) / 58.09155423) = -23.4
// degrees, zenith angle 50 + 23.4 = 73.4 degrees, sun due south; cos i =
// cos(73.4 - 30) = 0.7265747 over cos z = 0.2856884 gives 2.5432421. A cell
// facing east: cos 30 cos z / cos z = 0.8660254.
constexpr double kSouthSlopeFactor = 2.5432421;
constexpr double kEastSlopeFactor = 0.8660254;

using submodeltest::Value;

// A radiation correction on a small basin of its own: zone grid, elevation
// model, slope and aspect, optional air temperature and sunshine, a grid
// table and a control file with the section.
class Radiation : public ::testing::Test, protected submodeltest::SubmodelBasin {
protected:
    using Module = std::unique_ptr<expokorrklasse, submodeltest::Release<expokorrklasse>>;

    void SetUp() override {
        // The 4 x 5 basin of the set-up tests: zones 7 and 3 with nodata at
        // the edges.
        Basin(gridtest::TwoZoneRows());
    }

    // A fresh grid table with the zone grid (rows from the north) and flat
    // terrain at 500 m, slope 0 and aspect 180 at positions 1 to 4.
    void Basin(const gridtest::Rows& zoneRows) {
        Reset(zoneRows);
        elevation = Add(
            "[elevation_model]", [](int, int) { return 500.0f; }, 2);
        slope = Add("slope_angle", [](int, int) { return 0.0f; });
        aspect = Add("slope_aspect", [](int, int) { return 180.0f; });
    }

    // The section values after the time step, one per line.
    static std::string Values(int method, float spreading, int factorCode, int shadowCode,
                              int interval, int splittings, int temperatureCode = 0) {
        std::ostringstream s;
        s << method << "\ntkorr.grd\n"
          << temperatureCode << "\n"
          << spreading << "\nexkorr.grd\n"
          << factorCode << "\nshadow.grd\n"
          << shadowCode << "\n"
          << interval << "\n"
          << splittings << "\n";
        return s.str();
    }

    SubmodelSettings Settings() {
        SubmodelSettings s = SubmodelBasin::Settings("radiation_correction");
        s.min_to_int_end = minToIntEnd;
        s.timeShift = timeShift;
        return s;
    }

    // Builds the module from its section: switch, time step, values.
    Module Make(const std::string& values, int minutes = 60, int flowControl = 1,
                int* statusOut = nullptr) {
        dir.write("control.txt", "[other]\n5\n[radiation_correction]\n" +
                                     std::to_string(flowControl) + "\n" + std::to_string(minutes) +
                                     "\n" + values + "[next]\n1\n");
        return Construct<expokorrklasse>(Settings(), statusOut);
    }

    std::set<std::string> Files() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.path().filename() != "control.txt") names.insert(e.path().filename().string());
        return names;
    }

    float** elevation = nullptr;
    float** slope = nullptr;
    float** aspect = nullptr;
    float minToIntEnd = 0;
    float timeShift = 0;
};

}  // namespace

TEST_F(Radiation, ReadsItsSectionAndRegistersItsGrids) {
    Add("temperature", [](int, int) { return 4.0f; });  // position 5
    Add("sunshine_duration", [](int, int) { return 0.5f; });
    auto m = Make(Values(2, 1.5f, 63, 5, 3, 4, 2), 1440);
    EXPECT_NE(out.str().find("file expokorr, compiled at "), std::string::npos);
    EXPECT_EQ(static_cast<int>(m->correctionMethod), 2);
    EXPECT_FLOAT_EQ(m->spreadingFactor, 1.5f);
    EXPECT_EQ(m->stepInterval, 3);
    EXPECT_EQ(m->stepCounter, 3) << "the first step computes";
    EXPECT_EQ(m->subStepCount, 4);
    EXPECT_EQ(m->controlStream, nullptr);
    EXPECT_EQ(m->airTemperaturePosition, 5);
    EXPECT_EQ(m->sunshineDuration, table[6].data);

    for (const Registered& g : {
             Registered{7, "radiation_correction", "exkorr.grd", 3, 6},
             Registered{8, "Shadow", "shadow.grd", 5, 0},
             Registered{9, "corr_temperature", "tkorr.grd", 2, 0},
             Registered{10, "temperature_night", "$$temperature_night$$", 0, 0},
         })
        ExpectRegisteredBasinGrid(g);
    EXPECT_EQ(m->GetRadiationCorrectionGrid(), table[7].data);
    EXPECT_EQ(m->factorPosition, 7);
    EXPECT_EQ(m->shadowPosition, 8);
    EXPECT_EQ(m->correctedTemperaturePosition, 9);
    EXPECT_EQ(m->nightTemperaturePosition, 10);

    m->FreeMemory();
    for (int p = 7; p <= 10; ++p) EXPECT_TRUE(table[std::size_t(p)].internalName.empty()) << p;
    EXPECT_EQ(table[5].internalName, "temperature") << "the air temperature is not its own";
}

TEST_F(Radiation, MethodDecidesTheCorrectedTemperature) {
    Add("temperature_14", [](int, int) { return 4.0f; });
    const struct {
        int method, actsAs;
        bool corrected;
    } cases[] = {{1, 1, false}, {2, 2, true}, {3, 3, false}, {4, 4, true},
                 {0, 2, true},  {5, 2, true}, {-1, 2, true}};
    for (const auto& k : cases) {
        auto m = Make(Values(k.method, 1, 0, 0, 1, 1));
        EXPECT_EQ(static_cast<int>(m->correctionMethod), k.actsAs) << k.method;
        EXPECT_EQ(Position("corr_temperature") != 0, k.corrected) << k.method;
        EXPECT_EQ(m->airTemperaturePosition, 5) << "temperature_14 when temperature is absent";
    }
    // Without an air temperature there is nothing to correct.
    table[5] = FreshGridTableEntry();
    auto m = Make(Values(2, 1, 0, 0, 1, 1));
    EXPECT_EQ(m->correctedTemperaturePosition, -1);
    EXPECT_EQ(Position("corr_temperature"), 0);
}

TEST_F(Radiation, NightTemperatureOfLongStepsOnly) {
    float** air = Add("temperature", [](int r, int c) { return r + 0.1f * c; });
    {
        // One hour: the air temperature itself.
        auto m = Make(Values(3, 1, 0, 0, 1, 1), 60);
        EXPECT_EQ(m->nightTemperature, air);
        EXPECT_EQ(m->nightTemperaturePosition, 5);
        EXPECT_EQ(Position("temperature_night"), 0);
    }
    // A day, with the module switched off: a grid of its own, refilled with
    // the air temperature in every step.
    out.str("");
    auto m = Make("", 1440, 0);
    EXPECT_EQ(out.str().find("file expokorr"), std::string::npos) << "no banner while off";
    const int p = Position("temperature_night");
    ASSERT_NE(p, 0);
    float** night = table[std::size_t(p)].data;
    EXPECT_NE(night, air);
    EXPECT_EQ(m->GetRadiationCorrectionGrid(), nullptr);
    EXPECT_EQ(Position("radiation_correction"), 0);
    for (float shift : {0.0f, 5.0f}) {
        for (int r = 1; r <= 4; ++r)
            for (int c = 1; c <= 5; ++c)
                if (InBasin(r, c)) air[r][c] = r + 0.1f * c + shift;
        m->RunTimeStep(24, 1, 1, 2000);
        for (int r = 1; r <= 4; ++r)
            for (int c = 1; c <= 5; ++c)
                EXPECT_EQ(night[r][c], InBasin(r, c) ? r + 0.1f * c + shift : ND) << r << c;
    }
    m->FreeMemory();
    EXPECT_EQ(Position("temperature_night"), 0);
}

TEST_F(Radiation, SectionAndGridFailures) {
    int status = 0;
    // The tenth value (splittings) missing.
    std::string values = Values(2, 1, 0, 0, 1, 1);
    values = values.substr(0, values.rfind("1\n"));
    Make(values, 60, 1, &status);
    EXPECT_EQ(status, 17);
    EXPECT_NE(out.str().find("error in control file, number of splittings for "
                             "radiation_correctionnot found!"),
              std::string::npos)
        << out.str();
    // A required grid missing.
    table[4] = FreshGridTableEntry();  // slope_aspect
    out.str("");
    Make(Values(2, 1, 0, 0, 1, 1), 60, 1, &status);
    EXPECT_EQ(status, 33);
    EXPECT_NE(out.str().find("slope_aspect not found in memory,\nThese data are needed within "
                             "radiation_correction"),
              std::string::npos)
        << out.str();
}

TEST_F(Radiation, FactorGridOnlyForSwitchOne) {
    auto one = Make(Values(3, 1, 0, 0, 1, 1));
    EXPECT_NE(one->GetRadiationCorrectionGrid(), nullptr);
    auto two = Make(Values(3, 1, 0, 0, 1, 1), 60, 2);
    EXPECT_EQ(two->GetRadiationCorrectionGrid(), nullptr);
    // Switch 2 still computes: a flat basin at noon gets 1.
    two->RunTimeStep(13, 15, 6, 2000);
    EXPECT_EQ(two->radiationCorrection[2][2], 1.0f);
}

// Flat terrain: in every sub-step the cell receives what the horizontal
// receives, so the factor is 1 exactly, with and without shadow and under
// any sky.
TEST_F(Radiation, FlatBasinFactorIsExactlyOne) {
    Add("sunshine_duration", [](int r, int) { return r <= 2 ? 0.05f : 0.9f; });
    for (int method : {1, 2, 3, 4}) {
        for (int splittings : {1, 24}) {
            auto m = Make(Values(method, 1, 0, 0, 1, splittings), 1440);
            m->RunTimeStep(24, 15, 3, 2000);
            EXPECT_GT(m->horizontalSum, 0);
            for (int r = 1; r <= 4; ++r)
                for (int c = 1; c <= 5; ++c)
                    EXPECT_EQ(m->radiationCorrection[r][c], InBasin(r, c) ? 1.0f : ND)
                        << "method " << method << ", " << splittings << " splittings, " << r << ","
                        << c;
        }
    }
}

// One sub-step of an hour centred on solar noon of 21 December at 50 N: the
// step ends at 12 h + 30 minutes, shifted by minus the equation of time.
TEST_F(Radiation, SlopesAtWinterNoonByHand) {
    minToIntEnd = 30;
    timeShift = -kDecember21EquationOfTime;
    // Row 2: south, north, east-facing 30 degree slopes and a flat cell.
    slope[2][2] = 30;
    aspect[2][2] = 180;
    slope[2][3] = 30;
    aspect[2][3] = 0;
    slope[2][4] = 30;
    aspect[2][4] = 90;
    auto m = Make(Values(3, 1, 0, 0, 1, 1));
    m->RunTimeStep(12, 21, 12, 2000);
    EXPECT_EQ(m->nightStep, 0);
    EXPECT_FLOAT_EQ(m->dayFraction, 1.0f);
    EXPECT_NEAR(m->radiationCorrection[2][2], kSouthSlopeFactor, 1e-4);
    EXPECT_EQ(m->radiationCorrection[2][3], 0.0f) << "cos(73.4 + 30) < 0: facing away";
    EXPECT_NEAR(m->radiationCorrection[2][4], kEastSlopeFactor, 1e-4);
    EXPECT_EQ(m->radiationCorrection[2][5], 1.0f);
    // The clear-sky radiation of the hour: 1367 * 0.86^(0.9 / 0.2856884) =
    // 1367 * 0.6218009 = 850.0019 Wh/m2.
    EXPECT_NEAR(m->clearSkyRadiation, 850.0019, 0.01);
    EXPECT_NEAR(m->horizontalSum, 850.0019 * 0.2856884, 0.01);
}

TEST_F(Radiation, TemperatureCorrectedByHand) {
    minToIntEnd = 30;
    timeShift = -kDecember21EquationOfTime;
    slope[2][2] = 30;  // south, factor 2.5432421
    slope[2][3] = 30;
    aspect[2][3] = 0;  // north, factor 0
    slope[3][2] = 30;  // south under an overcast sky: horizontal, factor 1
    float** air = Add("temperature", [](int, int) { return 2.0f; });
    Add("sunshine_duration", [](int r, int c) { return r == 3 && c == 2 ? 0.05f : 0.8f; });
    auto m = Make(Values(4, 1.5f, 0, 0, 1, 1, 0));
    m->RunTimeStep(12, 21, 12, 2000);
    float** t = m->correctedTemperature;
    ASSERT_NE(t, nullptr);
    EXPECT_NEAR(t[2][2], 2 + 1.5 * std::log(kSouthSlopeFactor) * 0.8, 1e-4);  // 3.1201276
    EXPECT_NEAR(t[2][3], 2 + 1.5 * -1.6094 * 0.8, 1e-5);                      // 0.06872
    EXPECT_NEAR(m->radiationCorrection[3][2], 1.0, 1e-6);
    EXPECT_NEAR(t[3][2], 2.0, 1e-5);
    EXPECT_NEAR(t[2][5], 2.0, 1e-5) << "flat: ln 1 = 0";
    EXPECT_EQ(t[1][1], ND);
    EXPECT_EQ(air[2][2], 2.0f) << "the air temperature is left as it is";

    // A step in the night: no sun, factor 0, the air temperature.
    m->RunTimeStep(2, 21, 12, 2000);
    EXPECT_EQ(m->nightStep, 1);
    EXPECT_EQ(m->horizontalSum, 0.0f);
    EXPECT_EQ(m->radiationCorrection[2][2], 0.0f);
    EXPECT_EQ(t[2][2], 2.0f);
    EXPECT_EQ(t[2][3], 2.0f);
}

TEST_F(Radiation, WithoutSunshineTheCorrectedTemperatureIsTheAirTemperature) {
    slope[2][2] = 30;
    Add("temperature", [](int r, int c) { return r - 0.5f * c; });
    auto m = Make(Values(2, 1.5f, 0, 0, 1, 1));
    m->RunTimeStep(13, 15, 6, 2000);
    EXPECT_GT(m->radiationCorrection[2][2], 1.0f);
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 5; ++c)
            EXPECT_EQ(m->correctedTemperature[r][c], InBasin(r, c) ? r - 0.5f * c : ND);
}

// A wall south of row 3 at winter noon: tan(16.6) = 0.2981936, the wall 100
// m above the ground shades 100 / 0.2981936 = 335 m to its north, rows 1 to
// 3 (rays at 570.2, 540.4, 510.5 m over ground at 500 m).
TEST_F(Radiation, ShadedCellsReceiveNothingWhereTheMethodAsksForShadow) {
    Basin(gridtest::Filled(5, 3, 1.0f));
    for (int c = 1; c <= 3; ++c) elevation[4][c] = 600;
    minToIntEnd = 30;
    timeShift = -kDecember21EquationOfTime;
    for (int method : {1, 2, 3, 4}) {
        auto m = Make(Values(method, 1, 0, 0, 1, 1));
        m->RunTimeStep(12, 21, 12, 2000);
        const bool shadows = method <= 2;
        for (int r = 1; r <= 5; ++r)
            for (int c = 1; c <= 3; ++c) {
                const bool shaded = shadows && r <= 3;
                EXPECT_EQ(m->shadow[r][c], shaded ? 1.0f : 0.0f) << method << ":" << r << c;
                EXPECT_EQ(m->radiationCorrection[r][c], shaded ? 0.0f : 1.0f)
                    << method << ":" << r << c;
            }
    }
}

// Interval 3 in hourly steps: the sun and shadow work in steps 1 and 4
// only, the corrected temperature in every step from the factor kept.
TEST_F(Radiation, StepIntervalKeepsTheExpositionButNotTheTemperature) {
    slope[2][2] = 30;
    float** air = Add("temperature", [](int, int) { return 10.0f; });
    Add("sunshine_duration", [](int, int) { return 1.0f; });
    auto m = Make(Values(2, 2, 0, 0, 3, 1));
    std::vector<float> factors, temperatures;
    std::vector<std::size_t> printed;
    for (int hour = 10; hour <= 13; ++hour) {
        for (int r = 1; r <= 4; ++r)
            for (int c = 1; c <= 5; ++c) air[r][c] = static_cast<float>(hour);
        const std::size_t before = out.str().size();
        m->RunTimeStep(hour, 15, 6, 2000);
        printed.push_back(out.str().size() - before);
        factors.push_back(m->radiationCorrection[2][2]);
        temperatures.push_back(m->correctedTemperature[2][2]);
    }
    EXPECT_GT(printed[0], 0u);
    EXPECT_EQ(printed[1], 0u) << "no progress line in the steps between";
    EXPECT_EQ(printed[2], 0u);
    EXPECT_GT(printed[3], 0u);
    EXPECT_EQ(factors[1], factors[0]);
    EXPECT_EQ(factors[2], factors[0]);
    EXPECT_NE(factors[3], factors[0]) << "the sun has moved";
    for (int k = 0; k < 4; ++k) {
        const int computed = k < 3 ? 0 : 3;
        EXPECT_NEAR(temperatures[std::size_t(k)],
                    10 + k + 2 * std::log(factors[std::size_t(computed)]) * 1.0, 1e-5)
            << "step " << k + 1;
    }
}

// A day in four sub-steps at hour 24: the shadow grid is written once per
// sub-step under the date of the step (a day end, so code 5 writes too).
TEST_F(Radiation, ShadowFilesStampedPerSubStep) {
    for (int code : {2, 5}) {
        auto m = Make(Values(1, 1, 0, code, 1, 4), 1440);
        m->RunTimeStep(24, 15, 3, 2000);
        m->RunTimeStep(24, 16, 3, 2000);
        EXPECT_EQ(Files(),
                  (std::set<std::string>{"shadow_20000315.024_01", "shadow_20000315.024_02",
                                         "shadow_20000315.024_03", "shadow_20000315.024_04",
                                         "shadow_20000316.024_01", "shadow_20000316.024_02",
                                         "shadow_20000316.024_03", "shadow_20000316.024_04"}))
            << code;
        for (const std::string& f : Files()) std::filesystem::remove(dir.file(f));
    }
    // The day end decides with the hour of the step: none at hour 12.
    {
        auto m = Make(Values(1, 1, 0, 5, 1, 4), 60);
        m->RunTimeStep(12, 15, 3, 2000);
        EXPECT_TRUE(Files().empty());
    }
    // Hourly steps in two sub-steps: hour 1 and hour 2 keep apart.
    auto m = Make(Values(1, 1, 0, 2, 1, 2), 60);
    m->RunTimeStep(1, 15, 3, 2000);
    m->RunTimeStep(2, 15, 3, 2000);
    EXPECT_EQ(Files(), (std::set<std::string>{"shadow_20000315.001_01", "shadow_20000315.001_02",
                                              "shadow_20000315.002_01", "shadow_20000315.002_02"}));
}

// Exactly n sub-steps, however short: a step of one minute in two
// sub-steps of 30 seconds.
TEST_F(Radiation, ExactlyTheNumberOfSplittings) {
    auto m = Make(Values(1, 1, 0, 2, 1, 2), 1);
    m->RunTimeStep(12, 15, 6, 2000);
    EXPECT_EQ(Files(), (std::set<std::string>{"shadow_20000615.012_01", "shadow_20000615.012_02"}));
    EXPECT_NEAR(m->subStepMidpoint, 12 - 0.25f / 60, 1e-5);
    EXPECT_EQ(m->radiationCorrection[2][2], 1.0f);
}

TEST_F(Radiation, NoSplittingsMeansNoSubStepAndNoFactor) {
    for (int splittings : {0, -3}) {
        out.str("");
        auto m = Make(Values(2, 1, 0, 2, 1, splittings), 60);
        EXPECT_NE(out.str().find("WARNING --> number of splittings " + std::to_string(splittings) +
                                 " for radiation_correction is below 1"),
                  std::string::npos)
            << out.str();
        EXPECT_EQ(m->subStepCount, 0);
        m->RunTimeStep(12, 15, 6, 2000);
        EXPECT_EQ(m->horizontalSum, 0.0f);
        EXPECT_EQ(m->radiationCorrection[2][2], 0.0f);
        EXPECT_TRUE(Files().empty()) << "no sub-step, no shadow file";
    }
}

TEST_F(Radiation, OnlyTheCellsOfRegionZero) {
    slope[2][2] = 30;
    float** regions = Add("MPIRegions", [](int, int c) { return c <= 3 ? 0.0f : 1.0f; });
    Add("temperature", [](int, int) { return 3.0f; });
    auto m = Make(Values(2, 1, 0, 0, 1, 1));
    EXPECT_EQ(m->mpiRegions, regions) << "looked up when the object is built";
    m->radiationCorrection[2][4] = 42;  // a cell of region 1
    m->RunTimeStep(13, 15, 6, 2000);
    EXPECT_EQ(m->mpiRegions, regions);
    EXPECT_EQ(m->radiationCorrection[2][3], 1.0f);
    EXPECT_GT(m->radiationCorrection[2][2], 1.0f);
    EXPECT_EQ(m->radiationCorrection[2][4], 42.0f) << "left to its own region";
    EXPECT_EQ(m->correctedTemperature[2][3], 3.0f);
    EXPECT_EQ(m->correctedTemperature[2][4], ND);
}

// Rough terrain over many rows and sub-steps: the same bits with 1 and 8
// threads.
TEST_F(Radiation, SameFactorsWithOneAndEightThreads) {
    gridtest::Rows zoneRows = gridtest::Filled(37, 41, 1.0f);
    for (int r = 0; r < 37; ++r)
        for (int c = 0; c < 41; ++c)
            if ((r - 18) * (r - 18) + (c - 20) * (c - 20) > 380) zoneRows[r][c] = ND;
    Basin(zoneRows);
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c) {
            elevation[r][c] = 800 + 300 * std::sin(0.3f * r) * std::cos(0.2f * c);
            slope[r][c] = 25 + 20 * std::sin(0.5f * r + c);
            aspect[r][c] = std::fmod(37.0f * r + 11.0f * c, 360.0f);
        }
    Add("temperature", [](int r, int c) { return 0.1f * r - 0.05f * c; });
    Add("sunshine_duration", [](int r, int c) { return (r + c) % 5 * 0.2f; });
    std::vector<std::vector<float>> results;
    const int threads = omp_get_max_threads();
    for (int n : {1, 8}) {
        omp_set_num_threads(n);
        auto m = Make(Values(2, 1.5f, 0, 0, 1, 24), 1440);
        m->RunTimeStep(24, 20, 4, 2000);
        std::vector<float> cells;
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c) {
                cells.push_back(m->radiationCorrection[r][c]);
                cells.push_back(m->correctedTemperature[r][c]);
            }
        results.push_back(cells);
    }
    omp_set_num_threads(threads);
    ASSERT_EQ(results[0].size(), results[1].size());
    EXPECT_EQ(std::memcmp(results[0].data(), results[1].data(), results[0].size() * 4), 0);
}
