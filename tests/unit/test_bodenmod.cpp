// The set-up of the soil model: its section, the per-subbasin rows, the soil
// zone set and its areas, the flow-time distribution, the state grids and
// the initial zone means.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "soil_fixture.h"

namespace {

using soiltest::ND;
using soiltest::Rows;
using soiltest::Sections;

// Model zones 7 and 3 (the set-up tests' basin) under a soil zone grid of
// its own, codes 12, 5 and 9:
//   .   .  12   5   .
//   .  12  12   5   5
//   9   9   5   .   .      (row 3, column 4: in the model basin, no soil zone)
//   .   .   .   5   9      (row 4, column 5: outside the row range 4..4)
Rows SoilZones() {
    return {{ND, ND, 12, 5, ND}, {ND, 12, 12, 5, 5}, {9, 9, 5, ND, ND}, {ND, ND, ND, 5, 9}};
}

// Code row "9 12": the first column serves zones 5 and 9, the second 12.
Sections ThreeZoneSections() {
    Sections s;
    s.codeRow = "9 12";
    s.rows = {"0.02 0.05", "1e-8 2e-8", "1 0.5", "0 2",      "50 20", "2 0",   "1 3",
              "0.1 0.2",   "0.5 0.7",   "10 4",  "0.5 0.25", "5 8",   "0 0.4", "0.1 0.3"};
    return s;
}

class SoilSetUp : public soiltest::SoilBasin {
protected:
    void SetUp() override {
        SoilBasin::SetUp();
        Basin(gridtest::TwoZoneRows(), SoilZones());
    }
};

TEST_F(SoilSetUp, ReadsEveryItemOfItsSection) {
    Sections s = ThreeZoneSections();
    s.methode = 2;
    s.gridCodes = {1, 2, 3, 4, 5, 6, 7, 13};
    s.tableCodes = {2001, 0, 0, 2001, 0, 0, 0, 0, 0};
    s.stateRead = "0   # fresh start";
    s.storageFile = "state.qmv  # file";
    auto m = Make(s);
    EXPECT_NE(out.str().find("file bodenmod, compiled at "), std::string::npos);
    EXPECT_EQ(m->objectName, "soil_model");
    EXPECT_EQ(m->Methode, 2);
    EXPECT_TRUE(m->deepStorage);
    const char* files[] = {"sd", "suz", "sif", "sbia", "nfkia", "ssp", "qd", "qi"};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(m->grids[i < 6 ? i : i + 1].fileName, dir.file(std::string(files[i]) + ".asc"));
        EXPECT_EQ(m->grids[i < 6 ? i : i + 1].writeCode, s.gridCodes[std::size_t(i)]);
    }
    EXPECT_EQ(m->grids[bodenmodellklasse::gPeakflow].fileName, dir.file("peak.asc"));
    EXPECT_EQ(m->grids[bodenmodellklasse::gPeakflow].writeCode, 3);
    EXPECT_EQ(m->tables[bodenmodellklasse::tQD].code, 2001);
    EXPECT_EQ(m->tables[bodenmodellklasse::tSD].fileName, dir.file("sd.tab"));
    // Active tables write their header; the QBB table exists with method 2.
    EXPECT_NE(ReadFileText(dir.file("qd.tab"))
                  .find("gebildeter Direktabfluss in mm je Zone (QD)"
                        "_submodel:soil_model"),
              std::string::npos);
    EXPECT_NE(ReadFileText(dir.file("qbb.tab")).find("verzoegerter Basisabfluss"),
              std::string::npos);
    EXPECT_EQ(m->StateReadCode, 0);
    EXPECT_EQ(m->storageContentFile, "state.qmv");
    ASSERT_NE(m->GetStorageFileName(), nullptr);
    EXPECT_EQ(*m->GetStorageFileName(), "state.qmv");
    EXPECT_EQ(m->controlStream, nullptr) << "the control file is closed";
}

TEST_F(SoilSetUp, UnlistedSubbasinsTakeTheValuesOfThePrecedingListedOne) {
    auto m = Make(ThreeZoneSections());
    using P = SoilParameter;
    // Positions 1, 2, 3 are the codes 5, 9, 12; 5 and 9 take the first
    // column, 12 the second, each converted (dt = 60 minutes).
    const struct {
        P p;
        float a, b;
    } rows[] = {
        {P::m, 20, 50},  // x 1000
        {P::Tkorr, 1e-8f, 2e-8f},
        {P::Kkorr, 1, 0.5f},
        {P::k_ELS_QD, 60, 120},  // 0 h: one hour; 2 h
        {P::SHmax, 50, 20},
        {P::k_ELS_QI, 0.60653066f, 0.36787944f},  // exp(-60/120), exp(-60/60)
        {P::k_ELS_QBB, 60, 180},
        {P::alpha, 0.1f, 0.2f},
        {P::SUZini, 10, 4},
        {P::SDini, 0.5f, 0.25f},
        {P::Pgrenz, 5, 8},
        {P::Rrueck, 0, 0.4f},
        {P::QDsnow, 0.1f, 0.3f},
    };
    for (const auto& r : rows) {
        const std::vector<float>& v = m->Parameter(r.p);
        EXPECT_NEAR(v[1], r.a, 1e-6 * std::fabs(r.a)) << SoilParameterName(r.p);
        EXPECT_NEAR(v[2], r.a, 1e-6 * std::fabs(r.a)) << SoilParameterName(r.p);
        EXPECT_NEAR(v[3], r.b, 1e-6 * std::fabs(r.b)) << SoilParameterName(r.p);
    }
    // QBBini becomes the deep storage of the zone.
    EXPECT_FLOAT_EQ(m->QBB[2], 0.5f);
    EXPECT_FLOAT_EQ(m->QBB[3], 0.7f);
    EXPECT_DOUBLE_EQ(m->subbasinCodes[1], 5);
    EXPECT_DOUBLE_EQ(m->subbasinCodes[3], 12);
}

TEST_F(SoilSetUp, BuildsItsOwnZoneSetWithAreas) {
    auto m = Make(ThreeZoneSections());
    EXPECT_NE(out.str().find("Reihenfolge der Zonen aus zonegrid_soilmodel.grd fuer soil_model "
                             "wird ermittelt\n"),
              std::string::npos);
    ASSERT_EQ(m->zoneCount, 3);
    EXPECT_EQ(m->maxZoneCode, 12);
    ASSERT_EQ(m->soilZoneIndex.size(), 13u);
    for (int code = 0; code <= 12; ++code) {
        const int want = code == 5 ? 1 : code == 9 ? 2 : code == 12 ? 3 : 0;
        EXPECT_EQ(m->zoneIndex[code], want) << code;
    }
    EXPECT_EQ(m->zoneTable, m->soilZoneTable.data()) << "the inherited set is replaced";
    // Cells counted: 5 of zone 5, 2 of zone 9 (the cell outside the row
    // ranges is left out), 3 of zone 12; weights 1: shares 0.5, 0.2, 0.3,
    // basin area 100 x (10 x 100) / 10^6 = 0.1 km2.
    const double counts[] = {0, 5, 2, 3};
    const double shares[] = {0, 0.5, 0.2, 0.3};
    for (int k = 1; k <= 3; ++k) {
        EXPECT_DOUBLE_EQ(m->zoneTable[k].sx, counts[k]);
        EXPECT_DOUBLE_EQ(m->zoneTable[k].RelCellSum, counts[k]);
        EXPECT_NEAR(m->zoneTable[k].rel, shares[k], 1e-7);
        EXPECT_DOUBLE_EQ(m->zoneSD[k].zonenwert, m->zoneTable[k].zonenwert);
        EXPECT_DOUBLE_EQ(m->zoneSD[k].n, 0);
    }
    EXPECT_NEAR(m->zoneTable[0].rel, 0.1, 1e-9);
    // The cell of the model basin without a soil zone and the soil zone
    // cell outside the rows hold nodata and are reported once each.
    EXPECT_NE(out.str().find("WARNING --> 1 cells of the model basin have no zone in "
                             "zonegrid_soilmodel.grd"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("WARNING --> 1 cells of zonegrid_soilmodel.grd lie outside the rows"),
              std::string::npos);
    float** sd = Grid("saturation_deficite");
    EXPECT_EQ(sd[3][4], ND);
    EXPECT_EQ(sd[4][5], ND);
    EXPECT_EQ(Grid("directflow")[3][4], ND);
    EXPECT_EQ(Grid("directflow")[3][3], 0.0f);
}

TEST_F(SoilSetUp, CellWeightsGiveTheZoneAreas) {
    // Weight 2 on the cells of zone 9: n = 5, 4, 3, total 12; area
    // 100 x (12 x 100) / 10^6 = 0.12 km2.
    Add("RelCellArea", Rows{{1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {2, 2, 1, 1, 1}, {1, 1, 1, 1, 2}});
    auto m = Make(ThreeZoneSections());
    EXPECT_NEAR(m->zoneTable[1].rel, 5.0 / 12, 1e-7);
    EXPECT_NEAR(m->zoneTable[2].rel, 4.0 / 12, 1e-7);
    EXPECT_NEAR(m->zoneTable[3].rel, 3.0 / 12, 1e-7);
    EXPECT_DOUBLE_EQ(m->zoneTable[2].sx, 2) << "sx counts the cells";
    EXPECT_NEAR(m->zoneTable[0].rel, 0.12, 1e-9);
}

TEST_F(SoilSetUp, RegistersItsGridsInOrderWithTheirInitialState) {
    auto m = Make(ThreeZoneSections());
    const char* names[] = {"saturation_deficite",
                           "unsaturated_zone_storage",
                           "interflow_itorage",
                           "inaktive_soil_moisture",
                           "inaktive_field_capacity",
                           "saturated_soil_partition",
                           "soil_storage_old",
                           "directflow",
                           "interflow",
                           "peakflow"};
    const int first = Position("saturation_deficite");
    ASSERT_GT(first, 0);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Position(names[i]), first + i) << names[i];
    EXPECT_EQ(table[std::size_t(first + 6)].fileName, "$$sbold_grid$$");
    // Zone 12 (row 1, column 3): SIF = SUZini 4, SBia 1, nFKia 0, SSP 0,
    // SUZ 0; soil_storage_old a copy of soil_storage.
    EXPECT_FLOAT_EQ(Grid("interflow_itorage")[1][3], 4);
    EXPECT_FLOAT_EQ(Grid("interflow_itorage")[1][4], 10);
    EXPECT_FLOAT_EQ(Grid("inaktive_soil_moisture")[1][3], 1);
    EXPECT_FLOAT_EQ(Grid("inaktive_field_capacity")[1][3], 0);
    EXPECT_FLOAT_EQ(Grid("soil_storage_old")[2][2], 0.5f);
    const RootZoneGrids g = m->GetRootZoneGrids();
    EXPECT_EQ(g.soilStorageOld, Grid("soil_storage_old"));
    EXPECT_EQ(g.saturatedSoilPartition, Grid("saturated_soil_partition"));
    EXPECT_EQ(g.inactiveFieldCapacity, Grid("inaktive_field_capacity"));
    EXPECT_EQ(g.inactiveSoilMoisture, Grid("inaktive_soil_moisture"));
    // 1e-6 m/s x 60 min x 60000 = 3.6 mm per step; nodata outside.
    EXPECT_FLOAT_EQ(Grid("hydraulic_conductivity")[2][2], 3.6f);
    EXPECT_EQ(Grid("hydraulic_conductivity")[3][4], ND);
    ASSERT_NE(m->GetRunoffArray(), nullptr);
}

TEST_F(SoilSetUp, InitialZoneMeansSpreadTheDeficitByTheTopographicIndex) {
    // Zone 9 has two cells of index 4 and 8 with weights 1 and 3: TImean
    // 7; m = 20 mm: transformed indices -60 and 20 mm. Initial deficit
    // SDini x nFK = 0.5 x 100 = 50 mm in every cell: SDmean 50, cell
    // deficits 110 and 30, QB = QB0 exp(-50 / 20) with QB0 = exp(ln(60 x
    // 6e7 x 1e-8) - 7) = 0.0328277.
    Add("RelCellArea", Rows{{1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 3, 1, 1, 1}, {1, 1, 1, 1, 1}});
    Set("topographic_faktor",
        Rows{{7, 7, 7, 7, 7}, {7, 7, 7, 7, 7}, {4, 8, 7, 7, 7}, {7, 7, 7, 7, 7}});
    auto m = Make(ThreeZoneSections());
    EXPECT_DOUBLE_EQ(m->TImean[2], 7);
    EXPECT_FLOAT_EQ(Grid("topographic_faktor")[3][1], -60);
    EXPECT_FLOAT_EQ(Grid("topographic_faktor")[3][2], 20);
    EXPECT_FLOAT_EQ(m->SDmean[2], 50);
    EXPECT_FLOAT_EQ(Grid("saturation_deficite")[3][1], 110);
    EXPECT_FLOAT_EQ(Grid("saturation_deficite")[3][2], 30);
    EXPECT_NEAR(m->QB0[2], 0.0328277507, 1e-8);
    EXPECT_NEAR(m->QB[2], 0.0328277507 * std::exp(-2.5), 1e-9);
    // Zone 12: SDini 0.25 x 100 = 25 mm everywhere, m = 50: QB0 exp(-0.5).
    EXPECT_FLOAT_EQ(m->SDmean[3], 25);
    // Runoff of zone 9 at the start: QB + (1 - exp(-60/120)) x SUZini 10.
    EXPECT_NEAR(m->GetRunoffArray()[0][2], m->QB[2] + 0.39346934 * 10, 1e-5);
}

TEST_F(SoilSetUp, RefusesWhatItCannotUse) {
    const struct {
        const char* what;
        std::function<void(Sections&)> change;
        int code;
    } cases[] = {
        {"m of 0", [](Sections& s) { s.rows[0] = "0 0.05"; }, 1},
        {"negative m", [](Sections& s) { s.rows[0] = "0.02 -1"; }, 1},
        {"Tkorr of 0", [](Sections& s) { s.rows[1] = "1e-8 0"; }, 1},
        {"a code that is no zone", [](Sections& s) { s.codeRow = "7 12"; }, 10},
        {"a code above the largest", [](Sections& s) { s.codeRow = "9 13"; }, 10},
        {"a code of 0", [](Sections& s) { s.codeRow = "0 12"; }, 10},
        {"an unreadable code", [](Sections& s) { s.codeRow = "9 x"; }, 10},
        {"an unreadable value", [](Sections& s) { s.rows[4] = "50 x"; }, 10},
        {"a section ending in the parameter rows", [](Sections& s) { s.rows.resize(3); }, 10},
        {"a file name of 1200 characters",
         [](Sections& s) { s.storageFile = std::string(1200, 'f'); }, 17},
        {"no StateReadCode",
         [](Sections& s) {
             s.stateRead = "";
             s.storageFile = "";
         },
         17},
    };
    for (const auto& c : cases) {
        Sections s = ThreeZoneSections();
        c.change(s);
        out.str("");
        EXPECT_EQ(StatusOf(s), c.code) << c.what << "\n" << out.str();
    }
    Sections s = ThreeZoneSections();
    s.rows[0] = "0 0.05";
    StatusOf(s);
    EXPECT_NE(out.str().find("recession parameter m for subbasin 5 is negative! (0)\n"),
              std::string::npos);
    s = ThreeZoneSections();
    s.codeRow = "9 x";
    out.str("");
    StatusOf(s);
    EXPECT_NE(out.str().find("\n-----------------error------------\nerror reading code[9] for "
                             "soil_model\npossible error by using the same parameters"),
              std::string::npos)
        << out.str();
}

TEST_F(SoilSetUp, RefusesZonesItCannotTakeFromItsGrid) {
    // A zone whose cells weigh 0 in total: no mean can be formed (code 7).
    Add("RelCellArea", Rows{{1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {0, 0, 1, 1, 1}, {1, 1, 1, 1, 1}});
    EXPECT_EQ(StatusOf(ThreeZoneSections()), 7);
    EXPECT_NE(out.str().find("the cells of zone 9 in the soil zone grid zonegrid_soilmodel.grd"),
              std::string::npos);
    // A code above 32767 (code 3, also in "modell.log") and a grid without
    // any zone cell (code 7).
    Basin(gridtest::TwoZoneRows(),
          Rows{{ND, ND, 32768, 5, ND}, {ND, 12, 12, 5, 5}, {9, 9, 5, ND, ND}, {ND, ND, ND, 5, 9}});
    EXPECT_EQ(StatusOf(ThreeZoneSections()), 3);
    EXPECT_NE(ReadFileText("modell.log")
                  .find(": soil_model: Falscher Zonenwert in "
                        "zonegrid_soilmodel.grd!\n Zonen muessen zwischen 0 "
                        "und 32767 liegen!\n"),
              std::string::npos);
    Basin(gridtest::TwoZoneRows(), gridtest::Filled(4, 5, ND));
    out.str("");
    EXPECT_EQ(StatusOf(ThreeZoneSections()), 7);
    EXPECT_NE(out.str().find("Alle Zellen im Zonengrid zonegrid_soilmodel.grd sind NODATA!\n"),
              std::string::npos);
}

TEST_F(SoilSetUp, FlowTimesBecomeClassesWithTheirDistributionInTheLog) {
    // dt = 60: zone 5 has 1800, 3600, 3601, 14000 s and one nodata cell:
    // classes 1, 1, 2, 4 and (no flow time) 1: shares 3/5, 1/5, 0, 1/5;
    // zone 9: 60 and 7200 s, classes 1 and 2: 0.5, 0.5; zone 12: 0 s in
    // every cell, class 1.
    Add("flow_times", Rows{{ND, ND, 0, 1800, ND},
                           {ND, 0, 0, 3600, 3601},
                           {60, 7200, 14000, ND, ND},
                           {ND, ND, ND, ND, 50}});
    auto m = Make(ThreeZoneSections());
    float** f = Grid("flow_times");
    EXPECT_EQ(f[1][4], 1);
    EXPECT_EQ(f[2][5], 2);
    EXPECT_EQ(f[3][3], 4);
    EXPECT_EQ(f[1][3], 0);
    EXPECT_EQ(f[4][4], -2) << "ceil(-9999 / 3600)";
    EXPECT_EQ(f[4][5], 50) << "outside the rows: not converted";
    EXPECT_FLOAT_EQ(m->maxzeit[1], 4);
    EXPECT_FLOAT_EQ(m->maxzeit[2], 2);
    EXPECT_FLOAT_EQ(m->maxzeit[3], 1);
    const std::string log = ReadFileText("modell.log");
    EXPECT_NE(log.find("Fliesszeitverteilung:\n"
                       "TG\t   5\t(  4\tZonen):\t0.600\t0.200\t0.000\t0.200\n"
                       "TG\t   9\t(  2\tZonen):\t0.500\t0.500\n"
                       "TG\t  12\t(  1\tZonen):\t1.000\n"),
              std::string::npos)
        << log;
    // Each class holds the weight of the classes from it to the last.
    const FlowTimeQueue& q = m->zoneFZT[1];
    EXPECT_DOUBLE_EQ(q.At(1).n, 5);
    EXPECT_DOUBLE_EQ(q.At(2).n, 2);
    EXPECT_DOUBLE_EQ(q.At(3).n, 1);
    EXPECT_DOUBLE_EQ(q.At(4).n, 1);
    EXPECT_DOUBLE_EQ(q.At(4).RelCellSum, 1);
    EXPECT_DOUBLE_EQ(q.Share(1), 0.6);
    EXPECT_NE(out.str().find("looking for longest flow travel time\n"), std::string::npos);
    EXPECT_NE(out.str().find("WARNING --> 4 cells of flow_times.grd give no flow time of at "
                             "least one step"),
              std::string::npos);
    EXPECT_EQ(out.str().find("ACHTUNG!"), std::string::npos);
}

TEST_F(SoilSetUp, AZoneWithoutCellsInItsFirstClassIsRefused) {
    // Zone 9: classes 2 and 3 only.
    Add("flow_times", Rows{{ND, ND, 10, 10, ND},
                           {ND, 10, 10, 10, 10},
                           {7200, 7201, 10, ND, ND},
                           {ND, ND, ND, 10, 10}});
    EXPECT_EQ(StatusOf(ThreeZoneSections()), 61);
    EXPECT_NE(out.str().find("Error in flow-travel-time grid: the first time zone of subbasin 2 "
                             "has no cells!\n"),
              std::string::npos);
    EXPECT_NE(ReadFileText("modell.log").find("TG\t   9\t(  3\tZonen):\t0.000"), std::string::npos);
}

TEST_F(SoilSetUp, WithoutFlowTimesAllDirectRunoffReachesTheOutletAtOnce) {
    auto m = Make(ThreeZoneSections());
    EXPECT_NE(out.str().find("ACHTUNG! Es wurde kein Fliesszeitengrid fuer den "
                             "Landoberflaechenabfluss\neinglesen."),
              std::string::npos);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_FLOAT_EQ(m->maxzeit[std::size_t(k)], 1);
        EXPECT_DOUBLE_EQ(m->zoneFZT[std::size_t(k)].Share(1), 1);
    }
    EXPECT_NE(ReadFileText("modell.log")
                  .find("Fliesszeitverteilung wird nicht berechnet (kein FZT-Grid eingelesen)\n"),
              std::string::npos);
}

TEST_F(SoilSetUp, SwitchedOffItReadsTwoLinesAndHandsOutNothing) {
    Sections s;
    s.soilSwitch = 0;
    auto m = Make(s);
    EXPECT_EQ(m->GetRunoffArray(), nullptr);
    EXPECT_EQ(m->GetStorageFileName(), nullptr);
    EXPECT_FALSE(m->GetRootZoneGrids().Complete());
    EXPECT_EQ(Position("saturation_deficite"), 0);
    m->RunTimeStep(1, 1, 1, 2002);  // does nothing
    // A switch of 2 builds the model, whose runoff array stays its own.
    Sections two = ThreeZoneSections();
    two.soilSwitch = 2;
    auto m2 = Make(two);
    EXPECT_EQ(m2->GetRunoffArray(), nullptr);
    EXPECT_NE(m2->GetStorageFileName(), nullptr);
    EXPECT_GT(Position("saturation_deficite"), 0);
}

TEST_F(SoilSetUp, ACellWithoutUsableCapacityActsAsAFullRootZone) {
    // Row 2, column 2 (zone 12) has no usable field capacity.
    Set("available_soil_moisture", Rows{{100, 100, 100, 100, 100},
                                        {100, 0, 100, 100, 100},
                                        {100, 100, 100, 100, 100},
                                        {100, 100, 100, 100, 100}});
    Set("precipitation", gridtest::Filled(4, 5, 3));
    auto m = Make(ThreeZoneSections());
    EXPECT_NE(out.str().find("WARNING --> 1 cells have no usable field capacity "
                             "(available_soil_moisture 0 or less)"),
              std::string::npos)
        << out.str();
    // Its initial deficit is SDini x 0, not a product with a capacity it
    // has not: zone 12 starts from (0 + 25 + 25) / 3.
    EXPECT_NEAR(m->SDmean[3], 50.0 / 3, 1e-5);
    m->RunTimeStep(1, 1, 1, 2002);
    EXPECT_FLOAT_EQ(Grid("soil_storage")[2][2], 1);
    for (int k = 1; k <= 3; ++k) EXPECT_TRUE(std::isfinite(m->SDmean[std::size_t(k)])) << k;
    EXPECT_TRUE(std::isfinite(m->GetRunoffArray()[0][3]));
}

// Under permafrost the snow model gives the root depth of layer 1 within
// the thawed ground as "effective_root_depth1"; the step's saturable depth
// Zr = 0.1 x 1000 x G x Rrueck takes it. One cell, SD 50 mm (SDini 0.5 of
// nFK 100), Rrueck 1: with the vegetation's 0.4 m, Zr = 40 mm and the
// saturated share 1 - 50 / 40 = -0.25; with 0.1 m of thawed ground Zr = 10
// mm and 1 - 50 / 10 = -4.
TEST_F(SoilSetUp, PermafrostRootDepthOfLayerOneComesFromTheSnowModel) {
    const Rows one = {
        {ND, ND, ND, ND, ND}, {ND, 4, ND, ND, ND}, {ND, ND, ND, ND, ND}, {ND, ND, ND, ND, ND}};
    Sections s;
    s.codeRow = "4";
    s.rows[12] = "1";  // Rrueck
    for (bool thawed : {false, true}) {
        Basin(one, one);
        if (thawed) Add("effective_root_depth1", 0.1f);
        auto m = Make(s);
        m->RunTimeStep(1, 1, 1, 2002);
        EXPECT_FLOAT_EQ(Grid("saturated_soil_partition")[2][2], thawed ? -4.0f : -0.25f) << thawed;
        EXPECT_FLOAT_EQ(Grid("root_depth1")[2][2], 0.4f) << "the vegetation's grid stays";
    }
}

}  // namespace
