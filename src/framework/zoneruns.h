#pragma once
// The zone runs of a zone grid: per row, the stretches of neighbouring basin
// cells that share a zone, found once when an object is built, so that the
// zone sums of a step take a stretch at a time instead of looking up the
// zone of every cell.
#include <cstddef>
#include <vector>

#include "framework/records.h"
#include "framework/statistics.h"

// Columns first..last of a row, every one a basin cell of zone-table
// position `zone`.
struct ZoneRunColumns {
    int first = 0;
    int last = -1;
    int zone = 0;
};

// What the runs are found on. A basin cell lies inside its row's range, its
// zone value differs from `nodata`, its zone code (the value truncated) lies
// in 0..maxZoneCode and, with a region grid, its region value equals `region`.
struct ZoneRunGrid {
    float** zones = nullptr;
    const RowRange* rowRanges = nullptr;  // none: every column
    int nrows = 0;
    int ncols = 0;
    float nodata = 0;
    const int* zoneIndex = nullptr;  // zone code -> zone-table position
    int maxZoneCode = -1;
    float** regions = nullptr;  // none: every cell is in the region
    float region = 0;
};

// The runs of every row, rows 1..nrows; run i of row r is Runs()[RowBegin(r) + i]
// for i below RowEnd(r) - RowBegin(r). Two runs of a row may follow each
// other with the same zone where cells that are no basin cells lie between.
class ZoneRunTable {
public:
    // Rows in parallel; the runs are the same at any thread count.
    void Build(const ZoneRunGrid& grid);
    void Clear();

    bool Built() const { return !rowBegin_.empty(); }
    std::size_t RowBegin(int row) const { return rowBegin_[static_cast<std::size_t>(row)]; }
    std::size_t RowEnd(int row) const { return rowBegin_[static_cast<std::size_t>(row) + 1]; }
    const ZoneRunColumns* Runs() const { return runs_.data(); }
    std::size_t Size() const { return runs_.size(); }

private:
    std::vector<std::size_t> rowBegin_;  // rows 0..nrows + 1
    std::vector<ZoneRunColumns> runs_;
};

// The zone sums of the cells of one row that count (`counts(value)`), the
// runs [runs, runs + count) taken in order, into `sums` (emptied first):
// the same sums as AddToZoneRuns cell by cell gives (each counted cell adds
// 1 to n, its weight w to RelCellSum and w * value to sx; a new sum begins
// at the first counted cell whose zone differs from the sum before it), w
// being weights[c] where it lies above weightNodata and 1 elsewhere or
// without weights. With room for `count` sums in `sums` nothing is allocated.
template <typename Counts>
void SumRowRuns(const ZoneRunColumns* runs, std::size_t count, const float* values,
                const float* weights, float weightNodata, Counts counts,
                std::vector<ZoneRun>& sums) {
    sums.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const ZoneRunColumns& run = runs[i];
        int c = run.first;
        if (sums.empty() || sums.back().zone != run.zone) {
            while (c <= run.last && !counts(values[c])) ++c;
            if (c > run.last) continue;
            sums.push_back(ZoneRun{run.zone, ZoneSums{}});
        }
        ZoneSums& s = sums.back().sums;
        for (; c <= run.last; ++c) {
            const float value = values[c];
            if (!counts(value)) continue;
            const double w = weights != nullptr && weights[c] > weightNodata ? weights[c] : 1.0f;
            s.n += 1;
            s.RelCellSum += w;
            s.sx += w * value;
        }
    }
}
