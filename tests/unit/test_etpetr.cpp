// The evapotranspiration object: its section, input and output grids,
// statistics tables and lake section, the potential evapotranspiration of a
// step over a small basin against values worked out by hand, and snow
// evaporation and real evapotranspiration drawing from snow, soil and ponds.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/errorcode.h"
#include "framework/gridtable.h"
#include "framework/layernames.h"
#include "grid_fixture.h"
#include "parameters/multilayer.h"
#include "submodel_fixture.h"
#include "surface/etpetr.h"
#include "testutil.h"

namespace {

constexpr float ND = gridtest::kNodata;

// Relative tolerance of single-precision results against values worked out
// in double precision.
void ExpectClose(double actual, double expected, const std::string& what) {
    EXPECT_NEAR(actual, expected, 1e-4 * std::fabs(expected) + 1e-6) << what;
}

// The values of "[evapotranspiration]" after the time step, one entry per
// line of the section; a test changes the lines it is about.
struct Section {
    std::string method = "1";
    std::string pec = "1 1.1 1.2 1.3 1.4 1.5 1.6 1.7 1.8 1.9 2.0 2.1";
    std::string fh = "0.2 0.2 0.21 0.29 0.29 0.3 0.27 0.25 0.23 0.22 0.2 0.2";
    std::string fk = "1.0   # coast factor";
    std::string etp = "etp.grd\n0\netp.tab 0";
    std::string etr = "etr.grd\n0\netr.tab 0";
    std::string evaporation = "evap.grd\n0\nevap.tab 0";
    std::string realEvaporation = "evar.grd\n0\nevar.tab 0";
    std::string snowEvaporation = "esnow.grd\n0\nesnow.tab 0";
    std::string eip = "eip.grd\n0\neip.tab 0";
    std::string rgex = "rgex.tab 0";
    std::string a = "0.25 0.45 0.2 0.1   # a0 .. a3";
    std::string cs = "0.072 -0.808 1.749 -0.239";
    std::string transmissivity = "0.7 0.05";
    std::string heightScale = "1000";
    std::string amplitudes = "5 6 7 8 9 10 11 12 11 10 8 6";
    std::string shares = "0.6 0.2   # day share, dtj";

    std::string Text() const {
        std::string text;
        for (const std::string* line :
             {&method, &pec, &fh, &fk, &etp, &etr, &evaporation, &realEvaporation, &snowEvaporation,
              &eip, &rgex, &a, &cs, &transmissivity, &heightScale, &amplitudes, &shares})
            text += *line + "\n";
        return text;
    }
};

namespace {

// Every basin cell of a grid set to value(r, c).
void FillBasin(float** g, const std::function<float(int, int)>& value) {
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 5; ++c)
            if (g[r][c] != ND) g[r][c] = value(r, c);
}

}  // namespace

// The object on the 4 x 5 basin of the set-up tests (zones 7 and 3) with
// its own grid table: the zone grid and a flat elevation model at 500 m;
// each test adds the inputs it needs.
class Evapotranspiration : public ::testing::Test, protected submodeltest::SubmodelBasin {
protected:
    using Module =
        std::unique_ptr<verdunstungsmodellklasse, submodeltest::Release<verdunstungsmodellklasse>>;

    void SetUp() override {
        Reset();
        Add("[elevation_model]", 500.0f, 2);
    }

    // The vegetation grids of layer k, the same in every cell.
    void Layer(int k, float lai = 3, float coverage = 1, float rsc = 60, float rsi = 20,
               float z0 = 0.1f) {
        Add(LayerGridName("landuse", k), 1.0f);
        Add(LayerGridName("leaf_area_index", k), lai);
        Add(LayerGridName("root_depth", k), 0.5f);
        Add(LayerGridName("vegetation_coverage_degree", k), coverage);
        Add(LayerGridName("SurfaceCanopyResistance", k), rsc);
        Add(LayerGridName("SurfaceIntercepResistance", k), rsi);
        Add(LayerGridName("RoughnessLength", k), z0);
    }

    // Penman-Monteith with one layer: 20 C, vapour pressure 10 hPa, air
    // pressure 1000 hPa, wind 2 m/s, net radiation 400 Wh/m2 and sunshine
    // 0.6 (both given: no clear-sky radiation is needed), albedo 0.2, soil
    // surface resistance 150 s/m; LAI 3, full cover, rsc 60, rsi 20, z0 0.1.
    void PenmanMonteithInputs(float netRadiation = 400) {
        temperature = Add("temperature", 20.0f);
        Add("wind_speed", 2.0f);
        Add("vapor_pressure", 10.0f);
        Add("air_pressure", 1000.0f);
        radiation = Add("net_radiation", netRadiation);
        Add("sunshine_duration", 0.6f);
        Add("albedo", 0.2f);
        Add("SurfaceEvaporationResistance", 150.0f);
    }

    // Builds the object from its section: switch, time step, values, then
    // the sections that follow it.
    Module Make(const Section& section, int minutes = 60, int flowControl = 1,
                int* statusOut = nullptr, const std::string& after = "") {
        dir.write("control.txt", "[other]\n5\n[evapotranspiration]\n" +
                                     std::to_string(flowControl) + "\n" + std::to_string(minutes) +
                                     "\n" + section.Text() + after + "[next]\n1\n");
        SubmodelSettings s = Settings("evapotranspiration");
        s.multilayerTable = multilayer.empty() ? nullptr : multilayer.data();
        return Construct<verdunstungsmodellklasse>(s, statusOut);
    }

    // Real evapotranspiration of one step over row 2 with lake cells in
    // columns 3..5 (5, 1.5 and 0.8 mm ponded), usable field capacity 100 mm
    // and soil storage 0.5 everywhere, ETP1 2 and EVAP 1; `ice` marks the
    // glacier cells, and the soil model's covered cells are handed over when
    // `covered` is set.
    struct LakeRow {
        Module module;  // holds the grids it registered
        float** pond = nullptr;
        float** soil = nullptr;
    };
    LakeRow RealEtOverLakeCells(bool covered, float (*ice)(int, int) = nullptr) {
        PenmanMonteithInputs();
        Layer(1);
        float** lakes =
            Add("lake_codes", [](int r, int c) { return r == 2 && c >= 3 ? 1.0f : ND; });
        float** glacier = ice != nullptr ? Add("ice_firn", ice) : nullptr;
        LakeRow row;
        row.pond = Add("ponding_storage", 0.0f);
        row.pond[2][3] = 5;
        row.pond[2][4] = 1.5f;
        row.pond[2][5] = 0.8f;
        Add("available_soil_moisture", 100.0f);
        row.soil = Add("soil_storage", 0.5f);
        row.module = Make(Section(), 60, 1, nullptr, "[lake_model]\n1\n1\n0.08\n0.001\n");
        verdunstungsmodellklasse& m = *row.module;
        m.InitLakeModel("[lake_model]");
        m.FetchSoilGrids();
        if (covered) m.SetCoveredCells(CoveredCellGrids{glacier, lakes});
        FillBasin(Grid("pot_transpiration1"), [](int, int) { return 2.0f; });
        FillBasin(Grid("potential_evaporation"), [](int, int) { return 1.0f; });
        m.CalcRealET(13, 21, 6, 2000);
        return row;
    }

    float At(const std::string& name, int r, int c) const {
        const int p = Position(name);
        EXPECT_NE(p, 0) << name;
        return p == 0 ? ND : table[std::size_t(p)].data[r][c];
    }

    static constexpr int kRows = 4;
    static constexpr int kCols = 5;
    std::vector<MultilayerLanduseEntry> multilayer;
    float** temperature = nullptr;
    float** radiation = nullptr;
};

// Penman-Monteith for one layer by day, f = 1 of a 60-minute step (see
// PenmanMonteithInputs): lambda = 694.67 - 0.6589 * 20 = 681.492, H = 400 /
// lambda = 0.586947 mm; the canopy absorbs A = H (1 - exp(-0.3 * 3)) =
// 0.348312, E_d = 0.238635 is left; Delta = 25029 exp(17.26 * 20 / 257.3) /
// 257.3^2 = 1.446160, gamma = 1.6158 * 1000 / (2500.8 - 47.44) = 0.658607,
// R_dg = 2.195825; ra = 4.72 ln(20 / 0.1)^2 / (1 + 0.54 * 2) = 63.702225;
// es = 6.1078 exp(17.269 * 20 / 257.3) = 23.380230, W = 60 * 60 * 0.216876
// * 13.380230 / (293.15 * 63.702225) = 0.559414; rs = 60 / (1 - 0.6^3) =
// 76.530612. Transpiration (A R_dg + W) / (R_dg + 1 + rs / ra), interception
// with rsi = 20, soil evaporation (E_d R_dg + W) / (R_dg + 1 + 150 / ra).
constexpr double kDayTranspiration = 0.3011564503;
constexpr double kDayInterception = 0.3773013177;
constexpr double kDaySoilEvaporation = 0.1951911373;

}  // namespace

// --- the section -------------------------------------------------------------------

TEST_F(Evapotranspiration, ReadsItsSectionAndRegistersItsGridsInOrder) {
    PenmanMonteithInputs();
    Layer(1);
    const int first = FirstFreeGridPosition(table.data());
    Section s;
    s.etp = "out/etp.grd\n63\netp.tab 0";
    s.eip = "eip\n2\neip.tab 0";
    auto m = Make(s);
    EXPECT_NE(out.str().find("file etpetr, compiled at "), std::string::npos);
    EXPECT_EQ(m->method, verdunstungsmodellklasse::Method::penmanMonteith);
    EXPECT_EQ(m->layerCount, 1);
    // Twelve months with December before January and January after December.
    EXPECT_FLOAT_EQ(m->PEC[1], 1.0f);
    EXPECT_FLOAT_EQ(m->PEC[12], 2.1f);
    EXPECT_FLOAT_EQ(m->PEC[0], 2.1f);
    EXPECT_FLOAT_EQ(m->PEC[13], 1.0f);
    EXPECT_FLOAT_EQ(m->fh[6], 0.3f);
    EXPECT_FLOAT_EQ(m->fh[0], 0.2f);
    EXPECT_FLOAT_EQ(m->fk, 1.0f);
    EXPECT_FLOAT_EQ(m->amplitudes[6], 10.0f);
    EXPECT_FLOAT_EQ(m->amplitudes[0], 6.0f);
    EXPECT_FLOAT_EQ(m->amplitudes[13], 5.0f);
    EXPECT_FLOAT_EQ(m->heightScale, 1000.0f);
    EXPECT_FLOAT_EQ(m->Amplitude_Anteil_Tag, 0.6f);
    EXPECT_FLOAT_EQ(m->nightAmplitudeShare, 0.4f);
    EXPECT_FLOAT_EQ(m->dtj, 0.2f);
    EXPECT_FLOAT_EQ(m->coefficients.a[1], 0.45f);
    EXPECT_FLOAT_EQ(m->coefficients.cs[2], 1.749f);
    // The turning point of the cubic: x^2 + p x + q = 0 with p = 2 * 1.749 /
    // (3 * -0.239) = -4.87866, q = -0.808 / (3 * -0.239) = 1.12692; x =
    // 2.43933 - sqrt(5.95033 - 1.12692) = 0.24308.
    EXPECT_NEAR(m->coefficients.x0, 0.24308, 1e-4);
    EXPECT_FLOAT_EQ(m->transmissivityMean, 0.7f);
    EXPECT_FLOAT_EQ(m->transmissivityAmplitude, 0.05f);
    EXPECT_EQ(m->etp.writeCode, 63);
    EXPECT_EQ(m->eip.writeCode, 2);
    EXPECT_EQ(m->controlStream, nullptr) << "the control file is closed";
    // Air pressure, net radiation, sunshine and vapour pressure.
    EXPECT_EQ(m->inputMask, 1 + 4 + 8 + 64);
    EXPECT_EQ(m->netRadiationUsed, 1);

    // At consecutive positions from the first free one.
    const Registered expected[] = {
        {first, "pot_transpiration0", "out/etp.grd", 3, 6},
        {first + 1, "real_transpiration0", "etr.grd", 0, 0},
        {first + 2, "potential_InterceptionEvap0", "eip", 2, 0},
        {first + 3, "pot_transpiration1", "out/etp_Layer_1.grd", 3, 6},
        {first + 4, "real_transpiration1", "etr_Layer_1.grd", 0, 0},
        {first + 5, "potential_InterceptionEvap1", "eip_Layer_1", 2, 0},
        {first + 6, "potential_evaporation", "evap.grd", 0, 0},
        {first + 7, "real_evaporation", "evar.grd", 0, 0},
        {first + 8, "snow_evaporation", "esnow.grd", 0, 0},
        {first + 9, "AspectCorrectedGlobalRadiation", "correctedradiation", 0, 0},
        {first + 10, "SSDTemp", "SSDTemp", 0, 0, 0.5f},
    };
    for (const Registered& g : expected) ExpectRegisteredBasinGrid(g);
    EXPECT_TRUE(table[std::size_t(first) + std::size(expected)].internalName.empty());

    m->FreeMemory();
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_TRUE(table[std::size_t(first) + i].internalName.empty()) << i;
    EXPECT_EQ(table[std::size_t(Position("temperature"))].internalName, "temperature")
        << "inputs are not its own";
}

TEST_F(Evapotranspiration, StatisticsTablesOfEveryLayerWithTheirHeaders) {
    PenmanMonteithInputs();
    Layer(1);
    Section s;
    s.etp = "etp.grd\n0\netp.tab 2001";
    s.etr = "etr.grd\n0\netr.tab 2001";
    s.eip = "eip.grd\n0\neip.tab 2001";
    s.evaporation = "evap.grd\n0\nevap.tab 2001";
    s.rgex = "rgex.tab 2001";
    auto m = Make(s);
    auto second = [&](const std::string& file) {
        const std::string text = ReadFileText(dir.file(file));
        const std::size_t a = text.find('\n');
        return a == std::string::npos ? std::string()
                                      : text.substr(a + 1, text.find('\n', a + 1) - a - 1);
    };
    EXPECT_EQ(second("etp.tab"),
              "pot_transpiration0(Penman/Monteith)__submodel:evapotranspiration");
    EXPECT_EQ(second("etp_Layer_1.tab"),
              "pot_transpiration1(Penman/Monteith)__submodel:evapotranspiration");
    EXPECT_EQ(second("etr.tab"),
              "total_Evapotranspiration_as_sum_of_ETR1..n_EI1..n_EVAR_and_EVRS__submodel:"
              "evapotranspiration");
    EXPECT_EQ(second("etr_Layer_1.tab"), "real_transpiration1_submodel:evapotranspiration");
    EXPECT_EQ(second("eip_Layer_1.tab"), "potential_InterceptionEvap1_submodel:evapotranspiration");
    EXPECT_EQ(second("evap.tab"), "potential_evaporation_submodel:");
    EXPECT_EQ(second("rgex.tab"),
              "nach_Exposition_korrigierte_Globalstrahlung__submodel:evapotranspiration");
    EXPECT_TRUE(ReadFileText(dir.file("evar.tab")).empty()) << "code 0 makes no table";

    // One noon step of the basin of PenmanMonteithInputs: every zone has the
    // same cells' values, so each zone's mean and the total are the value.
    m->CalcPotentialET(13, 21, 6, 2000);
    m->FlushStatistics();
    const std::string rows = ReadFileText(dir.file("etp.tab"));
    const std::string last = rows.substr(rows.rfind("2000"));
    double values[3] = {};
    ASSERT_EQ(std::sscanf(last.c_str(), "%*d %*d %*d %*d %lf %lf %lf", &values[0], &values[1],
                          &values[2]),
              3)
        << last;
    EXPECT_EQ(last.substr(0, 13), "2000\t 6\t21\t13");
    for (double v : values) EXPECT_NEAR(v, kDayTranspiration + kDaySoilEvaporation, 1e-5);
    const std::string rgex = ReadFileText(dir.file("rgex.tab"));
    EXPECT_NE(rgex.find("2000\t 6\t21\t13\t400.00\t400.00\t400.00\n"), std::string::npos) << rgex;
}

TEST_F(Evapotranspiration, SwitchedOffReadsAndRegistersNothing) {
    const int first = FirstFreeGridPosition(table.data());
    Section s;
    s.method = "not read";
    auto m = Make(s, 60, 0);
    EXPECT_EQ(out.str(), "initializing module evapotranspiration\n");
    EXPECT_TRUE(table[std::size_t(first)].internalName.empty());
    m->FetchSoilGrids();  // would need "soil_storage"
    m->CalcPotentialET(13, 21, 6, 2000);
    EXPECT_EQ(out.str(), "initializing module evapotranspiration\n") << "no progress line";
}

TEST_F(Evapotranspiration, RefusedSectionValues) {
    PenmanMonteithInputs();
    Layer(1);
    struct Case {
        const char* what;
        std::function<void(Section&)> change;
        int minutes;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"HAMON below a day", [](Section& s) { s.method = "2"; }, 720, 44,
         "for daily time steps or larger. The actual time step is less than 1440 min.\nactual "
         "parameters: method: 2, timestep: 720 minutes\n"},
        {"a step longer than a day", [](Section&) {}, 2880, 44,
         "only possible for time steps of up to 1440 min.\nactual parameters: method: 1, "
         "timestep: 2880 minutes"},
        {"eleven PEC values", [](Section& s) { s.pec = "1 1 1 1 1 1 1 1 1 1 1 # eleven"; }, 60, 45,
         "there have to be 12 (monthly) values for the PEC-parameter for \nHAMON-evaporation"},
        {"text after the PEC values", [](Section& s) { s.pec += " # per month"; }, 60, 45,
         "there have to be 12 (monthly) values for the fh-parameter for \nHAUDE-evaporation"},
        {"one share value", [](Section& s) { s.shares = "0.6"; }, 60, 10,
         "Fehler beim Lesen der Aufteilungsrate der Temperaturamplitude auf Tag/Nacht"},
        {"day share above 1", [](Section& s) { s.shares = "1.5 0"; }, 60, 10,
         "Anteil fuer den Tag zwischen 0...1 liegt. \ngelesen: Amplitude_Anteil_Tag: 1.5\n"},
        {"a0 too small", [](Section& s) { s.a = "0.04 0.5 0.36 0.1"; }, 60, 10,
         "Anteil diffuser Strahlung an max. moegl. Strahlung ist mit 0.04 zu klein (0.05 ... "
         "0.5)\n"},
        {"a0 too large", [](Section& s) { s.a = "0.6 0.2 0.1 0.1"; }, 60, 10,
         "ist mit 0.6 zu gross (0.05 ... 0.5)\n"},
        {"a0..a3 not summing to 1", [](Section& s) { s.a = "0.25 0.45 0.2 0.2"; }, 60, 10,
         " derzeitige Summe: 0.25 + 0.45 + 0.2 + 0.2 = 1.1\n"},
        {"sunshine without relation", [](Section& s) { s.cs = "0.3 0 0 0"; }, 60, 10,
         "Es muss mindestens eine lineare Beziehung hergestellt werden"},
        {"sunshine zero at -1", [](Section& s) { s.cs = "0.5 0.5 0 0"; }, 60, 10,
         "Es wurde keine Nullstelle zwischen 0 und 1 gefunden!\nCS[0]=0.5, CS[1]=0.5, CS[2]=0, "
         "CS[3]=0\n\nBesser (z.B.)"},
        {"radiation coefficients unreadable", [](Section& s) { s.a = "0.25 0.45 none"; }, 60, 17,
         "error in control file, radiation coefficients a0 a1 a2 a3 for evapotranspirationnot "
         "found!\n"},
        {"a write code that is no number", [](Section& s) { s.etp = "etp.grd\nall\netp.tab 0"; },
         60, 17, "error in control file, Writegrid ETP for evapotranspirationnot found!\n"},
        {"no radiation for method 5", [](Section& s) { s.method = "5   # no such method"; }, 1440,
         46, "Sonnenscheindauer (SSD, in 1/1)  bzw.  Globalstrahlung  (RG, in Wh/m^2).\n"},
    };
    for (const Case& k : cases) {
        out.str("");
        Section s;
        k.change(s);
        int status = 0;
        // A step above 720 minutes needs the night temperature.
        if (k.minutes > 720 && Position("temperature_night") == 0) Add("temperature_night", 10.0f);
        Make(s, k.minutes, 1, &status);
        EXPECT_EQ(status, k.code) << k.what << "\n" << out.str();
        EXPECT_NE(out.str().find(k.message), std::string::npos) << k.what << "\n" << out.str();
    }
}

// 0.25 0.45 0.2 0.1 sum to 1 and 0.072 -0.808 1.749 -0.239 give a threshold
// in 0..1 (the fixture's values); -0.2 0.5 0 0 give the line's zero 0.4.
TEST_F(Evapotranspiration, SunshineLineGivesItsZeroAsThreshold) {
    PenmanMonteithInputs();
    Layer(1);
    Section s;
    s.cs = "-0.2 0.5 0 0";
    auto m = Make(s);
    EXPECT_NEAR(m->coefficients.x0, 0.4, 1e-6);
}

TEST_F(Evapotranspiration, InputSetAndRequiredGrids) {
    Layer(1);
    Add("temperature", 10.0f);
    Add("wind_speed", 2.0f);
    Add("albedo", 0.2f);
    Add("SurfaceEvaporationResistance", 100.0f);
    int status = 0;
    // Neither radiation nor sunshine.
    Add("air_humidity", 0.7f);
    Make(Section(), 60, 1, &status);
    EXPECT_EQ(status, 46);
    EXPECT_NE(out.str().find("oder Nettostrahlung (RN, auch in Wh/m^2) (entweder RG oder RN!)\n"),
              std::string::npos);
    // Global radiation and humidity: bits 4 and 32.
    Add("global_radiation", 300.0f);
    {
        auto m = Make(Section());
        EXPECT_EQ(m->inputMask, 4 + 32);
        EXPECT_EQ(m->netRadiationUsed, 0);
        EXPECT_EQ(m->radiationInput, table[std::size_t(Position("global_radiation"))].data);
        EXPECT_EQ(m->nightTemperature, m->temperature) << "no night grid of its own up to 720";
    }
    // Net radiation wins over global radiation; corr_temperature over
    // temperature.
    Add("net_radiation", 100.0f);
    float** corrected = Add("corr_temperature", 12.0f);
    {
        auto m = Make(Section());
        EXPECT_EQ(m->netRadiationUsed, 1);
        EXPECT_EQ(m->radiationInput, table[std::size_t(Position("net_radiation"))].data);
        EXPECT_EQ(m->temperature, corrected);
    }
    // A daily step of Penman-Monteith needs the night temperature.
    out.str("");
    Make(Section(), 1440, 1, &status);
    EXPECT_EQ(status, 33);
    EXPECT_NE(out.str().find("temperature_night not found in memory"), std::string::npos);
    // HAUDE needs the 14 o'clock temperature and a humidity of 14 o'clock.
    Section haude;
    haude.method = "4";
    out.str("");
    Make(haude, 1440, 1, &status);
    EXPECT_EQ(status, 46);
    EXPECT_NE(out.str().find("Dampfdruck (e, in mbar) bzw. relative Luftfeuchtigkeit"),
              std::string::npos);
    Add("vapor_pressure_14", 12.0f);
    out.str("");
    Make(haude, 1440, 1, &status);
    EXPECT_EQ(status, 33);
    EXPECT_NE(out.str().find("temperature_14 not found in memory"), std::string::npos);
}

TEST_F(Evapotranspiration, MissingWindSpeedIsCode33) {
    PenmanMonteithInputs();
    Layer(1);
    table[std::size_t(Position("wind_speed"))].internalName = "wind";
    int status = 0;
    Make(Section(), 60, 1, &status);
    EXPECT_EQ(status, 33);
    EXPECT_NE(out.str().find("wind_speed not found in memory,\nThese data are needed within "
                             "evapotranspiration"),
              std::string::npos);
}

TEST_F(Evapotranspiration, LayersOfAMultilayerRun) {
    multilayer.resize(2);
    multilayer[0].code = 1;
    multilayer[1].layerCount = 2;
    multilayer[1].k_extinct = 0.5;
    multilayer[1].LAI_scale = 20;
    PenmanMonteithInputs();
    Add("landuse", 1.0f);
    Layer(1);
    Layer(2);
    const int first = FirstFreeGridPosition(table.data());
    Section s;
    s.etp = "etp.v2.asc\n0\netp.tab 0";
    auto m = Make(s);
    EXPECT_EQ(m->layerCount, 2);
    const char* stems[] = {"pot_transpiration", "real_transpiration", "potential_InterceptionEvap"};
    for (int k = 0; k <= 2; ++k)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(table[std::size_t(first + 3 * k + j)].internalName,
                      LayerGridName(stems[j], k));
    EXPECT_EQ(table[std::size_t(first + 9)].internalName, "potential_evaporation");
    EXPECT_EQ(table[std::size_t(first + 6)].fileName, "etp_Layer_2.v2.asc")
        << "the layer goes before the extension, which starts at the first '.'";
    EXPECT_EQ(m->multilayerPosition, table[std::size_t(Position("landuse"))].data);

    // HAMON with two layers.
    s.method = "2";
    int status = 0;
    out.str("");
    Make(s, 1440, 1, &status);
    EXPECT_EQ(status, 44);
    EXPECT_NE(out.str().find("for unlayered Vegetation. Actual parameters: method: 2, number of "
                             "layers: 2\n"),
              std::string::npos);
}

TEST_F(Evapotranspiration, FullGridTableIsCode12) {
    PenmanMonteithInputs();
    Layer(1);
    // Room for the grids of layer 0 and one of layer 1.
    const int first = FirstFreeGridPosition(table.data());
    auto fill = [&](int freeLeft) {
        for (int p = first; p < gridmaxanzahl; ++p) table[std::size_t(p)].internalName.clear();
        for (int p = first + freeLeft; p < gridmaxanzahl; ++p)
            table[std::size_t(p)].internalName = "taken" + std::to_string(p);
    };
    fill(4);
    int status = 0;
    Make(Section(), 60, 1, &status);
    EXPECT_EQ(status, 12);
    EXPECT_NE(out.str().find("kein freies Grid mehr, gridmaxanzahl hoeher als 1000 setzen!\n"),
              std::string::npos);
    // Room for every layer grid but not for the single grids.
    fill(7);
    out.str("");
    Make(Section(), 60, 1, &status);
    EXPECT_EQ(status, 12);
    EXPECT_NE(out.str().find("no free grid in memory,(max. 1000)!\n"), std::string::npos);
}

TEST_F(Evapotranspiration, GridsTakeFreePositionsOnly) {
    PenmanMonteithInputs();
    Layer(1);
    // A gap left by a released grid, followed by an occupied position.
    const int first = FirstFreeGridPosition(table.data());
    float** kept = Add("kept_grid", 7.0f, first + 1);
    auto m = Make(Section());
    EXPECT_EQ(table[std::size_t(first)].internalName, "pot_transpiration0");
    EXPECT_EQ(table[std::size_t(first + 1)].internalName, "kept_grid");
    EXPECT_EQ(table[std::size_t(first + 1)].data, kept);
    EXPECT_EQ(table[std::size_t(first + 2)].internalName, "real_transpiration0");
}

// --- lakes ---------------------------------------------------------------------------

TEST_F(Evapotranspiration, LakeSection) {
    PenmanMonteithInputs();
    Layer(1);
    const std::string lake = "[lake_model]\n1\n2\n0.08\n0.001\n";
    {
        auto m = Make(Section(), 60, 1, nullptr, lake);
        m->InitLakeModel("[lake_model]");
        EXPECT_NE(out.str().find("WARNING --> no LAKE-grid was found in evapotranspiration\nLake "
                                 "modelling is switched off for evapotranspiration.\n"),
                  std::string::npos);
        EXPECT_EQ(m->lakeSwitch, 0) << "the section is not read without a lake grid";
    }
    float** codes = Add("lake_codes", 1.0f);
    {
        out.str("");
        auto m = Make(Section(), 60, 1, nullptr, "[lake_model]\n1\n1\n0.08\n0.001\n");
        EXPECT_EQ(CodeOf([&] { m->InitLakeModel("[lake_model]"); }), 28);
        EXPECT_NE(out.str().find("\nLAKE-grid was found, but no POND-Grid. For using lakes,"),
                  std::string::npos);
    }
    float** pond = Add("ponding_storage_top", 4.0f);
    {
        auto m = Make(Section(), 60, 1, nullptr, lake);
        m->InitLakeModel("[lake_model]");
        EXPECT_EQ(m->lakeSwitch, 1);
        EXPECT_EQ(m->lakeInitializationMethod, 2);
        EXPECT_FLOAT_EQ(m->Albedo_OpenWater, 0.08f);
        EXPECT_FLOAT_EQ(m->z0_OpenWater, 0.001f);
        EXPECT_EQ(m->lakeCodes, codes);
        EXPECT_EQ(m->ponding, pond);
        EXPECT_EQ(m->controlStream, nullptr);
    }
    {
        auto m = Make(Section(), 60, 1, nullptr, "[lake_model]\n0\n");
        m->InitLakeModel("[lake_model]");
        EXPECT_EQ(m->lakeCodes, nullptr) << "switched off: no lake cell";
    }
    {
        out.str("");
        auto m = Make(Section(), 60, 1, nullptr, "[lake_model]\n1\n3\n0.08\n0.001\n");
        EXPECT_EQ(CodeOf([&] { m->InitLakeModel("[lake_model]"); }), 211);
        EXPECT_NE(out.str().find("!!!! ERROR !!!! \n\n Error in initialization method for "
                                 "[lake_model].\nAllowed values are 1 (no change of grids) or 2"),
                  std::string::npos);
    }
    {
        auto m = Make(Section());
        EXPECT_EQ(CodeOf([&] { m->InitLakeModel("[lake_model]"); }), 17) << "no section";
    }
}

// --- Penman-Monteith steps -----------------------------------------------------------

TEST_F(Evapotranspiration, NoonStepOverTheBasin) {
    PenmanMonteithInputs();
    Layer(1);
    auto m = Make(Section());
    m->CalcPotentialET(13, 21, 6, 2000);  // 12 to 13 h on 21 June: the sun is up
    ASSERT_FLOAT_EQ(m->dayFraction, 1.0f);
    EXPECT_NE(out.str().find("  pot. evaptranspir. 21.6.2000 13. h (time of meteo data)\n"),
              std::string::npos);
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kCols; ++c) {
            const std::string cell = " at " + std::to_string(r) + "," + std::to_string(c);
            if (!InBasin(r, c)) {
                for (const char* name :
                     {"pot_transpiration0", "pot_transpiration1", "potential_InterceptionEvap0",
                      "potential_InterceptionEvap1", "potential_evaporation"})
                    EXPECT_EQ(At(name, r, c), ND) << name << cell;
                continue;
            }
            ExpectClose(At("pot_transpiration1", r, c), kDayTranspiration, "ETP1" + cell);
            ExpectClose(At("potential_InterceptionEvap1", r, c), kDayInterception, "EIP1" + cell);
            ExpectClose(At("potential_evaporation", r, c), kDaySoilEvaporation, "EVAP" + cell);
            ExpectClose(At("pot_transpiration0", r, c), kDayTranspiration + kDaySoilEvaporation,
                        "ETP0" + cell);
            ExpectClose(At("potential_InterceptionEvap0", r, c), kDayInterception, "EIP0" + cell);
            EXPECT_EQ(At("real_transpiration0", r, c), 0.0f) << cell;
            EXPECT_EQ(At("real_transpiration1", r, c), 0.0f) << cell;
            // The radiation input is the radiation of the step (below the cap
            // of 1260 Wh/m2 for a sunlit hour); the sunshine is summed.
            EXPECT_FLOAT_EQ(At("AspectCorrectedGlobalRadiation", r, c), 400.0f) << cell;
            EXPECT_FLOAT_EQ(At("SSDTemp", r, c), 0.6f) << "the day starts" << cell;
            EXPECT_FLOAT_EQ(radiation[r][c], 400.0f) << "unchanged without a correction" << cell;
        }
}

// With a correction factor c = 1.5 the radiation input becomes R ((1 - a0)
// s (c - 1) + 1) = 400 (0.75 * 0.6 * 0.5 + 1) = 490, in place, and the
// energy follows: H = 490 / 681.492, transpiration 0.340292, soil
// evaporation 0.216432 (the other terms as in kDayTranspiration).
TEST_F(Evapotranspiration, RadiationCorrectionRaisesTheRadiationInput) {
    PenmanMonteithInputs();
    Layer(1);
    gridtest::Matrix factor(kRows, kCols, 1.5f);
    auto m = Make(Section());
    m->SetRadiationCorrectionGrid(factor.data());
    m->CalcPotentialET(13, 21, 6, 2000);
    EXPECT_FLOAT_EQ(radiation[2][3], 490.0f);
    EXPECT_FLOAT_EQ(At("AspectCorrectedGlobalRadiation", 2, 3), 490.0f);
    ExpectClose(At("pot_transpiration1", 2, 3), 0.3402920926, "ETP1");
    ExpectClose(At("potential_evaporation", 2, 3), 0.2164323806, "EVAP");
}

// The night from 0 to 1 h: only the night part, with no net radiation
// (H = 0, nothing absorbed, no energy left): rs = 1 / (4e-4 * 3 * 1) =
// 833.333; W as by day (same temperature and step). Transpiration W /
// (R_dg + 1 + 833.333 / ra) = 0.0343672, interception W / (R_dg + 1 + 20 /
// ra) = 0.159387, soil evaporation W / (R_dg + 1 + 150 / ra) = 0.100786.
TEST_F(Evapotranspiration, NightStepHasTheNightPartOnly) {
    PenmanMonteithInputs(0);
    Layer(1);
    auto m = Make(Section());
    m->CalcPotentialET(1, 21, 6, 2000);
    ASSERT_EQ(m->nightStep, 1);
    ASSERT_FLOAT_EQ(m->nightFraction, 1.0f);
    ExpectClose(At("pot_transpiration1", 3, 2), 0.0343672447, "ETP1");
    ExpectClose(At("potential_InterceptionEvap1", 3, 2), 0.1593868325, "EIP1");
    ExpectClose(At("potential_evaporation", 3, 2), 0.1007856116, "EVAP");
    ExpectClose(At("pot_transpiration0", 3, 2), 0.0343672447 + 0.1007856116, "ETP0");
    EXPECT_EQ(At("AspectCorrectedGlobalRadiation", 3, 2), 0.0f);
    EXPECT_FLOAT_EQ(At("SSDTemp", 3, 2), 0.5f) << "a night step adds no sunshine";
}

// Hourly steps over two days with sunshine 0.8: "SSDTemp" sums the
// sunshine of the day steps (day share above 0.05), holds the day's mean
// from the first step after sunset through the night and starts again at 0
// with the next day's first day step.
TEST_F(Evapotranspiration, NightSunshineOfHourlySteps) {
    PenmanMonteithInputs(0);
    Layer(1);
    float** sunshine = table[std::size_t(Position("sunshine_duration"))].data;
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kCols; ++c)
            if (InBasin(r, c)) sunshine[r][c] = 0.8f;
    auto m = Make(Section());
    int counted = 0;
    bool dayOpen = false;
    bool closed = false;
    for (int day = 21; day <= 22; ++day)
        for (int hour = 1; hour <= 24; ++hour) {
            m->CalcPotentialET(hour, day, 6, 2000);
            const float ssd = At("SSDTemp", 2, 2);
            const std::string when = std::to_string(day) + ". " + std::to_string(hour) + " h";
            if (m->dayFraction > 0.05f) {
                if (!dayOpen) counted = 0;
                dayOpen = true;
                ++counted;
                EXPECT_NEAR(ssd, 0.8f * counted, 1e-5) << when;
            } else if (dayOpen || closed) {
                dayOpen = false;
                closed = true;
                EXPECT_NEAR(ssd, 0.8f, 1e-6) << "the day's mean " << when;
            } else {
                EXPECT_FLOAT_EQ(ssd, 0.5f) << "before the first day step " << when;
            }
        }
    EXPECT_TRUE(closed);
    EXPECT_GT(counted, 10);
}

// A daily step on 15 June (day of year 166): r = 0.25 + 0.45 * 0.5 + 0.2 *
// 0.25 + 0.1 * 0.125 = 0.5375 from the sunshine 0.5, amplitude of June 10
// (day 15 lies at the middle of the month), B = 0.5375 * 10 * exp(-500 /
// 1000) = 3.260102, D_j = 0.2 cos(166 / 365 * 2 pi) = -0.1919865. Day
// temperature 10 + (0.6 + D_j) B = 11.330166, night temperature 4 - (0.4 -
// D_j) B = 2.070063.
TEST_F(Evapotranspiration, DailyStepSplitsTheTemperatureAmplitude) {
    PenmanMonteithInputs();
    Layer(1);
    float** night = Add("temperature_night", 4.0f);
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kCols; ++c) {
            if (!InBasin(r, c)) continue;
            temperature[r][c] = 10;
            table[std::size_t(Position("sunshine_duration"))].data[r][c] = 0.5f;
        }
    auto m = Make(Section(), 1440);
    m->CalcPotentialET(24, 15, 6, 2000);
    EXPECT_GT(m->dayFraction, 0.6f);
    EXPECT_GT(m->nightFraction, 0.2f);
    ExpectClose(temperature[3][3], 11.330165624, "day temperature");
    ExpectClose(night[3][3], 2.070063329, "night temperature");
    EXPECT_EQ(night[1][1], ND) << "outside the basin";
    EXPECT_GT(At("pot_transpiration1", 3, 3), 0.0f);
}

// Open water on a lake cell (lake code 1, 10 mm ponding): no leaves and no
// surface resistance, z0 = 0.001: ra = 4.72 ln(20000)^2 / 2.08 = 222.5640,
// W = 3600 * 0.216876 * 13.380230 / (293.15 * 222.5640) = 0.1601152; all of
// H = 0.586947 reaches the water: (H R_dg + W) / (R_dg + 1) = 0.4533881.
// No interception, no soil below it.
TEST_F(Evapotranspiration, LakeCellEvaporatesAsOpenWater) {
    PenmanMonteithInputs();
    Layer(1);
    Add("lake_codes", [](int r, int c) { return r == 2 && c == 3 ? 1.0f : 0.0f; });
    Add("ponding_storage", 10.0f);
    auto m = Make(Section(), 60, 1, nullptr, "[lake_model]\n1\n1\n0.08\n0.001\n");
    m->InitLakeModel("[lake_model]");
    m->CalcPotentialET(13, 21, 6, 2000);
    ExpectClose(At("pot_transpiration1", 2, 3), 0.4533881453, "open water");
    EXPECT_EQ(At("potential_InterceptionEvap1", 2, 3), 0.0f);
    EXPECT_EQ(At("potential_evaporation", 2, 3), 0.0f);
    ExpectClose(At("pot_transpiration0", 2, 3), 0.4533881453, "layer 0");
    ExpectClose(At("pot_transpiration1", 2, 4), kDayTranspiration, "land beside the lake");
}

// Two layers of the same vegetation: where layer 1 is absent, layer 2 is
// the top and gives what layer 1 gives where layer 2 is absent; where both
// are present the lower one gets the energy and wind below the upper one.
TEST_F(Evapotranspiration, AbsentLayerMakesTheNextTheTop) {
    multilayer.resize(2);
    multilayer[0].code = 1;
    multilayer[1].layerCount = 2;
    PenmanMonteithInputs();
    Add("landuse", 1.0f);
    Layer(1);
    Layer(2);
    float** layer1 = table[std::size_t(Position("landuse1"))].data;
    float** layer2 = table[std::size_t(Position("landuse2"))].data;
    layer1[2][3] = ND;  // only layer 2
    layer2[2][4] = ND;  // only layer 1
    auto m = Make(Section());
    m->CalcPotentialET(13, 21, 6, 2000);
    EXPECT_EQ(At("pot_transpiration1", 2, 3), 0.0f);
    ExpectClose(At("pot_transpiration2", 2, 3), kDayTranspiration, "layer 2 alone");
    ExpectClose(At("pot_transpiration1", 2, 4), kDayTranspiration, "layer 1 alone");
    EXPECT_EQ(At("pot_transpiration2", 2, 4), 0.0f);
    for (int c : {3, 4}) {
        ExpectClose(At("potential_evaporation", 2, c), kDaySoilEvaporation, "soil, one layer");
        ExpectClose(At("pot_transpiration0", 2, c), kDayTranspiration + kDaySoilEvaporation,
                    "total, one layer");
    }
    // Both layers: the total is their sum and the soil evaporation once.
    const float both = At("pot_transpiration1", 3, 3) + At("pot_transpiration2", 3, 3) +
                       At("potential_evaporation", 3, 3);
    ExpectClose(At("pot_transpiration0", 3, 3), both, "total, two layers");
    EXPECT_LT(At("pot_transpiration2", 3, 3), kDayTranspiration) << "shaded and sheltered";
}

// --- daily methods --------------------------------------------------------------------

// HAMON on 15 June at 20 C: PEC of June 1.5 (day 15 is the middle of the
// month), 0.1651 * 1.5 * 2 * 216.7 * 23.380230 / 293.3 = 8.5558655 per unit
// of day share.
TEST_F(Evapotranspiration, HamonForOneDay) {
    Add("temperature", 20.0f);
    Add("landuse1", 1.0f);
    Section s;
    s.method = "2";
    auto m = Make(s, 1440);
    EXPECT_EQ(m->inputMask, 0) << "HAMON looks up no radiation";
    m->CalcPotentialET(24, 15, 6, 2000);
    const double d = m->dayFraction;
    EXPECT_GT(d, 0.6);
    EXPECT_LT(d, 0.75);
    for (const char* name : {"pot_transpiration0", "pot_transpiration1",
                             "potential_InterceptionEvap0", "potential_InterceptionEvap1"})
        ExpectClose(At(name, 3, 1), 8.555865501 * d, name);
    EXPECT_EQ(At("real_transpiration1", 3, 1), 0.0f);
    EXPECT_EQ(At("AspectCorrectedGlobalRadiation", 3, 1), 0.0f) << "no radiation for HAMON";
    EXPECT_EQ(At("potential_evaporation", 3, 1), 0.0f);
}

// WENDLING at 15 C with 5000 Wh/m2 (no correction: the corrected radiation
// is the input), albedo 0.2, coast factor 1: (5000 * 0.36 * 0.9 + 93) * 37
// / (150 * 138) = 3.0618841.
TEST_F(Evapotranspiration, WendlingForOneDay) {
    Add("temperature", 15.0f);
    Add("global_radiation", 5000.0f);
    Add("albedo", 0.2f);
    Add("landuse1", 1.0f);
    Section s;
    s.method = "3";
    auto m = Make(s, 1440);
    m->CalcPotentialET(24, 15, 6, 2000);
    EXPECT_FLOAT_EQ(At("AspectCorrectedGlobalRadiation", 4, 4), 5000.0f);
    ExpectClose(At("pot_transpiration1", 4, 4), 3.061884058, "ETP1");
    ExpectClose(At("pot_transpiration0", 4, 4), 3.061884058, "ETP0");
}

// HAUDE at 14 o'clock in June (fh 0.3): 20 C and 60 % give 6.11 exp(17.62 *
// 20 / 263.12) * 0.4 * 0.3 = 2.7981993; 35 C and 10 % would give 15.15 mm,
// which is capped at 7.
TEST_F(Evapotranspiration, HaudeForOneDay) {
    Add("temperature_14", [](int r, int) { return r == 4 ? 35.0f : 20.0f; });
    Add("air_humidity_14", [](int r, int) { return r == 4 ? 0.1f : 0.6f; });
    Add("landuse1", 1.0f);
    Section s;
    s.method = "4";
    auto m = Make(s, 1440);
    EXPECT_EQ(m->inputMask, 32);
    m->CalcPotentialET(24, 15, 6, 2000);
    ExpectClose(At("pot_transpiration1", 3, 3), 2.798199286, "20 C, 60 %");
    EXPECT_FLOAT_EQ(At("pot_transpiration1", 4, 4), 7.0f);
    EXPECT_FLOAT_EQ(At("pot_transpiration0", 4, 4), 7.0f);
}

// --- the named helpers -----------------------------------------------------------------

TEST_F(Evapotranspiration, NamedHelpers) {
    PenmanMonteithInputs();
    Layer(1);
    auto m = Make(Section());
    double x1 = 0, x2 = 0;
    EXPECT_EQ(m->SolveQuadratic(-3, 2, x1, x2), 2);  // (x - 1)(x - 2)
    EXPECT_DOUBLE_EQ(x1, 1);
    EXPECT_DOUBLE_EQ(x2, 2);
    EXPECT_EQ(m->SolveQuadratic(1, 1, x1, x2), 0);
    EXPECT_NEAR(m->SaturationVaporPressure(15), 17.05, 0.01);  // FAO-56, Table 2.3

    // One layer of the noon step through the layer operation.
    m->CalcPotentialET(13, 21, 6, 2000);
    float soil = 0, interception = 0, ra = 0, night = 0, day = 0;
    const float t =
        m->PenmanMonteithLayer(1, 2, 3, 1, soil, 20, 1, interception, ra, night, day, 0.6f, 320, 0);
    ExpectClose(t, kDayTranspiration, "transpiration");
    ExpectClose(interception, kDayInterception, "interception");
    ExpectClose(soil, kDaySoilEvaporation, "soil evaporation");
    ExpectClose(ra, 63.702224926, "ra of the top layer");
    ExpectClose(day, 0.2386350300, "energy left by day");
    EXPECT_EQ(night, 0.0f);
}

// --- snow evaporation and real evapotranspiration ---------------------------------

// Snow 2 mm, ETP1 1.5 mm, EVAP 1 mm: the layer takes 1.5, the soil part the
// remaining 0.5; ESNOW 2, ETP1 0, EVAP 0.5, no snow left. Without snow
// nothing changes; a cell of another region is not computed.
TEST_F(Evapotranspiration, SnowEvaporationTakesThePotentialsFromTheSnow) {
    PenmanMonteithInputs();
    Layer(1);
    float** regions = Add("MPIRegions", 0.0f);
    regions[3][3] = 1;
    Section s;
    s.snowEvaporation = "esnow.grd\n0\nesnow.tab 2001";
    auto m = Make(s);
    float** snow = Add("snowstorage_solid", 2.0f);
    snow[2][3] = 0;
    m->SetSnowStorageGrid(snow);
    FillBasin(Grid("pot_transpiration1"), [](int, int) { return 1.5f; });
    FillBasin(Grid("pot_transpiration0"), [](int, int) { return 2.5f; });
    FillBasin(Grid("potential_evaporation"), [](int, int) { return 1.0f; });
    m->CalcSnowEvaporation(13, 21, 6, 2000);
    EXPECT_NE(out.str().find("    snow_evaporation 21.6.2000 13. h (time of meteo data)\n"),
              std::string::npos)
        << out.str();
    EXPECT_FLOAT_EQ(At("snow_evaporation", 2, 2), 2.0f);
    EXPECT_FLOAT_EQ(snow[2][2], 0.0f);
    EXPECT_FLOAT_EQ(At("pot_transpiration1", 2, 2), 0.0f);
    EXPECT_FLOAT_EQ(At("potential_evaporation", 2, 2), 0.5f);
    EXPECT_FLOAT_EQ(At("pot_transpiration0", 2, 2), 2.5f) << "layer 0 stays";
    EXPECT_FLOAT_EQ(At("snow_evaporation", 2, 3), 0.0f) << "no snow";
    EXPECT_FLOAT_EQ(At("pot_transpiration1", 2, 3), 1.5f);
    EXPECT_FLOAT_EQ(snow[3][3], 2.0f) << "another region";
    EXPECT_FLOAT_EQ(At("pot_transpiration1", 3, 3), 1.5f);

    // Zone 3: 4 cells of region 0, each 2; zone 7: 5 of its 6 cells 2, one
    // 0: 10 / 6 = 1.66667; the basin, each zone a share of one half:
    // (2 + 1.66667) / 2 = 1.83333.
    m->FlushStatistics();
    const std::string text = ReadFileText(dir.file("esnow.tab"));
    EXPECT_NE(text.find("2000\t 6\t21\t13\t2.00000\t1.66667\t1.83333"), std::string::npos) << text;
}

// Without a snow storage grid snow evaporation does nothing.
TEST_F(Evapotranspiration, NoSnowModelNoSnowEvaporation) {
    PenmanMonteithInputs();
    Layer(1);
    auto m = Make(Section());
    FillBasin(Grid("pot_transpiration1"), [](int, int) { return 1.5f; });
    m->CalcSnowEvaporation(13, 21, 6, 2000);
    EXPECT_EQ(At("snow_evaporation", 2, 2), 0.0f);
    EXPECT_EQ(At("pot_transpiration1", 2, 2), 1.5f);
}

// Real evapotranspiration from the soil store, per cell (nFK the available
// soil moisture in mm, w the relative storage); every cell also has an
// interception evaporation of 0.1 and an ESNOW of 0.2 in its total.
//  (2,2) nFK 100, w 0.3, ETP1 2, EVAP 0: ETR1 = 2 x 0.3 / 0.6 = 1, w =
//        0.3 - 1/100 = 0.29; ETR0 = 1 + 0.1 + 0.2 = 1.3.
//  (2,3) nFK 100, w 0.8, ETP1 2, EVAP 0.5: ETR1 2, EVAR 0.5, w = 0.8 - 0.025
//        = 0.775; ETR0 = 2.8.
//  (2,4) nFK 100, w 0.005 (0.5 mm), ETP1 0, EVAP 1: EVAR only 0.5, w 0;
//        ETR0 = 0.8.
//  (3,3) nFK 1, w 0.5 (0.5 mm), ETP1 2 wants 2 x 0.5 / 0.6 = 1.667: gets
//        the 0.5 held, EVAP 1 gets nothing; w 0, ETR0 = 0.8.
//  (3,4) nFK 0: w is 1 and nothing can be drawn; ETR1 0, EVAR 0, ETR0 0.3.
TEST_F(Evapotranspiration, RealEvapotranspirationDrawsNoMoreThanTheSoilHolds) {
    PenmanMonteithInputs();
    Layer(1);
    float** nFK = Add("available_soil_moisture", 100.0f);
    float** w = Add("soil_storage", 0.5f);
    Add("interception_evaporation0", 0.1f);
    Section s;
    s.etr = "etr.grd\n0\netr.tab 2001";
    auto m = Make(s);
    m->FetchSoilGrids();
    const struct {
        int r, c;
        float nFK, w, etp, evap;
        float etr1, evar, w1, etr0;
    } cells[] = {{2, 2, 100, 0.3f, 2, 0, 1, 0, 0.29f, 1.3f},
                 {2, 3, 100, 0.8f, 2, 0.5f, 2, 0.5f, 0.775f, 2.8f},
                 {2, 4, 100, 0.005f, 0, 1, 0, 0.5f, 0, 0.8f},
                 {3, 3, 1, 0.5f, 2, 1, 0.5f, 0, 0, 0.8f},
                 {3, 4, 0, 0.5f, 2, 1, 0, 0, 0.5f, 0.3f}};
    FillBasin(Grid("snow_evaporation"), [](int, int) { return 0.2f; });
    for (const auto& x : cells) {
        nFK[x.r][x.c] = x.nFK;
        w[x.r][x.c] = x.w;
        Grid("pot_transpiration1")[x.r][x.c] = x.etp;
        Grid("potential_evaporation")[x.r][x.c] = x.evap;
    }
    m->CalcRealET(13, 21, 6, 2000);
    for (const auto& x : cells) {
        const std::string at = std::to_string(x.r) + "," + std::to_string(x.c);
        EXPECT_NEAR(At("real_transpiration1", x.r, x.c), x.etr1, 1e-6) << at;
        EXPECT_NEAR(At("real_evaporation", x.r, x.c), x.evar, 1e-6) << at;
        EXPECT_NEAR(w[x.r][x.c], x.w1, 1e-6) << at;
        EXPECT_GE(w[x.r][x.c], 0.0f) << at;
        EXPECT_NEAR(At("real_transpiration0", x.r, x.c), x.etr0, 1e-6) << at;
        EXPECT_EQ(At("pot_transpiration1", x.r, x.c), x.etp) << at << ": land keeps ETP";
    }
    EXPECT_EQ(At("real_transpiration0", 1, 1), ND) << "outside the basin";
}

// Lake cells: with 5 mm ponded and ETP1 2 the pond gives 2 (3 left), ETP1
// falls to 0 and the soil evaporation is 0; with 1.5 mm the pond gives its
// 1.5, ETP1 keeps 0.5 and, the pond empty, EVAP 1 comes from the soil (w =
// 0.5 - 1/100); 0.8 mm counts as land: ETR1 = 2 x 0.5 / 0.6 = 1.666667 and
// EVAR 1 from the soil (w = 0.5 - 2.666667/100). The soil of the full lake
// is untouched.
TEST_F(Evapotranspiration, LakeCellsTranspireFromTheirPond) {
    LakeRow row = RealEtOverLakeCells(false);
    float** pond = row.pond;
    float** w = row.soil;
    const struct {
        int c;
        float pond, etr1, etp1, evar, w;
    } cells[] = {{3, 3, 2, 0, 0, 0.5f},
                 {4, 0, 1.5f, 0.5f, 1, 0.49f},
                 {5, 0.8f, 5.0f / 3, 2, 1, 0.5f - (5.0f / 3 + 1) / 100}};
    for (const auto& x : cells) {
        EXPECT_NEAR(pond[2][x.c], x.pond, 1e-6) << x.c;
        EXPECT_NEAR(At("real_transpiration1", 2, x.c), x.etr1, 1e-6) << x.c;
        EXPECT_NEAR(At("pot_transpiration1", 2, x.c), x.etp1, 1e-6) << x.c;
        EXPECT_NEAR(At("real_evaporation", 2, x.c), x.evar, 1e-6) << x.c;
        EXPECT_NEAR(w[2][x.c], x.w, 1e-6) << x.c;
    }
}

// The same cells when the soil model computes the lake cells, and a glacier
// cell (2, 2), as covered: it keeps their stores full, so their soil gives
// nothing. The 5 mm pond still gives 2 (3 left); the 1.5 mm pond its 1.5
// and no soil evaporation follows; the 0.8 mm cell and the glacier cell
// transpire and evaporate nothing. Soil storages stay 0.5, and a land cell
// (3, 3) draws as before: ETR1 2 x 0.5 / 0.6 = 1.666667, EVAR 1.
TEST_F(Evapotranspiration, CoveredCellsOfTheSoilModelGiveNoSoilWater) {
    const LakeRow row =
        RealEtOverLakeCells(true, [](int r, int c) { return r == 2 && c == 2 ? 1.0f : ND; });
    float** pond = row.pond;
    float** w = row.soil;
    const struct {
        int c;
        float pond, etr1, evar, w;
    } cells[] = {
        {2, 0, 0, 0, 0.5f}, {3, 3, 2, 0, 0.5f}, {4, 0, 1.5f, 0, 0.5f}, {5, 0.8f, 0, 0, 0.5f}};
    for (const auto& x : cells) {
        EXPECT_NEAR(pond[2][x.c], x.pond, 1e-6) << x.c;
        EXPECT_NEAR(At("real_transpiration1", 2, x.c), x.etr1, 1e-6) << x.c;
        EXPECT_NEAR(At("real_evaporation", 2, x.c), x.evar, 1e-6) << x.c;
        EXPECT_NEAR(w[2][x.c], x.w, 1e-6) << x.c;
    }
    EXPECT_NEAR(At("real_transpiration1", 3, 3), 5.0f / 3, 1e-6);
    EXPECT_NEAR(At("real_evaporation", 3, 3), 1, 1e-6);
    EXPECT_NEAR(w[3][3], 0.5f - (5.0f / 3 + 1) / 100, 1e-6);
}

// A cell of another region gets nodata real transpiration; its soil stays.
TEST_F(Evapotranspiration, RealEvapotranspirationOnlyInTheRegion) {
    PenmanMonteithInputs();
    Layer(1);
    float** regions = Add("MPIRegions", 0.0f);
    regions[2][2] = 2;
    Add("available_soil_moisture", 100.0f);
    float** w = Add("soil_storage", 0.5f);
    auto m = Make(Section());
    m->FetchSoilGrids();
    FillBasin(Grid("pot_transpiration1"), [](int, int) { return 1.0f; });
    m->CalcRealET(13, 21, 6, 2000);
    EXPECT_EQ(At("real_transpiration0", 2, 2), ND);
    EXPECT_EQ(At("real_transpiration1", 2, 2), ND);
    EXPECT_EQ(w[2][2], 0.5f);
    // w 0.5: 1 x 0.5 / 0.6 = 0.833333.
    EXPECT_NEAR(At("real_transpiration1", 2, 3), 0.8333333f, 1e-6);
    EXPECT_NEAR(w[2][3], 0.5f - 0.8333333f / 100, 1e-6);
}

// Snow evaporation and real evapotranspiration over cells of every kind
// (snow or none, lake or land, small and large stores) give the same grids
// and tables at 1 and at 8 threads.
TEST_F(Evapotranspiration, ThreadCountDoesNotChangeSnowAndRealEvapotranspiration) {
    std::vector<std::vector<float>> grids;
    std::vector<std::string> tables;
    const int threadsBefore = omp_get_max_threads();
    for (int threads : {1, 8}) {
        omp_set_num_threads(threads);
        SetUp();
        PenmanMonteithInputs();
        Layer(1);
        Add("lake_codes", [](int r, int c) { return r == 3 && c <= 3 ? 1.0f : ND; });
        Add("ponding_storage", [](int r, int c) { return 0.6f * r * c; });
        Add("available_soil_moisture", [](int r, int c) { return 2.0f * (r + c) - 3; });
        Add("soil_storage", [](int r, int c) { return 0.1f * r + 0.05f * c; });
        Section s;
        s.etr = "etr.grd\n0\netr.tab 2001";
        s.realEvaporation = "evar.grd\n0\nevar.tab 2001";
        s.snowEvaporation = "esnow.grd\n0\nesnow.tab 2001";
        auto m = Make(s, 60, 1, nullptr, "[lake_model]\n1\n1\n0.08\n0.001\n");
        m->InitLakeModel("[lake_model]");
        m->FetchSoilGrids();
        float** snow = Add("snowstorage_solid", [](int r, int c) { return (r + c) % 3 * 0.7f; });
        m->SetSnowStorageGrid(snow);
        for (int step = 0; step < 3; ++step) {
            FillBasin(Grid("pot_transpiration1"), [&](int r, int c) { return 0.3f * r + step; });
            FillBasin(Grid("potential_evaporation"), [&](int, int c) { return 0.2f * c; });
            m->CalcSnowEvaporation(13 + step, 21, 6, 2000);
            m->CalcRealET(13 + step, 21, 6, 2000);
        }
        m->FlushStatistics();
        std::vector<float> cells;
        for (const char* name :
             {"snowstorage_solid", "snow_evaporation", "real_transpiration0", "real_transpiration1",
              "real_evaporation", "soil_storage", "ponding_storage", "pot_transpiration1"})
            for (int r = 1; r <= kRows; ++r)
                for (int c = 1; c <= kCols; ++c) cells.push_back(At(name, r, c));
        grids.push_back(cells);
        tables.push_back(ReadFileText(dir.file("etr.tab")) + ReadFileText(dir.file("evar.tab")) +
                         ReadFileText(dir.file("esnow.tab")));
    }
    omp_set_num_threads(threadsBefore);
    EXPECT_EQ(grids[0], grids[1]);
    EXPECT_EQ(tables[0], tables[1]);
    EXPECT_NE(tables[0].find("2000\t 6\t21\t15\t"), std::string::npos) << "three rows each";
}
