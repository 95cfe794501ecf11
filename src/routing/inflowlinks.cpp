/*
 * Matches each internal inflow to the abstraction that carries its number by scanning all
 * descriptions, then looks for abstractions left without an inflow. The first fault ends the work
 * and is returned with the targets filled so far.
 */
#include "routing/inflowlinks.h"

#include <cstddef>

namespace routing {

InternalLinks LinkInternalElements(const std::vector<InternalElements>& descriptions) {
    InternalLinks links;
    const std::size_t count = descriptions.size();
    links.target.resize(count);
    // Descriptions count from 1, so 0 stays free to mark an abstraction that no inflow has claimed
    // yet; the last loop relies on it.
    for (std::size_t e = 0; e < count; ++e)
        links.target[e].assign(descriptions[e].abstractions.size(), 0);
    auto fail = [&](int code, std::size_t d, std::size_t e, int number) {
        links.fault = {code, static_cast<int>(d) + 1, static_cast<int>(e) + 1, number};
        return links;
    };
    for (std::size_t d = 0; d < count; ++d) {
        for (const int n : descriptions[d].inflows) {
            bool linked = false;
            for (std::size_t e = 0; e < count; ++e) {
                const std::vector<int>& numbers = descriptions[e].abstractions;
                for (std::size_t l = 0; l < numbers.size(); ++l) {
                    if (numbers[l] != n) continue;
                    // Tested ahead of the subbasin check, so a second match reports 300 even when
                    // it lies in the inflow's own subbasin.
                    if (linked) return fail(300, d, e, n);
                    if (descriptions[e].subbasinCode == descriptions[d].subbasinCode)
                        return fail(301, d, e, n);
                    links.target[e][l] = static_cast<int>(d) + 1;
                    linked = true;
                }
            }
            if (!linked) return fail(302, d, d, n);
        }
    }
    for (std::size_t e = 0; e < count; ++e)
        for (std::size_t l = 0; l < links.target[e].size(); ++l)
            if (links.target[e][l] == 0) return fail(303, e, e, descriptions[e].abstractions[l]);
    return links;
}

}  // namespace routing
