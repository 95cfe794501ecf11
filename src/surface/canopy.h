#pragma once
// Arithmetic of interception for one cell in one time step: the water
// leaving the snow cover (or the precipitation) passes the vegetation layers
// from the top down; each layer catches its covered share in a storage of
// limited capacity, evaporates from it within the potential the
// evapotranspiration gave the layer, and hands the rest to the layer below.
// What leaves the lowest layer reaches the ground. The canopy evaporation is
// taken from the layer's potential transpiration, so that the later real
// evapotranspiration transpires only the remainder.
//
// Pure functions over a cell's values, safe to call from any thread. Water
// in mm per time step. For every layer, input + storage before =
// throughfall + storage after + evaporation.
#include <span>

namespace canopy {

// What the canopy storage evaporates into, by the interception method.
enum class EvaporationRule {
    kNone,                    // the storage only fills and overflows
    kTranspirationPotential,  // method 1: within "pot_transpiration" of the layer
    kInterceptionPotential,   // method 2: within "potential_InterceptionEvap" of the layer
};
// 1 and 2 are the evaporation methods; any other method evaporates nothing.
EvaporationRule EvaporationRuleOf(int method) noexcept;

// Capacity (mm) of a layer's storage: the capacity per unit of leaf area of
// the land-use type ("IntercepCap"), or perLeafArea where the type gives
// none (a negative value), times the leaf area index. A negative product
// holds no water, so the capacity is at least 0.
float InterceptionCapacity(float intercepCap, float perLeafArea, float leafAreaIndex) noexcept;

// One vegetation layer of the cell before the step.
struct LayerInput {
    bool present = false;        // "landuse" m holds a land-use type at the cell
    float capacity = 0;          // C, InterceptionCapacity, mm
    float coverage = 0;          // v, "vegetation_coverage_degree" m, 0..1
    float storage = 0;           // S, "interception_storage" m before the step, mm
    float potTranspiration = 0;  // ETp, "pot_transpiration" m, mm
    float potInterception = 0;   // EIp, "potential_InterceptionEvap" m, mm
};

// The layer after the step.
struct LayerResult {
    float storage = 0;           // "interception_storage" m
    float evaporation = 0;       // "interception_evaporation" m
    float throughfall = 0;       // "throughfall" m, the input of the layer below
    float potTranspiration = 0;  // "pot_transpiration" m lowered by what the canopy took
};

// The layer-0 values of the cell after the step.
struct CanopyTotals {
    float storage = 0;           // "interception_storage0": the layers' sum
    float evaporation = 0;       // "interception_evaporation0": the layers' sum
    float throughfall = 0;       // "throughfall0": the water reaching the ground
    float potTranspiration = 0;  // "pot_transpiration0" after the step
};

// One layer with input water `input`. A present layer lets (1 - v) input
// fall through, adds v input to its storage, passes what exceeds the
// capacity on, then evaporates from the storage: at most the storage, at
// most the rule's potential (a negative potential takes nothing), lowering
// ETp by what it took from it (rule 2: by min(E, ETp)). An absent layer
// passes its input on unchanged, together with any water it still held, and
// keeps nothing.
LayerResult InterceptLayer(const LayerInput& layer, float input, EvaporationRule rule) noexcept;

// The canopy of one cell (layers[m - 1] is layer m from the top, results
// alike, of the same size): waterInput enters layer 1, each layer's
// throughfall enters the next. potTranspiration0 is the cell's
// "pot_transpiration0" before the step: with one layer it becomes the
// layer's lowered potential, with several it is lowered by what the canopy
// took from the layers' potentials.
CanopyTotals CanopyCell(std::span<const LayerInput> layers, float waterInput,
                        float potTranspiration0, EvaporationRule rule,
                        std::span<LayerResult> results) noexcept;

// A glacier cell holds no canopy water: every layer's storage and
// evaporation become 0, and the water input reaches the ground together
// with what the layers still held (only the layers' storage is read). The
// layers' own throughfall and potentials are left as they are.
CanopyTotals GlacierCanopyCell(std::span<const LayerInput> layers, float waterInput,
                               float potTranspiration0) noexcept;

}  // namespace canopy
