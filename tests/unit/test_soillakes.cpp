// The lake extension of the soil model: "[lake_model]" read where a lake
// grid exists, what it refuses, the maximum ponding storage turned into mm
// and the elevation lowered for exactly the cells that have both values,
// and lake cells collecting their water input as ponding storage.
#include <gtest/gtest.h>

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
// in the zone's means.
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
