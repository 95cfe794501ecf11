#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "soil/soilcell.h"

namespace {

constexpr float kMm = 2e-4f;     // tolerance of water amounts, mm
constexpr float kShare = 2e-6f;  // tolerance of relative storages and shares

// A quiet cell: deficit 100 mm far below the saturable depth of 50 mm
// (0.2 x 1000 x 0.5 m x 0.5), no interflow capacity, no conductivity, no
// input. Nothing moves: SSP becomes 1 - 100 / 50 = -1 and every store keeps
// its value. Each case changes a few values from here.
struct Case {
    std::string name;
    SoilZoneParameters zone;
    SoilCellInput cell;
    SoilCellState state;
};

Case Quiet(const std::string& name) {
    Case c;
    c.name = name;
    c.zone.SDmean = 100;
    c.zone.m = 50;
    c.zone.Kkorr = 1;
    c.zone.SHmax = 0;
    c.zone.kElsQiFactor = 1;  // no interflow outflow
    c.zone.alpha = 0;
    c.zone.Pgrenz = 100;
    c.zone.Rrueck = 0.5f;
    c.zone.QDsnow = 0.5f;
    c.cell.topographicTerm = 0;
    c.cell.rootDepth = 0.5f;
    c.cell.drainablePorosity = 0.2f;
    c.cell.nFK = 100;
    c.cell.Ks = 0;
    c.state.SB = 0.5f;
    c.state.SBold = 0.5f;
    c.state.SUZ = 0;
    c.state.SIF = 0;
    c.state.SBia = 1;
    c.state.nFKia = 0;
    c.state.SSP = 0;
    c.state.peakflow = 0;
    return c;
}

// What a case is to give; fields left at NaN are not checked.
constexpr float kAny = std::numeric_limits<float>::quiet_NaN();
struct Expected {
    float SD = kAny, SB = kAny, SUZ = kAny, SIF = kAny, SBia = kAny, nFKia = kAny, SSP = kAny;
    float q = kAny, qi = kAny, p = kAny, recharge = kAny, input = kAny, peak = kAny;
};

void Check(const Case& c, const Expected& e) {
    const SoilCellResult r = SoilCellStep(c.zone, c.cell, c.state);
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(r.capillaryFault);
    auto near = [](const char* what, float got, float want, float tol) {
        if (!std::isnan(want)) {
            EXPECT_NEAR(got, want, tol) << what;
        }
    };
    near("SD", r.SD, e.SD, kMm);
    near("SB", r.state.SB, e.SB, kShare);
    near("SUZ", r.state.SUZ, e.SUZ, kMm);
    near("SIF", r.state.SIF, e.SIF, kMm);
    near("SBia", r.state.SBia, e.SBia, kShare);
    near("nFKia", r.state.nFKia, e.nFKia, kMm);
    near("SSP", r.state.SSP, e.SSP, kShare);
    near("direct runoff", r.directRunoff, e.q, kMm);
    near("interflow", r.interflow, e.qi, kMm);
    near("percolation", r.percolation, e.p, kMm);
    near("recharge", r.recharge, e.recharge, kMm);
    near("water input", r.waterInput, e.input, kMm);
    near("peakflow", r.state.peakflow, e.peak, kMm);
    // The old storage of the next step is the storage at the end of this one.
    EXPECT_EQ(r.state.SBold, r.state.SB);
}

TEST(SoilCell, QuietCellKeepsItsStores) {
    Check(Quiet("quiet"), {.SD = 100,
                           .SB = 0.5f,
                           .SUZ = 0,
                           .SIF = 0,
                           .SBia = 1,
                           .nFKia = 0,
                           .SSP = -1,
                           .q = 0,
                           .qi = 0,
                           .p = 0,
                           .recharge = 0,
                           .input = 0});
}

TEST(SoilCell, DeficitFollowsTheTopographicTerm) {
    // SD = SDmean - m (index - zone mean): 100 - 20 = 80 and 100 + 30 = 130.
    Case wet = Quiet("wetter than the mean");
    wet.cell.topographicTerm = 20;
    Check(wet, {.SD = 80, .SSP = 1 - 80.0f / 50});
    Case dry = Quiet("drier than the mean");
    dry.cell.topographicTerm = -30;
    Check(dry, {.SD = 130, .SSP = 1 - 130.0f / 50});
}

TEST(SoilCell, ReinfiltrationFromTheInterflowStorage) {
    // nFK 100, SB 0.8, SIF 10, SHmax 20, Rrueck 0.5: def = 20 >= SIF, so
    // amount = 10 x (10 / 20) x 0.5 = 2.5: SIF 7.5, SB 0.825.
    Case below = Quiet("storage below the root-zone deficit");
    below.zone.SHmax = 20;
    below.state.SIF = 10;
    below.state.SB = 0.8f;
    Check(below, {.SB = 0.825f, .SIF = 7.5f, .q = 0, .qi = 0});

    // SB 0.9, SIF 15: def = 10 < SIF, amount = 10 x (15 / 20) x 0.5 = 3.75:
    // SIF 11.25, SB 0.9375.
    Case above = below;
    above.name = "storage above the root-zone deficit";
    above.state.SIF = 15;
    above.state.SB = 0.9f;
    Check(above, {.SB = 0.9375f, .SIF = 11.25f});

    // An interflow capacity of 0.001 mm or less returns nothing.
    Case none = below;
    none.name = "no interflow capacity";
    none.zone.SHmax = 0.001f;
    none.state.SIF = 0.0005f;
    Check(none, {.SB = 0.8f});
}

TEST(SoilCell, CapillaryFlowWhereTheWaterTableReachesTheRoots) {
    // Saturable depth 0.4 x 1000 x 1 m x 0.5 = 200 mm, SD 50: SSPneu 0.75.
    Case c = Quiet("old share at the new one");
    c.zone.SDmean = 50;
    c.cell.drainablePorosity = 0.4f;
    c.cell.rootDepth = 1;
    c.state.SSP = 0.75f;
    c.state.SBold = 0.9f;
    c.state.SB = 0.8f;
    // kapillarflow = 0.75 x 100 x (0.9 - 0.8) = 7.5: SD 57.5, SB 0.875.
    Check(c, {.SD = 57.5f, .SB = 0.875f, .SUZ = 0, .SSP = 0.75f, .q = 0});

    // Old SSP 0.5: k0 = 0.5 x 100 x 0.1 = 5, d = 0.5,
    // kapillarflow = 5 + 0.25 x (100 x 0.2 - 5) / 0.5 = 12.5: SD 62.5, SB 0.925.
    Case rising = c;
    rising.name = "share rising";
    rising.state.SSP = 0.5f;
    Check(rising, {.SD = 62.5f, .SB = 0.925f, .SSP = 0.75f});

    // SD 0.05 below 50 mm: the root zone fills, kapillarflow = 100 x 0.2 =
    // 20; the inactive part (10 mm at 0.5) joins the saturated zone with
    // its deficit 5: SD = 0.05 + 20 + 5 = 25.05, SB 1, SSP 1.
    Case full = Quiet("water table at the surface");
    full.zone.SDmean = 0.05f;
    full.state.SB = 0.8f;
    full.state.nFKia = 10;
    full.state.SBia = 0.5f;
    Check(full, {.SD = 25.05f, .SB = 1, .SBia = 1, .nFKia = 0, .SSP = 1});
}

TEST(SoilCell, InactivePartBelowTheWaterTable) {
    // Saturable depth 50, SD 60: SSPneu = -0.2; nFKia 150 at 0.6 over nFK
    // 100: y = 1 - 1.5 = -0.5 < SSPneu, so the capacity becomes 0.2 x 100 =
    // 20 and the deficit of the 130 mm that joined the saturated zone,
    // 0.4 x 130 = 52, is added: SD 112.
    Case c = Quiet("part of the inactive soil joins");
    c.zone.SDmean = 60;
    c.state.nFKia = 150;
    c.state.SBia = 0.6f;
    Check(c, {.SD = 112, .SBia = 0.6f, .nFKia = 20, .SSP = -0.2f});

    // y = 1 - 10 / 100 = 0.9 is above SSPneu -1: nothing changes.
    Case kept = Quiet("inactive soil above the water table");
    kept.state.nFKia = 10;
    kept.state.SBia = 0.6f;
    Check(kept, {.SD = 100, .SBia = 0.6f, .nFKia = 10, .SSP = -1});

    // Without saturable depth (root depth 0) SSPneu is 1 > y = 0.9: the
    // whole inactive part (10 mm at 0.5) joins, adding its deficit 5 to SD;
    // the capacity becomes 0, never negative.
    Case noRoots = kept;
    noRoots.name = "no saturable depth";
    noRoots.cell.rootDepth = 0;
    noRoots.state.SBia = 0.5f;
    Check(noRoots, {.SD = 105, .nFKia = 0, .SSP = 1});
}

TEST(SoilCell, MacroporesAndRootZoneOverflow) {
    // Input 4 equal to Pgrenz 4: all into the root zone, SB 0.5 + 0.04.
    Case at = Quiet("input at the threshold");
    at.zone.Pgrenz = 4;
    at.cell.waterInput = 4;
    Check(at, {.SB = 0.54f, .SUZ = 0, .input = 4});

    // Input 6: 4 mm into the root zone, 2 mm past it into SUZ.
    Case above = at;
    above.name = "input above the threshold";
    above.cell.waterInput = 6;
    Check(above, {.SB = 0.54f, .SUZ = 2, .input = 6});

    // SB 0.98 + 5 / 100 = 1.03: 3 mm overflow; an inactive part of 0.5 mm
    // takes none of it, so all goes to SUZ.
    Case small = Quiet("overflow past a small inactive part");
    small.state.SB = 0.98f;
    small.state.nFKia = 0.5f;
    small.cell.waterInput = 5;
    Check(small, {.SB = 1, .SUZ = 3, .SBia = 1, .nFKia = 0.5f});

    // An inactive part of 10 mm at 0.5 takes the 3 mm: SBia 0.8.
    Case into = small;
    into.name = "overflow into the inactive part";
    into.state.nFKia = 10;
    into.state.SBia = 0.5f;
    Check(into, {.SB = 1, .SUZ = 0, .SBia = 0.8f, .nFKia = 10});

    // At 0.9 it holds 1 mm of them: SBia 1.2, the 2 mm beyond go to SUZ and
    // the part merges (nFKia 0).
    Case past = into;
    past.name = "overflow beyond the inactive part";
    past.state.SBia = 0.9f;
    Check(past, {.SB = 1, .SUZ = 2, .SBia = 1, .nFKia = 0});

    // An inactive part of exactly 1 mm at 0.5 takes part: SBia 0.5 + 3 =
    // 3.5, so 2.5 mm go on to SUZ and the part merges.
    Case one = into;
    one.name = "overflow into an inactive part of 1 mm";
    one.state.nFKia = 1;
    Check(one, {.SB = 1, .SUZ = 2.5f, .SBia = 1, .nFKia = 0});

    // Exactly full after the input: no overflow.
    Case exact = Quiet("root zone exactly full");
    exact.state.SB = 0.95f;
    exact.cell.waterInput = 5;
    Check(exact, {.SB = 1, .SUZ = 0});
}

TEST(SoilCell, UnsaturatedZoneInterflowAndDirectRunoff) {
    // SD 2 above a saturable depth of 0.2 x 1000 x 0.01 x 0.5 = 1 mm; no
    // interflow capacity. Input 10 over Pgrenz 4: SB 0.54, SUZ 6. SUZ holds
    // at most SD = 2; the 4 mm beyond pass through SIF into direct runoff.
    Case none = Quiet("no interflow storage");
    none.zone.SDmean = 2;
    none.zone.Pgrenz = 4;
    none.cell.rootDepth = 0.01f;
    none.cell.waterInput = 10;
    Check(none, {.SD = 2, .SB = 0.54f, .SUZ = 2, .SIF = 0, .q = 4, .qi = 0, .peak = 4});

    // SD 4 below SHmax 6: all of SUZ (3) goes to SIF; factor 0.75 lets a
    // quarter flow out: qi 0.75, SIF 2.25.
    Case fill = Quiet("unsaturated zone into the interflow storage");
    fill.zone.SDmean = 4;
    fill.zone.SHmax = 6;
    fill.zone.kElsQiFactor = 0.75f;
    fill.cell.rootDepth = 0.01f;
    fill.state.SUZ = 3;
    Check(fill, {.SD = 4, .SUZ = 0, .SIF = 2.25f, .q = 0, .qi = 0.75f});

    // SD 10 above SHmax 6, SUZ 7 > 10 - 6: SIF += 7 + 6 - 10 = 3 (on 5
    // already: 8 > 6, so 2 run off directly), SUZ = 4; qi = 6 x 0.25 = 1.5.
    Case spill = fill;
    spill.name = "interflow storage spilling";
    spill.zone.SDmean = 10;
    spill.state.SUZ = 7;
    spill.state.SIF = 5;
    spill.state.SB = 1;  // no reinfiltration: def = 0, SIF > 0
    Check(spill, {.SD = 10, .SB = 1, .SUZ = 4, .SIF = 4.5f, .q = 2, .qi = 1.5f});
}

TEST(SoilCell, SnowShareAndInfiltrationExcessRunOffDirectly) {
    // Solid snow 10.5 mm, input 3, QDsnow 0.5: 1.5 runs off, 1.5 enters.
    Case snow = Quiet("snow lying");
    snow.cell.solidSnow = 10.5f;
    snow.cell.waterInput = 3;
    Check(snow, {.SB = 0.515f, .q = 1.5f, .input = 1.5f, .peak = 1.5f});

    // Exactly 10 mm of snow: no share.
    Case ten = snow;
    ten.name = "snow of exactly 10 mm";
    ten.cell.solidSnow = 10;
    Check(ten, {.SB = 0.53f, .q = 0, .input = 3});

    // Excess 0.7 joins the direct runoff; the peak keeps the larger of the
    // old peak and this step's runoff.
    Case excess = Quiet("infiltration excess");
    excess.cell.infiltrationExcess = 0.7f;
    excess.state.peakflow = 0.3f;
    Check(excess, {.q = 0.7f, .peak = 0.7f});
    excess.state.peakflow = 2;
    Check(excess, {.q = 0.7f, .peak = 2});
}

TEST(SoilCell, PercolationAndDeepStorageRecharge) {
    // Ks 2, Kkorr 0.5, SD 100, m 50: p = 1 x exp(-2) = 0.1353353, recharge
    // 0.2 x exp(-2) = 0.0270671.
    Case c = Quiet("deficit recession");
    c.zone.Kkorr = 0.5f;
    c.zone.alpha = 0.2f;
    c.zone.deepStorage = true;
    c.cell.Ks = 2;
    c.state.SUZ = 5;
    Check(c, {.SUZ = 5 - 0.1353353f, .p = 0.1353353f, .recharge = 0.0270671f});

    // Without the deep storage no recharge is formed.
    Case off = c;
    off.name = "no deep storage";
    off.zone.deepStorage = false;
    Check(off, {.p = 0.1353353f, .recharge = 0});

    // Percolation takes at most what SUZ holds.
    Case little = c;
    little.name = "little in the unsaturated zone";
    little.state.SUZ = 0.05f;
    Check(little, {.SUZ = 0, .p = 0.05f});

    // A deficit below 0 (SB 1, so no capillary flow): the recharge is alpha
    // without the exponential factor. SD -5 lies below SHmax 0, so the 5 mm
    // of SUZ pass through the interflow storage into direct runoff and
    // nothing is left to percolate.
    Case wet = c;
    wet.name = "water table above the surface";
    wet.zone.SDmean = -5;
    wet.state.SB = 1;
    Check(wet, {.SD = -5, .SB = 1, .SUZ = 0, .SIF = 0, .SSP = 1, .q = 5, .p = 0, .recharge = 0.2f});
}

TEST(SoilCell, CellWithoutCapacityIsAlwaysFull) {
    // nFK 0, SB 0.3 in the grid: SB becomes 1. Input 6 over Pgrenz 4: 2 mm
    // past the root zone and the 4 mm meant for it overflow: SUZ 6.
    Case zero = Quiet("capacity 0");
    zero.zone.Pgrenz = 4;
    zero.cell.nFK = 0;
    zero.cell.waterInput = 6;
    zero.state.SB = 0.3f;
    zero.state.SBold = 0.3f;
    Check(zero, {.SD = 100, .SB = 1, .SUZ = 6, .SIF = 0, .SSP = -1, .q = 0, .input = 6});

    // A negative capacity behaves the same.
    Case negative = zero;
    negative.name = "capacity below 0";
    negative.cell.nFK = -5;
    Check(negative, {.SB = 1, .SUZ = 6});

    // Overflow fills an inactive part first: 3 mm into 10 mm at 0.5.
    Case inactive = zero;
    inactive.name = "capacity 0 over an inactive part";
    inactive.cell.waterInput = 3;
    inactive.state.nFKia = 10;
    inactive.state.SBia = 0.5f;
    Check(inactive, {.SB = 1, .SUZ = 0, .SBia = 0.8f, .nFKia = 10});

    // No reinfiltration (its deficit is 0) and no capillary flow into it.
    Case stores = zero;
    stores.name = "capacity 0 below the water table";
    stores.zone.SDmean = 10;
    stores.zone.SHmax = 20;
    stores.cell.waterInput = 0;
    stores.state.SIF = 10;
    stores.state.SSP = 0;
    Check(stores, {.SD = 10, .SB = 1, .SIF = 10, .SSP = 0.8f});
    stores.zone.SDmean = 0.05f;
    Check(stores, {.SD = 0.05f, .SB = 1, .SSP = 1});

    for (const Case& c : {zero, negative, inactive, stores}) {
        const SoilCellResult r = SoilCellStep(c.zone, c.cell, c.state);
        for (float v : {r.SD, r.state.SB, r.state.SUZ, r.state.SIF, r.state.SBia, r.state.nFKia,
                        r.state.SSP, r.directRunoff, r.interflow, r.percolation})
            EXPECT_TRUE(std::isfinite(v)) << c.name;
    }
}

TEST(SoilCell, GlacierAndLakeCellsHoldNoSoilWater) {
    const SoilCellResult glacier = CoveredSoilCell(7, false);
    const SoilCellResult lake = CoveredSoilCell(7, true);
    for (const SoilCellResult& r : {glacier, lake}) {
        EXPECT_EQ(r.state.SB, 1);
        EXPECT_EQ(r.state.SBold, 1);
        EXPECT_EQ(r.state.SBia, 1);
        EXPECT_EQ(r.state.nFKia, 1);
        EXPECT_EQ(r.state.SSP, 1);
        EXPECT_EQ(r.state.SUZ, 0);
        EXPECT_EQ(r.state.SIF, 0);
        EXPECT_EQ(r.state.peakflow, 0);
        EXPECT_EQ(r.SD, 0);
        EXPECT_EQ(r.directRunoff, 0);
        EXPECT_EQ(r.interflow, 0);
        EXPECT_EQ(r.percolation, 0);
        EXPECT_EQ(r.recharge, 0);
        EXPECT_EQ(r.waterInput, 7);  // untouched
    }
    EXPECT_EQ(glacier.pondingInflow, 0);
    EXPECT_EQ(lake.pondingInflow, 7);
}

// The zone mean less the cell's topographic term: 50 - 60 and 50 + 60 mm.
TEST(SoilCell, PlaceDeficitSpreadsTheZoneMeanByTheTopographicTerm) {
    SoilZoneParameters zone;
    zone.SDmean = 50;
    EXPECT_EQ(PlaceDeficit(zone, 60), -10);
    EXPECT_EQ(PlaceDeficit(zone, -60), 110);
    EXPECT_EQ(PlaceDeficit(zone, 0), 50);
}

TEST(SoilCell, FlowTimeClassIsClampedToTheQueue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        float value;
        int maxClass;
        int expected;
    } rows[] = {{1, 3, 1},     {2, 3, 2},   {3, 3, 3},     {4, 3, 3}, {2.9f, 3, 2},  {0, 3, 1},
                {-9999, 3, 1}, {nan, 3, 1}, {1e30f, 3, 3}, {5, 1, 1}, {-1e30f, 4, 1}};
    for (const Row& r : rows)
        EXPECT_EQ(FlowTimeQueueClass(r.value, r.maxClass), r.expected)
            << r.value << " of " << r.maxClass;
}

TEST(SoilCell, DeeperRootSkipsMissingLayers) {
    EXPECT_EQ(DeeperRoot(0.5f, 0.8f, -9999), 0.8f);
    EXPECT_EQ(DeeperRoot(0.5f, 0.3f, -9999), 0.5f);
    EXPECT_EQ(DeeperRoot(-9999, -9999, -9999), -9999);
    EXPECT_EQ(DeeperRoot(0.5f, -9999, -9999), 0.5f);
}

// --- one zone -----------------------------------------------------------------

ZoneRecord Sum(double sx, double weight) {
    ZoneRecord z;
    z.n = 1;
    z.sx = sx;
    z.RelCellSum = weight;
    return z;
}

TEST(SoilZone, LinearStorageOfDirectRunoff) {
    // dt 60, k 120 minutes: e = exp(-0.5) = 0.6065307; QDd = 8 / 4 = 2,
    // QD = 0.3934693 x 2 + 0.6065307 x 1 = 1.3934693.
    SoilZoneConstants z;
    z.dt = 60;
    z.kElsQD = 120;
    z.m = 50;
    SoilZoneSums sums;
    sums.outlet = Sum(8, 4);
    SoilZoneState before;
    before.QD = 1;
    const SoilZoneResult r = SoilZoneStep(z, sums, before);
    EXPECT_NEAR(r.QDd, 2, 1e-6);
    EXPECT_NEAR(r.state.QD, 1.3934693f, 1e-6);
}

// A zone of weight 4 with the deep storage: dt 60, m 50, QB0 0.8, k_ELS_QD
// 120 and k_ELS_QBB 240 minutes; sums of direct runoff 2, interflow 3,
// percolation 1, deficits 168 and recharge 0.4; QBB 0.3 and SDmean 40 from
// the previous step.
struct DeepStorageZone {
    SoilZoneConstants z;
    SoilZoneSums sums;
    SoilZoneState before;
    DeepStorageZone() {
        z.dt = 60;
        z.m = 50;
        z.QB0 = 0.8f;
        z.kElsQD = 120;
        z.kElsQBB = 240;
        z.deepStorage = true;
        sums.outlet = Sum(2, 4);
        sums.interflow = Sum(3, 4);
        sums.percolation = Sum(1, 4);
        sums.deficit = Sum(168, 4);
        sums.recharge = Sum(0.4, 4);
        before.QBB = 0.3f;
        before.SDmean = 40;
    }
};

TEST(SoilZone, BaseflowDeepStorageAndMeanDeficit) {
    // QB = 0.8 exp(-40 / 50) = 0.3594632 from the deficit the step began
    // with; QBBin = 0.4 / 4 = 0.1, e2 = exp(-60 / 240) = 0.7788008,
    // QBB = 0.3 e2 + (1 - e2) 0.1 = 0.2557602; QI = 3 / 4, QV = 1 / 4;
    // SDmean = 168 / 4 + QB - QV + QBBin = 42.2094632;
    // runoff = QD + QI + QB + QBB with QD = (1 - exp(-0.5)) x 0.5.
    DeepStorageZone d;
    const SoilZoneResult r = SoilZoneStep(d.z, d.sums, d.before);
    EXPECT_NEAR(r.QB, 0.3594632f, 1e-6);
    EXPECT_NEAR(r.QBBin, 0.1f, 1e-7);
    EXPECT_NEAR(r.state.QBB, 0.2557602f, 1e-6);
    EXPECT_NEAR(r.QI, 0.75f, 1e-7);
    EXPECT_NEAR(r.QV, 0.25f, 1e-7);
    EXPECT_NEAR(r.state.SDmean, 42.2094632f, 1e-5);
    const float qd = 0.3934693f * 0.5f;
    EXPECT_NEAR(r.state.QD, qd, 1e-6);
    EXPECT_NEAR(r.runoff, qd + 0.75f + 0.3594632f + 0.2557602f, 1e-5);
    EXPECT_TRUE(r.writesRunoff);

    // Without the deep storage QBB is 0 whatever it held.
    d.z.deepStorage = false;
    const SoilZoneResult off = SoilZoneStep(d.z, d.sums, d.before);
    EXPECT_EQ(off.state.QBB, 0);
    EXPECT_EQ(off.QBBin, 0);
    EXPECT_NEAR(off.state.SDmean, 42 + 0.3594632f - 0.25f, 1e-5);
    EXPECT_NEAR(off.runoff, qd + 0.75f + 0.3594632f, 1e-5);
}

TEST(SoilZone, GlacierZoneKeepsBaseflowAndDeficitAtZero) {
    DeepStorageZone d;
    d.z.glacier = true;
    const SoilZoneResult r = SoilZoneStep(d.z, d.sums, d.before);
    EXPECT_FALSE(r.writesRunoff);
    EXPECT_EQ(r.QB, 0);
    EXPECT_EQ(r.QBBin, 0);
    EXPECT_EQ(r.state.QBB, 0);
    EXPECT_EQ(r.state.SDmean, 0);
    // Direct runoff and interflow are still formed and reported.
    EXPECT_NEAR(r.QDd, 0.5f, 1e-7);
    EXPECT_NEAR(r.state.QD, 0.3934693f * 0.5f, 1e-6);
    EXPECT_NEAR(r.QI, 0.75f, 1e-7);
}

TEST(SoilZone, ZoneWithoutWeightGivesZeroMeans) {
    SoilZoneConstants z;
    z.m = 50;
    z.deepStorage = true;
    const SoilZoneResult r = SoilZoneStep(z, SoilZoneSums{}, SoilZoneState{});
    for (float v : {r.QDd, r.QI, r.QV, r.QBBin, r.state.QD, r.state.SDmean, r.runoff})
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(r.QDd, 0);
    EXPECT_EQ(r.QI, 0);
}

// --- a zone of two cells over three steps ----------------------------------------

// A zone of two cells without flow-time grid (every cell in class 1), driven
// as the soil step drives it: the cells in order, their results added to the
// zone sums with the cell weights, then the zone step. Real
// evapotranspiration is imitated between the steps by lowering SB.
struct TwoCellZone {
    SoilZoneParameters params;
    SoilZoneConstants constants;
    SoilZoneState zone;
    SoilCellInput cells[2];
    SoilCellState states[2];
    double weights[2] = {1, 1};

    struct StepInput {
        float input;
        float snow;
        float excess[2];
        float evaporation[2];  // mm taken by evapotranspiration after the step
    };
    struct StepOutput {
        SoilCellResult cells[2];
        SoilZoneResult zone;
        double balanceIn = 0;   // mean input
        double balanceOut = 0;  // mean storage change + runoff formed + evaporation
    };

    double TotalWeight() const { return weights[0] + weights[1]; }

    // Water held per unit area: root zone, inactive part (as the negative of
    // its deficit), unsaturated zone, interflow storage, and the saturated
    // zone as the negative of its mean deficit.
    double Storage() const {
        double s = 0;
        for (int i = 0; i < 2; ++i) {
            const SoilCellState& c = states[i];
            const double rootZone = cells[i].nFK > 0 ? double(c.SB) * cells[i].nFK : 0.0;
            s += weights[i] * (rootZone + double(c.SBia) * c.nFKia - c.nFKia + c.SUZ + c.SIF);
        }
        return s / TotalWeight() - zone.SDmean;
    }

    StepOutput Step(const StepInput& in) {
        StepOutput out;
        const double before = Storage();
        params.SDmean = zone.SDmean;
        SoilZoneSums sums;
        auto add = [](ZoneRecord& z, double w, double v) {
            z.n += 1;
            z.sx += w * v;
            z.RelCellSum += w;
        };
        double input = 0, formed = 0, evaporation = 0;
        for (int i = 0; i < 2; ++i) {
            SoilCellInput cell = cells[i];
            cell.waterInput = in.input;
            cell.solidSnow = in.snow;
            cell.infiltrationExcess = in.excess[i];
            const SoilCellResult r = SoilCellStep(params, cell, states[i]);
            EXPECT_FALSE(r.capillaryFault);
            out.cells[i] = r;
            states[i] = r.state;
            const double w = weights[i];
            add(sums.deficit, w, r.SD);
            add(sums.interflow, w, r.interflow);
            add(sums.outlet, w, r.directRunoff);
            add(sums.percolation, w, r.percolation);
            add(sums.recharge, w, r.recharge);
            input += w * (in.input + in.excess[i]);
            formed += w * (r.directRunoff + r.interflow);
        }
        out.zone = SoilZoneStep(constants, sums, zone);
        zone = out.zone.state;
        for (int i = 0; i < 2; ++i) {
            if (cells[i].nFK > 0) states[i].SB -= in.evaporation[i] / cells[i].nFK;
            evaporation += weights[i] * in.evaporation[i];
        }
        const double W = TotalWeight();
        out.balanceIn = input / W;
        out.balanceOut =
            Storage() - before + formed / W + out.zone.QB + out.zone.QBBin + evaporation / W;
        return out;
    }
};

// Zone: m 50 mm, Kkorr 0.5, SHmax 6 mm, interflow factor 0.75, alpha 0.2,
// Pgrenz 4, Rrueck 0.5, QDsnow 0.4, deep storage on; QB0 0.8, dt 60,
// k_ELS_QD 120 and k_ELS_QBB 240 minutes; SDmean 40, QD 0, QBB 0.3.
TwoCellZone BaseZone() {
    TwoCellZone z;
    z.params.m = 50;
    z.params.Kkorr = 0.5f;
    z.params.SHmax = 6;
    z.params.kElsQiFactor = 0.75f;
    z.params.alpha = 0.2f;
    z.params.Pgrenz = 4;
    z.params.Rrueck = 0.5f;
    z.params.QDsnow = 0.4f;
    z.params.deepStorage = true;
    z.constants.dt = 60;
    z.constants.m = 50;
    z.constants.QB0 = 0.8f;
    z.constants.kElsQD = 120;
    z.constants.kElsQBB = 240;
    z.constants.deepStorage = true;
    z.zone.SDmean = 40;
    z.zone.QD = 0;
    z.zone.QBB = 0.3f;
    return z;
}

// Steps: 6 mm of rain; 3 mm while 20 mm of snow lie (and 0.5 mm of
// infiltration excess on cell A); no input. Evapotranspiration takes 1 mm
// from A and 0.5 mm from B after each of the first two steps.
const TwoCellZone::StepInput kSteps[3] = {
    {6, 0, {0, 0}, {1, 0.5f}},
    {3, 20, {0.5f, 0}, {1, 0.5f}},
    {0, 0, {0, 0}, {0, 0}},
};

TEST(SoilZone, TwoCellsOverThreeStepsAgainstHandValues) {
    // Cell A (weight 1): topographic term 36 mm, root depth 0.5 m, drainable
    // porosity 0.2 (saturable depth 50 mm), nFK 100, Ks 2; SB 0.95, SIF 4,
    // an inactive part of 5 mm at 0.4. Cell B (weight 3): term -12 mm (the
    // weighted terms sum to 0), root depth 0.25 m (25 mm), nFK 50, Ks 1;
    // SB 0.5, SIF 4.
    TwoCellZone z = BaseZone();
    z.weights[0] = 1;
    z.weights[1] = 3;
    z.cells[0] = {
        .topographicTerm = 36, .rootDepth = 0.5f, .drainablePorosity = 0.2f, .nFK = 100, .Ks = 2};
    z.cells[1] = {
        .topographicTerm = -12, .rootDepth = 0.25f, .drainablePorosity = 0.2f, .nFK = 50, .Ks = 1};
    z.states[0] = {.SB = 0.95f, .SBold = 0.95f, .SUZ = 0, .SIF = 4, .SBia = 0.4f, .nFKia = 5};
    z.states[1] = {.SB = 0.5f, .SBold = 0.5f, .SUZ = 0, .SIF = 4, .SBia = 1, .nFKia = 0};

    // Step 1, cell A: SD = 40 - 36 = 4. Reinfiltration: def = 5 >= SIF 4,
    // amount = 4 x 4/6 x 0.5 = 1.33333: SIF 2.66667, SB 0.963333. SSPneu =
    // 1 - 4/50 = 0.92 > SSP 0: k0 0, kapillarflow = 0.92 x 100 x 0.036667 =
    // 3.37333: SD 7.37333, SB 0.997067; the inactive part adds 0.6 x 5:
    // SD 10.37333. Input 6: SB 1.037067, SUZ 2; overflow 3.70667: SUZ
    // 5.70667, SB 1. SUZ > SD - 6: SIF += 5.70667 + 6 - 10.37333 = 1.33333
    // (SIF 4), SUZ 4.37333; qi = 1, SIF 3; p = 1 x exp(-10.37333/50) =
    // 0.812640, SUZ 3.560693; recharge 0.162528.
    // Cell B: SD 52 > 25: SSP = 1 - 52/25 = -1.08. Reinfiltration amount =
    // 4 x 4/6 x 0.5 = 1.33333: SIF 2.66667, SB 0.526667; input 6: SB
    // 0.606667, SUZ 2; qi 0.666667, SIF 2; p = 0.5 exp(-1.04) = 0.176727,
    // SUZ 1.823273; recharge 0.0706909.
    // Zone: QI = (1 + 3 x 0.666667) / 4 = 0.75; QV = (0.812640 + 3 x
    // 0.176727) / 4 = 0.335706; QB = 0.8 exp(-0.8) = 0.359463; QBBin =
    // 0.0936502; QBB = 0.3 x 0.778801 + 0.221199 x 0.0936502 = 0.254356;
    // SDmean = (10.37333 + 3 x 52) / 4 + QB - QV + QBBin = 41.710741.
    // Steps 2 and 3 follow the same formulas.
    TwoCellZone::StepOutput s1 = z.Step(kSteps[0]);
    EXPECT_NEAR(s1.cells[0].SD, 10.373333f, kMm);
    EXPECT_NEAR(s1.cells[0].state.SB, 1, kShare);
    EXPECT_NEAR(s1.cells[0].state.SUZ, 3.560693f, kMm);
    EXPECT_NEAR(s1.cells[0].state.SIF, 3, kMm);
    EXPECT_NEAR(s1.cells[0].state.nFKia, 0, kMm);
    EXPECT_NEAR(s1.cells[0].state.SSP, 0.92f, kShare);
    EXPECT_NEAR(s1.cells[0].interflow, 1, kMm);
    EXPECT_NEAR(s1.cells[0].percolation, 0.812640f, kMm);
    EXPECT_NEAR(s1.cells[0].recharge, 0.162528f, kMm);
    EXPECT_NEAR(s1.cells[1].SD, 52, kMm);
    EXPECT_NEAR(s1.cells[1].state.SB, 0.606667f, kShare);
    EXPECT_NEAR(s1.cells[1].state.SUZ, 1.823273f, kMm);
    EXPECT_NEAR(s1.cells[1].state.SIF, 2, kMm);
    EXPECT_NEAR(s1.cells[1].state.SSP, -1.08f, kShare);
    EXPECT_NEAR(s1.zone.QI, 0.75f, kMm);
    EXPECT_NEAR(s1.zone.QV, 0.335706f, kMm);
    EXPECT_NEAR(s1.zone.QB, 0.359463f, kMm);
    EXPECT_NEAR(s1.zone.QBBin, 0.0936502f, kMm);
    EXPECT_NEAR(s1.zone.state.QBB, 0.254356f, kMm);
    EXPECT_NEAR(s1.zone.state.QD, 0, kMm);
    EXPECT_NEAR(s1.zone.state.SDmean, 41.710741f, kMm);
    EXPECT_NEAR(s1.zone.runoff, 1.363819f, kMm);

    // Step 2: the snow share 1.2 of cell A joins 1.65 of interflow storage
    // spilling over SHmax and the excess 0.5.
    TwoCellZone::StepOutput s2 = z.Step(kSteps[1]);
    EXPECT_NEAR(s2.cells[0].SD, 6.375080f, kMm);
    EXPECT_NEAR(s2.cells[0].waterInput, 1.8f, kMm);
    EXPECT_NEAR(s2.cells[0].directRunoff, 3.349952f, kMm);
    EXPECT_NEAR(s2.cells[0].state.SIF, 4.5f, kMm);
    EXPECT_NEAR(s2.cells[0].state.SUZ, 0, kMm);
    EXPECT_NEAR(s2.cells[0].state.SSP, 0.885785f, kShare);
    EXPECT_NEAR(s2.cells[1].directRunoff, 1.2f, kMm);
    EXPECT_NEAR(s2.cells[1].state.SB, 0.639333f, kShare);
    EXPECT_NEAR(s2.cells[1].state.SUZ, 1.652490f, kMm);
    EXPECT_NEAR(s2.zone.QDd, 1.737488f, kMm);
    EXPECT_NEAR(s2.zone.state.QD, 0.683648f, kMm);
    EXPECT_NEAR(s2.zone.QI, 0.6875f, kMm);
    EXPECT_NEAR(s2.zone.QB, 0.347372f, kMm);
    EXPECT_NEAR(s2.zone.state.QBB, 0.219161f, kMm);
    EXPECT_NEAR(s2.zone.state.SDmean, 42.097590f, kMm);
    EXPECT_NEAR(s2.zone.runoff, 1.937682f, kMm);

    TwoCellZone::StepOutput s3 = z.Step(kSteps[2]);
    EXPECT_NEAR(s3.cells[0].state.SB, 0.999238f, kShare);
    EXPECT_NEAR(s3.cells[0].state.SIF, 3.09375f, kMm);
    EXPECT_NEAR(s3.cells[0].state.peakflow, 3.349952f, kMm);
    EXPECT_NEAR(s3.cells[1].state.SB, 0.631937f, kShare);
    EXPECT_NEAR(s3.cells[1].state.SUZ, 1.483023f, kMm);
    EXPECT_NEAR(s3.cells[1].state.SIF, 0.839844f, kMm);
    EXPECT_NEAR(s3.zone.state.QD, 0.414654f, kMm);
    EXPECT_NEAR(s3.zone.QI, 0.467773f, kMm);
    EXPECT_NEAR(s3.zone.QB, 0.344695f, kMm);
    EXPECT_NEAR(s3.zone.state.QBB, 0.191612f, kMm);
    EXPECT_NEAR(s3.zone.state.SDmean, 42.546997f, kMm);
    EXPECT_NEAR(s3.zone.runoff, 1.418734f, kMm);

    // Input = storage change + runoff formed + evaporation, step by step.
    for (const TwoCellZone::StepOutput* s : {&s1, &s2, &s3})
        EXPECT_NEAR(s->balanceIn, s->balanceOut, 1e-4);
    EXPECT_NEAR(s1.balanceIn, 6, 1e-9);
    EXPECT_NEAR(s2.balanceIn, 3.125, 1e-9);
}

TEST(SoilZone, ZeroCapacityCellPassesWaterOnAndTheBalanceCloses) {
    // Cell A as a plain cell (term 20, nFK 100), cell B without capacity
    // (term -20, nFK 0, SB 0.4 in the grid), weights 1.
    TwoCellZone z = BaseZone();
    z.cells[0] = {
        .topographicTerm = 20, .rootDepth = 0.5f, .drainablePorosity = 0.2f, .nFK = 100, .Ks = 2};
    z.cells[1] = {
        .topographicTerm = -20, .rootDepth = 0.25f, .drainablePorosity = 0.2f, .nFK = 0, .Ks = 1};
    z.states[0] = {.SB = 0.95f, .SBold = 0.95f, .SUZ = 0, .SIF = 4, .SBia = 0.4f, .nFKia = 5};
    z.states[1] = {.SB = 0.4f, .SBold = 0.4f, .SUZ = 0, .SIF = 4, .SBia = 1, .nFKia = 0};
    TwoCellZone::StepInput steps[3] = {kSteps[0], kSteps[1], kSteps[2]};
    for (auto& s : steps) s.evaporation[1] = 0;  // nothing is transpired from it

    // Step 1, cell B: SD = 40 + 20 = 60 > 25: SSP = 1 - 60/25 = -1.4, no
    // exchange. Reinfiltration: deficit 0, nothing. Input 6: 2 mm past the
    // root zone and 4 mm overflowing the full one: SUZ 6; SB 1. qi = 1,
    // SIF 3; p = 0.5 exp(-1.2) = 0.150597, SUZ 5.849403; recharge 0.0602388.
    TwoCellZone::StepOutput s1 = z.Step(steps[0]);
    const SoilCellResult& b = s1.cells[1];
    EXPECT_NEAR(b.SD, 60, kMm);
    EXPECT_EQ(b.state.SB, 1);
    EXPECT_EQ(b.state.SBold, 1);
    EXPECT_NEAR(b.state.SSP, -1.4f, kShare);
    EXPECT_NEAR(b.state.SUZ, 5.849403f, kMm);
    EXPECT_NEAR(b.state.SIF, 3, kMm);
    EXPECT_NEAR(b.interflow, 1, kMm);
    EXPECT_NEAR(b.percolation, 0.150597f, kMm);
    EXPECT_NEAR(b.recharge, 0.0602388f, kMm);
    EXPECT_NEAR(s1.zone.state.SDmean, 42.672640f, kMm);

    TwoCellZone::StepOutput s2 = z.Step(steps[1]);
    TwoCellZone::StepOutput s3 = z.Step(steps[2]);
    EXPECT_NEAR(s3.cells[1].state.SUZ, 7.364665f, kMm);
    EXPECT_NEAR(s3.zone.state.SDmean, 43.231889f, kMm);
    EXPECT_NEAR(s3.zone.runoff, 1.313487f, kMm);
    for (const TwoCellZone::StepOutput* s : {&s1, &s2, &s3}) {
        EXPECT_EQ(s->cells[1].state.SB, 1);
        EXPECT_TRUE(std::isfinite(s->zone.state.SDmean));
        EXPECT_TRUE(std::isfinite(s->zone.runoff));
        EXPECT_NEAR(s->balanceIn, s->balanceOut, 1e-4);
    }
}

}  // namespace
