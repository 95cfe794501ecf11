// The sums of the goodness of fit of one subbasin and shift.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/statistics.h"
#include "routing/goodnessoffit.h"

using namespace routing;

// s = 3, o = 2: difference 1; ln 3 - ln 2 = 0.405465.
TEST(GoodnessOfFit, OnePairAddsToBothSums) {
    double lin[kFitSums] = {};
    double log[kFitSums] = {};
    AddFitPair(lin, log, 3.0f, 2.0f);
    const double expectedLin[kFitSums] = {1, 1, 1, 1, 2, 4};
    for (int i = 0; i < kFitSums; ++i) EXPECT_DOUBLE_EQ(lin[i], expectedLin[i]) << i;
    EXPECT_DOUBLE_EQ(log[kFitCompared], 1);
    EXPECT_NEAR(log[kFitSumDiff], 0.405465, 1e-6);
    EXPECT_NEAR(log[kFitSumDiffSq], 0.164402, 1e-6);
    EXPECT_DOUBLE_EQ(log[kFitObserved], 1);
    EXPECT_NEAR(log[kFitSumObserved], 0.693147, 1e-6);
    EXPECT_NEAR(log[kFitSumObservedSq], 0.480453, 1e-6);
}

// An observation of 0 or less (or the missing marker) adds nothing; a
// simulated value of 0 or less adds to the linear sums only.
TEST(GoodnessOfFit, MissingObservationsAndDrySimulationsAreSkipped) {
    double lin[kFitSums] = {};
    double log[kFitSums] = {};
    for (float o : {0.0f, -1.0f, -9999.0f}) AddFitPair(lin, log, 2.0f, o);
    for (int i = 0; i < kFitSums; ++i) EXPECT_DOUBLE_EQ(lin[i], 0) << i;
    AddFitPair(lin, log, 0.0f, 2.0f);
    EXPECT_DOUBLE_EQ(lin[kFitCompared], 1);
    EXPECT_DOUBLE_EQ(lin[kFitSumDiff], -2);
    EXPECT_DOUBLE_EQ(lin[kFitSumDiffSq], 4);
    for (int i = 0; i < kFitSums; ++i) EXPECT_DOUBLE_EQ(log[i], 0) << i;
}

// Simulations equal to the observations 1, 2, 3, 4 give R-square 1; a
// simulation 1 too high everywhere: error sum 4 / 3 against the observed
// variance (30 - 100 / 4) / 3 = 5 / 3: R-square 1 - 4 / 5 = 0.2, while the
// coefficient-of-variation form, which takes out the mean error, gives 1.
TEST(GoodnessOfFit, SumsGiveTheEfficiencies) {
    double equal[kFitSums] = {};
    double offset[kFitSums] = {};
    double log[kFitSums] = {};
    for (float o : {1.0f, 2.0f, 3.0f, 4.0f}) {
        AddFitPair(equal, log, o, o);
        AddFitPair(offset, log, o + 1, o);
    }
    EXPECT_DOUBLE_EQ(EfficiencyRSquare(equal), 1.0);
    EXPECT_NEAR(EfficiencyRSquare(offset), 0.2, 1e-12);
    EXPECT_NEAR(EfficiencyVariation(offset), 1.0, 1e-12);
}
