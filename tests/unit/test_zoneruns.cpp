// The zone runs of a zone grid and the zone sums a step takes over them.
#include <gtest/gtest.h>
#include <omp.h>

#include <cstring>
#include <random>
#include <vector>

#include "framework/zoneruns.h"
#include "grid_fixture.h"

namespace {

constexpr float N = gridtest::kNodata;
using gridtest::Matrix;
using gridtest::Rows;

struct ExpectedRun {
    int first, last, zone;
};

std::vector<ExpectedRun> RunsOfRow(const ZoneRunTable& t, int r) {
    std::vector<ExpectedRun> runs;
    for (std::size_t i = t.RowBegin(r); i < t.RowEnd(r); ++i)
        runs.push_back({t.Runs()[i].first, t.Runs()[i].last, t.Runs()[i].zone});
    return runs;
}

bool Valid(float v) { return v != N; }

}  // namespace

// Codes 1 -> position 1, 2 -> position 2; code 9 lies above the largest
// zone code; region 5 is the object's.
TEST(ZoneRunTable, RunsOfBasinCellsThatShareAZone) {
    const Rows zones{{N, 1, 1, N, 1, 2, 2, 1},  // a hole splits a run of zone 1
                     {1, 9, 1, 2, 2, 2, 2, N},  // a code outside the zone set is no cell
                     {N, N, N, N, N, N, N, N},  // no basin cell
                     {2, 2, 2, 1, 1, 1, 2, 2}};
    const Rows regions{{5, 5, 5, 5, 5, 5, 5, 5},
                       {5, 5, 5, 5, 5, 5, 5, 5},
                       {5, 5, 5, 5, 5, 5, 5, 5},
                       {5, 5, 4, 5, 5, 5, 5, 5}};  // (4,3) lies in another region
    Matrix z(zones), g(regions);
    const std::vector<RowRange> ranges = gridtest::RowRangesOf(zones);
    const int zoneIndex[] = {0, 1, 2};
    for (int threads : {1, 4}) {
        ZoneRunTable t;
        ZoneRunGrid grid;
        grid.zones = z.data();
        grid.rowRanges = ranges.data();
        grid.nrows = 4;
        grid.ncols = 8;
        grid.nodata = N;
        grid.zoneIndex = zoneIndex;
        grid.maxZoneCode = 2;
        grid.regions = g.data();
        grid.region = 5;
        omp_set_num_threads(threads);
        t.Build(grid);
        omp_set_num_threads(4);
        ASSERT_TRUE(t.Built());
        auto expect = [&](int r, const std::vector<ExpectedRun>& want) {
            const std::vector<ExpectedRun> got = RunsOfRow(t, r);
            ASSERT_EQ(got.size(), want.size()) << "row " << r;
            for (std::size_t i = 0; i < want.size(); ++i) {
                EXPECT_EQ(got[i].first, want[i].first) << "row " << r << " run " << i;
                EXPECT_EQ(got[i].last, want[i].last) << "row " << r << " run " << i;
                EXPECT_EQ(got[i].zone, want[i].zone) << "row " << r << " run " << i;
            }
        };
        expect(1, {{2, 3, 1}, {5, 5, 1}, {6, 7, 2}, {8, 8, 1}});
        expect(2, {{1, 1, 1}, {3, 3, 1}, {4, 7, 2}});
        expect(3, {});
        expect(4, {{1, 2, 2}, {4, 6, 1}, {7, 8, 2}});
        EXPECT_EQ(t.Size(), 10u);
    }
}

// Hand-worked sums of one row: cell count n, weight sum and weighted sum
// per sum, in order.
TEST(SumRowRuns, SumsOfTheCountedCellsRunByRun) {
    struct Sum {
        int zone;
        double n, rel, sx;
    };
    struct Case {
        const char* what;
        std::vector<ZoneRunColumns> runs;
        std::vector<float> values;   // columns 1.. (index 0 unused)
        std::vector<float> weights;  // empty: none
        std::vector<Sum> sums;
    } cases[] = {
        {"one run, no weights", {{1, 3, 1}}, {0, 1, 2, 3}, {}, {{1, 3, 3, 6}}},
        // Weights 0.5, nodata (counts as 1) and 2: 0.5 + 1 + 2; 0.5*2 + 4 + 2*1.
        {"weights", {{1, 3, 1}}, {0, 2, 4, 1}, {0, 0.5f, N, 2}, {{1, 3, 3.5, 7}}},
        // Two runs of zone 1 with a hole between them add into one sum.
        {"runs of one zone", {{1, 2, 1}, {4, 5, 1}}, {0, 1, 2, N, 3, 4}, {}, {{1, 4, 4, 10}}},
        // Zone 2 without a counted cell: zone 1 goes on in the same sum.
        {"a zone without values between",
         {{1, 2, 1}, {3, 4, 2}, {5, 5, 1}},
         {0, 1, 2, N, N, 5},
         {},
         {{1, 3, 3, 8}}},
        {"three zones",
         {{1, 1, 1}, {2, 3, 2}, {4, 4, 1}},
         {0, 1, 2, 3, 4},
         {},
         {{1, 1, 1, 1}, {2, 2, 2, 5}, {1, 1, 1, 4}}},
        // The sum begins at the run's first counted cell.
        {"leading cells without values", {{1, 3, 2}}, {0, N, N, 5}, {}, {{2, 1, 1, 5}}},
        {"no counted cell", {{1, 2, 1}, {3, 3, 2}}, {0, N, N, N}, {}, {}},
    };
    std::vector<ZoneRun> out{ZoneRun{7, ZoneSums{1, 2, 3}}};  // emptied first
    for (const Case& c : cases) {
        SumRowRuns(c.runs.data(), c.runs.size(), c.values.data(),
                   c.weights.empty() ? nullptr : c.weights.data(), -9999.0f, Valid, out);
        const std::size_t used = out.size();
        ASSERT_EQ(used, c.sums.size()) << c.what;
        for (std::size_t i = 0; i < used; ++i) {
            EXPECT_EQ(out[i].zone, c.sums[i].zone) << c.what << " " << i;
            EXPECT_EQ(out[i].sums.n, c.sums[i].n) << c.what << " " << i;
            EXPECT_DOUBLE_EQ(out[i].sums.RelCellSum, c.sums[i].rel) << c.what << " " << i;
            EXPECT_DOUBLE_EQ(out[i].sums.sx, c.sums[i].sx) << c.what << " " << i;
        }
    }
}

// Over a grid of many zones, holes and cells without values the sums of
// every row are bit for bit those of the cell-by-cell pass (AddToZoneRuns
// for every counted cell), so the tables' totals added in row order are too.
TEST(SumRowRuns, TheSameBitsAsACellByCellPass) {
    const int nrows = 50, ncols = 90;
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> zoneOf(0, 3), hole(0, 9);
    std::uniform_real_distribution<float> value(-50, 150), weight(0.1f, 3);
    Rows zones(nrows, std::vector<float>(ncols, N));
    Matrix values(nrows, ncols), weights(nrows, ncols);
    for (int r = 0; r < nrows; ++r) {
        int zone = zoneOf(rng);
        for (int c = 0; c < ncols; ++c) {
            if (hole(rng) == 0) zone = zoneOf(rng);
            zones[r][c] = hole(rng) == 0 ? N : static_cast<float>(zone);
            values.at(r + 1, c + 1) = hole(rng) == 0 ? N : value(rng);
            weights.at(r + 1, c + 1) = hole(rng) == 0 ? N : weight(rng);
        }
    }
    Matrix z(zones);
    const std::vector<RowRange> ranges = gridtest::RowRangesOf(zones);
    const int zoneIndex[] = {1, 2, 3, 4};
    ZoneRunGrid grid;
    grid.zones = z.data();
    grid.rowRanges = ranges.data();
    grid.nrows = nrows;
    grid.ncols = ncols;
    grid.nodata = N;
    grid.zoneIndex = zoneIndex;
    grid.maxZoneCode = 3;
    ZoneRunTable t;
    t.Build(grid);

    std::vector<std::vector<ZoneRun>> byRuns(nrows + 1), byCells(nrows + 1);
    for (int r = 1; r <= nrows; ++r) {
        SumRowRuns(t.Runs() + t.RowBegin(r), t.RowEnd(r) - t.RowBegin(r), values[r], weights[r],
                   -9999.0f, Valid, byRuns[std::size_t(r)]);
        for (int c = ranges[std::size_t(r)].first; c <= ranges[std::size_t(r)].last; ++c) {
            const float zc = z.at(r, c);
            const float v = values.at(r, c);
            if (zc == N || v == N) continue;
            const double w = weights.at(r, c) > -9999.0f ? weights.at(r, c) : 1.0f;
            AddToZoneRuns(byCells[std::size_t(r)], zoneIndex[static_cast<int>(zc)], w, v);
        }
        const std::vector<ZoneRun>& a = byRuns[std::size_t(r)];
        const std::vector<ZoneRun>& b = byCells[std::size_t(r)];
        ASSERT_EQ(a.size(), b.size()) << "row " << r;
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].zone, b[i].zone) << "row " << r << " sum " << i;
            EXPECT_EQ(std::memcmp(&a[i].sums, &b[i].sums, sizeof(ZoneSums)), 0)
                << "row " << r << " sum " << i;
        }
    }
    long counted = 0;
    for (const auto& row : byCells)
        for (const ZoneRun& run : row) counted += static_cast<long>(run.sums.n);
    EXPECT_GT(counted, 2500);
}
