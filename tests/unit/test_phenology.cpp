/*
 * Checks the rules that decide when vegetation samples are reached in a year, from single rate
 * functions up to two years over one cell. The rule tests read a land-use record from text and
 * pass phenology::Advance one day at a time, watching a CellState whose pointers lead into memory
 * of the test. The grid tests go through defaultini: InitLanduseParameterGrids creates or takes
 * over the state, UpdateLanduseParameters advances it. Start-time arrays hold their samples from
 * index 1, with -1 for a start still pending.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/errorcode.h"
#include "parameters/landuse.h"
#include "parameters/phenology.h"
#include "testutil.h"
#include "vegetation_fixture.h"

using veg_test::Basin;
using veg_test::Block;
using veg_test::ND;
using veg_test::ReadRecord;
using veg_test::Rows;
using veg_test::SoilGrids;

namespace {

// Only LAI differs between the samples, so it is the one value that shows where in the season a
// cell stands: 0.5 before the start, 4 in summer.
const std::string kSeries5 =
    " LAI = 0.5 0.5 4 4 0.5; Albedo = 0.2 0.2 0.2 0.2 0.2; rsc = 50 50 50 50 50;"
    " Z0 = 0.1 0.1 0.1 0.1 0.1; VCF = 1 1 1 1 1; RootDepth = 1 1 1 1 1;\n";

// Method 6: samples on day 1, at the bud burst, 30 days after it, on day 280
// (the sample the leaf fall moves) and on day 366.
std::string Method6(const std::string& altDep = "0 0 0 0 0") {
    // The altitude dependence is a parameter because the rule tests need days unmoved by
    // elevation, while the grid tests need them moved. It takes one number per sample, five in
    // all.
    return Block(1, "DynamicPhenology_4",
                 " JulDays = 1 -1 30 280 366; AltDep = " + altDep + ";\n" + kSeries5 +
                     " F* = 100; DP1_t1_dorm = 60; DP1_T_Bf = 5; JDReset_TStart = 330;"
                     " maxStartJDforDP1 = 160;\n DP4_t0_dorm = 250; DP4_t1_dorm = 60;"
                     " DP4_T0 = 5; DP4_T1 = 5; DP4_Par_a = 200; DP4_Par_b = -20;"
                     " DP4_T_xylstop = 10; DP4_t_xs1 = 240; DP4_SPSLF = 4;\n");
}

// Has one sample fewer than method 6 and no leaf-fall settings. The start is reached when the
// forcing sum, counted from day 60, exceeds F* = 100.
const std::string kMethod3 = Block(
    1, "DynamicPhenology_1",
    " JulDays = 1 -1 30 366; AltDep = 0 0 0 0; LAI = 0.5 1 4 0.5; Albedo = 0.2 0.2 0.2 0.2;"
    " rsc = 50 50 50 50; Z0 = 0.1 0.1 0.1 0.1; VCF = 1 1 1 1; RootDepth = 1 1 1 1;"
    " F* = 100; DP1_t1_dorm = 60; DP1_T_Bf = 5; JDReset_TStart = 330; maxStartJDforDP1 = 160;\n");

// The method name selects which settings are read and has to match the one inside the text block.
// DynamicPhenology_1 to _4 correspond to methods 3 to 6 in the test names.
LanduseTableEntry Record(const std::string& method, const std::string& text) {
    LanduseTableEntry r;
    ReadRecord(r, method, text);
    return r;
}

// The moving mean only matters for leaf fall, so it defaults to 0. That counts as cool, and tests
// that reach the leaf-fall window pass it explicitly.
phenology::DayInput Day(int d, float Ta, float Tm = 0) {
    phenology::DayInput in;
    in.day = d;
    in.meanT = Ta;
    in.movingMeanT = Tm;
    in.nodata = ND;
    return in;
}

}  // namespace

TEST(PhenologyRates, ForcingRatesAndChillingUnits) {
    using namespace phenology;
    // 23.4 degrees gives 14.2, half of the upper limit 28.4 seen in the 45-degree case. Later
    // tests use this temperature to add a known amount per day.
    EXPECT_NEAR(SigmoidRate(23.4f, 5), 14.2, 1e-5);
    EXPECT_EQ(SigmoidRate(5, 5), 0.0f) << "no rate at the base temperature itself";
    EXPECT_EQ(SigmoidRate(-3, 5), 0.0f);
    EXPECT_NEAR(SigmoidRate(45, 5), 28.4 / (1 + std::exp(-3.996)), 1e-5);
    EXPECT_FLOAT_EQ(LinearRate(7, 5, false), 2);
    EXPECT_FLOAT_EQ(LinearRate(4, 5, true), 0);
    EXPECT_FLOAT_EQ(LinearRate(5, 5, true), 0);

    // The units form a triangle: 0 at -3.4, rising to 1 at 3.5 and falling back to 0 at 12. At 0
    // degrees this is 3.4 / 6.9, and at 7.75 it is 4.25 / 8.5 = 0.5. Outside the two offsets the
    // result is 0, not negative.
    struct Case {
        float Ta;
        double units;
    } chilling[] = {{3.5f, 1.0}, {0, 3.4 / 6.9}, {7.75f, 0.5}, {-5, 0}, {12, 0}, {-3.4f, 0}};
    for (const Case& c : chilling)
        EXPECT_NEAR(ChillingUnits(c.Ta, -3.4f, 3.5f, 12), c.units, 1e-6) << c.Ta;

    const float theta = 100;
    // The term is 1 - 50 / 100 = 0.5 and is cut off at 0 once the second argument exceeds theta. A
    // null pointer means no theta is available and switches the stress off.
    EXPECT_DOUBLE_EQ(StressTerm(&theta, 50), 0.5);
    EXPECT_DOUBLE_EQ(StressTerm(&theta, 120), 0.0);
    EXPECT_DOUBLE_EQ(StressTerm(nullptr, 50), 0.0);
    EXPECT_FLOAT_EQ(AddForcing(10, 4, 0.5, 0), 14);
    EXPECT_FLOAT_EQ(AddForcing(10, 4, 0.5, 2), 18) << "weighted by 1 + 0.5 * 2";
}

TEST(PhenologyStartTimes, SearchesStayInsideTheSamples) {
    using phenology::NextSample;
    // The search returns the first sample that is still pending or lies after day d, and the last
    // sample if there is none. The result thus stays within 1 to n. The 77 behind the end is bait:
    // a search that ran on would return a larger index.
    struct Case {
        const char* what;
        std::vector<float> q;
        int n, d, expected;
    } cases[] = {
        {"before the first sample", {0, 10, 20, 30, ND}, 3, 5, 1},
        {"first sample unreached", {0, -1, 20, 30, ND}, 3, 50, 1},
        {"between samples", {0, 1, 20, 30, ND}, 3, 15, 2},
        {"an unreached sample", {0, 1, -1, 30, ND}, 3, 50, 2},
        {"after every sample: the mark above the last", {0, 1, 20, 30, ND, 77}, 3, 200, 3},
        {"after every sample: the count of the record", {0, 1, 20, 30, 0, 0, 77}, 3, 200, 3},
        {"a shorter record among longer ones", {0, 1, 20, ND, ND, ND}, 2, 200, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextSample(c.q.data(), c.n, c.d, ND), c.expected) << c.what;

    // The entries of start-time arrays: the mark of a pending start is never
    // moved, an ordinary sample moved before day 1 stays reached.
    const LanduseTableEntry r = Record("DynamicPhenology_4", Method6());
    EXPECT_EQ(phenology::StartTimeOfSample(r, 2, 25), -1.0f);
    // Moving sample 1 by -2 gives 1 - 2 = -1, which would read as a pending start. It is therefore
    // held at 1, so that it still counts as reached.
    EXPECT_EQ(phenology::StartTimeOfSample(r, 1, -2), 1.0f);
    EXPECT_EQ(phenology::StartTimeOfSample(r, 3, 25), 55.0f);
}

TEST(PhenologyRules, Method3SumsForcingFromItsDayAndResets) {
    const LanduseTableEntry r = Record("DynamicPhenology_1", kMethod3);
    phenology::CellState s;
    s.startDay = -1;
    float leafFall = 17;
    // The state stores only a pointer, so Advance changes the local variable itself; that is how
    // the reset further down becomes visible.
    s.leafFallDay = &leafFall;
    phenology::Advance(r, Day(59, 30), s);
    EXPECT_EQ(s.forcingSum, 0.0f) << "nothing before DP1_t1_dorm";
    // Days 60 to 66 add 7 x 14.2 = 99.4, just short of 100. Day 67 brings the sum to 113.6 and
    // sets the start.
    for (int d = 60; d < 67; ++d) phenology::Advance(r, Day(d, 23.4f), s);
    EXPECT_NEAR(s.forcingSum, 7 * 14.2, 1e-3);
    EXPECT_EQ(s.startDay, -1);
    phenology::Advance(r, Day(67, 23.4f), s);
    EXPECT_EQ(s.startDay, 67);

    // A sum equal to F* is not enough.
    phenology::CellState equal;
    // At 0 degrees the day adds nothing, so the sum stays exactly at 100 while the comparison with
    // F* is made.
    equal.startDay = -1;
    equal.forcingSum = 100;
    phenology::Advance(r, Day(70, 0), equal);
    EXPECT_EQ(equal.startDay, -1);

    // Day 330 is JDReset_TStart: forcing sum, start day and leaf fall are all put back for the
    // next season, and the 10 degrees of that day do not enter the sum.
    phenology::Advance(r, Day(330, 10), s);
    EXPECT_EQ(s.forcingSum, 0.0f);
    EXPECT_EQ(s.startDay, -1);
    EXPECT_EQ(leafFall, 0.0f);
}

TEST(PhenologyRules, Method4ChillingSetsTheThreshold) {
    const LanduseTableEntry r = Record(
        "DynamicPhenology_2",
        Block(1, "DynamicPhenology_2",
              " JulDays = 1 -1 30 366; AltDep = 0 0 0 0; LAI = 1 1 1 1; Albedo = 1 1 1 1;"
              " rsc = 1 1 1 1; Z0 = 1 1 1 1; VCF = 1 1 1 1; RootDepth = 1 1 1 1; F* = 100;"
              " DP1_t1_dorm = 60; DP1_T_Bf = 5; JDReset_TStart = 330; maxStartJDforDP1 = 160;"
              " DP2_t0_dorm = 300; DP2_t1_dorm = 50; DP2_T_Bf = 5; DP2_T_Bc = 3.5;"
              " DP2_Par_a = 400; DP2_Par_b = -0.05; DP2_Offset_1 = -3.4; DP2_Offset_2 = 12;\n"));
    ASSERT_EQ(r.GetPhenologyActive(), 0);
    phenology::CellState s;
    s.startDay = 120;
    // Holds a leftover from an earlier winter, which has to be gone before the new window opens on
    // day 300.
    s.chillingSum = 9;
    phenology::Advance(r, Day(299, 3.5f), s);
    EXPECT_EQ(s.chillingSum, 0.0f) << "cleared the day before its window";
    phenology::Advance(r, Day(300, 3.5f), s);
    phenology::Advance(r, Day(301, 7.75f), s);
    phenology::Advance(r, Day(200, 3.5f), s);  // outside the window
    // The window from day 300 to day 50 wraps over the year end, so a day counts if it is at or
    // after the first or before the second. Day 200 meets neither condition, day 10 the second.
    phenology::Advance(r, Day(10, 0), s);      // the window runs across the new year
    EXPECT_NEAR(s.chillingSum, 1 + 0.5 + 3.4 / 6.9, 1e-5);
    // The chilling count, about 1.99, is kept to work out the expected threshold: 400 x exp(-0.05
    // x 1.99) is about 362. The day at -5 degrees adds no unit of its own.
    const float C = s.chillingSum;
    s.startDay = -1;
    phenology::Advance(r, Day(49, -5), s);
    EXPECT_NEAR(s.threshold, 400 * std::exp(-0.05 * C), 1e-3);
    EXPECT_EQ(s.forcingSum, 0.0f);
}

TEST(PhenologyRules, Method5ReachesForcingSamplesByForcingOrOnTheirDay) {
    const LanduseTableEntry r =
        Record("DynamicPhenology_3",
               Block(1, "DynamicPhenology_3",
                     " JulDays = 1 150 366; ForcingThreshold = -1 300 -1; AltDep = 0 0 0;"
                     " LAI = 1 5 1; Albedo = 1 1 1; rsc = 1 1 1; Z0 = 1 1 1; VCF = 1 1 1;"
                     " RootDepth = 1 1 1; DP1_t1_dorm = 60; DP1_T_Bf = 5; JDReset_TStart = 330;"
                     " maxStartJDforDP1 = 160;\n"));
    // Index 0 is not a sample: it receives the forcing threshold of the sample reached last. The
    // samples follow from index 1, and sample 2 is pending.
    std::vector<float> q{0, 1, -1, 366, ND};
    phenology::CellState s;
    s.startTimes = q.data();
    for (int d = 100; d < 110; ++d) phenology::Advance(r, Day(d, 30), s);  // 25 a day
    EXPECT_FLOAT_EQ(s.forcingSum, 250);
    EXPECT_EQ(q[2], -1);
    // The sum goes to 275 on day 110 and to 300 on day 111. Reaching the threshold is enough here,
    // whereas the F* of method 3 has to be exceeded.
    phenology::Advance(r, Day(110, 30), s);
    phenology::Advance(r, Day(111, 30), s);
    EXPECT_EQ(q[2], 111) << "the sum reaches 300 on day 111";
    EXPECT_EQ(q[0], 300);

    // A cold spring: reached on day 150 at the latest.
    std::vector<float> cold{0, 1, -1, 366, ND};
    phenology::CellState c;
    c.startTimes = cold.data();
    // At 6 degrees each day adds only 1, so the sum is 51 on day 150, far below 300. The sample is
    // reached by its calendar day all the same, and index 0 receives the threshold, not the sum.
    for (int d = 100; d <= 150; ++d) phenology::Advance(r, Day(d, 6), c);
    EXPECT_EQ(cold[2], 150);
    EXPECT_EQ(cold[0], 300);

    // New year: sums and start times as read.
    phenology::Advance(r, Day(1, 6), c);
    EXPECT_EQ(c.forcingSum, 0.0f);
    // The year change also turns sample 2 back to pending, so the next spring has to reach it
    // anew.
    EXPECT_EQ(cold, (std::vector<float>{0, 1, -1, 366, ND}));
}

TEST(PhenologyRules, Method6ThresholdBudBurstAndLeafFall) {
    LanduseTableEntry r = Record("DynamicPhenology_4", Method6());
    phenology::CellState s;
    s.startDay = -1;
    // An arbitrary old value, there to show that day 59 overwrites it.
    s.threshold = 7;
    std::vector<float> q{0, 1, -1, 30, 280, 366, ND};
    float leafFall = 0, coolDays = 0;
    s.startTimes = q.data();
    s.leafFallDay = &leafFall;
    s.coolDays = &coolDays;
    phenology::Advance(r, Day(59, 10), s);
    EXPECT_FLOAT_EQ(s.threshold, 200) << "no chilling yet";
    // With a count of 0 the logarithm has no value, and the threshold is DP4_Par_a alone. Ten
    // units lower it by 20 x ln 10, to about 153.95.
    s.chillingSum = 10;
    phenology::Advance(r, Day(59, 10), s);
    EXPECT_NEAR(s.threshold, 200 - 20 * std::log(10.0), 1e-4) << "follows the chilling count";
    // The loop runs on past the start on purpose: days 68 and 69 must not move it. The sum is 140
    // on day 66 and 160 on day 67.
    for (int d = 60; d < 70; ++d) phenology::Advance(r, Day(d, 25), s);  // 20 a day
    EXPECT_EQ(s.startDay, 67) << "the sum of 160 exceeds " << s.threshold;
    // The 30 of sample 3 is a distance from the start, so it becomes 67 + 30 = 97. Samples 4 and 5
    // are calendar days and stay.
    EXPECT_EQ(q, (std::vector<float>{0, 1, 67, 97, 280, 366, ND}));

    // Leaf fall: five cool days after DP4_t_xs1; a warm day restarts the count.
    for (int d = 240; d < 244; ++d) phenology::Advance(r, Day(d, 5, 8), s);
    phenology::Advance(r, Day(244, 5, 12), s);
    EXPECT_EQ(coolDays, 0.0f);
    // Four cool days equal DP4_SPSLF and are not enough; the fifth, day 249, exceeds it. The
    // earlier four do not help, since the warm day 244 cleared the count.
    for (int d = 245; d < 249; ++d) phenology::Advance(r, Day(d, 5, 8), s);
    EXPECT_EQ(leafFall, 0.0f);
    phenology::Advance(r, Day(249, 5, 8), s);
    EXPECT_EQ(leafFall, 249);
    // Sample 4 moves from 280 to 249, and sample 5 goes back by the same 31 days, from 366 to 335.
    EXPECT_EQ(q, (std::vector<float>{0, 1, 67, 97, 249, 335, ND}));

    // A record that still follows the first-season rules records its start
    // with F* in the start times.
    r.SetPhenologyActive(1);
    phenology::CellState first;
    first.startDay = -1;
    std::vector<float> q1{0, 1, -1, 30, 280, 366, ND};
    first.startTimes = q1.data();
    // The sigmoid rate reaches 8 x 14.2 = 113.6 on day 67. The linear rate of 18.4 a day would
    // have passed F* on day 65, so the day tells which rule was used.
    for (int d = 60; d < 68; ++d) phenology::Advance(r, Day(d, 23.4f), first);
    EXPECT_EQ(first.startDay, 67);
    EXPECT_EQ(q1, (std::vector<float>{0, 1, 67, 97, 280, 366, ND}));
}

TEST(PhenologyRules, StartRecordsNeverWritePastTheSamples) {
    // Every sample already reached: the start lands on the last sample and
    // nothing above it changes.
    LanduseTableEntry r = Record("DynamicPhenology_4", Method6());
    // The 777 lies behind the end mark and reveals a write beyond the record.
    std::vector<float> q{0, 1, 20, 30, 280, 300, ND, 777};
    phenology::CellState s;
    s.startDay = -1;
    // Low enough for one warm day to pass it, which places the start on day 320, after all five
    // samples.
    s.threshold = 1;
    s.startTimes = q.data();
    phenology::Advance(r, Day(320, 30), s);
    EXPECT_EQ(s.startDay, 320);
    EXPECT_EQ(q, (std::vector<float>{0, 1, 20, 30, 280, 320, ND, 777}));
}

// --- Phenology grids at set-up ---

namespace {

// Layer 1: method 6 in every basin cell; layer 2: land use 2 in three cells.
const Rows kZones{{5, 5, ND}, {5, 5, 5}};
// Row 1, column 3 lies outside the basin. Layer 2 also leaves out cell (1,2) inside the basin,
// which separates having no zone from having no land use.
const Rows kLayer1{{1, 1, ND}, {1, 1, 1}};
const Rows kLayer2{{2, ND, ND}, {2, 2, ND}};
// At 400 the sample days stay as read. With a dependence of 0.025, the cell at 1400 moves them by
// 25 days and the cell at 320 by -2.
const Rows kHeights{{400, 1400, 400}, {320, 400, 400}};
const std::string kGrass =
    Block(2, "VariableDayCount",
          " JulDays = 1 100 200 300; AltDep = 0.025 0.025 -0.025 -0.025; LAI = 1 3 5 2;"
          " Albedo = 0.2 0.2 0.2 0.2; rsc = 50 50 50 50; Z0 = 0.1 0.1 0.1 0.1; VCF = 1 1 1 1;"
          " RootDepth = 1 1 1 1;\n");

struct TwoLayers : Basin {
    // Sets up everything the tests expect before InitLanduseParameterGrids, but does not call it,
    // so that a test can first add stored grids or change the start date.
    TwoLayers() : Basin(kZones) {
        Elevation(kHeights);
        Table({{"DynamicPhenology_4", Method6("0.025 0.025 0.025 -0.025 -0.025")},
               {"VariableDayCount", kGrass}});
        Multilayer(2);
        Layers({kLayer1, kLayer2});
        Add("albedo", 0.3f);
        Start(1, 1, 2001);
    }
    // Copies one cell's array including index 0, so comparisons cover the samples and the end
    // mark. The grid has to exist already, as the result of Find is not checked.
    std::vector<float> StartTimes(int k, int r, int c) {
        const int p = Find("MultipleStartTimes" + std::to_string(k));
        const float* q = s.table[p].layerData[r][c];
        return std::vector<float>(q, q + s.table[p].layerCount + 1);
    }
};

}  // namespace

TEST(PhenologyGrids, SetUpCreatesTheStateInItsStartState) {
    TwoLayers b;
    defaultini& d = b.ini();
    d.InitLanduseParameterGrids(2);
    EXPECT_TRUE(d.anyDynamicPhenology);
    EXPECT_TRUE(d.anyStartTimeMethod);
    // Taken from the record with five samples. Layer 2, with four, gets arrays of the same length
    // and fills the rest with nodata.
    EXPECT_EQ(d.maxJulDaysCount, 5);
    for (const char* name :
         {"TemperatureAVG", "StartDayOfLeaveFall", "TemperatureMOVAVG7", "SumOfForcingUnits1",
          "Pheno_start2", "SumOfChillingUnits1", "FStar_ForcingThreshold2", "MultipleStartTimes2"})
        EXPECT_NE(b.Find(name), 0) << name;

    // A cold start: the start pending, no chilling history (the first season
    // follows the rules of F*), the threshold of the land use.
    EXPECT_EQ(b.Grid("Pheno_start1")[1][1], -1);
    EXPECT_EQ(b.Grid("SumOfChillingUnits1")[1][1], 0);
    EXPECT_EQ(b.Grid("FStar_ForcingThreshold1")[1][1], 100);
    EXPECT_EQ(b.Grid("SumOfForcingUnits1")[1][1], 0);
    EXPECT_EQ(d.landuseTable[1].GetPhenologyActive(), 1);
    EXPECT_EQ(b.Grid("Pheno_start1")[1][3], ND) << "outside the basin";
    EXPECT_EQ(b.Grid("Pheno_start2")[1][2], ND) << "no land use in layer 2";

    // The ring of daily means: 0 in the basin, nodata outside.
    const int ring = b.Find("TemperatureMOVAVG7");
    // The eight layers are indexed from 0 to 8 - 1, unlike rows and columns, which start at 1.
    EXPECT_EQ(b.s.table[ring].layerCount, 8);
    for (int i = 0; i <= 7; ++i) {
        EXPECT_EQ(b.s.table[ring].layerData[1][3][i], ND) << i;
        EXPECT_EQ(b.s.table[ring].layerData[2][3][i], 0) << i;
    }
    EXPECT_EQ(b.s.table[ring].data[1][3], ND);

    // Start times moved by elevation; the pending start is not moved, and a
    // sample moved before day 1 stays a reached one; above the last sample
    // the end mark.
    EXPECT_EQ(b.StartTimes(1, 1, 1), (std::vector<float>{0, 1, -1, 30, 280, 366, ND}));
    // Height 1400 gives (1400 - 400) x 0.025 = 25 days: 1 becomes 26 and 30 becomes 55. The last
    // two samples have a negative dependence and move the other way, from 280 to 255 and from 366
    // to 341.
    EXPECT_EQ(b.StartTimes(1, 1, 2), (std::vector<float>{0, 26, -1, 55, 255, 341, ND}));
    EXPECT_EQ(b.StartTimes(1, 2, 1), (std::vector<float>{0, 1, -1, 28, 282, 368, ND}));
    EXPECT_EQ(b.StartTimes(2, 2, 1), (std::vector<float>{0, 1, 98, 202, 302, ND, ND}));
    EXPECT_EQ(b.StartTimes(2, 1, 2), (std::vector<float>{0, ND, ND, ND, ND, ND, ND}));
    EXPECT_EQ(b.StartTimes(1, 1, 3), (std::vector<float>{0, ND, ND, ND, ND, ND, ND}));
    const int p1 = b.Find("MultipleStartTimes1");
    EXPECT_EQ(b.s.table[p1].writeOnes, 3);

    // The start-time arrays as written at set-up and at the end of the run.
    const std::string start = ReadFileText(b.dir.file("MultipleStartTimes1_Start"));
    // The file has 12 header values, then 6 cells with 7 values each. Cell (1,2) is the second
    // cell, so its values start at 12 + 7.
    ASSERT_EQ(start.size(), (12 + 6 * 7) * sizeof(float));
    std::vector<float> values(start.size() / sizeof(float));
    std::memcpy(values.data(), start.data(), start.size());
    EXPECT_EQ(values[11], 6) << "the highest position";
    EXPECT_EQ(std::vector<float>(values.begin() + 12 + 7, values.begin() + 12 + 14),
              b.StartTimes(1, 1, 2));
    EXPECT_TRUE(std::filesystem::exists(b.dir.file("MultipleStartTimes2_Start")));
    d.FreeMemory();
    // No step has been made, so the arrays written by FreeMemory have to match those of the set-up
    // byte for byte. Layer 2, whose land use has no dynamic phenology, gets no such file.
    EXPECT_EQ(ReadFileText(b.dir.file("MultipleStartTimes1_End")), start);
    EXPECT_FALSE(std::filesystem::exists(b.dir.file("MultipleStartTimes2_End")));
}

TEST(PhenologyGrids, StoredStateIsContinued) {
    TwoLayers b;
    defaultini& d = b.ini();
    b.Start(1, 7, 2001);  // after maxStartJDforDP1: the start is forced to 160 - 30
    // Cell (1,1) holds nodata although it lies in the basin, so it has no stored start and
    // receives the forced one; the stored 120 beside it is kept.
    float** stored = b.Add("Pheno_start1", Rows{{ND, 120, ND}, {ND, ND, ND}});
    b.Add("SumOfChillingUnits1", Rows{{5, 5, ND}, {-1, -1, -1}});
    // b.next is read before Add, which gives the position the grid is about to take. The write
    // digit is then set on that entry, and the ring of daily means has to adopt it.
    const int mean = b.next;
    b.Add("TemperatureAVG", 0.0f);
    b.s.table[mean].writeOnes = 4;
    d.InitLanduseParameterGrids(2);
    EXPECT_EQ(b.Grid("Pheno_start1"), stored) << "taken over, not registered again";
    EXPECT_EQ(stored[1][1], 130);
    EXPECT_EQ(stored[1][2], 120);
    EXPECT_EQ(b.Grid("SumOfChillingUnits1")[1][1], 5);
    // A stored count of -1 is not a valid number of units and is replaced by 0.
    EXPECT_EQ(b.Grid("SumOfChillingUnits1")[2][1], 0);
    EXPECT_EQ(d.landuseTable[1].GetPhenologyActive(), 0) << "a chilling history exists";
    EXPECT_EQ(b.s.table[b.Find("TemperatureMOVAVG7")].writeOnes, 4);
}

TEST(PhenologyGrids, PlainGridsCannotCarryTheMultiLayerState) {
    // Both names need a layer array per cell, which a grid added this way does not have. A new
    // basin for each name keeps the messages of the first failure out of the second check.
    for (const char* name : {"MultipleStartTimes1", "TemperatureMOVAVG7"}) {
        TwoLayers b;
        b.Add(name, 0.0f);
        EXPECT_EQ(CodeOf([&] { b.ini().InitLanduseParameterGrids(2); }), 33) << name;
        EXPECT_NE(b.Messages().find(std::string("grid \"") + name + "\" (file " + name +
                                    ".grd) cannot be taken over"),
                  std::string::npos)
            << b.Messages();
        EXPECT_NE(b.Messages().find("but it holds a plain grid"), std::string::npos);
    }
}

TEST(PhenologyGrids, DailyMeanAndSevenDayMeanOfTheTemperature) {
    Basin b(kZones);
    defaultini& d = b.ini();
    b.Table({{"DynamicPhenology_1", kMethod3}});
    b.Layers({kLayer1});
    b.Add("albedo", 0.3f);
    float** T = b.Add("temperature", 10.0f);
    b.Start(1, 5, 2001);
    d.InitLanduseParameterGrids(1);
    float** mean = b.Grid("TemperatureAVG");
    float** week = b.Grid("TemperatureMOVAVG7");
    // Each call covers one hour of 60 minutes and adds its share of the day: 12 x 60 x 10 / 1440 =
    // 5.
    for (int h = 1; h <= 12; ++h) d.UpdateLanduseParameters(h, 2, 5, 2001, 60, RootZoneGrids{});
    EXPECT_FLOAT_EQ(mean[1][1], 5) << "half of the day at 10 degrees";
    EXPECT_EQ(mean[1][3], 0) << "outside the basin";
    struct DayCase {
        float T;
        float weekMean;
    } days[] = {{10, 10}, {20, 15}, {0, 10}};
    // The mean divides by the days seen so far and not by 7: 10, then (10 + 20) / 2 = 15, then (10
    // + 20 + 0) / 3 = 10.
    for (int i = 0; i < 3; ++i) {
        for (int r = 1; r <= 2; ++r)
            for (int c = 1; c <= 3; ++c) T[r][c] = days[i].T;
        // The first day already has its hours 1 to 12 from the loop above. Stepping them again
        // would raise its mean from 10 to 15.
        const int first = i == 0 ? 13 : 1;
        for (int h = first; h <= 24; ++h)
            d.UpdateLanduseParameters(h, 2 + i, 5, 2001, 60, RootZoneGrids{});
        EXPECT_FLOAT_EQ(week[2][2], days[i].weekMean) << "day " << i + 1;
        EXPECT_EQ(mean[2][2], 0) << "starts again at the day end";
    }
    EXPECT_EQ(d.movingWindowDays, 3);
}

namespace {

// The grids of set-up step 14 for one land use of method 3; no temperature.
struct DynamicBasin : Basin {
    // Set-up succeeds without a temperature grid, which leaves the error to the later calls under
    // test.
    DynamicBasin() : Basin(kZones) {
        Table({{"DynamicPhenology_1", kMethod3}});
        Layers({kLayer1});
        Add("albedo", 0.3f);
        Start(1, 5, 2001);
        ini().InitLanduseParameterGrids(1);
    }
};

}  // namespace

TEST(PhenologyGrids, DynamicPhenologyNeedsTheTemperature) {
    DynamicBasin b;
    defaultini& d = b.ini();
    EXPECT_EQ(CodeOf([&] { d.UpdateLanduseParameters(1, 1, 5, 2001, 60, RootZoneGrids{}); }), 33);
    EXPECT_EQ(b.Messages(),
              "could not find grid with label \"temperature\". \nThis grid must be present (either "
              "by interpolating or by reading or as standard grid) for using dynamic phenology\n");
}

TEST(PhenologyGrids, MissingTemperatureIsFoundBeforeTheFirstStep) {
    DynamicBasin b;
    defaultini& d = b.ini();
    // Gives the same code and message as the step does, but without any step. The flag stays
    // false, so a failed search is not taken for a finished one.
    EXPECT_EQ(CodeOf([&] { d.FindVegetationInputs(); }), 33);
    EXPECT_EQ(b.Messages(),
              "could not find grid with label \"temperature\". \nThis grid must be present (either "
              "by interpolating or by reading or as standard grid) for using dynamic phenology\n");
    EXPECT_FALSE(d.vegetationInputsFound);
}

TEST(PhenologyGrids, TemperatureFoundAtSetUpIsTheOneTheStepsRead) {
    DynamicBasin b;
    defaultini& d = b.ini();
    // Given after the set-up steps, as an interpolated variable is.
    float** T = b.Add("temperature", 8.0f);
    d.FindVegetationInputs();
    EXPECT_TRUE(d.vegetationInputsFound);
    // Compares pointers, not values: the steps have to read the registered grid itself, so later
    // changes to it take effect.
    EXPECT_EQ(d.vegetation.temperature, T);
    for (int h = 1; h <= 6; ++h) d.UpdateLanduseParameters(h, 2, 5, 2001, 60, RootZoneGrids{});
    // Six hours at 8 degrees: 6 * 60 * 8 / 1440 = 2.
    EXPECT_FLOAT_EQ(b.Grid("TemperatureAVG")[1][1], 2);
    EXPECT_EQ(b.Messages(), "");
}

// --- Two years of daily steps over one cell ---

namespace {

struct SeasonLog {
    // The default -2 is neither a day nor the -1 of a pending start, so a value that was never
    // recorded cannot pass for a result.
    float startDay2001 = -2, startDay2002 = -2;
    float leafFall2001 = -2, leafFall2002 = -2;
    std::vector<float> lai;  // per step, 730 steps
    std::vector<int> activeAtStep;
    std::vector<float> startTimesAfterLeafFall2001;
};

// Daily steps from 1 January 2001 to 31 December 2002. 2001: frost up to day
// 99, 23.4 degrees from day 100 to 259, frost again from day 260; 2002: frost
// up to day 99, then `spring2002` degrees.
SeasonLog RunTwoYears(float spring2002) {
    // The first column is outside the basin, which leaves (1,2) as the only active cell.
    Basin b(Rows{{ND, 5}});
    defaultini& d = b.ini();
    b.Table({{"DynamicPhenology_4", Method6()}});
    b.Layers({Rows{{ND, 1}}});
    b.Add("albedo", 0.3f);
    float** T = b.Add("temperature", 0.0f);
    b.Start(1, 1, 2001);
    d.InitLanduseParameterGrids(1);
    SoilGrids soil(d);
    // The grid pointers are taken once after set-up and read after each step, so the log shows the
    // state as the model left it.
    float** P = b.Grid("Pheno_start1");
    float** L = b.Grid("StartDayOfLeaveFall");
    float** lai = b.Grid("leaf_area_index1");
    const int q = b.Find("MultipleStartTimes1");
    // Neither 2001 nor 2002 is a leap year, so a fixed table is enough and each year has 365
    // steps.
    const int monthLength[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    SeasonLog log;
    for (int64_t year = 2001; year <= 2002; ++year) {
        int doy = 0;
        for (int64_t month = 1; month <= 12; ++month) {
            for (int64_t day = 1; day <= monthLength[month]; ++day) {
                ++doy;
                if (year == 2001)
                    T[1][2] = doy >= 100 && doy < 260 ? 23.4f : 0.0f;
                else
                    T[1][2] = doy >= 100 ? spring2002 : 0.0f;
                // The temperature has to be in place before this call. Hour 24 makes each step
                // close its day, and step index i belongs to day i + 1 of the run.
                soil.Step(24, day, month, year);
                log.lai.push_back(lai[1][2]);
                log.activeAtStep.push_back(d.landuseTable[1].GetPhenologyActive());
                // Day 300 lies after the leaf fall of both years and before the reset on day 330,
                // so start and leaf fall can be read together.
                if (year == 2001 && doy == 300) {
                    log.startDay2001 = P[1][2];
                    log.leafFall2001 = L[1][2];
                    const float* s = b.s.table[q].layerData[1][2];
                    log.startTimesAfterLeafFall2001.assign(s, s + 7);
                }
                if (year == 2002 && doy == 300) {
                    log.startDay2002 = P[1][2];
                    log.leafFall2002 = L[1][2];
                }
            }
        }
    }
    return log;
}

}  // namespace

TEST(PhenologyRun, TwoYearsOfBudBurstAndLeafFall) {
    // The runs differ only from day 100 of 2002 on, so the checks for 2001 need just one of them.
    const SeasonLog warm = RunTwoYears(25);
    const SeasonLog mild = RunTwoYears(15);
    // 2001, a cold start: the first season follows F* = 100 with the sigmoid
    // rate of 14.2 at 23.4 degrees, so the eighth warm day (day 107) passes it;
    // each step works on the day of the step before.
    EXPECT_EQ(warm.startDay2001, 106);
    // Index 249 is the step of day 250, the last one under the first-season rules. From the next
    // step on the threshold follows the chilling count.
    EXPECT_EQ(warm.activeAtStep[249], 1) << "first season up to DP4_t0_dorm";
    EXPECT_EQ(warm.activeAtStep[250], 0);
    // LAI: held at 0.5 before the start, then towards 4 over 30 days.
    EXPECT_FLOAT_EQ(warm.lai[105], 0.5f);
    // The first step after the start is 1/30 of the way from 0.5 to 4, about 0.617. The thirtieth,
    // index 135, arrives at 4.
    EXPECT_NEAR(warm.lai[106], 4.0 / 30 + 0.5 * 29 / 30, 1e-5);
    EXPECT_FLOAT_EQ(warm.lai[135], 4.0f);
    // Leaf fall: the seven-day mean drops below 10 degrees on day 264; the
    // fifth such day is day 268.
    EXPECT_EQ(warm.leafFall2001, 267);
    // Sample 4 moves to the day of the leaf fall, sample 5 keeps its distance.
    EXPECT_EQ(warm.startTimesAfterLeafFall2001, (std::vector<float>{0, 1, 106, 136, 267, 353, ND}));
    // After the move, samples 4 and 5 lie 353 - 267 = 86 days apart, so the first step of the
    // decline covers 1/86 of the way from 4 back to 0.5.
    EXPECT_NEAR(warm.lai[267], 0.5 / 86 + 4.0 * 85 / 86, 1e-5);
    EXPECT_FLOAT_EQ(warm.lai[266], 4.0f);
    EXPECT_FLOAT_EQ(warm.lai[331], 0.5f) << "after the reset of day 330 the start is pending";

    // 2002: 205 frost days (from day 260 of 2001 to day 99 of 2002) give the
    // threshold 200 - 20 ln 205 = 93.46; the linear rate above 5 degrees adds
    // 20 (25 degrees) or 10 (15 degrees) a day from day 100.
    EXPECT_EQ(warm.startDay2002, 103);
    // At 25 degrees the fifth warm day, day 104, brings the sum to 100 and past 93.46; at 15
    // degrees this takes ten days, to day 109. Both starts are recorded one day earlier, as in
    // 2001.
    EXPECT_EQ(mild.startDay2002, 108);
    EXPECT_NEAR(mild.lai[365 + 108], 4.0 / 30 + 0.5 * 29 / 30, 1e-5);
    // No cool days in 2002: the leaf fall begins on the day of sample 4.
    EXPECT_EQ(warm.leafFall2002, 280);
    EXPECT_EQ(mild.leafFall2002, 280);
}
