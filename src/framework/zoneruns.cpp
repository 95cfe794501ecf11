/*
 * Finds the stretches of equal zone in two parallel passes over the rows: the first counts them, a
 * running sum turns the counts into row offsets, and the second stores the runs in the slots so
 * reserved. Both passes walk a row with the same function, so counts and slots agree.
 */
#include "framework/zoneruns.h"

namespace {

// The zone-table position of a basin cell, -1 for a cell that is none.
int PositionOf(const ZoneRunGrid& g, const float* zone, const float* region, int c) {
    const float v = zone[c];
    if (v == g.nodata || (region != nullptr && region[c] != g.region)) return -1;
    // Tested before the cast, since converting a float outside the int range is undefined; NaN
    // fails the test too. Truncation takes -0.5 to code 0, hence the open bound at -1.
    if (!(v > -1.0f && v < static_cast<float>(g.maxZoneCode) + 1.0f)) return -1;
    return g.zoneIndex[static_cast<int>(v)];
}

// Calls run(first, last, zone) for every run of row r, west to east.
template <typename Run>
void ForRunsOfRow(const ZoneRunGrid& g, int r, Run run) {
    const RowRange range = GridRowRange(g.rowRanges, g.ncols, r);
    const float* zone = g.zones[r];
    const float* region = g.regions != nullptr ? g.regions[r] : nullptr;
    int first = 0;
    int position = -1;
    for (int c = range.first; c <= range.last; ++c) {
        const int p = PositionOf(g, zone, region, c);
        if (p == position) continue;
        if (position >= 0) run(first, c - 1, position);
        first = c;
        position = p;
    }
    if (position >= 0) run(first, range.last, position);
}

}  // namespace

void ZoneRunTable::Build(const ZoneRunGrid& g) {
    Clear();
    if (g.zones == nullptr || g.zoneIndex == nullptr || g.nrows < 1) return;
    const std::size_t rows = static_cast<std::size_t>(g.nrows);
    rowBegin_.assign(rows + 2, 0);
#pragma omp parallel for schedule(runtime)
    for (int r = 1; r <= g.nrows; ++r) {
        std::size_t count = 0;
        ForRunsOfRow(g, r, [&](int, int, int) { ++count; });
        // Stored one position up, so that the running sum leaves each row's start at its own
        // index: counts 2, 0, 3 give 0, 0, 2, 2, 5, and row 3 owns slots 2 to 4.
        rowBegin_[static_cast<std::size_t>(r) + 1] = count;
    }
    for (std::size_t r = 1; r <= rows + 1; ++r) rowBegin_[r] += rowBegin_[r - 1];
    runs_.assign(rowBegin_[rows + 1], ZoneRunColumns{});
#pragma omp parallel for schedule(runtime)
    for (int r = 1; r <= g.nrows; ++r) {
        std::size_t i = rowBegin_[static_cast<std::size_t>(r)];
        ForRunsOfRow(g, r, [&](int first, int last, int zone) {
            runs_[i++] = ZoneRunColumns{first, last, zone};
        });
    }
}

void ZoneRunTable::Clear() {
    std::vector<std::size_t>().swap(rowBegin_);
    std::vector<ZoneRunColumns>().swap(runs_);
}
