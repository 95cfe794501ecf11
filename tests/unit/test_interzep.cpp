#include <gtest/gtest.h>
#include <omp.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/errorcode.h"
#include "framework/gridtable.h"
#include "framework/layernames.h"
#include "framework/statistics.h"
#include "grid_fixture.h"
#include "parameters/landuse.h"
#include "parameters/multilayer.h"
#include "submodel_fixture.h"
#include "surface/interzep.h"
#include "testutil.h"

namespace {

constexpr float ND = gridtest::kNodata;
constexpr float kMm = 2e-6f;  // single precision over a few additions of mm values

// The "[interception_model]" lines after the switch and the time step.
struct Section {
    std::string method = "1";
    int throughfallCode = 0, evaporationCode = 0, storageCode = 0;
    int statCode = 2001;
    std::string SIdicke = "0.2";
    std::string stateRead = "0";

    std::string Text() const {
        std::ostringstream s;
        s << method << "   # method\n";
        s << "tf.asc   # throughfall\n" << throughfallCode << "\ntf.tab " << statCode << "\n";
        s << "ei.asc   # evaporation\n" << evaporationCode << "\nei.tab " << statCode << "\n";
        s << "si.asc   # storage\n" << storageCode << "\nsi.tab " << statCode << "\n";
        s << SIdicke << "   # SIdicke\n" << stateRead << "   # read the storages\n";
        return s.str();
    }
};

// Interception on the 4 x 5 basin of the set-up tests (zones 7 and 3) with
// one or two vegetation layers. Land-use type 1 holds 0.5 mm per unit of
// leaf area (IntercepCap), type 2 names no capacity and takes SIdicke. Layer
// 1: type 1, LAI 4 (capacity 2 mm), coverage 0.75; layer 2: type 2, LAI 2
// (capacity 0.2 x 2 = 0.4 mm), coverage 0.5.
class Interception : public ::testing::Test, protected submodeltest::SubmodelBasin {
protected:
    using Module = std::unique_ptr<interzeptionsmodellklasse,
                                   submodeltest::Release<interzeptionsmodellklasse>>;

    void Build(int layers) {
        Reset();
        layerCount = layers;
        Add("[elevation_model]", 500.0f, 2);
        const float types[] = {1, 2}, lai[] = {4, 2}, coverage[] = {0.75f, 0.5f};
        for (int k = 1; k <= layers; ++k) {
            Add(LayerGridName("landuse", k), types[k - 1]);
            Add(LayerGridName("leaf_area_index", k), lai[k - 1]);
            Add(LayerGridName("vegetation_coverage_degree", k), coverage[k - 1]);
        }
        for (int k = 0; k <= layers; ++k) {
            Add(LayerGridName("pot_transpiration", k), 0.0f);
            Add(LayerGridName("potential_InterceptionEvap", k), 0.0f);
            Add(LayerGridName("real_transpiration", k), 0.0f);
        }
        precipitation = Add("precipitation", 0.0f);

        zones[0].rel = 0.11;
        zones[1].zonenwert = 3;
        zones[1].rel = 5.0 / 11;
        zones[2].zonenwert = 7;
        zones[2].rel = 6.0 / 11;

        landuseTable.assign(3, LanduseTableEntry{});
        landuseTable[0].code = 2;
        landuseTable[1].IntercepCap = 0.5f;
        landuseTable[2].IntercepCap = -1;
        multilayer.clear();
        if (layers >= 2) {
            multilayer.resize(2);
            multilayer[0].code = 1;
            multilayer[1].layerCount = layers;
        }
    }
    void SetUp() override { Build(2); }

    Module Make(const Section& section, int flowControl = 1, int* statusOut = nullptr) {
        dir.write("control.txt", "[other]\n5\n[interception_model]\n" +
                                     std::to_string(flowControl) + "\n60\n" + section.Text() +
                                     "[next]\n1\n");
        SubmodelSettings s = Settings("interception_model");
        s.statisticDescriptors = descriptors.data();
        s.statisticDescriptorCount = kStatisticDescriptorCount;
        s.landuseTable = landuseTable.data();
        s.multilayerTable = multilayer.empty() ? nullptr : multilayer.data();
        s.initialStateDirectory = dir.file("");
        return Construct<interzeptionsmodellklasse>(s, statusOut);
    }

    float At(const std::string& base, int k, int r, int c) const {
        return Grid(LayerGridName(base, k))[r][c];
    }
    // The same value in every basin cell of a grid.
    void Set(const std::string& base, int k, float value) {
        float** g = Grid(LayerGridName(base, k));
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c)
                if (InBasin(r, c)) g[r][c] = value;
    }
    // The potentials evapotranspiration leaves a step: per layer and their
    // total.
    void Potentials(float etp1, float etp2) {
        Set("pot_transpiration", 1, etp1);
        if (layerCount >= 2) Set("pot_transpiration", 2, etp2);
        Set("pot_transpiration", 0, layerCount >= 2 ? etp1 + etp2 : etp1);
    }
    void Rain(float mm) {
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c)
                if (InBasin(r, c)) precipitation[r][c] = mm;
    }

    int layerCount = 2;
    std::vector<LanduseTableEntry> landuseTable;
    std::vector<MultilayerLanduseEntry> multilayer;
    std::vector<StatisticDescriptor> descriptors =
        std::vector<StatisticDescriptor>(kStatisticDescriptorCount);
    float** precipitation = nullptr;
};

using M = interzeptionsmodellklasse;

}  // namespace

// --- set-up ------------------------------------------------------------------------

TEST_F(Interception, ReadsItsSectionAndRegistersThreeGridsPerLayer) {
    Section s;
    s.method = "2";
    s.throughfallCode = 1;
    s.evaporationCode = 21;
    s.storageCode = 3;
    s.SIdicke = "0.35";
    auto m = Make(s);
    EXPECT_NE(out.str().find("file interzep, compiled at "), std::string::npos);
    EXPECT_EQ(m->method, 2);
    EXPECT_EQ(m->SIdicke, 0.35f);
    EXPECT_EQ(m->StateReadCode, 0);
    EXPECT_EQ(m->layerCount, 2);
    EXPECT_EQ(m->controlStream, nullptr) << "the file is closed after the section";

    // The inputs fill positions 1..18: 1 zone, 2 elevation, 3..8 vegetation,
    // 9..17 evapotranspiration, 18 precipitation; the grids follow from 19.
    ASSERT_EQ(Position("precipitation"), 18);
    const char* storage[] = {"si.asc", "si_Layer_1.asc", "si_Layer_2.asc"};
    const char* evaporation[] = {"ei.asc", "ei_Layer_1.asc", "ei_Layer_2.asc"};
    const char* throughfall[] = {"tf.asc", "tf_Layer_1.asc", "tf_Layer_2.asc"};
    for (int k = 0; k <= 2; ++k) {
        const std::string S = LayerGridName("interception_storage", k);
        const std::string E = LayerGridName("interception_evaporation", k);
        const std::string Q = LayerGridName("throughfall", k);
        ExpectRegisteredBasinGrid({19 + 3 * k, S.c_str(), storage[k], 3, 0});
        ExpectRegisteredBasinGrid({20 + 3 * k, E.c_str(), evaporation[k], 1, 2});
        ExpectRegisteredBasinGrid({21 + 3 * k, Q.c_str(), throughfall[k], 1, 0});
    }
    // Three tables per layer, their headers written at set-up.
    for (const char* file : {"tf.tab", "tf_Layer_1.tab", "tf_Layer_2.tab", "ei.tab",
                             "ei_Layer_2.tab", "si.tab", "si_Layer_1.tab"})
        EXPECT_FALSE(ReadFileText(dir.file(file)).empty()) << file;
    EXPECT_NE(
        ReadFileText(dir.file("ei_Layer_1.tab")).find("interception_evaporation_in_mm_layer_1_"),
        std::string::npos);
    EXPECT_NE(ReadFileText(dir.file("si.tab")).find("interception_storage_in_mm_layer_0_"),
              std::string::npos);
    EXPECT_NE(ReadFileText(dir.file("tf_Layer_2.tab")).find("throughfall_in_mm_layer_2_"),
              std::string::npos);
}

TEST_F(Interception, WithoutAMultilayerTableThereIsOneLayer) {
    Build(1);
    auto m = Make(Section{});
    EXPECT_EQ(m->layerCount, 1);
    EXPECT_EQ(Position("throughfall2"), 0);
    EXPECT_NE(Position("throughfall1"), 0);
}

TEST_F(Interception, SwitchedOffReadsAndRegistersNothing) {
    auto m = Make(Section{}, 0);
    EXPECT_EQ(Position("throughfall0"), 0);
    EXPECT_EQ(out.str().find("file interzep"), std::string::npos);
    int status = -1;
    m->InitTracers(status, 0, nullptr, descriptors.data(), kStatisticDescriptorCount);
    EXPECT_EQ(status, 0);
    Rain(3);
    m->RunTimeStep(12, 1, 1, 2000);  // does nothing
    m->FlushStatistics();
}

TEST_F(Interception, RefusedSectionValuesAndMissingGrids) {
    int status = 0;
    Section bad;
    bad.SIdicke = "thick";
    Make(bad, 1, &status);
    EXPECT_EQ(status, 17) << "an unreadable SIdicke";

    // No leaf area index of layer 2: code 33 naming the grid.
    table[std::size_t(Position("leaf_area_index2"))].internalName = "something_else";
    out.str("");
    Make(Section{}, 1, &status);
    EXPECT_EQ(status, 33);
    EXPECT_NE(out.str().find("leaf_area_index2"), std::string::npos) << out.str();
}

TEST_F(Interception, NoWaterInputIsCode33) {
    table[std::size_t(Position("precipitation"))].internalName = "rain";
    int status = 0;
    Make(Section{}, 1, &status);
    EXPECT_EQ(status, 33);
}

TEST_F(Interception, FullGridTableIsCode12) {
    for (int p = 1; p < gridmaxanzahl; ++p)
        if (table[std::size_t(p)].internalName.empty())
            table[std::size_t(p)].internalName = "filler" + std::to_string(p);
    int status = 0;
    Make(Section{}, 1, &status);
    EXPECT_EQ(status, 12);
}

TEST_F(Interception, StateReadCodeOneReadsTheStorageOfEveryLayer) {
    // 10 x (layer + 1) + the row in every basin cell.
    const char* files[] = {"si.asc", "si_Layer_1.asc", "si_Layer_2.asc"};
    for (int k = 0; k <= 2; ++k) {
        gridtest::Rows rows = gridtest::Filled(4, 5, ND);
        for (int r = 1; r <= 4; ++r)
            for (int c = 1; c <= 5; ++c)
                if (InBasin(r, c))
                    rows[std::size_t(r - 1)][std::size_t(c - 1)] = 10.0f * (k + 1) + r;
        dir.write(files[k], gridtest::AsciiGridText(rows));
    }
    Section s;
    s.stateRead = "1";
    auto m = Make(s);
    for (int k = 0; k <= 2; ++k) {
        EXPECT_EQ(At("interception_storage", k, 2, 2), 10.0f * (k + 1) + 2) << k;
        EXPECT_EQ(At("interception_storage", k, 4, 4), 10.0f * (k + 1) + 4) << k;
    }
    EXPECT_EQ(At("throughfall", 0, 2, 2), 0.0f) << "the other grids are never read";

    // The first step recomputes the total from the layers. At (2,2) layer 1
    // holds 22 mm over a capacity of 2: with no rain its 20 mm excess falls
    // through (Q1 = 20); layer 2 (capacity 0.4) holds 32 and catches 0.5 x
    // 20 = 10 of it, keeping 0.4: Q2 = 10 + (32 + 10 - 0.4) = 51.6. No
    // potential, no evaporation: S0 = 2 + 0.4.
    m->RunTimeStep(12, 1, 1, 2000);
    EXPECT_NEAR(At("interception_storage", 0, 2, 2), 2.4f, kMm);
    EXPECT_NEAR(At("throughfall", 0, 2, 2), 51.6f, 1e-5f);
}

TEST_F(Interception, InitTracersWithoutTracersLooksUpNothing) {
    auto m = Make(Section{});
    int status = -1;
    m->InitTracers(status, 0, nullptr, descriptors.data(), kStatisticDescriptorCount);
    EXPECT_EQ(status, 0);
}

// --- the step ----------------------------------------------------------------------

// Two layers, method 1, three steps; every basin cell alike. Layer 1:
// capacity 2, coverage 0.75; layer 2: capacity 0.4, coverage 0.5.
//  step 1: P 2, ETP 0.3 / 0.2. Q1 = 0.25 x 2 = 0.5, S1 = 1.5, E1 = 0.3,
//          S1 = 1.2; Q2 = 0.5 x 0.5 = 0.25, S2 = 0.25, E2 = 0.2, S2 = 0.05.
//          Q0 0.25, S0 1.25, E0 0.5: 2 = 0.25 + 1.25 + 0.5.
//  step 2: P 4, ETP 0.3 / 0.2. Q1 = 1, S1 = 1.2 + 3 = 4.2 > 2: Q1 = 3.2,
//          S1 = 2, E1 = 0.3, S1 = 1.7; Q2 = 1.6, S2 = 0.05 + 1.6 = 1.65 >
//          0.4: Q2 = 2.85, S2 = 0.4, E2 = 0.2, S2 = 0.2. Q0 2.85, S0 1.9,
//          E0 0.5: 4 = 2.85 + (1.9 - 1.25) + 0.5.
//  step 3: P 0, ETP 3 / 0.1. E1 = S1 = 1.7, ETP1 = 1.3, S1 = 0; E2 = 0.1,
//          S2 = 0.1, ETP2 = 0. Q0 0, S0 0.1, E0 1.8: 0 = 0 + (0.1 - 1.9) +
//          1.8. ETP0 = 3.1 - 1.7 - 0.1 = 1.3.
TEST_F(Interception, TwoLayersOverThreeStepsByHand) {
    auto m = Make(Section{});
    struct Step {
        float P, etp1, etp2;
        float S1, E1, Q1, S2, E2, Q2, etp0;
    } steps[] = {{2, 0.3f, 0.2f, 1.2f, 0.3f, 0.5f, 0.05f, 0.2f, 0.25f, 0},
                 {4, 0.3f, 0.2f, 1.7f, 0.3f, 3.2f, 0.2f, 0.2f, 2.85f, 0},
                 {0, 3, 0.1f, 0, 1.7f, 0, 0.1f, 0.1f, 0, 1.3f}};
    float before = 0;
    int hour = 12;
    for (const Step& s : steps) {
        Rain(s.P);
        Potentials(s.etp1, s.etp2);
        m->RunTimeStep(hour, 1, 1, 2000);
        hour += 12;
        for (int r = 1; r <= 4; ++r)
            for (int c = 1; c <= 5; ++c) {
                if (!InBasin(r, c)) {
                    EXPECT_EQ(At("throughfall", 0, r, c), ND);
                    continue;
                }
                EXPECT_NEAR(At("interception_storage", 1, r, c), s.S1, kMm);
                EXPECT_NEAR(At("interception_evaporation", 1, r, c), s.E1, kMm);
                EXPECT_NEAR(At("throughfall", 1, r, c), s.Q1, kMm);
                EXPECT_NEAR(At("interception_storage", 2, r, c), s.S2, kMm);
                EXPECT_NEAR(At("interception_evaporation", 2, r, c), s.E2, kMm);
                EXPECT_NEAR(At("throughfall", 2, r, c), s.Q2, kMm);
                const float S0 = At("interception_storage", 0, r, c);
                const float E0 = At("interception_evaporation", 0, r, c);
                const float Q0 = At("throughfall", 0, r, c);
                EXPECT_NEAR(S0, s.S1 + s.S2, kMm);
                EXPECT_NEAR(E0, s.E1 + s.E2, kMm);
                EXPECT_NEAR(Q0, s.Q2, kMm) << "the ground gets the lowest layer's throughfall";
                // input = throughfall + storage change + evaporation
                EXPECT_NEAR(s.P, Q0 + (S0 - before) + E0, 1e-5f) << r << "," << c;
                EXPECT_NEAR(At("pot_transpiration", 1, r, c), s.etp1 > s.E1 ? s.etp1 - s.E1 : 0,
                            kMm);
                EXPECT_NEAR(At("pot_transpiration", 2, r, c), s.etp2 > s.E2 ? s.etp2 - s.E2 : 0,
                            kMm);
                EXPECT_NEAR(At("pot_transpiration", 0, r, c), s.etp0, kMm);
            }
        before = s.S1 + s.S2;
    }
    // One row per step; zone 3, zone 7 and the basin agree as every cell
    // does.
    m->FlushStatistics();
    EXPECT_EQ(Rows("tf.tab"),
              (std::vector<std::string>{"2000\t 1\t 1\t12\t0.25000\t0.25000\t0.25000",
                                        "2000\t 1\t 1\t24\t2.85000\t2.85000\t2.85000",
                                        "2000\t 1\t 1\t36\t0.00000\t0.00000\t0.00000"}));
    EXPECT_EQ(Rows("si.tab")[1], "2000\t 1\t 1\t24\t1.90000\t1.90000\t1.90000");
    EXPECT_EQ(Rows("ei_Layer_1.tab")[2], "2000\t 1\t 1\t36\t1.70000\t1.70000\t1.70000");
    EXPECT_EQ(Rows("tf_Layer_1.tab")[1], "2000\t 1\t 1\t24\t3.20000\t3.20000\t3.20000");
}

// An absent layer holds nothing and passes its water on: the layers below
// and the ground still get it. One step of P 2 with ETP 0.3 / 0.2.
//  (2,3) no upper layer: Q1 = 2 passes; Q2 = 1, S2 = 1 > 0.4: Q2 = 1.6,
//        S2 = 0.4, E2 = 0.2, S2 = 0.2. Q0 1.6, S0 0.2, E0 0.2 (2 = 1.6 + 0.2
//        + 0.2); ETP1 stays 0.3, ETP0 = 0.5 - 0.2.
//  (2,2) no lower layer: layer 1 as in the step above (Q1 0.5, S1 1.2, E1
//        0.3), Q2 = 0.5 passes; Q0 0.5, S0 1.2, E0 0.3; ETP0 = 0.2.
TEST_F(Interception, AbsentLayerPassesItsWaterOn) {
    Grid("landuse1")[2][3] = ND;
    Grid("landuse2")[2][2] = ND;
    auto m = Make(Section{});
    Rain(2);
    Potentials(0.3f, 0.2f);
    m->RunTimeStep(12, 1, 1, 2000);
    const struct {
        int r, c;
        float S1, E1, Q1, S2, E2, Q2, etp1, etp2, etp0;
    } cells[] = {{2, 3, 0, 0, 2, 0.2f, 0.2f, 1.6f, 0.3f, 0, 0.3f},
                 {2, 2, 1.2f, 0.3f, 0.5f, 0, 0, 0.5f, 0, 0.2f, 0.2f}};
    for (const auto& x : cells) {
        const std::string at = std::to_string(x.r) + "," + std::to_string(x.c);
        EXPECT_NEAR(At("interception_storage", 1, x.r, x.c), x.S1, kMm) << at;
        EXPECT_NEAR(At("interception_evaporation", 1, x.r, x.c), x.E1, kMm) << at;
        EXPECT_NEAR(At("throughfall", 1, x.r, x.c), x.Q1, kMm) << at;
        EXPECT_NEAR(At("interception_storage", 2, x.r, x.c), x.S2, kMm) << at;
        EXPECT_NEAR(At("interception_evaporation", 2, x.r, x.c), x.E2, kMm) << at;
        EXPECT_NEAR(At("throughfall", 2, x.r, x.c), x.Q2, kMm) << at;
        EXPECT_NEAR(At("pot_transpiration", 1, x.r, x.c), x.etp1, kMm) << at;
        EXPECT_NEAR(At("pot_transpiration", 2, x.r, x.c), x.etp2, kMm) << at;
        EXPECT_NEAR(At("pot_transpiration", 0, x.r, x.c), x.etp0, kMm) << at;
        const float S0 = At("interception_storage", 0, x.r, x.c);
        const float E0 = At("interception_evaporation", 0, x.r, x.c);
        const float Q0 = At("throughfall", 0, x.r, x.c);
        EXPECT_NEAR(Q0, x.Q2, kMm) << at;
        EXPECT_NEAR(S0, x.S1 + x.S2, kMm) << at;
        EXPECT_NEAR(E0, x.E1 + x.E2, kMm) << at;
        EXPECT_NEAR(2.0f, Q0 + S0 + E0, kMm) << at << ": nothing is lost";
    }
}

// One layer, method 2: capacity 2, coverage 0.75. P 2: Q1 = 0.5, S1 = 1.5;
// the potential interception evaporation 1 < 1.5 gives E = 1, S = 0.5; the
// transpiration potential 0.4 falls by min(1, 0.4) to 0. Layer 0 copies
// layer 1, its potential too.
TEST_F(Interception, OneLayerTotalsAreCopiesOfTheLayer) {
    Build(1);
    Section s;
    s.method = "2";
    auto m = Make(s);
    Rain(2);
    Set("pot_transpiration", 1, 0.4f);
    Set("pot_transpiration", 0, 0.9f);
    Set("potential_InterceptionEvap", 1, 1.0f);
    m->RunTimeStep(12, 1, 1, 2000);
    for (int k = 0; k <= 1; ++k) {
        EXPECT_NEAR(At("interception_storage", k, 3, 3), 0.5f, kMm) << k;
        EXPECT_NEAR(At("interception_evaporation", k, 3, 3), 1.0f, kMm) << k;
        EXPECT_NEAR(At("throughfall", k, 3, 3), 0.5f, kMm) << k;
        EXPECT_NEAR(At("pot_transpiration", k, 3, 3), 0.0f, kMm) << k;
    }
    m->FlushStatistics();
    EXPECT_EQ(Rows("ei.tab"), Rows("ei_Layer_1.tab"));
    EXPECT_EQ(Rows("ei.tab")[0], "2000\t 1\t 1\t12\t1.00000\t1.00000\t1.00000");
}

// Methods other than 1 and 2 evaporate nothing: the storage fills to its
// capacity and stays; a land use of capacity 0 lets everything through.
TEST_F(Interception, OtherMethodsEvaporateNothing) {
    Build(1);
    landuseTable[1].IntercepCap = 0;
    Grid("landuse1")[2][4] = 2;  // SIdicke 0.2 x LAI 4 = 0.8 mm
    Section s;
    s.method = "3";
    auto m = Make(s);
    Potentials(5, 0);
    for (int step = 1; step <= 2; ++step) {
        Rain(2);
        m->RunTimeStep(12 * step, 1, 1, 2000);
    }
    // Capacity 0: all of the 2 mm falls through in each step.
    EXPECT_EQ(At("interception_storage", 1, 3, 3), 0.0f);
    EXPECT_NEAR(At("throughfall", 1, 3, 3), 2.0f, kMm);
    // Capacity 0.8: step 1 keeps 0.8 of the 1.5 caught (Q = 0.5 + 0.7),
    // step 2 all 1.5 caught overflows (Q = 2).
    EXPECT_NEAR(At("interception_storage", 1, 2, 4), 0.8f, kMm);
    EXPECT_NEAR(At("throughfall", 1, 2, 4), 2.0f, kMm);
    EXPECT_EQ(At("interception_evaporation", 0, 2, 4), 0.0f);
    EXPECT_EQ(At("pot_transpiration", 1, 2, 4), 5.0f);
}

// A glacier cell passes its water to the ground and empties the canopy; a
// cell outside region 0 is not computed and keeps its storage.
TEST_F(Interception, GlacierCellsAndCellsOutsideTheRegion) {
    float** ice = Add("ice_firn", ND);
    ice[2][3] = 1;
    float** regions = Add("MPIRegions", 0.0f);
    auto m = Make(Section{});
    Rain(2);
    Potentials(0.3f, 0.2f);
    m->RunTimeStep(12, 1, 1, 2000);
    for (int k = 0; k <= 2; ++k) {
        EXPECT_EQ(At("interception_storage", k, 2, 3), 0.0f) << k;
        EXPECT_EQ(At("interception_evaporation", k, 2, 3), 0.0f) << k;
    }
    EXPECT_EQ(At("throughfall", 0, 2, 3), 2.0f);
    EXPECT_EQ(At("throughfall", 1, 2, 3), 0.0f) << "the layers keep their throughfall";
    EXPECT_NEAR(At("interception_storage", 0, 3, 3), 1.25f, kMm) << "as the steps above";

    // Cell (3,3) of zone 3 leaves region 0.
    regions[3][3] = 1;
    Rain(4);
    Potentials(0.3f, 0.2f);
    m->RunTimeStep(24, 1, 1, 2000);
    for (int k = 0; k <= 2; ++k) {
        EXPECT_EQ(At("interception_evaporation", k, 3, 3), ND) << k;
        EXPECT_EQ(At("throughfall", k, 3, 3), ND) << k;
    }
    EXPECT_NEAR(At("interception_storage", 0, 3, 3), 1.25f, kMm) << "kept";
    EXPECT_NEAR(At("interception_storage", 1, 3, 3), 1.2f, kMm) << "kept";
    EXPECT_NEAR(At("throughfall", 0, 3, 4), 2.85f, kMm) << "as the steps above";

    m->FlushStatistics();
    // Step 1: zone 7 holds the glacier cell: layer 0 throughfall (5 x 0.25
    // + 2) / 6 = 0.541667, total (0.25 x 5 + 0.541667 x 6) / 11 = 0.409091;
    // layer 1 leaves it out: 0.5 in both zones.
    EXPECT_EQ(Rows("tf.tab")[0], "2000\t 1\t 1\t12\t0.25000\t0.54167\t0.40909");
    EXPECT_EQ(Rows("tf_Layer_1.tab")[0], "2000\t 1\t 1\t12\t0.50000\t0.50000\t0.50000");
    // Step 2: zone 3 has 4 cells of 2.85 in region 0; zone 7 (5 x 2.85 + 4)
    // / 6 = 3.041667; total (2.85 x 5 + 3.041667 x 6) / 11 = 2.954545.
    EXPECT_EQ(Rows("tf.tab")[1], "2000\t 1\t 1\t24\t2.85000\t3.04167\t2.95455");
}

TEST_F(Interception, ThreadCountDoesNotChangeTheResults) {
    std::vector<std::vector<float>> results;
    std::vector<std::string> tables;
    const int threadsBefore = omp_get_max_threads();
    for (int threads : {1, 8}) {
        omp_set_num_threads(threads);
        Build(2);
        Grid("landuse1")[3][2] = ND;
        auto m = Make(Section{});
        for (int step = 0; step < 4; ++step) {
            for (int r = 1; r <= 4; ++r)
                for (int c = 1; c <= 5; ++c)
                    if (InBasin(r, c)) {
                        precipitation[r][c] = 0.7f * r * c * (step % 3);
                        Grid("pot_transpiration1")[r][c] = 0.1f * (r + step);
                        Grid("pot_transpiration2")[r][c] = 0.05f * c;
                        Grid("pot_transpiration0")[r][c] = 0.1f * (r + step) + 0.05f * c;
                    }
            m->RunTimeStep(12 * (step + 1), 1, 1, 2000);
        }
        m->FlushStatistics();
        std::vector<float> cells;
        for (const char* base : {"interception_storage", "interception_evaporation", "throughfall",
                                 "pot_transpiration"})
            for (int k = 0; k <= 2; ++k)
                for (int r = 1; r <= 4; ++r)
                    for (int c = 1; c <= 5; ++c) cells.push_back(At(base, k, r, c));
        results.push_back(cells);
        tables.push_back(ReadFileText(dir.file("tf.tab")) + ReadFileText(dir.file("si.tab")));
    }
    omp_set_num_threads(threadsBefore);
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(tables[0], tables[1]);
    EXPECT_EQ(Rows("tf.tab").size(), 4u);
}
