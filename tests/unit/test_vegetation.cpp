#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/errorcode.h"
#include "parameters/landuse.h"
#include "parameters/vegetation.h"
#include "testutil.h"
#include "vegetation_fixture.h"

using veg_test::Basin;
using veg_test::Block;
using veg_test::ND;
using veg_test::ReadRecord;
using veg_test::Rows;
using veg_test::SoilGrids;

namespace {

// Sample days 1, 100, 200, 300 moved by 0.025, 0.025, -0.025, -0.025 days per
// metre above 400 m; the balance period runs from sample 2 to sample 4.
const std::string kSeasonKeys =
    " JulDays = 1 100 200 300;\n AltDep = 0.025 0.025 -0.025 -0.025;\n"
    " LAI = 1 3 5 2; Albedo = 0.1 0.25 0.3 0.4; rsc = 50 60 70 80; Z0 = 0.1 0.2 0.3 0.4;\n"
    " VCF = 0.5 0.9 1.2 -0.1; RootDepth = 0.2 0.4 0.6 0.005;\n"
    " rs_interception = 10 20 30 40; rs_evaporation = 100 200 300 400;\n"
    " StartVegetationPeriodForBalance = 2; StopVegetationPeriodForBalance = 4;\n";

// Code, name, albedo, monthly canopy resistances January to December, four
// sample days, then LAI, Z0, VCF and root depth at those days.
const std::string kOneLine =
    "5 forest 0.15 91 92 93 94 95 96 97 98 99 100 101 102 1 120 240 366 "
    "4 5 6 4.5 1 1.1 1.2 1.3 0.8 0.9 0.95 0.85 1.0 1.2 1.25 1.1\n";

LanduseTableEntry Season() {
    LanduseTableEntry r;
    ReadRecord(r, "VariableDayCount", Block(3, "VariableDayCount", kSeasonKeys));
    return r;
}

}  // namespace

TEST(VegetationRecord, DayOfYearFollowsTheRecordsFebruaryRule) {
    struct Case {
        int day, month, year, expected;
    } cases[] = {
        {31, 12, 2000, 365},                       // divisible by 400: 28 days in February
        {31, 12, 1996, 366}, {31, 12, 1900, 366},  // divisible by 4, not by 400
        {31, 12, 1999, 365}, {1, 3, 2100, 61},
        {1, 1, 2001, 1},     {15, 0, 2001, 15},  // a month of 1 or below adds nothing
        {1, 13, 2001, 335},                      // above 12: January to November
    };
    LanduseTableEntry r = Season();
    std::ostringstream out;
    for (const Case& c : cases)
        EXPECT_EQ(r.DayOfYear(c.day, c.month, c.year), c.expected)
            << c.day << "." << c.month << "." << c.year;
    EXPECT_EQ(CodeOf([&] { r.DayOfYear(40, 12, 2001); }), 150);
    EXPECT_EQ(CodeOf([&] { r.DayOfYear(-1, 1, 2001); }), 150);
    EXPECT_EQ(CodeOf([&] { r.DayOfYear(-9999, -9999, -9999); }), 150) << "no meteorological date";
}

TEST(VegetationRecord, FixpointDaysAreMovedByElevation) {
    LanduseTableEntry r = Season();
    std::ostringstream out;
    std::vector<int32_t> days;
    r.GetFixpointDays(out, -1, 1400, days);
    EXPECT_EQ(days, (std::vector<int32_t>{-66, 26, 125, 175, 275}));
    r.GetFixpointDays(out, -1, 400, days);
    EXPECT_EQ(days, (std::vector<int32_t>{-66, 1, 100, 200, 300}));
    r.GetFixpointDays(out, -1, 399, days);
    EXPECT_EQ(days, (std::vector<int32_t>{-66, 1, 100, 200, 300})) << "truncated toward zero";

    // 0.01 as a float lies just below 0.01: 1000 m above 400 m move 9 days.
    LanduseTableEntry small;
    std::string keys = kSeasonKeys;
    keys.replace(keys.find("0.025 0.025 -0.025 -0.025"), 25, "0.01 0.01 0.01 0.01");
    ReadRecord(small, "VariableDayCount", Block(4, "VariableDayCount", keys));
    small.GetFixpointDays(out, -1, 1400, days);
    EXPECT_EQ(days, (std::vector<int32_t>{-66, 10, 109, 209, 309}));

    // At 280 m the first day moves to -2.
    EXPECT_EQ(CodeOf([&] { r.GetFixpointDays(out, -1, 280, days); }), 152);
    EXPECT_EQ(out.str(),
              "\n---ERROR--\naltitude correction resulted in a Julian day of -2 for fix point 1 "
              "(JD should be between 1 and 366)\n");
}

TEST(VegetationRecord, ValuesAtDaysOnTheFixpointPath) {
    const LanduseTableEntry r = Season();
    struct Case {
        const char* what;
        int day;
        float z;
        double lai;
    } cases[] = {
        {"inside an interval", 50, 400, 3.0 * 49 / 99 + 1.0 * 50 / 99},
        {"on a sample day", 300, 400, 2.0},
        {"after the last sample", 330, 400, 1.0 * 30 / 67 + 2.0 * 37 / 67},
        {"on the first sample day", 1, 400, 1.0},
        {"moved up at 1400 m", 50, 1400, 3.0 * 24 / 99 + 1.0 * 75 / 99},
        {"not moved at 399 m", 50, 399, 3.0 * 49 / 99 + 1.0 * 50 / 99},
        // At 320 m the first sample moves to day -1 and stays an ordinary
        // sample: day 200 lies between the moved days 98 and 202.
        {"a sample moved onto day -1", 200, 320, 5.0 * 102 / 104 + 3.0 * 2 / 104},
    };
    std::ostringstream out;
    for (const Case& c : cases)
        EXPECT_NEAR(r.GetLAIAtDay(out, c.day, 1, 1, 1, c.z), c.lai, 1e-5) << c.what;
    EXPECT_EQ(r.FindFixpointInterval(out, 330, -1, 400), 5) << "after the last fixpoint day";
    EXPECT_EQ(r.FindFixpointInterval(out, 100, -1, 400), 2);
    EXPECT_EQ(r.FindFixpointInterval(out, 200, -1, 320), 3);

    // Every series of the record at one day: 150 lies halfway between 100 and 200.
    EXPECT_NEAR(r.GetAlbedoAtDay(out, 150, 1, 1, 1, 400), 0.275, 1e-6);
    EXPECT_NEAR(r.GetZ0AtDay(out, 150, 1, 1, 1, 400), 0.25, 1e-6);
    EXPECT_NEAR(r.GetVCFAtDay(out, 150, 1, 1, 1, 400), 1.05, 1e-6);
    EXPECT_NEAR(r.GetRootDepthAtDay(out, 150, 1, 1, 1, 400), 0.5, 1e-6);
    EXPECT_NEAR(r.GetRscAtDay(out, 150, 1, 1, 1, 400), 65, 1e-5);
    EXPECT_NEAR(r.GetRsInterceptionAtDay(out, 150, 1, 1, 1, 400), 25, 1e-5);
    EXPECT_NEAR(r.GetRsEvaporationAtDay(out, 150, 1, 1, 1, 400), 250, 1e-4);
    EXPECT_NEAR(r.GetRscAtDate(out, 30, 5, 2001, 1, 1, 1, 400), 65, 1e-5) << "30 May is day 150";
    EXPECT_NEAR(r.GetSR_StemDiameterAtDay(out, 150, 1, 1, 1, 400), 0.01, 1e-7);
    EXPECT_EQ(out.str(), "");
}

TEST(VegetationRecord, EqualNeighbouringDaysGiveTheLowerSample) {
    LanduseTableEntry r;
    std::string keys = kSeasonKeys;
    keys.replace(keys.find("1 100 200 300"), 13, "1 100 100 300");
    ReadRecord(r, "VariableDayCount", Block(3, "VariableDayCount", keys));
    std::ostringstream out;
    EXPECT_FLOAT_EQ(r.GetLAIAtDay(out, 100, 1, 1, 1, 400), 3.0f);
}

TEST(VegetationRecord, AFailingRootDepthNamesTheCell) {
    const LanduseTableEntry r = Season();
    std::ostringstream out;
    EXPECT_EQ(CodeOf([&] { r.GetRootDepthAtDay(out, 50, 1, 2, 3, 280); }), 152);
    EXPECT_EQ(out.str(),
              "\n---ERROR--\naltitude correction resulted in a Julian day of -2 for fix point 1 "
              "(JD should be between 1 and 366)\nCoordinates: i=2, j=3\nLayer=1\nAltitude=280m\n"
              "Julday=50\nLanduse Code=3\nTStart=-1\n");
    out.str("");
    EXPECT_EQ(CodeOf([&] { r.GetLAIAtDay(out, 50, 1, 2, 3, 280); }), 152);
    EXPECT_EQ(out.str().find("Coordinates"), std::string::npos);
}

TEST(VegetationRecord, DynamicStartHoldsThePreStartValue) {
    // Sample 2 is tied to the dynamic start, sample 3 lies 30 days after it.
    LanduseTableEntry r;
    ReadRecord(r, "DynamicPhenology_1",
               Block(3, "DynamicPhenology_1",
                     " JulDays = 1 -1 30 366; AltDep = 0 0 0 0; LAI = 0.5 1 4 0.5;"
                     " Albedo = 0.2 0.2 0.2 0.2; rsc = 90 80 40 90; Z0 = 1 1 1 1; VCF = 1 1 1 1;"
                     " RootDepth = 1 1 1 1; F* = 100; DP1_t1_dorm = 60; DP1_T_Bf = 5;"
                     " JDReset_TStart = 330; maxStartJDforDP1 = 160;\n"));
    ASSERT_EQ(r.GetTStartIndex(), 2);
    // One cell at row 1, column 1 of layer 1.
    gridtest::Matrix start(1, 1, -1.0f);
    std::vector<float**> layers{nullptr, start.data()};
    r.SetPhenoStart(layers.data());
    std::ostringstream out;
    // Not started: every day after the first sample keeps S[1].
    for (int d : {2, 50, 200, 365}) EXPECT_FLOAT_EQ(r.GetLAIAtDay(out, d, 1, 1, 1, 900), 0.5f) << d;
    EXPECT_FLOAT_EQ(r.GetRscAtDay(out, 200, 1, 1, 1, 900), 90.0f);

    start[1][1] = 120;  // started on day 120: the samples lie at 120 and 150
    EXPECT_FLOAT_EQ(r.GetLAIAtDay(out, 120, 1, 1, 1, 900), 0.5f) << "the start day itself holds";
    EXPECT_NEAR(r.GetLAIAtDay(out, 135, 1, 1, 1, 900), 4.0 * 15 / 30 + 1.0 * 15 / 30, 1e-6);
    EXPECT_FLOAT_EQ(r.GetLAIAtDay(out, 150, 1, 1, 1, 900), 4.0f);
    EXPECT_EQ(out.str(), "");

    start[1][1] = 367;
    EXPECT_EQ(CodeOf([&] { r.GetLAIAtDay(out, 135, 1, 1, 1, 900); }), 152);
    EXPECT_EQ(out.str(),
              "\n---ERROR--\ndynamic phenology (method 1 or 2 at TStart) resulted in a Julian "
              "day of 367 for fix point 2 (JD should be between 1 and 366)\n");
}

TEST(VegetationRecord, InitStartDayForcesTheLatestStart) {
    LanduseTableEntry r;
    ReadRecord(r, "DynamicPhenology_1",
               Block(3, "DynamicPhenology_1",
                     " JulDays = 1 -1 30 366; AltDep = 0 0 0 0; LAI = 1 1 1 1; Albedo = 1 1 1 1;"
                     " rsc = 1 1 1 1; Z0 = 1 1 1 1; VCF = 1 1 1 1; RootDepth = 1 1 1 1; F* = 1;"
                     " DP1_t1_dorm = 60; DP1_T_Bf = 5; JDReset_TStart = 330;"
                     " maxStartJDforDP1 = 160;\n"));
    r.InitStartDay(1, 1, 2001);
    EXPECT_EQ(r.GetPhenologyActive(), 1);
    EXPECT_EQ(r.GetTStart(), -1);
    r.InitStartDay(1, 7, 2001);
    EXPECT_EQ(r.GetTStart(), 160 - 30) << "the sample after the start falls on day 160";
}

TEST(VegetationRecord, StartTimePathFollowsTheStartTimesAndTheForcingSum) {
    // Method 6: samples at 1, the bud burst, 30 days after it, 280 and 366.
    LanduseTableEntry r6;
    ReadRecord(r6, "DynamicPhenology_4",
               Block(3, "DynamicPhenology_4",
                     " JulDays = 1 -1 30 280 366; AltDep = 0 0 0 0 0; LAI = 0.5 0.5 4 4 0.5;"
                     " Albedo = 1 1 1 1 1; rsc = 1 1 1 1 1; Z0 = 1 1 1 1 1; VCF = 1 1 1 1 1;"
                     " RootDepth = 1 1 1 1 1; StartVegetationPeriodForBalance = 2;"
                     " StopVegetationPeriodForBalance = 4; F* = 1; DP1_t1_dorm = 60;"
                     " DP1_T_Bf = 5; JDReset_TStart = 330; maxStartJDforDP1 = 160;"
                     " DP4_t0_dorm = 250; DP4_t1_dorm = 60; DP4_T0 = 5; DP4_T1 = 5;"
                     " DP4_Par_a = 200; DP4_Par_b = -20; DP4_T_xylstop = 10; DP4_t_xs1 = 240;"
                     " DP4_SPSLF = 4;\n"));
    std::vector<float> q{0, 1, 106, 136, 280, 366, ND};
    float* cell[2] = {nullptr, q.data()};
    float** row[2] = {nullptr, cell};
    std::vector<float***> layers{nullptr, row};
    r6.SetMultipleStartTimes(layers.data(), 5);
    std::ostringstream out;
    EXPECT_NEAR(r6.GetLAIAtDay(out, 107, 1, 1, 1, 400), 4.0 / 30 + 0.5 * 29 / 30, 1e-6);
    EXPECT_FLOAT_EQ(r6.GetLAIAtDay(out, 200, 1, 1, 1, 400), 4.0f);
    EXPECT_NEAR(r6.GetLAIAtDay(out, 300, 1, 1, 1, 400), 4.0 * 66 / 86 + 0.5 * 20 / 86, 1e-6);
    // Inside the period on every day of the start-time path.
    EXPECT_EQ(r6.GetVegetationStartDay(out, 150, 1, 1, 1, 400), 150);
    EXPECT_EQ(r6.GetVegetationStartDay(out, 100, 1, 1, 1, 400), -1);
    EXPECT_EQ(r6.GetVegetationStopDay(out, 280, 1, 1, 1, 400), 280);
    EXPECT_EQ(r6.GetVegetationStopDay(out, 281, 1, 1, 1, 400), -1);

    // Not reached yet: the value of the last sample reached stays.
    q = {0, 1, -1, 30, 280, 366, ND};
    EXPECT_FLOAT_EQ(r6.GetLAIAtDay(out, 200, 1, 1, 1, 400), 0.5f);
    EXPECT_EQ(r6.GetVegetationStartDay(out, 200, 1, 1, 1, 400), -1);

    // Method 5: the forcing sample 2 follows the forcing sum, whatever the day.
    LanduseTableEntry r5;
    ReadRecord(r5, "DynamicPhenology_3",
               Block(3, "DynamicPhenology_3",
                     " JulDays = 1 150 366; ForcingThreshold = -1 300 -1; AltDep = 0 0 0;"
                     " LAI = 1 5 1; Albedo = 1 1 1; rsc = 1 1 1; Z0 = 1 1 1; VCF = 1 1 1;"
                     " RootDepth = 1 1 1; DP1_t1_dorm = 60; DP1_T_Bf = 5; JDReset_TStart = 330;"
                     " maxStartJDforDP1 = 160;\n"));
    std::vector<float> q5{100, 1, -1, 366, ND};
    float* cell5[2] = {nullptr, q5.data()};
    float** row5[2] = {nullptr, cell5};
    std::vector<float***> layers5{nullptr, row5};
    float forcing[2] = {0, 150};
    float* fcell[2] = {nullptr, forcing};
    float** fl[2] = {nullptr, fcell};
    r5.SetMultipleStartTimes(layers5.data(), 3);
    r5.SetSumOfForcingUnits(fl);
    for (int d : {60, 200})
        EXPECT_NEAR(r5.GetLAIAtDay(out, d, 1, 1, 1, 400), 0.25 * 5 + 0.75 * 1, 1e-6) << d;
    EXPECT_EQ(out.str(), "");
}

TEST(VegetationRecord, VegetationPeriodTestsOnTheFixpointPath) {
    const LanduseTableEntry r = Season();
    std::ostringstream out;
    struct Case {
        int day, start, stop;
    } cases[] = {{100, 100, -1}, {150, -1, -1}, {200, 200, -1}, {300, -1, 300}, {1, -1, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(r.GetVegetationStartDay(out, c.day, 1, 1, 1, 400), c.start) << c.day;
        EXPECT_EQ(r.GetVegetationStopDay(out, c.day, 1, 1, 1, 400), c.stop) << c.day;
    }
    EXPECT_EQ(r.GetVegetationStartDayAtDate(out, 10, 4, 2001, 1, 1, 1, 400), 100);

    // Without the keys: 0, whatever the day.
    LanduseTableEntry open;
    std::string keys = kSeasonKeys;
    keys.erase(keys.find(" StartVegetation"));
    ReadRecord(open, "VariableDayCount", Block(4, "VariableDayCount", keys));
    EXPECT_EQ(open.GetVegetationStartDay(out, 100, 1, 1, 1, 400), 0);
    EXPECT_EQ(open.GetVegetationStopDay(out, 300, 1, 1, 1, 400), 0);
}

TEST(VegetationRecord, MonthlyModeOfOneLineEntries) {
    LanduseTableEntry r;
    ReadRecord(r, "one-line", kOneLine);
    std::ostringstream out;
    struct Case {
        int day;
        double rsc;
    } march[] = {{15, 93},
                 {20, 94.0 * 5 / 31 + 93.0 * 26 / 31},
                 {1, 93.0 * 13 / 31 + 92.0 * 18 / 31},
                 {14, 93.0 * 26 / 31 + 92.0 * 5 / 31}};
    for (const Case& c : march)
        EXPECT_NEAR(r.GetRscAtDate(out, c.day, 3, 2001, 1, 1, 1, 400), c.rsc, 1e-4) << c.day;
    // January before its 15th reaches back to December.
    EXPECT_NEAR(r.GetRscAtDate(out, 1, 1, 2001, 1, 1, 1, 400), 91.0 * 16 / 31 + 102.0 * 15 / 31,
                1e-4);
    EXPECT_NEAR(r.GetRsEvaporationAtDate(out, 1, 3, 2001, 1, 1, 1, 400), 200, 1e-4);
    EXPECT_NEAR(r.GetRsInterceptionAtDate(out, 1, 3, 2001, 1, 1, 1, 400), 20, 1e-4);
    EXPECT_EQ(CodeOf([&] { r.GetRscAtDate(out, 1, 13, 2001, 1, 1, 1, 400); }), 154);

    // The day-based form turns the day into a date of 2000 (February of 28).
    EXPECT_NEAR(r.GetRscAtDay(out, 74, 1, 1, 1, 400), 93, 1e-4) << "day 74 is 15 March";
    EXPECT_NEAR(r.GetRscAtDay(out, 0, 1, 1, 1, 400), 91.0 * 16 / 31 + 102.0 * 15 / 31, 1e-4)
        << "day 0 becomes 1 January";
    EXPECT_NEAR(r.GetRscAtDay(out, 366, 1, 1, 1, 400), 91.0 * 16 / 31 + 102.0 * 15 / 31, 1e-4)
        << "taken modulo 365";
    EXPECT_EQ(CodeOf([&] { r.GetRscAtDay(out, -5, 1, 1, 1, 400); }), 153);
    EXPECT_EQ(out.str(), "");
}

TEST(VegetationRecord, AlbedoAtDateForTheSnowModel) {
    const LanduseTableEntry r = Season();
    const LanduseTableEntry before = r;
    std::ostringstream out;
    // 31 December: day 365 in 2000, day 366 in 1996 and 1900; after the last
    // sample both lie between -66 and 1.
    EXPECT_NEAR(r.GetAlbedoAtDate(out, 31, 12, 2000, 1, 1, 1, 400), (0.1 * 65 + 0.4 * 2) / 67,
                1e-6);
    EXPECT_NEAR(r.GetAlbedoAtDate(out, 31, 12, 1996, 1, 1, 1, 400), (0.1 * 66 + 0.4 * 1) / 67,
                1e-6);
    EXPECT_NEAR(r.GetAlbedoAtDate(out, 31, 12, 1900, 1, 1, 1, 400), (0.1 * 66 + 0.4 * 1) / 67,
                1e-6);
    EXPECT_EQ(CodeOf([&] { r.GetAlbedoAtDate(out, 40, 12, 2001, 1, 1, 1, 400); }), 150);

    // The form of the parallel loop returns its failure instead of raising.
    VegStatus status;
    EXPECT_FLOAT_EQ(r.GetAlbedoAtDate(40, 12, 2001, 1, 1, 1, 400, status), 0.0f);
    EXPECT_EQ(status.code, 150);
    r.GetAlbedoAtDate(15, 3, 2001, 1, 1, 1, 280, status);
    EXPECT_EQ(status.code, 152);
    EXPECT_EQ(status.fixpoint, 1);
    EXPECT_EQ(status.day, -2);
    std::ostringstream report;
    EXPECT_EQ(CodeOf([&] { status.Raise(report); }), 152);
    EXPECT_EQ(report.str(),
              "\n---ERROR--\naltitude correction resulted in a Julian day of -2 for fix point 1 "
              "(JD should be between 1 and 366)\n");
    r.GetAlbedoAtDate(15, 3, 2001, 1, 1, 1, 400, status);
    EXPECT_TRUE(status.ok());
    // Nothing of the record changed: no month table, no working days.
    EXPECT_EQ(std::vector<int>(r.monthDays, r.monthDays + 13),
              std::vector<int>(before.monthDays, before.monthDays + 13));
    EXPECT_EQ(r.fixpointDays, before.fixpointDays);
}

TEST(VegetationRecord, StatusFormsAgreeWithTheReportingFormsAndPrintNothing) {
    const LanduseTableEntry r = Season();
    using R = const LanduseTableEntry;
    // Day 150 at 400 m lies halfway between the samples of days 100 and 200.
    struct Case {
        const char* what;
        float (LanduseTableEntry::*atDay)(int, int, int, int, float, VegStatus&) const noexcept;
        float (LanduseTableEntry::*atDate)(int64_t, int64_t, int64_t, int, int, int, float,
                                           VegStatus&) const noexcept;
        double expected;
    } cases[] = {
        {"VCF", &R::GetVCFAtDay, &R::GetVCFAtDate, (0.9 + 1.2) / 2},
        {"LAI", &R::GetLAIAtDay, &R::GetLAIAtDate, (3.0 + 5.0) / 2},
        {"albedo", &R::GetAlbedoAtDay, &R::GetAlbedoAtDate, (0.25 + 0.3) / 2},
        {"Z0", &R::GetZ0AtDay, &R::GetZ0AtDate, (0.2 + 0.3) / 2},
        {"root depth", &R::GetRootDepthAtDay, &R::GetRootDepthAtDate, (0.4 + 0.6) / 2},
        {"rsc", &R::GetRscAtDay, &R::GetRscAtDate, (60.0 + 70.0) / 2},
        {"rs_interception", &R::GetRsInterceptionAtDay, &R::GetRsInterceptionAtDate,
         (20.0 + 30.0) / 2},
        {"rs_evaporation", &R::GetRsEvaporationAtDay, &R::GetRsEvaporationAtDate,
         (200.0 + 300.0) / 2},
        {"stem diameter", &R::GetSR_StemDiameterAtDay, &R::GetSR_StemDiameterAtDate, 0.01},
        {"residue cover", &R::GetSR_ResidCovrgAtDay, &R::GetSR_ResidCovrgAtDate, 0.01},
    };
    for (const Case& c : cases) {
        VegStatus status;
        status.code = -1;
        EXPECT_NEAR((r.*c.atDay)(150, 1, 1, 1, 400, status), c.expected, 1e-5) << c.what;
        EXPECT_TRUE(status.ok()) << c.what;
        // 30 May 2001 is day 150.
        status.code = -1;
        EXPECT_NEAR((r.*c.atDate)(30, 5, 2001, 1, 1, 1, 400, status), c.expected, 1e-5) << c.what;
        EXPECT_TRUE(status.ok()) << c.what;
        // At 280 m the first sample day moves to -2: the status carries it.
        (r.*c.atDay)(150, 1, 1, 1, 280, status);
        EXPECT_EQ(status.code, 152) << c.what;
        EXPECT_EQ(status.day, -2) << c.what;
        (r.*c.atDate)(40, 12, 2001, 1, 1, 1, 400, status);
        EXPECT_EQ(status.code, 150) << c.what << ": no day of the year";
    }

    // The balance period runs from sample 2 to sample 4: it opens on the
    // (unmoved) day 200 and closes on day 300.
    VegStatus status;
    EXPECT_EQ(r.GetVegetationStartDay(150, 1, 1, 1, 400, status), -1);
    EXPECT_EQ(r.GetVegetationStartDay(200, 1, 1, 1, 400, status), 200);
    EXPECT_EQ(r.GetVegetationStopDay(300, 1, 1, 1, 400, status), 300);
    EXPECT_EQ(r.GetVegetationStopDayAtDate(27, 10, 2001, 1, 1, 1, 400, status), 300);
    EXPECT_EQ(r.GetVegetationStartDayAtDate(19, 7, 2001, 1, 1, 1, 400, status), 200);
    EXPECT_TRUE(status.ok());
    r.GetVegetationStartDay(150, 1, 1, 1, 280, status);
    EXPECT_EQ(status.code, 152);

    int m = 0;
    EXPECT_TRUE(r.FindFixpointInterval(330, -1, 400, m).ok());
    EXPECT_EQ(m, 5) << "after the last fixpoint day";
    EXPECT_EQ(r.FindFixpointInterval(50, -1, 280, m).code, 152);
    int d = 0;
    EXPECT_EQ(r.DayOfYear(40, 12, 2001, d).code, 150);
    EXPECT_TRUE(r.DayOfYear(30, 5, 2001, d).ok());
    EXPECT_EQ(d, 150);

    // The monthly mode of a one-line entry.
    LanduseTableEntry line;
    ReadRecord(line, "one-line", kOneLine);
    EXPECT_NEAR(line.GetRscAtDate(15, 3, 2001, 1, 1, 1, 400, status), 93, 1e-4);
    EXPECT_TRUE(status.ok());
    line.GetRscAtDate(1, 13, 2001, 1, 1, 1, 400, status);
    EXPECT_EQ(status.code, 154);
    line.GetRscAtDay(-5, 1, 1, 1, 400, status);
    EXPECT_EQ(status.code, 153);

    static_assert(noexcept(r.GetLAIAtDay(1, 1, 1, 1, 400.0f, status)));
    static_assert(noexcept(r.LocateDay(1, 1, 1, 1, 400.0f, std::declval<SamplePoint&>())));
}

TEST(VegetationKernel, LayerValuesAtALocatedDay) {
    const LanduseTableEntry r = Season();
    SamplePoint p;
    ASSERT_TRUE(r.LocateDay(150, 1, 1, 1, 400, p).ok());
    vegetation::LayerValues v;
    ASSERT_TRUE(vegetation::LayerAt(r, p, 30, 5, 2001, v).ok());
    // Halfway between the samples of days 100 and 200.
    EXPECT_NEAR(v.rootDepth, 0.5, 1e-6);
    EXPECT_NEAR(v.leafAreaIndex, 4, 1e-6);
    EXPECT_NEAR(v.coverage, 1.05, 1e-6);
    EXPECT_NEAR(v.canopyResistance, 65, 1e-5);
    EXPECT_NEAR(v.interceptionResistance, 25, 1e-5);
    EXPECT_NEAR(v.roughness, 0.25, 1e-6);
    vegetation::ApplyLimits(v);
    EXPECT_EQ(v.coverage, 1.0f) << "a cover above 1 is cut to 1";
    EXPECT_NEAR(v.leafAreaIndex, 4, 1e-6);

    // A one-line entry takes its resistances by month: 1 March lies between
    // the February (92) and March (93) values; a month 13 has none.
    LanduseTableEntry line;
    ReadRecord(line, "one-line", kOneLine);
    ASSERT_TRUE(line.LocateDay(60, 1, 1, 1, 400, p).ok());
    EXPECT_TRUE(vegetation::LayerAt(line, p, 1, 3, 2001, v).ok());
    EXPECT_NEAR(v.canopyResistance, 93.0 * 13 / 31 + 92.0 * 18 / 31, 1e-4);
    EXPECT_EQ(vegetation::LayerAt(line, p, 1, 13, 2001, v).code, 154);

    // The record of a cell: positions 1..n of the table, nothing else.
    LanduseTableEntry table[3];
    table[0].code = 2;
    EXPECT_EQ(vegetation::RecordAt(table, 1.0f), &table[1]);
    EXPECT_EQ(vegetation::RecordAt(table, 2.5f), &table[2]);
    EXPECT_EQ(vegetation::RecordAt(table, 3.0f), nullptr);
    EXPECT_EQ(vegetation::RecordAt(table, 0.5f), nullptr);
    EXPECT_EQ(vegetation::RecordAt(table, ND), nullptr);
    EXPECT_EQ(vegetation::RecordAt(nullptr, 1.0f), nullptr);
}

// --- The soil rescaling of one cell ---

TEST(SoilRescaling, CapacityMovesWithItsWater) {
    using vegetation::RescaleSoil;
    using vegetation::SoilCell;
    struct Case {
        const char* what;
        SoilCell in;
        float oldDepth, newDepth;
        SoilCell out;
    };
    // n, SB, SBold, SSP, nFKia, SBia
    const Case cases[] = {
        {"growth the part below can supply",
         {100, 0.5f, 0.3f, 0.2f, 50, 0.8f},
         0.5f,
         0.6f,
         {120, 66.0f / 120, 66.0f / 120, 1 - 80.0f / 120, 30, 0.8f}},
        {"growth beyond the part below",
         {100, 0.5f, 0.3f, 0.2f, 50, 0.8f},
         0.5f,
         1.0f,
         {200, 0.7f, 0.7f, 1 - 80.0f / 200, 0, 1}},
        {"shrinking roots",
         {100, 0.6f, 0.3f, 0.8f, 20, 0.5f},
         0.5f,
         0.25f,
         {50, 0.6f, 0.6f, 1 - 20.0f / 50, 70, 40.0f / 70}},
        {"no change",
         {100, 0.6f, 0.3f, 0.8f, 20, 0.5f},
         0.5f,
         0.5f,
         {100, 0.6f, 0.6f, 0.8f, 20, 0.5f}},
        // The unsaturated remainder (1 - SSP) n of 80 mm does not fit into 50
        // mm: the saturated share stops at 0 instead of turning negative.
        {"a saturated share kept at 0",
         {100, 0.6f, 0.3f, 0.2f, 20, 0.5f},
         0.5f,
         0.25f,
         {50, 0.6f, 0.6f, 0, 70, 40.0f / 70}},
    };
    for (const Case& c : cases) {
        SoilCell s = c.in;
        ASSERT_TRUE(RescaleSoil(s, c.oldDepth, c.newDepth, ND)) << c.what;
        EXPECT_NEAR(s.availableMoisture, c.out.availableMoisture, 1e-3) << c.what;
        EXPECT_NEAR(s.storage, c.out.storage, 1e-5) << c.what;
        EXPECT_NEAR(s.storageOld, c.out.storageOld, 1e-5) << c.what;
        EXPECT_NEAR(s.saturatedShare, c.out.saturatedShare, 1e-5) << c.what;
        EXPECT_NEAR(s.inactiveCapacity, c.out.inactiveCapacity, 1e-3) << c.what;
        EXPECT_NEAR(s.inactiveMoisture, c.out.inactiveMoisture, 1e-5) << c.what;
    }

    // Cells without a usable depth or capacity keep every value.
    const SoilCell start{100, 0.5f, 0.3f, 0.2f, 50, 0.8f};
    struct Skip {
        const char* what;
        float oldDepth, newDepth, capacity;
    } skips[] = {{"old depth 0", 0, 0.5f, 100},       {"old depth nodata", ND, 0.5f, 100},
                 {"new depth nodata", 0.5f, ND, 100}, {"new depth 0", 0.5f, 0, 100},
                 {"capacity 0", 0.5f, 0.6f, 0},       {"capacity nodata", 0.5f, 0.6f, ND}};
    for (const Skip& k : skips) {
        SoilCell s = start;
        s.availableMoisture = k.capacity;
        EXPECT_FALSE(RescaleSoil(s, k.oldDepth, k.newDepth, ND)) << k.what;
        EXPECT_EQ(s.storage, start.storage) << k.what;
        EXPECT_EQ(s.storageOld, start.storageOld) << k.what;
        EXPECT_EQ(s.saturatedShare, start.saturatedShare) << k.what;
        EXPECT_EQ(s.inactiveCapacity, start.inactiveCapacity) << k.what;
    }
}

// --- Set-up step 14 and the daily update on a small basin ---

namespace {

// Zones 7 and 3; zone-7 cells use land use 1 (block entry), zone-3 cells land
// use 2 (one-line entry); one zone-3 cell has no land use. The zones are the
// two-zone layout of the grid fixture.
const Rows kZones = gridtest::TwoZoneRows();
const Rows kLanduse{{ND, ND, 1, 1, ND}, {ND, 1, 1, 2, 2}, {1, 1, 2, 2, ND}, {ND, ND, ND, ND, ND}};
const Rows kElevation{{400, 400, 1400, 400, 400},
                      {400, 400, 400, 500, 400},
                      {400, 400, 400, 400, 400},
                      {400, 400, 400, 400, 400}};

struct TwoLanduses : Basin {
    TwoLanduses() : Basin(kZones) {
        Elevation(kElevation);
        Table({{"VariableDayCount", Block(1, "VariableDayCount", kSeasonKeys)},
               {"one-line", kOneLine}});
        Layers({kLanduse});
        Add("albedo", 0.5f);
        Start(15, 3, 2001);  // day 74
    }
};

}  // namespace

TEST(VegetationGrids, ParameterGridsHoldTheValuesOfTheStartDate) {
    TwoLanduses b;
    defaultini& d = b.ini();
    const int before = d.setupGridCount;
    d.InitLanduseParameterGrids(1);
    EXPECT_EQ(d.setupGridCount, before + 10);
    EXPECT_FALSE(d.anyDynamicPhenology);
    EXPECT_EQ(b.Find("TemperatureAVG"), 0);
    EXPECT_EQ(b.Find("Pheno_start1"), 0);
    EXPECT_EQ(b.Find("MultipleStartTimes1"), 0);

    struct Expect {
        const char* grid;
        int r, c;
        double value;
    } expected[] = {
        // Land use 1 at 400 m: day 74 lies between the samples at days 1 and 100.
        {"leaf_area_index1", 2, 2, (3.0 * 73 + 1.0 * 26) / 99},
        {"albedo", 2, 2, (0.25 * 73 + 0.1 * 26) / 99},
        {"SurfaceCanopyResistance1", 2, 2, (60.0 * 73 + 50.0 * 26) / 99},
        {"RoughnessLength1", 2, 2, (0.2 * 73 + 0.1 * 26) / 99},
        {"vegetation_coverage_degree1", 2, 2, (0.9 * 73 + 0.5 * 26) / 99},
        {"root_depth1", 2, 2, (0.4 * 73 + 0.2 * 26) / 99},
        {"SurfaceIntercepResistance1", 2, 2, (20.0 * 73 + 10.0 * 26) / 99},
        {"SurfaceEvaporationResistance", 2, 2, (200.0 * 73 + 100.0 * 26) / 99},
        {"VegetationStart1", 2, 2, -1},
        {"VegetationStop1", 2, 2, -1},
        {"VegetationDuration1", 2, 2, 0},
        // At 1400 m the samples lie at 26 and 125.
        {"leaf_area_index1", 1, 3, (3.0 * 48 + 1.0 * 51) / 99},
        {"albedo", 1, 3, (0.25 * 48 + 0.1 * 51) / 99},
        // Land use 2 (one-line) at 400 m: samples at days 1 and 120.
        {"leaf_area_index1", 3, 3, (5.0 * 73 + 4.0 * 46) / 119},
        {"RoughnessLength1", 3, 3, (1.1 * 73 + 1.0 * 46) / 119},
        {"vegetation_coverage_degree1", 3, 3, (0.9 * 73 + 0.8 * 46) / 119},
        {"root_depth1", 3, 3, (1.2 * 73 + 1.0 * 46) / 119},
        {"albedo", 3, 3, 0.15},
        {"SurfaceCanopyResistance1", 3, 3, 93},  // 15 March: the March value
        {"SurfaceIntercepResistance1", 3, 3, 20},
        {"SurfaceEvaporationResistance", 3, 3, 200},
        {"VegetationStart1", 3, 3, 0},  // no start defined
        // At 500 m its samples move to 3 and 122.
        {"leaf_area_index1", 2, 4, (5.0 * 71 + 4.0 * 48) / 119},
        // A basin cell without land use.
        {"leaf_area_index1", 4, 4, ND},
        {"albedo", 4, 4, ND},
        {"SurfaceEvaporationResistance", 4, 4, ND},
        {"VegetationDuration1", 4, 4, ND},
        // Outside the basin the albedo grid keeps its value.
        {"leaf_area_index1", 1, 1, ND},
        {"albedo", 1, 1, 0.5},
    };
    for (const Expect& e : expected)
        EXPECT_NEAR(b.Grid(e.grid)[e.r][e.c], e.value, 1e-4) << e.grid << " " << e.r << "," << e.c;

    // Each grid is registered under its name and written under it.
    for (const char* name : {"root_depth1", "vegetation_coverage_degree1", "leaf_area_index1",
                             "SurfaceCanopyResistance1", "SurfaceIntercepResistance1",
                             "SurfaceEvaporationResistance", "RoughnessLength1"}) {
        const int p = b.Find(name);
        ASSERT_NE(p, 0) << name;
        EXPECT_EQ(b.s.table[p].fileName, name);
        const gridtest::BinaryGrid file = gridtest::ReadBinary(b.dir.file(name));
        ASSERT_EQ(file.cells.size(), 20u) << name;
        EXPECT_EQ(file.ncols, 5) << name;
        EXPECT_FLOAT_EQ(file.At(2, 2), b.Grid(name)[2][2]) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(b.dir.file("VegetationStart1")));
}

TEST(VegetationGrids, WithoutAnAlbedoGridTheSetUpStopsWith12) {
    Basin b(kZones);
    b.Table({{"one-line", kOneLine}});
    b.Layers({kLanduse});
    b.Start(1, 1, 2001);
    EXPECT_EQ(CodeOf([&] { b.ini().InitLanduseParameterGrids(1); }), 12);
    EXPECT_EQ(b.Messages(),
              "Albedo Grid not found for use within Landuse-Table.\n This grid must be read in "
              "as standard or variable grid (there, it can be created automatically)");
}

TEST(VegetationGrids, WithoutLayerGridsNothingIsCreated) {
    Basin b(kZones);
    b.Table({{"one-line", kOneLine}});
    const int before = b.ini().setupGridCount;
    b.ini().InitLanduseParameterGrids(1);
    EXPECT_EQ(b.ini().setupGridCount, before);
    EXPECT_EQ(b.Find("root_depth1"), 0);
}

TEST(VegetationUpdate, ParametersChangeOnlyAtTheLastStepOfTheDay) {
    TwoLanduses b;
    defaultini& d = b.ini();
    d.InitLanduseParameterGrids(1);
    d.outputInterval = 1;
    SoilGrids soil(d);
    float** lai = b.Grid("leaf_area_index1");
    float** duration = b.Grid("VegetationDuration1");
    const float atStart = lai[3][3];
    for (int h = 1; h <= 23; ++h) {
        soil.Step(h, 16, 3, 2001, 60);
        EXPECT_EQ(lai[3][3], atStart) << h;
    }
    EXPECT_EQ(b.Messages(), "");
    soil.Step(24, 16, 3, 2001, 60);
    // Day 75 of land use 2: between its samples at 1 and 120.
    EXPECT_NEAR(lai[3][3], (5.0 * 74 + 4.0 * 45) / 119, 1e-5);
    EXPECT_EQ(b.Messages(), "   actual parameters 16.3.2001 24. h\n");
    // Land use 2 defines no period: every step counts; land use 1 has not
    // begun its period.
    EXPECT_EQ(duration[3][3], 24);
    EXPECT_EQ(duration[2][2], 0);
    EXPECT_EQ(duration[4][4], ND);
    EXPECT_EQ(b.Grid("VegetationStop1")[3][3], -1) << "stop 1000 of a one-line entry: never";
}

TEST(VegetationUpdate, MidnightEndsTheDayWhenTheDataEndTheirStepOneDayLater) {
    TwoLanduses b;
    defaultini& d = b.ini();
    d.InitLanduseParameterGrids(1);
    d.hourShift = 24;  // min_to_int_end 1440
    SoilGrids soil(d);
    float** lai = b.Grid("leaf_area_index1");
    const float atStart = lai[3][3];
    soil.Step(24, 15, 3, 2001, 60);
    EXPECT_EQ(lai[3][3], atStart);
    soil.Step(0, 16, 3, 2001, 60);
    EXPECT_NEAR(lai[3][3], (5.0 * 74 + 4.0 * 45) / 119, 1e-5);
}

TEST(VegetationUpdate, WithoutTheSoilModelTheStartValuesStay) {
    TwoLanduses b;
    defaultini& d = b.ini();
    b.Table(
        {{"VariableDayCount", Block(1, "VariableDayCount", kSeasonKeys)}, {"one-line", kOneLine}},
        75, 75);  // reset and write day of the table on 16 March
    d.InitLanduseParameterGrids(1);
    float** lai = b.Grid("leaf_area_index1");
    const float atStart = lai[3][3];
    d.UpdateLanduseParameters(24, 15, 3, 2001, 1440, RootZoneGrids{});
    d.WriteVariableGrids(24, 15, 3, 2001);
    d.UpdateLanduseParameters(24, 16, 3, 2001, 1440, RootZoneGrids{});
    EXPECT_EQ(lai[3][3], atStart);
    EXPECT_EQ(d.currentDate.day, 15) << "the kept date stays the previous step's";
    // The flags still follow the header: the previous step's day 74 is no
    // reset day; the next day end reaches day 75.
    const int p = b.Find("leaf_area_index1");
    EXPECT_EQ(b.s.table[p].vegResetFlag, 0);
    d.WriteVariableGrids(24, 16, 3, 2001);
    d.UpdateLanduseParameters(24, 17, 3, 2001, 1440, RootZoneGrids{});
    for (int q = 1; q <= p; ++q) {
        EXPECT_EQ(b.s.table[q].vegResetFlag, 1) << q;
        EXPECT_EQ(b.s.table[q].vegWriteFlag, 0) << "a reset day raises only the reset " << q;
    }
}

TEST(VegetationUpdate, VegetationPeriodRestartsOnTheResetDayOfTheLandUse) {
    Basin b(kZones);
    defaultini& d = b.ini();
    b.Elevation(kElevation);
    b.Table({{"VariableDayCount",
              Block(1, "VariableDayCount", kSeasonKeys + " JDVegetationResetForBalance = 100;")},
             {"one-line", kOneLine}},
            1, 365);
    b.Layers({kLanduse});
    b.Add("albedo", 0.5f);
    b.Start(8, 4, 2001);  // day 98
    d.InitLanduseParameterGrids(1);
    SoilGrids soil(d);
    float** start = b.Grid("VegetationStart1");
    float** stop = b.Grid("VegetationStop1");
    float** duration = b.Grid("VegetationDuration1");
    float** cover = b.Grid("vegetation_coverage_degree1");
    float** roots = b.Grid("root_depth1");
    start[2][2] = 42;  // a stale start: the reset day clears it
    soil.Step(24, 9, 4, 2001);
    EXPECT_EQ(duration[2][2], 1) << "inside the stale period";
    soil.Step(24, 10, 4, 2001);  // day 100: reset, then the start test
    EXPECT_EQ(start[2][2], 100);
    EXPECT_EQ(stop[2][2], -1);
    EXPECT_EQ(duration[2][2], 1);
    // Daily steps up to 28 October (day 301); the period closes on day 300.
    const int monthLength[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int64_t day = 10, month = 4;
    for (int doy = 101; doy <= 301; ++doy) {
        if (++day > monthLength[month]) {
            day = 1;
            ++month;
        }
        soil.Step(24, day, month, 2001);
        if (doy == 300) {
            EXPECT_EQ(stop[2][2], 300);
            // Day 300 holds the last sample: cover -0.1 and root depth 0.005
            // are raised to their limits.
            EXPECT_EQ(cover[2][2], 0.0f);
            EXPECT_FLOAT_EQ(roots[2][2], 0.01f);
        }
    }
    EXPECT_EQ(start[2][2], 100);
    EXPECT_EQ(duration[2][2], 200) << "the steps of days 100 to 299";
}

TEST(VegetationUpdate, SoilGridsFollowTheRootDepth) {
    // Roots grow from 0.5 m to 1 m (day 1 to 100), shrink to 0.25 m (day 200)
    // and grow back to 0.5 m (day 300).
    Basin b(kZones);
    defaultini& d = b.ini();
    b.Table({{"VariableDayCount",
              Block(1, "VariableDayCount",
                    " JulDays = 1 100 200 300; AltDep = 0 0 0 0; LAI = 1 1 1 1;"
                    " Albedo = 0.2 0.2 0.2 0.2; rsc = 1 1 1 1; Z0 = 1 1 1 1; VCF = 1 1 1 1;"
                    " RootDepth = 0.5 1.0 0.25 0.5;\n")}});
    const Rows one{{ND, ND, 1, 1, ND}, {ND, 1, 1, 1, 1}, {1, 1, 1, 1, ND}, {ND, ND, ND, 1, ND}};
    b.Layers({one});
    b.Add("albedo", 0.5f);
    float** capacity = b.Add("available_soil_moisture", 100.0f);
    d.availableSoilMoisturePosition = b.next - 1;
    d.soilStorageGrid = b.Add("soil_storage", 0.5f);
    b.Start(1, 1, 2001);
    d.InitLanduseParameterGrids(1);
    SoilGrids soil(d, 0.5f, 0.0f, 60.0f, 0.8f);
    float** roots = b.Grid("root_depth1");
    ASSERT_FLOAT_EQ(roots[2][3], 0.5f);
    const int r = 2, c = 3;
    const double perMetre = capacity[r][c] / roots[r][c];
    const int monthLength[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int cases2a = 0, cases3 = 0;
    for (int64_t month = 1; month <= 12; ++month) {
        for (int64_t day = month == 1 ? 2 : 1; day <= monthLength[month]; ++day) {
            const double n0 = capacity[r][c], sb0 = d.soilStorageGrid[r][c];
            const double k0 = soil.inactiveCapacity[r][c], sbia0 = soil.inactiveMoisture[r][c];
            soil.Step(24, day, month, 2001);
            const double n1 = capacity[r][c], sb1 = d.soilStorageGrid[r][c];
            const double k1 = soil.inactiveCapacity[r][c], sbia1 = soil.inactiveMoisture[r][c];
            const std::string when = std::to_string(day) + "." + std::to_string(month);
            EXPECT_NEAR(n1 / roots[r][c], perMetre, 1e-3) << when;
            if (n1 > n0 && n1 - n0 > k0) {
                // The part below is emptied; the deficits add up.
                ++cases2a;
                EXPECT_EQ(k1, 0) << when;
                EXPECT_EQ(sbia1, 1) << when;
                EXPECT_NEAR((1 - sb1) * n1, (1 - sb0) * n0 + (1 - sbia0) * k0, 1e-3) << when;
            } else {
                if (n1 < n0) ++cases3;
                EXPECT_NEAR(n1 * sb1 + k1 * sbia1, n0 * sb0 + k0 * sbia0, 1e-3) << when;
                EXPECT_NEAR(n1 + k1, n0 + k0, 1e-3) << when;
            }
            for (float share : {d.soilStorageGrid[r][c], soil.saturated[r][c],
                                soil.storageOld[r][c], soil.inactiveMoisture[r][c]}) {
                EXPECT_GE(share, 0.0f) << when;
                EXPECT_LE(share, 1.0f) << when;
            }
            EXPECT_EQ(soil.storageOld[r][c], d.soilStorageGrid[r][c]) << when;
        }
    }
    EXPECT_GT(cases2a, 0);
    EXPECT_GT(cases3, 0);
    // Cells outside the basin are never touched.
    EXPECT_EQ(soil.inactiveCapacity[1][1], 60.0f);
}

TEST(VegetationUpdate, ThetaVariantWorksWithoutSoilGridsOnItsRegion) {
    TwoLanduses b;
    defaultini& d = b.ini();
    b.Table(
        {{"VariableDayCount", Block(1, "VariableDayCount", kSeasonKeys)}, {"one-line", kOneLine}},
        75, 75);
    // Region 1 holds column 4; the set-up object works on region 0.
    b.Add("MPIRegions", Rows{{0, 0, 0, 1, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 1, 0}});
    d.InitLanduseParameterGrids(1);
    d.outputInterval = 24;
    float** lai = b.Grid("leaf_area_index1");
    const float otherRegion = lai[3][4];
    d.WriteVariableGrids(24, 15, 3, 2001);
    d.UpdateLanduseParametersTheta(24, 16, 3, 2001, 1440);
    EXPECT_NEAR(lai[3][3], (5.0 * 74 + 4.0 * 45) / 119, 1e-5) << "no soil grids needed";
    EXPECT_EQ(lai[3][4], otherRegion);
    EXPECT_EQ(d.currentDate.day, 16) << "the kept date is the step's own";
    // Another interval: the line shows the step's date when the kept hour
    // is a multiple of it.
    EXPECT_EQ(b.Messages(), "   actual parameters 16.3.2001 24. h (time of meteo data)\n");
    // The reset and the write day are tested independently.
    const int p = b.Find("leaf_area_index1");
    EXPECT_EQ(b.s.table[p].vegResetFlag, 1);
    EXPECT_EQ(b.s.table[p].vegWriteFlag, 1);
}

TEST(VegetationUpdate, EveryLayerFollowsItsOwnLandUseAndTheDeepestRootsTheSoil) {
    Basin b(kZones);
    defaultini& d = b.ini();
    b.Elevation(kElevation);
    b.Table(
        {{"VariableDayCount", Block(1, "VariableDayCount", kSeasonKeys)}, {"one-line", kOneLine}});
    b.Multilayer(2);
    Rows layer1 = kLanduse;
    layer1[1][1] = ND;  // (2,2): only a second layer
    const Rows layer2{
        {ND, ND, ND, ND, ND}, {ND, 2, 2, ND, ND}, {ND, ND, ND, ND, ND}, {ND, ND, ND, ND, ND}};
    b.Layers({layer1, layer2});
    b.Add("albedo", 0.5f);
    float** capacity = b.Add("available_soil_moisture", 100.0f);
    d.availableSoilMoisturePosition = b.next - 1;
    d.soilStorageGrid = b.Add("soil_storage", 0.5f);
    b.Start(15, 3, 2001);
    d.InitLanduseParameterGrids(2);
    SoilGrids soil(d, 0.5f, 0.0f, 1000.0f, 0.5f);
    soil.Step(24, 16, 3, 2001);

    // Day 75 of the one-line entry in layer 2 at 400 m.
    const double forestLai = (5.0 * 74 + 4.0 * 45) / 119;
    EXPECT_NEAR(b.Grid("leaf_area_index2")[2][2], forestLai, 1e-5);
    EXPECT_NEAR(b.Grid("leaf_area_index2")[2][3], forestLai, 1e-5);
    EXPECT_EQ(b.Grid("leaf_area_index1")[2][2], ND);
    EXPECT_EQ(b.Grid("albedo")[2][2], ND);
    EXPECT_EQ(b.Grid("SurfaceEvaporationResistance")[2][2], ND);
    EXPECT_EQ(b.Grid("leaf_area_index2")[3][1], ND);
    // The capacity follows the deepest roots: the forest's where it stands,
    // the grass's (layer 1) elsewhere.
    const double forestRatio = (1.2 * 74 + 1.0 * 45) / (1.2 * 73 + 1.0 * 46);
    const double grassRatio = (0.4 * 74 + 0.2 * 25) / (0.4 * 73 + 0.2 * 26);
    EXPECT_NEAR(capacity[2][2], 100 * forestRatio, 1e-3);
    EXPECT_NEAR(capacity[2][3], 100 * forestRatio, 1e-3);
    EXPECT_NEAR(capacity[3][1], 100 * grassRatio, 1e-3);
}

TEST(VegetationUpdate, AStepWithoutMeteorologicalDataIndexesNoMonth) {
    // A run without meteorological variables has the date -9999 in every
    // part: no day ends, only the steps are counted.
    Basin b(kZones);
    defaultini& d = b.ini();
    b.Table({{"DynamicPhenology_1",
              Block(1, "DynamicPhenology_1",
                    " JulDays = 1 -1 30 366; AltDep = 0 0 0 0; LAI = 1 1 1 1; Albedo = 1 1 1 1;"
                    " rsc = 1 1 1 1; Z0 = 1 1 1 1; VCF = 1 1 1 1; RootDepth = 1 1 1 1; F* = 1;"
                    " DP1_t1_dorm = 60; DP1_T_Bf = 5; JDReset_TStart = 330;"
                    " maxStartJDforDP1 = 160;\n")}});
    b.Layers({kLanduse});
    b.Add("albedo", 0.5f);
    b.Add("temperature", 10.0f);
    b.Start(1, 1, 2000);
    d.InitLanduseParameterGrids(1);
    SoilGrids soil(d);
    for (bool theta : {false, true}) {
        if (theta)
            d.UpdateLanduseParametersTheta(-9999, -9999, -9999, -9999, 1440);
        else
            soil.Step(-9999, -9999, -9999, -9999);
    }
    EXPECT_EQ(b.Grid("VegetationDuration1")[2][2], 2);
    EXPECT_FLOAT_EQ(b.Grid("TemperatureAVG")[2][2], 20);
    EXPECT_EQ(d.movingWindowDays, 0);
}

// --- The cell loops of the set-up fill and of the update run over rows in
// parallel ---

namespace {

// A 40 x 50 basin of two zones with holes, two vegetation layers of three
// land uses (a season with altitude shift, a one-line entry and a dynamic
// phenology), the soil model's grids and a stored chilling sum in its
// southern half; set up and run for 40 daily steps at `threads` threads.
// Returns every grid of the table and the soil grids, cell by cell, and the
// phenology flag of each land use.
std::vector<float> RunLargeBasin(int threads) {
    const int nrows = 40, ncols = 50;
    Rows zones(nrows, std::vector<float>(ncols, ND)),
        elevation = zones, layer1 = zones, layer2 = zones, temperature = zones, chilling = zones;
    for (int r = 0; r < nrows; ++r)
        for (int c = 0; c < ncols; ++c) {
            if ((r * 7 + c * 3) % 11 == 0) continue;
            zones[r][c] = c < 25 ? 7.0f : 3.0f;
            elevation[r][c] = 400.0f + 20.0f * r + 5.0f * c;
            layer1[r][c] = static_cast<float>((r + c) % 3 + 1);
            layer2[r][c] = (r * c) % 4 == 0 ? ND : static_cast<float>((r + 2 * c) % 3 + 1);
            temperature[r][c] = 2.0f + static_cast<float>(r % 5) + 0.1f * static_cast<float>(c);
            chilling[r][c] = r >= 20 ? 0.0f : -1.0f;
        }
    Basin b(zones);
    defaultini& d = b.ini();
    b.Elevation(elevation);
    b.Table({{"VariableDayCount", Block(1, "VariableDayCount", kSeasonKeys)},
             {"one-line", kOneLine},
             {"DynamicPhenology_1",
              Block(3, "DynamicPhenology_1",
                    " JulDays = 1 -1 30 366; AltDep = 0 0 0 0; LAI = 1 2 4 1;"
                    " Albedo = 0.2 0.2 0.3 0.2; rsc = 60 50 40 60; Z0 = 1 1 1 1;"
                    " VCF = 0.5 0.6 0.9 0.5; RootDepth = 0.3 0.5 0.9 0.3; F* = 40;"
                    " DP1_t1_dorm = 20; DP1_T_Bf = 3; JDReset_TStart = 330;"
                    " maxStartJDforDP1 = 160;\n")}},
            1, 30);
    b.Multilayer(2);
    b.Layers({layer1, layer2});
    b.Add("albedo", 0.5f);
    b.Add("temperature", temperature);
    b.Add("SumOfChillingUnits1", chilling);
    b.Add("available_soil_moisture", 100.0f);
    d.availableSoilMoisturePosition = b.next - 1;
    d.soilStorageGrid = b.Add("soil_storage", 0.5f);
    b.Start(1, 1, 2001);
    omp_set_num_threads(threads);
    d.InitLanduseParameterGrids(2);
    SoilGrids soil(d, 0.5f, 0.1f, 20.0f, 0.7f);
    for (int64_t day = 2; day <= 41; ++day)
        soil.Step(24, day <= 31 ? day : day - 31, day <= 31 ? 1 : 2, 2001);
    omp_set_num_threads(4);

    std::vector<float> all;
    for (int p = 1; p < gridmaxanzahl && !b.s.table[p].internalName.empty(); ++p)
        if (float** g = b.s.table[p].data)
            for (int r = 1; r <= nrows; ++r) all.insert(all.end(), g[r] + 1, g[r] + ncols + 1);
    for (float** g :
         {soil.storageOld, soil.saturated, soil.inactiveCapacity, soil.inactiveMoisture})
        for (int r = 1; r <= nrows; ++r) all.insert(all.end(), g[r] + 1, g[r] + ncols + 1);
    for (int i = 1; i <= 3; ++i) all.push_back(d.landuseTable[i].phenologyActive);
    EXPECT_EQ(d.landuseTable[3].phenologyActive, 0)
        << "a stored chilling sum ends the first season of the dynamic land use";
    return all;
}

}  // namespace

TEST(VegetationUpdate, ThreadCountDoesNotChangeAnyGrid) {
    const std::vector<float> one = RunLargeBasin(1);
    ASSERT_GT(one.size(), 40u * 50u * 20u);
    for (int threads : {3, 8}) {
        const std::vector<float> many = RunLargeBasin(threads);
        ASSERT_EQ(many.size(), one.size());
        EXPECT_EQ(std::memcmp(one.data(), many.data(), one.size() * sizeof(float)), 0)
            << threads << " threads";
    }
}

// Cells whose sample days the altitude moves below day 1 in three rows: the
// cell that the rows taken in order meet first is reported, whichever
// thread meets it, at set-up and in the update.
TEST(VegetationGrids, TheFailureTheRowsInOrderMeetFirstIsReported) {
    const Rows failingAt{{400, 400, 400, 400, 400},
                         {400, 400, 400, 280, 400},
                         {280, 400, 400, 400, 400},
                         {400, 400, 400, 280, 400}};
    for (int threads : {1, 8}) {
        Basin b(kZones);
        b.Elevation(failingAt);
        b.Table({{"VariableDayCount", Block(1, "VariableDayCount", kSeasonKeys)}});
        Rows landuse = kZones;
        for (auto& row : landuse)
            for (float& v : row) v = v == ND ? ND : 1.0f;
        b.Layers({landuse});
        b.Add("albedo", 0.5f);
        b.Start(19, 2, 2001);  // day 50
        omp_set_num_threads(threads);
        EXPECT_EQ(CodeOf([&] { b.ini().InitLanduseParameterGrids(1); }), 152) << threads;
        omp_set_num_threads(4);
        // Fix point 1 at 280 m: 1 + trunc(0.025 * (280 - 400)) = -2.
        EXPECT_EQ(b.Messages(),
                  "\n---ERROR--\naltitude correction resulted in a Julian day of -2 for fix "
                  "point 1 (JD should be between 1 and 366)\nCoordinates: i=2, j=4\nLayer=1\n"
                  "Altitude=280m\nJulday=50\nLanduse Code=1\nTStart=-1\n")
            << threads;
    }

    // The update: layer 1 is a season that no altitude moves, layer 2 the
    // season with its shift, in the three cells only, which sink to 280 m
    // after the set-up.
    const Rows layer2{
        {ND, ND, ND, ND, ND}, {ND, ND, ND, 1, ND}, {1, ND, ND, ND, ND}, {ND, ND, ND, 1, ND}};
    for (int threads : {1, 8}) {
        Basin b(kZones);
        defaultini& d = b.ini();
        std::string flat = kSeasonKeys;
        flat.replace(flat.find("0.025 0.025 -0.025 -0.025"), 25, "0 0 0 0");
        b.Table({{"VariableDayCount", Block(1, "VariableDayCount", kSeasonKeys)},
                 {"VariableDayCount", Block(2, "VariableDayCount", flat)}});
        b.Multilayer(2);
        Rows layer1 = kZones;
        for (auto& row : layer1)
            for (float& v : row) v = v == ND ? ND : 2.0f;
        b.Layers({layer1, layer2});
        b.Add("albedo", 0.5f);
        b.Add("available_soil_moisture", 100.0f);
        d.availableSoilMoisturePosition = b.next - 1;
        d.soilStorageGrid = b.Add("soil_storage", 0.5f);
        b.Elevation(gridtest::Filled(4, 5, 400.0f));
        b.Start(19, 2, 2001);
        d.InitLanduseParameterGrids(2);
        ASSERT_EQ(b.Messages(), "");
        b.Elevation(failingAt);
        SoilGrids soil(d);
        omp_set_num_threads(threads);
        EXPECT_EQ(CodeOf([&] { soil.Step(24, 20, 2, 2001); }), 152) << threads;
        omp_set_num_threads(4);
        EXPECT_EQ(b.Messages(),
                  "\n---ERROR--\naltitude correction resulted in a Julian day of -2 for fix "
                  "point 1 (JD should be between 1 and 366)\nCoordinates: i=2, j=4\nLayer=2\n"
                  "Altitude=280m\nJulday=51\nLanduse Code=1\nTStart=-1\n")
            << threads;
    }
}
