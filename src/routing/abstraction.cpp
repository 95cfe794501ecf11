/*
 * Computes the amount of water one abstraction takes in a step. ComputeAbstraction picks the
 * calculation by mode and adds the result to a running sum passed by reference, so each element
 * sees what earlier ones took and the order of calls matters. Fixed rules stay in mm, while rule
 * tables work in m³/s and convert on the way in and out.
 */
#include "routing/abstraction.h"

#include <algorithm>

#include "routing/discharge.h"

namespace routing {

bool UnitWordIsM3s(std::string_view unitWord) noexcept {
    for (std::string_view u : {"m^3/s", "m3/s", "m3s"})
        if (unitWord.find(u) != std::string_view::npos) return true;
    return false;
}

float FixedRuleAbstraction(double Q, double S, float residualFlow, float fraction,
                           float maxAbstraction) noexcept {
    const double R = Q - S;  // what earlier abstractions left
    const double A1 = R >= residualFlow ? (Q - residualFlow) * fraction : 0.0;
    // With Q 10, residual flow 3 and fraction 0.5, A1 is 3.5 whatever S is. At S = 2 the rest of 8
    // allows all of it; at S = 5 only 2 can go before the residual flow is reached.
    double A = R - A1 < residualFlow ? R - residualFlow : A1;
    // A rest already below the residual flow gives a negative value above, which becomes 0 here.
    A = std::max(A, 0.0);
    A = std::min(A, static_cast<double>(maxAbstraction));
    return static_cast<float>(A);
}

float FileAbstraction(double Q, double S, double valueM3s, double areaKm2,
                      double stepMinutes) noexcept {
    double A = M3sToMm(valueM3s, areaKm2, stepMinutes);
    // Written as a negated test so that NaN also becomes 0.
    if (!(A > 0)) A = 0;
    return static_cast<float>(std::min(A, Q - S));
}

double CappedAbstraction(double a, float cap, double receivingFlowM3s) noexcept {
    if (cap < 0) return a;
    // With a cap of 5, a flow of 3 and a = 4, 2 is left; a flow of 6 leaves 0.
    if (receivingFlowM3s + a > cap) return std::max(cap - receivingFlowM3s, 0.0);
    return a;
}

double RuleAbstraction(const AbstractionRule& rule, int64_t dayOfYear, double qM3s, bool linked,
                       double receivingFlowM3s, double areaKm2, double stepMinutes) noexcept {
    const int p = RulePeriod(rule.table, dayOfYear);
    double a = RuleValue(rule.table, p, qM3s);
    if (linked) {
        // A period without an entry in the list counts as uncapped.
        const float cap = static_cast<std::size_t>(p) < rule.targetCaps.size()
                              ? rule.targetCaps[static_cast<std::size_t>(p)]
                              : -1.0f;
        a = CappedAbstraction(a, cap, receivingFlowM3s);
    }
    return M3sToMm(a, areaKm2, stepMinutes);
}

float ComputeAbstraction(const AbstractionElement& e, const AbstractionStepInput& in,
                         double& runningSum) noexcept {
    const double Q = in.available;
    const double S = runningSum;
    float A = 0;
    switch (e.mode) {
        case kAbstractionIntern:
        case kAbstractionExtern:
            A = FixedRuleAbstraction(Q, S, e.residualFlow, e.fraction, e.maxAbstraction);
            break;
        case kAbstractionFromFile:
            A = FileAbstraction(Q, S, in.fileValueM3s, e.areaKm2, e.stepMinutes);
            break;
        case kAbstractionInternWithRule:
        case kAbstractionExternWithRule:
            if (e.rule != nullptr) {
                // The table is looked up with the whole discharge Q, not with what earlier
                // abstractions left; those count only in the limit Q - S below.
                const double q = MmToM3s(Q, e.areaKm2, e.stepMinutes);
                // Only an internal element has an inflow that caps it.
                const bool linked = in.linked && IsInternalAbstraction(e.mode);
                const double a =
                    RuleAbstraction(*e.rule, RuleDayOfYear(in.day, in.month), q, linked,
                                    in.receivingFlowM3s, e.areaKm2, e.stepMinutes);
                A = static_cast<float>(std::min(a, Q - S));
            }
            break;
        default:
            break;
    }
    runningSum = S + A;
    return A;
}

}  // namespace routing
