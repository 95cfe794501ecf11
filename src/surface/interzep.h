#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "framework/statistics.h"
#include "framework/teilmod.h"
#include "surface/canopy.h"

// Interception in a canopy of one or more vegetation layers: per basin cell
// the water leaving the snow cover (or the precipitation) passes the layers
// from the top down, each holding back part of it in its storage and
// evaporating from it within the potential evapotranspiration gave the
// layer; "throughfall0" is the water that reaches the ground. The potential
// transpiration grids of evapotranspiration are lowered in place by what the
// canopy evaporates. The arithmetic of a cell is in canopy.h; this object
// reads "[interception_model]", owns the grids and tables and runs the row
// loop.
class interzeptionsmodellklasse : public teilmodellklasse {
public:
    interzeptionsmodellklasse(int& status, std::ostream& stream, const SubmodelSettings& settings);
    ~interzeptionsmodellklasse() override;

    void InitTracers(int& status, int tracerCount, TracerRecord* tracerTable,
                     StatisticDescriptor* descriptors, int descriptorCount) override;
    void RunTimeStep(int64_t hour, int64_t day, int64_t month, int64_t year) override;
    void FlushStatistics() override;
    void FreeTracers() override;
    void FreeMemory() override;

    // The three quantities of a layer, in the order of their grid positions.
    enum Quantity : int {
        storage,      // "interception_storage"k
        evaporation,  // "interception_evaporation"k
        throughfall,  // "throughfall"k; layer 0 the water reaching the ground
        quantityCount
    };

    // A quantity's names in the section: the grid's file name and write code,
    // the table's file name and statistics code (those of layer 0).
    struct OutputNames {
        std::string gridName;
        int writeCode = 0;
        std::string statName;
        int statCode = 0;
    };
    // What the object keeps of one quantity of one layer.
    struct LayerOutput {
        float** data = nullptr;
        int position = 0;  // 0 while not registered
        std::string gridName;
        std::string statName;
        std::vector<ZoneRecord> zones;  // the table's own copy of the zone set
        std::unique_ptr<zonalstatistic> table;
    };
    // The grids of other objects for one vegetation layer.
    struct LayerInputs {
        float** landuse = nullptr;  // land-use position; nodata where the layer is absent
        float** leafAreaIndex = nullptr;
        float** coverage = nullptr;
        float** potTranspiration = nullptr;  // lowered in place
        float** potInterception = nullptr;
        float** realTranspiration = nullptr;
    };

    int method = 0;     // 1 and 2 evaporate from the canopy, others do not
    float SIdicke = 0;  // capacity per unit of leaf area where the land use gives none, mm
    int layerCount = 1;
    canopy::EvaporationRule rule = canopy::EvaporationRule::kNone;
    std::array<OutputNames, quantityCount> names;

    // Per layer 0..layerCount.
    std::vector<std::array<LayerOutput, quantityCount>> outputs;
    std::vector<LayerInputs> inputs;  // 0 holds only the evapotranspiration totals

    float** waterInput = nullptr;  // "snowcover_outflow" or "precipitation"
    float** elevation = nullptr;
    float** iceFirn = nullptr;  // none without glaciers

private:
    // A statistics table that receives cells, with the grid it sums and the
    // zone runs of every row, gathered by the row loop.
    struct StatisticChannel {
        zonalstatistic* table = nullptr;
        float** grid = nullptr;
        bool glacierCells = false;               // layer 0: glacier cells count too
        std::vector<std::vector<ZoneRun>> rows;  // 1..nrows
    };
    // Per-thread work space of the row loop: one entry per layer.
    struct CanopyWork {
        std::vector<canopy::LayerInput> layers;
        std::vector<canopy::LayerResult> results;
    };

    void Construct();
    void ReadSection();
    void LookUpInputs();
    void RegisterLayerGrids();
    float** BasinGrid();
    void FindStatisticChannels();

    bool Counted(int r, int c) const {
        return zoneGrid[r][c] != nodata_value &&
               (mpiRegions == nullptr || mpiRegions[r][c] == static_cast<float>(mpiRegion));
    }
    bool IsGlacier(int r, int c) const {
        return iceFirn != nullptr && iceFirn[r][c] > nodata_value;
    }
    void ComputeRow(int r, CanopyWork& work) noexcept;
    void GatherRowSums(int r) noexcept;
    void ReleaseOutputs();

    std::vector<StatisticChannel> statisticChannels;
    std::vector<ZoneSums> zoneTotals;
};
