#include <gtest/gtest.h>
#include <omp.h>

#include <new>
#include <stdexcept>
#include <vector>

#include "framework/rowloop.h"

namespace {

struct Work {
    std::vector<int> scratch;
};

// Sets the thread count for one test and gives the earlier one back.
struct Threads {
    int before = omp_get_max_threads();
    explicit Threads(int n) { omp_set_num_threads(n); }
    ~Threads() { omp_set_num_threads(before); }
};

// Every row is visited once, each with a workspace its thread prepared.
TEST(RowLoop, EveryRowOnceWithAPreparedWorkspace) {
    const int rows = 97;
    std::vector<int> visits(rows + 1, 0);
    std::vector<int> sizes(rows + 1, 0);
    ParallelError error;
    Threads threads(4);
    ForRowsInParallel<Work>(
        rows, error, [](Work& w) { w.scratch.resize(3); },
        [&](int r, Work& w) {
            visits[std::size_t(r)] += 1;
            sizes[std::size_t(r)] = static_cast<int>(w.scratch.size());
        });
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(visits[0], 0);
    for (int r = 1; r <= rows; ++r) {
        EXPECT_EQ(visits[std::size_t(r)], 1) << r;
        EXPECT_EQ(sizes[std::size_t(r)], 3) << r;
    }
}

// What a row raises is kept for after the loop: an error code as it is, a
// memory failure as 1, anything else as 103; a workspace that cannot be made
// is 1 and its thread computes no row.
TEST(RowLoop, FailuresAreRecordedWithTheirCodes) {
    struct Case {
        const char* name;
        int expected;
        bool failPrepare;
        int thrown;  // 0: ErrorCode 41, 1: bad_alloc, 2: runtime_error
    };
    const Case cases[] = {{"error code", 41, false, 0},
                          {"memory", 1, false, 1},
                          {"other", 103, false, 2},
                          {"workspace", 1, true, 0}};
    Threads threads(1);
    for (const Case& c : cases) {
        ParallelError error;
        int computed = 0;
        ForRowsInParallel<Work>(
            5, error,
            [&](Work&) {
                if (c.failPrepare) throw std::bad_alloc();
            },
            [&](int r, Work&) {
                ++computed;
                if (r != 3) return;
                if (c.thrown == 0) RaiseError(41);
                if (c.thrown == 1) throw std::bad_alloc();
                throw std::runtime_error("row 3");
            });
        EXPECT_EQ(error.code, c.expected) << c.name;
        EXPECT_EQ(computed, c.failPrepare ? 0 : 5) << c.name;
    }
}

}  // namespace
