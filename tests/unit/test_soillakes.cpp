// The lake extension of the soil model: "[lake_model]" read where a lake
// grid exists, what it refuses, the maximum ponding storage turned into mm
// and the elevation lowered for exactly the cells that have both values,
// lake cells collecting their water input as ponding storage, and the
// zone's water balance closing around a lake cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "soil_fixture.h"

namespace {

using soiltest::ND;
using soiltest::Rows;
using soiltest::Sections;

// Model zones 7 and 3 under soil zones 0 and 1; row 3, column 4 is in the
// model basin without a soil zone.
//   .  .  1  1  .
//   .  0  1  1  1
//   1  1  1  .  .
//   .  .  .  1  .
Rows SoilZones() {
    return {{ND, ND, 1, 1, ND}, {ND, 0, 1, 1, 1}, {1, 1, 1, ND, ND}, {ND, ND, ND, 1, ND}};
}

Sections WithLakes(const std::string& lakeSection) {
    Sections s;
    s.more = lakeSection;
    return s;
}

class SoilLakes : public soiltest::SoilBasin {
protected:
    void SetUp() override {
        SoilBasin::SetUp();
        Basin(gridtest::TwoZoneRows(), SoilZones());
    }
    // Lake codes 1 at (1,3) and (2,2) (zone 0), -1 at (2,3), 0 at (2,4) and
    // 1 at (3,4) (no soil zone); maximum ponding depths in m, nodata at (1,4),
    // 4 m at (1,1) outside the basin.
    void LakeGrids(bool withPonding = true, bool withMaximum = true) {
        Add("lake_codes", Rows{{ND, ND, 1, ND, ND},
                               {ND, 1, -1, 0, ND},
                               {ND, ND, ND, 1, ND},
                               {ND, ND, ND, ND, ND}});
        if (withPonding) Add("ponding_storage_top", 0);
        if (withMaximum)
            Add("max_ponding_storage",
                Rows{
                    {4, 0, 2, ND, 0}, {0, 1.5f, 0.5f, 0.25f, 0}, {0, 0, 0, 3, 0}, {0, 0, 0, 0, 0}});
    }
};

}  // namespace

TEST_F(SoilLakes, WithoutALakeGridLakesStayOff) {
    auto m = Make(Sections{});  // no "[lake_model]" in the file: not read
    EXPECT_NE(out.str().find("WARNING --> no LAKE-grid was found in soil_model\n"
                             "Lake modelling is switched off for soil_model.\n"),
              std::string::npos)
        << out.str();
    EXPECT_EQ(m->lakeSwitch, 0);
    EXPECT_EQ(m->lakeCodes, nullptr);
}

TEST_F(SoilLakes, SwitchZeroReadsNothingMoreAndChangesNoGrid) {
    LakeGrids();
    auto m = Make(WithLakes("[lake_model]\n0\n"));
    EXPECT_EQ(m->lakeSwitch, 0);
    EXPECT_EQ(m->lakeCodes, nullptr);
    EXPECT_EQ(m->pondingTop, nullptr);
    EXPECT_EQ(Grid("max_ponding_storage")[1][3], 2.0f) << "still in m";
    EXPECT_EQ(Grid("[elevation_model]")[1][3], 500.0f);
}

TEST_F(SoilLakes, RefusedSectionsAndMissingGrids) {
    const std::string block =
        "\n\n=======================================\n!!!! ERROR !!!! \n\n Error in "
        "initialization method for [lake_model].\nAllowed values are 1 (no change of grids) or 2 "
        "(adjust DEM, SLOPE, DRAIN).\nIn either case, theta_soil will be set to saturation,\nif "
        "the cell is marked as lake and POND is > 0. Also, the groudwater level\nwill be set to "
        "0.\n\n=======================================\n\n";
    const struct {
        const char* what;
        bool ponding, maximum;
        const char* section;
        int code;
        std::string message;
    } cases[] = {
        {"method 3", true, true, "[lake_model]\n1\n3\n", 211, block},
        {"method 0", true, true, "[lake_model]\n1\n0\n", 211, block},
        {"no section", true, true, "", 17, "[lake_model]"},
        {"no method", true, true, "[lake_model]\n1\n", 17,
         "error in control file, initialization method for soil_modelnot found!"},
        {"no ponding storage", false, true, "[lake_model]\n1\n1\n", 33,
         "ponding_storage_top not found in memory,\nThese data are needed within soil_model"},
        {"no maximum ponding storage", true, false, "[lake_model]\n1\n1\n", 33,
         "max_ponding_storage not found in memory"},
    };
    for (const auto& k : cases) {
        SetUp();
        LakeGrids(k.ponding, k.maximum);
        out.str("");
        EXPECT_EQ(StatusOf(WithLakes(k.section)), k.code) << k.what << "\n" << out.str();
        EXPECT_NE(out.str().find(k.message), std::string::npos) << k.what << "\n" << out.str();
    }
}

// Method 1 converts, method 2 also lowers the elevation of the converted
// cells whose lake code is 0 or above: (1,3) by 2 m, (2,2) in zone 0 by
// 1.5 m, (2,4) by 0.25 m; (2,3) with lake code -1 is converted but keeps its
// elevation. A cell without a maximum (1,4), without a soil zone (3,4) or
// outside the basin (1,1) keeps both values.
TEST_F(SoilLakes, PondingDepthsTurnIntoMillimetresWhereTheyAndTheZoneAreGiven) {
    for (int method : {1, 2}) {
        SetUp();
        LakeGrids();
        auto m = Make(WithLakes("[lake_model]\n1\n" + std::to_string(method) + "\n"));
        EXPECT_EQ(m->lakeSwitch, 1);
        EXPECT_EQ(m->lakeInitMethod, method);
        EXPECT_EQ(m->lakeCodes, Grid("lake_codes"));
        EXPECT_EQ(m->pondingTop, Grid("ponding_storage_top"));
        EXPECT_EQ(m->maxPonding, Grid("max_ponding_storage"));
        const bool lower = method == 2;
        const struct {
            int r, c;
            float maximum, elevation;
        } cells[] = {
            {1, 3, 2000, lower ? 498.0f : 500.0f},
            {2, 2, 1500, lower ? 498.5f : 500.0f},
            {2, 3, 500, 500},
            {2, 4, 250, lower ? 499.75f : 500.0f},
            {2, 5, 0, 500},
            {1, 4, ND, 500},
            {3, 4, 3, 500},
            {1, 1, 4, 500},
        };
        for (const auto& x : cells) {
            EXPECT_EQ(Grid("max_ponding_storage")[x.r][x.c], x.maximum)
                << "method " << method << " cell " << x.r << "," << x.c;
            EXPECT_EQ(Grid("[elevation_model]")[x.r][x.c], x.elevation)
                << "method " << method << " cell " << x.r << "," << x.c;
        }
    }
}

// Three steps of 5 mm on a zone of three cells: a lake cell (lake code 2,
// 10 mm of ponding water), a lake cell of code 0 and a soil cell. Lake
// cells keep no soil water of their own; the one with a code above 0 takes
// the whole input into its ponding storage; both count 0 with their weight
// in the zone's runoff means.
TEST_F(SoilLakes, LakeCellsCollectTheirInputAsPondingStorage) {
    const Rows zone = {
        {ND, ND, ND, ND, ND}, {ND, 1, 1, 1, ND}, {ND, ND, ND, ND, ND}, {ND, ND, ND, ND, ND}};
    Basin(zone, zone);
    Add("lake_codes",
        Rows{{ND, ND, ND, ND, ND}, {ND, 2, 0, ND, ND}, {ND, ND, ND, ND, ND}, {ND, ND, ND, ND, ND}});
    float** ponding =
        Add("ponding_storage_top",
            Rows{{0, 0, 0, 0, 0}, {0, 10, 7, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}});
    Add("max_ponding_storage", 1);
    Set("precipitation", gridtest::Filled(4, 5, 5));
    auto m = Make(WithLakes("[lake_model]\n1\n1\n"));
    for (int step = 1; step <= 3; ++step) {
        m->RunTimeStep(step, 1, 1, 2002);
        const std::string at = "step " + std::to_string(step);
        EXPECT_FLOAT_EQ(ponding[2][2], 10.0f + 5.0f * step) << at;
        EXPECT_FLOAT_EQ(ponding[2][3], 7.0f) << "lake code 0 collects nothing, " << at;
        EXPECT_FLOAT_EQ(Grid("precipitation")[2][2], 5.0f) << "the input grid stays, " << at;
        for (int c : {2, 3}) {
            const std::string cell = at + " column " + std::to_string(c);
            for (const char* one : {"soil_storage", "soil_storage_old", "inaktive_soil_moisture",
                                    "inaktive_field_capacity", "saturated_soil_partition"})
                EXPECT_EQ(Grid(one)[2][c], 1.0f) << one << " " << cell;
            for (const char* zero : {"unsaturated_zone_storage", "interflow_itorage",
                                     "saturation_deficite", "directflow", "interflow"})
                EXPECT_EQ(Grid(zero)[2][c], 0.0f) << zero << " " << cell;
        }
        // The soil cell drains interflow; the zone's mean is a third of it.
        EXPECT_GT(Grid("interflow")[2][4], 0.0f) << at;
        EXPECT_NEAR(m->QI[1], Grid("interflow")[2][4] / 3.0, 1e-6) << at;
    }
}

// A zone of a lake cell (2,2) of topographic index 10 and a soil cell (2,3)
// of index 4: TImean 7, with m = 20 mm the terms +60 and -60 mm. Both start
// with a deficit of 0.5 x 100 mm, so SDmean = 50: the soil cell's place
// deficit is 110 mm, the lake cell's -10 mm. No saturable depth (Rrueck 0),
// no interflow storage at the start (SUZini 0), the lake cell's root zone
// full. Baseflow QB = QB0 exp(-SDmean / m) with QB0 = 60 x 6e7 x 1e-8 x e^-7
// = 0.032827749 mm. The lake cell shows a deficit of 0 but keeps its place
// in the zone's mean: with 0 counted instead the mean would jump by
// (0 - (-10)) / 2 = 5 mm in every step, water that goes nowhere.
TEST_F(SoilLakes, TheZoneBalanceClosesAroundALakeCell) {
    const Rows zone = {
        {ND, ND, ND, ND, ND}, {ND, 1, 1, ND, ND}, {ND, ND, ND, ND, ND}, {ND, ND, ND, ND, ND}};
    Basin(zone, zone);
    Set("topographic_faktor",
        Rows{{7, 7, 7, 7, 7}, {7, 10, 4, 7, 7}, {7, 7, 7, 7, 7}, {7, 7, 7, 7, 7}});
    Set("soil_storage",
        Rows{{0, 0, 0, 0, 0}, {0, 1, 0.5f, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}});
    Add("lake_codes",
        Rows{
            {ND, ND, ND, ND, ND}, {ND, 1, ND, ND, ND}, {ND, ND, ND, ND, ND}, {ND, ND, ND, ND, ND}});
    float** ponding = Add("ponding_storage_top", 0);
    Add("max_ponding_storage", 1);
    Sections s = WithLakes("[lake_model]\n1\n1\n");
    s.rows[9] = "0";  // SUZini
    auto m = Make(s);
    ASSERT_FLOAT_EQ(m->SDmean[1], 50);
    float** input = Grid("precipitation");
    float** sb = Grid("soil_storage");
    float** suz = Grid("unsaturated_zone_storage");
    float** sif = Grid("interflow_itorage");
    // Zone means (weights 1) of the water on and in the two cells, mm.
    auto water = [&] {
        double sum = ponding[2][2];
        for (int c : {2, 3}) sum += sb[2][c] * 100.0 + suz[2][c] + sif[2][c];
        return sum / 2;
    };
    const double QB0 = 0.032827749;
    // Step 1, 4 mm: the soil cell's root zone takes them (SB 0.54), the lake
    // cell ponds them; nothing percolates, and the mean deficit grows by the
    // baseflow alone. Step 2, 20 mm: 5 mm (Pgrenz) into the root zone, 15 mm
    // into the unsaturated zone, which stays below SD - SHmax = 60 mm and
    // percolates 3.6 exp(-110.0027/20) mm (Ks 3.6 mm per hour) into the
    // saturated zone. Step 3 without input percolates further.
    const float inputs[] = {4, 20, 0};
    double sdBefore = 50, suzBefore = 0;
    for (int step = 1; step <= 3; ++step) {
        const std::string at = "step " + std::to_string(step);
        input[2][2] = input[2][3] = inputs[step - 1];
        const double waterBefore = water();
        m->RunTimeStep(step, 1, 1, 2002);
        const double QB = QB0 * std::exp(-sdBefore / 20);
        const double percolation =
            std::min(suzBefore + (step == 2 ? 15.0 : 0.0), 3.6 * std::exp(-(sdBefore + 60) / 20));
        EXPECT_NEAR(m->QB[1], QB, 1e-7) << at;
        EXPECT_NEAR(m->QV[1], percolation / 2, 1e-6) << at;
        EXPECT_NEAR(m->SDmean[1], sdBefore + QB - percolation / 2, 2e-5) << at;
        EXPECT_EQ(Grid("saturation_deficite")[2][2], 0.0f) << at;
        EXPECT_NEAR(Grid("saturation_deficite")[2][3], sdBefore + 60, 2e-5) << at;
        // Input = change of the water on and in the cells - change of the
        // mean deficit + what left the zone (nothing but baseflow here).
        const double balance =
            inputs[step - 1] -
            ((water() - waterBefore) - (m->SDmean[1] - sdBefore) + m->QI[1] + m->QDd[1] + m->QB[1]);
        EXPECT_NEAR(balance, 0, 1e-4) << at;
        sdBefore = m->SDmean[1];
        suzBefore = suz[2][3];
    }
    EXPECT_FLOAT_EQ(ponding[2][2], 24);
    EXPECT_NEAR(sb[2][3], 0.59, 1e-6);
}
