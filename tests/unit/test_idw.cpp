#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "meteo/idw.h"

namespace {

constexpr float kNodata = 9999;     // the variable's nodata magnitude
constexpr float kMissing = -10000;  // its missing marker
constexpr double kDegree = kRadiansPerDegree;

// Stations held like a variable holds them: arrays 1..N, element 0 unused.
struct Stations {
    std::vector<double> x{0}, y{0}, value{0};
    void Add(double sx, double sy, double v) {
        x.push_back(sx);
        y.push_back(sy);
        value.push_back(v);
    }
    StationView View() const {
        return StationView{static_cast<int>(value.size()) - 1, x.data(), y.data(), value.data()};
    }
};

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(IdwWeights, CodeIsTheWeightInThousandths) {
    struct Case {
        float weight;
        int code;
    } cases[] = {{2.0f, 2000},    {1.0f, 1000},  {1.5f, 1500},
                 {2.0005f, 2000}, {0.999f, 999}, {3.0f, 3000}};
    for (const Case& c : cases) EXPECT_EQ(IdwWeightCode(c.weight), c.code) << c.weight;
}

// Weight of one station at squared distance q, by weight and search radius
// as the variable holds it (squared at reading only for a weight of exactly 2).
TEST(IdwWeights, WeightCodesAndSearchRadius) {
    struct Case {
        float weight;
        float maxDistanceHeld;
        double q;
        double expected;
    } cases[] = {
        {2.0f, 10000, 8100, 1.0 / 8100},    // 90 away, radius 100 held as 10000
        {2.0f, 10000, 12100, 0},            // 110 away
        {2.0f, 10000, 10000, 1.0 / 10000},  // on the radius
        {2.0f, 10000, 0, 1},                // at the place: distance taken as 1
        {1.0f, 100, 8100, 1.0 / 90},
        {1.0f, 100, 12100, 0},
        {1.0f, 100, 0, 1},
        {1.5f, 100, 64, 1.0 / (8 * std::sqrt(8.0))},  // 8^-1.5
        {1.5f, 100, 0, 1},
        {1.5f, 100, 12100, 0},
        // A weight just above 2 weights 1/d^2 with its radius held unsquared:
        // 90 away lies within 100.
        {2.0005f, 100, 8100, 1.0 / 8100},
        {2.0005f, 100, 12100, 0},
    };
    for (const Case& c : cases) {
        const IdwParameters p = MakeIdwParameters(c.weight, c.maxDistanceHeld);
        EXPECT_NEAR(IdwWeight(c.q, p), c.expected, 1e-12 * std::max(1.0, c.expected))
            << "weight " << c.weight << " q " << c.q;
    }
}

// A 4 x 5 grid of cells 10 wide with its lower-left corner at (0, 0): the
// lower-left corner of the cell in row r, column c is (10 (c - 1), 10 (4 - r)).
// Stations A (0, 0) = 10, B (30, 20) = 20 and C (10, 10) missing; weight 2,
// search radius 25 (held as 625).
class FourByFive : public ::testing::Test {
protected:
    void SetUp() override {
        s.Add(0, 0, 10);
        s.Add(30, 20, 20);
        s.Add(10, 10, kMissing);
        p = MakeIdwParameters(2.0f, 625);
    }
    static float X(int column) { return 10.0f * (column - 1); }
    static float Y(int row) { return 10.0f * (4 - row); }
    Stations s;
    IdwParameters p;
};

struct GridCase {
    int row, column;
    float expected;
};

// By hand: cell (20, 10): qA = 500, qB = 200 -> (10/500 + 20/200) / (1/500 + 1/200)
// = 0.12 / 0.007; cell (10, 10): qA = 200, qB = 500 -> 0.09 / 0.007; cell (20, 0):
// qA = 400, qB = 500 -> 0.065 / 0.0045; (0, 0) holds A, B beyond; (30, 20) holds B;
// (40, 0): qA = 1600 beyond, qB = 500; (0, 30): qA = 900 and qB = 1000 both beyond.
const GridCase kFourByFiveCases[] = {
    {3, 3, static_cast<float>(0.12 / 0.007)},
    {3, 2, static_cast<float>(0.09 / 0.007)},
    {4, 3, static_cast<float>(0.065 / 0.0045)},
    {4, 1, 10.0f},
    {2, 4, 20.0f},
    {4, 5, 20.0f},
    {1, 1, kMissing},
};

TEST_F(FourByFive, InverseDistanceAtCells) {
    std::vector<double> work(4, -1);
    for (const GridCase& c : kFourByFiveCases) {
        const float v =
            InverseDistanceValue(s.View(), kNodata, p, 1.0, work.data(), X(c.column), Y(c.row));
        EXPECT_NEAR(v, c.expected, 2e-5 * std::fabs(c.expected))
            << "row " << c.row << " column " << c.column;
        EXPECT_EQ(work[3], 0) << "the missing station gets no weight";
    }
    // The weights of cell (20, 10) land in the work array.
    InverseDistanceValue(s.View(), kNodata, p, 1.0, work.data(), 20, 10);
    EXPECT_DOUBLE_EQ(work[1], 1.0 / 500);
    EXPECT_DOUBLE_EQ(work[2], 1.0 / 200);
}

TEST_F(FourByFive, RowKernelGivesTheSameValues) {
    ValidStations valid;
    CollectValidStations(s.View(), kNodata, valid);
    ASSERT_EQ(valid.count(), 2);
    for (int row = 1; row <= 4; ++row) {
        float xs[5], ys[5], out[5];
        for (int c = 0; c < 5; ++c) {
            xs[c] = X(c + 1);
            ys[c] = Y(row);
        }
        InverseDistanceRow(valid, p, 1.0, kNodata, xs, ys, 5, out);
        for (const GridCase& c : kFourByFiveCases) {
            if (c.row != row) continue;
            EXPECT_NEAR(out[c.column - 1], c.expected, 2e-5 * std::fabs(c.expected))
                << "row " << c.row << " column " << c.column;
        }
    }
}

TEST(InverseDistance, StationAtThePlaceCountsAtDistanceOne) {
    Stations s;
    s.Add(100, 100, 5);
    s.Add(101, 100, 10);
    double work[3];
    const float v =
        InverseDistanceValue(s.View(), kNodata, MakeIdwParameters(2.0f, 1e6f), 1.0, work, 100, 100);
    EXPECT_FLOAT_EQ(v, 7.5f);
}

TEST(InverseDistance, NoValidStationWithinTheRadiusIsMissing) {
    Stations s;
    s.Add(0, 0, 3);
    s.Add(500, 0, kMissing);  // near, but missing
    double work[3];
    const IdwParameters p = MakeIdwParameters(1.0f, 100);
    EXPECT_EQ(InverseDistanceValue(s.View(), kNodata, p, 1.0, work, 500, 0), kMissing);
    Stations none;
    none.Add(0, 0, kMissing);
    EXPECT_EQ(InverseDistanceValue(none.View(), kNodata, p, 1.0, work, 0, 0), kMissing);
    // A value of exactly -N is valid.
    Stations edge;
    edge.Add(0, 0, -9999);
    EXPECT_EQ(InverseDistanceValue(edge.View(), kNodata, p, 1.0, work, 10, 0), -9999.0f);
}

// The row kernels must reproduce the single-place functions bit for bit for
// every weight code, with and without anisotropy, so that a cell's value does
// not depend on which path or vector width computed it.
TEST(InverseDistance, RowKernelsMatchSinglePlaceBitForBit) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(0, 5000);
    Stations s;
    for (int j = 0; j < 23; ++j)
        s.Add(coord(rng), coord(rng), j % 5 == 3 ? kMissing : coord(rng) / 100);
    s.Add(1000, 2000, 42);  // a station exactly at one of the places
    ValidStations valid;
    CollectValidStations(s.View(), kNodata, valid);
    const int n = 301;
    std::vector<float> xs(n), ys(n), out(n), best(n);
    std::vector<double> work(s.value.size());
    for (int i = 0; i < n; ++i) {
        xs[i] = static_cast<float>(coord(rng));
        ys[i] = static_cast<float>(coord(rng));
    }
    xs[17] = 1000;
    ys[17] = 2000;
    struct Setting {
        float weight, maxDistanceHeld;
        double ratio;
    } settings[] = {{2.0f, 4e6f, 1.0},
                    {2.0f, 1e6f, 0.4},
                    {1.0f, 1500, 1.0},
                    {1.7f, 2500, 1.0},
                    {2.0004f, 1200, 0.7}};
    for (const Setting& st : settings) {
        const IdwParameters p = MakeIdwParameters(st.weight, st.maxDistanceHeld);
        InverseDistanceRow(valid, p, st.ratio, kNodata, xs.data(), ys.data(), n, out.data());
        int missing = 0;
        for (int i = 0; i < n; ++i) {
            const float one =
                InverseDistanceValue(s.View(), kNodata, p, st.ratio, work.data(), xs[i], ys[i]);
            ASSERT_TRUE(SameBits(out[i], one)) << "weight " << st.weight << " place " << i;
            if (one == kMissing) ++missing;
        }
        EXPECT_LT(missing, n) << "the case must compute values";
        // The same from weights kept for every station.
        std::vector<double> table(std::size_t(s.View().count) * n);
        StationWeightsRow(s.View(), p, st.ratio, xs.data(), ys.data(), n, table.data());
        std::vector<float> kept(n);
        InverseDistanceFromWeights(valid, table.data(), n, kNodata, kept.data());
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(SameBits(kept[i], out[i]))
                << "kept weights, weight " << st.weight << " place " << i;
    }
    NearestStationRow(valid, kNodata, xs.data(), ys.data(), n, best.data(), out.data());
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(
            SameBits(out[i], NearestStationValue(s.View(), kNodata, work.data(), xs[i], ys[i])))
            << "place " << i;
    EXPECT_EQ(out[17], 42.0f);
}

TEST(NearestStation, NearestValidStationTiesToTheLater) {
    Stations s;
    s.Add(0, 0, 1);          // 10 away
    s.Add(20, 0, 2);         // 10 away: the later of the tie
    s.Add(10, 1, kMissing);  // nearest, but missing
    s.Add(100, 0, 4);
    double work[5] = {0, 0, 0, -1, 0};
    EXPECT_EQ(NearestStationValue(s.View(), kNodata, work, 10, 0), 2.0f);
    EXPECT_DOUBLE_EQ(work[1], 100);
    EXPECT_DOUBLE_EQ(work[2], 100);
    EXPECT_DOUBLE_EQ(work[3], -1) << "a missing station leaves its slot alone";
    EXPECT_DOUBLE_EQ(work[4], 8100);
    EXPECT_EQ(NearestStationValue(s.View(), kNodata, work, 95, 0), 4.0f);

    Stations none;
    none.Add(0, 0, kMissing);
    EXPECT_EQ(NearestStationValue(none.View(), kNodata, work, 0, 0), kMissing);
}

// --- the anisotropy frame --------------------------------------------------------

TEST(Anisotropy, RotationAboutTheGridCorner) {
    struct Case {
        double x, y, slopeDegrees, xr, yr;
    } cases[] = {
        {110, 50, 90, 100, 40},  // east of the corner turns south
        {100, 60, 90, 110, 50},  // north turns east (dx 0, dy > 0)
        {100, 40, 90, 90, 50},   // south turns west (dx 0, dy < 0)
        {101, 51, 45, 100 + std::sqrt(2.0), 50},
        {103, 54, 0, 103, 54},
        {97, 50, -90, 100, 47},  // west turns south
    };
    for (const Case& c : cases) {
        const float slope = static_cast<float>(c.slopeDegrees * kDegree);
        const RotatedPoint r = RotateStation(c.x, c.y, 100, 50, slope);
        EXPECT_NEAR(r.x, c.xr, 1e-6) << c.x << "," << c.y << " slope " << c.slopeDegrees;
        EXPECT_NEAR(r.y, c.yr, 1e-6) << c.x << "," << c.y << " slope " << c.slopeDegrees;
        EXPECT_NEAR(r.distance, std::hypot(c.x - 100, c.y - 50), 1e-12);
        float fx, fy;
        RotateCell(static_cast<float>(c.x), static_cast<float>(c.y), 100, 50, slope, fx, fy);
        EXPECT_NEAR(fx, c.xr, 1e-4);
        EXPECT_NEAR(fy, c.yr, 1e-4);
        double px, py;
        RotatePlace(static_cast<float>(c.x), static_cast<float>(c.y), 100, 50, slope, px, py);
        EXPECT_NEAR(px, c.xr, 1e-4);
        EXPECT_NEAR(py, c.yr, 1e-4);
    }
    // The corner itself stays where it is.
    const RotatedPoint corner = RotateStation(100, 50, 100, 50, static_cast<float>(30 * kDegree));
    EXPECT_NEAR(corner.x, 100, 1e-12);
    EXPECT_NEAR(corner.y, 50, 1e-12);
}

// Main axis pointing north (slope 90 degrees), ratio 0.5, weight 2, corner
// (0, 0): the cell (10, 10) with a station 2 north (value 10) and one 2 east
// (value 20). Rotated by -90 degrees, (x, y) becomes (y, -x): the north
// station lies along the rotated x axis at distance 2 x 0.5 = 1 (weight 1),
// the east one across it at 2 (weight 1/4): (10 + 20/4) / 1.25 = 12.
TEST(Anisotropy, StationsAlongTheMainAxisCountAsNearer) {
    const float slope = static_cast<float>(90 * kDegree);
    Stations plain;
    plain.Add(10, 12, 10);
    plain.Add(12, 10, 20);
    Stations rotated;
    for (int j = 1; j <= 2; ++j) {
        const RotatedPoint r = RotateStation(plain.x[j], plain.y[j], 0, 0, slope);
        rotated.Add(r.x, r.y, plain.value[j]);
    }
    float xr, yr;
    RotateCell(10, 10, 0, 0, slope, xr, yr);
    double work[3];
    const IdwParameters p = MakeIdwParameters(2.0f, 1e6f);
    EXPECT_NEAR(InverseDistanceValue(rotated.View(), kNodata, p, 0.5, work, xr, yr), 12.0, 1e-4);
    // Ratio 1: both stations 2 away.
    EXPECT_NEAR(InverseDistanceValue(plain.View(), kNodata, p, 1.0, work, 10, 10), 15.0, 1e-6);
    // A ratio of 1 in the rotated frame is the plain weighting.
    EXPECT_NEAR(InverseDistanceValue(rotated.View(), kNodata, p, 1.0, work, xr, yr), 15.0, 1e-4);
}

TEST(Anisotropy, SlopeAndRatioRanges) {
    EXPECT_TRUE(AnisotropySlopeInRange(static_cast<float>(90 * kDegree)));
    EXPECT_TRUE(AnisotropySlopeInRange(static_cast<float>(-90 * kDegree)));
    EXPECT_TRUE(AnisotropySlopeInRange(0));
    EXPECT_FALSE(AnisotropySlopeInRange(static_cast<float>(90.01 * kDegree)));
    EXPECT_FALSE(AnisotropySlopeInRange(static_cast<float>(-91 * kDegree)));
    EXPECT_TRUE(AnisotropyRatioInRange(1));
    EXPECT_TRUE(AnisotropyRatioInRange(0.01f));
    EXPECT_FALSE(AnisotropyRatioInRange(0));
    EXPECT_FALSE(AnisotropyRatioInRange(1.2f));
    EXPECT_FALSE(AnisotropyRatioInRange(-0.5f));
}

// --- elevation bands ----------------------------------------------------------------

RegressionSet Bands(float a1, float b1, float a2, float b2, float a3, float b3, float h1,
                    float h2) {
    RegressionSet s;
    s.a[1] = a1;
    s.b[1] = b1;
    s.a[2] = a2;
    s.b[2] = b2;
    s.a[3] = a3;
    s.b[3] = b3;
    s.h1 = h1;
    s.h2 = h2;
    s.c0 = s.cx = s.cy = kMissing;
    return s;
}

TEST(ElevationBands, BandTwoHoldsBothItsLimits) {
    struct Case {
        double z;
        int band;
    } cases[] = {{500, 2}, {900, 2}, {900.5, 3}, {499.5, 1}, {-20, 1}, {700, 2}};
    for (const Case& c : cases) EXPECT_EQ(RegressionBand(500, 900, c.z), c.band) << c.z;
}

TEST(ElevationBands, EachBandWithItsPlaneAndLowerBandsForMissingOnes) {
    const RegressionSet bands = Bands(10, 0.01f, 20, 0.02f, 30, 0.03f, 500, 900);
    RegressionSet plane = bands;
    plane.c0 = 5;
    plane.cx = 0.001f;
    plane.cy = 0.002f;  // at (1000, 2000): t = 5 + 1 + 4 = 10
    RegressionSet noBand3 = bands;
    noBand3.a[3] = kMissing;
    RegressionSet noBand2 = bands;
    noBand2.b[2] = kMissing;
    RegressionSet noUpper = noBand2;
    noUpper.a[3] = kMissing;
    RegressionSet planeNoBand3 = plane;
    planeNoBand3.b[3] = kMissing;
    RegressionSet noA1 = bands;
    noA1.a[1] = kMissing;
    RegressionSet noB1 = plane;
    noB1.b[1] = kMissing;
    struct Case {
        const char* what;
        const RegressionSet* set;
        double z;
        float expected;
    } cases[] = {
        {"band 1", &bands, 499.5, 14.995f},
        {"band 2 at h1", &bands, 500, 30},
        {"band 2 at h2", &bands, 900, 38},
        {"band 3", &bands, 900.5, 57.015f},
        {"plane, band 1", &plane, 400, 14},             // t + b1 z
        {"plane, band 2", &plane, 600, 32},             // t - a1 + a2 + b2 z
        {"plane, band 3", &plane, 1000, 60},            // t - a1 + a3 + b3 z
        {"band 3 missing", &noBand3, 1000, 40},         // band 2
        {"band 2 missing", &noBand2, 600, 16},          // band 1
        {"bands 2 and 3 missing", &noUpper, 1000, 20},  // band 1
        {"plane, band 3 missing", &planeNoBand3, 1000, 40},
        {"a1 missing", &noA1, 600, kMissing},
        {"b1 missing", &noB1, 600, kMissing},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(RegressionValue(*c.set, kNodata, 1000, 2000, c.z), c.expected, 1e-4) << c.what;
}

TEST(ElevationBands, CombinedWithInverseDistance) {
    struct Case {
        float r, i, expected;
    } cases[] = {
        {10, 20, 12.5f}, {10, kMissing, 10}, {kMissing, 20, 20}, {kMissing, kMissing, kMissing}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(CombineRegressionIdw(c.r, c.i, 0.25f, kNodata), c.expected)
            << c.r << " " << c.i;
}

// --- scaling, limits, scenario ----------------------------------------------------------

TEST(ResultRules, ScaledThenLimitedThenChangedButMissingPassesUntouched) {
    struct Case {
        const char* what;
        float value, scale, lower, lowerRep, upper, upperRep;
        bool scenario, additive;
        float change, expected;
    } cases[] = {
        {"scaled", 3, 2, 0, 0, 500, 500, false, false, 0, 6},
        {"below the lower limit", -3, 1, 0, 0.5f, 500, 500, false, false, 0, 0.5f},
        {"above the upper limit", 300, 2, 0, 0, 500, 499, false, false, 0, 499},
        {"limits after scaling", 260, 2, 0, 0, 500, 1, false, false, 0, 1},
        {"on the limits", 500, 1, 0, -1, 500, 1, false, false, 0, 500},
        {"additive scenario after the limits", 400, 2, 0, 0, 500, 500, true, true, 30, 530},
        {"multiplicative scenario", 10, 1, 0, 0, 500, 500, true, false, 1.1f, 11},
        // The missing marker passes untouched: not scaled to -1000, not lifted
        // to the lower replacement, not changed by the scenario.
        {"missing, scaled", kMissing, 0.1f, -1e9f, 0, 1e9f, 0, false, false, 0, kMissing},
        {"missing below the lower limit", kMissing, 1, 0, 0, 500, 500, false, false, 0, kMissing},
        {"missing, scenario", kMissing, 1, -1e9f, 0, 1e9f, 0, true, true, 5, kMissing},
    };
    for (const Case& c : cases) {
        const ResultRules rules{kNodata, c.scale, c.lower, c.lowerRep, c.upper, c.upperRep};
        EXPECT_FLOAT_EQ(FinalCellValue(true, c.value, -77, rules, c.scenario, c.change, c.additive),
                        c.expected)
            << c.what;
    }
}

// A cell without a new value keeps its final value of the previous step: three
// such steps with a scaling of 2 leave 5 at 5 (not 40).
TEST(ResultRules, CellWithoutNewValueKeepsItsFinalValue) {
    const ResultRules rules{kNodata, 2, 0, 0, 1000, 1000};
    float cell = FinalCellValue(true, 2.5f, 0, rules, true, 0, true);
    EXPECT_FLOAT_EQ(cell, 5);
    for (int step = 0; step < 3; ++step)
        cell = FinalCellValue(false, 0, cell, rules, true, 3, true);
    EXPECT_FLOAT_EQ(cell, 5);
}

TEST(Scenario, OnlyModesOneAndSixAddAndAnEmptyTableChangesNothing) {
    EXPECT_TRUE(ScenarioIsAdditive(1));
    EXPECT_TRUE(ScenarioIsAdditive(6));
    for (int m : {0, 2, 3, 4, 5}) EXPECT_FALSE(ScenarioIsAdditive(m)) << m;
    // A table without rows changes nothing (multiplying by its 0 would wipe
    // every cell); grids always apply.
    EXPECT_FALSE(ScenarioChangesValues(2, 0));
    EXPECT_FALSE(ScenarioChangesValues(1, 0));
    EXPECT_TRUE(ScenarioChangesValues(2, 1));
    EXPECT_TRUE(ScenarioChangesValues(5, 0));
}

TEST(Scenario, NearestRowGivesTheValueTiesGoingToTheLater) {
    // Rows 1..3 of 15 columns: x, y, twelve months, the day's value.
    std::vector<std::vector<float>> rows(4, std::vector<float>(16, 0));
    auto set = [&](int k, float x, float y, float day) {
        rows[k][1] = x;
        rows[k][2] = y;
        rows[k][15] = day;
    };
    set(1, 0, 0, 1.5f);
    set(2, 100, 0, 2.5f);
    set(3, 200, 0, 3.5f);
    float* table[4] = {nullptr, rows[1].data(), rows[2].data(), rows[3].data()};
    EXPECT_EQ(ScenarioTableValue(table, 3, 10, 5), 1.5f);
    EXPECT_EQ(ScenarioTableValue(table, 3, 160, 0), 3.5f);
    EXPECT_EQ(ScenarioTableValue(table, 3, 50, 0), 2.5f) << "tie goes to the later row";
    EXPECT_EQ(ScenarioTableValue(table, 0, 50, 0), 0.0f);
}

TEST(Scenario, DayValueBetweenTheMiddlesOfTheMonths) {
    const int monthDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    float row[16] = {0};
    for (int m = 1; m <= 12; ++m) row[2 + m] = 31.0f * m;  // January 31 .. December 372
    struct Case {
        int day, month;
        double expected;
    } cases[] = {
        {16, 3, 93.0 * 30 / 31 + 124.0 / 31},  // 30/31 of March + 1/31 of April
        {15, 3, 93.0 * 27 / 28 + 62.0 / 28},   // 27/28 of March + 1/28 of February
        {31, 3, 93.0 * 15 / 31 + 124.0 * 16 / 31},
        {10, 1, 31.0 * 25 / 31 + 372.0 * 6 / 31},   // January after December
        {20, 12, 372.0 * 26 / 31 + 31.0 * 5 / 31},  // December before January
        {1, 3, 93.0 * 13 / 28 + 62.0 * 15 / 28},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ScenarioDayValue(row, c.day, c.month, monthDays), c.expected, 1e-4)
            << c.day << "." << c.month;
}

}  // namespace
