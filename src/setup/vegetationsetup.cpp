// The vegetation parameter grids of every layer: registered (or taken over
// from the grid lists) and filled for the start date at set-up; the inputs
// of other objects that the daily update reads, looked up once every object
// is built; the phenology state written at the end of the run.
#include <algorithm>

#include "framework/errorcode.h"
#include "framework/layernames.h"
#include "framework/teilmod.h"
#include "parameters/landuse.h"
#include "parameters/phenology.h"
#include "setup/defltuzr.h"

namespace {

// Only the start of the message: whoever prints it appends the position and the closing bracket,
// as AdoptAlbedoGrid does.
const char* const kTableFull = "no free grid found in memory (at position ";

// Refuses a stored state grid that lacks the multi-layer data it must carry.
void RequireLayers(std::ostream& out, const GridTableEntry& e, int layers, const char* what) {
    // `layers` is the highest index that will be used, not a number of layers; a grid with more
    // than needed passes.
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

// A grid already in the list is returned as it stands and `freshValue` is ignored, which is how a
// stored state survives a restart. Only a grid registered here is filled.
float** defaultini::VegetationGrid(const std::string& name, float freshValue) {
    const int present = FindGrid(name);
    if (present != 0) return gridinfo[present].data;
    const int p = RegisterSetupGrid(name, name, kTableFull);
    float** grid = gridinfo[p].data;
    // For 0 the fill is skipped and the grid keeps the values RegisterSetupGrid left in it.
    if (freshValue != 0) {
#pragma omp parallel for schedule(runtime)
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c) grid[r][c] = freshValue;
    }
    return grid;
}

// The order matters: the scan of the methods sets the flags that decide which lists, grids and
// arrays exist, and the lists get their final size before any pointer into them is handed out.
// Without layer grids or a land-use table nothing is touched.
void defaultini::InitLanduseParameterGrids(int layerCount) {
    if (landuseLayerGrids.empty() || landuseTable == nullptr) return;
    // Position 0 of landuseLayerGrids is unused, so 4 entries allow 3 layers; a request for 5
    // layers is then cut to 3.
    const int L = std::min(layerCount, static_cast<int>(landuseLayerGrids.size()) - 1);
    VegetationGrids& v = vegetation;
    v = VegetationGrids{};
    v.layers = std::max(L, 0);
    const std::size_t size = static_cast<std::size_t>(v.layers) + 1;
    for (auto* list : {&v.rootDepth, &v.coverage, &v.leafAreaIndex, &v.canopyResistance,
                       &v.interceptionResistance, &v.roughness, &v.vegetationStart,
                       &v.vegetationStop, &v.vegetationDuration})
        list->assign(size, nullptr);

    ScanLanduseMethods();
    // These lists stay empty without a dynamic method. LinkPhenologyState takes pointers into them
    // only for methods 3 to 6, the same range that sets the flag.
    if (anyDynamicPhenology)
        for (auto* list : {&v.forcingSum, &v.phenoStart, &v.chillingSum, &v.forcingThreshold})
            list->assign(size, nullptr);
    if (anyStartTimeMethod) v.startTimes.assign(size, nullptr);

    AdoptAlbedoGrid();
    v.evaporationResistance =
        gridinfo[RegisterSetupGrid("SurfaceEvaporationResistance", "SurfaceEvaporationResistance",
                                   kTableFull)]
            .data;
    if (anyDynamicPhenology) CreateTemperatureGrids();

    for (int k = 1; k <= v.layers; ++k) {
        CreateLayerGrids(k);
        // Stays 0 when no arrays were created for this layer, which keeps WriteLayerGridsAtStart
        // from writing a "_Start" file.
        const int startTimesPosition = anyStartTimeMethod ? CreateStartTimeArrays(k) : 0;
        // Once is enough: the records receive the start of each list, not the grid of one layer,
        // so slots filled for layers 2 and up become visible through the same pointers. It comes
        // before the first fill so that the records are linked by then.
        if (k == 1) LinkPhenologyState();
        FillLayerAtStart(k);
        WriteLayerGridsAtStart(k, startTimesPosition);
    }
}

// Derives what the table as a whole needs. The largest sample count sets one common array length
// for all cells: counts of 6, 10 and 8 give 10. Methods 3 to 6 need the phenology grids, and 5 and
// 6 the start-time arrays as well.
void defaultini::ScanLanduseMethods() {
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
}

// The albedo grid is only borrowed from the grid list, never created here, so its absence ends the
// set-up with code 12.
void defaultini::AdoptAlbedoGrid() {
    const int albedo = FindGrid("albedo");
    if (albedo < 1) {
        msg() << "Albedo Grid not found for use within Landuse-Table.\n This grid must be read in "
                 "as standard or variable grid (there, it can be created automatically)";
        RaiseError(12);
    }
    vegetation.albedo = gridinfo[albedo].data;
    // Tests for a free place before the first registration, so a full grid list is reported here.
    if (FirstFreeGridPosition(gridinfo) == 0) {
        msg() << kTableFull << gridmaxanzahl << ")\n";
        RaiseError(12);
    }
}

void defaultini::CreateTemperatureGrids() {
    VegetationGrids& v = vegetation;
    v.temperatureMean = VegetationGrid("TemperatureAVG", 0);
    v.leafFallDay = VegetationGrid("StartDayOfLeaveFall", 0);
    // Looked up after VegetationGrid has made sure the grid exists; its position is needed to copy
    // the writeOnes setting to the moving mean.
    const int meanPosition = FindGrid("TemperatureAVG");
    int p = FindGrid("TemperatureMOVAVG7");
    if (p != 0) {
        RequireLayers(msg(), gridinfo[p], 7, "the seven-day mean temperature and its ring");
    } else {
        // Allocated before the registration, so it must be freed here if that fails. Once it is
        // stored in the grid entry it belongs to the grid list.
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
        float** mean = e.data;
        const float nd = nodata_value;
#pragma omp parallel for schedule(runtime)
        for (int r = 1; r <= nrows; ++r) {
            for (int c = 1; c <= ncols; ++c) {
                // Only cells outside the zone grid are marked as nodata, in the mean, the counter
                // at index 0 and the seven daily means at 1 to 7.
                if (zone[r][c] != nd) continue;
                mean[r][c] = nd;
                for (int i = 0; i <= 7; ++i) ring[r][c][i] = nd;
            }
        }
    }
    v.movingMeanPosition = p;
    v.movingMean = gridinfo[p].data;
    v.movingRing = gridinfo[p].layerData;
}

// The parameter grids are always registered anew because they are filled from the land-use table,
// while the start, stop, duration and phenology grids may be taken over from the grid lists with
// their stored values.
void defaultini::CreateLayerGrids(int k) {
    VegetationGrids& v = vegetation;
    const std::size_t K = static_cast<std::size_t>(k);
    auto fresh = [&](const char* stem) {
        const std::string name = LayerGridName(stem, k);
        return gridinfo[RegisterSetupGrid(name, name, kTableFull)].data;
    };
    v.rootDepth[K] = fresh("root_depth");
    v.coverage[K] = fresh("vegetation_coverage_degree");
    v.leafAreaIndex[K] = fresh("leaf_area_index");
    v.canopyResistance[K] = fresh("SurfaceCanopyResistance");
    v.interceptionResistance[K] = fresh("SurfaceIntercepResistance");
    v.roughness[K] = fresh("RoughnessLength");
    v.vegetationStart[K] = VegetationGrid(LayerGridName("VegetationStart", k), 0);
    v.vegetationStop[K] = VegetationGrid(LayerGridName("VegetationStop", k), 0);
    v.vegetationDuration[K] = VegetationGrid(LayerGridName("VegetationDuration", k), 0);
    if (anyDynamicPhenology) {
        // Fresh state grids hold "not set" (below 0), which the fill at the
        // start date turns into the start state of each land use: the start
        // pending, no chilling history (the first season), the land use's
        // threshold.
        v.forcingSum[K] = VegetationGrid(LayerGridName("SumOfForcingUnits", k), 0);
        v.phenoStart[K] = VegetationGrid(LayerGridName("Pheno_start", k), -1);
        v.chillingSum[K] = VegetationGrid(LayerGridName("SumOfChillingUnits", k), -1);
        v.forcingThreshold[K] = VegetationGrid(LayerGridName("FStar_ForcingThreshold", k), -1);
    }
}

// Returns the grid position only for arrays created here and 0 for a stored state, so the caller
// writes a "_Start" file just for new arrays.
int defaultini::CreateStartTimeArrays(int k) {
    VegetationGrids& v = vegetation;
    const std::size_t K = static_cast<std::size_t>(k);
    const std::string name = LayerGridName("MultipleStartTimes", k);
    const int present = FindGrid(name);
    if (present != 0) {
        // The highest index needed is one above the last sample, because the loop below writes the
        // end mark there.
        RequireLayers(msg(), gridinfo[present], maxJulDaysCount + 1,
                      "the start-time arrays of the dynamic phenology");
        // A stored state is taken as it is; only the entry above the last
        // sample becomes the end mark of every search.
        float*** arrays = gridinfo[present].layerData;
        v.startTimes[K] = arrays;
        const int top = maxJulDaysCount + 1;
        const float nd = nodata_value;
#pragma omp parallel for schedule(runtime)
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c) arrays[r][c][top] = nd;
        return 0;
    }
    // With 10 samples the indices run from 0 to 11: 0 holds a forcing threshold, 1 to 10 the start
    // times and 11 the end mark.
    float*** arrays = matrix3d(1, nrows, 1, ncols, maxJulDaysCount + 1);
    int p = 0;
    try {
        p = RegisterSetupGrid(name, name, kTableFull);
    } catch (...) {
        // The bounds must match those of the allocation above.
        free_matrix3d(arrays, 1, nrows, 1, ncols, maxJulDaysCount + 1);
        throw;
    }
    gridinfo[p].layerData = arrays;
    gridinfo[p].layerCount = maxJulDaysCount + 1;
    gridinfo[p].writeOnes = 3;
    v.startTimes[K] = arrays;
    // Only layer 1 is remembered, so the "_End" file of FreeVegetationWork covers that layer
    // alone.
    if (k == 1) v.startTimesPosition = p;
    // Must follow the assignment to v.startTimes, from which FillStartTimes fetches the arrays.
    FillStartTimes(k);
    return p;
}

// Gives each record with a dynamic method the addresses of the per-layer lists. They stay valid
// only while those lists keep their storage, so a resize or reset of the lists calls for linking
// again.
void defaultini::LinkPhenologyState() {
    VegetationGrids& v = vegetation;
    const int types = landuseTable[0].code;
    for (int i = 1; i <= types; ++i) {
        LanduseTableEntry& R = landuseTable[i];
        if (R.method < 3 || R.method > 6) continue;
        R.SetPhenoStart(v.phenoStart.data());
        R.SetFStarForcingThreshold(v.forcingThreshold.data());
        R.SetSumOfForcingUnits(v.forcingSum.data());
        // The list is empty when no land use has method 5 or 6; null then tells the record that
        // there are no start-time arrays.
        R.SetMultipleStartTimes(v.startTimes.empty() ? nullptr : v.startTimes.data(),
                                maxJulDaysCount);
    }
}

// The names repeat those used in CreateLayerGrids, so a change to one has to be made in both. The
// evaporation resistance has no layers and is therefore written only with layer 1.
void defaultini::WriteLayerGridsAtStart(int k, int startTimesPosition) {
    VegetationGrids& v = vegetation;
    const std::size_t K = static_cast<std::size_t>(k);
    WriteGrid(LayerGridName("root_depth", k), v.rootDepth[K], writeAsciiGrids);
    WriteGrid(LayerGridName("vegetation_coverage_degree", k), v.coverage[K], writeAsciiGrids);
    WriteGrid(LayerGridName("leaf_area_index", k), v.leafAreaIndex[K], writeAsciiGrids);
    WriteGrid(LayerGridName("SurfaceCanopyResistance", k), v.canopyResistance[K], writeAsciiGrids);
    WriteGrid(LayerGridName("SurfaceIntercepResistance", k), v.interceptionResistance[K],
              writeAsciiGrids);
    if (startTimesPosition != 0)
        Write3DGrid(gridinfo[startTimesPosition].fileName + "_Start", v.startTimes[K],
                    maxJulDaysCount + 1);
    if (k == 1) WriteGrid("SurfaceEvaporationResistance", v.evaporationResistance, writeAsciiGrids);
    WriteGrid(LayerGridName("RoughnessLength", k), v.roughness[K], writeAsciiGrids);
}

void defaultini::FillStartTimes(int k) {
    float*** arrays = vegetation.startTimes[static_cast<std::size_t>(k)];
    float** zone = gridinfo[1].data;
    // Falls back to grid position 2 when no elevation grid was set; if that is null too, every
    // cell is taken to lie at 400.
    float** elevation = elevationGrid != nullptr ? elevationGrid : gridinfo[2].data;
    const int top = maxJulDaysCount;
    const int s0 = static_cast<int>(solar::DayOfYear(startDate.day, startDate.month, monthDays));
    // Each cell's arrays follow from its own land use and elevation.
#pragma omp parallel for schedule(runtime)
    for (int r = 1; r <= nrows; ++r) {
        for (int c = 1; c <= ncols; ++c) {
            float* q = arrays[r][c];
            // Above the last sample: no search goes past it.
            q[top + 1] = nodata_value;
            // LanduseRecordAt is asked only for cells inside the zone grid, and it may still yield
            // null; both cases end in an array of nodata samples.
            const LanduseTableEntry* R =
                zone[r][c] > nodata_value ? LanduseRecordAt(k, r, c) : nullptr;
            if (R == nullptr) {
                for (int i = 1; i <= top; ++i) q[i] = nodata_value;
                continue;
            }
            const float z = elevation != nullptr ? elevation[r][c] : 400.0f;
            q[0] = 0;
            for (int i = 1; i <= top; ++i) {
                // Land uses with fewer samples than the longest one are padded: with 6 of 10
                // samples, indices 7 to 10 hold nodata.
                if (i > R->JulDaysCount) {
                    q[i] = nodata_value;
                    continue;
                }
                const long shift = LanduseAltitudeShift(R->GetAltDep(i), z);
                const float threshold = R->GetForcingThreshold(i);
                // Under method 5 a threshold of 0 or more makes the sample depend on forcing. With
                // the start on day 100, a sample of day 80 gets its start time, while one of day
                // 120 gets -1, a start still pending and distinct from nodata.
                if (R->method != 5 || threshold < 0) {
                    q[i] = phenology::StartTimeOfSample(*R, i, shift);
                } else {
                    q[i] =
                        R->GetJulDay(i) <= s0 ? phenology::StartTimeOfSample(*R, i, shift) : -1.0f;
                }
                // The highest-numbered sample already reached at the start wins: with thresholds
                // 200 for day 50 and 250 for day 90 and a start on day 100, q[0] ends at 250. It
                // stays 0 if none applies.
                if (R->method == 5 && threshold > 0 && R->GetJulDay(i) <= s0) q[0] = threshold;
            }
        }
    }
}

void defaultini::FindVegetationInputs() {
    VegetationGrids& v = vegetation;
    if (anyDynamicPhenology) {
        const int p = FindGrid("temperature");
        if (p < 1 || p > 999) {
            msg() << "could not find grid with label \"temperature\". \nThis grid must be "
                     "present (either by interpolating or by reading or as standard grid) "
                     "for using dynamic phenology\n";
            RaiseError(33);
        }
        v.temperature = gridinfo[p].data;
        // Only the Theta variant of the update reads the stress grid.
        const int stress = FindGrid("MeanThetaInRootZone");
        // A missing stress grid is accepted and leaves null, unlike the temperature, without which
        // dynamic phenology is refused.
        v.stress = stress != 0 ? gridinfo[stress].data : nullptr;
    }
    // The rescaling follows the variable grid "soil_storage" when there is
    // one, else the grid of that name wherever it came from.
    if (soilStorageGrid == nullptr) {
        const int p = FindGrid("soil_storage");
        v.soilStorage = p != 0 ? gridinfo[p].data : nullptr;
    }
    // Without a region grid every cell belongs to this object's region.
    if (!regionGridSought) {
        // Set before the lookup and whatever its result, so the region grid is searched for only
        // once.
        regionGridSought = true;
        const int p = FindGrid("MPIRegions");
        if (p != 0) mpiRegions = gridinfo[p].data;
    }
    vegetationInputsFound = true;
}

void defaultini::FreeVegetationWork() {
    // The start-time arrays at the end of the run carry the phenology state
    // into the next one; the grid data are released with the set-up grids.
    const int p = vegetation.startTimesPosition;
    // The position is copied out first because this assignment clears it. The grids themselves
    // stay, but the lists are released, so land-use records linked to them must not use those
    // pointers afterwards.
    vegetation = VegetationGrids{};
    // Needs the grid list still in place, so this has to run before the set-up grids are released.
    // Arrays taken over from a stored state left the position at 0 and are not written here.
    if (p != 0 && gridinfo != nullptr && gridinfo[p].layerData != nullptr)
        Write3DGrid(gridinfo[p].fileName + "_End", gridinfo[p].layerData, maxJulDaysCount + 1);
}
