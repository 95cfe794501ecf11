#pragma once
// Arithmetic of the glacier and permafrost extensions of the snow model: the
// step of a glacier cell (its snow cover melting with glacier parameters,
// then ice or firn melting without limit), the three linear storages of a
// glacier subbasin that turn its melt into runoff, and the thaw depth of a
// permafrost cell with the root depth it leaves the soil. Pure functions
// over a cell's or a subbasin's values, safe to call from any thread; none
// of them throws or allocates.
//
// Units: water in mm per time step, temperatures in degrees Celsius, global
// radiation in Wh/m^2 per step, depths in m, days in days, storage
// constants in time steps.
#include "surface/snowcell.h"

// --- glacier cells -------------------------------------------------------------

// The "[ice_firn]" values the cell rules use.
struct GlacierParameters {
    int method = 1;     // 2: temperature index corrected by radiation; otherwise degree-day
    float DDFice = 0;   // degree-day factor of ice, mm / (degC day)
    float DDFfirn = 0;  // of firn
    float DDFsnow = 0;  // of snow on a glacier
    float MF = 0;       // melt factor of method 2, mm / (degC day)
};

// What every glacier cell of one step shares.
struct GlacierStepValues {
    float spd = 1;    // steps per day
    float Aice = 0;   // radiation coefficient of ice on this day (seasonal curve)
    float Asnow = 0;  // of snow and firn on this day
};

// What the "ice_firn" value of a glacier cell (1..2) says of its surface
// below the snow: ice (1), firn (2), or neither (a value between), which
// melts its snow but never ice or firn.
enum class GlacierSurface { ice, firn, snowOnly };
GlacierSurface ClassifyGlacierSurface(float iceFirn) noexcept;

// The inputs of one glacier cell in one step.
struct GlacierCellInput {
    float P = 0;  // precipitation of the step, mm
    float T = 0;  // temperature, degC
    float G = 0;  // global radiation of the step; read by method 2 only
    GlacierSurface surface = GlacierSurface::ice;
};

// Melt potential of the snow on a glacier cell in one step at T above T0.
float GlacierSnowMeltPotential(const GlacierParameters& g, const GlacierStepValues& s, float T,
                               float T0, float G) noexcept;

// Melt of bare ice or firn in one step at T above T0 ("melt_from_ice" on
// ice, "melt_from_firn" on firn; 0 on a surface that is neither). Firn
// takes the snow's radiation coefficient.
float GlacierSurfaceMelt(const GlacierParameters& g, const GlacierStepValues& s,
                         GlacierSurface surface, float T, float T0, float G) noexcept;

// What an ordinary cell reports, and the melt of the glacier below the snow;
// `melt` is the snow that melted.
struct GlacierCellResult : SnowCellResult {
    float firnMelt = 0;  // "melt_from_firn", mm
    float iceMelt = 0;   // "melt_from_ice", mm
};

// The whole step of a glacier cell at once (no night and day parts, no lake
// rule). Precipitation is split at T as on any cell. Above T0 a snow cover
// melts with DDFsnow (or MF and Asnow) and releases the water above its
// holding capacity; on firn that water counts as firn melt. A cell without
// snow releases its liquid water as any cell does (rain on bare ice runs
// off) and, above T0, melts ice or firn; in the step in which the last snow
// melts no ice or firn melts. A snow cover at or below T0 neither refreezes
// nor releases water. Then the snow cover, age and albedo as on any cell.
// Water balance: S + L + P before plus the ice or firn that melted equals
// S + L + outflow + firnMelt + iceMelt after.
GlacierCellResult GlacierCellStep(const SnowParameters& p, const GlacierParameters& g,
                                  const GlacierStepValues& s, const GlacierCellInput& in,
                                  const SnowCellState& before) noexcept;

// --- glacier runoff of a subbasin ------------------------------------------------

// The storage constants of "[ice_firn]", in time steps.
struct GlacierStorageConstants {
    float kice_els = 1;
    float kfirn_els = 1;
    float ksnow_els = 1;
};

// The three linear storages of a glacier subbasin, each held as its outflow
// in mm per step over the subbasin.
struct GlacierStorages {
    float Qice_els = 0;
    float Qfirn_els = 0;
    float Qsnow_els = 0;
};

// What one step gathered over a glacier subbasin, each value weighted by the
// cell's relative area (weight 1 where there is none).
struct GlacierZoneSums {
    double ice = 0;     // "melt_from_ice" over the subbasin's glacier cells
    double firn = 0;    // "melt_from_firn" over the subbasin's glacier cells
    double snow = 0;    // "snowcover_outflow" over all the subbasin's cells
    double weight = 0;  // the weights of all the subbasin's cells
};

// The step's inputs of the storages in mm over the whole subbasin: every sum
// divided by the subbasin's weight, so the melt of a few glacier cells is
// spread over the subbasin it runs off from. All 0 for a weight of 0.
struct GlacierZoneMeans {
    double ice = 0;   // Mi
    double firn = 0;  // Mf
    double snow = 0;  // Ms
};
GlacierZoneMeans GlacierZoneMeansOf(const GlacierZoneSums& sums) noexcept;

// exp(-1 / k) of a linear storage with constant k steps; 0 (the storage
// passes its input on at once) for k of 0 or less, the limit of small k.
double StorageRecession(float k) noexcept;

// One step of a linear storage held as its outflow Q: Q a + (1 - a) M with
// a = StorageRecession(k), in double precision, stored as a float.
float LinearStorageStep(float Q, float k, double M) noexcept;

struct GlacierZoneResult {
    GlacierStorages storages;  // after the step
    float runoff = 0;          // Qice_els + Qfirn_els + Qsnow_els, mm per step over the subbasin
    GlacierZoneMeans means;    // the inputs of the step
};
GlacierZoneResult GlacierZoneStep(const GlacierStorageConstants& k, const GlacierStorages& before,
                                  const GlacierZoneSums& sums) noexcept;

// --- permafrost --------------------------------------------------------------------

// The "[permafrost]" values of the cell rule.
struct PermafrostParameters {
    float Min_Snow_Age_Refreeze = 0;  // days of snow cover after which the ground is frozen again
    float Max_SWE_SnowFree = 0;       // snow water equivalent (mm) up to which a cell is snow free
};

// What a permafrost cell carries from step to step.
struct PermafrostCellState {
    float snowCoverDays = 0;  // C, "SnowCoverDaysGrid"
    float snowFreeDays = 0;   // F, "SnowFreeDaysGrid"
    float thawDepth = 0;      // D, "PermafrostThawDepth", m
};

// Shallowest root depth the soil is given under permafrost: the floor the
// vegetation update keeps every root depth at, so a frozen cell still has a
// root zone to divide by.
constexpr float kThawDepthFloor = 0.01f;

// The rule needs a thaw coefficient and a thaw depth: both above nodata.
bool PermafrostCellValid(float thawCoefficient, float thawDepth, float nodata) noexcept;

// The thaw depth after one step with W = S + L on the cell: a snow cover
// above Max_SWE_SnowFree counts snow-cover days; a snow-free step counts
// snow-free days and thaws to thawCoefficient x sqrt(F); a snow cover of
// Min_Snow_Age_Refreeze days or more freezes the ground again (F and D 0).
PermafrostCellState PermafrostThaw(const PermafrostParameters& p, float spd, float W,
                                   float thawCoefficient,
                                   const PermafrostCellState& before) noexcept;

// The root depth the soil is given: the smaller of the vegetation's root
// depth and the thaw depth, the latter taken as at least kThawDepthFloor. A
// root depth not above nodata is passed on as it is.
float EffectiveRootDepth(float rootDepth, float thawDepth, float nodata) noexcept;

struct PermafrostCellResult {
    PermafrostCellState state;  // after the step (unchanged where the rule does not apply)
    float rootDepth = 0;        // the effective root depth of layer 1 for the soil
    bool applied = false;       // false: a permafrost grid has no valid value at the cell
};
// The permafrost rule of one cell, applied only where both permafrost grids
// hold valid values; elsewhere the state is kept and the root depth passed
// on unchanged. The vegetation's root depth is read, never lowered.
PermafrostCellResult PermafrostCellStep(const PermafrostParameters& p, float spd, float W,
                                        float thawCoefficient, float rootDepth, float nodata,
                                        const PermafrostCellState& before) noexcept;
