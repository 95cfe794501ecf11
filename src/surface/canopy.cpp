#include "surface/canopy.h"

#include <algorithm>

namespace canopy {

EvaporationRule EvaporationRuleOf(int method) noexcept {
    switch (method) {
        case 1:
            return EvaporationRule::kTranspirationPotential;
        case 2:
            return EvaporationRule::kInterceptionPotential;
        default:
            return EvaporationRule::kNone;
    }
}

float InterceptionCapacity(float intercepCap, float perLeafArea, float leafAreaIndex) noexcept {
    const float perUnit = intercepCap < 0 ? perLeafArea : intercepCap;
    return std::max(perUnit * leafAreaIndex, 0.0f);
}

LayerResult InterceptLayer(const LayerInput& layer, float input, EvaporationRule rule) noexcept {
    LayerResult out;
    if (!layer.present) {
        // Without vegetation the layer lets everything through; water it
        // held (a storage file of another land use) is not lost either.
        out.throughfall = input + std::max(layer.storage, 0.0f);
        out.potTranspiration = layer.potTranspiration;
        return out;
    }

    float s = layer.storage + layer.coverage * input;
    float q = (1 - layer.coverage) * input;
    if (s > layer.capacity) {
        q += s - layer.capacity;
        s = layer.capacity;
    }

    float etp = layer.potTranspiration;
    float e = 0;
    if (rule != EvaporationRule::kNone) {
        const float demand = rule == EvaporationRule::kTranspirationPotential
                                 ? layer.potTranspiration
                                 : layer.potInterception;
        e = std::clamp(demand, 0.0f, std::max(s, 0.0f));
        s -= e;
        // Method 1 evaporates the potential transpiration itself; method 2
        // its own potential, of which the transpiration gives up at most
        // what it holds.
        etp -= std::clamp(etp, 0.0f, e);
    }
    out.storage = s;
    out.evaporation = e;
    out.throughfall = q;
    out.potTranspiration = etp;
    return out;
}

CanopyTotals CanopyCell(std::span<const LayerInput> layers, float waterInput,
                        float potTranspiration0, EvaporationRule rule,
                        std::span<LayerResult> results) noexcept {
    const std::size_t n = std::min(layers.size(), results.size());
    CanopyTotals totals;
    totals.throughfall = waterInput;
    float taken = 0;  // from the layers' potential transpiration
    for (std::size_t m = 0; m < n; ++m) {
        const LayerResult r = InterceptLayer(layers[m], totals.throughfall, rule);
        results[m] = r;
        totals.storage += r.storage;
        totals.evaporation += r.evaporation;
        totals.throughfall = r.throughfall;
        taken += layers[m].potTranspiration - r.potTranspiration;
    }
    // With one layer the totals are copies of the layer, its potential
    // transpiration included.
    totals.potTranspiration = n == 1 ? results[0].potTranspiration : potTranspiration0 - taken;
    return totals;
}

CanopyTotals GlacierCanopyCell(std::span<const LayerInput> layers, float waterInput,
                               float potTranspiration0) noexcept {
    CanopyTotals totals;
    totals.throughfall = waterInput;
    for (const LayerInput& layer : layers) totals.throughfall += std::max(layer.storage, 0.0f);
    totals.potTranspiration = potTranspiration0;
    return totals;
}

}  // namespace canopy
