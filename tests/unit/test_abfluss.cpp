// The routing model on a basin of two subbasins, 3 (share 0.4) and 5
// (share 0.6) of 100 km^2, with the runoff array filled by hand: the
// section and its list of routing descriptions, the start-up, the steps,
// the routed-discharge table with its efficiency tables, the observed
// discharges, and the codes of the faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/gridtable.h"
#include "routing/abfluss.h"
#include "testutil.h"

namespace {

// The channel of 3 into 5: k = 1 h (main channel and flood plains), 10 m
// wide, 650 m long, 100 km^2 (see routing_fixture.h: a translation of 2
// sub-steps of 15 minutes, no flood plains, travel time below 1 h).
const char kChannel[] = "(kh= 1 kv= 1 Bm= 10 Bv= 100 Tm= 5 Mm= 30 Mv= 10 I= 0.0004 L= 650 A= 100)";

// The section up to the list: switch, 60 minutes, the table limits and 4
// sub-steps, the statistics file, the observed file, one column
// descriptor (subbasin 5 in column 1), offset 0.
std::string Head(int switchValue = 1, const std::string& statistics = "qstat.txt 2001",
                 const std::string& descriptors = "1\n5 1  # outlet\n", int offset = 0) {
    return std::to_string(switchValue) + "    # switch\n60    # minutes\n10 10 1 4   # limits\n" +
           statistics + "\nobs.txt\n" + descriptors + std::to_string(offset) + "  # offset\n";
}

std::string TgFiveWithThree() {
    return "TG 5 (area = 100, factor = 1)\n  OL 3 " + std::string(kChannel) + "\n[end]\n";
}

class RoutingModel : public ::testing::Test {
protected:
    struct Release {
        void operator()(abflussmodellklasse* m) const {
            m->FreeMemory();
            delete m;
        }
    };

    void SetUp() override {
        zones[0].rel = 100;
        zones[1].zonenwert = 3;
        zones[1].rel = 0.4;
        zones[2].zonenwert = 5;
        zones[2].rel = 0.6;
        for (int r = 0; r < 2; ++r) runoffRows[r] = runoff[r];
    }

    // Writes the control file with "[output_interval]" (its third line the
    // unit of the routed discharges) and "[routing_model]", and builds the
    // model; returns its status.
    int Build(const std::string& section, int unit = 0, bool withRunoff = true,
              int tracerCount = 0) {
        const std::string text =
            "[output_interval]\n24\n0\n" + std::to_string(unit) + "\n\n[routing_model]\n" + section;
        SubmodelSettings s;
        s.statisticDescriptors = descriptors.data();
        s.statisticDescriptorCount = static_cast<int>(descriptors.size());
        s.moduleName = "routing_model";
        s.controlFile = dir.write("run.ctl", text);
        s.outputInterval = 24;
        s.outputList = &outputList;
        s.gridinfo = gridinfo.data();
        s.zoneIndex = zoneIndex;
        s.zoneTable = zones;
        s.zoneCount = 2;
        s.maxZoneCode = 5;
        s.ncols = 5;
        s.nrows = 4;
        s.nodata_value = -9999;
        s.cellsize = cellsize;
        s.date = ModelDate{0, 1, 1, 2000};  // the start date
        s.defaultOutputDirectory = dir.file("");
        s.runoffArray = withRunoff ? runoffRows : nullptr;
        s.tracerCount = tracerCount;
        int status = -1;
        model.reset(new abflussmodellklasse(status, out, s));
        return status;
    }

    // Start-up as the application does it.
    void Start() {
        model->SetDischargeInput(runoffRows);
        model->InitRouting();
        model->SetRiverflowTable(nullptr);
        model->SetReady(1);
    }
    // One hourly step of 1 January 2000.
    void Step(int hour) { model->RunTimeStep(hour, 1, 1, 2000); }
    void SetRunoff(float three, float five) {
        runoff[0][1] = three;
        runoff[0][2] = five;
    }
    // Ends the run and returns the routed-discharge table.
    std::string Finish() {
        model->FlushStatistics();
        model->FreeMemory();
        return ReadFileText(dir.file("qstat.txt"));
    }
    int CodeOfStart() {
        return CodeOf([&] {
            model->SetDischargeInput(runoffRows);
            model->InitRouting();
        });
    }

    TempDir dir;
    WorkingDirectory cwd{dir.path()};  // the waterlevel-discharge tables land here
    std::vector<GridTableEntry> gridinfo = std::vector<GridTableEntry>(kGridTableSize);
    std::vector<StatisticDescriptor> descriptors = std::vector<StatisticDescriptor>(100);
    std::vector<int> outputList{0};
    int zoneIndex[6] = {0, 0, 0, 1, 0, 2};
    ZoneRecord zones[3];
    float cellsize = 0;
    float runoff[2][4] = {};
    float* runoffRows[2] = {};
    std::ostringstream out;
    std::unique_ptr<abflussmodellklasse, Release> model;
};

// The line of a table that begins with `label`.
std::string LineOf(const std::string& text, const std::string& label) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, label.size(), label) == 0) return line;
    return "";
}

// Observations of the five hourly steps from 0:00 on 1 January 2000:
// 0.6 n + 0.8 + offset in step n.
std::string RisingObservations(double offset) {
    std::string rows;
    for (int n = 1; n <= 5; ++n) {
        char line[64];
        std::snprintf(line, sizeof line, "2000 1 1 %d %.7g\n", n - 1, 0.6 * n + 0.8 + offset);
        rows += line;
    }
    return rows;
}

}  // namespace

TEST_F(RoutingModel, SectionAndDescriptionsAreRead) {
    ASSERT_EQ(Build(Head() + TgFiveWithThree()), 0) << out.str();
    const std::string text = out.str();
    EXPECT_NE(text.find("number inbetween areas (routings)    : 1\n"
                        "number tributaries  total      (OL)  : 1\n"
                        " - flowing into another at the end   : 1\n"
                        " - flowing into another at the start : 0\n"
                        "so the total of routingchannels is   : 1\n"
                        "number of inflows              (ZL)  : 0\n"
                        "number of abstractions         (AL)  : 0\n"
                        "number reservoirs              (SP)  : 0\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("routing description 1\n"), std::string::npos);
    EXPECT_NE(text.find("error opening obs.txt\nRouting will be done without comparison to "
                        "observed discharge data!\n"),
              std::string::npos);
    EXPECT_FLOAT_EQ(model->minSpecificDischarge, 10);
    EXPECT_EQ(model->subIntervals, 4);
    EXPECT_EQ(model->statisticsCode, 2001);
    EXPECT_EQ(model->observedColumn[2], 1);
    EXPECT_EQ(model->observedColumn[1], 0);
    ASSERT_EQ(model->routings.size(), 1u);
    EXPECT_EQ(model->routings[0]->subbasinCode, 5);
    EXPECT_EQ(model->topology.tributaryList[1], 1);
    EXPECT_EQ(model->topology.tributaryList[2], 0);
    EXPECT_EQ(model->topology.downstreamPosition[1], 2);
    EXPECT_EQ(model->topology.routingNumber[2], 1);
    EXPECT_FLOAT_EQ(model->subbasinAreas.areaShare[2], 1.0f);  // its whole catchment
    EXPECT_NE(ReadFileText(dir.file("wq_table.001"))
                  .find("waterlevel-discharge-table for the channel of subbasin 3 to the outlet of "
                        "subbasin 5\n"),
              std::string::npos);
}

// With the switch 0 nothing after the time step is read.
TEST_F(RoutingModel, SwitchedOffReadsNothingMore) {
    ASSERT_EQ(Build("0\n60\n"), 0) << out.str();
    EXPECT_EQ(out.str(), "initializing module routing_model\n");
    model->SetDischargeInput(nullptr);
    model->InitRouting();
    Step(0);
    EXPECT_EQ(model->flow, nullptr);
}

TEST_F(RoutingModel, NegativeSwitchIsCode17) {
    EXPECT_EQ(Build(Head(-1) + TgFiveWithThree()), 17);
    EXPECT_NE(out.str().find("flow control parameter for routing_model is -1"), std::string::npos);
    EXPECT_EQ(out.str().find("routing description"), std::string::npos);
}

// Routing switched on while the soil model hands out no runoff is refused
// before anything is built on the soil zone set.
TEST_F(RoutingModel, NoRunoffArrayIsCode43BeforeTheDescriptions) {
    EXPECT_EQ(Build(Head() + TgFiveWithThree(), 0, false), 43);
    EXPECT_EQ(out.str(),
              "initializing module routing_model\n"
              "No valid discharges for discharge routing!\nYou have to run the model including "
              "at least precipitation interpolation and soil model\nif discharges are wished.\n");
    ASSERT_EQ(Build(Head() + TgFiveWithThree()), 0);
    EXPECT_EQ(CodeOf([&] { model->SetDischargeInput(nullptr); }), 43);
}

// 2 mm from subbasin 3 and 1 mm of local runoff in 5 in every step: after
// the warm-up the routed discharge of 5 is 0.6 * 1 + 0.4 * 2 = 1.4 mm from
// the first step on; subbasin 3, routed by no description, keeps its
// runoff. The table holds the means of each step (code 2001), the header's
// third line the catchment shares (5: its whole catchment).
TEST_F(RoutingModel, SteadyRunoffGivesTheSteadyRoutedDischargeInMm) {
    ASSERT_EQ(Build(Head() + TgFiveWithThree()), 0) << out.str();
    SetRunoff(2, 1);
    Start();
    EXPECT_NE(out.str().find("checking connection of internal inflows and abstractions\n"
                             "routing the initialization discharges (1 times)\n.\n"),
              std::string::npos)
        << out.str();
    for (int h = 0; h < 3; ++h) {
        Step(h);
        EXPECT_NEAR(model->flow[0][2], 1.4f, 1e-6) << h;
        EXPECT_FLOAT_EQ(model->flow[0][1], 2);
    }
    EXPECT_EQ(Finish(),
              "YY\tMM\tDD\tHH\t\"3\"\t\"5\"\n"
              "routed discharge [mm per subbasin] _submodel:routing_model\n"
              "--\t--\t--\t--\t0.4000000\t1.0000000\n"
              "2000\t 1\t 1\t 0\t2.00000\t1.40000\n"
              "2000\t 1\t 1\t 1\t2.00000\t1.40000\n"
              "2000\t 1\t 1\t 2\t2.00000\t1.40000\n");
}

// In m^3/s: 2 mm per hour over 0.4 of 100 km^2 is 2 * 100 * 0.4 *
// 16.6666667 / 60 = 22.22222; 1.4 mm over the whole catchment of 5 is
// 1.4 * 100 * 16.6666667 / 60 = 38.88889.
TEST_F(RoutingModel, RoutedDischargeInCubicMetresPerSecond) {
    ASSERT_EQ(Build(Head() + TgFiveWithThree(), 1), 0) << out.str();
    SetRunoff(2, 1);
    Start();
    Step(0);
    EXPECT_EQ(Finish(),
              "YY\tMM\tDD\tHH\t\"3\"\t\"5\"\n"
              "routed discharge [ m3 per sec ] _submodel:routing_model\n"
              "--\t--\t--\t--\t0.4000000\t1.0000000\n"
              "2000\t 1\t 1\t 0\t22.22222\t38.88889\n");
}

// A pulse of 8 mm in the runoff of 3 in the first step (all four sub-steps)
// travels half an hour and recedes from the storage (k = 1 h) of the
// channel. What enters in sub-steps 1 and 2 leaves in sub-steps 3 and 4 of
// the first step, 8 (1 - e^-1) = 5.0569645 each: 0.4 * 2 * 5.0569645 / 4 =
// 1.0113929 mm over the catchment of 5. In step 2 sub-steps 1 and 2 let out
// what entered in 3 and 4, sub-steps 3 and 4 e^-1 of their last outflow:
// 0.1 * 2 * 8 (1 - e^-1)(1 + e^-1) = 0.8 (1 - e^-2) * 2 = 1.3834636 mm.
TEST_F(RoutingModel, PulseTravelsThroughTheChannel) {
    ASSERT_EQ(Build(Head() + TgFiveWithThree()), 0) << out.str();
    SetRunoff(0, 0);
    Start();
    SetRunoff(8, 0);
    Step(0);
    EXPECT_NEAR(model->flow[0][2], 1.0113929f, 1e-6);
    SetRunoff(0, 0);
    Step(1);
    EXPECT_NEAR(model->flow[0][2], 1.3834636f, 1e-6);
}

// Five hourly steps whose routed discharge of 5 is 0.6 n + 0.8 (n = 1..5:
// the local runoff n, the steady 2 mm of 3), observed as they are. Shift 0
// pairs each step with its own observation: R-square 1. Shift +1 pairs
// step n with the observation of step n + 1 (four pairs, each 0.6 too
// low): error 4 * 0.36 / 3 = 0.48 against the variance of 2.0, 2.6, 3.2,
// 3.8 ((35.44 - 11.6^2 / 4) / 3 = 0.6): 0.2; shift -1 likewise. Shift 3
// has two pairs only: -9999. Subbasin 3 has no observed column.
TEST_F(RoutingModel, EfficiencyOfObservationsEqualToTheSimulation) {
    dir.write("obs.txt", "YYYY MM DD HH Q5\n" + RisingObservations(0));
    ASSERT_EQ(Build(Head() + TgFiveWithThree()), 0) << out.str();
    SetRunoff(2, 1);
    Start();
    for (int n = 1; n <= 5; ++n) {
        SetRunoff(2, static_cast<float>(n));
        Step(n - 1);
        EXPECT_NEAR(model->flow[0][2], 0.6f * n + 0.8f, 1e-6);
    }
    const std::string table = Finish();
    EXPECT_EQ(LineOf(table, "LIN. R-SQUARE"), "LIN. R-SQUARE\t0\t-9999.0000\t1.0000");
    EXPECT_EQ(LineOf(table, "LOG. R-SQUARE"), "LOG. R-SQUARE\t0\t-9999.0000\t1.0000");
    EXPECT_EQ(LineOf(table, "lin. R-square\t1\t"), "lin. R-square\t1\t-9999.0000\t0.2000");
    EXPECT_EQ(LineOf(table, "lin. R-square\t-1\t"), "lin. R-square\t-1\t-9999.0000\t0.2000");
    EXPECT_EQ(LineOf(table, "lin. R-square\t3\t"), "lin. R-square\t3\t-9999.0000\t-9999.0000");
    // The offset is constant: the coefficient-of-variation form takes it out.
    EXPECT_EQ(LineOf(table, "coeff.var.lin\t1\t"), "coeff.var.lin\t1\t-9999.0000\t1.0000");
}

// Observations 0.5 above the simulation 1.4, 2.0, 2.6, 3.2, 3.8: at shift 0
// the error 5 * 0.25 / 4 = 0.3125 against the variance 0.36 * 2.5 = 0.9 of
// the observations: 1 - 0.3125 / 0.9 = 0.6528; the coefficient of
// variation, which takes out the mean error, 1.
TEST_F(RoutingModel, EfficiencyOfObservationsWithAKnownOffset) {
    dir.write("obs.txt", RisingObservations(0.5));
    ASSERT_EQ(Build(Head() + TgFiveWithThree()), 0) << out.str();
    SetRunoff(2, 1);
    Start();
    for (int n = 1; n <= 5; ++n) {
        SetRunoff(2, static_cast<float>(n));
        Step(n - 1);
    }
    const std::string table = Finish();
    EXPECT_EQ(LineOf(table, "LIN. R-SQUARE"), "LIN. R-SQUARE\t0\t-9999.0000\t0.6528");
    EXPECT_EQ(LineOf(table, "COEFF.VAR.LIN"), "COEFF.VAR.LIN\t0\t-9999.0000\t1.0000");
}

// The goodness-of-fit sums start after the offset: with offset 3 of the
// five steps only two pairs reach shift 0, too few for a value.
TEST_F(RoutingModel, OffsetDelaysTheSums) {
    std::string rows;
    for (int n = 1; n <= 5; ++n) rows += "2000 1 1 " + std::to_string(n - 1) + " 1.5\n";
    dir.write("obs.txt", rows);
    ASSERT_EQ(Build(Head(1, "qstat.txt 2001", "1\n5 1\n", 3) + TgFiveWithThree()), 0);
    Start();
    for (int n = 1; n <= 5; ++n) Step(n - 1);
    EXPECT_EQ(model->rsquareLinear[10][6 * 2 + 0], 2);  // pairs compared at shift 0
    EXPECT_EQ(model->rsquareStepCount, 5);
}

// The ring around the start date: two rows before it (rows 8 and 9),
// the row of the start date (row 10), four after it; beyond the end of the
// file every row holds the missing marker. Each step moves it on: the
// step's own observation is always in row 10. When the file has run out,
// "end of discharge file reached!" is printed while the steps still have
// their own observation, then every step reports its missing date.
TEST_F(RoutingModel, ObservedRingAroundTheStepsOwnObservation) {
    dir.write("obs.txt",
              "99 12 31 22 0.7\n99 12 31 23 0.8\n"
              "2000 1 1 0 1\n2000 1 1 1 2\n2000 1 1 2 3\n2000 1 1 3 4\n2000 1 1 4 5\n");
    ASSERT_EQ(Build(Head() + TgFiveWithThree()), 0) << out.str();
    const float M = abflussmodellklasse::kNoObservation;
    const float expected[21] = {M, M, M, M, M, M, M, M, 0.7f, 0.8f, 1,
                                2, 3, 4, 5, M, M, M, M, M,    M};
    for (int r = 0; r < 21; ++r) EXPECT_FLOAT_EQ(model->observedRing[r][1], expected[r]) << r;
    EXPECT_EQ(model->observedEndCount, 6);
    Start();
    out.str("");
    for (int h = 0; h < 5; ++h) {
        Step(h);
        EXPECT_FLOAT_EQ(model->observedRing[9][1], static_cast<float>(h + 1)) << h;
    }
    EXPECT_FLOAT_EQ(model->observedRing[10][1], M);
    std::string text = out.str();
    int ends = 0;
    for (std::size_t at = text.find("end of discharge file reached!\n"); at != std::string::npos;
         at = text.find("end of discharge file reached!\n", at + 1))
        ++ends;
    EXPECT_EQ(ends, 4);
    EXPECT_EQ(text.find("not found"), std::string::npos);
    out.str("");
    Step(5);
    EXPECT_NE(out.str().find("observed runoff: actual date 1.1.2000 5h not found (end of "
                             "discharge file at 1.1.2000, 4h)\n"),
              std::string::npos)
        << out.str();
}

// An observed file without the start date: no step has an observation.
TEST_F(RoutingModel, ObservedFileWithoutTheStartDate) {
    dir.write("obs.txt", "1999 1 1 0 1\n1999 1 1 1 2\n");
    ASSERT_EQ(Build(Head() + TgFiveWithThree()), 0) << out.str();
    for (int r = 0; r < 21; ++r)
        EXPECT_FLOAT_EQ(model->observedRing[r][1], abflussmodellklasse::kNoObservation) << r;
    Start();
    out.str("");
    Step(0);
    EXPECT_NE(out.str().find("observed runoff: actual date 1.1.2000 0h not found (end of "
                             "discharge file at 1.1.1999, 1h)\n"),
              std::string::npos)
        << out.str();
    EXPECT_EQ(model->rsquareLinear[10][6 * 2], 0);
}

// A column descriptor beyond the columns of the observed file, or of a
// code that is no subbasin, compares nothing.
TEST_F(RoutingModel, ColumnDescriptorsThatNameNothing) {
    dir.write("obs.txt", "2000 1 1 0 1\n");
    ASSERT_EQ(Build(Head(1, "qstat.txt 2001", "2\n5 2\n4 1\n") + TgFiveWithThree()), 0);
    EXPECT_EQ(model->observedColumn[2], 0);
    EXPECT_NE(out.str().find("column descriptor 2: there is no subbasin with code 4"),
              std::string::npos);
}

// Without any description the routed discharge of every subbasin is its
// runoff; the warm-up still makes one pass.
TEST_F(RoutingModel, NoDescriptionPassesTheRunoffOn) {
    ASSERT_EQ(Build(Head() + "[end]\n"), 0) << out.str();
    SetRunoff(1.25f, 0.5f);
    Start();
    EXPECT_NE(out.str().find("routing the initialization discharges (1 times)\n.\n"),
              std::string::npos);
    Step(0);
    EXPECT_FLOAT_EQ(model->flow[0][1], 1.25f);
    EXPECT_FLOAT_EQ(model->flow[0][2], 0.5f);
}

// Words such as TOTAL or SPILL.txt are no keywords: neither the
// description nor the line after the list counts them.
TEST_F(RoutingModel, KeywordsAreWholeWords) {
    const std::string list =
        "TG 5 (area = 100, factor = 1) TOTAL of the basin, see SPILL.txt\n"
        "  OL 3 " +
        std::string(kChannel) + "\nTOTAL runoff ends the list\n";
    ASSERT_EQ(Build(Head() + list), 0) << out.str();
    EXPECT_NE(out.str().find("number of abstractions         (AL)  : 0\n"
                             "number reservoirs              (SP)  : 0\n"),
              std::string::npos);
    EXPECT_EQ(model->routings.size(), 1u);
}

// A reservoir whose table releases nothing stores all its inflow: 1 mm per
// hour over the 60 km^2 of 5 is 1 * 60 * 16.6666667 / 60 = 16.6666667
// m^3/s (16.666666 as a float), 60000 m^3 per hour in six digits; from
// 1000 m^3 the volume grows to 61000 and 121000 m^3. The warm-up passes
// leave the volume alone; no lake: W, A and the lake terms are 0.
TEST_F(RoutingModel, ReservoirStoresItsInflowAndWritesItsTable) {
    const std::string list =
        "TG 5 (area = 60, factor = 1)\n  SP 1 (file = res1.txt V0 = 1000 C0 = 0)\n[end]\n"
        "[abstraction_rule_reservoir_1]\n2\n0 0\n1e8 0\n";
    ASSERT_EQ(Build(Head() + list), 0) << out.str();
    SetRunoff(0, 1);
    Start();
    EXPECT_DOUBLE_EQ(model->routings[0]->reservoirs[1].state[0], 1000);
    Step(0);
    EXPECT_FLOAT_EQ(model->flow[0][2], 0);
    Step(1);
    Finish();
    const std::string columns =
        "YY\tMM\tDD\tHH\tW[m]\tA[m2]\tV[m3]\tQin[m3]\tQin[mm]\tQin[m3s]\tQout[m3]\tQout[mm]"
        "\tQout[m3s]\tIrrig[m3]\tIrrig[mm]\tIrrig[m3s]\tQGW[m3]\tQGW[mm]\tQGW[m3s]\tETR[m3]"
        "\tETR[mm]\tETR[m3s]\tPREC[m3]\tPREC[mm]\tPREC[m3s]\tdV[m3]\tdV[mm]\tdV[m3s]\tAbstr["
        "m3]\tAbstr[mm]\tAbstr[m3s]\tErr[m3]\tErr[mm]\tErr[m3s]";
    // Qout[m3s] and the 21 values of the seven terms behind it.
    std::string zeros;
    for (int i = 0; i < 22; ++i) zeros += "\t0";
    zeros += "\n";
    EXPECT_EQ(ReadFileText(dir.file("res1.txt")),
              columns + "\nreservoir_1\n" + columns + "\n" +
                  "2000\t 1\t 1\t 0\t0\t0\t61000\t60000\t0\t16.6667\t0\t0" + zeros +
                  "2000\t 1\t 1\t 1\t0\t0\t121000\t60000\t0\t16.6667\t0\t0" + zeros);
}

// A reservoir with a linear rule releases what flows in once it is full:
// the table 0 -> 0, 1e5 m^3 -> 100 m^3/s starts at 1e5 / 100 = 1000 s, far
// below the hour, so after a few hours of a constant inflow of 16.6666667
// m^3/s the outflow equals the inflow: 1 mm over the 60 km^2 of 5.
TEST_F(RoutingModel, ReservoirPassesItsInflowOnAtEquilibrium) {
    const std::string list =
        "TG 5 (area = 60, factor = 1) SP 1 (file = res1.txt V0 = 0 C0 = 0 dTmin = 900)\n[end]\n"
        "[abstraction_rule_reservoir_1]\n2\n0 0\n1e5 100\n";
    ASSERT_EQ(Build(Head() + list), 0) << out.str();
    SetRunoff(0, 1);
    Start();
    for (int h = 0; h < 12; ++h) Step(h);
    EXPECT_NEAR(model->flow[0][2], 1.0f, 1e-5);
    // The stored volume of a release of Q is Q x 1000 s.
    EXPECT_NEAR(model->routings[0]->reservoirs[1].state[0], 16666.6667, 0.1);
}

TEST_F(RoutingModel, FaultsOfReservoirsAndTheirCodes) {
    const std::string rule = "[abstraction_rule_reservoir_1]\n2\n0 0\n1e8 0\n";
    struct Case {
        std::string entries;
        std::string sections;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {"SP 1 (file = r.txt V0 = 0 C0 = 0)", "", 34,
         "section [abstraction_rule_reservoir_1] not found in control file\n"},
        {"SP 1 (file = r.txt V0 = 0 C0 = 0)", "[abstraction_rule_reservoir_1]\n1\n0 0\n", 39,
         "the release table [abstraction_rule_reservoir_1] has 1 row(s); it needs at least "
         "two\n"},
        {"SP 1 (file = r.txt V0 = 0 C0 = 0)", "[abstraction_rule_reservoir_1]\n2\n5 0\n1 1\n", 39,
         "the volume of row 2 of the release table [abstraction_rule_reservoir_1] lies below the "
         "volume of the row before\n"},
        {"SP 1 (file = r.txt V0 = 0 C0 = 0)", "[abstraction_rule_reservoir_1]\n2\n0 0\n", 39,
         "section [abstraction_rule_reservoir_1] ends before its row 2\n"},
        {"SP 1 (file = r.txt V0 = 0 C0 = 0)", "[abstraction_rule_reservoir_1]\n2\n0 0\n1e8 x\n", 39,
         "row 2 of section [abstraction_rule_reservoir_1] needs 2 numbers: 1e8 x\n"},
        {"AL 1 = intern_with_rule", "", 34,
         "section [abstraction_rule_abstraction_1] not found in control file\n"},
        // Its keys are the entry's own: SP 2's V0 is not taken.
        {"SP 1 (file = r.txt C0 = 0) SP 2 (file = s.txt V0 = 5 C0 = 0)", rule, 35,
         "for reservoir 1: no \"V0 =\" found!\n"},
        // 1e-6 s would split the hour into 3.6e9 sub-steps.
        {"SP 1 (file = r.txt V0 = 0 C0 = 0 dTmin = 1e-6)", rule, 17,
         "for reservoir 1 (subbasin 5): dTmin = 1e-06 s splits a time step of 60 min into more "
         "than 1000000 sub-steps\n"},
    };
    for (const Case& c : cases) {
        out.str("");
        EXPECT_EQ(
            Build(Head() + "TG 5 (area = 60, factor = 1) " + c.entries + "\n[end]\n" + c.sections),
            c.code)
            << c.entries;
        EXPECT_NE(out.str().find(c.message), std::string::npos) << c.entries << "\n" << out.str();
    }
}

// An output table is never created over an input of the run: here the
// control file itself.
TEST_F(RoutingModel, OutputTableNamedLikeAnInputFileIsRefused) {
    const std::string list =
        "TG 5 (area = 60, factor = 1) SP 1 (file = run.ctl V0 = 0 C0 = 0)\n"
        "[end]\n[abstraction_rule_reservoir_1]\n2\n0 0\n1e8 0\n";
    EXPECT_EQ(Build(Head() + list), 37);
    EXPECT_NE(out.str().find("the output table " + dir.file("run.ctl") +
                             " of reservoir 1 is an input file of the run (" + dir.file("run.ctl") +
                             "); give the table another name\n"),
              std::string::npos)
        << out.str();
    EXPECT_NE(ReadFileText(dir.file("run.ctl")).find("[routing_model]"), std::string::npos);
}

// Abstractions of subbasin 3 (its description first, TG area 50 adjusted
// to the 40 km^2 of the zone grid) with the internal inflow ZL 1 of 5 on
// the fixture's channel of 100 km^2. Runoff 6 mm in 3, none in 5.
// - "intern" 22.2222222 m^3/s residual flow, 0.5, maximum 111.111111 m^3/s
//   converted with 40 km^2: x 0.06 x 60 / 40 gives 2 mm and 10 mm; of Q = 6
//   it takes (6 - 2) x 0.5 = 2 mm (with the 50 km^2 as read it would be
//   (6 - 1.6) x 0.5 = 2.2). 3 keeps 4 mm; the inflow receives 2 x 40 x
//   16.6666667 / 60 = 22.2222 m^3/s, which its row turns into 22.2222 x
//   0.06 x 60 / 100 = 0.8 mm over its 100 km^2.
// - "intern_with_rule", table 0 -> 0, 1000 -> 500 m^3/s: Q = 6 mm is 6 x 40
//   x 16.6666667 / 60 = 66.6667 m^3/s, the table gives 33.3333 m^3/s = 3 mm;
//   a cap of 0 m^3/s leaves the linked element nothing, a cap of 1e6 all 3
//   mm, and without a "TargetCap" line there is no cap.
TEST_F(RoutingModel, InternalAbstractionsFeedTheirInflow) {
    const std::string rule = "[abstraction_rule_abstraction_1]\n2\n0 0\n1000 500\n";
    struct Case {
        std::string entry;
        std::string sections;
        float kept;      // mm in 3
        float received;  // mm at the inflow
    };
    const Case cases[] = {
        {"AL 1 = intern 22.2222222 0.5 111.111111 m3/s", "", 4, 0.8f},
        {"AL 1 = intern 2 0.5 10 mm", "", 4, 0.8f},
        {"AL 1 = intern_with_rule", rule + "TargetCap = 0\n", 6, 0},
        {"AL 1 = intern_with_rule", rule + "TargetCap = 1e6\n", 3, 1.2f},
        {"AL 1 = intern_with_rule", rule + "[end_of_rules]\n", 3, 1.2f},
    };
    for (const Case& c : cases) {
        out.str("");
        const std::string list = "TG 3 (area = 50, factor = 1) " + c.entry +
                                 "\nTG 5 (area = 60, factor = 1) ZL 1 = intern " +
                                 std::string(kChannel) + "\n[end]\n" + c.sections;
        ASSERT_EQ(Build(Head() + list), 0) << c.entry << "\n" << out.str();
        SetRunoff(6, 0);
        Start();
        Step(0);
        EXPECT_NEAR(model->flow[0][1], c.kept, 1e-5) << c.entry;
        EXPECT_NEAR(model->flow[0][3], c.received, 1e-5) << c.entry;
        Finish();
    }
}

// The modes that take water out of the basin write it to their tables in
// m^3/s: 2 mm and 10 mm of Q = 6 and 30 over 40 km^2 are 22.2222 and
// 111.111 m^3/s. "from_file" reads the row of each step: 11.1111111 m^3/s
// is 1 mm, 100 m^3/s (9 mm) is limited to the 6 mm there are.
TEST_F(RoutingModel, ExternalAbstractionsWriteTheirTables) {
    dir.write("q.txt", "date Q\n2000 1 1 0 11.1111111\n2000 1 1 1 100\n");
    struct Case {
        std::string entry;
        float runoff[2];
        float kept[2];
        std::string rows;
    };
    const Case cases[] = {
        {"AL 1 = extern al1.txt 2 0.5 10 mm",
         {6, 30},
         {4, 20},
         "2000\t 1\t 1\t 0\t22.2222\n2000\t 1\t 1\t 1\t111.111\n"},
        {"AL 1 = from_file input_file = q.txt column = 0 output_file = al1.txt",
         {6, 6},
         {5, 0},
         "2000\t 1\t 1\t 0\t11.1111\n2000\t 1\t 1\t 1\t66.6667\n"},
        {"AL 1 = extern_with_rule al1.txt",
         {6, 6},
         {3, 3},
         "2000\t 1\t 1\t 0\t33.3333\n2000\t 1\t 1\t 1\t33.3333\n"},
    };
    for (const Case& c : cases) {
        out.str("");
        const std::string list = "TG 3 (area = 40, factor = 1) " + c.entry +
                                 "\n[end]\n[abstraction_rule_abstraction_1]\n2\n0 0\n1000 "
                                 "500\nTargetCap = 0\n";
        ASSERT_EQ(Build(Head() + list), 0) << c.entry << "\n" << out.str();
        Start();
        for (int h = 0; h < 2; ++h) {
            SetRunoff(c.runoff[h], 0);
            Step(h);
            EXPECT_NEAR(model->flow[0][1], c.kept[h], 1e-5) << c.entry << " " << h;
        }
        Finish();
        EXPECT_EQ(ReadFileText(dir.file("al1.txt")),
                  "abstraction_1\nYY\tMM\tDD\tHH\tm^3/s\nYY\tMM\tDD\tHH\t----------\n" + c.rows)
            << c.entry;
    }
}

// A dated input table is read row by row with the step's date: a row of
// another date is 36, the end of the table 35 (no last row repeated).
TEST_F(RoutingModel, AbstractionInputTableFollowsTheSteps) {
    const std::string list =
        "TG 3 (area = 40, factor = 1) AL 1 = from_file input_file = q.txt column = 0 "
        "output_file = al1.txt\n[end]\n";
    dir.write("q.txt", "date Q\n2000 1 1 0 1\n2000 1 1 2 1\n");
    ASSERT_EQ(Build(Head() + list), 0) << out.str();
    Start();
    Step(0);
    EXPECT_EQ(CodeOf([&] { Step(1); }), 36);
    dir.write("q.txt", "date Q\n2000 1 1 0 1\n");
    ASSERT_EQ(Build(Head() + list), 0) << out.str();
    Start();
    Step(0);
    out.str("");
    EXPECT_EQ(CodeOf([&] { Step(1); }), 35);
    EXPECT_NE(out.str().find("reached end of file!"), std::string::npos) << out.str();
    // A column the table does not have, and a start date it does not hold.
    dir.write("q.txt", "date Q\n1999 1 1 0 1\n");
    EXPECT_EQ(Build(Head() + list), 38);
    EXPECT_EQ(Build(Head() + "TG 3 (area = 40, factor = 1) AL 1 = from_file input_file = q.txt "
                             "column = 1 output_file = al1.txt\n[end]\n"),
              38);
    EXPECT_EQ(Build(Head() + "TG 3 (area = 40, factor = 1) AL 1 = from_file input_file = "
                             "missing.txt column = 0 output_file = al1.txt\n[end]\n"),
              37);
}

// The routing part of the storage content file of 3 into 5 with a
// reservoir, after the start-up: the channel (k = 0.01 h: the storages
// pass their inflow on) carries 2 mm everywhere, its 4 + 2 buffer entries
// and the tail of 4 hold 2, its translation ended at entry 4 + 2 = 6, and
// the reservoir keeps its 1000 m^3 and releases nothing: 5 routes 0 m^3/s.
TEST_F(RoutingModel, StorageContentFileText) {
    const std::string fast =
        "(kh= 0.01 kv= 0.01 Bm= 10 Bv= 100 Tm= 5 Mm= 30 Mv= 10 I= 0.0004 L= 650 A= 100)";
    const std::string list = "TG 5 (area = 100, factor = 1) OL 3 " + fast +
                             " SP 1 (file = res1.txt V0 = 1000 C0 = 0)\n[end]\n"
                             "[abstraction_rule_reservoir_1]\n2\n0 0\n1e8 0\n";
    ASSERT_EQ(Build(Head() + list), 0) << out.str();
    SetRunoff(2, 0);
    Start();
    const std::string name = "state.txt";
    model->ReadStorageContent(&name, 0);
    model->FreeMemory();
    EXPECT_EQ(ReadFileText(dir.file("state.txt")),
              "[routing_model]\n5 (routing subbasin with tributaries 3\n"
              "0 1 (tracer/flow index and tributary subbasin)\n2 2 2 2 2 2 2 2 2 2 \n\n"
              "2 2 2 2  (wqtab[local tributary 1].Qaus[subchannel 1][1..4])\n"
              "0 (wqtab[local tributary 1].qvzuq[subchannel 1])\n"
              "6 (wqtab[local tributary 1].lastWritten[subchannel 1])\n"
              "1 (number of reservoirs)\n1000  (reservoir 1)\n"
              "0 (routed outflow in m3/s)\n\n\n\n");
}

// A run of 2n steps and a run of n steps continued for n steps from its
// storage content file route to the same bit: one channel row, one
// inflow and one reservoir, with runoff that changes from step to step.
TEST_F(RoutingModel, WarmStartContinuesTheRoutingExactly) {
    // A table over 1..200 l/s/km^2 on a channel of 5 km: the translation
    // changes with the discharge, so the end of each translation matters.
    const std::string channel =
        "(kh= 1 kv= 2 Bm= 10 Bv= 100 Tm= 0.5 Mm= 30 Mv= 10 I= 0.0004 L= 5000 A= 100)";
    std::string head = Head();
    head.replace(head.find("10 10 1 4"), 9, "1 200 20 4");
    const std::string list = "TG 5 (area = 100, factor = 1) OL 3 " + channel +
                             " ZL 1 = constant 1.5 " + channel +
                             " SP 1 (file = res1.txt V0 = 20000 C0 = 0 dTmin = 600)\n[end]\n"
                             "[abstraction_rule_reservoir_1]\n3\n0 0\n50000 10\n1e6 400\n";
    const int n = 5;
    auto runoffOf = [](int h) { return 0.004f + 0.1537f * static_cast<float>((h * 7) % 5) / 3.0f; };
    struct Outputs {
        std::vector<float> routed;
        std::vector<double> volume;
        std::vector<std::string> rows;
    };
    std::vector<int> translationEnds;
    auto run = [&](int first, int last, int readCode, Outputs& o) {
        ASSERT_EQ(Build(head + list), 0) << out.str();
        SetRunoff(runoffOf(first), 0.2f);
        model->SetDischargeInput(runoffRows);
        model->InitRouting();
        model->SetRiverflowTable(nullptr);
        const std::string name = "state.txt";
        model->ReadStorageContent(&name, readCode);
        model->SetReady(1);
        for (int h = first; h < last; ++h) {
            SetRunoff(runoffOf(h), 0.2f + 0.1f * static_cast<float>(h));
            Step(h);
            o.routed.push_back(model->flow[0][2]);
            o.volume.push_back(model->routings[0]->reservoirs[1].state[0]);
            translationEnds.push_back(model->routings[0]->wqtab[1].lastWritten[1]);
        }
        const std::string table = Finish();
        std::istringstream lines(table + ReadFileText(dir.file("res1.txt")));
        std::string line;
        while (std::getline(lines, line))
            if (line.rfind("2000", 0) == 0) o.rows.push_back(line);
    };
    Outputs whole, first, continued;
    run(0, 2 * n, 0, whole);
    run(0, n, 0, first);
    run(n, 2 * n, 1, continued);
    ASSERT_EQ(whole.routed.size(), static_cast<std::size_t>(2 * n));
    ASSERT_EQ(continued.routed.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(continued.routed[i], whole.routed[n + i]) << i;
        EXPECT_EQ(continued.volume[i], whole.volume[n + i]) << i;
        EXPECT_EQ(first.routed[i], whole.routed[i]) << i;
    }
    // The routed-discharge table and the reservoir table, row by row.
    ASSERT_EQ(whole.rows.size(), static_cast<std::size_t>(4 * n));
    ASSERT_EQ(continued.rows.size(), static_cast<std::size_t>(2 * n));
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(continued.rows[i], whole.rows[n + i]);
        EXPECT_EQ(continued.rows[n + i], whole.rows[3 * n + i]);
    }
    // The test compares a state that changes: the reservoir's volume and
    // the translation's end.
    EXPECT_NE(whole.volume[n], whole.volume[2 * n - 1]);
    EXPECT_NE(*std::min_element(translationEnds.begin(), translationEnds.end()),
              *std::max_element(translationEnds.begin(), translationEnds.end()));
}

// The same with internal abstractions: 3 takes water for the inflow ZL 1
// of 5. With 5 routed first it routes in each step what the abstraction
// left in the step before; with 5 routed after 3 the capped rule reads its
// routed outflow of the step before (0.5 mm over 60 km^2 are 8.3 m^3/s of
// local runoff, with the canal's water above or near the cap of 10 m^3/s).
TEST_F(RoutingModel, WarmStartContinuesInternalAbstractionsExactly) {
    const std::string inflow =
        "TG 5 (area = 60, factor = 1) ZL 1 = intern " + std::string(kChannel) + "\n";
    const std::string rule = "[abstraction_rule_abstraction_1]\n2\n0 0\n1000 800\nTargetCap = 10\n";
    const std::string lists[] = {
        inflow + "TG 3 (area = 40, factor = 1) AL 1 = intern 0.5 0.4 3 mm\n[end]\n",
        "TG 3 (area = 40, factor = 1) AL 1 = intern_with_rule\n" + inflow + "[end]\n" + rule,
    };
    const int n = 4;
    for (const std::string& list : lists) {
        auto run = [&](int first, int last, int readCode) {
            std::vector<float> routed;
            EXPECT_EQ(Build(Head() + list), 0) << out.str();
            SetRunoff(1, 0.5f);
            model->SetDischargeInput(runoffRows);
            model->InitRouting();
            const std::string name = "state.txt";
            model->ReadStorageContent(&name, readCode);
            model->SetReady(1);
            for (int h = first; h < last; ++h) {
                SetRunoff(0.5f + 0.37f * static_cast<float>((h * 3) % 4), 0.5f);
                Step(h);
                for (int p = 1; p <= 3; ++p) routed.push_back(model->flow[0][p]);
            }
            Finish();
            return routed;
        };
        const std::vector<float> whole = run(0, 2 * n, 0);
        run(0, n, 0);
        const std::vector<float> continued = run(n, 2 * n, 1);
        ASSERT_EQ(continued.size(), static_cast<std::size_t>(3 * n));
        for (std::size_t i = 0; i < continued.size(); ++i)
            EXPECT_EQ(continued[i], whole[3 * n + i]) << list << i;
        // The abstraction takes different amounts from step to step.
        EXPECT_NE(whole[3 * n + 2], whole[3 * n + 5]) << list;
    }
}

TEST_F(RoutingModel, StorageContentThatDoesNotFitIsCode71) {
    const std::string list =
        "TG 5 (area = 100, factor = 1) OL 3 " + std::string(kChannel) + "\n[end]\n";
    const std::string name = "state.txt";
    auto codeOfReading = [&](const std::string& text, int readCode = 1) {
        dir.write("state.txt", text);
        EXPECT_EQ(Build(Head() + list), 0) << out.str();
        model->SetDischargeInput(runoffRows);
        model->InitRouting();
        out.str("");
        return CodeOf([&] { model->ReadStorageContent(&name, readCode); });
    };
    const std::string buffer =
        "0 1 (tracer/flow index and tributary subbasin)\n1 1 1 1 1 1 "
        "1 1 1 1\n";
    const std::string channel =
        "1 1 1 1  (wqtab[local tributary 1].Qaus[subchannel 1][1..4])\n"
        "0 (wqtab[local tributary 1].qvzuq[subchannel 1])\n";
    const std::string tail = "0 (number of reservoirs)\n\n\n\n";
    // A file of the soil part only, codes 0, 2 and 4 read nothing.
    EXPECT_EQ(codeOfReading("[soil_model]\n"), 71);
    EXPECT_NE(out.str().find("error looking for the section routing_model in state.txt\n"),
              std::string::npos);
    for (int code : {0, 2, 4}) EXPECT_EQ(codeOfReading("[soil_model]\n", code), 0);
    EXPECT_EQ(codeOfReading("[routing_model]\n4 (routing subbasin\n"), 71);
    EXPECT_NE(out.str().find("error reading subbasin code in file state.txt (position 1)\n"),
              std::string::npos);
    EXPECT_EQ(codeOfReading("[routing_model]\n5 (x\n0 2 (t)\n"), 71);
    EXPECT_NE(out.str().find("error reading tributary index in file state.txt (position 2)\n"),
              std::string::npos);
    EXPECT_EQ(codeOfReading("[routing_model]\n5 (x\n" + buffer + channel + "1 (number)\n"), 71);
    // Counter 1, + 1 for the buffer header, + 2 for the sub-channel; the
    // count line is the one after it.
    EXPECT_NE(out.str().find("error reading reservoir code in file state.txt (position 5)\n"),
              std::string::npos);
    // Three sub-steps stored for four: the label comes too early.
    EXPECT_EQ(codeOfReading("[routing_model]\n5 (x\n" + buffer +
                            "1 1 1 (wqtab[local tributary 1].Qaus[subchannel 1][1..3])\n" +
                            "0 (q)\n" + tail),
              71);
    // A file without the translation ends reads (the warm-up's stay).
    EXPECT_EQ(codeOfReading("[routing_model]\n5 (x\n" + buffer + channel + tail), 0);
    EXPECT_FLOAT_EQ(model->delayBuffers[0][1][10], 1);
    EXPECT_EQ(model->routings[0]->wqtab[1].lastWritten[1], 6);
    dir.write("state.txt", "");
    std::remove(dir.file("state.txt").c_str());
    EXPECT_EQ(Build(Head() + list), 0);
    model->SetDischargeInput(runoffRows);
    model->InitRouting();
    EXPECT_EQ(CodeOf([&] { model->ReadStorageContent(&name, 1); }), 61);
}

// A storage content file that cannot be written ends the run with 61 once
// the other outputs are written, never as a success.
TEST_F(RoutingModel, StateThatCannotBeWrittenIsCode61) {
    ASSERT_EQ(Build(Head() + TgFiveWithThree()), 0) << out.str();
    Start();
    const std::string name = "no/such/directory/state.txt";
    model->ReadStorageContent(&name, 0);
    Step(0);
    out.str("");
    model->FlushStatistics();
    model->FreeMemory();
    EXPECT_EQ(model->releaseError, 61);
    EXPECT_NE(out.str().find("couldn\xb4t open file \"" + dir.file("") + name + "\""),
              std::string::npos)
        << out.str();
    EXPECT_NE(ReadFileText(dir.file("qstat.txt")).find("2000\t 1\t 1\t 0"), std::string::npos);
}

// A grid of the 4 x 5 cells of the fixture in the grid table, 1-based,
// every cell `value`.
struct TableGrid {
    std::vector<std::vector<float>> cells =
        std::vector<std::vector<float>>(5, std::vector<float>(6, 0));
    std::vector<float*> rows;
    TableGrid(std::vector<GridTableEntry>& table, int position, const std::string& name,
              float value) {
        for (auto& r : cells) std::fill(r.begin(), r.end(), value);
        for (auto& r : cells) rows.push_back(r.data());
        table[static_cast<std::size_t>(position)].internalName = name;
        table[static_cast<std::size_t>(position)].data = rows.data();
    }
    float& operator()(int r, int c) {
        return cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
    }
};

// The grids a lake needs, all cells in subbasin `zone` at `ground` m
// with no lake, no water and no fluxes.
struct LakeFixtureGrids {
    TableGrid codes, maxPonding, ponding, zones, elevation, transpiration, precipitation;
    LakeFixtureGrids(std::vector<GridTableEntry>& t, float zone, float ground)
        : codes(t, 1, "lake_codes", 0),
          maxPonding(t, 2, "max_ponding_storage", 0),
          ponding(t, 3, "ponding_storage", 0),
          zones(t, 4, "zonegrid_soilmodel", zone),
          elevation(t, 5, "[elevation_model]", ground),
          transpiration(t, 6, "real_transpiration1", 0),
          precipitation(t, 7, "precipitation", 0) {}
};

// Lake 1 of subbasin 5 on four cells of 10 m (100 m^2 each) of ground 100,
// 100.5, 101 and 101.5 m, each holding up to the common top of 102 m
// (2000, 1500, 1000, 500 mm of ponding). A fifth cell with code 1 lies
// outside the basin and is no lake cell. The table falls from 102 m in
// steps of 0.01 m to the lowest ground: 201 rows; at 102 m it holds 100 x
// (2 + 1.5 + 1 + 0.5) = 500 m^3, at 101.99 m 100 x 4.96 = 496 m^3. The
// initial 150 m^3 stand at 101 m: 1000 mm on the lowest cell, 500 on the
// next, none on the two higher ones. A step with 1e-4 mm over the 60
// km^2 of 5 brings 6 m^3 (1e-4 x 60 x 16.6666667 / 60 m^3/s for 3600 s)
// and releases nothing: 156 m^3 stand at 101.02 m (100 x (1.02 + 0.52 +
// 0.02) = 156), on a flooded area of 200 m^2 at the start of the step.
TEST_F(RoutingModel, LakeOnItsCellsWithItsLevelVolumeTable) {
    cellsize = 10;
    LakeFixtureGrids g(gridinfo, 3, 200);
    TableGrid &codes = g.codes, &maxPonding = g.maxPonding, &ponding = g.ponding,
              &zoneGrid = g.zones, &elevation = g.elevation;
    const float ground[4] = {100, 100.5f, 101, 101.5f};
    for (int k = 0; k < 4; ++k) {
        codes(2, k + 1) = 1;
        zoneGrid(2, k + 1) = 5;
        elevation(2, k + 1) = ground[k];
        maxPonding(2, k + 1) = (102 - ground[k]) * 1000;
    }
    codes(4, 5) = 1;
    zoneGrid(4, 5) = -9999;
    const std::string list =
        "TG 5 (area = 60, factor = 1) SP 1 (file = lake1.txt V0 = 150 C0 = 0)\n[end]\n"
        "[abstraction_rule_reservoir_1]\n2\n0 0\n1000 0\n"
        "[lake_model]\n1\n0\n0\n0\n0\n";
    ASSERT_EQ(Build(Head() + list), 0) << out.str();
    EXPECT_FLOAT_EQ(ponding(2, 1), 1000);
    EXPECT_NEAR(ponding(2, 2), 500, 1e-3);
    EXPECT_FLOAT_EQ(ponding(2, 3), 0);
    EXPECT_FLOAT_EQ(ponding(2, 4), 0);
    const std::string table = ReadFileText(dir.file("W_V_Table_01.dat"));
    EXPECT_EQ(
        table.substr(0, table.find("101.98")),
        "waterlevel-volume-table lake 1\nLevel[m a.s.l.]\tVolume[m^3]\n102\t500\n101.99\t496\n");
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 2 + 201);
    EXPECT_NE(table.find("\n101\t150\n"), std::string::npos);
    EXPECT_EQ(table.substr(table.size() - 7), "\n100\t0\n");

    SetRunoff(0, 1e-4f);
    Start();
    Step(0);
    const SP_class& lake = model->routings[0]->reservoirs[1];
    EXPECT_NEAR(lake.state[0], 156, 1e-3);
    EXPECT_NEAR(ponding(2, 1), 1020, 1e-2);
    EXPECT_NEAR(ponding(2, 3), 20, 1e-2);
    EXPECT_FLOAT_EQ(ponding(2, 4), 0);
    // A stored volume of 150 m^3 lies on the cells once it is read.
    dir.write("state.txt",
              "[routing_model]\n5 (routing subbasin with tributaries\n"
              "1 (number of reservoirs)\n150 (reservoir 1)\n\n\n\n");
    const std::string name = "state.txt";
    model->ReadStorageContent(&name, 1);
    EXPECT_DOUBLE_EQ(lake.state[0], 150);
    EXPECT_NEAR(ponding(2, 1), 1000, 1e-2);
    EXPECT_NEAR(ponding(2, 2), 500, 1e-2);
    EXPECT_FLOAT_EQ(ponding(2, 3), 0);
    Finish();
    const std::string rows = ReadFileText(dir.file("lake1.txt"));
    EXPECT_NE(rows.find("\n2000\t 1\t 1\t 0\t101.02\t200\t156\t6\t30\t"), std::string::npos)
        << rows;
}

TEST_F(RoutingModel, LakeFaultsAndTheirCodes) {
    cellsize = 10;
    LakeFixtureGrids g(gridinfo, 5, 100);
    TableGrid &codes = g.codes, &zoneGrid = g.zones, &elevation = g.elevation;
    const std::string list =
        "TG 5 (area = 60, factor = 1) SP 1 (file = lake1.txt V0 = 0 C0 = 0)\n[end]\n"
        "[abstraction_rule_reservoir_1]\n2\n0 0\n1000 0\n"
        "[lake_model]\n1\n0\n0\n0\n0\n";
    // No cell carries lake 1.
    EXPECT_EQ(Build(Head() + list), 226);
    EXPECT_NE(out.str().find("Lake 1 of subbasin 5 has no cell in the grid lake_codes within the "
                             "basin\n"),
              std::string::npos);
    codes(1, 1) = codes(1, 2) = 1;
    elevation(1, 2) = 100.5f;
    EXPECT_EQ(Build(Head() + list), 213);
    EXPECT_NE(out.str().find("Value at row 1, col 2 is 100.5\nbut first value of dhm for this lake "
                             "was 100\n"),
              std::string::npos);
    elevation(1, 2) = 100;
    zoneGrid(1, 2) = 3;
    EXPECT_EQ(Build(Head() + list), 224);
    EXPECT_NE(out.str().find(" Lake 1 must be located completely within subbasin 5.\n"),
              std::string::npos);
}

TEST_F(RoutingModel, FaultsOfTheListAndTheirCodes) {
    const std::string ol = std::string(kChannel) + "\n";
    struct Case {
        std::string list;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {"", 35, "error reading a routing description from control file! (eof reached).\n"},
        {"TG 5 (area = 100, factor = 1)\n", 38,
         "error reading a routing description from control file! (eof reached).\n"},
        {"TG 4 (area = 100, factor = 1)\n[end]\n", 41, "there is no subbasin with code 4\n"},
        {"TG 5 (area = 100, factor = 1) OL 7 " + ol + "[end]\n", 41,
         "there cant be a tributary with code 7 for no subbasin (according to zones)\n"},
        {"TG 5 (area = 100, factor = 1) OL 5 " + ol + "[end]\n", 41,
         "subbasin 5: code of tributary 1 (5) is equal to subbasin code!\nIt is not allowed to "
         "rout the outflow of a subbasin back into \nthe same subbasin. Use a reservoir "
         "instead.\n"},
        {"TG 5 (area = 100, factor = 1) ZL 2 = constant 1 " + ol + "[end]\n", 42,
         "there is/are only 1 inflow(s) for the entire basin,\n but the codes ranges from 1..2! "
         "in routing_model\n"},
        {"TG 5 (area = 100, factor = 1) ZL 1 = daily 1 " + ol + "[end]\n", 42,
         "the modus \"daily\" is not supported for inflow 1\n"},
        {"TG 5 (area = 100, factor = 1) ZL 1 = constant 1 " + ol + " ZL 1 = constant 2 " + ol +
             "[end]\n",
         42,
         "inflow 1 is named in routing description 1 and in routing description 1; each inflow "
         "number can be used once only\n"},
        {"TG 5 (area = 100, factor = 0) OL 3 " + ol + "[end]\n", 17,
         "routing description 1 (TG 5): the area factor 0 has to be above 0\n"},
        {"TG 5 (area = 100, factor = 1) OL 3 (kh= 1)\n[end]\n", 17,
         "error in routing description 1: entry OL 3 holds 1 of its ten channel values (each "
         "after an '=' before the next entry)\n"},
    };
    for (const Case& c : cases) {
        out.str("");
        EXPECT_EQ(Build(Head() + c.list), c.code) << c.list;
        EXPECT_NE(out.str().find(c.message), std::string::npos) << c.list << "\n" << out.str();
    }
}

// A subbasin flows into one channel of the basin: named as tributary by
// two descriptions it is refused.
TEST_F(RoutingModel, TributaryOfTwoDescriptionsIsRefused) {
    zones[1].rel = 0.2;
    // Subbasin 3 would flow into 5 and, through the second description of
    // 5, once more.
    const std::string list = "TG 5 (area = 100, factor = 1) OL 3 " + std::string(kChannel) +
                             "\nTG 5 (area = 100, factor = 1) OL 3 " + std::string(kChannel) +
                             "\n[end]\n";
    EXPECT_EQ(Build(Head() + list), 41);
    EXPECT_NE(out.str().find("routing description 2 (TG 5): subbasin 3 flows into subbasin 5 "
                             "already; a subbasin can flow into one channel only\n"),
              std::string::npos)
        << out.str();
}

// A line of a description may hold 1198 characters before its line end.
TEST_F(RoutingModel, DescriptionLinesOfAtMost1198Characters) {
    const std::string tg = "TG 5 (area = 100, factor = 1)";
    const std::string fits = tg + std::string(1198 - tg.size(), ' ');
    ASSERT_EQ(Build(Head() + fits + "\n[end]\n"), 0) << out.str();
    const std::string tooLong = fits + "x";
    EXPECT_EQ(Build(Head() + tooLong + "\n[end]\n"), 40);
    EXPECT_NE(out.str().find("string is too long (max. 1200 chars):\n" + tooLong + "\n"),
              std::string::npos);
}

// An internal inflow needs an internal abstraction with its number.
TEST_F(RoutingModel, InternalInflowWithoutAbstractionIsCode302) {
    ASSERT_EQ(Build(Head() + "TG 5 (area = 100, factor = 1) ZL 1 = intern " +
                    std::string(kChannel) + "\n[end]\n"),
              0)
        << out.str();
    out.str("");
    EXPECT_EQ(CodeOfStart(), 302);
    EXPECT_EQ(out.str(),
              "checking connection of internal inflows and abstractions\n"
              "\n ---> Error in connecting internal abstractions with internal inflows:\n"
              "in routing description 1 for TG 5:\nInternal Inflow ZL 1 has no conenction to an "
              "internal abstraction.\nthis is not allowed\n\n");
}

// An external inflow is read in every step for the step's date: 1 m^3/s
// through its channel of 100 km^2 into 5 is 1 * 0.06 * 60 / 100 = 0.036
// mm over 100 km^2; a row of another date stops the run with 36.
TEST_F(RoutingModel, ExternalInflowIsReadEveryStep) {
    dir.write("q.txt", "date Q\n2000 1 1 0 1.0\n2000 1 1 1 2.0\n2000 1 1 3 2.0\n");
    ASSERT_EQ(Build(Head() + "TG 5 (area = 100, factor = 1) ZL 1 = extern q.txt 1 5 " +
                    std::string(kChannel) + "\n[end]\n"),
              0)
        << out.str();
    SetRunoff(0, 1);
    Start();
    EXPECT_NEAR(model->flow[0][3], 0.036f, 1e-7);
    Step(0);
    EXPECT_NEAR(model->flow[0][3], 0.036f, 1e-7);
    Step(1);
    EXPECT_NEAR(model->flow[0][3], 0.072f, 1e-7);
    EXPECT_EQ(CodeOf([&] { Step(2); }), 36);
}

// The routing model routes water only.
TEST_F(RoutingModel, TracersAreRefused) {
    EXPECT_EQ(Build(Head() + TgFiveWithThree(), 0, true, 1), 17);
    EXPECT_NE(out.str().find("routing_model routes water only: the tracer count has to be 0 "
                             "(here 1)\n"),
              std::string::npos);
}
