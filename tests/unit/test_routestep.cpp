// One routing step of a description, against hand computation: steady
// inflows give their steady outflow, a pulse travels with the translation
// of the table and recedes from the storages, summed tributaries and
// inflows are weighted by their areas, observed inflows replace simulated
// ones, and tracers keep their concentration without a half-life.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "routing/routingdesc.h"
#include "routing_fixture.h"

using namespace routingtest;

namespace {

// e^-1: the recession factor of a storage constant of 1 h.
constexpr float kX = 0.36787944f;

// Subbasins 3 (share 0.4) and 5 (share 0.6); the description of 5 with the
// tributary 3 on the channel of the fixture. Shares after the area check:
// 0.6 for the local runoff, 0.4 for the tributary.
struct TwoSubbasins {
    Basin basin{{3, 5}, {0.4f, 0.6f}};
    int status = -1;
    routingclass d;
    SharedArrays arrays{3, 4};

    explicit TwoSubbasins(const Channel& c = Channel{}, int observedMode = 0)
        : d(status, basin.out, basin.Settings(5, 1, 0, 0, 0)) {
        Channel channel = c;
        channel.observedMode = observedMode;
        Add(d, 1, 3, channel);
        d.CheckAreas();
    }
    void Start(float tributary, float local, bool withRing = false) {
        arrays.flowData[0][1] = tributary;
        arrays.flowData[0][2] = local;
        arrays.Link(d, withRing);
        arrays.FlowToSubsteps();
        d.InitDelayBuffers();
    }
    // One step with the given sub-step series of the tributary and the
    // local runoff.
    void Step(const std::vector<float>& tributary, const std::vector<float>& local) {
        for (int s = 1; s <= 4; ++s) {
            arrays.Substep(s, 1) = tributary[At(s - 1)];
            arrays.Substep(s, 2) = local[At(s - 1)];
        }
        d.RouteTimeStep(2000, 1, 1, 0);
    }
    float Routed() const { return arrays.flowData[0][2]; }
};

}  // namespace

TEST(RouteStep, TableOfTheFixtureChannel) {
    TwoSubbasins t;
    ASSERT_EQ(t.status, 0);
    const WqTable& w = t.d.wqtab[1];
    EXPECT_FLOAT_EQ(w.subChannels, 1);
    EXPECT_EQ(w.delta[1], 2);
    EXPECT_EQ(w.delta[2], 2);
    EXPECT_FLOAT_EQ(w.floodShare[1], 0);
    EXPECT_FLOAT_EQ(t.d.rowShare[0], 0.6f);
    EXPECT_FLOAT_EQ(t.d.rowShare[1], 0.4f);
}

// 2 mm from the tributary and 1 mm of local runoff in every step: the
// storages start at equilibrium and the outflow stays 0.6 * 1 + 0.4 * 2 =
// 1.4 mm per step over the catchment, in every sub-step too; nothing is
// booked in transit.
TEST(RouteStep, SteadyInflowGivesTheSteadyOutflow) {
    TwoSubbasins t;
    t.Start(2, 1);
    for (int step = 1; step <= 5; ++step) {
        t.Step({2, 2, 2, 2}, {1, 1, 1, 1});
        EXPECT_NEAR(t.Routed(), 1.4f, 1e-6) << step;
    }
    for (int s = 1; s <= 4; ++s) EXPECT_NEAR(t.arrays.Substep(s, 2), 1.4f, 1e-6) << s;
    EXPECT_FLOAT_EQ(t.d.wqtab[1].transit[0][1], 0);
}

// 8 mm in sub-step 3 of the first step, nothing else: the translation of 2
// sub-steps carries it to sub-step 1 of the second step; the storage (k =
// 1 h) lets out 8 (1 - e^-1) = 5.0569645 there, and in every later step
// e^-1 times that of the step before in the same sub-step. The routed
// outflow is 0.4 of it, the mean over the 4 sub-steps 0.1 of it; all of
// the pulse, 0.4 * 8 / 4 = 0.8 mm, leaves in the end.
TEST(RouteStep, PulseTravelsWithTheTranslationAndRecedesFromTheStorage) {
    TwoSubbasins t;
    t.Start(0, 0);
    t.Step({0, 0, 8, 0}, {0, 0, 0, 0});
    EXPECT_FLOAT_EQ(t.Routed(), 0);
    double total = 0;
    float leaving = 8 * (1 - kX);
    for (int step = 2; step <= 40; ++step) {
        t.Step({0, 0, 0, 0}, {0, 0, 0, 0});
        if (step <= 4) {
            EXPECT_NEAR(t.arrays.Substep(1, 2), 0.4f * leaving, 1e-6) << step;
            for (int s = 2; s <= 4; ++s) EXPECT_FLOAT_EQ(t.arrays.Substep(s, 2), 0) << step;
            EXPECT_NEAR(t.Routed(), 0.1f * leaving, 1e-6) << step;
        }
        leaving *= kX;
        total += t.Routed();
    }
    EXPECT_NEAR(total, 0.8, 1e-6);
}

// The same pulse in sub-step 1 leaves in sub-step 3 of the same step.
TEST(RouteStep, TranslationWithinTheStep) {
    TwoSubbasins t;
    t.Start(0, 0);
    t.Step({8, 0, 0, 0}, {0, 0, 0, 0});
    EXPECT_NEAR(t.arrays.Substep(3, 2), 0.4f * 8 * (1 - kX), 1e-6);
    EXPECT_FLOAT_EQ(t.arrays.Substep(1, 2), 0);
    EXPECT_FLOAT_EQ(t.arrays.Substep(2, 2), 0);
    EXPECT_FLOAT_EQ(t.arrays.Substep(4, 2), 0);
}

// Without channel rows the description passes its local runoff on, times
// its share over the catchment (1 here) and its area factor.
TEST(RouteStep, LocalRunoffOnly) {
    for (float factor : {1.0f, 2.0f}) {
        Basin b{{3, 5}, {0.4f, 0.6f}};
        int status = -1;
        routingclass d(status, b.out, b.Settings(5, 0, 0, 0, 0, 60 * factor, factor));
        ASSERT_EQ(status, 0);
        d.CheckAreas();
        SharedArrays a{3, 4};
        a.flowData[0][2] = 1.5f;
        a.Link(d);
        a.FlowToSubsteps();
        d.InitDelayBuffers();
        d.RouteTimeStep(2000, 1, 1, 0);
        EXPECT_NEAR(a.flowData[0][2], 1.5f * factor, 1e-6) << factor;
    }
}

// Subbasins 3 (0.2), 5 (0.3) and 9 (0.5); 9 is routed with SUMTRIB 3 & 5.
// With 2 mm from 3 and 4 mm from 5 the channel carries their mean
// weighted by the shares, (0.2 * 2 + 0.3 * 4) / 0.5 = 3.2 mm over their 0.5
// of the catchment: 1.6 mm over the whole, and the local 1 mm over 0.5:
// 2.1 mm, the water of all three (0.4 + 1.2 + 0.5). The channel starts
// filled with the first subbasin's 2 mm (the warm-up of the routing model
// fills it with the mean); with storages that pass on at once (k = 0.01 h)
// the translation of 2 of the 4 sub-steps has brought the mean through
// from the second step on.
TEST(RouteStep, SummedTributariesAreWeightedByTheirShares) {
    Basin b{{3, 5, 9}, {0.2f, 0.3f, 0.5f}};
    int status = -1;
    routingclass d(status, b.out, b.Settings(9, 0, 1, 1, 0));
    ASSERT_EQ(status, 0);
    Channel quick;
    quick.kMain = quick.kFlood = 0.01f;
    Add(d, 1, 3, quick, {1, 5});
    d.CheckAreas();
    SharedArrays a{4, 4};
    a.flowData[0][1] = 2;
    a.flowData[0][2] = 4;
    a.flowData[0][3] = 1;
    a.Link(d);
    a.FlowToSubsteps();
    d.InitDelayBuffers();
    for (int step = 1; step <= 3; ++step) {
        a.flowData[0][3] = 1;  // the local runoff, as the routing model resets it
        a.FlowToSubsteps();
        d.RouteTimeStep(2000, 1, 1, step);
        // Step 1: sub-steps 1 and 2 still carry 2 mm, not 3.2: 0.5 * 1.2 * 2 / 4 less.
        EXPECT_NEAR(a.flowData[0][3], step == 1 ? 2.1f - 0.5f * 1.2f * 2 / 4 : 2.1f, 2e-6) << step;
    }
}

// A constant inflow of 1.5 m^3/s through a channel of 10 km^2 into the
// description of subbasin 5 (60 km^2): 1.5 * 0.06 * 60 / 10 = 0.54 mm over
// 10 km^2, 0.09 mm over the 60 km^2, added to 1 mm of local runoff.
TEST(RouteStep, ConstantInflowIsAddedOverItsArea) {
    Basin b{{3, 5}, {0.4f, 0.6f}};
    int status = -1;
    routingclass d(status, b.out, b.Settings(5, 0, 0, 0, 1, 60));
    ASSERT_EQ(status, 0);
    d.SetInflowMode(1, 1, routingclass::kInflowConstant, "", 0, 1.5f, 0, 2000, 1, 1, 0);
    Channel c;
    c.area = 10;
    Add(d, 1, 1, c);
    d.CheckAreas();
    SharedArrays a{4, 4};
    a.flowData[0][2] = 1;
    a.Link(d);
    EXPECT_NEAR(a.flowData[0][3], 0.54f, 1e-6);
    a.FlowToSubsteps();
    d.InitDelayBuffers();
    for (int step = 1; step <= 3; ++step) {
        a.flowData[0][2] = 1;
        a.FlowToSubsteps();
        d.RouteTimeStep(2000, 1, 1, step);
        EXPECT_NEAR(a.flowData[0][2], 1.09f, 1e-6) << step;
    }
    EXPECT_EQ(b.out.str().find("area in contr.file"), std::string::npos);
}

// With observed inflows the tributary enters with the observation of the
// step (ring row 10, 3 mm) instead of its simulated 2 mm: 0.6 + 0.4 * 3 =
// 1.8 mm; a missing observation (below 0) leaves the simulated inflow:
// 1.4 mm. The storages pass on at once (k = 0.01 h).
TEST(RouteStep, ObservedInflowReplacesTheSimulatedOneUnlessMissing) {
    Channel quick;
    quick.kMain = quick.kFlood = 0.01f;
    for (float observed : {3.0f, -9999.0f, -1.0f}) {
        TwoSubbasins t(quick, 1);
        t.arrays.observedColumn[1] = 1;
        t.arrays.ring[10][1] = observed;
        t.Start(2, 1, true);
        for (int step = 1; step <= 3; ++step) t.Step({2, 2, 2, 2}, {1, 1, 1, 1});
        EXPECT_NEAR(t.Routed(), observed >= 0 ? 1.8f : 1.4f, 1e-6) << observed;
    }
}

// A tracer of concentration 5 in the tributary and in the local runoff
// keeps 5 in the routed outflow; without a half-life its decay factor is
// 1, so it does not vanish in the translation.
TEST(RouteStep, TracerWithoutHalfLifeKeepsItsConcentration) {
    Basin b{{3, 5}, {0.4f, 0.6f}};
    b.tracers[1].half_time = -9999;
    int status = -1;
    routingclass d(status, b.out, b.Settings(5, 1, 0, 0, 0, 100, 1, 1));
    ASSERT_EQ(status, 0);
    Add(d, 1, 3);
    d.CheckAreas();
    SharedArrays a{3, 4, 1};
    a.flowData[0][1] = 2;
    a.flowData[0][2] = 1;
    a.flowData[1][1] = 5;
    a.flowData[1][2] = 5;
    a.Link(d);
    a.FlowToSubsteps();
    d.InitDelayBuffers();
    for (int step = 1; step <= 4; ++step) {
        a.flowData[0][2] = 1;
        a.flowData[1][2] = 5;
        a.FlowToSubsteps();
        d.RouteTimeStep(2000, 1, 1, step);
        EXPECT_NEAR(a.flowData[0][2], 1.4f, 1e-6) << step;
        EXPECT_NEAR(a.flowData[1][2], 5.0f, 1e-5) << step;
    }
}

TEST(RouteStep, LargestSubstepInflow) {
    Basin b{{3, 5}, {0.4f, 0.6f}};
    int status = -1;
    routingclass d(status, b.out, b.Settings(5, 0, 0, 0, 0));
    const float series[] = {99, 1, 7, 3, 2};
    EXPECT_FLOAT_EQ(d.MaxSubstepInflow(series), 7);
    b.subIntervals = 1;
    routingclass one(status, b.out, b.Settings(5, 0, 0, 0, 0));
    EXPECT_FLOAT_EQ(one.MaxSubstepInflow(series), 1);
}
