#pragma once
// Pairing of the internal inflows ("ZL n = intern") with the internal
// abstractions ("AL n" of mode "intern" or "intern_with_rule") of a basin:
// every internal inflow receives the water of exactly one internal
// abstraction with its number, which lies in the description of another
// subbasin, and every internal abstraction delivers to an internal inflow.
//
// A pure function over the numbers; the routing model reports its result.
#include <vector>

namespace routing {

// The internal elements of one routing description, in entry order.
struct InternalElements {
    int subbasinCode = 0;
    std::vector<int> inflows;       // numbers of the internal inflows
    std::vector<int> abstractions;  // numbers of the internal abstractions
};

// The first pairing fault found, or code 0.
//  300: abstraction `number` of description `abstractionDescription` would
//       feed inflow `number`, which an earlier abstraction already feeds;
//  301: the abstraction of description `abstractionDescription` and the
//       inflow of description `inflowDescription` belong to one subbasin;
//  302: inflow `number` of description `inflowDescription` has no
//       abstraction;
//  303: abstraction `number` of description `abstractionDescription` feeds
//       no inflow.
// Descriptions are numbered from 1 in the order given.
struct InternalLinkFault {
    int code = 0;
    int inflowDescription = 0;
    int abstractionDescription = 0;
    int number = 0;
};

struct InternalLinks {
    // target[e - 1][l]: the description (from 1) whose inflow abstraction l
    // of description e feeds.
    std::vector<std::vector<int>> target;
    InternalLinkFault fault;
};

// Visits the internal inflows description by description in entry order
// and, for each, the internal abstractions of all descriptions with its
// number in order; stops at the first fault.
InternalLinks LinkInternalElements(const std::vector<InternalElements>& descriptions);

}  // namespace routing
