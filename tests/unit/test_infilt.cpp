// The infiltration model: its section, the Green-Ampt step of a cell with
// its saturation marker, glacier and lake cells, and what it refuses.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "soil_fixture.h"

namespace {

using soiltest::ND;
using soiltest::Rows;
using soiltest::Sections;

// One cell of one zone: Ks 2 mm per step (5.5555556e-7 m/s at dt 60), an
// input of 10 mm, suction 300 mm, a full root zone (SB 1) over an empty
// unsaturated zone with a deficit of 50 mm: fillable porosity 0.1 (the
// drainable porosity), macropore share P 0.5.
class OneCell : public soiltest::SoilBasin {
protected:
    void SetUp() override {
        SoilBasin::SetUp();
        const Rows zones = {
            {ND, ND, ND, ND, ND}, {ND, 4, ND, ND, ND}, {ND, ND, ND, ND, ND}, {ND, ND, ND, ND, ND}};
        Basin(zones, zones);
        Set("hydraulic_conductivity", gridtest::Filled(4, 5, 2.0f / 3.6e6f));
        Set("soil_storage", gridtest::Filled(4, 5, 1));
        Set("precipitation", gridtest::Filled(4, 5, 10));
    }
    Sections Infiltration(const std::string& table = "excess.tab 0") {
        Sections s;
        s.codeRow = "4";
        s.ignoranz = 1;
        s.infiltration = "60\n" + dir.file("excess.asc") + "\n0\n" + dir.file(table) + "\n" +
                         dir.file("marker.asc") + "\n0\n0.5\n";
        return s;
    }
    float At(const std::string& grid) { return Grid(grid)[2][2]; }
};

TEST_F(OneCell, ThePondingTimeAndThePondedStepGiveTheHandValues) {
    auto m = Make(Infiltration(dir.file("excess.tab") + " 2001"));
    m->outputInterval = 1;  // a progress line in every step
    EXPECT_NE(out.str().find("initialisieren infiltration_model\n"), std::string::npos);
    EXPECT_NE(out.str().find("file infilt, compiled at "), std::string::npos);
    EXPECT_EQ(m->ignoranzparameter, 1);
    EXPECT_FLOAT_EQ(m->macroporeShare, 0.5f);
    EXPECT_GT(Position("infiltration_excess"), 0);
    EXPECT_EQ(Position("infiltration_saturation"), Position("infiltration_excess") + 1);
    EXPECT_EQ(Grid("infiltration_excess")[1][1], ND);
    EXPECT_EQ(At("infiltration_saturation"), 0);

    // A = 300 x 0.1 = 30; ts = 30 / 10 / (10 / 2 - 1) = 0.75; Kt = 2 x
    // 0.25 = 0.5; F = 0.25 + sqrt(0.0625 + (60 + 7.5) x 0.5 + 56.25) =
    // 9.7401264; excess (10 - F) x 0.5 = 0.1299368; input 0.1299368 + F =
    // 9.8700632; marker 1.
    m->RunTimeStep(1, 1, 1, 2002);
    EXPECT_NEAR(At("fillable_porosity"), 0.1f, 1e-6);
    EXPECT_NEAR(At("infiltration_excess"), 0.1299368, 1e-5);
    EXPECT_NEAR(At("precipitation"), 9.8700632, 1e-5);
    EXPECT_EQ(At("infiltration_saturation"), 1);
    // The soil step adds the excess to the cell's direct runoff (the
    // interflow storage, 10 + 9.87 mm, stays below SHmax).
    EXPECT_NEAR(At("directflow"), 0.1299368, 1e-5);
    EXPECT_NE(out.str().find("  infiltration_model 1.1.2002 1. h "), std::string::npos)
        << out.str();

    // Next step with the same values and the marker set: ts = 0, Kt = 2,
    // F = 1 + sqrt(1 + 60 x 2) = 12 >= 10: no excess, the marker stays 1.
    Set("unsaturated_zone_storage", gridtest::Filled(4, 5, 0));
    Set("soil_storage", gridtest::Filled(4, 5, 1));
    Set("precipitation", gridtest::Filled(4, 5, 10));
    m->RunTimeStep(2, 1, 1, 2002);
    EXPECT_EQ(At("infiltration_excess"), 0);
    EXPECT_FLOAT_EQ(At("precipitation"), 10);
    EXPECT_EQ(At("infiltration_saturation"), 1);

    // An input of at most Ks resets the marker.
    Set("precipitation", gridtest::Filled(4, 5, 2));
    m->RunTimeStep(3, 1, 1, 2002);
    EXPECT_EQ(At("infiltration_saturation"), 0);
    m.reset();
    const std::string tab = ReadFileText(dir.file("excess.tab"));
    EXPECT_NE(tab.find("Infiltrationueberschuss in mm je Zone  _submodel:soil_model"),
              std::string::npos);
    EXPECT_NE(tab.find("2002\t 1\t 1\t 1\t0.12994\t0.12994\n"), std::string::npos) << tab;
    EXPECT_NE(tab.find("2002\t 1\t 1\t 2\t0.00000\t0.00000\n"), std::string::npos) << tab;
}

TEST_F(OneCell, AGlacierCellIsNotInfiltrated) {
    Add("ice_firn",
        Rows{
            {ND, ND, ND, ND, ND}, {ND, 1, ND, ND, ND}, {ND, ND, ND, ND, ND}, {ND, ND, ND, ND, ND}});
    auto m = Make(Infiltration());
    m->RunTimeStep(1, 1, 1, 2002);
    EXPECT_EQ(At("infiltration_excess"), 0);
    EXPECT_EQ(At("infiltration_saturation"), 0);
    EXPECT_FLOAT_EQ(At("precipitation"), 10) << "the input is left as it is";
    // The soil step resets the cell's storages.
    EXPECT_EQ(At("soil_storage"), 1);
    EXPECT_EQ(At("unsaturated_zone_storage"), 0);
    EXPECT_EQ(At("directflow"), 0);
    ASSERT_FALSE(m->glacierZone.empty());
    EXPECT_EQ(m->glacierZone[1], 1);
}

TEST_F(OneCell, ALakeCellKeepsItsInputForThePondingStorage) {
    auto m = Make(Infiltration());
    // The lake grids as the lake extension holds them: lake code 2.
    gridtest::Matrix lakes(Rows{
        {ND, ND, ND, ND, ND}, {ND, 2, ND, ND, ND}, {ND, ND, ND, ND, ND}, {ND, ND, ND, ND, ND}});
    gridtest::Matrix ponding(4, 5, 0.0f);
    m->lakeCodes = lakes.data();
    m->pondingTop = ponding.data();
    m->RunTimeStep(1, 1, 1, 2002);
    EXPECT_EQ(At("infiltration_excess"), 0);
    EXPECT_EQ(At("infiltration_saturation"), 0);
    EXPECT_FLOAT_EQ(At("precipitation"), 10);
    EXPECT_FLOAT_EQ(ponding[2][2], 10) << "none of the water is lost";
    m->lakeCodes = m->pondingTop = nullptr;
}

TEST_F(OneCell, ASwitchOtherThanOneBuildsTheGridsButLeavesThemAlone) {
    Sections s = Infiltration();
    s.ignoranz = 2;
    auto m = Make(s);
    m->RunTimeStep(1, 1, 1, 2002);
    EXPECT_EQ(At("infiltration_excess"), 0);
    EXPECT_EQ(At("infiltration_saturation"), 0);
    EXPECT_FLOAT_EQ(At("fillable_porosity"), 0.35f) << "not overwritten";
}

TEST_F(OneCell, InfiltrationWithoutTheSoilModelOrWithAnotherIntervalIsRefused) {
    for (int ignoranz : {1, 2, -1}) {
        Sections s = Infiltration();
        s.soilSwitch = 0;
        s.ignoranz = ignoranz;
        out.str("");
        EXPECT_EQ(StatusOf(s), 47) << ignoranz;
        EXPECT_NE(out.str().find("Das Infiltrationsmodell kann nur ausgefuehrt werden, wenn\n"),
                  std::string::npos);
    }
    Sections off = Infiltration();
    off.soilSwitch = 0;
    off.ignoranz = 0;
    EXPECT_EQ(StatusOf(off), 0);

    Sections other = Infiltration();
    other.infiltration = "30\n" + other.infiltration.substr(3);
    out.str("");
    EXPECT_EQ(StatusOf(other), 17);
    EXPECT_NE(out.str().find("the time interval 30 minutes of [infiltration_model] differs from "
                             "the time step 60 minutes of [soil_model]"),
              std::string::npos)
        << out.str();
    Sections missing = Infiltration();
    missing.infiltration = "60\nexcess.asc\n0\n";
    EXPECT_EQ(StatusOf(missing), 17);
}

TEST(InfiltrationThreads, TheExcessTableSumsEachZonesCellsInRowOrderAtAnyThreadCount) {
    // Soil zones of codes 12, 5 and 9 with 3, 6 and 2 cells, inputs of 4 to
    // 22 mm over a Ks of 0.36 mm per step: most cells have an excess. Each
    // zone's sums are its cells' excesses added in row order (weight 1),
    // bit for bit at 1 and at 8 threads.
    struct Run : soiltest::SoilBasin {
        void TestBody() override {}
        // Per step, the (count, sum, weight) of the three zone positions
        // and the same from the excess grid, ordered by count.
        std::vector<std::vector<double>> table, grid;
        void Go(int threads) {
            SoilBasin::SetUp();
            const Rows codes = {
                {ND, ND, 12, 5, ND}, {ND, 12, 12, 5, 5}, {9, 9, 5, 5, ND}, {ND, ND, ND, 5, ND}};
            Basin(gridtest::TwoZoneRows(), codes);
            Set("hydraulic_conductivity", gridtest::Filled(4, 5, 1e-7f));
            Sections s;
            s.codeRow = "5 9 12";
            s.rows = {"0.02 0.02 0.02", "1e-6 1e-6 1e-6", "1 1 1", "1 1 1", "50 50 50",
                      "2 2 2",          "1 1 1",          "0 0 0", "0 0 0", "10 10 10",
                      "0.5 0.5 0.5",    "5 5 5",          "0 0 0", "0 0 0"};
            s.ignoranz = 1;
            s.infiltration = "60\n" + dir.file("excess.asc") + "\n0\n" + dir.file("excess.tab") +
                             " 2001\n" + dir.file("marker.asc") + "\n0\n0.3\n";
            omp_set_num_threads(threads);
            auto m = Make(s);
            for (int step = 1; step <= 2; ++step) {
                float** p = Grid("precipitation");
                for (int r = 1; r <= 4; ++r)
                    for (int c = 1; c <= 5; ++c) p[r][c] = float(4 + (r * 7 + c * 3 + step) % 19);
                m->RunTimeStep(step, 1, 1, 2002);
                std::vector<std::vector<double>> t, g;
                for (int k = 1; k <= 3; ++k) {
                    const ZoneSums& z = m->excessTable->GetZoneSums(k);
                    t.push_back({z.n, z.sx, z.RelCellSum});
                }
                float** excess = Grid("infiltration_excess");
                for (float code : {12.0f, 5.0f, 9.0f}) {
                    double n = 0, sum = 0;
                    for (int r = 1; r <= 4; ++r)
                        for (int c = 1; c <= 5; ++c)
                            if (codes[std::size_t(r - 1)][std::size_t(c - 1)] == code) {
                                n += 1;
                                sum += excess[r][c];
                            }
                    g.push_back({n, sum, n});
                }
                std::sort(t.begin(), t.end());
                std::sort(g.begin(), g.end());
                table.insert(table.end(), t.begin(), t.end());
                grid.insert(grid.end(), g.begin(), g.end());
            }
            omp_set_num_threads(omp_get_num_procs());
        }
    };
    Run one, eight;
    one.Go(1);
    eight.Go(8);
    ASSERT_EQ(one.table.size(), 6u);
    EXPECT_EQ(one.table, eight.table);
    EXPECT_EQ(one.grid, eight.grid);
    for (std::size_t i = 0; i < one.table.size(); ++i) {
        EXPECT_EQ(one.table[i][0], (std::vector<double>{2, 3, 6})[i % 3]) << i;
        EXPECT_DOUBLE_EQ(one.table[i][1], one.grid[i][1]) << i;
        EXPECT_EQ(one.table[i][2], one.table[i][0]) << i;
    }
    // Most cells take more than they infiltrate: the sums are not all 0.
    double total = 0;
    for (const std::vector<double>& z : one.table) total += z[1];
    EXPECT_GT(total, 10);
}

}  // namespace
