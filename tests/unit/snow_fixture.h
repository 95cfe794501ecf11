#pragma once
// The snow model on the 4 x 5 basin of the submodel tests: its section
// written from a few values, the "[ice_firn]" section, and the fixture that
// builds the module over a grid table with the inputs every method reads.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/errorcode.h"
#include "framework/gridtable.h"
#include "framework/statistics.h"
#include "grid_fixture.h"
#include "parameters/landuse.h"
#include "submodel_fixture.h"
#include "surface/snowmod.h"
#include "testutil.h"

namespace snowtest {

constexpr float ND = gridtest::kNodata;
using submodeltest::Value;

// The "[snow_model]" lines after the switch and the time step; every value
// is followed by free text. Defaults: degree-day method, rain-snow
// transition 0.5 +- 1 degC, melt above 0 degC, the cover holds 10 % of its
// solid storage as liquid water, C0 = 3 mm/(degC d), a constant melt factor
// of 2, snow albedo 0.4 (old) to 0.9 (fresh), every table daily means per
// zone, nothing written, no stored state.
struct SnowValues {
    std::string method = "1";
    std::string transzone = "1", T0R = "0.5", T0 = "0", CWH = "0.1", CRFR = "0.5", C0 = "3",
                C1 = "2", C2 = "1", z0 = "0.01", RMFMIN = "2", RMFMAX = "2", ALBmin = "0.4",
                ALBmax = "0.9";
    int rainCode = 0, snowCode = 0, daysCode = 0, ageCode = 0, outflowCode = 0, meltCode = 0,
        solidCode = 0, liquidCode = 0, totalCode = 0;
    int statCode = 2001;
    std::string stateRead = "0";

    std::string Text() const {
        std::ostringstream s;
        for (const std::string* v : {&method, &transzone, &T0R, &T0, &CWH, &CRFR, &C0, &C1, &C2,
                                     &z0, &RMFMIN, &RMFMAX, &ALBmin, &ALBmax})
            s << *v << "   # a value\n";
        auto grid = [&](const char* file, int code) {
            s << file << " # file\n" << code << " # write code\n";
        };
        auto table = [&](const char* file) { s << file << " " << statCode << " # table\n"; };
        grid("rain.asc", rainCode);
        table("rain.tab");
        grid("snow.asc", snowCode);
        table("snow.tab");
        grid("days.asc", daysCode);
        table("days.tab");
        grid("age.asc", ageCode);
        table("age.tab");
        table("albedo.tab");
        grid("outflow.asc", outflowCode);
        table("outflow.tab");
        grid("melt.asc", meltCode);
        table("melt.tab");
        grid("ssnow.asc", solidCode);
        grid("sliq.asc", liquidCode);
        table("storage.tab");
        grid("ssto.asc", totalCode);
        s << stateRead << " # state read code\n";
        return s.str();
    }
};

// "[ice_firn]" with the given glacier method: DDFice 7, DDFfirn 5, DDFsnow
// 4, MF 2, Aice 0.01..0.03, Asnow 0.005..0.015, storage constants (kice_els,
// kfirn_els, ksnow_els, one per line) 10, 20, 30 steps unless given,
// initial storages 1, 2, 3.
inline std::string IceFirnSection(int method, const std::string& constants = "10\n20\n30\n") {
    return "[ice_firn]\n" + std::to_string(method) + "\n7\n5\n4\n2\n0.01\n0.03\n0.005\n0.015\n" +
           constants +
           "1\n2\n3\n"
           "firn.asc\n0\nfirn.tab 2001\nice.asc\n0\nice.tab 2001\nglacier.tab 2001\n";
}

// The snow model on the 4 x 5 basin of the set-up tests (zones 7 and 3,
// nodata at the edges): a grid table with the zone grid, an elevation
// model at 500 m, an albedo grid, the land-use grid of layer 1, precipitation
// and temperature; a land-use table of two types: 1 with albedo 0.15 all
// year, 2 whose sample days move by 0.5 days per m above 400 m (at 500 m
// its last one lands on day 416, outside the year).
class Snow : public ::testing::Test, protected submodeltest::SubmodelBasin {
protected:
    using Module = std::unique_ptr<schneemodellklasse, submodeltest::Release<schneemodellklasse>>;

    void SetUp() override { Build(gridtest::TwoZoneRows()); }

    // The grid table on a basin of zones 3 and 7 laid out as given (the
    // zone records' areas are those of the set-up tests' layout).
    void Build(const gridtest::Rows& zoneRows) {
        Reset(zoneRows);
        elevation = Add(
            "[elevation_model]", [](int, int) { return 500.0f; }, 2);
        albedo = Add("albedo", [](int, int) { return 0.2f; });
        landuse = Add("landuse1", [](int, int) { return 1.0f; });
        precipitation = Add("precipitation", [](int, int) { return 0.0f; });
        temperature = Add("temperature", [](int, int) { return 0.0f; });

        zones[0].rel = 0.11;  // basin area, km2
        zones[1].zonenwert = 3;
        zones[1].rel = 5.0 / 11;
        zones[2].zonenwert = 7;
        zones[2].rel = 6.0 / 11;

        landuseTable = std::vector<LanduseTableEntry>(3);
        landuseTable[0].code = 2;
        const std::string keys =
            " RootDist = 1; TReduWet = 0.95; HReduDry = 3.45; JulDays = 1 366;\n"
            " Albedo = 0.15 0.15; rsc = 80 80; LAI = 1 1; Z0 = 0.02 0.02; VCF = 0.5 0.5;\n"
            " RootDepth = 0.2 0.2;\n";
        std::ostringstream ignored;
        ParseLanduseEntry(landuseTable[1], ignored,
                          "1 meadow method = VariableDayCount {\n" + keys + " AltDep = 0 0;\n}\n",
                          "VariableDayCount");
        ParseLanduseEntry(
            landuseTable[2], ignored,
            "2 slope method = VariableDayCount {\n" + keys + " AltDep = 0.5 0.5;\n}\n",
            "VariableDayCount");
    }

    bool InZone7(int r, int c) const { return zoneValues[r - 1][c - 1] == 7; }

    // Every cell of the basin set to value(r, c).
    static void Fill(float** g, const Value& value) {
        for (int r = 1; r <= 4; ++r)
            for (int c = 1; c <= 5; ++c)
                if (g[r][c] != ND) g[r][c] = value(r, c);
    }

    SubmodelSettings Settings() {
        SubmodelSettings s = SubmodelBasin::Settings("snow_model");
        s.statisticDescriptors = descriptors.data();
        s.statisticDescriptorCount = kStatisticDescriptorCount;
        s.outputInterval = 24;
        s.latitude = latitude;
        s.date = ModelDate{24, 31, 12, 2000};
        s.landuseTable = landuseTable.data();
        s.initialStateDirectory = dir.file("");
        s.defaultOutputDirectory = dir.file("");
        return s;
    }

    // Builds the module from its section (switch, time step, values) and
    // the sections that follow it.
    Module Make(const SnowValues& values, int minutes = 720, int flowControl = 1,
                int* statusOut = nullptr, const std::string& more = "") {
        dir.write("control.txt", "[other]\n5\n[snow_model]\n" + std::to_string(flowControl) + "\n" +
                                     std::to_string(minutes) + "\n" + values.Text() + "\n" + more +
                                     "[next]\n1\n");
        int status = -1;
        Module m(new schneemodellklasse(status, out, Settings()));
        if (statusOut != nullptr)
            *statusOut = status;
        else
            EXPECT_EQ(status, 0) << out.str();
        return m;
    }

    int StatusOf(const SnowValues& values, int minutes = 720, const std::string& more = "") {
        int status = 0;
        out.str("");
        Make(values, minutes, 1, &status, more);
        return status;
    }

    float** Grid(const std::string& name) const {
        const int p = Position(name);
        return p != 0 ? table[std::size_t(p)].data : nullptr;
    }

    std::vector<LanduseTableEntry> landuseTable;
    std::vector<StatisticDescriptor> descriptors =
        std::vector<StatisticDescriptor>(kStatisticDescriptorCount);
    float** elevation = nullptr;
    float** albedo = nullptr;
    float** landuse = nullptr;
    float** precipitation = nullptr;
    float** temperature = nullptr;
    float latitude = 50;
};

using M = schneemodellklasse;

}  // namespace snowtest
