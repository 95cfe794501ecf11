#pragma once
// The sums from which the goodness of fit of the routed discharge of a
// subbasin is computed at the end of a run (EfficiencyRSquare and
// EfficiencyVariation of the routed-discharge table): six sums per time
// shift and subbasin, once over the discharges and once over their
// logarithms.
//
// Pure functions; safe from any thread.

namespace routing {

// Positions of the six sums of one shift and subbasin.
constexpr int kFitCompared = 0;       // pairs compared
constexpr int kFitSumDiff = 1;        // sum of simulated - observed
constexpr int kFitSumDiffSq = 2;      // sum of its squares
constexpr int kFitObserved = 3;       // observations counted
constexpr int kFitSumObserved = 4;    // their sum
constexpr int kFitSumObservedSq = 5;  // sum of their squares
constexpr int kFitSums = 6;

// Adds one pair of a simulated and an observed discharge to the linear sums
// and, when both are above 0, their logarithms to the logarithmic sums. An
// observation that is not above 0 (a missing one among them) adds nothing.
// Differences, squares and logarithms are formed in single precision, as
// the discharges are, and added to the double sums.
void AddFitPair(double* linear, double* logarithmic, float simulated, float observed) noexcept;

}  // namespace routing
