// An internal abstraction with a cap reads the routed outflow of the
// description that receives its water: this step's when that description
// is routed before it, the previous step's when after it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "routing/routingdesc.h"
#include "routing_fixture.h"
#include "testutil.h"

using namespace routingtest;

namespace {

// Subbasin 3 (40 km^2) abstracts by the rule 0 -> 0, 1000 -> 1000 m^3/s
// with a cap of 20 m^3/s for the receiver 5 (60 km^2), which routes only
// its local runoff: r mm per hour is r x 60 x 16.6666667 / 60 = 16.6666667 r
// m^3/s. 6 mm in 3 are 66.67 m^3/s, far above the cap, so the abstraction
// is 20 m^3/s less the receiver's flow.
struct CappedPair {
    Basin basin{{3, 5}, {0.4f, 0.6f}};
    int status3 = -1, status5 = -1;
    RoutingDescriptionSettings s3 = WithAbstraction(basin.Settings(3, 0, 0, 0, 0, 40));
    routingclass source{status3, basin.out, s3};
    routingclass receiver{status5, basin.out, basin.Settings(5, 0, 0, 0, 0, 60)};
    SharedArrays arrays{4, 4};
    TempDir dir;

    static RoutingDescriptionSettings WithAbstraction(RoutingDescriptionSettings s) {
        s.alCount = 1;
        return s;
    }
    CappedPair() {
        source.SetAblaufModus(1, 1, " = intern_with_rule", 2000, 1, 1, 0);
        const std::string control = dir.write(
            "rules.ctl", "[abstraction_rule_abstraction_1]\n2\n0 0\n1000 1000\nTargetCap = 20\n");
        std::FILE* f = std::fopen(control.c_str(), "r");
        source.ReadAbstractionRules(f);
        std::fclose(f);
        source.CheckAreas();
        receiver.CheckAreas();
        source.SetElementAreas();
        source.abstractions[1].LinkTarget(&receiver.routedOutflowM3s);
        arrays.flowData[0][1] = 6;
        arrays.flowData[0][2] = 0.3f;  // 5 m^3/s before the first step
        arrays.Link(source);
        arrays.Link(receiver);
        source.InitDelayBuffers();
        receiver.InitDelayBuffers();
    }
    // One step with 6 mm in 3 and r mm in 5, the descriptions in the given
    // order; the abstraction in m^3/s that the inflow position receives.
    float Step(float r, bool receiverFirst) {
        arrays.flowData[0][1] = 6;
        arrays.flowData[0][2] = r;
        arrays.FlowToSubsteps();
        if (receiverFirst) receiver.RouteTimeStep(2000, 1, 1, 0);
        source.RouteTimeStep(2000, 1, 1, 0);
        if (!receiverFirst) receiver.RouteTimeStep(2000, 1, 1, 0);
        return arrays.flowData[0][3];
    }
};

}  // namespace

TEST(AbstractionElement, CapReadsTheReceiversOutflowOfThisStepWhenRoutedBefore) {
    CappedPair p;
    ASSERT_EQ(p.status3, 0) << p.basin.out.str();
    ASSERT_EQ(p.status5, 0) << p.basin.out.str();
    // 0.6 mm = 10 m^3/s, then 0.9 mm = 15 m^3/s in the receiver.
    EXPECT_NEAR(p.Step(0.6f, true), 10, 1e-3);
    EXPECT_NEAR(p.Step(0.9f, true), 5, 1e-3);
    // 3 keeps the rest: 6 mm less 5 m^3/s x 0.09 mm per m^3/s.
    EXPECT_NEAR(p.arrays.flowData[0][1], 6 - 0.45f, 1e-4);
}

TEST(AbstractionElement, CapReadsTheReceiversOutflowOfTheStepBeforeWhenRoutedAfter) {
    CappedPair p;
    ASSERT_EQ(p.status3, 0) << p.basin.out.str();
    EXPECT_NEAR(p.Step(0.6f, false), 15, 1e-3);  // 20 - 5 (the start)
    EXPECT_NEAR(p.Step(0.9f, false), 10, 1e-3);  // 20 - 10 (step 1)
}
