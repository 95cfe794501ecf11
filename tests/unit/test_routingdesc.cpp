// A routing description built as the routing model builds it: its
// construction, the waterlevel-discharge table of each channel and the
// table files, the catchment shares, the refusal of positions fed twice,
// the delay buffers and their initial state, and the release.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "routing/routingdesc.h"
#include "routing_fixture.h"
#include "testutil.h"

namespace {

// Four subbasins 3, 5, 7, 9 at positions 1..4 with area shares 0.3, 0.2,
// 0.4 and 0.1 of a basin of 100 km^2; the description's own area is 50
// km^2 unless a test names another.
struct Basin : routingtest::Basin {
    Basin() : routingtest::Basin({3, 5, 7, 9}, {0.3f, 0.2f, 0.4f, 0.1f}) {}

    RoutingDescriptionSettings Settings(int tg, int ol, int sumtrib, int members, int zl,
                                        double area = 50, double factor = 1) {
        return routingtest::Basin::Settings(tg, ol, sumtrib, members, zl, area, factor);
    }
};

// The channel of the file-text test: k 2 h and 6 h, 2151.88 m long, with
// the table limits 17.7361 and 53.1329 l/s/km^2.
routingtest::Channel TableChannel() {
    routingtest::Channel c;
    c.kMain = 2;
    c.kFlood = 6;
    c.length = 2151.88f;
    c.qMin = 17.7361f;
    c.qMax = 53.1329f;
    return c;
}

using routingtest::Add;

// The routing model's shared arrays for tracer 0 over positions 0..4 and
// `inflows` inflow positions.
struct SharedArrays {
    std::vector<float> flowData;
    std::vector<float*> flowRows;
    std::vector<float*> bufferData;
    std::vector<float**> bufferRows;
    std::vector<std::vector<float>> ring = std::vector<std::vector<float>>(21, {0, 0, 0});
    std::vector<float*> ringRows;
    std::vector<int> observedColumn;

    explicit SharedArrays(int inflows = 2) {
        const std::size_t n = static_cast<std::size_t>(5 + inflows);
        flowData.assign(n, 0.0f);
        flowRows = {flowData.data()};
        bufferData.assign(n, nullptr);
        bufferRows = {bufferData.data()};
        for (auto& r : ring) ringRows.push_back(r.data());
        observedColumn.assign(n, 0);
    }
    void Link(routingclass& d, bool withRing = false) {
        d.LinkFlowArrays(flowRows.data(), nullptr, bufferRows.data(),
                         withRing ? ringRows.data() : nullptr, observedColumn.data());
    }
    float* Buffer(int p) { return bufferData[static_cast<std::size_t>(p)]; }
};

}  // namespace

TEST(RoutingDescription, ConstructionKeepsTheDescriptionAndItsOwnShare) {
    Basin b;
    int status = -1;
    routingclass d(status, b.out, b.Settings(5, 1, 0, 0, 0));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(d.objectName, "routingmodel");
    EXPECT_EQ(d.ready, 0);
    EXPECT_EQ(d.rowCode[0], 5);
    EXPECT_FLOAT_EQ(d.rowShare[0], 0.2f);
    EXPECT_FLOAT_EQ(d.tgArea, 50);
    EXPECT_EQ(d.PositionOfRow(0), 2);
}

// A description that routes only its local runoff has its working series
// (S + 1 entries per tracer) like any other, so its first step has them.
TEST(RoutingDescription, LocalRunoffOnlyHasItsWorkingSeries) {
    Basin b;
    int status = -1;
    routingclass d(status, b.out, b.Settings(7, 0, 0, 0, 0));
    ASSERT_EQ(status, 0);
    ASSERT_EQ(d.outflowSeries.size(), 1u);
    ASSERT_EQ(d.inflowSeries.size(), 1u);
    EXPECT_EQ(d.outflowSeries[0].size(), 5u);
    EXPECT_EQ(d.inflowSeries[0].size(), 5u);
    EXPECT_EQ(d.RowCount(), 0);
    EXPECT_EQ(d.MaxBufferLength(3), 3);
}

TEST(RoutingDescription, ConstructionRefusesAnUnknownSubbasinAndAnEmptyStep) {
    Basin b;
    int status = -1;
    routingclass unknown(status, b.out, b.Settings(4, 0, 0, 0, 0));
    EXPECT_EQ(status, 41);
    EXPECT_NE(b.out.str().find("there is no subbasin with code 4\n"), std::string::npos);

    RoutingDescriptionSettings s = b.Settings(5, 0, 0, 0, 0);
    s.subIntervals = 0;
    routingclass noSubSteps(status, b.out, s);
    EXPECT_EQ(status, 17);
    s = b.Settings(5, 0, 0, 0, 0);
    s.timeStep = 0;
    routingclass noStep(status, b.out, s);
    EXPECT_EQ(status, 17);
}

// Table of 10 intervals from 1 to 1000 l/s/km^2: 11 rows growing by the
// factor 10^0.3 = 1.995262; in mm per step of 60 min q * 0.0036; Q = q /
// 1000 * 100 km^2. With the bankfull depth above every depth there is no
// flood plain. Each row is a Manning-Strickler state of the 10 m channel
// (Strickler 30, slope 0.0004) within the iteration tolerance.
TEST(WaterlevelDischargeTable, TenIntervalsOfAMainChannel) {
    Basin b;
    int status = -1;
    routingclass d(status, b.out, b.Settings(5, 1, 0, 0, 0));
    routingtest::Channel c = TableChannel();
    c.qMin = 1;
    c.qMax = 1000;
    c.intervals = 10;
    c.depth = 50;
    Add(d, 1, 3, c);
    const WqTable& w = d.wqtab[1];
    ASSERT_TRUE(w.built);
    ASSERT_EQ(w.q.size(), 12u);
    EXPECT_NEAR(d.logStep[1], 0.6907755f, 1e-6);
    EXPECT_NEAR(w.q[1], 1.0f, 1e-4);
    EXPECT_NEAR(w.q[11], 1000.0f, 1e-3);
    for (int i = 1; i <= 11; ++i) {
        SCOPED_TRACE(i);
        const std::size_t k = static_cast<std::size_t>(i);
        EXPECT_NEAR(w.q[k], std::pow(10.0, 0.3 * (i - 1)), 2e-4 * w.q[k]);
        EXPECT_NEAR(w.qmm[k], w.q[k] * 0.0036, 1e-6 * w.q[k]);
        EXPECT_NEAR(w.Q[k], w.q[k] * 0.1, 1e-6 * w.q[k]);
        EXPECT_EQ(w.floodShare[k], 0.0f);
        EXPECT_EQ(w.vf[k], 0.0f);
        EXPECT_FLOAT_EQ(w.v[k], w.vm[k]);
        EXPECT_NEAR(w.vm[k], 30 * std::pow(w.rm[k], 0.66667) * 0.02, 0.005);
        // The depth comes from the velocity before the last, which lies
        // within the tolerance 0.005 of the last.
        EXPECT_NEAR(w.Q[k], w.vm[k] * w.dm[k] * 10, 0.005 * w.dm[k] * 10 + 1e-6);
        EXPECT_NEAR(w.t[k], 2151.88 / w.v[k] / 3600, 1e-4 * w.t[k]);
        if (i > 1) {
            EXPECT_GT(w.dm[k], w.dm[k - 1]);
        }
    }
}

// The table of the file-text test, by hand. The channel of 10 m,
// Strickler 30, slope 0.0004 (sqrt 0.02) carries 53.1329 l/s/km^2 * 100
// km^2 = 5.31329 m^3/s at qMax; from the start velocity 1 the iteration
// (h = Q / v / 10, R = 10 h / (2 h + 10), v = 30 R^0.66667 0.02) passes
// v = 0.367976, 0.647233, 0.475340, 0.564903, 0.513458, 0.541495, 0.525755,
// 0.534448, 0.529603 and stops there (step 0.0048), with h = 0.994164 from
// the velocity before. At qMin (17.7361 * 0.1 = 1.77361 m^3/s) it starts
// from 0.529603 and passes 0.277109, 0.411226, 0.324125, 0.374551,
// 0.343175, 0.361881, 0.350433, 0.357329, 0.353134 (h = 0.496352). Travel
// times through 2151.88 m: 1.69268 h and 1.12866 h; their spread is below
// one step, so K = 1; translations (int)(t * 4) = 6 and 4; the buffer
// holds (4 + 6) * 1 = 10 entries plus 4.
TEST(WaterlevelDischargeTable, TwoRowsByHand) {
    Basin b;
    int status = -1;
    routingclass d(status, b.out, b.Settings(5, 1, 0, 0, 0));
    Add(d, 1, 3, TableChannel());
    const WqTable& w = d.wqtab[1];
    EXPECT_NEAR(w.vm[2], 0.529603f, 1e-5);
    EXPECT_NEAR(w.dm[2], 0.994164f, 1e-5);
    EXPECT_NEAR(w.vm[1], 0.353134f, 1e-5);
    EXPECT_NEAR(w.dm[1], 0.496352f, 1e-5);
    EXPECT_NEAR(w.t[1], 1.69268f, 1e-4);
    EXPECT_NEAR(w.t[2], 1.12866f, 1e-4);
    EXPECT_FLOAT_EQ(w.subChannels, 1);
    EXPECT_EQ(w.delta[1], 6);
    EXPECT_EQ(w.delta[2], 4);
    EXPECT_EQ(w.maxDelta, 6);
    EXPECT_EQ(w.bufferLength, 10);
    EXPECT_NEAR(d.mainRecession[1], std::exp(-0.5), 1e-7);  // k = 2 h as read
    EXPECT_NEAR(d.floodRecession[1], std::exp(-1.0 / 6), 1e-7);
    EXPECT_EQ(d.MaxBufferLength(0), 10);
    EXPECT_EQ(d.MaxBufferLength(25), 25);
}

TEST(WaterlevelDischargeTable, FileTextOfATributary) {
    Basin b;
    TempDir dir;
    WorkingDirectory cwd(dir.path());
    int status = -1;
    routingclass d(status, b.out, b.Settings(5, 1, 0, 0, 0));
    Add(d, 1, 3, TableChannel());
    d.WriteWqTables();
    // Tributary 3 stands at zone position 1.
    const std::string expected =
        "waterlevel-discharge-table for the channel of subbasin 3 to the outlet of subbasin 5\n"
        "input parameters from the control file:\n"
        "------------------------------------------\n"
        "storage constant mean channel [h] :    2.00\n"
        "storage constant flood plain [h]  :    6.00\n"
        "width of the mean channel [m]     :   10.00\n"
        "width of flood plains  [m]        :  100.00\n"
        "depth of mean channel  [m]        :    5.00\n"
        "Manning-coef. mean chan[m^(1/3)/s]:   30.00\n"
        "Manning-ceof. flood pl.[m^(1/3)/s]:   10.00\n"
        "slope angle            [1/1]      :  0.0004\n"
        "channel length         [m]        :  2151.9\n"
        "catchment area         [km^2]     :  100.00\n"
        "min. spec. discharge   [l/s/km^2] :    17.7\n"
        "max. spec. discharge   [l/s/km^2] :    53.1\n"
        "intervals for w-q-table[-]        :       2\n"
        "sub-intervals (time)   [-]        :       4  \n"
        "number of sub-channels            :       1\n"
        "total number of storage elements  :      14  \n"
        "-------------------------------------------------------------------------------\n"
        "  #    q      q       Q     dm    df     v      vm     vf     t   delta   Qm/Q \n"
        "     [mm]  l/s/km2 [m^3/s]  [m]   [m]   [m/s]  [m/s]  [m/s]  [h]  [Int]   [1/1]\n"
        "-------------------------------------------------------------------------------\n"
        "  1  0.064   17.7    1.77   0.50  0.00  0.35   0.35   0.00   1.69    6   0.000\n"
        "  2  0.191   53.1    5.31   0.99  0.00  0.53   0.53   0.00   1.13    4   0.000\n";
    EXPECT_EQ(ReadFileText(dir.file("wq_table.001")), expected);
    EXPECT_FALSE(std::filesystem::exists(dir.file("wq_tabZL.001")));
}

// Defaults in the echo: a slope of 0 is 0.0316^2 = 0.0010, the default
// storage constant 0.01 h comes back from exp(-100) as 0.01, a storage
// constant too small for its factor to be held as -9999.
TEST(WaterlevelDischargeTable, EchoOfDefaults) {
    Basin b;
    TempDir dir;
    WorkingDirectory cwd(dir.path());
    int status = -1;
    routingclass d(status, b.out, b.Settings(5, 1, 0, 0, 0));
    routingtest::Channel c = TableChannel();
    c.slope = 0;
    c.kMain = 0;
    c.kFlood = 0.005f;  // exp(-200) is 0 in single precision
    c.widthFlood = -1;
    Add(d, 1, 7, c);
    d.WriteWqTables();
    const std::string text = ReadFileText(dir.file("wq_table.003"));
    EXPECT_NE(text.find("storage constant mean channel [h] :    0.01\n"), std::string::npos);
    EXPECT_NE(text.find("storage constant flood plain [h]  : -9999.00\n"), std::string::npos);
    EXPECT_NE(text.find("width of flood plains  [m]        :    0.10\n"), std::string::npos);
    EXPECT_NE(text.find("slope angle            [1/1]      :  0.0010\n"), std::string::npos);
    EXPECT_FLOAT_EQ(d.sqrtSlope[1], 0.0316f);
}

// File numbers: the tributary's zone position for OL and SUMTRIB rows,
// zone count + inflow number for inflows; the SUMTRIB heading names all its
// subbasins. A file that cannot be created is reported and skipped.
TEST(WaterlevelDischargeTable, FileNamesAndHeadingsOfEveryKind) {
    Basin b;
    TempDir dir;
    WorkingDirectory cwd(dir.path());
    int status = -1;
    routingclass d(status, b.out, b.Settings(5, 1, 1, 2, 1));
    Add(d, 1, 3, TableChannel());
    Add(d, 2, 7, TableChannel(), {2, 9, 5});
    d.SetChannelParams(3, 2, nullptr, 4, 0, 2, 6, 10, 100, 5, 30, 10, 0.0004f, 2151.88f, 100,
                       17.7361f, 53.1329f, 1);
    std::filesystem::create_directory(dir.file("wq_table.001"));
    d.WriteWqTables();
    EXPECT_NE(b.out.str().find("error opening file wq_table.001 (check user rights or disk "
                               "space)\n"),
              std::string::npos);
    const std::string sum = ReadFileText(dir.file("wq_table.003"));
    EXPECT_EQ(sum.substr(0, sum.find('\n') + 1),
              "waterlevel-discharge-table for the channel of subbasins 7, 9 and 5 to the outlet "
              "of subbasin 5\n");
    const std::string inflow = ReadFileText(dir.file("wq_tabZL.006"));
    EXPECT_EQ(inflow.substr(0, inflow.find('\n') + 1),
              "waterlevel-discharge-table for the channel of inflow 2 to the outlet of "
              "subbasin 5\n");
}

TEST(WaterlevelDischargeTable, NoChannelsNoFiles) {
    Basin b;
    TempDir dir;
    WorkingDirectory cwd(dir.path());
    int status = -1;
    routingclass d(status, b.out, b.Settings(5, 0, 0, 0, 0));
    d.WriteWqTables();
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(WaterlevelDischargeTable, RowOfADischarge) {
    Basin b;
    int status = -1;
    routingclass d(status, b.out, b.Settings(5, 1, 0, 0, 0));
    routingtest::Channel c = TableChannel();
    c.qMin = 1;
    c.qMax = 1000;
    c.intervals = 10;
    Add(d, 1, 3, c);
    // x mm per step of 60 min is x * 277.7778 l/s/km^2.
    EXPECT_EQ(d.FindTableRow(1, 2.5f / 277.7778f), 2);
    EXPECT_EQ(d.FindTableRow(1, 600.0f / 277.7778f), 10);
    EXPECT_EQ(d.FindTableRow(1, 1.0f / 277.7778f), 1);
    EXPECT_EQ(d.FindTableRow(1, 2000.0f / 277.7778f), 11);
    EXPECT_EQ(d.FindTableRow(1, 0.0f), 1);
    EXPECT_EQ(d.FindTableRow(1, std::numeric_limits<float>::quiet_NaN()), 1);
}

// Tables that cannot be built are refused with code 17 naming the
// description: limits that give no table, a channel without a finite
// travel time, and one that would need an unbounded number of
// translation steps.
TEST(WaterlevelDischargeTable, TablesThatCannotBeBuiltAreRefused) {
    struct Case {
        const char* name;
        routingtest::Channel c;
        const char* says;
    };
    routingtest::Channel zeroMin = TableChannel();
    zeroMin.qMin = 0;
    routingtest::Channel noInterval = TableChannel();
    noInterval.intervals = 0.5f;
    routingtest::Channel endless = TableChannel();
    endless.length = std::numeric_limits<float>::infinity();
    routingtest::Channel slow = TableChannel();
    slow.length = 1e30f;
    slow.qMin = slow.qMax;  // every row the same travel time, K = 1
    for (const Case& k : {Case{"qMin 0", zeroMin, "a smallest and a largest specific discharge"},
                          Case{"half an interval", noInterval, "at least one interval"},
                          Case{"infinite length", endless, "no finite travel time"},
                          Case{"unbounded", slow, "unbounded number"}}) {
        SCOPED_TRACE(k.name);
        Basin b;
        int status = -1;
        routingclass d(status, b.out, b.Settings(5, 1, 0, 0, 0));
        EXPECT_EQ(CodeOf([&] { Add(d, 1, 3, k.c); }), 17);
        EXPECT_NE(b.out.str().find("routing description of subbasin 5"), std::string::npos);
        EXPECT_NE(b.out.str().find(k.says), std::string::npos) << b.out.str();
    }
}

// ---- catchment shares ----

// One tributary (share 0.3) and the own subbasin (0.2), area factor 1:
// row shares 0.4 and 0.6, the own entry becomes 0.5; of 100 km^2 a "TG"
// area of 50 passes, 60 is reported and replaced by 50.
TEST(CatchmentShares, OneTributaryAndTheOwnSubbasin) {
    for (double given : {50.0, 60.0}) {
        SCOPED_TRACE(given);
        Basin b;
        int status = -1;
        routingclass d(status, b.out, b.Settings(5, 1, 0, 0, 0, given));
        Add(d, 1, 3, TableChannel());
        d.CheckAreas();
        EXPECT_NEAR(d.rowShare[0], 0.4f, 1e-6);
        EXPECT_NEAR(d.rowShare[1], 0.6f, 1e-6);
        EXPECT_NEAR(b.areas.areaShare[2], 0.5f, 1e-6);
        EXPECT_FLOAT_EQ(b.areas.areaFactor[2], 1);
        EXPECT_NEAR(d.tgArea, 50, 1e-4);
        if (given == 60)
            EXPECT_EQ(
                b.out.str(),
                "Basin 5: area in contr.file: 60 <-> zone-grid 50 (adjusted to the latter)\n");
        else
            EXPECT_EQ(b.out.str(), "");
    }
}

// Row shares are scaled by the area factor, which becomes the subbasin's
// factor for the descriptions downstream.
TEST(CatchmentShares, AreaFactorScalesTheRowShares) {
    Basin b;
    int status = -1;
    routingclass d(status, b.out, b.Settings(5, 1, 0, 0, 0, 50, 2));
    Add(d, 1, 3, TableChannel());
    d.CheckAreas();
    EXPECT_NEAR(d.rowShare[0], 0.8f, 1e-6);
    EXPECT_NEAR(d.rowShare[1], 1.2f, 1e-6);
    EXPECT_FLOAT_EQ(b.areas.areaFactor[2], 2);
    EXPECT_NEAR(b.areas.areaShare[2], 0.5f, 1e-6);
}

// Two subbasins in a row: 7 (0.4) flows into 3 (0.3), 3 into 5 (0.2). The
// upstream description, checked first, records 0.7 for subbasin 3, so the
// downstream one weights 3 by its whole catchment: 0.2 / 0.9 and 0.7 / 0.9,
// 90 km^2. Checked the other way round 3 counts with its own 0.3 only.
TEST(CatchmentShares, TwoSubbasinsUpstreamFirst) {
    Basin b;
    int status = -1;
    routingclass upstream(status, b.out, b.Settings(3, 1, 0, 0, 0, 70));
    Add(upstream, 1, 7, TableChannel());
    routingclass downstream(status, b.out, b.Settings(5, 1, 0, 0, 0, 90));
    Add(downstream, 1, 3, TableChannel());
    upstream.CheckAreas();
    downstream.CheckAreas();
    EXPECT_NEAR(upstream.rowShare[0], 0.3f / 0.7f, 1e-6);
    EXPECT_NEAR(upstream.rowShare[1], 0.4f / 0.7f, 1e-6);
    EXPECT_NEAR(b.areas.areaShare[1], 0.7f, 1e-6);
    EXPECT_NEAR(downstream.rowShare[0], 0.2f / 0.9f, 1e-6);
    EXPECT_NEAR(downstream.rowShare[1], 0.7f / 0.9f, 1e-6);
    EXPECT_NEAR(b.areas.areaShare[2], 0.9f, 1e-6);
    EXPECT_EQ(b.out.str(), "");

    Basin other;
    routingclass down(status, other.out, other.Settings(5, 1, 0, 0, 0, 50));
    Add(down, 1, 3, TableChannel());
    routingclass up(status, other.out, other.Settings(3, 1, 0, 0, 0, 70));
    Add(up, 1, 7, TableChannel());
    down.CheckAreas();
    up.CheckAreas();
    EXPECT_NEAR(down.rowShare[1], 0.6f, 1e-6);
}

// A SUMTRIB row carries its first subbasin and its members: 7 & 9 give 0.5
// beside the own 0.2; one whose first subbasin is the routed subbasin
// itself counts that share (5 & 3: 0.5); an OL row naming the routed
// subbasin gets share 0.
TEST(CatchmentShares, SummedTributariesAndTheOwnSubbasin) {
    {
        Basin b;
        int status = -1;
        routingclass d(status, b.out, b.Settings(5, 0, 1, 1, 0, 70));
        Add(d, 1, 7, TableChannel(), {1, 9});
        d.CheckAreas();
        EXPECT_NEAR(d.rowShare[0], 0.2f / 0.7f, 1e-6);
        EXPECT_NEAR(d.rowShare[1], 0.5f / 0.7f, 1e-6);
        EXPECT_NEAR(b.areas.areaShare[2], 0.7f, 1e-6);
    }
    {
        Basin b;
        int status = -1;
        routingclass d(status, b.out, b.Settings(5, 0, 1, 1, 0, 70));
        Add(d, 1, 5, TableChannel(), {1, 3});
        d.CheckAreas();
        EXPECT_NEAR(d.rowShare[0], 0.2f / 0.7f, 1e-6);
        EXPECT_NEAR(d.rowShare[1], 0.5f / 0.7f, 1e-6);
    }
    {
        Basin b;
        int status = -1;
        routingclass d(status, b.out, b.Settings(5, 2, 0, 0, 0));
        Add(d, 1, 5, TableChannel());
        Add(d, 2, 3, TableChannel());
        d.CheckAreas();
        EXPECT_NEAR(d.rowShare[0], 0.4f, 1e-6);
        EXPECT_EQ(d.rowShare[1], 0.0f);
        EXPECT_NEAR(d.rowShare[2], 0.6f, 1e-6);
    }
}

TEST(CatchmentShares, CatchmentWithoutAreaIsRefused) {
    Basin b;
    b.areas.areaShare = {100, 0, 0, 0.4f, 0.1f};
    int status = -1;
    routingclass d(status, b.out, b.Settings(5, 1, 0, 0, 0));
    Add(d, 1, 3, TableChannel());
    EXPECT_EQ(CodeOf([&] { d.CheckAreas(); }), 41);
    EXPECT_NE(b.out.str().find("routing description of subbasin 5: its catchment has no area"),
              std::string::npos);
}

// ---- positions fed twice ----

// Within a description a subbasin feeds one channel row and an inflow
// number names one row; codes that are no subbasin and inflow numbers
// below 1 name no position.
TEST(FeedingPositions, RowsOfADescriptionNamingAPositionTwiceAreRefused) {
    struct Case {
        const char* name;
        int ol, sumtrib, zl;
        int code;  // expected
        const char* says;
    };
    const Case cases[] = {
        {"tributary twice", 2, 0, 0, 41, "subbasin 3 feeds channel row 1 and channel row 2"},
        {"tributary and SUMTRIB member", 1, 1, 0, 41,
         "subbasin 3 feeds channel row 1 and channel row 2"},
        {"SUMTRIB member twice", 0, 1, 0, 41, "subbasin 9 is named twice in channel row 1"},
        {"inflow twice", 0, 0, 2, 42, "inflow 2 feeds channel row 1 and channel row 2"},
        {"member that is no subbasin", 0, 1, 0, 41,
         "there cant be a tributary with code 4 for no subbasin (according to zones)"},
        {"inflow number 0", 0, 0, 1, 42, "inflow number 0 of channel row 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Basin b;
        int status = -1;
        routingclass d(status, b.out, b.Settings(5, c.ol, c.sumtrib, 2, c.zl));
        ASSERT_EQ(status, 0);
        const std::string name = c.name;
        const int code = CodeOf([&] {
            if (name == "tributary twice") {
                Add(d, 1, 3, TableChannel());
                Add(d, 2, 3, TableChannel());
            } else if (name == "tributary and SUMTRIB member") {
                Add(d, 1, 3, TableChannel());
                Add(d, 2, 7, TableChannel(), {2, 9, 3});
            } else if (name == "SUMTRIB member twice") {
                Add(d, 1, 7, TableChannel(), {2, 9, 9});
            } else if (name == "inflow twice") {
                Add(d, 1, 2, TableChannel());
                Add(d, 2, 2, TableChannel());
            } else if (name == "member that is no subbasin") {
                Add(d, 1, 7, TableChannel(), {1, 4});
            } else {
                Add(d, 1, 0, TableChannel());
            }
        });
        EXPECT_EQ(code, c.code);
        EXPECT_NE(b.out.str().find(c.says), std::string::npos) << b.out.str();
    }
}

// Across descriptions the delay buffer of a position is allocated once:
// subbasin 3 named as tributary of 5 and of 7, or inflow 1 used by two
// descriptions, is refused when the second binds the shared arrays.
TEST(FeedingPositions, PositionsFedByTwoDescriptionsAreRefused) {
    struct Case {
        int ol, zl, code;  // both descriptions name `code` in row 1
        int expected;
        const char* says;
    };
    for (const Case& c :
         {Case{1, 0, 3, 41,
               "subbasin 3 feeds more than one channel (routing description of subbasin 7, "
               "channel row 1)"},
          Case{0, 1, 1, 42,
               "inflow 1 feeds more than one channel (routing description of subbasin 7, "
               "channel row 1)"}}) {
        SCOPED_TRACE(c.says);
        Basin b;
        SharedArrays shared;
        int status = -1;
        routingclass first(status, b.out, b.Settings(5, c.ol, 0, 0, c.zl));
        Add(first, 1, c.code, TableChannel());
        routingclass second(status, b.out, b.Settings(7, c.ol, 0, 0, c.zl));
        Add(second, 1, c.code, TableChannel());
        shared.Link(first);
        EXPECT_EQ(CodeOf([&] { shared.Link(second); }), c.expected);
        EXPECT_NE(b.out.str().find(c.says), std::string::npos) << b.out.str();
        // The buffer stays the first description's, released once.
        const int p = first.PositionOfRow(1);
        ASSERT_NE(shared.Buffer(p), nullptr);
        second.FreeMemory();
        EXPECT_NE(shared.Buffer(p), nullptr);
        first.FreeMemory();
        EXPECT_EQ(shared.Buffer(p), nullptr);
    }
}

// ---- delay buffers ----

// Every entry 1..bufferLength + S of a feeding position starts with its
// flow; a tributary whose observed discharge replaces its inflow starts
// with the observed value of the ring's row 10, a missing observation
// (below 0) leaves the simulated flow. An inflow's flow is its value in
// m^3/s over the channel's area: 5 * 0.06 * 60 / 100 = 0.18 mm.
TEST(DelayBuffers, StartFilledWithTheFlowOrTheObservation) {
    struct Case {
        const char* name;
        int observedMode;
        float observation;
        float expected;
    };
    for (const Case& c : {Case{"simulated", 0, 0.7f, 0.3f}, Case{"observed", 1, 0.7f, 0.7f},
                          Case{"observation missing", 1, -1.0f, 0.3f}}) {
        SCOPED_TRACE(c.name);
        Basin b;
        SharedArrays shared;
        shared.flowData[1] = 0.3f;   // subbasin 3
        shared.flowData[4] = 0.25f;  // subbasin 9, a SUMTRIB member
        shared.flowData[3] = 0.125f;
        shared.observedColumn[1] = 2;
        shared.ring[10][2] = c.observation;
        int status = -1;
        routingclass d(status, b.out, b.Settings(5, 1, 1, 1, 1));
        routingtest::Channel ol = TableChannel();
        ol.observedMode = c.observedMode;
        Add(d, 1, 3, ol);
        Add(d, 2, 7, ol, {1, 9});
        Add(d, 3, 2, ol);
        d.zlValue[0][1] = 5;  // as the inflow set-up leaves it
        shared.Link(d, true);
        const int entries = d.wqtab[1].bufferLength + 4;
        for (int l = 1; l <= entries; ++l) {
            ASSERT_FLOAT_EQ(shared.Buffer(1)[l], c.expected) << l;
            ASSERT_FLOAT_EQ(shared.Buffer(4)[l], 0.25f) << l;
            ASSERT_FLOAT_EQ(shared.Buffer(3)[l], 0.125f) << l;
            ASSERT_NEAR(shared.Buffer(6)[l], 0.18f, 1e-7) << l;
        }
        EXPECT_NEAR(shared.flowData[6], 0.18f, 1e-7);
        EXPECT_EQ(shared.Buffer(2), nullptr);  // the routed subbasin feeds no row here
    }
}

namespace {

// A channel whose 1000 m wide, rough flood plain (Strickler 5) slows the
// mean velocity once the water leaves the 10 m main channel (bankfull 1
// m): from 10 to 50000 l/s/km^2 the translation first shrinks, then grows
// above the one at the smallest discharge, and shrinks again where the
// deep flood plain flows faster.
routingtest::Channel FloodPlainChannel() {
    routingtest::Channel c = TableChannel();
    c.kMain = 0.01f;
    c.kFlood = 0.01f;
    c.widthMain = 10;
    c.widthFlood = 1000;
    c.depth = 1;
    c.manningMain = 30;
    c.manningFlood = 5;
    c.slope = 0.001f;
    c.length = 20000;
    c.area = 200;
    c.qMin = 10;
    c.qMax = 50000;
    c.intervals = 10;
    return c;
}

}  // namespace

TEST(DelayBuffers, TranslationsThatGrowAndShrinkSizeTheSegments) {
    Basin b;
    int status = -1;
    routingclass d(status, b.out, b.Settings(5, 1, 0, 0, 0));
    Add(d, 1, 3, FloodPlainChannel());
    const WqTable& w = d.wqtab[1];
    const int n = 11;
    const int* delta = w.delta.data();
    const int peak = static_cast<int>(std::max_element(delta + 1, delta + n + 1) - delta);
    EXPECT_GE(w.subChannels, 2);
    EXPECT_GT(delta[peak], delta[1]);  // longer than at the smallest discharge
    EXPECT_LT(delta[n], delta[peak]);  // and shorter again
    EXPECT_GT(w.floodShare[peak], 0.5f);
    EXPECT_EQ(w.maxDelta, delta[peak]);
    EXPECT_EQ(d.SegmentLength(1), 4 + w.maxDelta);
    EXPECT_EQ(w.bufferLength, static_cast<int>(w.subChannels) * (4 + w.maxDelta));
}

namespace {

// The first table row whose translation is the longest, and a discharge
// in mm per step of 60 min between its specific discharge and the next.
float FlowAtTheLongestTranslation(routingclass& d, int& peak) {
    const WqTable& w = d.wqtab[1];
    peak = 1;
    while (w.delta[static_cast<std::size_t>(peak)] != w.maxDelta) ++peak;
    const float specific =
        std::sqrt(w.q[static_cast<std::size_t>(peak)] * w.q[static_cast<std::size_t>(peak + 1)]);
    return specific * 60 / 16666.668f;
}

// One step of the row's translations, sub-channel K first; returns what
// leaves sub-channel 1.
std::vector<float> TranslateRow(routingclass& d, float* buffer, std::vector<float> in) {
    WqTable& w = d.wqtab[1];
    const int segment = d.SegmentLength(1);
    for (int c = static_cast<int>(w.subChannels); c >= 1; --c) {
        const int g = d.FindTableRow(1, *std::max_element(in.begin() + 1, in.end()));
        const std::size_t cc = static_cast<std::size_t>(c);
        channel::TranslateSubChannel(buffer, c, segment, 4, w.delta[static_cast<std::size_t>(g)],
                                     in.data(), w.lastWritten[cc], w.transit[0][cc]);
        for (int s = 1; s <= 4; ++s)
            in[static_cast<std::size_t>(s)] =
                buffer[static_cast<std::size_t>((c - 1) * segment + s)];
    }
    return in;
}

}  // namespace

// Set up at the flow of the longest translation, every sub-channel starts
// as if that flow had always been flowing: its last entry written lies
// S + that translation into its segment, and its storages hold the flow.
TEST(DelayBuffers, InitialStateBelongsToTheCurrentFlow) {
    Basin b;
    SharedArrays shared;
    int status = -1;
    routingclass d(status, b.out, b.Settings(5, 1, 0, 0, 0));
    Add(d, 1, 3, FloodPlainChannel());
    int peak = 0;
    const float x = FlowAtTheLongestTranslation(d, peak);
    ASSERT_EQ(d.FindTableRow(1, x), peak);
    shared.flowData[1] = x;
    shared.Link(d);
    d.InitDelayBuffers();
    const WqTable& w = d.wqtab[1];
    const int segment = 4 + w.maxDelta;
    for (int c = 1; c <= static_cast<int>(w.subChannels); ++c) {
        const std::size_t cc = static_cast<std::size_t>(c);
        EXPECT_EQ(w.lastWritten[cc], 4 + w.maxDelta + segment * (c - 1));
        for (int s = 1; s <= 4; ++s) EXPECT_FLOAT_EQ(w.Qaus[cc][static_cast<std::size_t>(s)], x);
        EXPECT_EQ(w.qvzuq[cc], 0.0f);
    }
    // and passes that flow on unchanged
    for (int step = 1; step <= 40; ++step) {
        const std::vector<float> out = TranslateRow(d, shared.Buffer(1), {0, x, x, x, x});
        for (int s = 1; s <= 4; ++s)
            ASSERT_FLOAT_EQ(out[static_cast<std::size_t>(s)], x) << "step " << step;
    }
}

// Flood-plain flow entering the channel at rest: every sub-channel holds
// it back by the longest translation, so it reaches the outlet K *
// maxDelta sub-steps after it entered, and from then on all of it leaves,
// step after step, with nothing booked in transit. (Segments sized by the
// translation at the smallest discharge would never let it out.)
TEST(DelayBuffers, FloodPlainFlowReachesTheOutlet) {
    Basin b;
    SharedArrays shared;
    int status = -1;
    routingclass d(status, b.out, b.Settings(5, 1, 0, 0, 0));
    Add(d, 1, 3, FloodPlainChannel());
    int peak = 0;
    const float x = FlowAtTheLongestTranslation(d, peak);
    shared.Link(d);  // at rest
    d.InitDelayBuffers();
    const WqTable& w = d.wqtab[1];
    const int k = static_cast<int>(w.subChannels);
    for (int c = 1; c <= k; ++c)
        EXPECT_EQ(w.lastWritten[static_cast<std::size_t>(c)],
                  4 + w.delta[1] + (4 + w.maxDelta) * (c - 1));
    const int front = k * w.maxDelta;  // sub-steps
    const int steps = front / 4 + 10;
    for (int step = 1; step <= steps; ++step) {
        const std::vector<float> out = TranslateRow(d, shared.Buffer(1), {0, x, x, x, x});
        for (int s = 1; s <= 4; ++s) {
            const int subStep = (step - 1) * 4 + s;
            ASSERT_FLOAT_EQ(out[static_cast<std::size_t>(s)], subStep > front ? x : 0.0f)
                << "step " << step << ", sub-step " << s;
        }
    }
    for (int c = 1; c <= k; ++c) EXPECT_EQ(w.transit[0][static_cast<std::size_t>(c)], 0.0f);
}

// ---- release ----

TEST(RoutingDescription, FreeMemoryReportsTheRowsAndReleasesTheBuffers) {
    Basin b;
    SharedArrays shared;
    int status = -1;
    routingclass d(status, b.out, b.Settings(5, 1, 1, 1, 1));
    Add(d, 1, 3, TableChannel());
    Add(d, 2, 7, TableChannel(), {1, 9});
    Add(d, 3, 1, TableChannel());
    shared.Link(d);
    ASSERT_NE(shared.Buffer(1), nullptr);
    ASSERT_NE(shared.Buffer(5), nullptr);
    b.out.str("");
    d.FreeMemory();
    EXPECT_EQ(b.out.str(),
              " free memory TG 5\n, OL 1 (Subb. 3), OL 2 (Subb. 7, 9),(only ZL's) \n --> ZLs... 1, "
              "Rest... ok\n");
    for (int p : {1, 3, 4, 5}) EXPECT_EQ(shared.Buffer(p), nullptr) << p;
    EXPECT_EQ(d.MaxBufferLength(0), 0);
    b.out.str("");
    d.FreeMemory();  // a second release releases nothing more
    EXPECT_EQ(b.out.str(), "");
}

// The riverflow table, which no run hands over, receives per position of
// the tributaries its flow, m^3/s (0.036 mm over 100 km^2 per hour are 1
// m^3/s), velocity, area, the description's number and the row.
TEST(RoutingDescription, RiverflowTableKeepsTheTributaryFlows) {
    Basin b;
    SharedArrays shared;
    int status = -1;
    routingclass d(status, b.out, b.Settings(5, 1, 0, 0, 0));
    Add(d, 1, 3, TableChannel());
    shared.flowData[1] = 0.036f;
    shared.Link(d);
    std::vector<RiverflowRecord> table(5);
    table[1].withdrawal = 3;
    d.SetRiverflowTable(table.data(), 4);
    EXPECT_NEAR(table[1].flow_mm[0], 0.036, 1e-7);
    EXPECT_NEAR(table[1].flowm3s, 1.0, 1e-5);
    EXPECT_FLOAT_EQ(static_cast<float>(table[1].speed), d.wqtab[1].v[1]);  // below qMin: row 1
    EXPECT_DOUBLE_EQ(table[1].channelArea, 100);
    EXPECT_EQ(table[1].routingNumber, 4);
    EXPECT_EQ(table[1].channelRow, 1);
    EXPECT_EQ(table[1].withdrawal, 0);
    shared.flowData[1] = 0.072f;
    d.FillRiverflowTable();
    EXPECT_NEAR(table[1].flowm3s, 2.0, 1e-5);
}
