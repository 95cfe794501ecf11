#pragma once
// Arithmetic of the soil water model for one cell and for one zone in one
// time step. The saturation deficit of a zone is spread over its cells by
// the topographic index; each cell then updates its root zone, inactive soil
// part, unsaturated zone and interflow storage and returns what it gives to
// the zone: its deficit, interflow, percolation, deep-storage recharge and
// direct runoff. The zone step turns the zone sums of these into the runoff
// components and the new mean deficit.
//
// Pure functions over a cell's or a zone's values: no grid, no I/O, no
// allocation. A driver may run the cell step over rows in parallel and add
// the results to the zone sums afterwards in row order; the zone step runs
// once per zone after the cell loop.
//
// Units: water in mm per time step, SB, SBia and SSP as fractions, root
// depths in m, time constants in minutes.
#include "framework/records.h"

// --- one cell ------------------------------------------------------------------

// The values of the cell's zone that the cell step reads, as the set-up
// converted them.
struct SoilZoneParameters {
    float SDmean = 0;          // mean saturation deficit of the zone after the previous step, mm
    float m = 1;               // recession parameter, mm (above 0)
    float Kkorr = 1;           // scaling of the percolation from the unsaturated zone
    float SHmax = 0;           // capacity of the interflow storage, mm
    float kElsQiFactor = 0;    // interflow storage factor exp(-dt / k_ELS_QI) per step
    float alpha = 0;           // recharge of the deep storage at zero deficit, mm per step
    float Pgrenz = 0;          // input above which water bypasses the root zone, mm per step
    float Rrueck = 0;          // reinfiltrating fraction (also scales the saturable depth)
    float QDsnow = 0;          // share of the input that runs off directly while snow lies
    bool deepStorage = false;  // the deep storage is modelled (method 2)
};

// What the cell step reads of the cell; nothing of it is changed.
struct SoilCellInput {
    float topographicTerm = 0;     // m x (topographic index - zone mean index), mm
    float rootDepth = 0;           // largest root depth of the vegetation layers, m
    float drainablePorosity = 0;   // of the soil type, fraction
    float nFK = 0;                 // usable field capacity, mm
    float Ks = 0;                  // saturated conductivity, mm per step
    float solidSnow = 0;           // solid snow water equivalent, mm (0 without a snow grid)
    float waterInput = 0;          // water reaching the soil after infiltration, mm
    float infiltrationExcess = 0;  // excess of the infiltration step, mm (0 without one)
};

// The stores a cell carries from step to step.
struct SoilCellState {
    float SB = 0;        // relative storage of the root zone
    float SBold = 0;     // SB at the end of the soil part of the previous step
    float SUZ = 0;       // unsaturated zone storage, mm
    float SIF = 0;       // interflow storage, mm
    float SBia = 1;      // relative moisture of the inactive soil part
    float nFKia = 0;     // capacity of the inactive soil part, mm
    float SSP = 0;       // saturated share of the root zone (negative below it)
    float peakflow = 0;  // largest direct runoff so far, mm
};

struct SoilCellResult {
    SoilCellState state;          // the stores after the step
    float SD = 0;                 // deficit of the cell, mm (to the zone's deficit sum)
    float waterInput = 0;         // water input left after the snow share, mm
    float directRunoff = 0;       // to the cell's flow-time class, mm
    float interflow = 0;          // to the zone's interflow sum, mm
    float percolation = 0;        // unsaturated to saturated zone, to the zone's sum, mm
    float recharge = 0;           // of the deep storage, to its zone sum (deepStorage only)
    float pondingInflow = 0;      // into the ponding storage of a lake cell, mm
    float capillaryFlow = 0;      // saturated zone to root zone and inactive part, mm
    float newSaturatedShare = 0;  // saturated share computed in this step
    float capillaryStart = 0;     // the first part of the capillary flow, for a fault dump
    bool capillaryFault = false;  // 1 - SSP was 0 in the capillary flow
};

// Largest root depth so far and the depth of a further layer: a layer value
// that is not above the nodata value does not count.
inline float DeeperRoot(float largest, float layerDepth, float nodata) noexcept {
    return layerDepth > nodata && layerDepth > largest ? layerDepth : largest;
}

// One step of a soil cell. A cell whose usable field capacity is 0 or less
// acts as a root zone that is always full: its SB is 1, water reaching it
// passes on as from a full root zone, and nothing is divided by its
// capacity. On a capillary fault the result holds the values met at the
// fault (for its report) and is not to be stored.
SoilCellResult SoilCellStep(const SoilZoneParameters& zone, const SoilCellInput& cell,
                            const SoilCellState& before) noexcept;

// The deficit of a cell's place in its zone: the zone's mean spread by the
// topographic index.
inline float PlaceDeficit(const SoilZoneParameters& zone, float topographicTerm) noexcept {
    return zone.SDmean - topographicTerm;
}

// A glacier or lake cell: no soil water of its own. Every store is empty or
// full (SUZ, SIF, deficit, runoff and peak 0; SB, SBold, SBia, nFKia and SSP
// 1); the water input stays as it is and enters the ponding storage when the
// cell's lake code is above 0.
// Its `SD` is 0: what the driver adds to the zone's deficit sum for it is
// its PlaceDeficit, since the saturated zone below it exchanges no water with
// the lake or the ice; counting 0 instead would fill or empty the zone's
// saturated zone by that difference in every step.
SoilCellResult CoveredSoilCell(float waterInput, bool fillsPonding) noexcept;

// The queue class a cell's direct runoff joins: its flow-time class
// truncated, a class below 1 (nodata, a flow time of 0) or above the zone's
// largest class clamped to the nearest class. Without a flow-time grid every
// zone has the one class 1.
int FlowTimeQueueClass(float flowTimeClass, int maxClass) noexcept;

// --- one zone --------------------------------------------------------------------

// Weighted mean of a zone sum; 0 for a sum without weight.
inline double ZoneSumMean(const ZoneRecord& z) noexcept {
    return z.RelCellSum != 0 ? z.sx / z.RelCellSum : 0.0;
}

struct SoilZoneConstants {
    float dt = 60;             // time step, minutes
    float m = 1;               // recession parameter, mm (above 0)
    float QB0 = 0;             // baseflow at zero deficit, mm per step
    float kElsQD = 60;         // single linear storage of direct runoff, minutes
    float kElsQBB = 60;        // single linear storage of the deep storage, minutes
    bool deepStorage = false;  // method 2
    bool glacier = false;      // a zone holding glacier cells
};

// The step's sums over the zone's cells.
struct SoilZoneSums {
    ZoneRecord outlet;       // record 1 of the flow-time queue: direct runoff at the outlet
    ZoneRecord interflow;    // interflow of the cells
    ZoneRecord percolation;  // percolation of the cells
    ZoneRecord deficit;      // deficits of the cells
    ZoneRecord recharge;     // deep-storage recharge of the cells
};

struct SoilZoneState {
    float QD = 0;      // direct runoff leaving the linear storage, mm per step
    float QBB = 0;     // delayed baseflow of the deep storage, mm per step
    float SDmean = 0;  // mean saturation deficit, mm
};

struct SoilZoneResult {
    SoilZoneState state;
    float QDd = 0;             // direct runoff reaching the outlet, before the linear storage
    float QI = 0;              // interflow
    float QV = 0;              // percolation into the saturated zone
    float QB = 0;              // baseflow
    float QBBin = 0;           // recharge of the deep storage
    float runoff = 0;          // QD + QI + QB + QBB, the zone's runoff (not for a glacier zone)
    bool writesRunoff = true;  // false for a glacier zone, whose runoff the snow model gives
};

// The zone step after the cell loop: linear storage of direct runoff,
// interflow, baseflow from the previous mean deficit, the deep storage and
// the new mean deficit. A glacier zone keeps baseflow, deep storage and
// deficit at 0.
SoilZoneResult SoilZoneStep(const SoilZoneConstants& zone, const SoilZoneSums& sums,
                            const SoilZoneState& before) noexcept;
