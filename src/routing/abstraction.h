#pragma once
// Arithmetic of an abstraction in one routing time step: how much water it
// takes out of the discharge available at its subbasin, by one of five
// modes. Water in mm per step over the element's catchment unless a name
// says m³/s; areas in km², the step in minutes.
//
// Pure functions over the element's values and its rule table, safe to call
// from any thread; none throws or allocates.
#include <cstdint>
#include <string_view>
#include <vector>

#include "routing/ruletable.h"

namespace routing {

// The modes, numbered as the element stores them; 0 before set-up.
constexpr int kAbstractionUnset = 0;
constexpr int kAbstractionIntern = 3;          // fixed rule, to an internal inflow
constexpr int kAbstractionExtern = 4;          // fixed rule, out of the system
constexpr int kAbstractionFromFile = 5;        // dated input table
constexpr int kAbstractionInternWithRule = 6;  // rule table, to an internal inflow
constexpr int kAbstractionExternWithRule = 7;  // rule table, out of the system

// The water of these modes goes to the internal inflow of the same number.
inline bool IsInternalAbstraction(int mode) noexcept {
    return mode == kAbstractionIntern || mode == kAbstractionInternWithRule;
}
// These modes write their own output table.
inline bool HasAbstractionTable(int mode) noexcept {
    return mode == kAbstractionExtern || mode == kAbstractionFromFile ||
           mode == kAbstractionExternWithRule;
}

// Whether the unit word of a fixed rule gives its residual flow and
// maximum in m³/s ("m^3/s", "m3/s" or "m3s" anywhere in it); otherwise
// they are in mm per step.
bool UnitWordIsM3s(std::string_view unitWord) noexcept;

// Fixed rule ("intern", "extern"): of the available discharge Q, with S
// already taken by earlier abstractions of the step, the fraction of
// Q - residual flow when at least the residual flow is left, never so much
// that less than the residual flow stays, not below 0 and not above the
// maximum.
float FixedRuleAbstraction(double Q, double S, float residualFlow, float fraction,
                           float maxAbstraction) noexcept;

// Dated table ("from_file"): the table's value for the step (m³/s)
// converted to mm, no more than Q - S. A negative value (the reader's
// missing value among them) abstracts nothing.
float FileAbstraction(double Q, double S, double valueM3s, double areaKm2,
                      double stepMinutes) noexcept;

// The rule table of the rule modes with the cap of each period that the
// receiving inflow sets.
struct AbstractionRule {
    RuleTable table;                // source discharge, m³/s -> abstraction, m³/s
    std::vector<float> targetCaps;  // [1..P], m³/s; below 0 (no "TargetCap" line): no cap
};

// What the receiving description's routed outflow leaves for an internal
// abstraction a (m³/s) under the period's cap: a itself without a cap or
// while flow + a stays within it, else cap - flow, not below 0.
double CappedAbstraction(double a, float cap, double receivingFlowM3s) noexcept;

// Rule modes: the table's abstraction at the source discharge q (m³/s) in
// the period of the day, capped for a linked element; in mm per step.
double RuleAbstraction(const AbstractionRule& rule, int64_t dayOfYear, double qM3s, bool linked,
                       double receivingFlowM3s, double areaKm2, double stepMinutes) noexcept;

// The set-up values of one element.
struct AbstractionElement {
    int mode = kAbstractionUnset;
    float residualFlow = 0;  // mm per step
    float fraction = 0;
    float maxAbstraction = 0;  // mm per step
    double areaKm2 = 0;        // the description's area over its area factor (checked)
    double stepMinutes = 0;
    const AbstractionRule* rule = nullptr;  // rule modes
};

// What the step gives an element.
struct AbstractionStepInput {
    double available = 0;  // Q: the discharge that can be taken, mm per step
    int64_t day = 0;       // date of the step; 0 in the warm-up passes
    int64_t month = 0;
    double fileValueM3s = 0;      // "from_file": the input table's value of the step
    bool linked = false;          // an internal element linked to its inflow
    double receivingFlowM3s = 0;  // linked: the receiving description's routed outflow
};

// Abstraction of the step in mm per step by the element's mode (0 for a
// mode that is not set); adds it to the running sum of the description's
// abstractions in the step. No mode takes more than what earlier
// abstractions left of the available discharge.
float ComputeAbstraction(const AbstractionElement& e, const AbstractionStepInput& in,
                         double& runningSum) noexcept;

}  // namespace routing
