// Pairing of internal inflows with internal abstractions.
#include <gtest/gtest.h>

#include <vector>

#include "routing/inflowlinks.h"

using namespace routing;

// Inflow ZL 2 in the description of subbasin 7, abstraction AL 2 in that of
// subbasin 4: linked; abstraction AL 1 of subbasin 4 feeds inflow ZL 1 of
// subbasin 9.
TEST(InternalLinks, EachAbstractionFeedsTheInflowOfItsNumber) {
    const std::vector<InternalElements> d = {
        {4, {}, {1, 2}},
        {7, {2}, {}},
        {9, {1}, {}},
    };
    const InternalLinks links = LinkInternalElements(d);
    EXPECT_EQ(links.fault.code, 0);
    EXPECT_EQ(links.target[0], (std::vector<int>{3, 2}));
}

TEST(InternalLinks, FaultsAreNamed) {
    struct Case {
        const char* what;
        std::vector<InternalElements> d;
        InternalLinkFault fault;
    };
    const Case cases[] = {
        // two abstractions numbered 2 for one inflow ZL 2: at the second
        {"second abstraction", {{4, {}, {2}}, {7, {2}, {}}, {5, {}, {2}}}, {300, 2, 3, 2}},
        // the abstraction belongs to the inflow's own subbasin
        {"same subbasin", {{7, {2}, {2}}}, {301, 1, 1, 2}},
        {"same subbasin, two descriptions", {{7, {2}, {}}, {7, {}, {2}}}, {301, 1, 2, 2}},
        // an internal inflow without abstraction
        {"inflow alone", {{4, {}, {1}}, {7, {1, 2}, {}}}, {302, 2, 2, 2}},
        // an internal abstraction without inflow
        {"abstraction alone", {{4, {}, {1, 3}}, {7, {1}, {}}}, {303, 1, 1, 3}},
    };
    for (const Case& c : cases) {
        const InternalLinkFault f = LinkInternalElements(c.d).fault;
        EXPECT_EQ(f.code, c.fault.code) << c.what;
        EXPECT_EQ(f.inflowDescription, c.fault.inflowDescription) << c.what;
        EXPECT_EQ(f.abstractionDescription, c.fault.abstractionDescription) << c.what;
        EXPECT_EQ(f.number, c.fault.number) << c.what;
    }
    EXPECT_EQ(LinkInternalElements({}).fault.code, 0);
}
