// Zone grid, zones and the grids derived from them at set-up.
#include "setup/zones.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

// ---------------------------------------------------------------------------
// Cell arithmetic
// ---------------------------------------------------------------------------

namespace {

// The side of a grid as the header gives it: the largest integer not above
// the value, tested before it is converted.
bool GridSideOf(float value, long& side) {
    if (!std::isfinite(value)) return false;
    const float whole = std::floor(value);
    if (whole < 1.0f || whole > static_cast<float>(kMaxGridSide)) return false;
    side = static_cast<long>(whole);
    return true;
}

}  // namespace

std::string ZoneGridHeaderFault(const GridHeaderValues& h) {
    std::ostringstream why;
    long cols = 0;
    long rows = 0;
    if (!GridSideOf(h.ncols, cols)) {
        why << "number of columns " << h.ncols << " is not between 1 and " << kMaxGridSide;
    } else if (!GridSideOf(h.nrows, rows)) {
        why << "number of rows " << h.nrows << " is not between 1 and " << kMaxGridSide;
    } else if (static_cast<long long>(cols) * rows > kMaxGridCells) {
        why << "grid of " << cols << " x " << rows << " cells exceeds " << kMaxGridCells
            << " cells";
    } else if (!std::isfinite(h.xllcorner) || !std::isfinite(h.yllcorner)) {
        why << "lower-left corner " << h.xllcorner << " / " << h.yllcorner << " is not finite";
    } else if (!std::isfinite(h.cellsize) || !(h.cellsize > 0.0f)) {
        why << "cell size " << h.cellsize << " is not a positive number";
    }
    return why.str();
}

bool ZoneCodeOf(float value, int& code) {
    // Truncation toward zero keeps every value above -1 and below 32768 in
    // range; anything else (NaN included) must not reach the cast.
    if (!(value > -1.0f && value < static_cast<float>(kMaxZoneCode) + 1.0f)) return false;
    code = static_cast<int>(value);
    return true;
}

ZoneSetResult BuildZoneSet(float** zones, float** weights, int nrows, int ncols, float nodata,
                           float cellsize) {
    ZoneSetResult result;
    ZoneSet& set = result.set;
    set.rowRanges.assign(static_cast<std::size_t>(nrows) + 1, RowRange{});
    // Records in the order their codes first occur; one table over all
    // codes finds a cell's record, so the grid is scanned once.
    std::vector<int> recordOfCode(kMaxZoneCode + 1, 0);
    std::vector<ZoneRecord> records(1);
    std::vector<int> codeOfRecord(1, 0);
    auto fail = [&](ZoneSetFault fault, float value, int row, int column) {
        result.fault = fault;
        result.value = value;
        result.row = row;
        result.column = column;
        return result;
    };
    for (int r = 1; r <= nrows; ++r) {
        RowRange range;
        const float* zoneRow = zones[r];
        const float* weightRow = weights != nullptr ? weights[r] : nullptr;
        for (int c = 1; c <= ncols; ++c) {
            const float v = zoneRow[c];
            if (v == nodata) continue;
            if (range.first == 0) range.first = c;
            range.last = c;
            int code = 0;
            if (!ZoneCodeOf(v, code)) return fail(ZoneSetFault::invalidCode, v, r, c);
            // Some loops take "differs from nodata" for a basin cell, others
            // "above nodata"; they agree only while nodata lies below every code.
            if (!(nodata < v)) return fail(ZoneSetFault::nodataNotBelow, v, r, c);
            int& position = recordOfCode[code];
            if (position == 0) {
                if (static_cast<int>(records.size()) > kMaxZones)
                    return fail(ZoneSetFault::tooManyZones, v, r, c);
                position = static_cast<int>(records.size());
                ZoneRecord fresh;
                fresh.zonenwert = code;
                records.push_back(fresh);
                codeOfRecord.push_back(code);
                set.maxZoneCode = std::max(set.maxZoneCode, code);
            }
            const float w = weightRow != nullptr ? weightRow[c] : 1.0f;
            ZoneRecord& z = records[position];
            z.sx += 1;
            z.n += w;
            z.RelCellSum += w;
        }
        set.rowRanges[r] = range;
    }
    set.zoneCount = static_cast<int>(records.size()) - 1;
    std::sort(records.begin() + 1, records.end(),
              [](const ZoneRecord& a, const ZoneRecord& b) { return a.zonenwert < b.zonenwert; });
    set.zoneIndex.assign(static_cast<std::size_t>(set.maxZoneCode) + 1, 0);
    float total = 0;  // single precision, as the area of the basin is given
    for (int i = 1; i <= set.zoneCount; ++i) {
        set.zoneIndex[static_cast<int>(records[i].zonenwert)] = i;
        total += static_cast<float>(records[i].n);
    }
    if (set.zoneCount == 0 || total == 0.0f) return fail(ZoneSetFault::noWeight, 0, 0, 0);
    for (int i = 1; i <= set.zoneCount; ++i) records[i].rel = records[i].n / total;
    records[0].rel = static_cast<double>(cellsize * (total * cellsize)) / 1000000.0;
    set.zoneTable = std::move(records);
    return result;
}

std::string SetupDerivedFileName(const std::string& fileName, const std::string& suffix) {
    const std::size_t slash = fileName.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || dot < nameStart) return fileName + suffix;
    return fileName.substr(0, dot) + suffix;
}

CellSizeFault ResolveCellSize(const CellSizeSources& s, float cellsize, float& x, float& y,
                              float& r, bool& inconsistent) {
    const float area = cellsize * cellsize;
    inconsistent = false;
    if (s.xGiven && x == 0.0f) return CellSizeFault::xZero;
    if (!s.xGiven && s.yGiven && y == 0.0f) return CellSizeFault::yZero;
    if (s.xGiven && s.yGiven) {
        if (s.rGiven) {
            const float d = r - x * y / area;
            inconsistent = d > 1e-5f || d < -1e-5f;
        } else {
            r = x * y / area;
        }
    } else if (s.xGiven) {
        if (s.rGiven) {
            y = area * r / x;
        } else {
            // A geographic grid gives the width per row; its height is the
            // nominal one.
            y = cellsize;
            r = x * y / area;
        }
    } else if (s.yGiven) {
        if (s.rGiven) {
            x = area * r / y;
        } else {
            x = cellsize;
            r = x * y / area;
        }
    } else {
        if (!s.rGiven) r = 1.0f;
        x = std::sqrt(area * r);
        y = x;
    }
    return CellSizeFault::none;
}

void FillCoordinateGrids(float** coordX, float** coordY, float** cellSizeX, float** cellSizeY,
                         float** zones, int nrows, int ncols, float xllcorner, float yllcorner,
                         float cellsize, float nodata) {
    // Running corners: y per column from the southern row upward, x along
    // each row from the west; both in single precision.
    std::vector<float> yOfColumn(static_cast<std::size_t>(ncols) + 1, yllcorner);
    for (int r = nrows; r >= 1; --r) {
        float x = xllcorner;
        for (int c = 1; c <= ncols; ++c) {
            const bool basin = zones[r][c] != nodata;
            coordX[r][c] = basin ? x : nodata;
            coordY[r][c] = basin ? yOfColumn[c] : nodata;
            const float w =
                cellSizeX != nullptr && cellSizeX[r][c] > nodata ? cellSizeX[r][c] : cellsize;
            const float h =
                cellSizeY != nullptr && cellSizeY[r][c] > nodata ? cellSizeY[r][c] : cellsize;
            x += w;
            yOfColumn[c] += h;
        }
    }
}

SlopeAspect SlopeAspectOf(float north, float south, float west, float east, float cellsize) {
    SlopeAspect sa;
    const float fx = (east - west) / (2.0f * cellsize);
    const float fy = (north - south) / (2.0f * cellsize);
    if (fx != 0.0f || fy != 0.0f)
        sa.slope = static_cast<float>(std::atan(std::sqrt(fx * fx + fy * fy)) * kDegreesPerRadian);
    if (fx != 0.0f) {
        const double sign = fx > 0.0f ? 1.0 : -1.0;
        sa.aspect =
            static_cast<float>(-kDegreesPerRadian * std::atan(fy / fx) + 180.0 + 90.0 * sign);
    } else {
        sa.aspect = fy > 0.0f ? 180.0f : 0.0f;
    }
    return sa;
}

float CircularMeanDegrees(const float* degrees, int count) {
    double s = 0;
    double c = 0;
    constexpr double toRadians = std::numbers::pi / 180.0;
    for (int i = 0; i < count; ++i) {
        s += std::sin(degrees[i] * toRadians);
        c += std::cos(degrees[i] * toRadians);
    }
    if (count <= 0 || std::hypot(s, c) < 1e-6 * count) return 0.0f;
    double mean = std::atan2(s, c) / toRadians;
    if (mean < 0) mean += 360.0;
    float result = static_cast<float>(mean);
    if (result >= 360.0f) result -= 360.0f;
    return result;
}

bool FillCellFromNeighbours(float** grid, int nrows, int ncols, float nodata, int row, int column,
                            bool circular) {
    float values[8];
    int count = 0;
    float sum = 0;
    for (int r = row - 1; r <= row + 1; ++r) {
        if (r < 1 || r > nrows) continue;
        for (int c = column - 1; c <= column + 1; ++c) {
            if (c < 1 || c > ncols || (r == row && c == column)) continue;
            const float v = grid[r][c];
            if (v == nodata) continue;
            values[count++] = v;
            sum += v;
        }
    }
    if (count == 0) return false;
    grid[row][column] =
        circular ? CircularMeanDegrees(values, count) : sum / static_cast<float>(count);
    return true;
}

void ComputeSlopeAspectGrids(float** elevation, float** slope, float** aspect, int nrows, int ncols,
                             float cellsize, float nodata) {
    for (int r = 1; r <= nrows; ++r) {
        for (int c = 1; c <= ncols; ++c) {
            float s = nodata;
            float a = nodata;
            if (r > 1 && r < nrows && c > 1 && c < ncols) {
                const float north = elevation[r - 1][c];
                const float south = elevation[r + 1][c];
                const float west = elevation[r][c - 1];
                const float east = elevation[r][c + 1];
                if (north != nodata && south != nodata && west != nodata && east != nodata) {
                    const SlopeAspect sa = SlopeAspectOf(north, south, west, east, cellsize);
                    s = sa.slope;
                    a = sa.aspect;
                }
            }
            if (slope != nullptr) slope[r][c] = s;
            if (aspect != nullptr) aspect[r][c] = a;
        }
    }
}
