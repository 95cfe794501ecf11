#include "surface/interzep.h"

#include <algorithm>

#include "framework/layernames.h"
#include "framework/rowloop.h"
#include "parameters/landuse.h"
#include "parameters/multilayer.h"
#include "parameters/vegetation.h"

namespace {

using Quantity = interzeptionsmodellklasse::Quantity;

// Internal base names and table descriptions, by Quantity.
const char* const kGridNames[interzeptionsmodellklasse::quantityCount] = {
    "interception_storage", "interception_evaporation", "throughfall"};
const char* const kDescriptions[interzeptionsmodellklasse::quantityCount] = {
    "interception_storage_in_mm_layer_", "interception_evaporation_in_mm_layer_",
    "throughfall_in_mm_layer_"};

// The tables of a layer in the order of a step's BeginStep, EndStep and
// flush: evaporation, storage, throughfall.
constexpr Quantity kTableOrder[] = {interzeptionsmodellklasse::evaporation,
                                    interzeptionsmodellklasse::storage,
                                    interzeptionsmodellklasse::throughfall};
// The grids whose write codes a step applies, in that order.
constexpr Quantity kOutputOrder[] = {interzeptionsmodellklasse::throughfall,
                                     interzeptionsmodellklasse::evaporation,
                                     interzeptionsmodellklasse::storage};

// The name of layer k of an output: the name as read for layer 0.
std::string LayerName(const std::string& name, int k) {
    return k == 0 ? name : LayerFileName(name, k);
}

}  // namespace

interzeptionsmodellklasse::interzeptionsmodellklasse(int& status, std::ostream& stream,
                                                     const SubmodelSettings& s)
    : teilmodellklasse(stream, s) {
    GuardConstructor(status, [&] {
        RaiseHeaderStatus();
        Construct();
    });
}

interzeptionsmodellklasse::~interzeptionsmodellklasse() {
    // Grids not released through FreeMemory (a run that failed): give back
    // the memory; the grid table may be gone already.
    for (auto& layer : outputs)
        for (LayerOutput& o : layer)
            if (o.data != nullptr) free_matrix(o.data, 1, nrows, 1, ncols);
}

// --- set-up ------------------------------------------------------------------------

void interzeptionsmodellklasse::Construct() {
    // Without a zone set the base part has read nothing: the module stays off.
    if (gridinfo == nullptr || flowControl == 0) return;
    msg() << "file interzep, compiled at " << __DATE__ << ", " << __TIME__ << "\n";
    layerCount = 1;
    if (multilayerTable != nullptr && multilayerTable[0].code >= 1)
        layerCount = std::max(1, static_cast<int>(multilayerTable[1].layerCount));
    ReadSection();
    rule = canopy::EvaporationRuleOf(method);
    LookUpInputs();
    RegisterLayerGrids();
    const int ice = FindGrid("ice_firn");
    iceFirn = ice != 0 ? gridinfo[ice].data : nullptr;
    FindStatisticChannels();
}

void interzeptionsmodellklasse::ReadSection() {
    std::FILE* f = controlStream;
    std::string rest;
    ReadValue(f, "%d", &method, " method for ", rest);
    struct Lines {
        Quantity q;
        const char* grid;
        const char* code;
        const char* stat;
    };
    const Lines lines[] = {
        {throughfall, "Name des Abflussgrids fuer ", "Writegrid Abfluss fuer ",
         "Name des Qstatfiles fuer "},
        {evaporation, "Name des EIgrids fuer ", "Writegrid EI fuer ", "Name des EIstatfiles fuer "},
        {storage, "Name des SIgrids fuer ", "Writegrid SI fuer ", "Name des SIstatfiles fuer "},
    };
    for (const Lines& l : lines) {
        OutputNames& n = names[l.q];
        ReadValue(f, "%s", &n.gridName, l.grid, rest);
        ReadValue(f, "%d", &n.writeCode, l.code, rest);
        ReadTwoValues(f, "%s%d", &n.statName, &n.statCode, l.stat, rest);
    }
    ReadValue(f, "%f", &SIdicke, "SIdicke fuer ", rest);
    ReadValue(f, "%d", &StateReadCode, "Einleseparameter fuer Speichergrids fuer ", rest);
    if (!controlStream.Close()) {
        msg() << "Steuerdatei " << controlFile << " laesst sich nicht schliessen\n";
        RaiseError(11);
    }
}

void interzeptionsmodellklasse::LookUpInputs() {
    auto data = [&](int position) { return gridinfo[position].data; };
    inputs.assign(static_cast<std::size_t>(layerCount) + 1, LayerInputs{});
    for (int k = 1; k <= layerCount; ++k) {
        LayerInputs& l = inputs[std::size_t(k)];
        l.landuse = data(RequireGrid(LayerGridName("landuse", k)));
        l.leafAreaIndex = data(RequireGrid(LayerGridName("leaf_area_index", k)));
        l.coverage = data(RequireGrid(LayerGridName("vegetation_coverage_degree", k)));
    }
    for (int k = 0; k <= layerCount; ++k) {
        LayerInputs& l = inputs[std::size_t(k)];
        l.potTranspiration = data(RequireGrid(LayerGridName("pot_transpiration", k)));
        l.potInterception = data(RequireGrid(LayerGridName("potential_InterceptionEvap", k)));
        l.realTranspiration = data(RequireGrid(LayerGridName("real_transpiration", k)));
    }
    waterInput = data(RequireGridOf3("snowcover_outflow", "precipitation", "ungueltiger_Name"));
    elevation = data(RequireGrid("[elevation_model]"));
}

float** interzeptionsmodellklasse::BasinGrid() {
    float** g = matrix(1, nrows, 1, ncols);
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c)
            g[r][c] = zoneGrid[r][c] == nodata_value ? nodata_value : 0.0f;
    return g;
}

void interzeptionsmodellklasse::RegisterLayerGrids() {
    outputs.resize(static_cast<std::size_t>(layerCount) + 1);
    // The grids of every layer follow one another from the first free
    // position on; a table too full for the first is reported here, for a
    // later one by RegisterGrid.
    int p = RequireFreeGridPosition();
    for (int k = 0; k <= layerCount; ++k) {
        auto& layer = outputs[std::size_t(k)];
        for (int q = storage; q <= throughfall; ++q) {
            LayerOutput& o = layer[std::size_t(q)];
            o.gridName = LayerName(names[std::size_t(q)].gridName, k);
            o.statName = LayerName(names[std::size_t(q)].statName, k);
            if (q == storage && StateReadCode == 1) {
                float** read = nullptr;
                ReadGrid(o.gridName, read, 1, true, true);
                o.data = read;
            } else {
                o.data = BasinGrid();
            }
            RegisterGrid(p, o.gridName, o.data, nullptr, 0, LayerGridName(kGridNames[q], k),
                         names[std::size_t(q)].writeCode);
            o.position = p;
            RequireVegetationPeriodGrids(p);
            const int next = FirstFreeGridPosition(gridinfo, p);
            p = next != 0 ? next : gridmaxanzahl;
        }
        for (Quantity q : kTableOrder)
            layer[q].table =
                CreateZoneStatistic(layer[q].zones, names[q].statCode, 5, layer[q].statName,
                                    kDescriptions[q] + std::to_string(k) + "_");
    }
}

void interzeptionsmodellklasse::FindStatisticChannels() {
    statisticChannels.clear();
    for (int k = 0; k <= layerCount; ++k)
        for (Quantity q : kTableOrder) {
            LayerOutput& o = outputs[std::size_t(k)][q];
            // A table that writes nothing needs no sums.
            if (o.table->statKind < 1) continue;
            StatisticChannel channel;
            channel.table = o.table.get();
            channel.grid = o.data;
            channel.glacierCells = k == 0;
            channel.rows.assign(std::size_t(nrows) + 1, {});
            statisticChannels.push_back(std::move(channel));
        }
    // Room for the zone runs of every row, so that the step allocates
    // nothing: a row holds at most as many runs as it has zone changes.
    for (int r = 1; r <= nrows; ++r) {
        const std::size_t runs = MostZoneRunsOfRow(r);
        for (StatisticChannel& channel : statisticChannels)
            channel.rows[std::size_t(r)].reserve(runs);
    }
}

// --- tracers -----------------------------------------------------------------------

void interzeptionsmodellklasse::InitTracers(int& status, int count, TracerRecord* table,
                                            StatisticDescriptor* d, int n) {
    status = 0;
    if (flowControl == 0) return;
    GuardConstructor(status, [&] {
        int inherited = 0;
        teilmodellklasse::InitTracers(inherited, count, table, d, n);
        if (inherited != 0) RaiseError(inherited);
        for (int k = 1; k <= tracerCount; ++k) {
            const std::string stem = "concflux_tracer_" + std::to_string(k) + "_";
            const int p = RequireGridOf3(stem + "snow_model", stem + "irrigation", stem + "input");
            tracerOutputs[std::size_t(k)].inputFluxGrid = gridinfo[p].data;
        }
    });
}

void interzeptionsmodellklasse::FreeTracers() {
    if (flowControl != 0) teilmodellklasse::FreeTracers();
}

// --- the step ----------------------------------------------------------------------

void interzeptionsmodellklasse::RunTimeStep(int64_t hour, int64_t day, int64_t month,
                                            int64_t year) {
    if (flowControl == 0 || outputs.empty()) return;
    teilmodellklasse::RunTimeStep(hour, day, month, year);
    if (!regionGridSought) {
        // Without a region grid every basin cell belongs to region 0.
        regionGridSought = true;
        if (FindGrid("MPIRegions") != 0) mpiRegions = gridinfo[RequireGrid("MPIRegions")].data;
    }
    for (auto& layer : outputs)
        for (Quantity q : kTableOrder) layer[q].table->BeginStep();

    // Every cell works on its own values, so the rows may run in any order;
    // the zone sums of the rows are added afterwards in row order.
    ParallelError error;
    const std::size_t slots = static_cast<std::size_t>(layerCount);
    ForRowsInParallel<CanopyWork>(
        nrows, error,
        [slots](CanopyWork& work) {
            work.layers.resize(slots);
            work.results.resize(slots);
        },
        [this](int r, CanopyWork& work) {
            ComputeRow(r, work);
            GatherRowSums(r);
        });

    if (error.code == 1) memory_error(1);
    error.RaiseIfAny();

    for (StatisticChannel& channel : statisticChannels)
        SetZoneSumsOfRows(*channel.table, channel.rows, zoneTotals);
    const ModelDate& d = currentDate;
    for (auto& layer : outputs) {
        for (Quantity q : kTableOrder) layer[q].table->EndStep(d.year, d.month, d.day, d.hour);
        for (Quantity q : kOutputOrder) UpdateOutputGrid(layer[q].position);
    }
}

void interzeptionsmodellklasse::ComputeRow(int r, CanopyWork& work) noexcept {
    const int n = layerCount;
    const float nd = nodata_value;
    const RowRange range = GridRowRange(*this, r);
    for (int c = range.first; c <= range.last; ++c) {
        if (!Counted(r, c)) {
            // Not computed: no evaporation and no throughfall, the storage
            // stays.
            for (int k = 0; k <= n; ++k) {
                outputs[std::size_t(k)][evaporation].data[r][c] = nd;
                outputs[std::size_t(k)][throughfall].data[r][c] = nd;
            }
            continue;
        }
        float** etp0 = inputs[0].potTranspiration;
        const float water = waterInput[r][c];
        for (int m = 1; m <= n; ++m)
            work.layers[std::size_t(m - 1)] =
                canopy::LayerInput{.storage = outputs[std::size_t(m)][storage].data[r][c]};
        if (IsGlacier(r, c)) {
            // No canopy on a glacier: everything reaches the ice.
            const canopy::CanopyTotals t = canopy::GlacierCanopyCell(
                std::span<const canopy::LayerInput>(work.layers), water, etp0[r][c]);
            for (int k = 0; k <= n; ++k) {
                outputs[std::size_t(k)][storage].data[r][c] = 0;
                outputs[std::size_t(k)][evaporation].data[r][c] = 0;
            }
            outputs[0][throughfall].data[r][c] = t.throughfall;
            continue;
        }
        for (int m = 1; m <= n; ++m) {
            const LayerInputs& in = inputs[std::size_t(m)];
            canopy::LayerInput& l = work.layers[std::size_t(m - 1)];
            l.potTranspiration = in.potTranspiration[r][c];
            // A cell without a land-use type in the layer has no canopy
            // there: the layer passes its water on.
            const LanduseTableEntry* type = vegetation::RecordAt(landuseTable, in.landuse[r][c]);
            l.present = type != nullptr;
            if (!l.present) continue;
            l.capacity = canopy::InterceptionCapacity(type->GetIntercepCap(), SIdicke,
                                                      in.leafAreaIndex[r][c]);
            l.coverage = in.coverage[r][c];
            l.potInterception = in.potInterception[r][c];
        }
        const canopy::CanopyTotals t =
            canopy::CanopyCell(std::span<const canopy::LayerInput>(work.layers), water, etp0[r][c],
                               rule, std::span<canopy::LayerResult>(work.results));
        for (int m = 1; m <= n; ++m) {
            const canopy::LayerResult& x = work.results[std::size_t(m - 1)];
            auto& layer = outputs[std::size_t(m)];
            layer[storage].data[r][c] = x.storage;
            layer[evaporation].data[r][c] = x.evaporation;
            layer[throughfall].data[r][c] = x.throughfall;
            inputs[std::size_t(m)].potTranspiration[r][c] = x.potTranspiration;
        }
        outputs[0][storage].data[r][c] = t.storage;
        outputs[0][evaporation].data[r][c] = t.evaporation;
        outputs[0][throughfall].data[r][c] = t.throughfall;
        etp0[r][c] = t.potTranspiration;
    }
}

void interzeptionsmodellklasse::GatherRowSums(int r) noexcept {
    const RowRange range = GridRowRange(*this, r);
    for (StatisticChannel& channel : statisticChannels) {
        std::vector<ZoneRun>& runs = channel.rows[std::size_t(r)];
        runs.clear();
        const float* values = channel.grid[r];
        for (int c = range.first; c <= range.last; ++c) {
            if (!Counted(r, c)) continue;
            // A glacier cell counts in the totals of layer 0 only.
            if (!channel.glacierCells && IsGlacier(r, c)) continue;
            const int code = static_cast<int>(zoneGrid[r][c]);
            if (code < 0 || code > maxZoneCode) continue;
            // Skipped cells only join runs, so the room made at set-up holds
            // every run and nothing is allocated here.
            AddToZoneRuns(runs, zoneIndex[code], channel.table->CellWeight(r, c), values[c]);
        }
    }
}

// --- end of the run -----------------------------------------------------------------

void interzeptionsmodellklasse::FlushStatistics() {
    if (flowControl == 0) return;
    for (auto& layer : outputs)
        for (Quantity q : kTableOrder)
            if (layer[q].table) layer[q].table->FlushBuffer();
    for (std::size_t i = 1; i < tracerOutputs.size(); ++i)
        if (tracerOutputs[i].statistic != nullptr) tracerOutputs[i].statistic->FlushBuffer();
}

void interzeptionsmodellklasse::ReleaseOutputs() {
    // The tables of every layer first, then the grids.
    for (auto& layer : outputs)
        for (LayerOutput& o : layer) {
            if (o.table) o.table->FreeMemory();
            o.table.reset();
            std::vector<ZoneRecord>().swap(o.zones);
            o.statName.clear();
        }
    for (auto& layer : outputs)
        for (LayerOutput& o : layer) {
            if (o.data != nullptr) free_matrix(o.data, 1, nrows, 1, ncols);
            o.data = nullptr;
            if (o.position > 0) FreeGrid(o.position);
            o.position = 0;
            o.gridName.clear();
        }
    outputs.clear();
}

void interzeptionsmodellklasse::FreeMemory() {
    // Whatever was built is released, also after a failed set-up.
    ReleaseOutputs();
    inputs.clear();
    statisticChannels.clear();
    zoneTotals.clear();
    teilmodellklasse::FreeMemory();
}
