#include <gtest/gtest.h>

#include "routing/discharge.h"

using namespace routing;

namespace {

TEST(DischargeConversion, MmPerStepAndCubicMetresPerSecond) {
    struct Row {
        double q, area, minutes, mm;
    } rows[] = {
        // 1 m³/s for an hour is 3600 m³, over 3.6 km² 1 mm.
        {1, 3.6, 60, 1},
        // 10 x 0.06 x 1440 / 100 = 8.64 mm per day over 100 km².
        {10, 100, 1440, 8.64},
        {0, 50, 60, 0},
    };
    for (const Row& r : rows) EXPECT_NEAR(M3sToMm(r.q, r.area, r.minutes), r.mm, 1e-12) << r.q;

    // Back with the routing's 16.6666667: 1 x 3.6 x 16.6666667 / 60 and
    // 8.64 x 100 x 16.6666667 / 1440.
    EXPECT_NEAR(MmToM3s(1, 3.6, 60), 1.000000002, 1e-12);
    EXPECT_NEAR(MmToM3s(8.64, 100, 1440), 10.00000002, 1e-11);
}

TEST(MixConcentration, WeightedByTheAmounts) {
    // (3 x 2 + 1 x 6) / 4 = 3; amounts count by their magnitude.
    EXPECT_DOUBLE_EQ(MixConcentration(2, 6, 3, 1), 3);
    EXPECT_DOUBLE_EQ(MixConcentration(2, 6, -3, 1), 3);
    EXPECT_DOUBLE_EQ(MixConcentration(2, 6, 0, 5), 6);
    EXPECT_EQ(MixConcentration(2, 6, 0, 0), 0);
}

}  // namespace
