#pragma once
// Arithmetic of the actual water losses of one cell in one time step. Snow
// evaporation, after the snow step, evaporates from the solid snow storage
// as much of the layers' potential transpiration and of the potential soil
// evaporation as the snow holds, and lowers those potentials by it. Real
// evapotranspiration, after the soil step, transpires what is left of each
// layer's potential from the soil storage (reduced while the relative
// storage is below 0.6) or, on a lake cell with water, from the ponded
// water, evaporates the potential soil evaporation from the soil storage,
// and adds up the cell's total.
//
// Pure functions over a cell's values, safe to call from any thread. Water
// in mm per time step; the soil storage is the relative filling (0..1) of
// the usable field capacity. No draw takes more than its store holds or
// leaves a store below 0, and a negative potential takes nothing.
#include <span>

namespace et {

// One vegetation layer of the cell; the functions below change the two
// values in place, as the grids they come from are changed.
struct TranspiringLayer {
    bool present = false;  // "landuse" k holds a land-use type at the cell
    float potential = 0;   // ETP_k, "pot_transpiration" k, mm
    float real = 0;        // ETR_k, "real_transpiration" k, mm
};

// --- snow evaporation ----------------------------------------------------------

struct SnowEvaporationResult {
    float snowEvaporation = 0;  // ESNOW, "snow_evaporation", mm
    float solidSnow = 0;        // "snowstorage_solid" after the step, mm
    float potEvaporation = 0;   // EVAP, "potential_evaporation" after the step, mm
};

// Only where snow lies (solidSnow above 0): the present layers from the top
// down, then the soil, each take from the snow at most their potential and
// lose from it what they took; an absent layer's real transpiration becomes
// 0. Without snow nothing changes and ESNOW is 0. layers[k - 1] is layer k.
SnowEvaporationResult SnowEvaporationCell(float solidSnow, float potEvaporation,
                                          std::span<TranspiringLayer> layers) noexcept;

// --- real evapotranspiration ---------------------------------------------------

// Relative soil storage below which transpiration falls in proportion to it.
constexpr float kTranspirationReductionStorage = 0.6f;
// Ponded water (mm) above which a lake cell draws from its water, not its soil.
constexpr float kLakeWaterDepth = 1.0f;

// A lake cell that still has water to draw from: lakes switched on (switch
// exactly 1) and a lake code that is not the nodata value (`lake`), and more
// than kLakeWaterDepth of ponded water.
inline bool LakeHasWater(bool lake, float ponding) noexcept {
    return lake && ponding > kLakeWaterDepth;
}

// A draw of `demand` mm from the soil storage: at most the water it holds
// (soilStorage x capacity), none from a soil without usable field capacity
// (0 or less) or without water.
struct SoilDraw {
    float taken = 0;        // mm
    float soilStorage = 0;  // relative storage after the draw
};
SoilDraw DrawFromSoil(float demand, float soilStorage, float capacity) noexcept;

struct RealEtInput {
    float availableSoilMoisture = 0;  // usable field capacity, "available_soil_moisture", mm
    float soilStorage = 0;            // "soil_storage", relative 0..1
    bool lake = false;                // lakes on and a lake code at the cell (LakeHasWater)
    float ponding = 0;                // ponded water of the cell, mm
    // A glacier or lake cell of the soil model: it has no soil water of its
    // own (the soil model keeps its stores full in every step), so nothing
    // is drawn from its soil storage; a draw there would create water.
    bool covered = false;
    float potEvaporation = 0;           // EVAP, "potential_evaporation", mm
    float realEvaporation = 0;          // EVAR, "real_evaporation" before (0 from the step's start)
    float snowEvaporation = 0;          // ESNOW, "snow_evaporation", mm
    float interceptionEvaporation = 0;  // "interception_evaporation0", 0 without interception
};

struct RealEtResult {
    float soilStorage = 0;      // "soil_storage" after the draws
    float ponding = 0;          // ponded water after the draws, mm
    float realEvaporation = 0;  // EVAR, mm
    float total = 0;            // ETR_0, "real_transpiration0", mm
};

// The real evapotranspiration of one cell (layers[k - 1] is layer k, from
// the top). The reduction basis w is the soil storage before any draw (1
// where the field capacity is 0 or less). Each present layer raises its ETR
// by x: on a lake cell with water x = min(ETP, ponding), taken from the
// ponding and from ETP; elsewhere x is ETP (times w / 0.6 below 0.6) drawn
// from the soil, or nothing on a covered cell. An absent layer's ETR
// becomes 0. When some layer is present, the soil evaporation EVAR rises by
// EVAP drawn from the soil (unreduced; nothing on a covered cell), or is 0
// on a lake cell that still has water after the layers. ETR_0 = sum of the layers' ETR +
// interception evaporation + ESNOW
// + EVAR. A soil without usable field capacity gives no water.
RealEtResult RealEtCell(const RealEtInput& in, std::span<TranspiringLayer> layers) noexcept;

// The total real evapotranspiration (ETR_0) of a cell whose soil is not
// drawn from: each present layer keeps the real transpiration it holds, an
// absent layer's becomes 0; ETR_0 = sum of the layers' ETR + interception
// evaporation + ESNOW + EVAR.
float RealEtTotalWithoutSoil(std::span<TranspiringLayer> layers, float realEvaporation,
                             float snowEvaporation, float interceptionEvaporation) noexcept;

}  // namespace et
