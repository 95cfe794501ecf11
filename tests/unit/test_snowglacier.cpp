// The glacier and permafrost extensions of the snow model through the
// object: glacier cells over a few steps with the three storages of their
// subbasin and its runoff in the soil model's runoff array, rain and melt on
// single glacier cells, the matching of the two zone sets, the thaw depth of
// permafrost cells with the root depth the soil model gets, and the same
// results at any thread count.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "snow_fixture.h"

namespace {

using snowtest::IceFirnSection;
using snowtest::M;
using snowtest::ND;
using snowtest::Snow;
using snowtest::SnowValues;

// Zone 7 of ten cells over zone 3 of four:
//   7  7  7  7  7
//   7  7  7  7  7
//   3  3  3  3  .
//   .  .  .  .  .
gridtest::Rows TenCellZone() {
    return {{7, 7, 7, 7, 7}, {7, 7, 7, 7, 7}, {3, 3, 3, 3, ND}, {ND, ND, ND, ND, ND}};
}

// The soil model's zone set: codes 3, 5 and 7 at positions 1, 2 and 3, zone
// 7 its glacier zone.
struct SoilZones {
    ZoneRecord table[4];
    int index[8] = {0, 0, 0, 1, 0, 2, 0, 3};
    int glacier[4] = {0, 0, 0, 1};
    SoilZones() {
        table[1].zonenwert = 3;
        table[2].zonenwert = 5;
        table[3].zonenwert = 7;
    }
    ZoneSetView View() {
        ZoneSetView v;
        v.zoneTable = table;
        v.zoneIndex = index;
        v.zoneCount = 3;
        v.maxZoneCode = 7;
        v.glacierZone = glacier;
        return v;
    }
};

// A glacier on the ten-cell zone: ice at row 1, column 2, firn at row 1,
// column 4.
class Glacier : public Snow {
protected:
    void SetUp() override {
        Build(TenCellZone());
        zones[1].rel = 4.0 / 14;
        zones[2].rel = 10.0 / 14;
        iceFirn = Add("ice_firn", [](int r, int c) {
            if (r == 1 && c == 2) return 1.0f;
            if (r == 1 && c == 4) return 2.0f;
            return ND;
        });
    }
    void Weather(float t, float p) {
        Fill(temperature, [t](int, int) { return t; });
        Fill(precipitation, [p](int, int) { return p; });
    }
    float At(const std::string& grid, int r, int c) { return Grid(grid)[r][c]; }
    float** iceFirn = nullptr;
};

}  // namespace

// Four half-day steps (spd 2) of the degree-day methods on the same weather
// in every cell: C0 3 on ordinary cells; DDFsnow 4, DDFice 7, DDFfirn 5 on
// the glacier. Storages kice 10, kfirn 20, ksnow 30 steps from 1, 2, 3 mm.
//   1: -2 degC, 4 mm snow: S 4 everywhere, nothing leaves.
//   2: 4 degC, dry: ordinary cells melt 4 x 3 / 2 = 6 > 4: outflow 4; the
//      ice cell's snow melts (4 x 4 / 2 = 8 > 4): outflow 4, no ice melt in
//      the step the last snow goes; the firn cell's 4 mm count as firn melt.
//   3: 4 degC, dry: bare ice melts 4 x 7 / 2 = 14, bare firn 4 x 5 / 2 = 10.
//   4: 2 degC, 3 mm rain: every cell releases it (rain on bare ice too);
//      ice 2 x 7 / 2 = 7, firn 2 x 5 / 2 = 5.
// Means over the ten cells of zone 7 (Mi, Mf, Ms): (0, 0, 0), (0, 0.4, 3.6),
// (1.4, 1.0, 0), (0.7, 0.5, 3.0). Each storage Q = Q e^(-1/k) + (1 -
// e^(-1/k)) M:
//   Qice  0.9048374 0.8187308 0.8740458 0.8574832
//   Qfirn 1.9024588 1.8291831 1.7887433 1.7258906
//   Qsnow 2.9016483 2.9245430 2.8286651 2.8342821
//   sum   5.7089446 5.5724568 5.4914542 5.4176559
TEST_F(Glacier, SubbasinOverFourStepsByHand) {
    auto m = Make(SnowValues{}, 720, 1, nullptr, IceFirnSection(1));
    SoilZones soil;
    gridtest::Matrix runoff(1, 4, 7.5f);
    m->SetGlacierRunoffTarget(runoff.data(), soil.View());
    ASSERT_EQ(m->ready, 1);

    const struct {
        float t, p;
        // The ice cell's outflow and ice melt, the firn cell's outflow and
        // firn melt, an ordinary cell's outflow.
        float iceOut, ice, firnOut, firn, out;
        float Qice, Qfirn, Qsnow, Q;
    } steps[] = {
        {-2, 4, 0, 0, 0, 0, 0, 0.9048374f, 1.9024588f, 2.9016483f, 5.7089446f},
        {4, 0, 4, 0, 0, 4, 4, 0.8187308f, 1.8291831f, 2.9245430f, 5.5724568f},
        {4, 0, 0, 14, 0, 10, 0, 0.8740458f, 1.7887433f, 2.8286651f, 5.4914542f},
        {2, 3, 3, 7, 3, 5, 3, 0.8574832f, 1.7258906f, 2.8342821f, 5.4176559f},
    };
    for (int i = 0; i < 4; ++i) {
        const auto& s = steps[i];
        Weather(s.t, s.p);
        m->RunTimeStep(i % 2 == 0 ? 12 : 24, 1 + i / 2, 7, 2000);
        const std::string step = std::to_string(i + 1);
        EXPECT_NEAR(At("snowcover_outflow", 1, 2), s.iceOut, 1e-5) << step;
        EXPECT_NEAR(At("melt_from_ice", 1, 2), s.ice, 1e-5) << step;
        EXPECT_EQ(At("melt_from_firn", 1, 2), 0.0f) << step;
        EXPECT_NEAR(At("snowcover_outflow", 1, 4), s.firnOut, 1e-5) << step;
        EXPECT_NEAR(At("melt_from_firn", 1, 4), s.firn, 1e-5) << step;
        EXPECT_EQ(At("melt_from_ice", 1, 4), 0.0f) << step;
        for (int c : {1, 3, 5}) EXPECT_NEAR(At("snowcover_outflow", 2, c), s.out, 1e-5) << step;
        EXPECT_EQ(At("melt_from_ice", 2, 3), 0.0f) << "an ordinary cell melts no ice";
        const GlacierStorages& q = m->glacierStorages[2];
        EXPECT_NEAR(q.Qice_els, s.Qice, 2e-6) << step;
        EXPECT_NEAR(q.Qfirn_els, s.Qfirn, 2e-6) << step;
        EXPECT_NEAR(q.Qsnow_els, s.Qsnow, 2e-6) << step;
        // Zone 7 is the soil model's position 3; positions 1 and 2 (codes 3
        // and 5) and the unused columns stay as they were.
        EXPECT_NEAR(runoff[0][3], s.Q, 5e-6) << step;
        for (int j : {0, 1, 2, 4}) EXPECT_EQ(runoff[0][j], 7.5f) << step << " column " << j;
        EXPECT_EQ(runoff[1][3], 7.5f) << "only row 0 takes water";
    }
    // After step 2 the liquid water is gone from the bare glacier cells.
    EXPECT_EQ(At("snowstorage_liquid", 1, 2), 0.0f);
    EXPECT_EQ(At("snowstorage_solid", 1, 2), 0.0f);

    m->FlushStatistics();
    // The glacier tables average over the two glacier cells of zone 7 (zone
    // 3 has none): step 3 ice 14 / 2 = 7, firn 10 / 2 = 5; the total column
    // weighs zone 7 by 10 / 14.
    EXPECT_EQ(Rows("ice.tab")[2], "2000\t 7\t 2\t12\t0.0000\t7.0000\t5.0000");
    EXPECT_EQ(Rows("firn.tab")[1], "2000\t 7\t 1\t24\t0.0000\t2.0000\t1.4286");
    EXPECT_EQ(Rows("firn.tab")[2], "2000\t 7\t 2\t12\t0.0000\t5.0000\t3.5714");
    // The total holds the runoff of the glacier subbasin: 5.4176559 x 10 /
    // 14 = 3.8697542.
    EXPECT_EQ(Rows("glacier.tab")[3], "2000\t 7\t 2\t24\t0.0000\t5.4177\t3.8698");
}

// Single glacier cells in one half-day step (spd 2), each case a cell of
// its own kind with its storages before the step.
TEST_F(Glacier, RainAndMeltOnSingleCells) {
    const struct {
        const char* what;
        float kind, S, L, t, p;
        float outflow, meltOut, ice, firn, S1, L1;
    } cases[] = {
        // Rain on bare ice runs off as on any cell; the ice melts 2 x 7 / 2.
        {"rain on bare ice", 1, 0, 0, 2, 3, 3, 0, 7, 0, 0, 0},
        // Bare firn: 2 x 5 / 2 of firn melt beside the rain.
        {"rain on bare firn", 2, 0, 0, 2, 3, 3, 0, 0, 5, 0, 0},
        // At 1 degC a quarter of 3 mm is snow, (1.5 - 1) / 2: 0.75 mm, which
        // melts at once (4 x 1 / 2 = 2): all 3 mm leave as melt outflow, and
        // no ice melts in the step the last snow goes.
        {"the last snow melts", 1, 0, 0, 1, 3, 3, 3, 0, 0, 0, 0},
        // A cold snow cover keeps the rain: at 0 degC, f = 0.75, 1.5 mm of
        // snow and 0.5 mm of rain enter; nothing refreezes or leaves.
        {"rain on a cold cover", 1, 10, 0, 0, 2, 0, 0, 0, 0, 11.5f, 0.5f},
        // 4 degC on 10 mm: 8 mm melt, 2 mm left holding 0.2 mm.
        {"snow melts on the glacier", 1, 10, 0, 4, 0, 7.8f, 7.8f, 0, 0, 2, 0.2f},
        // The same on firn: the outflow soaks into the firn.
        {"snow melts on firn", 2, 10, 0, 4, 0, 0, 0, 0, 7.8f, 2, 0.2f},
        // Between ice and firn: the snow melts, then nothing more.
        {"a cell neither ice nor firn", 1.5f, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& k : cases) {
        SetUp();
        Fill(iceFirn, [&](int r, int c) { return r == 1 && c == 2 ? k.kind : ND; });
        auto m = Make(SnowValues{}, 720, 1, nullptr, IceFirnSection(1));
        m->SetGlacierRunoffTarget(nullptr);
        Grid("snowstorage_solid")[1][2] = k.S;
        Grid("snowstorage_liquid")[1][2] = k.L;
        Weather(k.t, k.p);
        m->RunTimeStep(12, 2, 7, 2000);
        EXPECT_NEAR(At("snowcover_outflow", 1, 2), k.outflow, 1e-5) << k.what;
        EXPECT_NEAR(At("melt_from_snowcover", 1, 2), k.meltOut, 1e-5) << k.what;
        EXPECT_NEAR(At("melt_from_ice", 1, 2), k.ice, 1e-5) << k.what;
        EXPECT_NEAR(At("melt_from_firn", 1, 2), k.firn, 1e-5) << k.what;
        EXPECT_NEAR(At("snowstorage_solid", 1, 2), k.S1, 1e-5) << k.what;
        EXPECT_NEAR(At("snowstorage_liquid", 1, 2), k.L1, 1e-5) << k.what;
        EXPECT_NEAR(At("snow_storage_total", 1, 2), k.S1 + k.L1, 1e-5) << k.what;
    }
}

// Glacier method 2 on bare ice with 100 Wh/m2 in a half-day step on 1 July:
// day of year 1 + 6 x 31 = 187, sin((187 - 80) x 0.017214205) = 0.9523, so
// Aice = 0.02 + 0.01 x 0.9523 = 0.029523; melt (2 / 2 + 0.029523 x 100) x
// 3 = 11.857 mm at 3 degC.
TEST_F(Glacier, RadiationMethodMeltsBareIceWithTheDaysFactor) {
    Add("global_radiation", [](int, int) { return 100.0f; });
    auto m = Make(SnowValues{}, 720, 1, nullptr, IceFirnSection(2));
    m->SetGlacierRunoffTarget(nullptr);
    Weather(3, 0);
    m->RunTimeStep(12, 1, 7, 2000);
    const double aice = 0.02 + 0.01 * std::sin((187 - 80) * 0.017214205);
    EXPECT_NEAR(m->Aice, aice, 1e-6);
    EXPECT_NEAR(At("melt_from_ice", 1, 2), (1 + aice * 100) * 3, 1e-4);
}

// With the soil model off there is no runoff array: the storages and the
// total table still run.
TEST_F(Glacier, WithoutTheSoilModelTheStoragesStillRun) {
    auto m = Make(SnowValues{}, 720, 1, nullptr, IceFirnSection(1));
    m->SetGlacierRunoffTarget(nullptr);
    Weather(4, 0);
    m->RunTimeStep(12, 1, 7, 2000);
    // Bare ice 14 mm, firn 10 mm over ten cells: Qice = e^-0.1 + (1 -
    // e^-0.1) 1.4 = 1.0380650, Qfirn = 2 e^-0.05 + (1 - e^-0.05) = 1.9512294,
    // Qsnow = 3 e^(-1/30) = 2.9016483.
    EXPECT_NEAR(m->glacierStorages[2].Qice_els, 1.0380650f, 2e-6);
    EXPECT_NEAR(m->glacierStorages[2].Qfirn_els, 1.9512294f, 2e-6);
    EXPECT_NEAR(m->glacierStorages[2].Qsnow_els, 2.9016483f, 2e-6);
    EXPECT_EQ(m->glacierStorages[1].Qice_els, 1.0f) << "zone 3 holds no glacier";
    m->FlushStatistics();
    // 1.0380650 + 1.9512294 + 2.9016483 = 5.8909428, x 10 / 14 = 4.2078163
    EXPECT_EQ(Rows("glacier.tab")[0], "2000\t 7\t 1\t12\t0.0000\t5.8909\t4.2078");
}

TEST_F(Glacier, ZoneSetsThatCannotBeMatchedAreRefused) {
    gridtest::Matrix runoff(1, 4, 0.0f);
    const struct {
        const char* what;
        std::function<void(SoilZones&)> change;
        const char* message;
    } cases[] = {
        {"no code 7", [](SoilZones& z) { z.index[7] = 0; },
         "glacier subbasin 7 of snow_model is no subbasin of the soil model (zonegrid_soilmodel): "
         "its glacier runoff has no column in the runoff array\n"},
        {"zone 7 without glacier cells", [](SoilZones& z) { z.glacier[3] = 0; },
         "glacier subbasin 7 of snow_model holds no glacier cell in the soil model's subbasin of "
         "that code"},
        {"glacier cells in another soil zone", [](SoilZones& z) { z.glacier[1] = 1; },
         "subbasin 3 of the soil model holds glacier cells, but is no glacier subbasin of "
         "snow_model: it would receive no glacier runoff\n"},
    };
    for (const auto& k : cases) {
        auto m = Make(SnowValues{}, 720, 1, nullptr, IceFirnSection(1));
        SoilZones soil;
        k.change(soil);
        out.str("");
        EXPECT_EQ(CodeOf([&] { m->SetGlacierRunoffTarget(runoff.data(), soil.View()); }), 41)
            << k.what;
        EXPECT_NE(out.str().find(k.message), std::string::npos) << k.what << "\n" << out.str();
    }
    // A runoff array without its zone set cannot be matched either.
    auto m = Make(SnowValues{}, 720, 1, nullptr, IceFirnSection(1));
    EXPECT_EQ(CodeOf([&] { m->SetGlacierRunoffTarget(runoff.data()); }), 41);
    // No runoff array (the soil model off): nothing to match.
    m->SetGlacierRunoffTarget(nullptr);
    EXPECT_EQ(m->ready, 1);
}

TEST_F(Glacier, NegativeStorageConstantIsRefused) {
    EXPECT_EQ(StatusOf(SnowValues{}, 720, IceFirnSection(1, "10\n-20\n30\n")), 1);
    EXPECT_NE(out.str().find("storage constant kfirn_els for snow_model is negative! (-20)\n"),
              std::string::npos)
        << out.str();
    // 0 passes the melt of a step on at once.
    auto m = Make(SnowValues{}, 720, 1, nullptr, IceFirnSection(1, "0\n20\n30\n"));
    m->SetGlacierRunoffTarget(nullptr);
    Weather(4, 0);
    m->RunTimeStep(12, 1, 7, 2000);
    EXPECT_NEAR(m->glacierStorages[2].Qice_els, 1.4f, 1e-6);
}

// --- permafrost ----------------------------------------------------------------------

namespace {

// Permafrost on the set-up tests' basin: a thaw coefficient of 0.2 m per
// root of a day, the ground frozen at the start, vegetation roots 0.5 m;
// the cell of row 2, column 2 has no thaw coefficient. "[permafrost]":
// refrozen after 1 day of snow cover, snow free up to 5 mm.
class Permafrost : public Snow {
protected:
    void SetUp() override {
        Snow::SetUp();
        coefficient =
            Add("ThawCoeffPermaFrost", [](int r, int c) { return r == 2 && c == 2 ? ND : 0.2f; });
        depth =
            Add("PermafrostThawDepth", [](int r, int c) { return r == 2 && c == 2 ? ND : 0.0f; });
        roots = Add("root_depth1", [](int, int) { return 0.5f; });
    }
    Module MakePermafrost() {
        return Make(SnowValues{}, 720, 1, nullptr, "[permafrost]\n1\n1\n5\nthaw.tab 2001\n");
    }
    float** coefficient = nullptr;
    float** depth = nullptr;
    float** roots = nullptr;
};

}  // namespace

// Half-day steps (1 / spd = 0.5 days): snow-free steps count snow-free days
// F and thaw to D = 0.2 sqrt(F); snow above 5 mm counts snow-cover days C,
// keeping F and D until C reaches 1 day, when the ground freezes again. The
// soil gets min(0.5, max(D, 0.01)); "root_depth1" keeps 0.5.
TEST_F(Permafrost, ThawSeasonOfACell) {
    auto m = MakePermafrost();
    m->SetGlacierRunoffTarget(nullptr);
    float** effective = Grid("effective_root_depth1");
    ASSERT_NE(effective, nullptr);
    EXPECT_EQ(effective[3][3], 0.5f) << "the vegetation's root depth until the first step";
    const struct {
        float t, p;
        float C, F, D, root;
    } steps[] = {
        {5, 0, 0, 0.5f, 0.1414214f, 0.1414214f},      // 0.2 sqrt(0.5)
        {5, 0, 0, 1.0f, 0.2f, 0.2f},                  // 0.2 sqrt(1)
        {5, 0, 0, 1.5f, 0.2449490f, 0.2449490f},      // 0.2 sqrt(1.5)
        {-5, 8, 0.5f, 1.5f, 0.2449490f, 0.2449490f},  // 8 mm of snow: C 0.5, D kept
        {-5, 0, 1.0f, 0, 0, 0.01f},                   // C 1: frozen, the root zone at its floor
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const auto& s = steps[i];
        Fill(temperature, [&](int, int) { return s.t; });
        Fill(precipitation, [&](int, int) { return s.p; });
        m->RunTimeStep(i % 2 == 0 ? 12 : 24, 1 + int(i) / 2, 6, 2000);
        const std::string step = std::to_string(i + 1);
        EXPECT_FLOAT_EQ(Grid("SnowCoverDaysGrid")[3][3], s.C) << step;
        EXPECT_FLOAT_EQ(Grid("SnowFreeDaysGrid")[3][3], s.F) << step;
        EXPECT_NEAR(depth[3][3], s.D, 1e-6) << step;
        EXPECT_NEAR(effective[3][3], s.root, 1e-6) << step;
        EXPECT_EQ(roots[3][3], 0.5f) << "the vegetation's grid is left alone, step " << step;
        // Without a thaw coefficient the rule does not apply.
        EXPECT_EQ(depth[2][2], ND) << step;
        EXPECT_EQ(effective[2][2], 0.5f) << step;
    }
    m->FlushStatistics();
    // The thaw-depth table averages the permafrost cells only: zone 7
    // without its cell (2,2) keeps the cells' 0.1414214 in step 1.
    EXPECT_EQ(Rows("thaw.tab")[0], "2000\t 6\t 1\t12\t0.1414\t0.1414\t0.1414");
    EXPECT_EQ(Rows("thaw.tab")[4], "2000\t 6\t 3\t12\t0.0000\t0.0000\t0.0000");
}

// A deeper thaw than the roots leaves the roots; a root depth of the
// vegetation update later in the run is followed.
TEST_F(Permafrost, RootsShallowerThanTheThawAreKept) {
    auto m = MakePermafrost();
    m->SetGlacierRunoffTarget(nullptr);
    Fill(depth, [](int r, int c) { return r == 2 && c == 2 ? ND : 0.0f; });
    Fill(Grid("SnowFreeDaysGrid"), [](int, int) { return 99.5f; });
    Fill(temperature, [](int, int) { return 5.0f; });
    m->RunTimeStep(12, 1, 7, 2000);
    // F = 100 days: D = 0.2 x 10 = 2 m, below the roots of 0.5 m.
    EXPECT_NEAR(depth[3][3], 2.0f, 1e-6);
    EXPECT_EQ(Grid("effective_root_depth1")[3][3], 0.5f);
    Fill(roots, [](int, int) { return 0.8f; });
    m->RunTimeStep(24, 1, 7, 2000);
    EXPECT_EQ(Grid("effective_root_depth1")[3][3], 0.8f);
    EXPECT_EQ(roots[3][3], 0.8f);
}

// --- threads -----------------------------------------------------------------------

TEST_F(Glacier, GlacierAndPermafrostAreTheSameAtAnyThreadCount) {
    std::vector<std::vector<float>> results;
    std::vector<std::string> tables;
    const int threadsBefore = omp_get_max_threads();
    for (int threads : {1, 8}) {
        omp_set_num_threads(threads);
        SetUp();
        Add("ThawCoeffPermaFrost", [](int r, int c) { return 0.05f * r + 0.01f * c; });
        Add("PermafrostThawDepth", [](int, int) { return 0.0f; });
        Add("root_depth1", [](int, int) { return 0.4f; });
        auto m = Make(SnowValues{}, 720, 1, nullptr,
                      IceFirnSection(1) + "[permafrost]\n1\n1\n5\nthaw.tab 2001\n");
        SoilZones soil;
        gridtest::Matrix runoff(1, 4, 0.0f);
        m->SetGlacierRunoffTarget(runoff.data(), soil.View());
        std::vector<float> cells;
        for (int step = 0; step < 6; ++step) {
            Fill(temperature, [&](int r, int c) { return step - 2.5f + 0.7f * r - 0.3f * c; });
            Fill(precipitation, [&](int r, int c) { return step % 3 == 0 ? 1.0f + r * c : 0.0f; });
            m->RunTimeStep(12 * (step % 2 + 1), 1 + step / 2, 6, 2000);
            cells.push_back(runoff[0][3]);
        }
        for (const char* name :
             {"snowstorage_solid", "snowstorage_liquid", "snowcover_outflow", "melt_from_ice",
              "melt_from_firn", "PermafrostThawDepth", "effective_root_depth1"})
            for (int r = 1; r <= 4; ++r)
                for (int c = 1; c <= 5; ++c) cells.push_back(Grid(name)[r][c]);
        const GlacierStorages& q = m->glacierStorages[2];
        cells.insert(cells.end(), {q.Qice_els, q.Qfirn_els, q.Qsnow_els});
        m->FlushStatistics();
        std::string text;
        for (const char* file : {"glacier.tab", "ice.tab", "firn.tab", "thaw.tab", "outflow.tab"})
            text += ReadFileText(dir.file(file));
        results.push_back(cells);
        tables.push_back(text);
    }
    omp_set_num_threads(threadsBefore);
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(tables[0], tables[1]);
    EXPECT_NE(tables[0].find("glacier_melt_total(firn+ice)__"), std::string::npos);
}
