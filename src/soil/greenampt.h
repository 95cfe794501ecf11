#pragma once
// Infiltration of the water input of one cell in one time step, of the
// Green-Ampt type: while the input exceeds the saturated conductivity the
// soil surface saturates after a ponding time, and from then on the soil
// takes what the infiltration capacity allows. The saturation marker tells
// the next step that the surface is already saturated. Part of the excess
// still enters the soil through macropores.
//
// Pure functions over a cell's values, safe to call from any thread. Water
// in mm per time step, the suction in mm, root depths in m.

// The pore space of the cell that the input may fill, as a fraction: the
// drainable porosity of the soil type not yet taken by the unsaturated zone
// (none without a deficit), plus the unfilled part of the root zone over
// the root depth. A root zone without usable capacity (nFK 0 or less) is
// always full and adds nothing.
float FillablePorosity(float drainablePorosity, float SD, float SUZ, float nFK, float SB,
                       float rootDepth) noexcept;

struct InfiltrationCellInput {
    float waterInput = 0;         // I, the water reaching the ground, mm
    float Ks = 0;                 // saturated conductivity, mm per step
    float suction = 0;            // capillary suction of the soil type, mm
    float drainablePorosity = 0;  // of the soil type, fraction
    float SD = 0;                 // saturation deficit of the cell, mm
    float SUZ = 0;                // unsaturated zone storage, mm
    float nFK = 0;                // usable field capacity, mm
    float SB = 0;                 // relative storage of the root zone
    float rootDepth = 0;          // largest root depth of the vegetation layers, m
    float fillablePorosity = 0;   // the cell's value before the step (kept on covered cells)
    float marker = 0;             // saturation marker after the previous step
    bool covered = false;         // a glacier or lake cell: not infiltrated
};

struct InfiltrationCellResult {
    float fillablePorosity = 0;  // of this step (unchanged on a covered cell)
    float excess = 0;            // infiltration excess leaving the cell, mm
    float waterInput = 0;        // the water input left to the soil, mm
    float marker = 0;            // 1 once the surface has saturated, else 0
    float pondingTime = 0;       // share of the step before the surface saturates (0 if it was)
    float infiltration = 0;      // what the soil takes in a saturated step, mm (before macropores)
};

// One step of a cell. macroporeShare P is the share of the excess that
// still enters the soil. A covered cell gives no excess and a marker of 0
// and leaves its water input as it is; so does a cell whose input does not
// exceed Ks, whose Ks or fillable porosity is not above 0, or whose surface
// does not saturate within the step.
InfiltrationCellResult GreenAmptCell(const InfiltrationCellInput& cell,
                                     float macroporeShare) noexcept;
