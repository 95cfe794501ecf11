/*
 * Adds one simulated and observed pair to running sums for measures of fit, once as plain values
 * and, where both are positive, once as logarithms.
 */
#include "routing/goodnessoffit.h"

#include <cmath>

namespace routing {

namespace {

void AddPair(double* sums, float s, float o) noexcept {
    const float diff = s - o;
    sums[kFitObserved] += 1;
    sums[kFitSumObserved] += o;
    sums[kFitSumObservedSq] += o * o;
    sums[kFitCompared] += 1;
    sums[kFitSumDiff] += diff;
    sums[kFitSumDiffSq] += diff * diff;
}

}  // namespace

void AddFitPair(double* linear, double* logarithmic, float simulated, float observed) noexcept {
    // Written as a negation so that NaN is skipped too.
    if (!(observed > 0)) return;
    AddPair(linear, simulated, observed);
    if (simulated > 0) AddPair(logarithmic, std::log(simulated), std::log(observed));
}

}  // namespace routing
