/*
 * Turns a lake's cell list into a table of falling levels with their volumes, and uses it to move
 * water between the lake's total volume and the ponding on its cells. MakeLevelBands fixes the
 * rows, BandLevel their levels and BuildLevelVolumeTable the volumes; one interpolation then
 * serves both directions. LevelToLakeCells spreads a volume as a flat surface, and
 * VolumeFromLakeCells recovers it from one flooded cell. No state is kept here: callers own the
 * grids and the arrays, which need room up to index tracers.count.
 */
#include "routing/lakecells.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace routing {

LakeCheck CheckLakeCells(const std::vector<LakeCell>& cells, int subbasinPosition) noexcept {
    LakeCheck c;
    if (cells.empty()) {
        c.fault = LakeFault::kNoCells;
        return c;
    }
    c.reference = static_cast<float>(cells[0].elevation + cells[0].maxPonding / 1000.0);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const LakeCell& cell = cells[i];
        const double top = cell.elevation + cell.maxPonding / 1000.0;
        // Each top is compared with the first cell's, so two later cells may differ by nearly 0.02
        // m and still pass.
        if (std::fabs(c.reference - top) > 0.01) {
            c.fault = LakeFault::kUnequalTop;
            c.cell = i;
            return c;
        }
        if (cell.zonePosition != subbasinPosition) {
            c.fault = LakeFault::kOtherSubbasin;
            c.cell = i;
            return c;
        }
    }
    return c;
}

// The first two bands truncate their row counts and leave the remainder to the next row: a depth
// of 2.505 m gives 250 rows down to 2.49 m, then the row at the lowest ground.
LevelBands MakeLevelBands(double depth) noexcept {
    LevelBands b;
    double rest = 0;
    if (depth >= 4) {
        b.b1 = 400;
        b.d1 = 4;
        rest = depth - 4;
    } else {
        b.b1 = depth > 0 ? static_cast<int>(depth / 0.01) : 0;
        b.d1 = depth;
    }
    if (rest >= 10) {
        b.b2 = 500;
        b.d2 = 10;
    } else {
        b.b2 = rest > 0 ? static_cast<int>(rest / 0.02) : 0;
        b.d2 = rest;
    }
    const double third = rest - b.d2;
    // A depth of 20.02 m leaves 6.02 m for this band: 120.4 steps, rounded up to 121 rows, 1022 in
    // all. Row 1020 then lies 20.00 m below the top and row 1021 at the lowest ground.
    b.b3 = third > 0 ? static_cast<int>(std::ceil(third / 0.05)) : 0;
    // Keeps at least two rows, so that Interpolate has a segment even for a lake without depth.
    if (b.b1 < 1) b.b1 = 1;
    b.rows = b.b1 + b.b2 + b.b3 + 1;
    return b;
}

double BandLevel(const LevelBands& b, double top, double lowest, int row) noexcept {
    // Tested first so that the last row hits the lowest ground exactly, whatever the band steps
    // add up to.
    if (row >= b.rows - 1) return lowest;
    if (row < b.b1) return top - 0.01 * row;
    if (row < b.b1 + b.b2) return top - b.d1 - 0.02 * (row - b.b1);
    return top - b.d1 - b.d2 - 0.05 * (row - b.b1 - b.b2);
}

LevelVolumeTable BuildLevelVolumeTable(const std::vector<LakeCell>& cells) {
    LevelVolumeTable t;
    if (cells.empty()) return t;

    double lowest = cells[0].elevation;
    double top = cells[0].elevation + cells[0].maxPonding / 1000.0;
    for (const LakeCell& c : cells) {
        lowest = std::min(lowest, static_cast<double>(c.elevation));
        top = std::max(top, c.elevation + c.maxPonding / 1000.0);
    }
    const LevelBands bands = MakeLevelBands(top - lowest);

    // Cells by elevation with running sums of area and of area x height
    // above the lowest ground: the volume of a level H over the m lowest
    // cells is areaSum[m] (H - lowest) - heightSum[m]. Heights above the
    // lowest ground keep the two terms small, so little is lost in the
    // difference.
    std::vector<std::pair<float, double>> sorted;
    sorted.reserve(cells.size());
    for (const LakeCell& c : cells) sorted.emplace_back(c.elevation, c.area);
    std::sort(sorted.begin(), sorted.end());
    std::vector<double> areaSum(sorted.size() + 1, 0.0);
    std::vector<double> heightSum(sorted.size() + 1, 0.0);
    // Grounds of 100 m and 101 m with areas 10 and 20 m² give areaSum 30 and heightSum 20; level
    // 102 m then holds 30 x 2 - 20 = 40 m³, the same as 10 x 2 + 20 x 1.
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        areaSum[i + 1] = areaSum[i] + sorted[i].second;
        heightSum[i + 1] = heightSum[i] + sorted[i].second * (sorted[i].first - lowest);
    }

    const std::size_t L = static_cast<std::size_t>(bands.rows);
    t.levels.resize(L);
    t.volumes.resize(L);
    for (std::size_t i = 0; i < L; ++i) {
        const double H = BandLevel(bands, top, lowest, static_cast<int>(i));
        t.levels[i] = H;
        if (i + 1 == L) {
            t.volumes[i] = 0;
            continue;
        }
        // The cells whose ground lies below H.
        const std::size_t m = static_cast<std::size_t>(
            std::lower_bound(sorted.begin(), sorted.end(), H,
                             [](const std::pair<float, double>& c, double h) {
                                 return static_cast<double>(c.first) < h;
                             }) -
            sorted.begin());
        const double V = areaSum[m] * (H - lowest) - heightSum[m];
        // Rounding in the difference could leave a tiny negative volume.
        t.volumes[i] = V > 0 ? V : 0.0;
    }
    return t;
}

namespace {

// Linear in the falling columns `from` (the argument's) and `to`: the
// first row from the top whose next row's value is at or below x, at most
// the second last row.
double Interpolate(const std::vector<double>& from, const std::vector<double>& to,
                   double x) noexcept {
    const std::size_t L = from.size();
    if (L == 0) return 0.0;
    if (L == 1) return to[0];
    // Kept when x lies below the whole column, so the last segment is extended; an x above the top
    // stops at row 0 and extends the first.
    std::size_t i = L - 2;
    for (std::size_t j = 0; j + 1 < L; ++j) {
        if (from[j + 1] <= x) {
            i = j;
            break;
        }
    }
    const double a = from[i];
    const double b = from[i + 1];
    if (a == b) return to[i];
    // With a row pair of 30 to 5 and 20 to 4, x = 25 gives (5 x 4 + 5 x 5) / 10 = 4.5.
    return ((a - x) * to[i + 1] + (x - b) * to[i]) / (a - b);
}

}  // namespace

double LevelFromVolume(const LevelVolumeTable& table, double volume) noexcept {
    return Interpolate(table.volumes, table.levels, volume);
}

double VolumeFromLevel(const LevelVolumeTable& table, double level) noexcept {
    return Interpolate(table.levels, table.volumes, level);
}

double LakeSpillVolume(const LevelVolumeTable& table, double topReleaseVolume) noexcept {
    // The added 0.5 m may lead above the table's top level; the first segment is then extended.
    return VolumeFromLevel(table, LevelFromVolume(table, topReleaseVolume) + 0.5);
}

std::string LevelVolumeFileName(int lakeNumber) {
    char name[32];
    std::snprintf(name, sizeof name, "W_V_Table_%02d.dat", lakeNumber);
    return name;
}

std::string LevelVolumeText(int lakeNumber, const LevelVolumeTable& table) {
    std::string text = "waterlevel-volume-table lake " + std::to_string(lakeNumber) + "\n";
    text += "Level[m a.s.l.]\tVolume[m^3]\n";
    char line[64];
    for (int i = 0; i < table.rows(); ++i) {
        const std::size_t r = static_cast<std::size_t>(i);
        std::snprintf(line, sizeof line, "%g\t%g\n", table.levels[r], table.volumes[r]);
        text += line;
    }
    return text;
}

double SumLakeCellWater(const std::vector<LakeCell>& cells, float* const* ponding,
                        const LakeTracers& tracers, double* sums) noexcept {
    for (int k = 0; k <= tracers.count; ++k) sums[k] = 0;
    for (const LakeCell& c : cells) {
        const float p = ponding[c.row][c.col];
        // Written as a negation so that a NaN depth is skipped along with dry cells.
        if (!(p > 0)) continue;
        const double v = p / 1000.0 * c.area;
        sums[0] += v;
        for (int k = 1; k <= tracers.count; ++k) sums[k] += tracers.grids[k][c.row][c.col] * v;
    }
    // For example, 10 m³ at concentration 2 and 30 m³ at 4 give 140 / 40 = 3.5.
    for (int k = 1; k <= tracers.count; ++k) sums[k] = sums[0] > 0 ? sums[k] / sums[0] : 0.0;
    return sums[0];
}

double LevelToLakeCells(const LevelVolumeTable& table, const std::vector<LakeCell>& cells,
                        float* const* ponding, const LakeTracers& tracers,
                        const double* concentrations, double volume) noexcept {
    const double H = LevelFromVolume(table, volume);
    // Elevations are floats, so the level is rounded to float for the comparison: near 500 m,
    // where floats lie about 0.03 mm apart, a film thinner than about 0.015 mm leaves the cell
    // dry. The depth itself uses the unrounded level.
    const float level = static_cast<float>(H);
    double flooded = 0;
    for (const LakeCell& c : cells) {
        if (level > c.elevation) {
            ponding[c.row][c.col] = static_cast<float>((H - c.elevation) * 1000.0);
            for (int k = 1; k <= tracers.count; ++k)
                tracers.grids[k][c.row][c.col] = static_cast<float>(concentrations[k]);
            flooded += c.area;
        } else {
            ponding[c.row][c.col] = 0;
            for (int k = 1; k <= tracers.count; ++k) tracers.grids[k][c.row][c.col] = 0;
        }
    }
    return flooded;
}

double VolumeFromLakeCells(const LevelVolumeTable& table, const std::vector<LakeCell>& cells,
                           float* const* ponding, const LakeTracers& tracers,
                           double* concentrations) noexcept {
    for (const LakeCell& c : cells) {
        const float p = ponding[c.row][c.col];
        if (!(p > 0)) continue;
        for (int k = 1; k <= tracers.count; ++k) concentrations[k] = tracers.grids[k][c.row][c.col];
        // The first flooded cell speaks for the whole lake. This holds while the surface is flat,
        // as LevelToLakeCells leaves it; differing levels or concentrations on later cells go
        // unseen.
        return VolumeFromLevel(table, c.elevation + p / 1000.0);
    }
    for (int k = 1; k <= tracers.count; ++k) concentrations[k] = 0;
    return 0.0;
}

LakeFluxes SumLakeFluxes(const std::vector<LakeCell>& cells, float* const* ponding,
                         float* const* transpiration, float* const* waterInput, float* const* qDown,
                         float* const* baseflow, double stepSeconds) noexcept {
    LakeFluxes f;
    const bool groundwater = qDown != nullptr && baseflow != nullptr;
    for (const LakeCell& c : cells) {
        if (!(ponding[c.row][c.col] > 0)) continue;
        f.evaporation += c.area * transpiration[c.row][c.col] / 1000.0;
        f.precipitation += c.area * waterInput[c.row][c.col] / 1000.0;
        if (groundwater) {
            const float qd = qDown[c.row][c.col];
            // The baseflow enters with its sign turned: 2e-7 per second on 10000 m² over 3600 s
            // adds -7.2 m³, a loss of the lake.
            const double q = std::fabs(qd) > 1e-10 ? qd : -baseflow[c.row][c.col];
            f.groundwater += q * c.area * stepSeconds;
        }
    }
    return f;
}

}  // namespace routing
