#pragma once
// Arithmetic of the potential evapotranspiration: the physical helpers, the
// radiation of a cell, the day and night temperatures of daily steps,
// Penman-Monteith per vegetation layer with its day and night parts, and
// the daily methods after HAMON, WENDLING and HAUDE. Pure functions over a
// cell's values, safe to call from any thread; what is the same for every
// cell of a step (the sun's sub-steps, the clear-sky radiation, the day's
// amplitude) has its own per-step function whose result the cell kernels
// take as input.
//
// Units: water and energy in mm per step (energy as the water it would
// evaporate), radiation in Wh/m^2 per step, temperature in deg C, vapour and
// air pressure in hPa, resistances in s/m, wind in m/s, relative sunshine
// and humidity as fractions of 1.
#include <array>
#include <cstdint>
#include <span>

namespace et {

// --- physical helpers ----------------------------------------------------------

// Saturation vapour pressure over water (hPa) at t (deg C).
float SaturationVaporPressure(float t) noexcept;
// Slope of the saturation vapour pressure curve (hPa/K) at t.
float SaturationVaporPressureSlope(float t) noexcept;
// Energy that evaporates one mm of water at t (Wh/m^2).
float LatentHeat(float t) noexcept;
// Psychrometric constant (hPa/K) at air pressure p (hPa) and t; its
// specific heat is that of dry air, 1.005 kJ/(kg K).
float PsychrometricConstant(float p, float t) noexcept;
// Air pressure (hPa) at elevation z (m) in air of temperature t.
float AirPressureAtElevation(float z, float t) noexcept;

// Real solutions of x^2 + p x + q = 0.
struct QuadraticRoots {
    int count = 0;  // 2, 1 (a double root, both x set to it) or 0 (both 0)
    double x1 = 0;  // x1 <= x2
    double x2 = 0;
};
QuadraticRoots SolveQuadratic(double p, double q) noexcept;

// --- what the set-up fixes for the run -------------------------------------------

// Relative radiation r from relative sunshine s, r = a0 + a1 s + a2 s^2 +
// a3 s^3 (a0 the diffuse share of the clear-sky radiation), and back,
// s = cs0 + cs1 r + cs2 r^2 + cs3 r^3 above the threshold x0.
struct RadiationCoefficients {
    std::array<float, 4> a{};
    std::array<float, 4> cs{};
    float x0 = 0;  // SunshineThreshold(cs)
};

enum class ThresholdStatus {
    kFound,
    kNoRelation,    // cs1, cs2 and cs3 all 0: s does not depend on r
    kNoZeroInRange  // no threshold between 0 and 1
};
struct SunshineThresholdResult {
    ThresholdStatus status = ThresholdStatus::kFound;
    float x0 = 0;
};
// The relative radiation below which the sunshine polynomial gives no
// sunshine: the turning point of a cubic, else the zero of a quadratic or
// line, in single precision; it must lie in 0..1.
SunshineThresholdResult SunshineThreshold(const std::array<float, 4>& cs) noexcept;

// --- per step ------------------------------------------------------------------

// The sub-step store holds 24 sub-steps of the sun-up hours: steps longer
// than a day do not fit and are refused when the model is set up.
constexpr int kMaxSunSubsteps = 24;
constexpr float kLongestStepMinutes = 1440;

// The sun-up hours of a step cut into sub-steps of at most about an hour.
struct SunSubsteps {
    int count = 0;                                        // m, 0..24
    float length = 0;                                     // hours of one sub-step
    std::array<double, kMaxSunSubsteps + 1> cosZenith{};  // positions 1..count
};

struct SubstepRequest {
    int64_t day = 1;
    int64_t month = 1;
    double latitude = 0;  // degrees
    double longitude = 0;
    double referenceMeridian = 0;
    const int* monthDays = nullptr;  // positions 1..12
    float stepEndHour = 0;           // local hour plus the hour shift
    float stepMinutes = 1440;
    float dayShare = 0;            // d, share of the step with the sun up
    float hoursBeforeSunrise = 0;  // h0, from the start of the step
};
// The sun's zenith cosine in the middle of each sub-step of the sun-up
// hours H = minutes / 60 * d: ceil(H - 0.001) sub-steps (at least one when
// the sun is up at all, at most 24), the first starting at sunrise.
SunSubsteps SunUpSubsteps(const SubstepRequest& request) noexcept;

// Transmissivity of the clear sky on the day (annual cosine).
float DayTransmissivity(float mean, float amplitude, int64_t day, int64_t month) noexcept;

// Clear-sky radiation of the step (Wh/m^2), the same for every cell: 0 when
// the sun stands at most 0.017 (cosine) high in the middle sub-step.
float ClearSkyRadiation(const SunSubsteps& sun, float transmissivity) noexcept;

// What the cell kernels take from the step.
struct EtStep {
    float stepMinutes = 1440;
    float dayShare = 0;    // d
    float nightShare = 1;  // n = 1 - d
    // No radiation is derived: the sun is down for more than 0.95 of the
    // step, or the method needs none (HAMON, HAUDE).
    bool night = true;
    // ClearSkyRadiation, or 0 when both radiation and sunshine are given.
    float clearSky = 0;
};

// Temperature amplitude of the day from twelve monthly amplitudes at
// positions 1..12 (position 0 December, 13 January), linear between the
// middles of the months.
float DayAmplitude(const float amplitudes[14], int64_t day, int64_t month,
                   const int* monthDays) noexcept;
// Annual variation of the day's share of the amplitude: dtj cos(2 pi doy / 365).
float AnnualShareTerm(float dtj, int64_t dayOfYear) noexcept;

// HAMON's monthly factor for the day from PEC at positions 1..12 (position
// 0 December, 13 January): days 1..15 between the previous and this month,
// days 16..31 between this and the next month, continuous across the turn
// of the month.
float HamonFactorOfDay(const float pec[14], int64_t day, int64_t month,
                       const int* monthDays) noexcept;

// Night sunshine: "SSDTemp" sums the relative sunshine of a day's steps and
// holds its mean over the day's steps through the night, for the long-wave
// loss of the night steps. Kept for steps shorter than a day.
struct SunshineDayState {
    bool dayInProgress = false;
    int dayStepCount = 0;
};
enum class SunshineDayAction {
    kNone,
    kStartDay,  // set the cells' sum to 0 before this step adds to it
    kCloseDay   // turn the cells' sum into ClosedDaySunshine(sum, count)
};
struct SunshineDayUpdate {
    SunshineDayAction action = SunshineDayAction::kNone;
    int dayStepCount = 0;  // the count to close the day with
};
// Advances the state by one step of the given day share.
SunshineDayUpdate AdvanceSunshineDay(SunshineDayState& state, float dayShare,
                                     float stepMinutes) noexcept;
// Mean sunshine of a closed day; 0.5 when no step of it was counted.
float ClosedDaySunshine(float sum, int dayStepCount) noexcept;

// --- the radiation of a cell -----------------------------------------------------

struct CellRadiationInput {
    bool hasRadiation = false;  // a radiation input grid (global or net)
    float radiation = 0;        // G
    bool hasSunshine = false;   // a "sunshine_duration" grid
    float sunshine = 0;
    // The radiation correction factor of the cell; 1 without the correction
    // (both forms of the corrected radiation then reduce to the plain one).
    float correction = 1;
    float albedo = 0;       // the open-water albedo on a lake cell
    float sunshineSum = 0;  // "SSDTemp"
};
struct CellRadiation {
    float relativeRadiation = 0;  // r
    float sunshine = 0;           // s
    float corrected = 0;          // RGEX, aspect-corrected radiation, capped
    float shortwave = 0;          // K = (1 - albedo) RGEX
    float radiationInput = 0;     // the radiation input, corrected (uncapped)
    float sunshineSum = 0;        // "SSDTemp" after the step
};
// By day r and s from whichever of sunshine and radiation is given, the
// corrected radiation, capped at 1260 W/m^2 over the sun-up hours, and the
// net short-wave radiation; in a night step only s, the day's mean
// sunshine, kept within 0..1.
CellRadiation DeriveCellRadiation(const CellRadiationInput& in, const RadiationCoefficients& k,
                                  const EtStep& step) noexcept;

// --- day and night temperatures of long steps ---------------------------------------

struct PartTemperatures {
    float day = 0;
    float night = 0;
};
// The day's amplitude B = r A exp(-z / heightScale) raises the day
// temperature by (dayShare + annualTerm) B and lowers the night temperature
// by (1 - dayShare - annualTerm) B. A height scale of 0 or less means no
// damping with elevation.
PartTemperatures SplitDailyTemperature(float temperature, float nightTemperature,
                                       float relativeRadiation, float elevation, float dayAmplitude,
                                       float annualTerm, float dayShare,
                                       float heightScale) noexcept;

// --- Penman-Monteith ----------------------------------------------------------------

// A lake cell: lake grids present, a lake code above 0 and water ponding.
inline bool IsLakeCell(bool lakeGrids, float lakeCode, float ponding) noexcept {
    return lakeGrids && lakeCode > 0 && ponding > 0;
}

// The cell's values that all its layers share.
struct PenmanMonteithCell {
    float stepMinutes = 1440;
    float dayShare = 0;          // d
    float nightShare = 0;        // n
    float dayTemperature = 0;    // deg C
    float nightTemperature = 0;  // deg C
    bool hasAirPressure = false;
    float airPressure = 0;  // else from the elevation
    float elevation = 0;    // m
    bool hasVaporPressure = false;
    float vaporPressure = 0;  // e
    float humidity = 0;       // e = humidity es(T) without a vapour pressure
    float windSpeed = 0;
    float extinction = 0.3f;  // k_extinct of the cell's multilayer type
    float laiScale = 10;      // LAI_scale: s/m per unit of leaf area above
    bool netRadiationUsed = false;
    float netRadiation = 0;           // the radiation input after DeriveCellRadiation
    float shortwave = 0;              // K
    float sunshine = 0;               // s
    float diffuseShare = 0;           // a0 of the run
    float evaporationResistance = 0;  // "SurfaceEvaporationResistance"
    bool lake = false;                // IsLakeCell
    float openWaterRoughness = 0;     // z0_OpenWater of the run (m)
};

// One vegetation layer of the cell.
struct EtLayerInput {
    bool present = false;  // "landuse" k holds a land-use type
    float leafAreaIndex = 0;
    float coverage = 0;                // 0..1
    float canopyResistance = 0;        // rsc
    float interceptionResistance = 0;  // rsi
    float roughnessLength = 0;         // z0, m
};

// One part of the step.
struct EtPart {
    bool day = true;
    float temperature = 0;
    float share = 0;  // f
};

// Where the layer stands in the cell's stack of present layers.
struct LayerPlace {
    bool top = true;          // the first present layer: energy and ra start here
    bool lowest = true;       // the last present layer: soil evaporation, open water
    float leafAreaAbove = 0;  // leaf area index of the present layers above
};

// Handed from layer to layer of one cell.
struct PenmanMonteithCarry {
    float ra = 0;           // aerodynamic resistance of the top layer
    float energyNight = 0;  // E_n, mm left below the layers passed
    float energyDay = 0;    // E_d
};

struct PartResult {
    float transpiration = 0;
    float interception = 0;
    float soilEvaporation = 0;
};

// Aerodynamic resistance of the top layer: 25 / (1 + 0.54 u) above a
// roughness length of 2 m, else 4.72 ln(20 / z0)^2 / (1 + 0.54 u); a
// roughness length of 0 or less is taken as 0.01 m, the smallest the
// vegetation parameters give.
float AerodynamicResistance(float roughnessLength, float windSpeed) noexcept;
// Surface resistance: 0 without a canopy resistance, 2500 without leaves
// or cover, else the day or the night form.
float SurfaceResistance(float canopyResistance, float leafAreaIndex, float coverage,
                        bool day) noexcept;

// Potential transpiration, interception evaporation and soil evaporation
// (mm) of one layer and part. Updates the carry: ra at the top layer, the
// energy left for the part below this layer. On the lowest layer of a lake
// cell the layer is open water (no leaves, no resistance) and its
// transpiration is the open-water evaporation.
PartResult PenmanMonteithLayer(const PenmanMonteithCell& cell, const EtLayerInput& layer,
                               const EtPart& part, const LayerPlace& place,
                               PenmanMonteithCarry& carry) noexcept;

struct EtLayerResult {
    float transpiration = 0;  // "pot_transpiration" k, at least 0
    float interception = 0;   // "potential_InterceptionEvap" k, at least 0
};
struct EtCellTotals {
    float transpiration = 0;    // layer 0: the layers' sum plus the soil evaporation
    float interception = 0;     // layer 0: the layers' sum
    float soilEvaporation = 0;  // "potential_evaporation"
};
// Penman-Monteith over the layers of one cell (layers[k - 1] is layer k,
// results alike, of the same size), the night part when n >= 0.01 and the
// day part when d >= 0.01. Absent layers get 0 and are skipped: the first
// present layer is the top, only present layers' leaf area counts above,
// and the soil evaporates once, below the lowest present layer.
EtCellTotals PotentialEtCell(const PenmanMonteithCell& cell, std::span<const EtLayerInput> layers,
                             std::span<EtLayerResult> results) noexcept;

// --- daily methods (mm per day, at least 0) -----------------------------------------

// HAMON at temperature t with the day's factor and day share d.
float HamonEt(float temperature, float factorOfDay, float dayShare) noexcept;
// WENDLING from the corrected radiation (Wh/m^2), the albedo and the
// coast factor fk.
float WendlingEt(float corrected, float albedo, float temperature, float coastFactor) noexcept;
// HAUDE at the 14 o'clock temperature with the month's factor fh: from the
// relative humidity when given, else from the vapour pressure; at most 7.
float HaudeEt(float temperature14, bool hasHumidity, float humidity, float vaporPressure,
              float monthFactor) noexcept;

}  // namespace et
