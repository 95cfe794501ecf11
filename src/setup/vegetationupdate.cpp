// The vegetation parameter grids through the run: filled for the start date
// at set-up, then updated every step: the daily temperature grids of the
// dynamic phenology, at the last step of every day the parameters of every
// layer with the rescaling of the soil model's grids and the flags of the
// vegetation-period outputs, and the steps inside the vegetation period.
#include <algorithm>
#include <atomic>
#include <iomanip>
#include <new>
#include <vector>

#include "framework/errorcode.h"
#include "framework/teilmod.h"
#include "parameters/landuse.h"
#include "parameters/multilayer.h"
#include "parameters/phenology.h"
#include "parameters/vegetation.h"
#include "setup/defltuzr.h"

// Fills the vegetation parameter grids for the start date and then carries them along with the
// model clock. Each of the two public update calls packs its arguments into one LanduseUpdate and
// hands it to RunLanduseUpdate, which adds the step to the daily temperature, does the work of a
// finished day when one ends, and counts the step for the vegetation period. Cell loops run over
// rows in parallel and write only to their own cell. A failing cell therefore travels out of the
// loop as a CellFailure and is raised afterwards. The day's order matters: temperature mean,
// phenology, parameters, then reset of the mean.
struct defaultini::LanduseUpdate {
    LanduseUpdate(int64_t h, int64_t d, int64_t m, int64_t y, int minutes)
        : hour(h), day(d), month(m), year(y), stepMinutes(minutes) {}
    int64_t hour = 0, day = 0, month = 0, year = 0;
    int stepMinutes = 1440;
    RootZoneGrids soil;
    bool theta = false;         // the variant without soil grids, on this object's region
    float** regions = nullptr;  // the region grid of the Theta variant, or none
};

// The last step of a day: what every cell of the day needs.
struct defaultini::LanduseDay {
    int64_t day = 0, month = 0, year = 0;
    int dayOfYear = 0;
    int layers = 0;
    // May stay null; UpdateCellOfDay then takes 400 as the height of each cell.
    float** elevation = nullptr;
    // The grids of the soil rescaling; none without the capacity or the storage.
    float** capacity = nullptr;
    float** storage = nullptr;
    // Borrowed from the LanduseUpdate of the running call, so a LanduseDay must not outlive it. It
    // is set in the same branch as capacity and storage, and their null test therefore also guards
    // this pointer.
    const RootZoneGrids* soil = nullptr;
};

namespace {

// The day of the year of the set-up object's kept date, counted with its
// month table; a date before the first step (zero) or without meteorological
// data (-9999) gives its day as it is and indexes no month.
int KeptDayOfYear(const ModelDate& date, const int monthDays[13]) {
    // The limits only keep the conversion from 64 bits to int in range. The special values 0 and
    // -9999 lie well inside them and come out unchanged.
    const int64_t d = solar::DayOfYear(date.day, date.month, monthDays);
    return static_cast<int>(std::clamp<int64_t>(d, -100000, 100000));
}

}  // namespace

// A failure met in a cell of a vegetation loop, reported and raised once the
// loop has ended: the status with, where its value names the cell, the
// cell diagnostic of the record.
struct defaultini::CellFailure {
    VegStatus status;
    // Null means that the status alone is reported. Otherwise the fields below must be filled,
    // since RaiseCellFailure passes them on to ReportCell; Locate does this.
    const LanduseTableEntry* diagnosed = nullptr;
    int day = 0, layer = 0, row = 0, column = 0;
    float elevation = 0;
};

namespace {

using CellFailure = defaultini::CellFailure;

// Keeps a failed status; true when there was a failure.
bool Failed(const VegStatus& status, CellFailure& failure) noexcept {
    if (status.ok()) return false;
    // Starts from an empty record, so that no diagnostic of an earlier failure stays attached to
    // the new status.
    failure = CellFailure{};
    failure.status = status;
    return true;
}

// Where day d lies for the cell; false after a failure, kept (with the cell
// diagnostic when `diagnose`) in `failure`.
bool Locate(const LanduseTableEntry& R, int d, int k, int r, int c, float z, bool diagnose,
            SamplePoint& p, CellFailure& failure) noexcept {
    if (!Failed(R.LocateDay(d, k, r, c, z, p), failure)) return true;
    if (diagnose) failure.diagnosed = &R;
    failure.day = d;
    failure.layer = k;
    failure.row = r;
    failure.column = c;
    failure.elevation = z;
    return false;
}

[[noreturn]] void RaiseCellFailure(std::ostream& out, const CellFailure& f) {
    f.status.Report(out);
    if (f.diagnosed != nullptr)
        f.diagnosed->ReportCell(out, f.day, f.layer, f.row, f.column, f.elevation);
    RaiseError(f.status.code);
}

// Runs row(r, failure) for the rows 1..nrows in parallel; a row that fails
// returns false with its failure, and the failure of the lowest such row is
// reported and raised after the loop, as the rows taken in order would meet it.
template <typename Row>
void ForRowsChecked(int nrows, std::ostream& out, Row row) {
    FirstFailureByRow<CellFailure> first;
#pragma omp parallel for schedule(runtime)
    for (int r = 1; r <= nrows; ++r) {
        // Local to the iteration, so rows running at the same time never share a failure record.
        CellFailure failure;
        bool ok = false;
        // An exception must not leave an iteration of an OpenMP loop, as that would end the
        // program. Each one is turned into a status code here: 1 for exhausted memory, 103 for
        // anything else.
        try {
            ok = row(r, failure);
        } catch (const std::bad_alloc&) {
            failure = CellFailure{};
            failure.status.code = 1;
        } catch (...) {
            failure = CellFailure{};
            failure.status.code = 103;
        }
        if (!ok) first.Record(r, failure);
    }
    // Raised only here, after the threads have joined, because raising inside the parallel loop is
    // not possible.
    if (const CellFailure* f = first.Get()) RaiseCellFailure(out, *f);
}

// Calls body(r, c, failure) for every basin cell of the row ranges that lies
// in the object's region (every basin cell without a region grid), rows in
// parallel: each call writes only its own cell of the grids. A call that
// fails returns false and ends its row (see ForRowsChecked).
template <typename Body>
void ForBasinCells(const defaultini& d, std::ostream& out, float** regions, Body body) {
    // Without row ranges, that is before the zones are ranked or after they are freed, the loop
    // silently does nothing.
    if (d.rowRanges == nullptr) return;
    float** zone = d.gridinfo[1].data;
    const float nodata = d.nodata_value;
    const float region = static_cast<float>(d.mpiRegion);
    ForRowsChecked(d.nrows, out, [&](int r, CellFailure& failure) {
        const RowRange range = GridRowRange(d, r);
        const float* zoneRow = zone[r];
        const float* regionRow = regions != nullptr ? regions[r] : nullptr;
        // The range only runs from the first to the last basin cell of the row. Gaps of nodata may
        // lie between them, so each cell is still tested. The body stands last in the condition
        // and is called only for a cell that passed the other tests.
        for (int c = range.first; c <= range.last; ++c)
            if (zoneRow[c] > nodata && (regionRow == nullptr || regionRow[c] == region) &&
                !body(r, c, failure))
                return false;
        return true;
    });
}

// Both the start-up and the daily path call this after ApplyLimits, so the six grids hold limited
// values. A new caller has to keep that order.
void StoreLayer(VegetationGrids& v, std::size_t K, int r, int c,
                const vegetation::LayerValues& values) {
    v.rootDepth[K][r][c] = values.rootDepth;
    v.leafAreaIndex[K][r][c] = values.leafAreaIndex;
    v.coverage[K][r][c] = values.coverage;
    v.canopyResistance[K][r][c] = values.canopyResistance;
    v.interceptionResistance[K][r][c] = values.interceptionResistance;
    v.roughness[K][r][c] = values.roughness;
}

}  // namespace

const LanduseTableEntry* defaultini::LanduseRecordAt(int k, int r, int c) const {
    // Layers count from 1, and k is tested for being below 1 before the cast, since a negative
    // number would turn into a huge index. A null result means there is no land use here, and the
    // callers answer it by writing nodata or skipping the layer.
    if (k < 1 || static_cast<std::size_t>(k) >= landuseLayerGrids.size()) return nullptr;
    float** grid = landuseLayerGrids[static_cast<std::size_t>(k)];
    if (grid == nullptr) return nullptr;
    return vegetation::RecordAt(landuseTable, grid[r][c]);
}

// Visits the full grid and not just the row ranges, because cells outside the basin must get their
// nodata values as well. LanduseDayOfYear is asked once before the loop, so a bad start date is
// raised before any cell is touched.
void defaultini::FillLayerAtStart(int k) {
    VegetationGrids& v = vegetation;
    const std::size_t K = static_cast<std::size_t>(k);
    const int64_t D = startDate.day, M = startDate.month, Y = startDate.year;
    int d0 = 0;
    const int code = LanduseDayOfYear(D, M, Y, d0);
    if (code != 0) RaiseError(code);
    float** zone = gridinfo[1].data;
    float** elevation = elevationGrid != nullptr ? elevationGrid : gridinfo[2].data;
    const float nd = nodata_value;
    // Entry 0 of the table carries the number of land uses in its code, and the records themselves
    // are 1 to that number. This is why the flags below have one element more than there are
    // types.
    const int types = landuseTable != nullptr ? landuseTable[0].code : 0;
    // Land uses whose phenology a stored chilling sum has started; the
    // records change after the loop, which only reads them.
    std::vector<std::atomic<bool>> started(static_cast<std::size_t>(std::max(types, 0)) + 1);
    ForRowsChecked(nrows, msg(), [&](int r, CellFailure& failure) {
        for (int c = 1; c <= ncols; ++c) {
            const bool basin = zone[r][c] > nd;
            const LanduseTableEntry* R = basin ? LanduseRecordAt(k, r, c) : nullptr;
            if (R == nullptr) {
                ClearLayerAtStart(k, r, c, basin);
                continue;
            }
            // Several rows may hold the same land use and set its flag at the same time, hence the
            // atomic. Relaxed order is enough, because the flags are read only after the loop has
            // joined its threads. The distance from entry 0 is the index of the record.
            if (anyDynamicPhenology && (R->method == 3 || R->method == 4 || R->method == 6) &&
                StartPhenologyState(*R, K, r, c))
                started[static_cast<std::size_t>(R - landuseTable)].store(
                    true, std::memory_order_relaxed);
            const float z = elevation != nullptr ? elevation[r][c] : 400.0f;
            SamplePoint p;
            if (!Locate(*R, d0, k, r, c, z, true, p, failure)) return false;
            vegetation::LayerValues values;
            if (Failed(vegetation::LayerAt(*R, p, D, M, Y, values), failure)) return false;
            vegetation::ApplyLimits(values);
            StoreLayer(v, K, r, c, values);
            // A start day above zero that already stands in the grid is kept: 120 stays 120, while
            // 0 or -1 is replaced by the day located for the cell.
            if (v.vegetationStart[K][r][c] <= 0)
                v.vegetationStart[K][r][c] = static_cast<float>(p.vegetationStart);
            v.vegetationDuration[K][r][c] = 0;
            // A negative stop marks it as not yet set: UpdateCellLayer fills it at a day's end,
            // and until it is above zero CountVegetationPeriodSteps treats the period as open.
            v.vegetationStop[K][r][c] = -1;
            // Evaporation resistance and albedo have one value per cell and none per layer, so
            // they are taken from the land use of layer 1 alone.
            if (k == 1) {
                float evaporation = 0;
                if (Failed(R->ResistanceAtDate(R->rs_evaporation, R->SeriesHold(), D, M, Y, p,
                                               evaporation),
                           failure))
                    return false;
                v.evaporationResistance[r][c] = std::max(evaporation, 0.0f);
                v.albedo[r][c] = LanduseTableEntry::ValueAt(R->Albedo, p, R->SeriesHold());
            }
        }
        return true;
    });
    for (int i = 1; i <= types; ++i)
        if (started[static_cast<std::size_t>(i)].load(std::memory_order_relaxed))
            landuseTable[i].phenologyActive = 0;
}

void defaultini::ClearLayerAtStart(int k, int r, int c, bool basin) {
    VegetationGrids& v = vegetation;
    const std::size_t K = static_cast<std::size_t>(k);
    const float nd = nodata_value;
    for (auto* list : {&v.rootDepth, &v.leafAreaIndex, &v.coverage, &v.canopyResistance,
                       &v.interceptionResistance, &v.roughness, &v.vegetationStart,
                       &v.vegetationStop, &v.vegetationDuration})
        (*list)[K][r][c] = nd;
    if (k == 1) v.evaporationResistance[r][c] = nd;
    // The phenology grids are touched only when some land use has dynamic phenology; the same
    // condition guards their use in FillLayerAtStart.
    if (anyDynamicPhenology)
        for (auto* list : {&v.forcingSum, &v.phenoStart, &v.chillingSum, &v.forcingThreshold})
            (*list)[K][r][c] = nd;
    // Outside the basin the albedo keeps whatever it held; only a basin cell without a land use is
    // cleared.
    if (k == 1 && basin) v.albedo[r][c] = nd;
}

// Completes the stored phenology state of one cell. Values of zero or more are kept, and negative
// ones, nodata such as -9999 included, get their start value. Only the chilling sum decides the
// result: with 35 stored it stays 35 and the call returns true, with -9999 it becomes 0 and the
// call returns false.
bool defaultini::StartPhenologyState(const LanduseTableEntry& record, std::size_t K, int r, int c) {
    VegetationGrids& v = vegetation;
    float& F = v.forcingSum[K][r][c];
    float& P = v.phenoStart[K][r][c];
    float& C = v.chillingSum[K][r][c];
    float& T = v.forcingThreshold[K][r][c];
    bool started = false;
    if (F < 0) F = 0;
    if (P < 0) P = static_cast<float>(record.tStart);
    if (C < 0)
        C = 0;
    else
        started = true;
    if (T < 0) T = record.FStar;
    return started;
}

void defaultini::UpdateLanduseParameters(int64_t hour, int64_t day, int64_t month, int64_t year,
                                         int stepMinutes, const RootZoneGrids& soil) {
    LanduseUpdate u(hour, day, month, year, stepMinutes);
    // Copies the set of grids, not their cells. RescaleCellSoil later writes through this copy
    // into the caller's own grids.
    u.soil = soil;
    RunLanduseUpdate(u);
}

// Leaves the soil grids empty and sets the flag instead. The flag limits the cell loops that take
// the update's regions to this object's region, passes the stress grid to the phenology and leaves
// out the soil rescaling.
void defaultini::UpdateLanduseParametersTheta(int64_t hour, int64_t day, int64_t month,
                                              int64_t year, int stepMinutes) {
    LanduseUpdate u(hour, day, month, year, stepMinutes);
    u.theta = true;
    RunLanduseUpdate(u);
}

void defaultini::RunLanduseUpdate(LanduseUpdate& u) {
    // The application looks the inputs up once every object is built; an
    // update called without it (outside a run) looks them up now.
    if (!vegetationInputsFound) FindVegetationInputs();
    u.regions = u.theta ? mpiRegions : nullptr;
    // Must come before CompleteDay, so that the last step of the day is still part of the mean
    // that the phenology reads.
    if (anyDynamicPhenology) AccumulateDailyTemperature(u);
    const int layers = ModelLayerCount();
    // The day ends where the shifted hour is exactly 24, for instance hour 24 with a shift of 0 or
    // hour 23 with a shift of 1. A step that jumps over 24 does not complete the day.
    if (static_cast<int64_t>(hourShift) + u.hour == 24) CompleteDay(u, layers);
    // Comes last, so that starts, stops and resets written at the day's end already hold for this
    // step.
    CountVegetationPeriodSteps(u, layers);
}

void defaultini::AccumulateDailyTemperature(const LanduseUpdate& u) {
    VegetationGrids& v = vegetation;
    const float minutes = static_cast<float>(u.stepMinutes);
    ForBasinCells(*this, msg(), u.regions, [&](int r, int c, CellFailure&) {
        // Each step adds its temperature weighted by its share of the day. An hourly step at 12
        // degrees adds 12 * 60 / 1440 = 0.5, and 24 such steps give 12. Before the day is complete
        // the grid holds only a partial sum.
        v.temperatureMean[r][c] =
            static_cast<float>(static_cast<double>(v.temperatureMean[r][c]) +
                               static_cast<double>(minutes * v.temperature[r][c]) / 1440.0);
        return true;
    });
}

// Reads the count from the first multilayer record, or takes 1 without such a table. The cap at
// the allocated layers keeps the layer loops inside the grids; it can give 0, for which the step
// count returns at once.
int defaultini::ModelLayerCount() const {
    int layerCount = 1;
    if (multilayerTable != nullptr && multilayerTable[0].code >= 1)
        layerCount = multilayerTable[1].layerCount;
    return std::min(layerCount, vegetation.layers);
}

void defaultini::CompleteDay(const LanduseUpdate& u, int layers) {
    VegetationGrids& v = vegetation;
    ReportDayProgress(u);
    // Must run before CalcPhenology, which reads the moving mean, and before the daily mean is set
    // back to zero further down.
    if (anyDynamicPhenology && v.movingRing != nullptr) UpdateSevenDayMean(u);

    // Without the soil model the parameters keep their start values.
    if (!landuseLayerGrids.empty() && v.layers > 0 && (u.theta || u.soil.Complete())) {
        // The phenology day is that of the previous step's date.
        int phenologyDay = 0;
        // The two variants differ in order. Theta replaces currentDate first, so its phenology day
        // is that of this step; the other derives the day from the date kept before and replaces
        // it afterwards. In both, RaiseVegetationPeriodFlags later sees the new date.
        if (u.theta) {
            currentDate = ModelDate{u.hour, u.day, u.month, u.year};
            phenologyDay = KeptDayOfYear(currentDate, monthDays);
        } else {
            phenologyDay = KeptDayOfYear(currentDate, monthDays);
            currentDate = ModelDate{u.hour, u.day, u.month, u.year};
        }
        if (anyDynamicPhenology) CalcPhenology(phenologyDay, layers, u.theta ? v.stress : nullptr);
        UpdateDayParameters(u.day, u.month, u.year, layers, u);
    }

    // The day's mean starts again; the balance flags of the day.
    if (anyDynamicPhenology)
        ForBasinCells(*this, msg(), u.regions, [&](int r, int c, CellFailure&) {
            v.temperatureMean[r][c] = 0;
            return true;
        });
    if (landuseTable != nullptr) RaiseVegetationPeriodFlags(u);
}

void defaultini::ReportDayProgress(const LanduseUpdate& u) {
    std::ostream& out = msg();
    // An interval of zero or less prints nothing, which also keeps zero away from the remainder
    // below.
    if (outputInterval == 1) {
        out << std::setw(20) << "actual parameters"
            << " " << u.day << "." << u.month << "." << u.year << " " << u.hour << ". h\n";
    } else if (outputInterval > 1) {
        const ModelDate& shown = u.theta ? ModelDate{u.hour, u.day, u.month, u.year} : currentDate;
        // The test uses the kept date in both variants, because this runs before CompleteDay
        // replaces it. Only the date shown differs: Theta prints that of the step.
        if ((static_cast<int64_t>(hourShift) + currentDate.hour) % outputInterval == 0)
            out << std::setw(20) << "actual parameters"
                << " " << shown.day << "." << shown.month << "." << shown.year << " " << shown.hour
                << ". h (time of meteo data)\n";
    }
}

void defaultini::UpdateSevenDayMean(const LanduseUpdate& u) {
    VegetationGrids& v = vegetation;
    // Grows from 1 to 7 and then stays, so the first days are divided by the days collected so
    // far. On the third day, with 14, 12 and 10 in the ring, the mean is 36 / 3 = 12. All seven
    // slots are summed, so this holds as long as the unfilled ones are zero.
    movingWindowDays = std::min(movingWindowDays + 1, 7);
    const double window = movingWindowDays;
    ForBasinCells(*this, msg(), u.regions, [&](int r, int c, CellFailure&) {
        float* ring = v.movingRing[r][c];
        // Runs from the oldest slot downwards, since the other direction would copy one value
        // through the whole ring. Slot 1 is then free for today's mean, and the value of seven
        // days ago drops out.
        for (int i = 7; i >= 2; --i) ring[i] = ring[i - 1];
        ring[1] = v.temperatureMean[r][c];
        double sum = 0;
        for (int i = 1; i <= 7; ++i) sum += ring[i];
        v.movingMean[r][c] = static_cast<float>(sum / window);
        return true;
    });
    UpdateOutputGrid(v.movingMeanPosition);
}

void defaultini::RaiseVegetationPeriodFlags(const LanduseUpdate& u) {
    int dt = 0;
    const int code = LanduseDayOfYear(currentDate.day, currentDate.month, currentDate.year, dt);
    if (code != 0) RaiseError(code);
    // Both days stand in entry 0 of the land-use table. If they coincide, the Theta variant raises
    // both flags, while the other raises only the reset flag. The flags are only set here and not
    // cleared, and the walk ends at the first free grid position.
    const bool reset = dt == landuseTable[0].JDVegetationResetForBalance;
    const bool write = dt == landuseTable[0].JDVegetationWriteForBalance;
    for (int p = 1; p < gridmaxanzahl && !IsFreeGridPosition(gridinfo[p]); ++p) {
        if (reset) gridinfo[p].vegResetFlag = 1;
        if (write && (u.theta || !reset)) gridinfo[p].vegWriteFlag = 1;
    }
}

// Called with every model step, so the duration is a number of steps and not of days.
void defaultini::CountVegetationPeriodSteps(const LanduseUpdate& u, int layers) {
    if (rowRanges == nullptr || layers < 1) return;
    VegetationGrids& v = vegetation;
    float** zone = gridinfo[1].data;
    const float nd = nodata_value;
    const float region = static_cast<float>(mpiRegion);
    const int rows = nrows;
#pragma omp parallel for schedule(runtime)
    for (int r = 1; r <= rows; ++r) {
        const RowRange range = GridRowRange(*this, r);
        for (int c = range.first; c <= range.last; ++c) {
            if (u.regions != nullptr && u.regions[r][c] != region) continue;
            // Cells inside the row range but outside the basin are visited on purpose, because
            // their duration is set to nodata. ForBasinCells would skip them, hence the separate
            // loop.
            const bool basin = zone[r][c] > nd;
            for (int k = 1; k <= layers; ++k) {
                const std::size_t K = static_cast<std::size_t>(k);
                float& duration = v.vegetationDuration[K][r][c];
                if (!basin)
                    duration = nd;
                else if (v.vegetationStart[K][r][c] >= 0 && v.vegetationStop[K][r][c] <= 0)
                    duration += 1;
            }
        }
    }
}

void defaultini::UpdateDayParameters(int64_t D, int64_t M, int64_t Y, int layers,
                                     const LanduseUpdate& u) {
    LanduseDay day;
    day.day = D;
    day.month = M;
    day.year = Y;
    day.layers = layers;
    const int code = LanduseDayOfYear(D, M, Y, day.dayOfYear);
    if (code != 0) RaiseError(code);
    day.elevation = elevationGrid != nullptr ? elevationGrid : gridinfo[2].data;
    if (!u.theta) {
        // Position 0 stands for no such grid. The capacity then stays null, and UpdateCellOfDay
        // returns before any soil rescaling.
        if (availableSoilMoisturePosition != 0)
            day.capacity = gridinfo[availableSoilMoisturePosition].data;
        day.storage = soilStorageGrid != nullptr ? soilStorageGrid : vegetation.soilStorage;
        day.soil = &u.soil;
    }
    ForBasinCells(*this, msg(), u.regions, [&](int r, int c, CellFailure& failure) {
        return UpdateCellOfDay(day, r, c, failure);
    });
}

bool defaultini::UpdateCellOfDay(const LanduseDay& day, int r, int c, CellFailure& failure) {
    VegetationGrids& v = vegetation;
    const float nd = nodata_value;
    const float z = day.elevation != nullptr ? day.elevation[r][c] : 400.0f;

    // Albedo and soil evaporation resistance of the layer-1 land use.
    const LanduseTableEntry* R1 = LanduseRecordAt(1, r, c);
    SamplePoint p1;
    if (R1 == nullptr) {
        v.albedo[r][c] = nd;
        v.evaporationResistance[r][c] = nd;
    } else {
        // A failure in layer 1 is kept without the cell diagnostic; the further layers below ask
        // for it.
        if (!Locate(*R1, day.dayOfYear, 1, r, c, z, false, p1, failure)) return false;
        v.albedo[r][c] = LanduseTableEntry::ValueAt(R1->Albedo, p1, R1->SeriesHold());
        if (Failed(R1->ResistanceAtDate(R1->rs_evaporation, R1->SeriesHold(), day.day, day.month,
                                        day.year, p1, v.evaporationResistance[r][c]),
                   failure))
            return false;
    }

    // The largest root depth before the update and its layer.
    float oldDepth = v.rootDepth[1][r][c];
    int deepest = 1;
    for (int k = 2; k <= day.layers; ++k) {
        const float depth = v.rootDepth[static_cast<std::size_t>(k)][r][c];
        // Only a strictly greater depth moves the choice, so the lower layer number wins a tie:
        // depths of 0.5, 1.2 and 1.2 give layer 2. Layers above the first count only where they
        // have a land use.
        if (LanduseRecordAt(k, r, c) != nullptr && depth > oldDepth) {
            oldDepth = depth;
            deepest = k;
        }
    }

    for (int k = 1; k <= day.layers; ++k) {
        const LanduseTableEntry* R = k == 1 ? R1 : LanduseRecordAt(k, r, c);
        if (R == nullptr) {
            const std::size_t K = static_cast<std::size_t>(k);
            for (auto* list :
                 {&v.rootDepth, &v.leafAreaIndex, &v.coverage, &v.interceptionResistance,
                  &v.roughness, &v.vegetationStart, &v.vegetationStop})
                (*list)[K][r][c] = nd;
            continue;
        }
        // Layer 1 was located above and its point is reused. Without a land use in layer 1 the
        // point is still empty, but then that layer has already been skipped and the others locate
        // their own.
        SamplePoint p = p1;
        if (k != 1 && !Locate(*R, day.dayOfYear, k, r, c, z, true, p, failure)) return false;
        if (!UpdateCellLayer(day, *R, p, k, r, c, failure)) return false;
    }

    // The soil model's grids follow the largest root depth.
    if (day.capacity == nullptr || day.storage == nullptr) return true;
    // Old and new depth come from the same layer, the one that was deepest before the update.
    RescaleCellSoil(day, r, c, oldDepth, v.rootDepth[static_cast<std::size_t>(deepest)][r][c]);
    return true;
}

bool defaultini::UpdateCellLayer(const LanduseDay& day, const LanduseTableEntry& R,
                                 const SamplePoint& p, int k, int r, int c, CellFailure& failure) {
    VegetationGrids& v = vegetation;
    const std::size_t K = static_cast<std::size_t>(k);
    vegetation::LayerValues values;
    if (Failed(vegetation::LayerAt(R, p, day.day, day.month, day.year, values), failure))
        return false;
    float& start = v.vegetationStart[K][r][c];
    float& stop = v.vegetationStop[K][r][c];
    // The reset stands before the two tests below, so start and stop are refilled from today's
    // point on the same day. Once they are zero or more, later days leave them alone until the
    // next reset.
    if (day.dayOfYear == R.JDVegetationResetForBalance) {
        start = -1;
        stop = -1;
        v.vegetationDuration[K][r][c] = 0;
    }
    if (start < 0) start = static_cast<float>(p.vegetationStart);
    if (stop < 0) stop = static_cast<float>(p.vegetationStop);
    vegetation::ApplyLimits(values);
    StoreLayer(v, K, r, c, values);
    return true;
}

void defaultini::RescaleCellSoil(const LanduseDay& day, int r, int c, float oldDepth,
                                 float newDepth) {
    const RootZoneGrids& soil = *day.soil;
    // Works on a copy of the six values and writes them back only when RescaleSoil returns true,
    // so otherwise the grids stay exactly as they were.
    vegetation::SoilCell cell;
    cell.availableMoisture = day.capacity[r][c];
    cell.storage = day.storage[r][c];
    cell.storageOld = soil.soilStorageOld[r][c];
    cell.saturatedShare = soil.saturatedSoilPartition[r][c];
    cell.inactiveCapacity = soil.inactiveFieldCapacity[r][c];
    cell.inactiveMoisture = soil.inactiveSoilMoisture[r][c];
    if (!vegetation::RescaleSoil(cell, oldDepth, newDepth, nodata_value)) return;
    day.capacity[r][c] = cell.availableMoisture;
    day.storage[r][c] = cell.storage;
    soil.soilStorageOld[r][c] = cell.storageOld;
    soil.saturatedSoilPartition[r][c] = cell.saturatedShare;
    soil.inactiveFieldCapacity[r][c] = cell.inactiveCapacity;
    soil.inactiveSoilMoisture[r][c] = cell.inactiveMoisture;
}

void defaultini::CalcPhenology(int day, int layerCount, float** stress) {
    VegetationGrids& v = vegetation;
    if (landuseTable == nullptr) return;
    const int types = landuseTable[0].code;
    for (int i = 1; i <= types; ++i) {
        LanduseTableEntry& R = landuseTable[i];
        // Changes the shared records before the parallel loop starts; inside the loop they are
        // only read.
        if ((R.method == 4 && day == R.DP2_t0_dorm) || (R.method == 6 && day == R.DP4_t0_dorm))
            R.phenologyActive = 0;
    }
    if (!anyDynamicPhenology || rowRanges == nullptr || v.forcingSum.empty()) return;
    const int layers = std::min(layerCount, v.layers);
    // Passes no region grid, so each basin cell is advanced, in the Theta variant too.
    ForBasinCells(*this, msg(), nullptr, [&](int r, int c, CellFailure&) {
        for (int k = 1; k <= layers; ++k) {
            const LanduseTableEntry* R = LanduseRecordAt(k, r, c);
            if (R == nullptr) continue;
            const std::size_t K = static_cast<std::size_t>(k);
            phenology::CellState s;
            // The four numbers are copied in here and stored back after Advance. The start times,
            // the leaf-fall day and the cool days are handed over as addresses in the grids
            // instead. The leaf-fall day and the ring exist once per cell, so the layers of a cell
            // share them.
            s.forcingSum = v.forcingSum[K][r][c];
            s.startDay = v.phenoStart[K][r][c];
            s.chillingSum = v.chillingSum[K][r][c];
            s.threshold = v.forcingThreshold[K][r][c];
            s.startTimes = v.startTimes.empty() || v.startTimes[K] == nullptr
                               ? nullptr
                               : v.startTimes[K][r][c];
            s.leafFallDay = v.leafFallDay != nullptr ? &v.leafFallDay[r][c] : nullptr;
            s.coolDays = v.movingRing != nullptr ? &v.movingRing[r][c][0] : nullptr;
            phenology::DayInput in;
            in.day = day;
            in.meanT = v.temperatureMean[r][c];
            in.movingMeanT = v.movingMean != nullptr ? v.movingMean[r][c] : 0.0f;
            in.stress =
                phenology::StressTerm(stress != nullptr ? &stress[r][c] : nullptr, R->HReduDry);
            in.nodata = nodata_value;
            phenology::Advance(*R, in, s);
            v.forcingSum[K][r][c] = s.forcingSum;
            v.phenoStart[K][r][c] = s.startDay;
            v.chillingSum[K][r][c] = s.chillingSum;
            v.forcingThreshold[K][r][c] = s.threshold;
        }
        return true;
    });
}
