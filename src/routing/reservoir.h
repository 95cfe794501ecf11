#pragma once
// Arithmetic of a reservoir or lake in one routing time step: the release
// by its rule table in sub-steps and the water balance of the step.
//
// The release follows dV/dt = inflow - Q(V), Q being the rule table's line
// through the row below the stored volume. Each sub-step solves it exactly,
// piece by piece: along a row's line the volume approaches exponentially
// the volume at which the line releases the inflow, and where it reaches
// the next row it goes on along that row's line from that moment. A steep
// row thus never overshoots or oscillates, water that the table holds back
// (below row 1, below a step of equal volumes) stays, and the result does
// not depend on the sub-step length but for rounding. Every sub-step's
// outflow lies between 0 and the water stored plus its inflow.
//
// Pure functions over the table and a few values, safe to call from any
// thread; none throws or allocates. Volumes in m³, flows in m³/s, the step
// length in minutes, sub-steps in seconds.
#include <cstdint>
#include <limits>

#include "routing/ruletable.h"

namespace routing {

// What the release of one step needs to know besides the volume.
struct ReleaseRule {
    const RuleTable* table = nullptr;  // release table (checked by CheckReleaseTable)
    int period = 1;                    // RulePeriod of the step's date
    double dTmin = 60;                 // longest sub-step, s
    bool lake = false;
    // Lake only: above this volume the lake spills, its outflow raised to
    // the inflow where the table releases less (LakeSpillVolume).
    double spillVolume = std::numeric_limits<double>::infinity();
};

// Number of sub-steps of a step: the step over dTmin, truncated, and at
// least 1 (a dTmin above the step, not above 0 or not a number gives one
// sub-step of the whole step). The sub-steps split the step evenly.
int64_t ReleaseSubsteps(double stepSeconds, double dTmin) noexcept;

struct ReleaseSubstep {
    double outflow = 0;  // mean outflow of the sub-step, m³/s
    double volume = 0;   // volume at its end, m³
};

// One sub-step of the given length from the volume V. The outflow at a
// volume V:
// - at or below the volume of row 1 nothing is released;
// - in row k's segment the line outflow k + (V - volume k) x slope k holds;
// - above the top row a reservoir releases the larger of the inflow and the
//   top row's outflow; a lake follows the top segment's line extended, and
//   above its spill volume releases the inflow where that is larger.
// Where the release jumps at a row so that the volume is sent back from
// either side, it stays at the row and passes the inflow; the volume never
// falls below 0.
ReleaseSubstep ReleaseOverSubstep(const ReleaseRule& rule, double volume, double inflow,
                                  double seconds) noexcept;

// Mean outflow of a step of stepMinutes from the stored volume (after the
// step's irrigation and abstraction are taken) with a constant inflow; the
// volume itself is left to the balance. 0 for a table without rows.
double RuleOutflow(const ReleaseRule& rule, double volume, double inflow,
                   double stepMinutes) noexcept;

// --- water balance of a step ------------------------------------------------------

// A term of the balance in the three units of the output table: m³, mm over
// the flooded lake area (0 without one) and m³/s over the step.
struct BalanceTerm {
    double m3 = 0;
    double mm = 0;
    double m3s = 0;
};

struct ReservoirBalance {
    BalanceTerm Abstr, Irrig, PREC, Qin, Qout, QGW, ETR, dV, Err;
};

// The sums over a lake's cells that the object gathers before the step
// (SumLakeFluxes, SumLakeCellWater and LevelToLakeCells in lakecells.h).
struct LakeStepTerms {
    double area = 0;            // flooded area after levelling, m²
    double precipitation = 0;   // water input on the flooded cells, m³
    double evaporation = 0;     // evaporation from the flooded cells, m³
    double groundwater = 0;     // exchange with the groundwater, m³ (gain above 0)
    double previousVolume = 0;  // volume at the end of the previous step, m³
};

struct ReservoirStepInput {
    // Stored water at the start of the step, m³: the element's volume, for
    // a lake the water summed over its cells.
    double volume = 0;
    float inflow = 0;        // routed discharge of the subbasin, m³/s
    double stepMinutes = 0;  // above 0
    double irrigation = 0;   // taken out before the release, m³
    double abstraction = 0;  // taken out before the release, m³
    bool realStep = false;   // a dated step (year above 0), not a warm-up pass
    LakeStepTerms lake;      // read only when the rule is a lake's
};

struct ReservoirStepResult {
    double volume = 0;   // stored water at the end of the step, m³
    double outflow = 0;  // mean release of the step, m³/s
    double area = 0;     // flooded lake area, m² (0 for a reservoir)
    ReservoirBalance balance;
};

// The water balance of one step: irrigation and abstraction are taken (the
// volume not below 0), the rule releases its outflow from what is left
// with the inflow, the outflow is limited to the water stored, and in a
// dated step the inflow is added and the outflow taken. A warm-up pass
// computes the outflow but leaves the volume as it is apart from
// irrigation and abstraction. For a lake the storage change of its own
// fluxes and the balance error are reported too.
ReservoirStepResult ReservoirStep(const ReservoirStepInput& in, const ReleaseRule& rule) noexcept;

// The 27 balance values in the column order of the output table: Qin,
// Qout, Irrig, QGW, ETR, PREC, dV, Abstr, Err, each in m³, mm and m³/s.
constexpr int kBalanceColumns = 27;
void BalanceColumns(const ReservoirBalance& b, double out[kBalanceColumns]) noexcept;

}  // namespace routing
