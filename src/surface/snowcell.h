#pragma once
// Arithmetic of the snow cover of one cell in one time step: the split of
// precipitation into rain and snow, melt by one of four methods or
// refreezing, the release of the liquid water that the snow cover cannot
// hold, and the snow-cover days, the snow age and the snow albedo; with the
// seasonal melt factor and the saturation vapour pressure over ice that
// feed them. Pure functions over scalars, safe to call from any thread;
// none of them throws or allocates.
//
// Units: water in mm per time step, temperatures in degrees Celsius, wind
// in m/s, vapour pressure in hPa, ages in days.
#include <cstdint>

// --- parameters and per-step values ------------------------------------------

// The "[snow_model]" values the cell rules use (T0R already raised to T0
// when it was read below it).
struct SnowParameters {
    int Methode = 1;        // melt method: 1 degree-day, 2 with wind, 3 and 4 energy balance
                            // (above 4: as 4; below 1: no melt and no refreezing)
    float transzone = 0;    // half width of the rain-snow transition, degC
    float T0R = 0;          // rain-snow threshold, degC
    float T0 = 0;           // melt threshold, degC
    float CWH = 0;          // liquid water held, as a fraction of the solid storage
    float CRFR = 0;         // refreezing coefficient (methods 3 and 4)
    float C0 = 0;           // degree-day factor of method 1, mm / (degC day)
    float C1 = 0;           // wind-independent melt coefficient, methods 2 to 4
    float C2 = 0;           // wind-dependent melt coefficient, methods 2 to 4
    float ALBsnow_min = 0;  // albedo of old snow
    float ALBsnow_max = 0;  // albedo of fresh snow
};

// What every cell of one step shares.
struct SnowStepValues {
    float spd = 1;             // steps per day, 1440 / time step in minutes
    float RMF = 0;             // seasonal melt factor of the day (methods 3 and 4)
    bool dayAndNight = false;  // time step above 720 minutes: a night part, then a day part
    float nightFraction = 0;   // weights of the two parts (they add up to 1)
    float dayFraction = 1;
};

// The inputs of one cell in one step.
struct SnowCellInput {
    float P = 0;   // precipitation of the step, mm
    float T = 0;   // temperature (of the day part for long steps), degC
    float Tn = 0;  // night temperature, degC; read only for day-and-night steps
    float u = 0;   // wind speed, m/s; read by methods 2 to 4
    float e = 0;   // vapour pressure, hPa; read by method 4 and above
    float K = 1;   // radiation correction factor; 1 where there is no radiation correction
    bool onLakeWater = false;  // IsLakeCell (surface/etcell.h): precipitation is all rain
};

// What a cell carries from step to step.
struct SnowCellState {
    float S = 0;    // solid storage, mm water equivalent
    float L = 0;    // liquid water in the snow cover, mm
    float age = 0;  // days since the last snowfall
};

// --- parts of the cell rules -------------------------------------------------

// Snow fraction f (0..1) of precipitation at temperature t: 0 above
// T0R + transzone, 1 at or below T0R - transzone, linear between. A
// transzone of 0 splits at T0R with no division.
float SnowFraction(float t, float T0R, float transzone) noexcept;

// Saturation vapour pressure over ice at t, hPa (Magnus form for ice).
float SaturationVaporPressureOverIce(float t) noexcept;

// Melt potential of the method at temperature t for a whole step (not yet
// weighted), for t above T0 on a snow cover. P is the precipitation of the
// whole step: with methods 3 and 4 more than 2.4 mm per day selects the
// rain-on-snow energy balance, which can be negative (condensation and
// sensible heat below the vapour pressure of melting snow). A method below
// 1 gives 0.
float MeltPotential(const SnowParameters& p, const SnowStepValues& s, const SnowCellInput& in,
                    float t) noexcept;

// Liquid water that may refreeze at t (not above T0) in a whole step, mm;
// methods 3 and above only, else 0.
float RefreezingPotential(const SnowParameters& p, const SnowStepValues& s, float t) noexcept;

// One part of a step (the whole step, or its night or day part with weight
// w): the weighted precipitation split at t is added to the storages, then
// liquid water refreezes (t not above T0) or the weighted melt potential is
// formed (t above T0 on a snow cover).
struct SnowPart {
    float S = 0;  // storages after the part
    float L = 0;
    float f = 0;     // snow fraction of the part
    float snow = 0;  // precipitation that entered the snow cover as snow, mm
    float rain = 0;  // and as rain, mm
    float melt = 0;  // weighted melt potential, mm; 0 without melt, may be negative
};
SnowPart SplitAndMeltPart(const SnowParameters& p, const SnowStepValues& s, const SnowCellInput& in,
                          float S, float L, float t, float w) noexcept;

// Melt M of the step turned into liquid water, limited to 0..S, then the
// release of the liquid water above the holding capacity S x CWH.
struct SnowRelease {
    float S = 0;  // storages afterwards
    float L = 0;
    float melt = 0;         // solid water that melted, mm
    float outflow = 0;      // "snowcover_outflow", mm
    float meltOutflow = 0;  // "melt_from_snowcover": the outflow when snow melted, else 0
};
SnowRelease MeltAndRelease(float S, float L, float M, float CWH) noexcept;

// Snow albedo after `age` days at temperature t: decays from ALBsnow_max to
// ALBsnow_min, faster in cold weather.
float SnowAlbedo(float ALBsnow_min, float ALBsnow_max, float age, float t) noexcept;

// Snow-cover days, snow age and albedo of a cell whose total storage after
// the step is W: a cover above 5 mm counts as snow, fresh snowfall (P above
// 1 mm at or below T0R + transzone) resets the age.
struct SnowCover {
    bool covered = false;  // W above 5 mm
    float daysSnow = 0;    // "days_snow": 1 / spd when covered, else 0
    float age = 0;         // "snow_age" after the step
    float albedo = 0;      // snow albedo when covered; otherwise the land use's applies (0 here)
};
SnowCover SnowCoverAfterStep(const SnowParameters& p, float spd, float T, float P, float W,
                             float ageBefore) noexcept;

// --- one cell in one step ------------------------------------------------------

struct SnowCellResult {
    SnowCellState state;    // S, L and age after the step
    float snowRate = 0;     // "snow_rate": precipitation that entered as snow, mm
    float rainRate = 0;     // "rain_rate": precipitation that entered as rain, mm
    float melt = 0;         // solid water that melted, mm
    float outflow = 0;      // "snowcover_outflow", mm
    float meltOutflow = 0;  // "melt_from_snowcover", mm
    float daysSnow = 0;     // "days_snow"
    float total = 0;        // "snow_storage_total": S + L
    bool covered = false;   // true: `albedo` is the cell's albedo; false: use the land use's
    float albedo = 0;
};

// The whole step of an ordinary (non-glacier) cell: one part at T, or for
// day-and-night steps a night part at Tn and then a day part at T; then
// melt and release, snow cover, age and albedo. The water balance closes:
// S + L + P before equals S + L + outflow after.
SnowCellResult SnowCellStep(const SnowParameters& p, const SnowStepValues& s,
                            const SnowCellInput& in, const SnowCellState& before) noexcept;

// --- per-cell and per-step constants ---------------------------------------------

// With the glacier extension, a cell whose "ice_firn" value lies in 1..2 is a
// glacier cell; every other cell (the nodata value, and values such as 0 or
// 3 that name no glacier) follows the ordinary snow rules.
enum class SnowCellKind { ordinary, glacier };
SnowCellKind ClassifySnowCell(float iceFirn) noexcept;

// A seasonal curve between a smallest and a largest value of the year,
// peaking in summer.
struct SeasonalCurve {
    float amplitude = 0;
    float mean = 0;
};
SeasonalCurve MakeSeasonalCurve(float minimum, float maximum) noexcept;

// The day of the year of the seasonal curves: the day in January, else the
// day plus (month - 1) times the length of the given month; so it runs to
// 372 on 31 December and jumps between months.
int64_t SeasonalDayOfYear(int64_t day, int64_t month, int monthLength) noexcept;

// The curve's value on a day of the year: mean + amplitude sin((d - 80) 2 pi / 365).
float SeasonalValue(const SeasonalCurve& curve, int64_t dayOfYear) noexcept;
