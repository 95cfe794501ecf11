#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "soil/greenampt.h"

namespace {

TEST(FillablePorosity, PorosityAndRootZoneTerms) {
    struct Row {
        std::string name;
        float dp, SD, SUZ, nFK, SB, G;
        float expected;
    } rows[] = {
        // (1 - 10 / 50) x 0.2 = 0.16, plus 100 x 0.5 x 0.001 / 0.5 = 0.1.
        {"both terms", 0.2f, 50, 10, 100, 0.5f, 0.5f, 0.26f},
        // Without a deficit only the root-zone term counts.
        {"no deficit", 0.2f, 0, 10, 100, 0.5f, 0.5f, 0.1f},
        {"negative deficit", 0.2f, -3, 10, 100, 0.5f, 0.5f, 0.1f},
        // Without roots only the porosity term counts.
        {"no roots", 0.2f, 50, 10, 100, 0.5f, 0, 0.16f},
        // A full root zone adds nothing.
        {"full root zone", 0.2f, 50, 10, 100, 1, 0.5f, 0.16f},
        // A root zone without capacity is always full: it adds nothing,
        // also when the grid holds a storage below 1.
        {"capacity 0", 0.2f, 50, 10, 0, 0.5f, 0.5f, 0.16f},
        {"capacity below 0", 0.2f, 50, 10, -10, 0.5f, 0.5f, 0.16f},
        // An unsaturated zone above the deficit leaves a negative term.
        {"unsaturated zone above the deficit", 0.2f, 10, 20, 100, 1, 0.5f, -0.2f},
    };
    for (const Row& r : rows)
        EXPECT_NEAR(FillablePorosity(r.dp, r.SD, r.SUZ, r.nFK, r.SB, r.G), r.expected, 1e-6)
            << r.name;
}

// Ks 2 mm per step, input 10 mm, suction 300 mm and a fillable porosity of
// 0.1 (drainable porosity 0.1 over a deficit without unsaturated water,
// no roots); macropore share 0.5.
InfiltrationCellInput WorkedExample() {
    InfiltrationCellInput c;
    c.waterInput = 10;
    c.Ks = 2;
    c.suction = 300;
    c.drainablePorosity = 0.1f;
    c.SD = 100;
    c.SUZ = 0;
    c.nFK = 100;
    c.SB = 0.5f;
    c.rootDepth = 0;
    c.fillablePorosity = 0.25f;
    c.marker = 0;
    return c;
}

TEST(GreenAmpt, SurfaceSaturatesWithinTheStep) {
    // A = 300 x 0.1 = 30; ts = 30 / 10 / (10 / 2 - 1) = 0.75; Kt = 2 x 0.25 =
    // 0.5; F = 0.25 + sqrt(0.0625 + (60 + 7.5) x 0.5 + 56.25) = 0.25 +
    // sqrt(90.0625) = 9.740126; excess = (10 - F) x 0.5 = 0.129937; the
    // input left is 0.129937 + 9.740126 = 9.870063.
    const InfiltrationCellResult r = GreenAmptCell(WorkedExample(), 0.5f);
    EXPECT_NEAR(r.fillablePorosity, 0.1f, 1e-7);
    EXPECT_NEAR(r.pondingTime, 0.75f, 1e-6);
    EXPECT_NEAR(r.infiltration, 9.740126f, 1e-5);
    EXPECT_NEAR(r.excess, 0.129937f, 1e-5);
    EXPECT_NEAR(r.waterInput, 9.870063f, 1e-5);
    EXPECT_EQ(r.marker, 1);
    // The input left and the excess add up to the input.
    EXPECT_NEAR(r.waterInput + r.excess, 10, 1e-5);
}

TEST(GreenAmptMarker, SaturatedSurfaceTakesTheCapacityOfAWholeStep) {
    // Marker 1: ts = 0, Kt = 2, F = 1 + sqrt(1 + 60 x 2) = 12 >= 10: no
    // excess, the marker stays 1.
    InfiltrationCellInput c = WorkedExample();
    c.marker = 1;
    const InfiltrationCellResult r = GreenAmptCell(c, 0.5f);
    EXPECT_EQ(r.pondingTime, 0);
    EXPECT_NEAR(r.infiltration, 10, 1e-6);
    EXPECT_EQ(r.excess, 0);
    EXPECT_EQ(r.waterInput, 10);
    EXPECT_EQ(r.marker, 1);

    // Input 20 on a saturated surface: F = 1 + 11 = 12, excess = 8 x 0.5 = 4,
    // input left 4 + 12 = 16.
    c.waterInput = 20;
    const InfiltrationCellResult heavy = GreenAmptCell(c, 0.5f);
    EXPECT_NEAR(heavy.infiltration, 12, 1e-5);
    EXPECT_NEAR(heavy.excess, 4, 1e-5);
    EXPECT_NEAR(heavy.waterInput, 16, 1e-5);
    EXPECT_EQ(heavy.marker, 1);
}

TEST(GreenAmptMarker, ResetWhereTheSurfaceDoesNotSaturate) {
    struct Row {
        std::string name;
        float input, Ks, suction, marker;
        float drainablePorosity;
    } rows[] = {
        // Input equal to Ks: nothing to pond.
        {"input equal to Ks", 2, 2, 300, 1, 0.1f},
        {"input below Ks", 1, 2, 300, 1, 0.1f},
        {"no conductivity", 10, 0, 300, 1, 0.1f},
        {"no fillable porosity", 10, 2, 300, 1, 0},
        // ts = 30 / 3 / (3 / 2 - 1) = 20 > 1: not within this step.
        {"ponding after the step", 3, 2, 300, 0, 0.1f},
    };
    for (const Row& row : rows) {
        InfiltrationCellInput c = WorkedExample();
        c.waterInput = row.input;
        c.Ks = row.Ks;
        c.suction = row.suction;
        c.marker = row.marker;
        c.drainablePorosity = row.drainablePorosity;
        const InfiltrationCellResult r = GreenAmptCell(c, 0.5f);
        EXPECT_EQ(r.excess, 0) << row.name;
        EXPECT_EQ(r.marker, 0) << row.name;
        EXPECT_EQ(r.waterInput, row.input) << row.name;
    }
}

TEST(GreenAmptMarker, PondingAtTheEndOfTheStepSetsTheMarker) {
    // Input 4, Ks 2, suction 40, fp 0.1: A = 4, ts = 4 / 4 / (2 - 1) = 1:
    // Kt = 0, F = sqrt(16) = 4 = I; no excess, but the marker is set.
    InfiltrationCellInput c = WorkedExample();
    c.waterInput = 4;
    c.suction = 40;
    const InfiltrationCellResult r = GreenAmptCell(c, 0.5f);
    EXPECT_EQ(r.pondingTime, 1);
    EXPECT_NEAR(r.excess, 0, 1e-6);
    EXPECT_NEAR(r.waterInput, 4, 1e-6);
    EXPECT_EQ(r.marker, 1);
}

TEST(GreenAmpt, MacroporeShareSplitsTheExcess) {
    // P = 1: all of the excess enters the soil, the marker is set anyway.
    const InfiltrationCellResult all = GreenAmptCell(WorkedExample(), 1);
    EXPECT_EQ(all.excess, 0);
    EXPECT_NEAR(all.waterInput, 10, 1e-5);
    EXPECT_EQ(all.marker, 1);
    // P = 0: the whole excess 10 - 9.740126 leaves the water input.
    const InfiltrationCellResult none = GreenAmptCell(WorkedExample(), 0);
    EXPECT_NEAR(none.excess, 0.259874f, 1e-5);
    EXPECT_NEAR(none.waterInput, 9.740126f, 1e-5);
    EXPECT_EQ(none.marker, 1);
}

TEST(GreenAmpt, GlacierAndLakeCellsAreNotInfiltrated) {
    // Inputs that would pond on soil: excess 0, marker 0 (also from 1), the
    // input and the fillable porosity as they were.
    for (float marker : {0.0f, 1.0f}) {
        InfiltrationCellInput c = WorkedExample();
        c.covered = true;
        c.marker = marker;
        const InfiltrationCellResult r = GreenAmptCell(c, 0.5f);
        EXPECT_EQ(r.excess, 0);
        EXPECT_EQ(r.marker, 0);
        EXPECT_EQ(r.waterInput, 10);
        EXPECT_EQ(r.fillablePorosity, 0.25f);
    }
}

TEST(GreenAmpt, CellWithoutCapacityInfiltratesThroughItsPorosityOnly) {
    // nFK 0 with SB 0 in the grid: the root zone counts as full, so fp is
    // the porosity term 0.1 alone (roots 1 m deep would otherwise add
    // 0.1) and the worked example's numbers follow.
    InfiltrationCellInput c = WorkedExample();
    c.nFK = 0;
    c.SB = 0;
    c.rootDepth = 1;
    const InfiltrationCellResult r = GreenAmptCell(c, 0.5f);
    EXPECT_NEAR(r.fillablePorosity, 0.1f, 1e-7);
    EXPECT_NEAR(r.excess, 0.129937f, 1e-5);
    EXPECT_TRUE(std::isfinite(r.waterInput));
}

}  // namespace
