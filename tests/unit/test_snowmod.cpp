#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "snow_fixture.h"

namespace {

using snowtest::IceFirnSection;
using snowtest::M;
using snowtest::ND;
using snowtest::Snow;
using snowtest::SnowValues;
using submodeltest::Value;

}  // namespace

// --- set-up ------------------------------------------------------------------------

TEST_F(Snow, ReadsEveryLineOfItsSection) {
    SnowValues v;
    v.method = "3";
    v.transzone = "1.5";
    v.T0R = "0.75";
    v.T0 = "-0.25";
    v.CWH = "0.08";
    v.CRFR = "0.4";
    v.C0 = "2.5";
    v.C1 = "1.25";
    v.C2 = "0.5";
    v.z0 = "0.002";
    v.RMFMIN = "1.5";
    v.RMFMAX = "3.5";
    v.ALBmin = "0.45";
    v.ALBmax = "0.85";
    v.rainCode = 1;
    v.snowCode = 2;
    v.daysCode = 3;
    v.ageCode = 4;
    v.outflowCode = 5;
    v.meltCode = 6;
    v.solidCode = 7;
    v.liquidCode = 21;
    v.totalCode = 63;
    Add("wind_speed", [](int, int) { return 2.0f; });
    auto m = Make(v);
    EXPECT_NE(out.str().find("file snowmod.cc, compiled at "), std::string::npos);
    EXPECT_EQ(m->controlStream, nullptr) << "the section is read and the file closed";
    const SnowParameters& p = m->params;
    EXPECT_EQ(p.Methode, 3);
    const struct {
        const char* what;
        float got, want;
    } values[] = {{"transzone", p.transzone, 1.5f},
                  {"T0R", p.T0R, 0.75f},
                  {"T0", p.T0, -0.25f},
                  {"CWH", p.CWH, 0.08f},
                  {"CRFR", p.CRFR, 0.4f},
                  {"C0", p.C0, 2.5f},
                  {"C1", p.C1, 1.25f},
                  {"C2", p.C2, 0.5f},
                  {"z0", m->z0, 0.002f},
                  {"RMFMIN", m->RMFMIN, 1.5f},
                  {"RMFMAX", m->RMFMAX, 3.5f},
                  {"ALBsnow_min", p.ALBsnow_min, 0.45f},
                  {"ALBsnow_max", p.ALBsnow_max, 0.85f}};
    for (const auto& x : values) EXPECT_EQ(x.got, x.want) << x.what;
    EXPECT_EQ(m->StateReadCode, 0);
    // Amplitude (3.5 - 1.5) / 2 = 1 around the mean 2.5.
    EXPECT_EQ(m->meltCurve.amplitude, 1.0f);
    EXPECT_EQ(m->meltCurve.mean, 2.5f);

    // The grids at consecutive positions from the first free one (8),
    // with the file names and write codes of their lines.
    for (const Registered& g : {
             Registered{8, "snowstorage_solid", "ssnow.asc", 7, 0},
             Registered{9, "snowstorage_liquid", "sliq.asc", 1, 2},
             Registered{10, "snow_storage_total", "ssto.asc", 3, 6},
             Registered{11, "days_snow", "days.asc", 3, 0},
             Registered{12, "snow_age", "age.asc", 4, 0},
             Registered{13, "snow_rate", "snow.asc", 2, 0},
             Registered{14, "rain_rate", "rain.asc", 1, 0},
             Registered{15, "snowcover_outflow", "outflow.asc", 5, 0},
             Registered{16, "melt_from_snowcover", "melt.asc", 6, 0},
         })
        ExpectRegisteredBasinGrid(g);
    EXPECT_TRUE(table[17].internalName.empty()) << "no glacier grids without ice_firn";
    EXPECT_EQ(m->GetSnowStorageGrid(), table[8].data);

    // The eight tables, each with its header and its description.
    const struct {
        const char* file;
        const char* description;
    } tables[] = {{"outflow.tab", "snow_melt_(effective_outflow_from_snow_cover)___"},
                  {"melt.tab", "snow_melt_only(effective_outflow_from_snow_cover)___"},
                  {"storage.tab", "snow_storage_in_mm___"},
                  {"days.tab", "snow_days____"},
                  {"age.tab", "snow_age____"},
                  {"snow.tab", "p_snow____"},
                  {"rain.tab", "p_rain____"},
                  {"albedo.tab", "albedo____"}};
    for (const auto& t : tables)
        EXPECT_EQ(ReadFileText(dir.file(t.file)),
                  std::string("YY\tMM\tDD\tHH\t\"3\"\t\"7\"\ttot_average\n") + t.description +
                      "_submodel:snow_model\n--\t--\t--\t--\t0.4545455\t0.5454545\t1.0000\n")
            << t.file;

    m->FreeMemory();
    for (int p = 8; p <= 16; ++p) EXPECT_TRUE(table[std::size_t(p)].internalName.empty()) << p;
    EXPECT_EQ(table[6].internalName, "temperature") << "what others own stays";
}

TEST_F(Snow, SwitchedOffItReadsAndRegistersNothing) {
    SnowValues v;
    v.method = "0";  // would be refused if it were read
    auto m = Make(v, 720, 0);
    EXPECT_EQ(out.str().find("file snowmod.cc"), std::string::npos) << "no banner while off";
    EXPECT_EQ(Position("snowstorage_solid"), 0);
    EXPECT_EQ(m->GetSnowStorageGrid(), nullptr);
    float** given = table[3].data;
    m->SetRadiationCorrectionGrid(given);
    EXPECT_EQ(m->radiationCorrection, nullptr);
    m->SetGlacierRunoffTarget(given);
    EXPECT_EQ(m->glacierRunoffTarget, nullptr);
    EXPECT_EQ(m->ready, 0);
    out.str("");
    m->InitLakeModel("[lake_model]");
    m->RunTimeStep(12, 1, 1, 2000);
    m->FlushStatistics();
    EXPECT_EQ(out.str(), "") << "a module switched off says nothing";
}

TEST_F(Snow, RefusedSectionValues) {
    const struct {
        const char* what;
        std::function<void(SnowValues&)> change;
        int code;
        const char* message;
    } cases[] = {
        {"method 0", [](SnowValues& v) { v.method = "0"; }, 70,
         "error: method for snow melt must be 1 (t-index), 2 (t-index with wind),\n 3 (energy "
         "balance, vapour pressure of ice) or 4 (energy balance), not 0 (in snow_model)\n"},
        {"a negative method", [](SnowValues& v) { v.method = "-2"; }, 70, "not -2 (in snow_model)"},
        {"an unreadable value", [](SnowValues& v) { v.CWH = "x"; }, 17,
         "error in control file, CWH fuer snow_modelnot found!"},
        {"the last line missing", [](SnowValues& v) { v.stateRead = ""; }, 17,
         "error in control file, Einleseparameter fuer Speichergrids fuer snow_modelnot found!"},
        {"a vegetation-period output without its grids", [](SnowValues& v) { v.snowCode = 1001; },
         33, "VegetationStart1 not found in memory,\nThese data are needed within snow_model"},
    };
    for (const auto& k : cases) {
        SnowValues v;
        k.change(v);
        EXPECT_EQ(StatusOf(v), k.code) << k.what << "\n" << out.str();
        EXPECT_NE(out.str().find(k.message), std::string::npos) << k.what << "\n" << out.str();
    }
}

TEST_F(Snow, FullGridTableIsRefused) {
    // Every position after the inputs taken but the last: room for the
    // first grid, not for the second.
    for (int p = 7; p < gridmaxanzahl - 1; ++p) table[std::size_t(p)].internalName = "taken";
    EXPECT_EQ(StatusOf(SnowValues{}), 12);
    EXPECT_NE(out.str().find("kein freies Grid mehr, gridmaxanzahl hoeher als 1000 setzen!\n"),
              std::string::npos)
        << out.str();
    EXPECT_TRUE(table[gridmaxanzahl - 1].internalName.empty()) << "released with the module";
}

TEST_F(Snow, MeltThresholdAboveTheRainSnowThresholdRaisesIt) {
    const std::string dashes(71, '-'), blanks(71, ' ');
    const std::string block =
        dashes + "\n" + blanks + "\n" +
        "   T0R (Grenztemperatur Regen-Schnee) < T0 (Grenztemperatur Schmelze)  \n"
        "   das kann nicht sein, es wurde T0R = T0 gesetzt !                    \n" +
        blanks + "\n" + dashes + "\n";
    SnowValues v;
    v.T0 = "1.5";
    v.T0R = "0.5";
    auto raised = Make(v);
    EXPECT_NE(out.str().find(block), std::string::npos) << out.str();
    EXPECT_EQ(raised->params.T0R, 1.5f);
    out.str("");
    v.T0R = "1.5";
    auto equal = Make(v);
    EXPECT_EQ(out.str().find("T0R (Grenztemperatur"), std::string::npos) << "equal is no error";
    EXPECT_EQ(equal->params.T0R, 1.5f);
}

TEST_F(Snow, LooksUpTheInputsItsMethodAndStepNeed) {
    // Method 1 needs neither wind nor vapour pressure; 2 and 3 the wind; 4
    // and above both.
    const struct {
        const char* method;
        bool wind, vapour;
        int code;
    } cases[] = {{"1", false, false, 0}, {"2", false, false, 33}, {"2", true, false, 0},
                 {"3", true, false, 0},  {"4", true, false, 33},  {"4", true, true, 0},
                 {"7", true, true, 0}};
    for (const auto& k : cases) {
        SetUp();
        if (k.wind) Add("wind_speed", [](int, int) { return 1.0f; });
        if (k.vapour) Add("vapor_pressure", [](int, int) { return 5.0f; });
        SnowValues v;
        v.method = k.method;
        EXPECT_EQ(StatusOf(v), k.code) << "method " << k.method << " wind " << k.wind;
    }
    SetUp();
    Add("wind_speed", [](int, int) { return 1.0f; });
    SnowValues v;
    v.method = "4";
    StatusOf(v);
    EXPECT_NE(out.str().find("vapor_pressure not found in memory,\nThese data are needed within "
                             "snow_model"),
              std::string::npos)
        << out.str();

    // The temperature: "corr_temperature" before "temperature" before
    // "temperature_14"; the night temperature its own grid only for steps
    // above 720 minutes.
    SetUp();
    float** corrected = Add("corr_temperature", [](int, int) { return 1.0f; });
    {
        auto m = Make(SnowValues{}, 720);
        EXPECT_EQ(m->temperature, corrected);
        EXPECT_EQ(m->nightTemperature, corrected);
    }
    EXPECT_EQ(StatusOf(SnowValues{}, 1440), 33) << "a daily step needs temperature_night";
    EXPECT_NE(out.str().find("temperature_night not found in memory"), std::string::npos);
    float** night = Add("temperature_night", [](int, int) { return -1.0f; });
    {
        auto m = Make(SnowValues{}, 1440);
        EXPECT_EQ(m->nightTemperature, night);
    }

    SetUp();
    table[6] = FreshGridTableEntry();  // no "temperature"
    float** t14 = Add(
        "temperature_14", [](int, int) { return 3.0f; }, 6);
    {
        auto m = Make(SnowValues{});
        EXPECT_EQ(m->temperature, t14);
    }
    table[6] = FreshGridTableEntry();
    EXPECT_EQ(StatusOf(SnowValues{}), 33);
    EXPECT_NE(out.str().find("Wether corr_temperature, temperature or temperature_14"),
              std::string::npos);
}

TEST_F(Snow, StateReadCodeOneReadsTheStoragesAgeAndRatesFromFiles) {
    // Each of the seven state grids from its own file: 10 x (its position
    // in the section's order) + the row.
    const char* files[] = {"ssnow.asc", "sliq.asc", "ssto.asc", "days.asc",
                           "age.asc",   "snow.asc", "rain.asc"};
    for (int i = 0; i < 7; ++i) {
        gridtest::Rows rows = gridtest::Filled(4, 5, ND);
        for (int r = 1; r <= 4; ++r)
            for (int c = 1; c <= 5; ++c)
                if (InBasin(r, c))
                    rows[std::size_t(r - 1)][std::size_t(c - 1)] = 10.0f * (i + 1) + r;
        dir.write(files[i], gridtest::AsciiGridText(rows));
    }
    SnowValues v;
    v.stateRead = "1";
    auto m = Make(v);
    EXPECT_EQ(m->StateReadCode, 1);
    const char* names[] = {"snowstorage_solid", "snowstorage_liquid", "snow_storage_total",
                           "days_snow",         "snow_age",           "snow_rate",
                           "rain_rate"};
    for (int i = 0; i < 7; ++i) {
        float** g = Grid(names[i]);
        ASSERT_NE(g, nullptr) << names[i];
        EXPECT_EQ(g[2][2], 10.0f * (i + 1) + 2) << names[i];
        EXPECT_EQ(g[4][4], 10.0f * (i + 1) + 4) << names[i];
        EXPECT_EQ(table[std::size_t(Position(names[i]))].fileName, files[i]);
    }
    EXPECT_NE(out.str().find("reading " + dir.file("ssnow.asc") + " for snow_model...\n"),
              std::string::npos);
    EXPECT_EQ(Grid("snowcover_outflow")[2][2], 0.0f) << "the outflows are never read";
    EXPECT_EQ(Grid("melt_from_snowcover")[2][2], 0.0f);
}

TEST_F(Snow, GlacierGridSwitchesTheIceFirnSectionOn) {
    // A glacier on the zone 7 cell of row 1, column 3.
    Add("ice_firn", [](int r, int c) { return r == 1 && c == 3 ? 1.0f : ND; });
    EXPECT_EQ(StatusOf(SnowValues{}), 17) << "the grid without its section";
    EXPECT_NE(out.str().find("[ice_firn]"), std::string::npos) << out.str();
    EXPECT_EQ(StatusOf(SnowValues{}, 720, IceFirnSection(3)), 70);
    EXPECT_NE(out.str().find("error: method for glacier melt must be 1 (t-index)\n or 2 "
                             "(t-index with correction by radiation)\n"),
              std::string::npos);
    EXPECT_EQ(StatusOf(SnowValues{}, 720, IceFirnSection(2)), 33) << "method 2 needs radiation";
    EXPECT_NE(out.str().find("global_radiation not found in memory"), std::string::npos);

    float** radiation = Add("global_radiation", [](int, int) { return 100.0f; });
    out.str("");
    auto m = Make(SnowValues{}, 720, 1, nullptr, IceFirnSection(2));
    EXPECT_EQ(m->globalRadiation, radiation);
    EXPECT_EQ(m->glacierParams.method, 2);
    EXPECT_EQ(m->glacierParams.DDFice, 7.0f);
    EXPECT_EQ(m->glacierParams.DDFfirn, 5.0f);
    EXPECT_EQ(m->glacierParams.DDFsnow, 4.0f);
    EXPECT_EQ(m->glacierParams.MF, 2.0f);
    EXPECT_EQ(m->storageConstants.kice_els, 10.0f);
    EXPECT_EQ(m->storageConstants.kfirn_els, 20.0f);
    EXPECT_EQ(m->storageConstants.ksnow_els, 30.0f);
    // Curves: ice (0.03 - 0.01) / 2 = 0.01 around 0.02, snow 0.005 around 0.01.
    EXPECT_FLOAT_EQ(m->iceRadiationCurve.amplitude, 0.01f);
    EXPECT_FLOAT_EQ(m->iceRadiationCurve.mean, 0.02f);
    EXPECT_FLOAT_EQ(m->snowRadiationCurve.amplitude, 0.005f);
    EXPECT_FLOAT_EQ(m->snowRadiationCurve.mean, 0.01f);
    ASSERT_EQ(m->glacierZone.size(), 3u);
    EXPECT_EQ(m->glacierZone[1], 0) << "zone 3 holds no glacier cell";
    EXPECT_EQ(m->glacierZone[2], 1) << "zone 7 does";
    for (int p = 1; p <= 2; ++p) {
        EXPECT_EQ(m->glacierStorages[std::size_t(p)].Qice_els, 1.0f);
        EXPECT_EQ(m->glacierStorages[std::size_t(p)].Qfirn_els, 2.0f);
        EXPECT_EQ(m->glacierStorages[std::size_t(p)].Qsnow_els, 3.0f);
    }
    // The glacier grids follow "melt_from_snowcover".
    const int melt = Position("melt_from_snowcover");
    EXPECT_EQ(Position("melt_from_firn"), melt + 1);
    EXPECT_EQ(Position("melt_from_ice"), melt + 2);
    EXPECT_EQ(table[std::size_t(melt + 1)].fileName, "firn.asc");
    for (const char* file : {"firn.tab", "ice.tab", "glacier.tab"})
        EXPECT_NE(ReadFileText(dir.file(file)).find("YY\tMM\tDD\tHH"), std::string::npos) << file;
    EXPECT_NE(ReadFileText(dir.file("glacier.tab")).find("glacier_melt_total(firn+ice)__"),
              std::string::npos);
    m->FreeMemory();
    EXPECT_EQ(Position("melt_from_ice"), 0);
}

TEST_F(Snow, PermafrostGridsSwitchThePermafrostSectionOn) {
    Add("ThawCoeffPermaFrost", [](int, int) { return 0.1f; });
    Add("PermafrostThawDepth", [](int, int) { return 0.0f; });
    const std::string section = "[permafrost]\n1\n30\n5\nthaw.tab 2001\n";
    EXPECT_EQ(StatusOf(SnowValues{}), 33) << "no root_depth1";
    EXPECT_NE(out.str().find("root_depth1 not found in memory"), std::string::npos);
    Add("root_depth1", [](int, int) { return 0.5f; });
    EXPECT_EQ(StatusOf(SnowValues{}), 17) << "the grids without the section";
    EXPECT_EQ(StatusOf(SnowValues{}, 720, "[permafrost]\n2\n30\n5\nthaw.tab 2001\n"), 70);
    EXPECT_NE(out.str().find("error: method for permafrost melt must be 1 (alpha*sqrt(time))\n"),
              std::string::npos);

    out.str("");
    {
        auto m = Make(SnowValues{}, 720, 1, nullptr, section);
        EXPECT_TRUE(m->permafrost);
        EXPECT_EQ(m->permafrostParams.Min_Snow_Age_Refreeze, 30.0f);
        EXPECT_EQ(m->permafrostParams.Max_SWE_SnowFree, 5.0f);
        // Both day grids registered after the snow grids: no file, no output.
        const int melt = Position("melt_from_snowcover");
        EXPECT_EQ(Position("SnowFreeDaysGrid"), melt + 1);
        EXPECT_EQ(Position("SnowCoverDaysGrid"), melt + 2);
        const GridTableEntry& e = table[std::size_t(melt + 1)];
        EXPECT_EQ(e.fileName, "");
        EXPECT_EQ(e.writeOnes, 0);
        EXPECT_EQ(e.data[2][2], 0.0f);
        EXPECT_EQ(e.data[1][1], ND);
        EXPECT_NE(ReadFileText(dir.file("thaw.tab")).find("thaw_depth_in_m__submodel:snow_model"),
                  std::string::npos);
    }
    EXPECT_EQ(Position("SnowFreeDaysGrid"), 0) << "released with the module";
    // A snow-free-days grid given as input is used, not registered again.
    float** given = Add("SnowFreeDaysGrid", [](int, int) { return 12.0f; });
    auto m = Make(SnowValues{}, 720, 1, nullptr, section);
    EXPECT_EQ(m->grids[M::snowFreeDays].data, given);
    int count = 0;
    for (int p = 1; p < gridmaxanzahl; ++p)
        count += table[std::size_t(p)].internalName == "SnowFreeDaysGrid";
    EXPECT_EQ(count, 1);
    m->FreeMemory();
    EXPECT_EQ(Grid("SnowFreeDaysGrid"), given) << "not this object's to release";
}

TEST_F(Snow, LakeSectionIsReadWhereALakeGridExists) {
    {
        auto m = Make(SnowValues{});
        out.str("");
        m->InitLakeModel("[lake_model]");
        EXPECT_EQ(out.str(),
                  "WARNING --> no LAKE-grid was found in snow_model\nLake modelling "
                  "is switched off for snow_model.\n");
        EXPECT_EQ(m->lakeSwitch, 0);
    }
    // A lake on the cell of row 2, column 2.
    float** lakes = Add("lake_codes", [](int r, int c) { return r == 2 && c == 2 ? 4.0f : 0.0f; });
    const std::string section = "[lake_model]\n1\n1\n";
    {
        auto m = Make(SnowValues{}, 720, 1, nullptr, section);
        out.str("");
        EXPECT_EQ(CodeOf([&] { m->InitLakeModel("[lake_model]"); }), 28);
        EXPECT_NE(out.str().find("\nLAKE-grid was found, but no POND-Grid. For using lakes,"
                                 "\nboth grids as well as the MAXPOND grid must be present."),
                  std::string::npos);
    }
    {
        auto m = Make(SnowValues{}, 720, 1, nullptr, "[lake_model]\n0\n1\n");
        m->InitLakeModel("[lake_model]");
        EXPECT_EQ(m->lakeSwitch, 0) << "lake switch 0: no ponding grid needed";
    }
    {
        auto m = Make(SnowValues{});
        EXPECT_EQ(CodeOf([&] { m->InitLakeModel("[lake_model]"); }), 17) << "no section";
    }
    float** top = Add("ponding_storage_top", [](int, int) { return 3.0f; });
    auto m = Make(SnowValues{}, 720, 1, nullptr, section);
    m->InitLakeModel("[lake_model]");
    EXPECT_EQ(m->lakeSwitch, 1);
    EXPECT_EQ(m->lakeCodes, lakes);
    EXPECT_EQ(m->ponding, top) << "ponding_storage_top when ponding_storage is absent";
    m->SetGlacierRunoffTarget(nullptr);

    // At -5 degC everything falls as snow, but on the lake cell as rain,
    // which runs off at once.
    Fill(temperature, [](int, int) { return -5.0f; });
    Fill(precipitation, [](int, int) { return 8.0f; });
    m->RunTimeStep(12, 10, 1, 2000);
    EXPECT_EQ(Grid("snowstorage_solid")[2][2], 0.0f);
    EXPECT_EQ(Grid("rain_rate")[2][2], 8.0f);
    EXPECT_EQ(Grid("snowcover_outflow")[2][2], 8.0f);
    EXPECT_EQ(Grid("snowstorage_solid")[2][3], 8.0f) << "no lake code";
    EXPECT_EQ(Grid("snowcover_outflow")[2][3], 0.0f);
}

TEST_F(Snow, SetUpCallsOfTheApplication) {
    auto m = Make(SnowValues{});
    float** factors = table[3].data;
    m->SetRadiationCorrectionGrid(factors);
    EXPECT_EQ(m->radiationCorrection, factors);
    int status = -1;
    m->InitTracers(status, 0, nullptr, descriptors.data(), kStatisticDescriptorCount);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(m->ready, 0) << "not ready before the runoff target";
    // The soil model off: no runoff array.
    m->SetGlacierRunoffTarget(nullptr);
    EXPECT_EQ(m->ready, 1);
    EXPECT_EQ(m->glacierRunoffTarget, nullptr);
    Fill(precipitation, [](int, int) { return 2.0f; });
    Fill(temperature, [](int, int) { return 3.0f; });
    m->RunTimeStep(12, 1, 1, 2000);
    EXPECT_EQ(Grid("snowcover_outflow")[2][2], 2.0f) << "a step without the runoff target";

    // With the soil model's array and no glacier: the step leaves it alone.
    gridtest::Matrix runoff(1, 3, 7.5f);
    m->SetGlacierRunoffTarget(runoff.data());
    m->RunTimeStep(24, 1, 1, 2000);
    for (int j = 0; j <= 3; ++j) EXPECT_EQ(runoff[0][j], 7.5f) << j;
}

// --- seasonal factors ------------------------------------------------------------------

TEST_F(Snow, SeasonalMeltFactorKeepsTheJumpsOfItsDayOfYear) {
    SnowValues v;
    v.RMFMIN = "1";
    v.RMFMAX = "3";
    auto m = Make(v);
    // 2 + sin((d - 80) x 0.017214205) with d = day + (month - 1) x the
    // month's own length: 1 March 1 + 2 x 31 = 63, 15 February 15 + 28 = 43,
    // 31 December 31 + 11 x 31 = 372.
    EXPECT_NEAR(m->SeasonalMeltFactor(1, 3), 1.7115176, 1e-5);
    EXPECT_NEAR(m->SeasonalMeltFactor(15, 2), 1.4052734, 1e-5);
    EXPECT_NEAR(m->SeasonalMeltFactor(31, 12), 1.0489434, 1e-5);
    EXPECT_NEAR(m->SeasonalMeltFactor(1, 1), 1.0221517, 1e-5);
    EXPECT_EQ(m->SeasonalIceRadiationFactor(1, 3), 0.0f) << "no glacier curve";
    // 6.1078 exp(21.874 x -5 / 260.5) = 4.0137268 hPa.
    EXPECT_NEAR(m->SaturationVaporPressureIce(-5), 4.0137268, 1e-5);
    EXPECT_NEAR(m->SaturationVaporPressureIce(0), 6.1078, 1e-6);
    // The step takes the day's value.
    m->SetGlacierRunoffTarget(nullptr);
    m->RunTimeStep(12, 1, 3, 2000);
    EXPECT_NEAR(m->RMF, 1.7115176, 1e-5);
}

// --- the time step -------------------------------------------------------------------

// Two half-day steps of the degree-day method, zone 7 and zone 3 cells
// alike within their zone (spd = 2, C0 = 3, CWH 0.1, transition 0.5 +- 1).
//   Step 1, -2 degC, all snow: zone 7 12 mm: S 12, a fresh cover (age 0,
//   albedo 0.4 + 0.5 e^0 = 0.9, 0.5 snow days); zone 3 4 mm: S 4, no cover
//   (W <= 5 mm): age 0 + 1/2, the land use's albedo 0.15, 0 snow days.
//   Step 2: zone 7 4 degC, dry: melt 4 x 3 / 2 = 6, S 6, L 6 above the
//   capacity 0.6: outflow 5.4, L 0.6; W 6.6, age 0.5, albedo 0.4 + 0.5
//   e^(-0.05 x 0.5) = 0.887655. Zone 3 1 degC, 2 mm: f = (1.5 - 1) / 2 =
//   0.25, snow 0.5, rain 1.5: S 4.5, L 1.5; melt 1 x 3 / 2 = 1.5: S 3, L 3,
//   capacity 0.3, outflow 2.7, L 0.3; W 3.3, age 1.
TEST_F(Snow, TwoStepsOverTheBasinByHand) {
    auto m = Make(SnowValues{});
    m->SetGlacierRunoffTarget(nullptr);
    Fill(temperature, [](int, int) { return -2.0f; });
    Fill(precipitation, [&](int r, int c) { return InZone7(r, c) ? 12.0f : 4.0f; });
    m->RunTimeStep(12, 1, 1, 2000);
    Fill(temperature, [&](int r, int c) { return InZone7(r, c) ? 4.0f : 1.0f; });
    Fill(precipitation, [&](int r, int c) { return InZone7(r, c) ? 0.0f : 2.0f; });
    m->RunTimeStep(24, 1, 1, 2000);

    struct Expected {
        float S, L, total, days, age, snow, rain, outflow, melt, albedo;
    };
    const Expected zone7{6, 0.6f, 6.6f, 0.5f, 0.5f, 0, 0, 5.4f, 5.4f, 0.887655f};
    const Expected zone3{3, 0.3f, 3.3f, 0, 1, 0.5f, 1.5f, 2.7f, 2.7f, 0.15f};
    const struct {
        const char* name;
        float Expected::*value;
    } columns[] = {{"snowstorage_solid", &Expected::S},
                   {"snowstorage_liquid", &Expected::L},
                   {"snow_storage_total", &Expected::total},
                   {"days_snow", &Expected::days},
                   {"snow_age", &Expected::age},
                   {"snow_rate", &Expected::snow},
                   {"rain_rate", &Expected::rain},
                   {"snowcover_outflow", &Expected::outflow},
                   {"melt_from_snowcover", &Expected::melt},
                   {"albedo", &Expected::albedo}};
    for (const auto& col : columns) {
        float** g = Grid(col.name);
        ASSERT_NE(g, nullptr) << col.name;
        for (int r = 1; r <= 4; ++r)
            for (int c = 1; c <= 5; ++c) {
                if (!InBasin(r, c)) {
                    EXPECT_EQ(g[r][c], ND) << col.name << " outside " << r << c;
                    continue;
                }
                const Expected& e = InZone7(r, c) ? zone7 : zone3;
                EXPECT_NEAR(g[r][c], e.*col.value, 1e-5) << col.name << " " << r << c;
            }
    }
    // The water of both steps is stored or has left: zone 7 12 = 6.6 + 5.4,
    // zone 3 4 + 2 = 3.3 + 2.7.
    EXPECT_NEAR(Grid("snow_storage_total")[2][2] + 5.4f, 12.0f, 1e-5);
    EXPECT_NEAR(Grid("snow_storage_total")[3][3] + 2.7f, 6.0f, 1e-5);

    // One row per step and table: zones 3 and 7, then the area-weighted
    // total with shares 5/11 and 6/11.
    m->FlushStatistics();
    EXPECT_EQ(Rows("outflow.tab"),
              (std::vector<std::string>{"2000\t 1\t 1\t12\t0.0000\t0.0000\t0.0000",
                                        // (2.7 x 5 + 5.4 x 6) / 11 = 4.17273
                                        "2000\t 1\t 1\t24\t2.7000\t5.4000\t4.1727"}));
    EXPECT_EQ(Rows("melt.tab")[1], "2000\t 1\t 1\t24\t2.7000\t5.4000\t4.1727");
    EXPECT_EQ(Rows("storage.tab"),
              (std::vector<std::string>{// (4 x 5 + 12 x 6) / 11 = 8.36364
                                        "2000\t 1\t 1\t12\t4.000\t12.000\t8.364",
                                        // (3.3 x 5 + 6.6 x 6) / 11 = 5.1
                                        "2000\t 1\t 1\t24\t3.300\t6.600\t5.100"}));
    // 0.5 x 6 / 11 = 0.27273 in both steps.
    EXPECT_EQ(Rows("days.tab")[0], "2000\t 1\t 1\t12\t0.000\t0.500\t0.273");
    // (1 x 5 + 0.5 x 6) / 11 = 0.72727
    EXPECT_EQ(Rows("age.tab")[1], "2000\t 1\t 1\t24\t1.000\t0.500\t0.727");
    // Step 1: (4 x 5 + 12 x 6) / 11; step 2: 0.5 x 5 / 11 = 0.22727.
    EXPECT_EQ(Rows("snow.tab"),
              (std::vector<std::string>{"2000\t 1\t 1\t12\t4.000\t12.000\t8.364",
                                        "2000\t 1\t 1\t24\t0.500\t0.000\t0.227"}));
    EXPECT_EQ(Rows("rain.tab")[1], "2000\t 1\t 1\t24\t1.500\t0.000\t0.682");
    // Step 1: (0.15 x 5 + 0.9 x 6) / 11 = 0.55909; step 2: (0.15 x 5 +
    // 0.887655 x 6) / 11 = 0.55236.
    EXPECT_EQ(Rows("albedo.tab"),
              (std::vector<std::string>{"2000\t 1\t 1\t12\t0.150\t0.900\t0.559",
                                        "2000\t 1\t 1\t24\t0.150\t0.888\t0.552"}));
}

// A step at the pole of its latitude: on 21 December at 80 N the sun does
// not rise, the day is all night part; on 21 June it does not set.
TEST_F(Snow, DailyStepsSplitIntoANightAndADayPart) {
    latitude = 80;
    float** night = Add("temperature_night", [](int, int) { return -5.0f; });
    auto m = Make(SnowValues{}, 1440);
    m->SetGlacierRunoffTarget(nullptr);
    Fill(temperature, [](int, int) { return 5.0f; });
    Fill(precipitation, [](int, int) { return 10.0f; });
    m->RunTimeStep(24, 21, 12, 2000);
    EXPECT_EQ(m->nightFraction, 1.0f);
    // All of it at -5 degC: snow.
    EXPECT_EQ(Grid("snowstorage_solid")[2][2], 10.0f);
    EXPECT_EQ(Grid("snow_rate")[2][2], 10.0f);
    EXPECT_EQ(Grid("rain_rate")[2][2], 0.0f);
    EXPECT_EQ(Grid("snowcover_outflow")[2][2], 0.0f);

    Fill(night, [](int, int) { return -5.0f; });
    m->RunTimeStep(24, 21, 6, 2000);
    EXPECT_EQ(m->dayFraction, 1.0f);
    // All of it at 5 degC: rain on 10 mm of snow that melts 5 x 3 = 15 mm
    // at most, all 10 mm, with the rain: outflow 20, nothing left.
    EXPECT_EQ(Grid("rain_rate")[2][2], 10.0f);
    EXPECT_EQ(Grid("snow_rate")[2][2], 0.0f);
    EXPECT_EQ(Grid("snowstorage_solid")[2][2], 0.0f);
    EXPECT_EQ(Grid("snowcover_outflow")[2][2], 20.0f);
    EXPECT_EQ(Grid("melt_from_snowcover")[2][2], 20.0f);
}

// Between the poles' extremes a daily step has both parts: at 50 N on 21
// The step computes the cover; its grids are written only when asked, after
// whatever else the step takes from the cover (the snow evaporation): the
// written grid then holds the cover the next step starts from.
TEST_F(Snow, StepOutputsAreWrittenWhenAskedWithTheCoverAsItThenIs) {
    SnowValues v;
    v.solidCode = 1;  // every step, one file
    v.liquidCode = 1;
    v.totalCode = 1;
    auto m = Make(v);
    m->SetGlacierRunoffTarget(nullptr);
    // 4 mm at -2 degC, below T0R - transzone = -0.5: all snow, no melt
    // (T < T0 = 0), so S = 4 and L = 0 in every cell.
    Fill(temperature, [](int, int) { return -2.0f; });
    Fill(precipitation, [](int, int) { return 4.0f; });
    m->RunTimeStep(12, 1, 1, 2000);
    EXPECT_FALSE(std::filesystem::exists(dir.file("ssnow.asc"))) << "the step writes nothing";
    ASSERT_EQ(Grid("snowstorage_solid")[2][2], 4.0f);
    // 0.75 mm evaporate from the cell's cover after the step: 4 - 0.75.
    Grid("snowstorage_solid")[2][2] -= 0.75f;
    m->WriteStepOutputs();
    const gridtest::BinaryGrid solid = gridtest::ReadBinary(dir.file("ssnow.asc"));
    ASSERT_EQ(solid.cells.size(), 20u);
    EXPECT_EQ(solid.At(2, 2), 3.25f);
    EXPECT_EQ(solid.At(3, 3), 4.0f);
    const gridtest::BinaryGrid liquid = gridtest::ReadBinary(dir.file("sliq.asc"));
    ASSERT_EQ(liquid.cells.size(), 20u);
    EXPECT_EQ(liquid.At(2, 2), 0.0f);
    // The total is solid + liquid as written: 3.25 there, 4 elsewhere.
    const gridtest::BinaryGrid total = gridtest::ReadBinary(dir.file("ssto.asc"));
    ASSERT_EQ(total.cells.size(), 20u);
    EXPECT_EQ(total.At(2, 2), 3.25f);
    EXPECT_EQ(total.At(3, 3), 4.0f);
    EXPECT_EQ(Grid("snow_storage_total")[2][2], 3.25f);
}

// December the night part at -5 degC enters as snow, the day part at 5
// degC as rain, and the rates report what entered, P x night fraction and
// P x day fraction, not the day part's split of the whole 10 mm.
TEST_F(Snow, DailyRatesReportWhatEnteredInEachPart) {
    Add("temperature_night", [](int, int) { return -5.0f; });
    auto m = Make(SnowValues{}, 1440);
    m->SetGlacierRunoffTarget(nullptr);
    Fill(temperature, [](int, int) { return 5.0f; });
    Fill(precipitation, [](int, int) { return 10.0f; });
    m->RunTimeStep(24, 21, 12, 2000);
    const float n = m->nightFraction;
    ASSERT_GT(n, 0.5f);
    ASSERT_LT(n, 0.95f);
    EXPECT_FLOAT_EQ(Grid("snow_rate")[2][2], 10 * n);
    EXPECT_FLOAT_EQ(Grid("rain_rate")[2][2], 10 * (1 - n));
    // The snow of the night melts by day at most 5 x 3 x (1 - n), less
    // than the 10 n that fell: the cell's water balance closes.
    const float total = Grid("snow_storage_total")[2][2];
    EXPECT_NEAR(total + Grid("snowcover_outflow")[2][2], 10.0f, 1e-5);
}

// One part of a step of one cell, as the step makes it: weighted
// precipitation into the storages, the rates of that part, the weighted
// melt potential returned.
TEST_F(Snow, SplitAndMeltCellIsOnePartOfTheStep) {
    auto m = Make(SnowValues{});
    Fill(precipitation, [](int, int) { return 4.0f; });
    float f = -1;
    // -2 degC, weight 0.25: 1 mm of snow, no melt.
    EXPECT_EQ(m->SplitAndMeltCell(2, 2, f, -2.0f, 0.25f), 0.0f);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(Grid("snowstorage_solid")[2][2], 1.0f);
    EXPECT_EQ(Grid("snow_rate")[2][2], 1.0f);
    EXPECT_EQ(Grid("rain_rate")[2][2], 0.0f);
    // 2 degC, weight 0.5: 2 mm of rain; melt (2 - 0) x 3 / 2 x 0.5 = 1.5,
    // which the step turns into liquid water, not this part.
    EXPECT_FLOAT_EQ(m->SplitAndMeltCell(2, 2, f, 2.0f, 0.5f), 1.5f);
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(Grid("snowstorage_solid")[2][2], 1.0f);
    EXPECT_EQ(Grid("snowstorage_liquid")[2][2], 2.0f);
    EXPECT_EQ(Grid("rain_rate")[2][2], 2.0f);
}

// Method 3 without rain melts (T - T0) c RMF / spd with c = (K + 1) / 2
// from the radiation correction factor K, c = 1 without one: at 2 degC on
// 10 mm with RMF 2 and spd 2, K = 2 melts 2 x 1.5 x 2 / 2 = 3 mm, no
// factor grid 2 mm.
TEST_F(Snow, RadiationCorrectionScalesTheMeltOfTheEnergyMethods) {
    Add("wind_speed", [](int, int) { return 1.0f; });
    float** factors = Add("radiation_correction", [](int, int) { return 2.0f; });
    SnowValues v;
    v.method = "3";
    for (bool withFactors : {true, false}) {
        auto m = Make(v);
        m->SetRadiationCorrectionGrid(withFactors ? factors : nullptr);
        m->SetGlacierRunoffTarget(nullptr);
        Fill(Grid("snowstorage_solid"), [](int, int) { return 10.0f; });
        Fill(temperature, [](int, int) { return 2.0f; });
        m->RunTimeStep(12, 1, 4, 2000);
        const float melt = withFactors ? 3.0f : 2.0f;
        EXPECT_FLOAT_EQ(Grid("snowstorage_solid")[3][3], 10 - melt) << withFactors;
        // The cover holds (10 - melt) x 0.1.
        EXPECT_FLOAT_EQ(Grid("snowcover_outflow")[3][3], melt - (10 - melt) * 0.1f) << withFactors;
    }
}

// Method 4 in rain at 1 degC with Cw = C2 u + C1 = 4, vapour pressure 4 hPa
// and 3 mm in a half-day step (spd 2): 1.2 x 1 / 2 + 1 x 4 / 2 + 4 (4 -
// 6.11) / (2 x 0.662) + 0.0125 x 3 x 1 = -3.737 mm, a negative melt. Nothing
// melts or freezes: f = (1.5 - 1) / 2 = 0.25 puts 0.75 mm on the 10 mm of
// snow and 2.25 mm into the liquid storage, of which all above 10.75 x 0.1
// runs off, 1.175 mm, none of it melt.
TEST_F(Snow, NegativeMeltOfTheRainBalanceMeltsNothing) {
    Add("wind_speed", [](int, int) { return 2.0f; });
    Add("vapor_pressure", [](int, int) { return 4.0f; });
    SnowValues v;
    v.method = "4";
    auto m = Make(v);
    m->SetGlacierRunoffTarget(nullptr);
    Fill(Grid("snowstorage_solid"), [](int, int) { return 10.0f; });
    Fill(temperature, [](int, int) { return 1.0f; });
    Fill(precipitation, [](int, int) { return 3.0f; });
    m->RunTimeStep(12, 2, 2, 2000);
    EXPECT_FLOAT_EQ(Grid("snowstorage_solid")[3][3], 10.75f);
    EXPECT_FLOAT_EQ(Grid("snowstorage_liquid")[3][3], 1.075f);
    EXPECT_FLOAT_EQ(Grid("snowcover_outflow")[3][3], 1.175f);
    EXPECT_EQ(Grid("melt_from_snowcover")[3][3], 0.0f);
}

TEST_F(Snow, RegionGridLimitsTheCellsOfTheStep) {
    // The cell of row 2, column 2 belongs to region 1, not to this object's 0.
    Add("MPIRegions", [](int r, int c) { return r == 2 && c == 2 ? 1.0f : 0.0f; });
    auto m = Make(SnowValues{});
    m->SetGlacierRunoffTarget(nullptr);
    Fill(temperature, [](int, int) { return -3.0f; });
    Fill(precipitation, [](int, int) { return 6.0f; });
    m->RunTimeStep(12, 1, 1, 2000);
    EXPECT_EQ(Grid("snowstorage_solid")[2][2], 0.0f) << "another region's cell";
    EXPECT_EQ(Grid("snowstorage_solid")[2][3], 6.0f);
    m->FlushStatistics();
    // Zone 7 has 5 of its 6 cells in region 0: their mean is 6.
    EXPECT_EQ(Rows("storage.tab")[0], "2000\t 1\t 1\t12\t6.000\t6.000\t6.000");
}

// --- the albedo of snow-free cells ------------------------------------------------

TEST_F(Snow, SnowFreeCellsTakeTheAlbedoOfTheirLandUse) {
    // Positions outside the table (0, 3, nodata) name no land use.
    landuse[2][2] = 0;
    landuse[3][3] = 3;
    landuse[2][4] = ND;
    auto m = Make(SnowValues{});
    m->SetGlacierRunoffTarget(nullptr);
    Fill(temperature, [](int, int) { return 5.0f; });
    Fill(precipitation, [&](int r, int c) { return r == 3 && c == 2 ? 20.0f : 1.0f; });
    m->RunTimeStep(12, 1, 5, 2000);
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 5; ++c) {
            if (!InBasin(r, c)) continue;
            const bool noLanduse = (r == 2 && c == 2) || (r == 3 && c == 3) || (r == 2 && c == 4);
            EXPECT_EQ(albedo[r][c], noLanduse ? ND : 0.15f) << r << c;
        }
}

// A land use whose sample days leave the year at the cell's elevation: the
// look-up fails inside the parallel loop; the step finishes every cell,
// then reports the first failing cell in row order and raises its code.
TEST_F(Snow, AlbedoFailureOfTheParallelLoopIsRaisedAfterIt) {
    landuse[4][4] = 2;
    landuse[2][5] = 2;
    const int threadsBefore = omp_get_max_threads();
    for (int threads : {1, 8}) {
        omp_set_num_threads(threads);
        Fill(Grid("precipitation"), [](int, int) { return 3.0f; });
        auto m = Make(SnowValues{});
        m->SetGlacierRunoffTarget(nullptr);
        Fill(temperature, [](int, int) { return 5.0f; });
        Fill(albedo, [](int, int) { return 0.2f; });
        out.str("");
        EXPECT_EQ(CodeOf([&] { m->RunTimeStep(12, 1, 5, 2000); }), 152) << threads;
        // 366 + trunc(0.5 x (500 - 400)) = 416.
        EXPECT_NE(out.str().find("\n---ERROR--\naltitude correction resulted in a Julian day of "
                                 "416 for fix point 2 (JD should be between 1 and 366)\n"
                                 "Coordinates: i=2, j=5\n"),
                  std::string::npos)
            << out.str();
        EXPECT_EQ(out.str().find("i=4, j=4"), std::string::npos) << "only the first is reported";
        // Every other cell is done: rain on bare ground runs off, the land
        // use's albedo.
        EXPECT_EQ(Grid("snowcover_outflow")[4][4], 3.0f);
        EXPECT_EQ(Grid("snowcover_outflow")[3][3], 3.0f);
        EXPECT_EQ(albedo[3][3], 0.15f);
        EXPECT_EQ(albedo[4][4], 0.2f) << "a failed look-up leaves the cell's albedo";
    }
    omp_set_num_threads(threadsBefore);
}

// The same steps give the same grids whatever the thread count.
TEST_F(Snow, ThreadCountDoesNotChangeTheResults) {
    std::vector<std::vector<float>> results;
    const int threadsBefore = omp_get_max_threads();
    for (int threads : {1, 8}) {
        omp_set_num_threads(threads);
        SetUp();
        auto m = Make(SnowValues{});
        m->SetGlacierRunoffTarget(nullptr);
        for (int step = 0; step < 4; ++step) {
            Fill(temperature, [&](int r, int c) { return step - 2.5f + 0.3f * r - 0.2f * c; });
            Fill(precipitation, [&](int r, int c) { return 1.0f + r * c + step; });
            m->RunTimeStep(12 * (step % 2 + 1), 1 + step / 2, 2, 2000);
        }
        std::vector<float> cells;
        for (const char* name :
             {"snowstorage_solid", "snowstorage_liquid", "snowcover_outflow", "snow_age", "albedo"})
            for (int r = 1; r <= 4; ++r)
                for (int c = 1; c <= 5; ++c) cells.push_back(Grid(name)[r][c]);
        results.push_back(cells);
    }
    omp_set_num_threads(threadsBefore);
    EXPECT_EQ(results[0], results[1]);
}
