// The soil step of the object: one zone of two cells over three steps
// against values worked out by hand from the step's formulas, with the water
// balance closing; the same results at any thread count.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "soil_fixture.h"

namespace {

using soiltest::ND;
using soiltest::Rows;
using soiltest::Sections;

void ExpectNear(double got, double want, const std::string& what) {
    EXPECT_NEAR(got, want, 2e-5 * std::max(1.0, std::fabs(want))) << what;
}

// One zone (code 1) of two cells, (2,2) of weight 1 and topographic index
// 4, (2,3) of weight 3 and index 8: TImean 7, transformed indices -60 and
// 20 mm with m = 20 mm. nFK 100 mm, SB 0.5, Ks 1e-6 m/s = 3.6 mm per hour,
// SDini 0.5 (50 mm), SUZini 10 mm, SHmax 50 mm, k_ELS_QI 2 h (factor
// exp(-0.5) = 0.60653066), k_ELS_QD 1 h, Pgrenz 5 mm, Rrueck 0 (no
// saturable depth, no reinfiltration), Tkorr 1e-8: QB0 = 60 x 6e7 x 1e-8
// x exp(-7) = 0.03282775.
class TwoCellZone : public soiltest::SoilBasin {
protected:
    void SetUp() override {
        SoilBasin::SetUp();
        const Rows zones = {
            {ND, ND, ND, ND, ND}, {ND, 1, 1, ND, ND}, {ND, ND, ND, ND, ND}, {ND, ND, ND, ND, ND}};
        Basin(zones, zones);
        Add("RelCellArea",
            Rows{{1, 1, 1, 1, 1}, {1, 1, 3, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}});
        Set("topographic_faktor",
            Rows{{7, 7, 7, 7, 7}, {7, 4, 8, 7, 7}, {7, 7, 7, 7, 7}, {7, 7, 7, 7, 7}});
    }

    // Zone mean (weights 1 and 3) of the water the cells hold, mm.
    double CellWater() {
        float** sb = Grid("soil_storage");
        float** suz = Grid("unsaturated_zone_storage");
        float** sif = Grid("interflow_itorage");
        auto cell = [&](int c) { return sb[2][c] * 100.0 + suz[2][c] + sif[2][c]; };
        return (cell(2) + 3 * cell(3)) / 4;
    }
};

TEST_F(TwoCellZone, ThreeStepsGiveTheHandValuesAndTheBalanceCloses) {
    Sections s;
    s.tableCodes[bodenmodellklasse::tQg] = 2001;
    auto m = Make(s);
    float** runoff = m->GetRunoffArray();
    // Before the first step: QB + (1 - 0.60653066) x 10 mm.
    ExpectNear(runoff[0][1], 0.03282775 * std::exp(-2.5) + 3.9346934, "initial runoff");

    struct Expected {
        float input;
        double QDd, QD, QI, QV, QB, SDmean, runoff;
    };
    // Step 1, input 8 mm: both cells take 5 mm into the root zone (SB
    // 0.55) and 3 mm into the unsaturated zone. Cell 1 (deficit 110 mm)
    // keeps them there and percolates 3.6 exp(-110/20) = 0.0147124 mm;
    // cell 2 (deficit 30 < SHmax) passes them to its interflow storage
    // (13 mm) and drains 13 x 0.39346934 = 5.1151014 mm, cell 1 drains
    // 10 x 0.39346934. QI = (3.9346934 + 3 x 5.1151014) / 4, QV = 0.0147124
    // / 4, QB = QB0 exp(-50/20), SDmean = 50 + QB - QV. Step 2 without
    // input drains the interflow storages further. Step 3, input 60 mm:
    // cell 2's interflow storage 4.7824327 + 55 exceeds SHmax by 9.7824327
    // mm of direct runoff: QDd = 3 x 9.7824327 / 4, QD = (1 - e^-1) QDd.
    const Expected steps[] = {
        {8, 0, 0, 4.81999942, 0.00367809429, 0.00269466588, 49.9990166, 4.82269408},
        {0, 0, 0, 2.92347743, 0.00367827516, 0.00269479838, 49.9980331, 2.92617223},
        {60, 7.33682455, 4.63775764, 15.1169735, 0.00367845604, 0.0026949309, 49.9970496,
         19.757426},
    };
    float** input = Grid("precipitation");
    int step = 0;
    for (const Expected& e : steps) {
        ++step;
        const std::string at = "step " + std::to_string(step);
        input[2][2] = input[2][3] = e.input;
        const double waterBefore = CellWater();
        const double sdBefore = m->SDmean[1];
        m->RunTimeStep(step, 1, 1, 2002);
        ExpectNear(m->QDd[1], e.QDd, at + " QDd");
        ExpectNear(m->QD[1], e.QD, at + " QD");
        ExpectNear(m->QI[1], e.QI, at + " QI");
        ExpectNear(m->QV[1], e.QV, at + " QV");
        ExpectNear(m->QB[1], e.QB, at + " QB");
        ExpectNear(m->SDmean[1], e.SDmean, at + " SDmean");
        ExpectNear(runoff[0][1], e.runoff, at + " runoff");
        // Input = change of the cells' water - change of the mean deficit
        // + what left the zone (interflow, direct runoff, baseflow).
        const double balance = e.input - ((CellWater() - waterBefore) - (m->SDmean[1] - sdBefore) +
                                          m->QI[1] + m->QDd[1] + m->QB[1]);
        EXPECT_NEAR(balance, 0, 1e-4) << at;
        if (step == 1) {
            ExpectNear(Grid("soil_storage")[2][2], 0.55, "SB");
            ExpectNear(Grid("soil_storage_old")[2][3], 0.55, "SBold");
            ExpectNear(Grid("unsaturated_zone_storage")[2][2], 2.98528762, "SUZ 1");
            ExpectNear(Grid("unsaturated_zone_storage")[2][3], 0, "SUZ 2");
            ExpectNear(Grid("interflow_itorage")[2][2], 6.0653066, "SIF 1");
            ExpectNear(Grid("interflow_itorage")[2][3], 7.88489858, "SIF 2");
            ExpectNear(Grid("saturation_deficite")[2][2], 110, "SD 1");
            ExpectNear(Grid("saturation_deficite")[2][3], 30, "SD 2");
            ExpectNear(Grid("interflow")[2][3], 5.1151014, "interflow 2");
            ExpectNear(Grid("saturated_soil_partition")[2][2], 1, "SSP");
        }
    }
    ExpectNear(Grid("directflow")[2][3], 9.78243274, "direct runoff");
    ExpectNear(Grid("peakflow")[2][3], 9.78243274, "peak");
    EXPECT_EQ(Grid("directflow")[1][1], ND);
    m.reset();
    // The Qg table: one row per step, the zone and the total (precision 5).
    const std::string qg = ReadFileText(dir.file("qg.tab"));
    EXPECT_NE(qg.find("2002\t 1\t 1\t 1\t4.82269\t4.82269\n"), std::string::npos) << qg;
    EXPECT_NE(qg.find("2002\t 1\t 1\t 3\t19.75743\t19.75743\n"), std::string::npos) << qg;
}

TEST_F(TwoCellZone, DirectRunoffTravelsThroughTheFlowTimeClasses) {
    // Cell 2 (weight 3) flows 2 steps, cell 1 one step: a 60 mm input
    // gives cell 2 9.7824327 mm of direct runoff in step 1 (as above, from
    // the 50 mm deficit's start: its interflow storage 10 + 55 - SHmax 50
    // = 15 mm in the first step). QDd in step 1 holds only cell 1's class
    // (0 mm) over the whole weight 4; step 2 brings cell 2's water.
    Add("flow_times", Rows{{ND, ND, ND, ND, ND},
                           {ND, 3600, 7200, ND, ND},
                           {ND, ND, ND, ND, ND},
                           {ND, ND, ND, ND, ND}});
    auto m = Make(Sections{});
    Grid("precipitation")[2][2] = Grid("precipitation")[2][3] = 60;
    m->RunTimeStep(1, 1, 1, 2002);
    // Cell 2: SIF 10 + 55 = 65 > 50: 15 mm direct runoff.
    ExpectNear(Grid("directflow")[2][3], 15, "cell 2");
    ExpectNear(m->QDd[1], 0, "step 1");
    Grid("precipitation")[2][2] = Grid("precipitation")[2][3] = 0;
    m->RunTimeStep(2, 1, 1, 2002);
    ExpectNear(m->QDd[1], 3 * 15.0 / 4, "step 2");
    m->RunTimeStep(3, 1, 1, 2002);
    ExpectNear(m->QDd[1], 0, "step 3");
}

TEST(SoilStepThreads, GiveTheSameResultsAtAnyThreadCount) {
    // Three zones of uneven cells and flow times, run at 1 and at 8 threads,
    // with the zone tables of SB, SUZ and SIF.
    struct Run : soiltest::SoilBasin {
        void TestBody() override {}
        std::vector<double> tableSums;
        std::vector<float> Go(int threads) {
            SoilBasin::SetUp();
            Basin(gridtest::TwoZoneRows(), Rows{{ND, ND, 12, 5, ND},
                                                {ND, 12, 12, 5, 5},
                                                {9, 9, 5, 5, ND},
                                                {ND, ND, ND, 5, ND}});
            Add("flow_times", Rows{{1, 1, 4000, 9000, 1},
                                   {1, 100, 7300, 3600, 12000},
                                   {60, 7200, 14000, 20000, 1},
                                   {1, 1, 1, 3000, 1}});
            Set("topographic_faktor",
                Rows{{5, 6, 7, 8, 9}, {9, 8, 7, 6, 5}, {4, 6, 8, 10, 12}, {7, 7, 7, 7, 7}});
            Sections s;
            s.codeRow = "9 12";
            s.rows = {"0.02 0.05", "1e-6 2e-6", "1 0.5", "0 2",      "20 10", "2 0",     "1 3",
                      "0.1 0.2",   "0.5 0.7",   "10 4",  "0.3 0.05", "2 8",   "0.5 0.4", "0.1 0.3"};
            s.methode = 2;
            for (int t : {5, 6, 7}) s.tableCodes[std::size_t(t)] = 2001;
            omp_set_num_threads(threads);
            auto m = Make(s);
            std::vector<float> all;
            for (int step = 1; step <= 6; ++step) {
                float** p = Grid("precipitation");
                for (int r = 1; r <= 4; ++r)
                    for (int c = 1; c <= 5; ++c) p[r][c] = float((r * 7 + c * 3 + step * 5) % 23);
                m->RunTimeStep(step, 1, 1, 2002);
                for (int k = 1; k <= 3; ++k) all.push_back(m->GetRunoffArray()[0][k]);
                using M = bodenmodellklasse;
                for (int t : {M::tSB, M::tSUZ, M::tSIF})
                    for (int k = 1; k <= 3; ++k) {
                        const ZoneSums& z = m->tables[t].table->GetZoneSums(k);
                        tableSums.insert(tableSums.end(), {z.n, z.sx, z.RelCellSum});
                    }
            }
            for (const char* g : {"saturation_deficite", "unsaturated_zone_storage",
                                  "interflow_itorage", "soil_storage", "directflow"})
                for (int r = 1; r <= 4; ++r)
                    for (int c = 1; c <= 5; ++c) all.push_back(Grid(g)[r][c]);
            omp_set_num_threads(omp_get_num_procs());
            return all;
        }
    };
    Run one, eight;
    const std::vector<float> a = one.Go(1);
    const std::vector<float> b = eight.Go(8);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << i;
    ASSERT_EQ(one.tableSums.size(), eight.tableSums.size());
    for (std::size_t i = 0; i < one.tableSums.size(); ++i)
        EXPECT_EQ(one.tableSums[i], eight.tableSums[i]) << i;
    // Every table counts every cell of its zone once a step: the zones of
    // codes 12, 5 and 9 hold 3, 6 and 2 cells.
    std::vector<double> counts;
    for (int k = 0; k < 3; ++k) counts.push_back(one.tableSums[std::size_t(3 * k)]);
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, (std::vector<double>{2, 3, 6}));
}

}  // namespace
