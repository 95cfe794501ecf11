// The vegetation parameter grids of every layer: registered and filled for
// the start date at set-up, updated at the last step of every day, with the
// daily temperature grids of the dynamic phenology, the rescaling of the
// soil model's grids and the flags of the vegetation-period outputs.
#include "parameters/vegetation.h"

#include <algorithm>
#include <cmath>
#include <iomanip>

#include "framework/errorcode.h"
#include "framework/teilmod.h"
#include "parameters/landuse.h"
#include "parameters/multilayer.h"
#include "parameters/phenology.h"
#include "setup/defltuzr.h"

namespace vegetation {

void ApplyLimits(LayerValues& v) {
    v.rootDepth = std::max(v.rootDepth, 0.01f);
    v.coverage = std::clamp(v.coverage, 0.0f, 1.0f);
    v.leafAreaIndex = std::max(v.leafAreaIndex, 0.0f);
    v.canopyResistance = std::max(v.canopyResistance, 0.0f);
    v.interceptionResistance = std::max(v.interceptionResistance, 0.0f);
    v.roughness = std::max(v.roughness, 0.01f);
}

bool RescaleSoil(SoilCell& s, float oldDepth, float newDepth, float nodata) {
    auto missing = [nodata](float v) { return v == nodata || !std::isfinite(v); };
    if (missing(oldDepth) || missing(newDepth) || !(oldDepth > 0) || !(newDepth > 0)) return false;
    const float nOld = s.availableMoisture;
    if (missing(nOld) || !(nOld > 0) || missing(s.storage) || missing(s.saturatedShare) ||
        missing(s.inactiveCapacity) || missing(s.inactiveMoisture))
        return false;
    // Deeper roots reach more of the soil: the capacity follows the depth.
    const float nNew =
        static_cast<float>(static_cast<double>(nOld) * (static_cast<double>(newDepth) / oldDepth));
    if (!(nNew > 0)) return false;
    float SB = s.storage;
    float SSP = s.saturatedShare;
    float nFKia = std::max(s.inactiveCapacity, 0.0f);
    float SBia = s.inactiveMoisture;
    if (nNew > nOld) {
        if (nFKia + nOld < nNew) {
            // The part below the roots cannot supply the growth: their
            // deficits add up, and it is emptied.
            SB = static_cast<float>((static_cast<double>(SB - 1) * nOld +
                                     static_cast<double>(nFKia) * (SBia - 1) + nNew) /
                                    nNew);
            nFKia = 0;
            SBia = 1;
        } else {
            SB = (nOld * SB + (nNew - nOld) * SBia) / nNew;
            nFKia = nFKia - (nNew - nOld);
        }
    } else if (nNew < nOld) {
        SBia = (nFKia * SBia + (nOld - nNew) * SB) / (nFKia + nOld - nNew);
        nFKia = nFKia + (nOld - nNew);
    }
    if (nNew != nOld) SSP = static_cast<float>(static_cast<double>(nOld) * (SSP - 1) / nNew + 1);
    s.availableMoisture = nNew;
    s.storage = std::clamp(SB, 0.0f, 1.0f);
    s.saturatedShare = std::clamp(SSP, 0.0f, 1.0f);
    s.inactiveCapacity = std::max(nFKia, 0.0f);
    s.inactiveMoisture = std::clamp(SBia, 0.0f, 1.0f);
    s.storageOld = s.storage;
    return true;
}

}  // namespace vegetation

namespace {

const char* const kTableFull = "no free grid found in memory (at position ";

std::string Layered(const char* stem, int k) { return stem + std::to_string(k); }

// The day of the year of the set-up object's kept date, counted with its
// month table; a date before the first step (zero) or without meteorological
// data (-9999) gives its day as it is and indexes no month.
int KeptDayOfYear(const ModelDate& date, const int monthDays[13]) {
    const int64_t d = solar::DayOfYear(date.day, date.month, monthDays);
    return static_cast<int>(std::clamp<int64_t>(d, -100000, 100000));
}

// Refuses a stored state grid that lacks the multi-layer data it must carry.
void RequireLayers(std::ostream& out, const GridTableEntry& e, int layers, const char* what) {
    if (e.layerData != nullptr && e.layerCount >= layers) return;
    out << "grid \"" << e.internalName << "\" (file " << e.fileName
        << ") cannot be taken over: " << what << " need it as a multi-layer grid with layers 0 to "
        << layers << ", but it holds "
        << (e.layerData == nullptr ? std::string("a plain grid")
                                   : "layers 0 to " + std::to_string(e.layerCount))
        << ".\nRemove it from the grid lists to start the dynamic phenology afresh.\n";
    RaiseError(33);
}

}  // namespace

struct defaultini::LanduseUpdate {
    int64_t hour = 0, day = 0, month = 0, year = 0;
    int stepMinutes = 1440;
    float** soilStorageOld = nullptr;
    float** saturatedShare = nullptr;
    float** inactiveCapacity = nullptr;
    float** inactiveMoisture = nullptr;
    bool theta = false;  // the variant without soil grids, on this object's region
};

const LanduseTableEntry* defaultini::LanduseRecordAt(int k, int r, int c) const {
    if (landuseTable == nullptr || k < 1 || static_cast<std::size_t>(k) >= landuseLayerGrids.size())
        return nullptr;
    float** grid = landuseLayerGrids[static_cast<std::size_t>(k)];
    if (grid == nullptr) return nullptr;
    // Positions outside the table (nodata, or a layer the type lacks) have
    // no land use.
    const float v = grid[r][c];
    if (!(v >= 1.0f && v < static_cast<float>(landuseTable[0].code) + 1.0f)) return nullptr;
    return &landuseTable[static_cast<int>(v)];
}

float** defaultini::VegetationGrid(const std::string& name, float freshValue) {
    const int present = FindGrid(name);
    if (present != 0) return gridinfo[present].data;
    const int p = RegisterSetupGrid(name, name, kTableFull);
    float** grid = gridinfo[p].data;
    if (freshValue != 0)
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c) grid[r][c] = freshValue;
    return grid;
}

void defaultini::InitLanduseParameterGrids(int layerCount) {
    if (landuseLayerGrids.empty() || landuseTable == nullptr) return;
    const int L = std::min(layerCount, static_cast<int>(landuseLayerGrids.size()) - 1);
    VegetationGrids& v = vegetation;
    v = VegetationGrids{};
    v.layers = std::max(L, 0);
    const std::size_t size = static_cast<std::size_t>(v.layers) + 1;
    for (auto* list : {&v.rootDepth, &v.coverage, &v.leafAreaIndex, &v.canopyResistance,
                       &v.interceptionResistance, &v.roughness, &v.vegetationStart,
                       &v.vegetationStop, &v.vegetationDuration})
        list->assign(size, nullptr);

    const int types = landuseTable[0].code;
    maxJulDaysCount = 0;
    anyDynamicPhenology = false;
    anyStartTimeMethod = false;
    for (int i = 1; i <= types; ++i) {
        const LanduseTableEntry& R = landuseTable[i];
        maxJulDaysCount = std::max(maxJulDaysCount, R.JulDaysCount);
        if (R.method >= 3 && R.method <= 6) anyDynamicPhenology = true;
        if (R.method == 5 || R.method == 6) anyStartTimeMethod = true;
    }
    for (int i = 1; i <= types; ++i)
        landuseTable[i].InitStartDay(startDate.day, startDate.month, startDate.year);
    if (anyDynamicPhenology)
        for (auto* list : {&v.forcingSum, &v.phenoStart, &v.chillingSum, &v.forcingThreshold})
            list->assign(size, nullptr);
    if (anyStartTimeMethod) v.startTimes.assign(size, nullptr);

    const int albedo = FindGrid("albedo");
    if (albedo < 1) {
        msg() << "Albedo Grid not found for use within Landuse-Table.\n This grid must be read in "
                 "as standard or variable grid (there, it can be created automatically)";
        RaiseError(12);
    }
    v.albedo = gridinfo[albedo].data;
    if (FirstFreeGridPosition(gridinfo) == 0) {
        msg() << kTableFull << gridmaxanzahl << ")\n";
        RaiseError(12);
    }

    v.evaporationResistance =
        gridinfo[RegisterSetupGrid("SurfaceEvaporationResistance", "SurfaceEvaporationResistance",
                                   kTableFull)]
            .data;

    if (anyDynamicPhenology) {
        v.temperatureMean = VegetationGrid("TemperatureAVG", 0);
        v.leafFallDay = VegetationGrid("StartDayOfLeaveFall", 0);
        const int meanPosition = FindGrid("TemperatureAVG");
        int p = FindGrid("TemperatureMOVAVG7");
        if (p != 0) {
            RequireLayers(msg(), gridinfo[p], 7, "the seven-day mean temperature and its ring");
        } else {
            float*** ring = matrix3d(1, nrows, 1, ncols, 8);
            try {
                p = RegisterSetupGrid("TemperatureMOVAVG7", "TemperatureMOVAVG7", kTableFull);
            } catch (...) {
                free_matrix3d(ring, 1, nrows, 1, ncols, 8);
                throw;
            }
            GridTableEntry& e = gridinfo[p];
            e.layerData = ring;
            e.layerCount = 8;
            e.writeOnes = meanPosition != 0 ? gridinfo[meanPosition].writeOnes : 0;
            float** zone = gridinfo[1].data;
            for (int r = 1; r <= nrows; ++r) {
                for (int c = 1; c <= ncols; ++c) {
                    if (zone[r][c] != nodata_value) continue;
                    e.data[r][c] = nodata_value;
                    for (int i = 0; i <= 7; ++i) ring[r][c][i] = nodata_value;
                }
            }
        }
        v.movingMeanPosition = p;
        v.movingMean = gridinfo[p].data;
        v.movingRing = gridinfo[p].layerData;
    }

    for (int k = 1; k <= v.layers; ++k) {
        const std::size_t K = static_cast<std::size_t>(k);
        auto fresh = [&](const char* stem) {
            const std::string name = Layered(stem, k);
            return gridinfo[RegisterSetupGrid(name, name, kTableFull)].data;
        };
        v.rootDepth[K] = fresh("root_depth");
        v.coverage[K] = fresh("vegetation_coverage_degree");
        v.leafAreaIndex[K] = fresh("leaf_area_index");
        v.canopyResistance[K] = fresh("SurfaceCanopyResistance");
        v.interceptionResistance[K] = fresh("SurfaceIntercepResistance");
        v.roughness[K] = fresh("RoughnessLength");
        v.vegetationStart[K] = VegetationGrid(Layered("VegetationStart", k), 0);
        v.vegetationStop[K] = VegetationGrid(Layered("VegetationStop", k), 0);
        v.vegetationDuration[K] = VegetationGrid(Layered("VegetationDuration", k), 0);
        if (anyDynamicPhenology) {
            // Fresh state grids hold "not set" (below 0), which the fill below
            // turns into the start state of each land use: the start pending,
            // no chilling history (the first season), the land use's threshold.
            v.forcingSum[K] = VegetationGrid(Layered("SumOfForcingUnits", k), 0);
            v.phenoStart[K] = VegetationGrid(Layered("Pheno_start", k), -1);
            v.chillingSum[K] = VegetationGrid(Layered("SumOfChillingUnits", k), -1);
            v.forcingThreshold[K] = VegetationGrid(Layered("FStar_ForcingThreshold", k), -1);
        }
        int startTimesPosition = 0;
        if (anyStartTimeMethod) {
            const std::string name = Layered("MultipleStartTimes", k);
            const int present = FindGrid(name);
            if (present != 0) {
                RequireLayers(msg(), gridinfo[present], maxJulDaysCount + 1,
                              "the start-time arrays of the dynamic phenology");
                // A stored state is taken as it is; only the entry above the
                // last sample becomes the end mark of every search.
                float*** arrays = gridinfo[present].layerData;
                v.startTimes[K] = arrays;
                for (int r = 1; r <= nrows; ++r)
                    for (int c = 1; c <= ncols; ++c)
                        arrays[r][c][maxJulDaysCount + 1] = nodata_value;
            } else {
                float*** arrays = matrix3d(1, nrows, 1, ncols, maxJulDaysCount + 1);
                int p = 0;
                try {
                    p = RegisterSetupGrid(name, name, kTableFull);
                } catch (...) {
                    free_matrix3d(arrays, 1, nrows, 1, ncols, maxJulDaysCount + 1);
                    throw;
                }
                gridinfo[p].layerData = arrays;
                gridinfo[p].layerCount = maxJulDaysCount + 1;
                gridinfo[p].writeOnes = 3;
                v.startTimes[K] = arrays;
                startTimesPosition = p;
                if (k == 1) v.startTimesPosition = p;
                FillStartTimes(k);
            }
        }
        if (k == 1) {
            for (int i = 1; i <= types; ++i) {
                LanduseTableEntry& R = landuseTable[i];
                if (R.method < 3 || R.method > 6) continue;
                R.SetPhenoStart(v.phenoStart.data());
                R.SetFStarForcingThreshold(v.forcingThreshold.data());
                R.SetSumOfForcingUnits(v.forcingSum.data());
                R.SetMultipleStartTimes(v.startTimes.empty() ? nullptr : v.startTimes.data(),
                                        maxJulDaysCount);
            }
        }
        FillLayerAtStart(k);

        WriteGrid(Layered("root_depth", k), v.rootDepth[K], writeAsciiGrids);
        WriteGrid(Layered("vegetation_coverage_degree", k), v.coverage[K], writeAsciiGrids);
        WriteGrid(Layered("leaf_area_index", k), v.leafAreaIndex[K], writeAsciiGrids);
        WriteGrid(Layered("SurfaceCanopyResistance", k), v.canopyResistance[K], writeAsciiGrids);
        WriteGrid(Layered("SurfaceIntercepResistance", k), v.interceptionResistance[K],
                  writeAsciiGrids);
        if (startTimesPosition != 0)
            Write3DGrid(gridinfo[startTimesPosition].fileName + "_Start", v.startTimes[K],
                        maxJulDaysCount + 1);
        if (k == 1)
            WriteGrid("SurfaceEvaporationResistance", v.evaporationResistance, writeAsciiGrids);
        WriteGrid(Layered("RoughnessLength", k), v.roughness[K], writeAsciiGrids);
    }
}

void defaultini::FillStartTimes(int k) {
    float*** arrays = vegetation.startTimes[static_cast<std::size_t>(k)];
    float** zone = gridinfo[1].data;
    float** elevation = elevationGrid != nullptr ? elevationGrid : gridinfo[2].data;
    const int top = maxJulDaysCount;
    const int s0 = static_cast<int>(solar::DayOfYear(startDate.day, startDate.month, monthDays));
    for (int r = 1; r <= nrows; ++r) {
        for (int c = 1; c <= ncols; ++c) {
            float* q = arrays[r][c];
            // Above the last sample: no search goes past it.
            q[top + 1] = nodata_value;
            const LanduseTableEntry* R =
                zone[r][c] > nodata_value ? LanduseRecordAt(k, r, c) : nullptr;
            if (R == nullptr) {
                for (int i = 1; i <= top; ++i) q[i] = nodata_value;
                continue;
            }
            const float z = elevation != nullptr ? elevation[r][c] : 400.0f;
            q[0] = 0;
            for (int i = 1; i <= top; ++i) {
                if (i > R->JulDaysCount) {
                    q[i] = nodata_value;
                    continue;
                }
                const long shift = LanduseAltitudeShift(R->GetAltDep(i), z);
                const float threshold = R->GetForcingThreshold(i);
                if (R->method != 5 || threshold < 0) {
                    q[i] = phenology::StartTimeOfSample(*R, i, shift);
                } else {
                    q[i] =
                        R->GetJulDay(i) <= s0 ? phenology::StartTimeOfSample(*R, i, shift) : -1.0f;
                }
                if (R->method == 5 && threshold > 0 && R->GetJulDay(i) <= s0) q[0] = threshold;
            }
        }
    }
}

namespace {

// The cell diagnostic of a failing root-depth evaluation.
void ReportCell(std::ostream& out, const LanduseTableEntry& R, int d, int k, int r, int c,
                float z) {
    out << "Coordinates: i=" << r << ", j=" << c << "\nLayer=" << k << "\nAltitude=" << z
        << "m\nJulday=" << d << "\nLanduse Code=" << R.code << "\nTStart=" << R.tStart << "\n";
}

// Where day d lies for the cell; a failure is reported (with the cell
// diagnostic when `diagnose`) and raised.
SamplePoint Locate(std::ostream& out, const LanduseTableEntry& R, int d, int k, int r, int c,
                   float z, bool diagnose) {
    SamplePoint p;
    const VegStatus status = R.LocateDay(d, k, r, c, z, p);
    if (!status.ok()) {
        status.Report(out);
        if (diagnose) ReportCell(out, R, d, k, r, c, z);
        RaiseError(status.code);
    }
    return p;
}

// The six parameters of a layer at a located day; the resistances at the date.
vegetation::LayerValues LayerAt(std::ostream& out, const LanduseTableEntry& R, const SamplePoint& p,
                                int64_t day, int64_t month, int64_t year) {
    vegetation::LayerValues v;
    const bool hold = R.SeriesHold();
    v.rootDepth = LanduseTableEntry::ValueAt(R.RootDepth, p, hold);
    v.leafAreaIndex = LanduseTableEntry::ValueAt(R.LAI, p, hold);
    v.coverage = LanduseTableEntry::ValueAt(R.VCF, p, hold);
    R.ResistanceAtDate(R.rsc, R.RscHold(), day, month, year, p, v.canopyResistance).Raise(out);
    R.ResistanceAtDate(R.rs_interception, hold, day, month, year, p, v.interceptionResistance)
        .Raise(out);
    v.roughness = LanduseTableEntry::ValueAt(R.Z0, p, hold);
    return v;
}

}  // namespace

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
    for (int r = 1; r <= nrows; ++r) {
        for (int c = 1; c <= ncols; ++c) {
            const bool basin = zone[r][c] > nd;
            const LanduseTableEntry* R = basin ? LanduseRecordAt(k, r, c) : nullptr;
            if (R == nullptr) {
                for (auto* list : {&v.rootDepth, &v.leafAreaIndex, &v.coverage, &v.canopyResistance,
                                   &v.interceptionResistance, &v.roughness, &v.vegetationStart,
                                   &v.vegetationStop, &v.vegetationDuration})
                    (*list)[K][r][c] = nd;
                if (k == 1) v.evaporationResistance[r][c] = nd;
                if (anyDynamicPhenology)
                    for (auto* list :
                         {&v.forcingSum, &v.phenoStart, &v.chillingSum, &v.forcingThreshold})
                        (*list)[K][r][c] = nd;
                if (k == 1 && basin) v.albedo[r][c] = nd;
                continue;
            }
            LanduseTableEntry& record = landuseTable[R - landuseTable];
            if (anyDynamicPhenology && (R->method == 3 || R->method == 4 || R->method == 6)) {
                float& F = v.forcingSum[K][r][c];
                float& P = v.phenoStart[K][r][c];
                float& C = v.chillingSum[K][r][c];
                float& T = v.forcingThreshold[K][r][c];
                if (F < 0) F = 0;
                if (P < 0) P = static_cast<float>(R->tStart);
                if (C < 0)
                    C = 0;
                else
                    record.phenologyActive = 0;
                if (T < 0) T = R->FStar;
            }
            const float z = elevation != nullptr ? elevation[r][c] : 400.0f;
            const SamplePoint p = Locate(msg(), *R, d0, k, r, c, z, true);
            vegetation::LayerValues values = LayerAt(msg(), *R, p, D, M, Y);
            vegetation::ApplyLimits(values);
            v.rootDepth[K][r][c] = values.rootDepth;
            v.leafAreaIndex[K][r][c] = values.leafAreaIndex;
            v.coverage[K][r][c] = values.coverage;
            v.canopyResistance[K][r][c] = values.canopyResistance;
            v.interceptionResistance[K][r][c] = values.interceptionResistance;
            v.roughness[K][r][c] = values.roughness;
            if (v.vegetationStart[K][r][c] <= 0)
                v.vegetationStart[K][r][c] = static_cast<float>(p.vegetationStart);
            v.vegetationDuration[K][r][c] = 0;
            v.vegetationStop[K][r][c] = -1;
            if (k == 1) {
                float evaporation = 0;
                R->ResistanceAtDate(R->rs_evaporation, R->SeriesHold(), D, M, Y, p, evaporation)
                    .Raise(msg());
                v.evaporationResistance[r][c] = std::max(evaporation, 0.0f);
                v.albedo[r][c] = LanduseTableEntry::ValueAt(R->Albedo, p, R->SeriesHold());
            }
        }
    }
}

void defaultini::UpdateLanduseParameters(int64_t hour, int64_t day, int64_t month, int64_t year,
                                         int stepMinutes, float** soilStorageOld,
                                         float** saturatedSoilPartition,
                                         float** inactiveFieldCapacity,
                                         float** inactiveSoilMoisture) {
    LanduseUpdate u;
    u.hour = hour;
    u.day = day;
    u.month = month;
    u.year = year;
    u.stepMinutes = stepMinutes;
    u.soilStorageOld = soilStorageOld;
    u.saturatedShare = saturatedSoilPartition;
    u.inactiveCapacity = inactiveFieldCapacity;
    u.inactiveMoisture = inactiveSoilMoisture;
    RunLanduseUpdate(u);
}

void defaultini::UpdateLanduseParametersTheta(int64_t hour, int64_t day, int64_t month,
                                              int64_t year, int stepMinutes) {
    LanduseUpdate u;
    u.hour = hour;
    u.day = day;
    u.month = month;
    u.year = year;
    u.stepMinutes = stepMinutes;
    u.theta = true;
    RunLanduseUpdate(u);
}

void defaultini::RunLanduseUpdate(const LanduseUpdate& u) {
    VegetationGrids& v = vegetation;
    float** zone = gridinfo[1].data;
    const float nd = nodata_value;
    if (u.theta && !regionGridSought) {
        regionGridSought = true;
        const int p = FindGrid("MPIRegions");
        if (p != 0) mpiRegions = gridinfo[p].data;
    }
    // Without a region grid every cell belongs to this object's region.
    float** regions = u.theta ? mpiRegions : nullptr;
    const float region = static_cast<float>(mpiRegion);
    auto inRegion = [&](int r, int c) { return regions == nullptr || regions[r][c] == region; };
    auto forBasinCells = [&](auto body) {
        if (rowRanges == nullptr) return;
        for (int r = 1; r <= nrows; ++r)
            for (int c = rowRanges[r].first; c <= rowRanges[r].last; ++c)
                if (zone[r][c] > nd && inRegion(r, c)) body(r, c);
    };

    // 1. The day's mean temperature grows with every step.
    if (anyDynamicPhenology) {
        if (v.temperature == nullptr) {
            const int p = FindGrid("temperature");
            if (p < 1 || p > 999) {
                msg() << "could not find grid with label \"temperature\". \nThis grid must be "
                         "present (either by interpolating or by reading or as standard grid) "
                         "for using dynamic phenology\n";
                RaiseError(33);
            }
            v.temperature = gridinfo[p].data;
        }
        if (u.theta && !v.stressSought) {
            v.stressSought = true;
            const int p = FindGrid("MeanThetaInRootZone");
            v.stress = p != 0 ? gridinfo[p].data : nullptr;
        }
        const float minutes = static_cast<float>(u.stepMinutes);
        forBasinCells([&](int r, int c) {
            v.temperatureMean[r][c] =
                static_cast<float>(static_cast<double>(v.temperatureMean[r][c]) +
                                   static_cast<double>(minutes * v.temperature[r][c]) / 1440.0);
        });
    }

    // 2. The model's layer count; the lists hold v.layers.
    int layerCount = 1;
    if (multilayerTable != nullptr && multilayerTable[0].code >= 1)
        layerCount = multilayerTable[1].layerCount;
    const int layers = std::min(layerCount, v.layers);

    // 3. The rest only at the last step of a day.
    if (static_cast<int64_t>(hourShift) + u.hour == 24) {
        // 4. Progress line.
        std::ostream& out = msg();
        if (outputInterval == 1) {
            out << std::setw(20) << "actual parameters"
                << " " << u.day << "." << u.month << "." << u.year << " " << u.hour << ". h\n";
        } else if (outputInterval > 1) {
            const ModelDate& shown =
                u.theta ? ModelDate{u.hour, u.day, u.month, u.year} : currentDate;
            if ((static_cast<int64_t>(hourShift) + currentDate.hour) % outputInterval == 0)
                out << std::setw(20) << "actual parameters"
                    << " " << shown.day << "." << shown.month << "." << shown.year << " "
                    << shown.hour << ". h (time of meteo data)\n";
        }

        // 5. The seven-day mean.
        if (anyDynamicPhenology && v.movingRing != nullptr) {
            movingWindowDays = std::min(movingWindowDays + 1, 7);
            const double window = movingWindowDays;
            forBasinCells([&](int r, int c) {
                float* ring = v.movingRing[r][c];
                for (int i = 7; i >= 2; --i) ring[i] = ring[i - 1];
                ring[1] = v.temperatureMean[r][c];
                double sum = 0;
                for (int i = 1; i <= 7; ++i) sum += ring[i];
                v.movingMean[r][c] = static_cast<float>(sum / window);
            });
            UpdateOutputGrid(v.movingMeanPosition);
        }

        // 6. Without the soil model the parameters keep their start values.
        const bool soilGrids = u.soilStorageOld != nullptr && u.saturatedShare != nullptr &&
                               u.inactiveCapacity != nullptr && u.inactiveMoisture != nullptr;
        if (!landuseLayerGrids.empty() && v.layers > 0 && (u.theta || soilGrids)) {
            // 7. The phenology day is that of the previous step's date.
            int phenologyDay = 0;
            if (u.theta) {
                currentDate = ModelDate{u.hour, u.day, u.month, u.year};
                phenologyDay = KeptDayOfYear(currentDate, monthDays);
            } else {
                phenologyDay = KeptDayOfYear(currentDate, monthDays);
                currentDate = ModelDate{u.hour, u.day, u.month, u.year};
            }
            // 8. and 9.
            if (anyDynamicPhenology) CalcPhenology(phenologyDay, layers);
            UpdateDayParameters(u.day, u.month, u.year, layers, u);
        }

        // 10. The day's mean starts again; the balance flags of the day.
        if (anyDynamicPhenology) forBasinCells([&](int r, int c) { v.temperatureMean[r][c] = 0; });
        if (landuseTable != nullptr) {
            int dt = 0;
            const int code =
                LanduseDayOfYear(currentDate.day, currentDate.month, currentDate.year, dt);
            if (code != 0) RaiseError(code);
            const bool reset = dt == landuseTable[0].JDVegetationResetForBalance;
            const bool write = dt == landuseTable[0].JDVegetationWriteForBalance;
            for (int p = 1; p < gridmaxanzahl && !gridinfo[p].internalName.empty(); ++p) {
                if (reset) gridinfo[p].vegResetFlag = 1;
                if (write && (u.theta || !reset)) gridinfo[p].vegWriteFlag = 1;
            }
        }
    }

    // 11. Every step inside the vegetation period counts.
    if (rowRanges == nullptr || layers < 1) return;
    for (int r = 1; r <= nrows; ++r) {
        for (int c = rowRanges[r].first; c <= rowRanges[r].last; ++c) {
            if (!inRegion(r, c)) continue;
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
    VegetationGrids& v = vegetation;
    int dk = 0;
    const int code = LanduseDayOfYear(D, M, Y, dk);
    if (code != 0) RaiseError(code);
    float** zone = gridinfo[1].data;
    float** elevation = elevationGrid != nullptr ? elevationGrid : gridinfo[2].data;
    const float nd = nodata_value;

    // The grids of the soil rescaling; without the capacity or the storage
    // there is nothing to rescale.
    float** capacity = nullptr;
    float** storage = nullptr;
    if (!u.theta) {
        if (availableSoilMoisturePosition != 0)
            capacity = gridinfo[availableSoilMoisturePosition].data;
        if (soilStorageGrid != nullptr) {
            storage = soilStorageGrid;
        } else {
            if (!v.soilStorageSought) {
                v.soilStorageSought = true;
                const int p = FindGrid("soil_storage");
                v.soilStorage = p != 0 ? gridinfo[p].data : nullptr;
            }
            storage = v.soilStorage;
        }
    }
    float** regions = u.theta ? mpiRegions : nullptr;
    const float region = static_cast<float>(mpiRegion);
    if (rowRanges == nullptr) return;

    for (int r = 1; r <= nrows; ++r) {
        for (int c = rowRanges[r].first; c <= rowRanges[r].last; ++c) {
            if (!(zone[r][c] > nd)) continue;
            if (regions != nullptr && regions[r][c] != region) continue;
            const float z = elevation != nullptr ? elevation[r][c] : 400.0f;

            // a. Albedo and soil evaporation resistance of the layer-1 land use.
            const LanduseTableEntry* R1 = LanduseRecordAt(1, r, c);
            SamplePoint p1;
            if (R1 == nullptr) {
                v.albedo[r][c] = nd;
                v.evaporationResistance[r][c] = nd;
            } else {
                p1 = Locate(msg(), *R1, dk, 1, r, c, z, false);
                v.albedo[r][c] = LanduseTableEntry::ValueAt(R1->Albedo, p1, R1->SeriesHold());
                R1->ResistanceAtDate(R1->rs_evaporation, R1->SeriesHold(), D, M, Y, p1,
                                     v.evaporationResistance[r][c])
                    .Raise(msg());
            }

            // b. The largest root depth before the update and its layer.
            float oldDepth = v.rootDepth[1][r][c];
            int deepest = 1;
            for (int k = 2; k <= layers; ++k) {
                const float depth = v.rootDepth[static_cast<std::size_t>(k)][r][c];
                if (LanduseRecordAt(k, r, c) != nullptr && depth > oldDepth) {
                    oldDepth = depth;
                    deepest = k;
                }
            }

            // c. Every layer.
            for (int k = 1; k <= layers; ++k) {
                const std::size_t K = static_cast<std::size_t>(k);
                const LanduseTableEntry* R = k == 1 ? R1 : LanduseRecordAt(k, r, c);
                if (R == nullptr) {
                    for (auto* list :
                         {&v.rootDepth, &v.leafAreaIndex, &v.coverage, &v.interceptionResistance,
                          &v.roughness, &v.vegetationStart, &v.vegetationStop})
                        (*list)[K][r][c] = nd;
                    continue;
                }
                const SamplePoint p = k == 1 ? p1 : Locate(msg(), *R, dk, k, r, c, z, true);
                vegetation::LayerValues values = LayerAt(msg(), *R, p, D, M, Y);
                float& start = v.vegetationStart[K][r][c];
                float& stop = v.vegetationStop[K][r][c];
                if (dk == R->JDVegetationResetForBalance) {
                    start = -1;
                    stop = -1;
                    v.vegetationDuration[K][r][c] = 0;
                }
                if (start < 0) start = static_cast<float>(p.vegetationStart);
                if (stop < 0) stop = static_cast<float>(p.vegetationStop);
                vegetation::ApplyLimits(values);
                v.rootDepth[K][r][c] = values.rootDepth;
                v.leafAreaIndex[K][r][c] = values.leafAreaIndex;
                v.coverage[K][r][c] = values.coverage;
                v.canopyResistance[K][r][c] = values.canopyResistance;
                v.interceptionResistance[K][r][c] = values.interceptionResistance;
                v.roughness[K][r][c] = values.roughness;
            }

            // d. The soil model's grids follow the largest root depth.
            if (capacity == nullptr || storage == nullptr) continue;
            vegetation::SoilCell cell;
            cell.availableMoisture = capacity[r][c];
            cell.storage = storage[r][c];
            cell.storageOld = u.soilStorageOld[r][c];
            cell.saturatedShare = u.saturatedShare[r][c];
            cell.inactiveCapacity = u.inactiveCapacity[r][c];
            cell.inactiveMoisture = u.inactiveMoisture[r][c];
            const float newDepth = v.rootDepth[static_cast<std::size_t>(deepest)][r][c];
            if (!vegetation::RescaleSoil(cell, oldDepth, newDepth, nd)) continue;
            capacity[r][c] = cell.availableMoisture;
            storage[r][c] = cell.storage;
            u.soilStorageOld[r][c] = cell.storageOld;
            u.saturatedShare[r][c] = cell.saturatedShare;
            u.inactiveCapacity[r][c] = cell.inactiveCapacity;
            u.inactiveMoisture[r][c] = cell.inactiveMoisture;
        }
    }
}

void defaultini::CalcPhenology(int day, int layerCount) {
    VegetationGrids& v = vegetation;
    if (landuseTable == nullptr) return;
    const int types = landuseTable[0].code;
    for (int i = 1; i <= types; ++i) {
        LanduseTableEntry& R = landuseTable[i];
        if ((R.method == 4 && day == R.DP2_t0_dorm) || (R.method == 6 && day == R.DP4_t0_dorm))
            R.phenologyActive = 0;
    }
    if (!anyDynamicPhenology || rowRanges == nullptr || v.forcingSum.empty()) return;
    const int layers = std::min(layerCount, v.layers);
    float** zone = gridinfo[1].data;
    const float nd = nodata_value;
    for (int r = 1; r <= nrows; ++r) {
        for (int c = rowRanges[r].first; c <= rowRanges[r].last; ++c) {
            if (!(zone[r][c] > nd)) continue;
            for (int k = 1; k <= layers; ++k) {
                const LanduseTableEntry* R = LanduseRecordAt(k, r, c);
                if (R == nullptr) continue;
                const std::size_t K = static_cast<std::size_t>(k);
                phenology::CellState s;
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
                in.stress = phenology::StressTerm(v.stress != nullptr ? &v.stress[r][c] : nullptr,
                                                  R->HReduDry);
                in.nodata = nd;
                phenology::Advance(*R, in, s);
                v.forcingSum[K][r][c] = s.forcingSum;
                v.phenoStart[K][r][c] = s.startDay;
                v.chillingSum[K][r][c] = s.chillingSum;
                v.forcingThreshold[K][r][c] = s.threshold;
            }
        }
    }
}

void defaultini::FreeVegetationWork() {
    // The start-time arrays at the end of the run carry the phenology state
    // into the next one; the grid data are released with the set-up grids.
    const int p = vegetation.startTimesPosition;
    vegetation = VegetationGrids{};
    if (p != 0 && gridinfo != nullptr && gridinfo[p].layerData != nullptr)
        Write3DGrid(gridinfo[p].fileName + "_End", gridinfo[p].layerData, maxJulDaysCount + 1);
}
