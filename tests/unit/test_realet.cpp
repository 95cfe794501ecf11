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

TEST(RealEt, TranspirationFallsBelowSixTenthsOfTheStorage) {
    struct Row {
        const char* name;
        float storage;
        float etr, storageAfter;
    };
    // nFK 100 mm, ETP_1 2 mm: w = 0.3 gives 2 x 0.3 / 0.6 = 1 mm (storage
    // 0.3 - 0.01); w = 0.8 gives 2 mm (0.78); w = 0.6 is not reduced.
    const Row rows[] = {
        {"w 0.3", 0.3f, 1, 0.29f},
        {"w 0.8", 0.8f, 2, 0.78f},
        {"w 0.6", 0.6f, 2, 0.58f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const RealEtInput in = Land(100, r.storage);
        std::vector<TranspiringLayer> layers = {Present(2)};
        const std::vector<TranspiringLayer> before = layers;
        const RealEtResult got = RealEtCell(in, layers);
        EXPECT_NEAR(layers[0].real, r.etr, kMm);
        EXPECT_NEAR(layers[0].potential, 2, kMm);  // land draws leave ETP as it is
        EXPECT_NEAR(got.soilStorage, r.storageAfter, kShare);
        EXPECT_NEAR(got.total, r.etr, kMm);
        ExpectStoresPaid(in, got, before, layers);
    }
}

// A small soil store that holds less than the demand: nFK 2 mm, storage 0.7
// (1.4 mm, w 0.7 above 0.6), ETP_1 3 mm: the layer gets the 1.4 mm there
// are, the soil evaporation (EVAP 1) nothing; the store ends at 0.
// ETR_0 = 1.4 + interception 0.3 + ESNOW 0.2 + EVAR 0 = 1.9.
TEST(RealEt, SmallSoilStoreGivesNoMoreThanItHolds) {
    RealEtInput in = Land(2, 0.7f, 1);
    in.interceptionEvaporation = 0.3f;
    in.snowEvaporation = 0.2f;
    std::vector<TranspiringLayer> layers = {Present(3)};
    const std::vector<TranspiringLayer> before = layers;
    const RealEtResult r = RealEtCell(in, layers);
    EXPECT_NEAR(layers[0].real, 1.4f, kMm);
    EXPECT_EQ(r.soilStorage, 0);
    EXPECT_NEAR(r.realEvaporation, 0, kMm);
    EXPECT_NEAR(r.total, 1.9f, kMm);
    ExpectStoresPaid(in, r, before, layers);
}

// ETP_1 0, EVAP 1, nFK 100, storage 0.005 (0.5 mm): EVAR 0.5, storage 0.
TEST(RealEt, SoilEvaporationIsLimitedOnlyByTheWaterHeld) {
    const RealEtInput in = Land(100, 0.005f, 1);
    std::vector<TranspiringLayer> layers = {Present(0)};
    const std::vector<TranspiringLayer> before = layers;
    const RealEtResult r = RealEtCell(in, layers);
    EXPECT_NEAR(r.realEvaporation, 0.5f, kMm);
    EXPECT_EQ(r.soilStorage, 0);
    EXPECT_NEAR(r.total, 0.5f, kMm);
    ExpectStoresPaid(in, r, before, layers);

    // Not reduced by w: storage 0.1 of 100 mm, EVAP 1 -> EVAR 1, storage 0.09.
    const RealEtInput dry = Land(100, 0.1f, 1);
    std::vector<TranspiringLayer> one = {Present(0)};
    EXPECT_NEAR(RealEtCell(dry, one).realEvaporation, 1, kMm);
}

// The reduction basis is the storage before any draw. nFK 10, storage 0.5
// (w 0.5): ETP_1 3 -> 3 x 0.5 / 0.6 = 2.5 (storage 0.25); ETP_2 1.2 ->
// 1.0 (storage 0.15; a basis taken after layer 1 would give 0.5); EVAP 1 ->
// 1 (storage 0.05). ETR_0 = 2.5 + 1.0 + 1 = 4.5.
TEST(RealEt, SeveralLayersShareOneReductionBasisAndOneSoilEvaporation) {
    const RealEtInput in = Land(10, 0.5f, 1);
    std::vector<TranspiringLayer> layers = {Present(3), Present(1.2f)};
    const std::vector<TranspiringLayer> before = layers;
    const RealEtResult r = RealEtCell(in, layers);
    EXPECT_NEAR(layers[0].real, 2.5f, kMm);
    EXPECT_NEAR(layers[1].real, 1.0f, kMm);
    EXPECT_NEAR(r.realEvaporation, 1, kMm);
    EXPECT_NEAR(r.soilStorage, 0.05f, kShare);
    EXPECT_NEAR(r.total, 4.5f, kMm);
    ExpectStoresPaid(in, r, before, layers);
}

// An absent layer transpires nothing and takes no water; a real
// transpiration it held is cleared. A present layer adds onto what it holds.
// nFK 100, storage 0.8: ETP_2 1 -> 1 (ETR_2 0.25 + 1), EVAP 0.5.
// ETR_0 = 1.25 + 0.5 = 1.75.
TEST(RealEt, AbsentLayerTranspiresNothing) {
    const RealEtInput in = Land(100, 0.8f, 0.5f);
    std::vector<TranspiringLayer> layers = {Missing(2, 0.6f), Present(1, 0.25f)};
    const std::vector<TranspiringLayer> before = layers;
    const RealEtResult r = RealEtCell(in, layers);
    EXPECT_EQ(layers[0].real, 0);
    EXPECT_NEAR(layers[1].real, 1.25f, kMm);
    EXPECT_NEAR(r.soilStorage, 0.785f, kShare);
    EXPECT_NEAR(r.total, 1.75f, kMm);
    ExpectStoresPaid(in, r, before, layers);
}

// Without a present layer the soil does not evaporate: ETR_0 is the
// interception and snow evaporation and the EVAR the cell holds.
TEST(RealEt, NoPresentLayerLeavesTheSoilAlone) {
    RealEtInput in = Land(100, 0.5f, 1);
    in.realEvaporation = 0.1f;
    in.interceptionEvaporation = 0.4f;
    in.snowEvaporation = 0.2f;
    std::vector<TranspiringLayer> layers = {Missing(1), Missing(1)};
    const RealEtResult r = RealEtCell(in, layers);
    EXPECT_FLOAT_EQ(r.soilStorage, 0.5f);
    EXPECT_FLOAT_EQ(r.realEvaporation, 0.1f);
    EXPECT_NEAR(r.total, 0.7f, kMm);
}

TEST(RealEt, LakeWithWaterTranspiresFromThePond) {
    {
        // 5 mm ponded, ETP_1 2: ponding 3, ETR_1 2, ETP_1 0, EVAR 0; the
        // soil is not touched.
        SCOPED_TRACE("5 mm of water");
        const RealEtInput in = Lake(5, 100, 0.5f, 1);
        std::vector<TranspiringLayer> layers = {Present(2)};
        const std::vector<TranspiringLayer> before = layers;
        const RealEtResult r = RealEtCell(in, layers);
        EXPECT_NEAR(r.ponding, 3, kMm);
        EXPECT_NEAR(layers[0].real, 2, kMm);
        EXPECT_NEAR(layers[0].potential, 0, kMm);
        EXPECT_EQ(r.realEvaporation, 0);
        EXPECT_FLOAT_EQ(r.soilStorage, 0.5f);
        EXPECT_NEAR(r.total, 2, kMm);
        ExpectStoresPaid(in, r, before, layers);
    }
    {
        // 0.8 mm is not above 1 mm: a land cell. nFK 100, storage 0.5 (w
        // 0.5): 2 x 0.5 / 0.6 = 1.6667 from the soil, EVAP 1 as well.
        SCOPED_TRACE("0.8 mm of water");
        const RealEtInput in = Lake(0.8f, 100, 0.5f, 1);
        std::vector<TranspiringLayer> layers = {Present(2)};
        const std::vector<TranspiringLayer> before = layers;
        const RealEtResult r = RealEtCell(in, layers);
        EXPECT_FLOAT_EQ(r.ponding, 0.8f);
        EXPECT_NEAR(layers[0].real, 2.0f * 0.5f / 0.6f, kMm);
        EXPECT_NEAR(layers[0].potential, 2, kMm);
        EXPECT_NEAR(r.realEvaporation, 1, kMm);
        EXPECT_NEAR(r.soilStorage, 0.5f - (2.0f / 1.2f + 1) / 100, kShare);
        ExpectStoresPaid(in, r, before, layers);
    }
    {
        // 2 mm ponded, ETP_1 3: the pond gives its 2 mm (ETP_1 1 left); with
        // the pond empty the soil evaporation comes from the soil, nFK 100,
        // storage 0.5: EVAR 1, storage 0.49.
        SCOPED_TRACE("pond emptied by the layer");
        const RealEtInput in = Lake(2, 100, 0.5f, 1);
        std::vector<TranspiringLayer> layers = {Present(3)};
        const std::vector<TranspiringLayer> before = layers;
        const RealEtResult r = RealEtCell(in, layers);
        EXPECT_EQ(r.ponding, 0);
        EXPECT_NEAR(layers[0].real, 2, kMm);
        EXPECT_NEAR(layers[0].potential, 1, kMm);
        EXPECT_NEAR(r.realEvaporation, 1, kMm);
        EXPECT_NEAR(r.soilStorage, 0.49f, kShare);
        EXPECT_NEAR(r.total, 3, kMm);
        ExpectStoresPaid(in, r, before, layers);
    }
    {
        // Two layers: 1.5 ponded, ETP_1 0.4 -> 1.1 left, still water, so
        // ETP_2 0.6 comes from the pond too -> 0.5 left; then 0.5 <= 1 and
        // the soil evaporates EVAP 0.2 from the soil (nFK 100, storage 0.5).
        SCOPED_TRACE("two layers from one pond");
        const RealEtInput in = Lake(1.5f, 100, 0.5f, 0.2f);
        std::vector<TranspiringLayer> layers = {Present(0.4f), Present(0.6f)};
        const std::vector<TranspiringLayer> before = layers;
        const RealEtResult r = RealEtCell(in, layers);
        EXPECT_NEAR(r.ponding, 0.5f, kMm);
        EXPECT_NEAR(layers[0].real, 0.4f, kMm);
        EXPECT_NEAR(layers[1].real, 0.6f, kMm);
        EXPECT_NEAR(r.realEvaporation, 0.2f, kMm);
        EXPECT_NEAR(r.soilStorage, 0.498f, kShare);
        EXPECT_NEAR(r.total, 1.2f, kMm);
        ExpectStoresPaid(in, r, before, layers);
    }
}

// A cell without usable field capacity gives no soil water and divides by
// nothing; a lake on such a cell still transpires from its water.
TEST(RealEt, NoFieldCapacityTranspiresNothing) {
    for (const float nFK : {0.0f, -5.0f}) {
        SCOPED_TRACE("nFK " + std::to_string(nFK));
        RealEtInput in = Land(nFK, 1, 1);
        in.snowEvaporation = 0.3f;
        std::vector<TranspiringLayer> layers = {Present(2), Present(1)};
        const RealEtResult r = RealEtCell(in, layers);
        EXPECT_EQ(layers[0].real, 0);
        EXPECT_EQ(layers[1].real, 0);
        EXPECT_EQ(r.realEvaporation, 0);
        EXPECT_FLOAT_EQ(r.soilStorage, 1);
        EXPECT_FALSE(std::isnan(r.total));
        EXPECT_NEAR(r.total, 0.3f, kMm);
    }
    const RealEtInput lake = Lake(4, 0, 1, 1);
    std::vector<TranspiringLayer> layers = {Present(2)};
    const RealEtResult r = RealEtCell(lake, layers);
    EXPECT_NEAR(layers[0].real, 2, kMm);
    EXPECT_NEAR(r.ponding, 2, kMm);
    EXPECT_EQ(r.realEvaporation, 0);
}

// Negative potentials add no water to a store.
TEST(RealEt, NegativePotentialTakesNothing) {
    const RealEtInput land = Land(100, 0.5f, -1);
    std::vector<TranspiringLayer> layers = {Present(-2)};
    RealEtResult r = RealEtCell(land, layers);
    EXPECT_FLOAT_EQ(r.soilStorage, 0.5f);
    EXPECT_EQ(layers[0].real, 0);
    EXPECT_EQ(r.realEvaporation, 0);

    const RealEtInput lake = Lake(3, 100, 0.5f);
    layers = {Present(-2)};
    r = RealEtCell(lake, layers);
    EXPECT_FLOAT_EQ(r.ponding, 3);
    EXPECT_EQ(layers[0].real, 0);
}

TEST(RealEt, LakeHasWaterAboveOneMillimetre) {
    EXPECT_TRUE(LakeHasWater(true, 1.01f));
    EXPECT_FALSE(LakeHasWater(true, 1.0f));
    EXPECT_FALSE(LakeHasWater(true, 0.8f));
    EXPECT_FALSE(LakeHasWater(false, 5));
}
