// The interpolation of a meteorological variable onto the grid: the
// anisotropy set-up, the per-step driver with its row-parallel cell loop and
// the zonal statistics, and the point interpolation. The arithmetic of a
// cell lives in idw.cpp.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <sstream>
#include <string>

#include "framework/errorcode.h"
#include "framework/gridfile.h"
#include "framework/rowloop.h"
#include "meteo/idw.h"
#include "meteo/meteoint.h"

namespace {

// Methods that take their value from the station record alone. Where every
// valid value of the record is the same they give that value without
// interpolation; methods that add an elevation term or a separate
// regression would give another value and compute in full.
bool TakesAllEqualShortcut(InterpolationMethod m) {
    using M = InterpolationMethod;
    return m == M::inverseDistance || m == M::nearestStation || m == M::bilinear || m == M::spline;
}

// The spline methods fall back to the inverse distance value of method 1
// where the spline gives none.
bool UsesInverseDistance(InterpolationMethod m) {
    using M = InterpolationMethod;
    return m == M::inverseDistance || m == M::regressionAndInverseDistance || UsesSplines(m) ||
           m == M::fittedRegressionAndInverseDistance;
}

// Largest table of kept inverse-distance weights.
constexpr double kWeightTableBytes = 256.0 * 1024 * 1024;

RegressionSet CurrentRegressionSet(const meteointerpol& v) {
    RegressionSet s;
    for (int k = 0; k < 4; ++k) {
        s.a[k] = v.regressionA[k];
        s.b[k] = v.regressionB[k];
    }
    s.h1 = v.h1;
    s.h2 = v.h2;
    s.c0 = v.c0;
    s.cx = v.cx;
    s.cy = v.cy;
    return s;
}

StationView StationsOf(const meteointerpol& v, int file) {
    return StationView{v.stationCount[file], v.stationX[file].data(), v.stationY[file].data(),
                       v.stationValue[file].data()};
}

ResultRules RulesOf(const meteointerpol& v) {
    return ResultRules{v.nodataValue,      v.scalingFactor, v.lowerLimit,
                       v.lowerReplacement, v.upperLimit,    v.upperReplacement};
}

// The message of a cell without a station within the search radius,
// written in one piece so that the messages of several threads never
// interleave.
void ReportNoStation(std::ostream& out, const char* prefix, float x, float y) {
    std::ostringstream text;
    text << prefix << x << ", y=" << y << " "
         << "no station within the specified search radius!\n";
    const std::string line = text.str();
#pragma omp critical(zelbo_interpolation_message)
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
}

}  // namespace

// What every cell of one step shares, worked out once before the loop.
struct InterpolationPlan {
    bool shortcut = false;  // every valid value of the record is the same, or none is valid
    bool shortcutHasValue = false;
    float shortcutValue = 0;
    bool regressionValid = false;
    RegressionSet regression;
    bool idw = false;
    double ratio = 1;
    bool nearest = false;
    bool scenario = false;
    bool additive = false;
    // Basin cells that have never had a value hold no previous value.
    bool firstStep = false;
    float region = 0;
    bool statistics = false;  // the statistics table wants the zone sums
    ResultRules rules;
    std::ostream* out = nullptr;
};

// ---- set-up at construction ----

void meteointerpol::FindUnrotatedCoordinates() {
    if (coordX == nullptr) coordX = gridinfo[RequireGrid("CoordX")].data;
    if (coordY == nullptr) coordY = gridinfo[RequireGrid("CoordY")].data;
}

void meteointerpol::CreateRotatedCoordinateGrids() {
    FindUnrotatedCoordinates();
    if (!(anisotropyRatio < 1) || !UsesStationFiles(method)) return;
    // Two free positions. After a grid was freed the position behind the
    // first free one may be taken, so the second is sought as well.
    const int x = FirstFreeGridPosition(gridinfo);
    const int y = x != 0 ? FirstFreeGridPosition(gridinfo, x + 1) : 0;
    if (y == 0) {
        msg() << "no more free grids in memeory, (max. " << gridmaxanzahl << ")!\n";
        RaiseError(12);
    }
    const std::string xName = "CoordXRot_" + objectName;
    const std::string yName = "CoordYRot_" + objectName;
    cellX = matrix(1, nrows, 1, ncols);
    rotXPosition = x;
    RegisterGrid(rotXPosition, xName, cellX, nullptr, 0, xName, 0);
    cellY = matrix(1, nrows, 1, ncols);
    rotYPosition = y;
    RegisterGrid(rotYPosition, yName, cellY, nullptr, 0, yName, 0);
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c) {
            if (coordX[r][c] == nodata_value) {
                cellX[r][c] = cellY[r][c] = nodata_value;
                continue;
            }
            RotateCell(coordX[r][c], coordY[r][c], xllcorner, yllcorner, anisotropySlope,
                       cellX[r][c], cellY[r][c]);
        }
}

void meteointerpol::PrepareAnisotropy() {
    idwWeightCode = IdwWeightCode(idwWeight);
    idwParameters = MakeIdwParameters(idwWeight, maxDistance);
    if (!UsesStationFiles(method)) return;
    for (int f = 0; f < stationFileCount; ++f) {
        if (!AnisotropySlopeInRange(anisotropySlope)) {
            msg() << "anisotropy slope has to range from -90 to +90 degree \n";
            RaiseError(54);
        }
        if (!AnisotropyRatioInRange(anisotropyRatio)) {
            msg() << "ratio of anisotropy has to range from +1 to >0 liegen\n";
            RaiseError(54);
        }
        if (!(anisotropyRatio < 1)) {
            stationXRot[f] = stationX[f];
            stationYRot[f] = stationY[f];
            continue;
        }
        const std::size_t n = static_cast<std::size_t>(stationCount[f]) + 1;
        stationXRot[f].assign(n, 0.0);
        stationYRot[f].assign(n, 0.0);
        if (stationWork[f].size() < n) stationWork[f].resize(n, 0.0);
        for (std::size_t j = 1; j < n; ++j) {
            const RotatedPoint p = RotateStation(stationX[f][j], stationY[f][j], xllcorner,
                                                 yllcorner, anisotropySlope);
            stationWork[f][j] = p.distance;
            stationXRot[f][j] = p.x;
            stationYRot[f][j] = p.y;
        }
    }
}

// ---- one place ----

float meteointerpol::InverseDistance(int file, double* work, double x, double y) {
    return InverseDistanceValue(StationsOf(*this, file), nodataValue, idwParameters, 1.0, work, x,
                                y);
}

float meteointerpol::InverseDistanceAnisotropic(int file, double* work, double xr, double yr) {
    const StationView rotated{stationCount[file], stationXRot[file].data(),
                              stationYRot[file].data(), stationValue[file].data()};
    return InverseDistanceValue(rotated, nodataValue, idwParameters, anisotropyRatio, work, xr, yr);
}

float meteointerpol::NearestStation(int file, double* work, double x, double y) {
    return NearestStationValue(StationsOf(*this, file), nodataValue, work, x, y);
}

float meteointerpol::RegressionValue(int, int, double x, double y, double z) {
    return ::RegressionValue(CurrentRegressionSet(*this), nodataValue, x, y, z);
}

float meteointerpol::ScenarioValue(int row, int column, double x, double y) {
    if (ScenarioUsesGrids(scenarioMethod)) return scenarioGrid[row][column];
    return ScenarioTableValue(scenarioTable, scenarioCount, x, y);
}

void meteointerpol::GetRegressionParameters(int, float* bandLimit1, float* bandLimit2, float* a,
                                            float* b) {
    if (UsesRegressionSet(method)) {
        *bandLimit1 = h1;
        *bandLimit2 = h2;
        for (int k = 0; k < 4; ++k) {
            a[k] = regressionA[k];
            b[k] = regressionB[k];
        }
        return;
    }
    const float missing = MissingMarker(nodataValue);
    *bandLimit1 = *bandLimit2 = missing;
    for (int k = 0; k < 4; ++k) a[k] = b[k] = missing;
}

void meteointerpol::SetRegressionParameters(int, const float* a, const float* b, float bandLimit2) {
    for (int k = 0; k < 4; ++k) {
        regressionA[k] = a[k];
        regressionB[k] = b[k];
    }
    h2 = bandLimit2;
}

void meteointerpol::UpdateScenarioDay(int64_t day, int64_t month) {
    if (month < 1 || month > 12) return;
    for (int r = 1; r <= scenarioCount; ++r)
        scenarioTable[r][15] = ScenarioDayValue(scenarioTable[r], day, month, monthDays);
}

float meteointerpol::InterpolateAtPoint(double* work, float x, float y, float altitude) {
    FindUnrotatedCoordinates();
    if (scenarioUse == 1 && !ScenarioUsesGrids(scenarioMethod))
        UpdateScenarioDay(currentDate.day, currentDate.month);
    const bool anisotropic = anisotropyRatio < 1;
    double xr = x;
    double yr = y;
    if (anisotropic) RotatePlace(x, y, xllcorner, yllcorner, anisotropySlope, xr, yr);

    // The point's cell, clamped to the grid; the cell counts are clamped
    // before the conversion, so that a place far off the grid (or no number)
    // cannot overflow it.
    const auto cellsFrom = [](float offset, float size, int limit) {
        const float n = offset / size;
        return n >= -1.0f && n <= static_cast<float>(limit) + 1.0f ? static_cast<int>(n)
                                                                   : (n > 0 ? limit + 1 : -1);
    };
    int row = nrows - cellsFrom(y - yllcorner, cellsize, nrows);
    int column = cellsFrom(x - xllcorner, cellsize, ncols) + 1;
    row = std::clamp(row, 1, nrows);
    column = std::clamp(column, 1, ncols);

    auto idw = [&] {
        return anisotropic ? InverseDistanceAnisotropic(0, work, xr, yr)
                           : InverseDistance(0, work, x, y);
    };
    float value;
    using M = InterpolationMethod;
    switch (method) {
        case M::inverseDistance:
            value = idw();
            break;
        case M::regression:
        case M::fittedRegression:
            value = RegressionValue(row, column, x, y, altitude);
            break;
        case M::regressionAndInverseDistance:
        case M::fittedRegressionAndInverseDistance: {
            const float i = idw();
            value = CombineRegressionIdw(RegressionValue(row, column, x, y, altitude), i,
                                         idwFraction, nodataValue);
            break;
        }
        case M::nearestStation:
            value = NearestStation(0, work, x, y);
            break;
        case M::bilinear:
            value = BilinearValue(0, row, column, work, xr, yr);
            break;
        case M::bilinearWithElevation:
            value = AddElevationTerm(BilinearValue(0, row, column, work, xr, yr),
                                     BilinearValue(1, row, column, work, xr, yr),
                                     elevationGrid[row][column], nodataValue);
            break;
        case M::gridList:
            value = MissingMarker(nodataValue);  // a grid list has no stations
            break;
        default:
            value = NearestStation(0, work, coordX[row][column], coordY[row][column]);
            break;
    }
    if (!IsValidValue(value, nodataValue)) return value;
    const bool scenario = scenarioUse == 1 && ScenarioChangesValues(scenarioMethod, scenarioCount);
    const float change = scenario ? ScenarioValue(row, column, x, y) : 0.0f;
    return FinalCellValue(true, value, value, RulesOf(*this), scenario, change,
                          ScenarioIsAdditive(scenarioMethod));
}

// ---- one step ----

void meteointerpol::ReleaseInterpolationWork() {
    for (int f = 0; f < 2; ++f) {
        std::vector<double>().swap(stationXRot[f]);
        std::vector<double>().swap(stationYRot[f]);
    }
    std::vector<double>().swap(idwWeightTable);
    std::vector<std::size_t>().swap(idwWeightOffset);
    std::vector<RowWorkspace>().swap(rowWork);
    zoneRuns.Clear();
    std::vector<std::vector<ZoneRun>>().swap(rowZoneRuns);
    std::vector<ZoneSums>().swap(zoneTotals);
    validStations = ValidStations{};
    coordX = coordY = nullptr;
}

void meteointerpol::PrepareWeightTable(const StationView& stations, double ratio) {
    if (!idwWeightOffset.empty()) return;  // decided once
    idwWeightOffset.assign(std::size_t(nrows) + 2, 0);
    if (idwParameters.weighting != IdwWeighting::power) return;  // cheap to recompute
    std::size_t cells = 0;
    for (int r = 1; r <= nrows; ++r) {
        idwWeightOffset[std::size_t(r)] = cells * std::size_t(stations.count);
        const RowRange range = GridRowRange(*this, r);
        if (range.last >= range.first) cells += std::size_t(range.last - range.first + 1);
    }
    idwWeightOffset[std::size_t(nrows) + 1] = cells * std::size_t(stations.count);
    const double bytes = static_cast<double>(cells) * stations.count * sizeof(double);
    if (stations.count < 1 || bytes > kWeightTableBytes) return;
    try {
        idwWeightTable.assign(cells * std::size_t(stations.count), 0.0);
    } catch (const std::bad_alloc&) {
        return;  // the weights are computed every step instead
    }
#pragma omp parallel for schedule(runtime)
    for (int r = 1; r <= nrows; ++r) {
        const RowRange range = GridRowRange(*this, r);
        if (range.last < range.first) continue;
        StationWeightsRow(stations, idwParameters, ratio, &cellX[r][range.first],
                          &cellY[r][range.first], range.last - range.first + 1,
                          &idwWeightTable[idwWeightOffset[std::size_t(r)]]);
    }
}

void meteointerpol::InterpolateRow(int r, RowWorkspace& w, const InterpolationPlan& plan) {
    using M = InterpolationMethod;
    const RowRange range = GridRowRange(*this, r);
    if (range.last < range.first) return;
    const int first = range.first;
    const int n = range.last - first + 1;
    const float N = nodataValue;
    if (plan.idw && !idwWeightTable.empty())
        InverseDistanceFromWeights(validStations, &idwWeightTable[idwWeightOffset[std::size_t(r)]],
                                   n, N, &w.idw[std::size_t(first)]);
    else if (plan.idw)
        InverseDistanceRow(validStations, idwParameters, plan.ratio, N, &cellX[r][first],
                           &cellY[r][first], n, &w.idw[std::size_t(first)]);
    if (plan.nearest)
        NearestStationRow(validStations, N, &coordX[r][first], &coordY[r][first], n,
                          &w.best[std::size_t(first)], &w.nearest[std::size_t(first)]);
    const float missing = MissingMarker(N);
    const float nodata = nodata_value;
    const float* zone = zoneGrid[r];
    const float* regions = mpiRegions != nullptr ? mpiRegions[r] : nullptr;
    const float* elevation = elevationGrid[r];
    const float* x = coordX[r];
    const float* y = coordY[r];
    float* out = resultGrid[r];
    for (int c = first; c <= range.last; ++c) {
        if (zone[c] == nodata || (regions != nullptr && regions[c] != plan.region)) {
            out[c] = nodata;
            continue;
        }
        bool fresh = true;
        float value = 0;
        if (UsesRegressionAlone(method)) {
            fresh = plan.regressionValid;
            if (fresh) value = ::RegressionValue(plan.regression, N, x[c], y[c], elevation[c]);
        } else if (plan.shortcut) {
            fresh = plan.shortcutHasValue;
            value = plan.shortcutValue;
        } else if (method == M::inverseDistance) {
            value = w.idw[std::size_t(c)];
            if (verbose != 0 && !IsValidValue(value, N))
                ReportNoStation(*plan.out, "bei x=", cellX[r][c], cellY[r][c]);
        } else if (method == M::regressionAndInverseDistance ||
                   method == M::fittedRegressionAndInverseDistance) {
            const float i = w.idw[std::size_t(c)];
            if (verbose != 0 && !IsValidValue(i, N))
                ReportNoStation(*plan.out, "x=", cellX[r][c], cellY[r][c]);
            const float reg = plan.regressionValid
                                  ? ::RegressionValue(plan.regression, N, x[c], y[c], elevation[c])
                                  : missing;
            value = CombineRegressionIdw(reg, i, idwFraction, N);
        } else if (method == M::nearestStation) {
            value = w.nearest[std::size_t(c)];
        } else if (method == M::gridList) {
            value = out[c];  // the grid read for this step
        } else if (method == M::bilinear) {
            value = BilinearValue(0, r, c, w.stations.data(), cellX[r][c], cellY[r][c]);
        } else if (method == M::bilinearWithElevation) {
            const float g = BilinearValue(0, r, c, w.stations.data(), cellX[r][c], cellY[r][c]);
            const float e = BilinearValue(1, r, c, w.stations.data(), cellX[r][c], cellY[r][c]);
            value = AddElevationTerm(g, e, elevation[c], N);
        } else if (method == M::spline) {
            // The spline value written before the loop, else inverse distance.
            value = out[c] != nodata ? out[c] : w.idw[std::size_t(c)];
        } else if (method == M::splineWithElevation) {
            const float second = secondSplineGrid[r][c];
            value = out[c] != nodata && second != nodata ? out[c] + second * elevation[c]
                                                         : w.idw[std::size_t(c)];
        } else {
            RaiseError(53);  // refused before the loop
        }
        const float previous = plan.firstStep ? missing : out[c];
        const float change =
            plan.scenario && fresh && IsValidValue(value, N) ? ScenarioValue(r, c, x[c], y[c]) : 0;
        out[c] = FinalCellValue(fresh, value, previous, plan.rules, plan.scenario, change,
                                plan.additive);
    }
    if (plan.statistics) GatherRowSums(r);
}

// The zone sums of the row's runs; cells without a value do not count.
void meteointerpol::GatherRowSums(int r) {
    const std::size_t begin = zoneRuns.RowBegin(r);
    const float* weights =
        statistics->relCellArea != nullptr ? statistics->relCellArea[r] : nullptr;
    const float N = nodataValue;
    SumRowRuns(
        zoneRuns.Runs() + begin, zoneRuns.RowEnd(r) - begin, resultGrid[r], weights,
        statistics->weightNodata, [N](float v) { return IsValidValue(v, N); },
        rowZoneRuns[std::size_t(r)]);
}

void meteointerpol::InterpolateOntoGrid(int64_t hour, int64_t day, int64_t month, int64_t year) {
    FindUnrotatedCoordinates();
    InterpolationPlan plan;
    PrepareScenario(plan, day, month);
    PrepareStepGrids();
    PlanStep(plan);
    SizeRowWork();
    statistics->BeginStep();
    InterpolateRows(plan);
    interpolatedOnce = true;
    if (plan.statistics) AddZoneSums();
    statistics->EndStep(year, month, day, hour);
}

// The scenario of the step: the grid of its month, or the table at its day.
void meteointerpol::PrepareScenario(InterpolationPlan& plan, int64_t day, int64_t month) {
    if (scenarioUse == 1) {
        if (ScenarioUsesGrids(scenarioMethod)) {
            if (month != scenarioMonth) {
                scenarioMonth = static_cast<int>(month);
                ReadScenarioGrid(scenarioMonth);
            }
        } else {
            UpdateScenarioDay(day, month);
        }
        plan.scenario = ScenarioChangesValues(scenarioMethod, scenarioCount);
        plan.additive = ScenarioIsAdditive(scenarioMethod);
    }
}

// What the cell loop reads besides the stations: the spline grids and the
// grid of the grid list.
void meteointerpol::PrepareStepGrids() {
    // The splines of the step, unless every station gives the same value to
    // every cell; the result grid then keeps what the loop does not change.
    if (UsesSplines(method) && !(allEqual[0] != 0 && TakesAllEqualShortcut(method)))
        ComputeSplineGrids();
    if (method == InterpolationMethod::gridList) {
        ReadGrid(gridFileName, resultGrid, 0, false, false);
        // The cells beyond the row ranges stay outside the basin.
        for (int r = 1; r <= nrows; ++r) {
            const RowRange range = GridRowRange(*this, r);
            for (int c = 1; c <= ncols; ++c)
                if (c < range.first || c > range.last) resultGrid[r][c] = nodata_value;
        }
    }
}

// Everything the cells of the step share.
void meteointerpol::PlanStep(InterpolationPlan& plan) {
    plan.region = static_cast<float>(mpiRegion);
    plan.firstStep = !interpolatedOnce;
    plan.rules = RulesOf(*this);
    plan.out = &msg();
    plan.regression = CurrentRegressionSet(*this);
    plan.regressionValid = IsValidValue(regressionA[1], nodataValue);
    if (UsesStationFiles(method)) {
        plan.shortcut = allEqual[0] != 0 && TakesAllEqualShortcut(method);
        plan.idw = !plan.shortcut && UsesInverseDistance(method);
        plan.nearest = !plan.shortcut && method == InterpolationMethod::nearestStation;
        StationView stations = StationsOf(*this, 0);
        if (plan.idw && anisotropyRatio < 1) {
            stations.x = stationXRot[0].data();
            stations.y = stationYRot[0].data();
            plan.ratio = anisotropyRatio;
        }
        CollectValidStations(stations, nodataValue, validStations);
        if (plan.idw) PrepareWeightTable(stations, plan.ratio);
        if (plan.shortcut && validStations.count() > 0) {
            plan.shortcutHasValue = true;
            plan.shortcutValue = static_cast<float>(validStations.value[0]);
        }
    }

    // A table that writes nothing needs no sums.
    plan.statistics = statistics->statKind >= 1 && zoneRuns.Built();
}

// One workspace per thread, wide enough for a row and the stations.
void meteointerpol::SizeRowWork() {
    const int threads = std::max(1, omp_get_max_threads());
    if (static_cast<int>(rowWork.size()) < threads) rowWork.resize(std::size_t(threads));
    const std::size_t stationWork =
        static_cast<std::size_t>(std::max(stationCount[0], stationCount[1])) + 1;
    for (RowWorkspace& w : rowWork) {
        w.Size(ncols);
        if (w.stations.size() < stationWork) w.stations.assign(stationWork, 0.0);
    }
}

// The row-parallel cell loop; the first error of any row is raised after it.
void meteointerpol::InterpolateRows(const InterpolationPlan& plan) {
    ParallelError error;
    // The workspaces live across steps, one per thread, sized at set-up.
    ForRowsInParallel<RowWorkspace*>(
        nrows, error, [this](RowWorkspace*& w) { w = &rowWork[std::size_t(omp_get_thread_num())]; },
        [&](int r, RowWorkspace*& w) { InterpolateRow(r, *w, plan); });
    error.RaiseIfAny();
}

// The zone sums of the rows, added up in row order on this thread.
void meteointerpol::AddZoneSums() { SetZoneSumsOfRows(*statistics, rowZoneRuns, zoneTotals); }
