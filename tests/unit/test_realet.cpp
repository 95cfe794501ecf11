#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "surface/realet.h"

using namespace et;

namespace {

constexpr float kMm = 1e-5f;     // tolerance of water amounts, mm
constexpr float kShare = 1e-6f;  // tolerance of relative storages

TranspiringLayer Present(float etp, float etr = 0) { return {true, etp, etr}; }
TranspiringLayer Missing(float etp = 0, float etr = 0) { return {false, etp, etr}; }

RealEtInput Land(float nFK, float soilStorage, float evap = 0) {
    RealEtInput in;
    in.availableSoilMoisture = nFK;
    in.soilStorage = soilStorage;
    in.potEvaporation = evap;
    return in;
}

RealEtInput Lake(float ponding, float nFK, float soilStorage, float evap = 0) {
    RealEtInput in = Land(nFK, soilStorage, evap);
    in.lake = true;
    in.ponding = ponding;
    return in;
}

// What the cell's stores gave: the soil storage change in mm plus the
// ponding change equals the layers' real transpiration plus EVAR.
void ExpectStoresPaid(const RealEtInput& in, const RealEtResult& r,
                      const std::vector<TranspiringLayer>& before,
                      const std::vector<TranspiringLayer>& after) {
    float drawn = r.realEvaporation - in.realEvaporation;
    for (std::size_t k = 0; k < after.size(); ++k)
        if (after[k].present) drawn += after[k].real - before[k].real;
    const float soil = in.availableSoilMoisture > 0
                           ? (in.soilStorage - r.soilStorage) * in.availableSoilMoisture
                           : 0.0f;
    // The storage is relative: its rounding grows with the capacity.
    const float tolerance = kMm + 2e-7f * std::max(in.availableSoilMoisture, 0.0f);
    EXPECT_NEAR(soil + (in.ponding - r.ponding), drawn, tolerance) << "stores paid the draws";
    EXPECT_GE(r.soilStorage, 0.0f);
    EXPECT_GE(r.ponding, 0.0f);
}

}  // namespace

// --- snow evaporation ----------------------------------------------------------

TEST(SnowEvaporation, SnowPaysThePotentialsUntilItIsGone) {
    struct Row {
        std::string name;
        float snow, evap;
        std::vector<TranspiringLayer> layers;
        float esnow, snowAfter, evapAfter;
        std::vector<float> etpAfter;
    };
    const Row rows[] = {
        // Snow 2, ETP_1 1.5, EVAP 1: ETP_1 takes 1.5, the soil the
        // remaining 0.5: ESNOW 2, ETP_1 0, EVAP 0.5, storage 0.
        {"snow shorter than the demand", 2, 1, {Present(1.5f)}, 2, 0, 0.5f, {0}},
        // Plenty of snow: everything is paid, 10 - 1.5 - 1 = 7.5 left.
        {"snow enough", 10, 1, {Present(1.5f)}, 2.5f, 7.5f, 0, {0}},
        // Two layers from the top: 3 mm pay ETP_1 1 and ETP_2 1.5, the soil
        // gets the last 0.5 of its 1.
        {"two layers in order", 3, 1, {Present(1), Present(1.5f)}, 3, 0, 0.5f, {0, 0}},
        // Snow 1 is gone at the first layer: ETP_1 1.5 -> 0.5, ETP_2 stays.
        {"the top layer takes it all", 1, 1, {Present(1.5f), Present(2)}, 1, 0, 1, {0.5f, 2}},
        // An absent layer takes nothing: snow 2 pays ETP_2 0.5 and EVAP 1.
        {"absent layer skipped", 2, 1, {Missing(0.7f), Present(0.5f)}, 1.5f, 0.5f, 0, {0.7f, 0}},
        // No snow: nothing happens.
        {"no snow", 0, 1, {Present(1.5f)}, 0, 0, 1, {1.5f}},
        // A negative potential takes no snow.
        {"negative potential", 2, -0.5f, {Present(-1)}, 0, 2, -0.5f, {-1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<TranspiringLayer> layers = r.layers;
        const SnowEvaporationResult got = SnowEvaporationCell(r.snow, r.evap, layers);
        EXPECT_NEAR(got.snowEvaporation, r.esnow, kMm);
        EXPECT_NEAR(got.solidSnow, r.snowAfter, kMm);
        EXPECT_NEAR(got.potEvaporation, r.evapAfter, kMm);
        EXPECT_NEAR(r.snow - got.solidSnow, got.snowEvaporation, kMm) << "the snow paid ESNOW";
        for (std::size_t k = 0; k < layers.size(); ++k)
            EXPECT_NEAR(layers[k].potential, r.etpAfter[k], kMm) << "layer " << k + 1;
    }
}

TEST(SnowEvaporation, AbsentLayerLosesItsRealTranspirationOnlyUnderSnow) {
    std::vector<TranspiringLayer> snowy = {Missing(0, 0.4f), Present(0.2f, 0.3f)};
    SnowEvaporationCell(1, 0, snowy);
    EXPECT_EQ(snowy[0].real, 0);
    EXPECT_FLOAT_EQ(snowy[1].real, 0.3f);  // a present layer's is not touched

    std::vector<TranspiringLayer> bare = {Missing(0, 0.4f)};
    SnowEvaporationCell(0, 0, bare);
    EXPECT_FLOAT_EQ(bare[0].real, 0.4f);
}

// --- the draw from the soil ----------------------------------------------------

TEST(RealEt, DrawFromSoilTakesAtMostWhatTheSoilHolds) {
    struct Row {
        const char* name;
        float demand, storage, capacity, taken, storageAfter;
    };
    const Row rows[] = {
        {"enough water: 2 mm of 30", 2, 0.3f, 100, 2, 0.28f},
        {"0.5 mm held, 1 mm asked", 1, 0.005f, 100, 0.5f, 0},
        {"exactly what is held", 0.5f, 0.005f, 100, 0.5f, 0},
        {"no capacity", 1, 1, 0, 0, 1},
        {"negative capacity", 1, 0.5f, -10, 0, 0.5f},
        {"dry soil", 1, 0, 100, 0, 0},
        {"negative storage gives nothing", 1, -0.1f, 100, 0, -0.1f},
        {"negative demand adds nothing", -1, 0.5f, 100, 0, 0.5f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const SoilDraw d = DrawFromSoil(r.demand, r.storage, r.capacity);
        EXPECT_NEAR(d.taken, r.taken, kMm);
        EXPECT_NEAR(d.soilStorage, r.storageAfter, kShare);
    }
}

// --- real evapotranspiration of a cell -------------------------------------------

namespace {

// One cell: its values and layers before, and what the hand computation
// gives for them.
struct CellCase {
    std::string name;
    RealEtInput in;
    std::vector<TranspiringLayer> layers;
    std::vector<float> etr;  // ETR_k after
    std::vector<float> etp;  // ETP_k after
    float soilStorage, ponding, evar, total;
};

RealEtInput With(RealEtInput in, float interception, float snow, float evar = 0) {
    in.interceptionEvaporation = interception;
    in.snowEvaporation = snow;
    in.realEvaporation = evar;
    return in;
}

void CheckCells(const std::vector<CellCase>& cases) {
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TranspiringLayer> layers = c.layers;
        const RealEtResult r = RealEtCell(c.in, layers);
        for (std::size_t k = 0; k < layers.size(); ++k) {
            EXPECT_NEAR(layers[k].real, c.etr[k], kMm) << "ETR layer " << k + 1;
            EXPECT_NEAR(layers[k].potential, c.etp[k], kMm) << "ETP layer " << k + 1;
        }
        EXPECT_NEAR(r.soilStorage, c.soilStorage, kShare);
        EXPECT_NEAR(r.ponding, c.ponding, kMm);
        EXPECT_NEAR(r.realEvaporation, c.evar, kMm);
        EXPECT_FALSE(std::isnan(r.total));
        EXPECT_NEAR(r.total, c.total, kMm);
        ExpectStoresPaid(c.in, r, c.layers, layers);
    }
}

}  // namespace

TEST(RealEt, TranspirationAndSoilEvaporationFromTheSoil) {
    CheckCells({
        // nFK 100, ETP_1 2: w = 0.3 gives 2 x 0.3 / 0.6 = 1 mm (storage
        // 0.3 - 0.01); w = 0.8 gives 2 mm (0.78); w = 0.6 is not reduced.
        // Land draws leave ETP as it is.
        {"w 0.3", Land(100, 0.3f), {Present(2)}, {1}, {2}, 0.29f, 0, 0, 1},
        {"w 0.8", Land(100, 0.8f), {Present(2)}, {2}, {2}, 0.78f, 0, 0, 2},
        {"w 0.6", Land(100, 0.6f), {Present(2)}, {2}, {2}, 0.58f, 0, 0, 2},
        // A small store holding less than the demand: nFK 2, storage 0.7
        // (1.4 mm, w above 0.6), ETP_1 3: the layer gets the 1.4 mm there
        // are, the soil evaporation (EVAP 1) nothing; the store ends at 0.
        // ETR_0 = 1.4 + interception 0.3 + ESNOW 0.2 + EVAR 0 = 1.9.
        {"small store",
         With(Land(2, 0.7f, 1), 0.3f, 0.2f),
         {Present(3)},
         {1.4f},
         {3},
         0,
         0,
         0,
         1.9f},
        // ETP_1 0, EVAP 1, nFK 100, storage 0.005 (0.5 mm): EVAR 0.5, storage 0.
        {"evaporation short of water",
         Land(100, 0.005f, 1),
         {Present(0)},
         {0},
         {0},
         0,
         0,
         0.5f,
         0.5f},
        // The soil evaporation is not reduced by w: storage 0.1 of 100 mm,
        // EVAP 1: EVAR 1, storage 0.09.
        {"evaporation not reduced", Land(100, 0.1f, 1), {Present(0)}, {0}, {0}, 0.09f, 0, 1, 1},
        // One reduction basis, the storage before any draw. nFK 10, storage
        // 0.5 (w 0.5): ETP_1 3 -> 2.5 (storage 0.25); ETP_2 1.2 -> 1.0
        // (storage 0.15; a basis taken after layer 1 would give 0.5); EVAP 1
        // once -> 1 (storage 0.05). ETR_0 = 2.5 + 1.0 + 1 = 4.5.
        {"two layers, one basis",
         Land(10, 0.5f, 1),
         {Present(3), Present(1.2f)},
         {2.5f, 1.0f},
         {3, 1.2f},
         0.05f,
         0,
         1,
         4.5f},
        // An absent layer transpires nothing, takes no water, and a real
        // transpiration it held is cleared; a present layer adds onto what
        // it holds. nFK 100, storage 0.8: ETR_2 0.25 + 1, EVAP 0.5.
        // ETR_0 = 1.25 + 0.5 = 1.75.
        {"absent layer",
         Land(100, 0.8f, 0.5f),
         {Missing(2, 0.6f), Present(1, 0.25f)},
         {0, 1.25f},
         {2, 1},
         0.785f,
         0,
         0.5f,
         1.75f},
        // Without a present layer the soil does not evaporate: ETR_0 is the
        // interception 0.4, ESNOW 0.2 and the EVAR 0.1 the cell holds.
        {"no layer present",
         With(Land(100, 0.5f, 1), 0.4f, 0.2f, 0.1f),
         {Missing(1), Missing(1)},
         {0, 0},
         {1, 1},
         0.5f,
         0,
         0.1f,
         0.7f},
        // Negative potentials add no water.
        {"negative potentials", Land(100, 0.5f, -1), {Present(-2)}, {0}, {-2}, 0.5f, 0, 0, 0},
    });
}

TEST(RealEt, LakeWithWaterTranspiresFromThePond) {
    CheckCells({
        // 5 mm ponded, ETP_1 2: ponding 3, ETR_1 2, ETP_1 0, EVAR 0; the
        // soil is not touched.
        {"5 mm of water", Lake(5, 100, 0.5f, 1), {Present(2)}, {2}, {0}, 0.5f, 3, 0, 2},
        // 0.8 mm is not above 1 mm: a land cell. nFK 100, storage 0.5 (w
        // 0.5): 2 x 0.5 / 0.6 = 1.6667 from the soil, EVAP 1 as well,
        // storage 0.5 - 2.6667 / 100.
        {"0.8 mm of water",
         Lake(0.8f, 100, 0.5f, 1),
         {Present(2)},
         {2.0f / 1.2f},
         {2},
         0.5f - (2.0f / 1.2f + 1) / 100,
         0.8f,
         1,
         2.0f / 1.2f + 1},
        // 2 mm ponded, ETP_1 3: the pond gives its 2 mm (ETP_1 1 left); with
        // the pond empty the soil evaporation comes from the soil, nFK 100,
        // storage 0.5: EVAR 1, storage 0.49.
        {"pond emptied by the layer",
         Lake(2, 100, 0.5f, 1),
         {Present(3)},
         {2},
         {1},
         0.49f,
         0,
         1,
         3},
        // 1.5 ponded: ETP_1 0.4 -> 1.1 left, still water, so ETP_2 0.6 comes
        // from the pond too -> 0.5 left; then 0.5 <= 1 and EVAP 0.2 comes
        // from the soil (nFK 100, storage 0.5 -> 0.498).
        {"two layers from one pond",
         Lake(1.5f, 100, 0.5f, 0.2f),
         {Present(0.4f), Present(0.6f)},
         {0.4f, 0.6f},
         {0, 0},
         0.498f,
         0.5f,
         0.2f,
         1.2f},
        // A negative potential takes no pond water.
        {"negative potential", Lake(3, 100, 0.5f), {Present(-2)}, {0}, {-2}, 0.5f, 3, 0, 0},
    });
}

// A cell without usable field capacity gives no soil water and divides by
// nothing (w is 1 there); a lake on such a cell still transpires from its
// water.
TEST(RealEt, NoFieldCapacityTranspiresNothing) {
    CheckCells({
        {"nFK 0",
         With(Land(0, 1, 1), 0, 0.3f),
         {Present(2), Present(1)},
         {0, 0},
         {2, 1},
         1,
         0,
         0,
         0.3f},
        {"nFK -5",
         With(Land(-5, 1, 1), 0, 0.3f),
         {Present(2), Present(1)},
         {0, 0},
         {2, 1},
         1,
         0,
         0,
         0.3f},
        // 4 mm ponded, ETP_1 2: 2 left, still water, so EVAR 0.
        {"lake without capacity", Lake(4, 0, 1, 1), {Present(2)}, {2}, {0}, 1, 2, 0, 2},
    });
}

// A glacier or lake cell of the soil model keeps its stores full in every
// step: its soil storage holds no water, and a draw from it would be made
// good by the next soil step out of nothing. Such a cell transpires from its
// pond while that holds more than 1 mm, and else only what interception and
// snow give.
RealEtInput Covered(RealEtInput in) {
    in.covered = true;
    return in;
}

TEST(RealEt, CoveredCellDrawsNothingFromItsSoil) {
    CheckCells({
        // 0.8 mm ponded, ETP_1 2, EVAP 1: not above 1 mm, and no soil: ETR_1
        // 0, ETP_1 2 left, EVAR 0; storage 1 and pond 0.8 stay.
        {"dry lake cell", Covered(Lake(0.8f, 100, 1, 1)), {Present(2)}, {0}, {2}, 1, 0.8f, 0, 0},
        // 5 mm ponded, ETP_1 2: from the pond as on any lake cell (3 left).
        {"lake cell with water", Covered(Lake(5, 100, 1, 1)), {Present(2)}, {2}, {0}, 1, 3, 0, 2},
        // 2 mm ponded, ETP_1 3: the pond gives its 2 mm; the soil
        // evaporation (EVAP 1) finds no soil: EVAR 0.
        {"pond emptied by the layer",
         Covered(Lake(2, 100, 1, 1)),
         {Present(3)},
         {2},
         {1},
         1,
         0,
         0,
         2},
        // A glacier cell (no lake), two layers and EVAP 0.5, interception
        // 0.1 and ESNOW 0.4: only those two count, ETR_0 0.5.
        {"glacier cell",
         Covered(With(Land(100, 1, 0.5f), 0.1f, 0.4f)),
         {Present(1), Present(2)},
         {0, 0},
         {1, 2},
         1,
         0,
         0,
         0.5f},
    });
}

TEST(RealEt, LakeHasWaterAboveOneMillimetre) {
    EXPECT_TRUE(LakeHasWater(true, 1.01f));
    EXPECT_FALSE(LakeHasWater(true, 1.0f));
    EXPECT_FALSE(LakeHasWater(true, 0.8f));
    EXPECT_FALSE(LakeHasWater(false, 5));
}

// Without the soil the layers keep what they hold: ETR_1 1.5 and ETR_3 0.25
// of the present layers, the absent layer 2's 0.7 becomes 0; with EVAR
// 0.4, ESNOW 0.3 and interception evaporation 0.05 the total is 1.5 + 0.25
// + 0.05 + 0.3 + 0.4 = 2.5.
TEST(RealEt, TotalWithoutSoilAddsWhatTheLayersHold) {
    std::vector<TranspiringLayer> layers{Present(9, 1.5f), Missing(9, 0.7f), Present(9, 0.25f)};
    EXPECT_NEAR(RealEtTotalWithoutSoil(layers, 0.4f, 0.3f, 0.05f), 2.5f, kMm);
    EXPECT_EQ(layers[0].real, 1.5f);
    EXPECT_EQ(layers[1].real, 0.0f);
    EXPECT_EQ(layers[2].real, 0.25f);
    for (const TranspiringLayer& l : layers) EXPECT_EQ(l.potential, 9.0f) << "ETP untouched";

    // No layer present: only the evaporations.
    std::vector<TranspiringLayer> none{Missing(1, 2)};
    EXPECT_NEAR(RealEtTotalWithoutSoil(none, 0.4f, 0.3f, 0), 0.7f, kMm);
    EXPECT_EQ(none[0].real, 0.0f);
}
