/*
 * Works out how much water a cell loses from its snow, its ponded water and its soil in one step.
 * Each store is passed down the layers in order and then to the soil evaporation, so an earlier
 * taker leaves less for a later one. The snow evaporation has to run first, because it lowers the
 * potentials that the real evapotranspiration then tries to meet. Layers are changed in place,
 * while the stores come back in the result.
 */
#include "surface/realet.h"

#include <algorithm>

namespace et {

namespace {

// At most `demand` (not below 0) from a store of `held` mm.
inline float Take(float demand, float held) noexcept {
    // The inner max keeps the upper bound at or above 0; std::clamp is undefined when its bounds
    // are reversed.
    return std::clamp(demand, 0.0f, std::max(held, 0.0f));
}

}  // namespace

// --- snow evaporation ----------------------------------------------------------

SnowEvaporationResult SnowEvaporationCell(float solidSnow, float potEvaporation,
                                          std::span<TranspiringLayer> layers) noexcept {
    SnowEvaporationResult out;
    out.solidSnow = solidSnow;
    out.potEvaporation = potEvaporation;
    if (!(solidSnow > 0)) return out;

    float snow = solidSnow;
    // With 3 mm of snow and potentials of 2, 2 and, for the soil, 1 mm, the takes are 2, 1 and 0;
    // potentials of 0, 1 and 1 mm remain.
    for (TranspiringLayer& layer : layers) {
        if (!layer.present) {
            layer.real = 0;
            continue;
        }
        const float x = Take(layer.potential, snow);
        out.snowEvaporation += x;
        snow -= x;
        layer.potential -= x;
    }
    const float x = Take(potEvaporation, snow);
    out.snowEvaporation += x;
    snow -= x;
    out.potEvaporation = potEvaporation - x;
    out.solidSnow = snow;
    return out;
}

// --- real evapotranspiration ---------------------------------------------------

SoilDraw DrawFromSoil(float demand, float soilStorage, float capacity) noexcept {
    SoilDraw out;
    out.soilStorage = soilStorage;
    if (!(capacity > 0) || !(demand > 0) || !(soilStorage > 0)) return out;
    const float held = soilStorage * capacity;
    if (demand >= held) {
        out.taken = held;
        out.soilStorage = 0;
    } else {
        out.taken = demand;
        // Demand is in mm and storage is relative: 10 mm from 0.5 of a 100 mm capacity leaves 0.4.
        // The max catches rounding just below 0.
        out.soilStorage = std::max(soilStorage - demand / capacity, 0.0f);
    }
    return out;
}

RealEtResult RealEtCell(const RealEtInput& in, std::span<TranspiringLayer> layers) noexcept {
    RealEtResult out;
    out.soilStorage = in.soilStorage;
    out.ponding = in.ponding;
    out.realEvaporation = in.realEvaporation;

    const float nFK = in.availableSoilMoisture;
    // Fixed before the loop, so one layer's draw does not strengthen the reduction for the next;
    // the draws themselves still see the shrinking storage.
    const float w = nFK > 0 ? in.soilStorage : 1.0f;
    bool anyPresent = false;
    for (TranspiringLayer& layer : layers) {
        if (!layer.present) {
            layer.real = 0;
            continue;
        }
        anyPresent = true;
        float x;
        // Tested anew for each layer, since the draws lower the ponding. From 1.5 mm a layer with
        // a potential of 1 mm leaves 0.5 mm, and the next layer no longer draws from the lake.
        if (LakeHasWater(in.lake, out.ponding)) {
            x = Take(layer.potential, out.ponding);
            out.ponding -= x;
            layer.potential -= x;
        } else if (in.covered) {
            x = 0;
        } else {
            // At w = 0.3 a potential of 4 mm becomes a demand of 4 x 0.3 / 0.6 = 2 mm.
            const float demand = w < kTranspirationReductionStorage
                                     ? layer.potential * w / kTranspirationReductionStorage
                                     : layer.potential;
            const SoilDraw d = DrawFromSoil(demand, out.soilStorage, nFK);
            x = d.taken;
            out.soilStorage = d.soilStorage;
        }
        layer.real += x;
        out.total += layer.real;
    }

    // The soil evaporates after the layers, from what they left. Without a present layer nothing
    // is drawn and the incoming real evaporation goes into the total as it is.
    if (anyPresent) {
        if (LakeHasWater(in.lake, out.ponding)) {
            out.realEvaporation = 0;
        } else if (!in.covered) {
            const SoilDraw d = DrawFromSoil(in.potEvaporation, out.soilStorage, nFK);
            out.soilStorage = d.soilStorage;
            out.realEvaporation += d.taken;
        }
    }
    out.total += in.interceptionEvaporation + in.snowEvaporation + out.realEvaporation;
    return out;
}

float RealEtTotalWithoutSoil(std::span<TranspiringLayer> layers, float realEvaporation,
                             float snowEvaporation, float interceptionEvaporation) noexcept {
    float total = 0;
    for (TranspiringLayer& layer : layers) {
        if (!layer.present) layer.real = 0;
        total += layer.real;
    }
    return total + interceptionEvaporation + snowEvaporation + realEvaporation;
}

}  // namespace et
