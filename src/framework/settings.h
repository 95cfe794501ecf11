#pragma once
#include <string>
#include <vector>

#include "framework/modeldate.h"
#include "framework/records.h"

class StateFileLog;

// The set-up results, in the order in which the set-up object delivers them.
struct ModelSettings {
    std::string controlFile;
    int outputInterval = 0;
    int verbose = 0;
    int outputUnit = 0;
    float min_to_int_end = 0;
    int meteoCount = 0;
    float latitude = 0;
    float longitude = 0;
    float referenceMeridian = 0;
    float timeShift = 0;
    std::vector<std::string> meteoNames;  // positions 1..meteoCount; 0 unused
    int outputListCount = 0;
    std::vector<int> outputList;  // positions 1..outputListCount; 0 holds the count
    int setupGridCount = 0;
    int* zoneIndex = nullptr;
    ZoneRecord* zoneTable = nullptr;
    RowRange* rowRanges = nullptr;
    int zoneCount = 0;
    int maxZoneCode = 0;
    RegionRecord* regionTable = nullptr;
    int regionCount = 0;
    int maxRegionCode = 0;
    int* regionIndex = nullptr;
    int ncols = 0;
    int nrows = 0;
    float xllcorner = 0;
    float yllcorner = 0;
    float cellsize = 0;
    float nodata_value = 0;
    ModelDate startDate;
    ModelDate endDate;
    LanduseTableEntry* landuseTable = nullptr;
    SoilTableEntry* soilTable = nullptr;
    IrrigationTableEntry* irrigationTable = nullptr;
    MultilayerLanduseEntry* multilayerTable = nullptr;
    bool writeAsciiGrids = false;
    std::string initialStateDirectory;
    std::string defaultOutputDirectory;
};

// What the application hands every process submodel at construction.
struct SubmodelSettings {
    StatisticDescriptor* statisticDescriptors = nullptr;
    int statisticDescriptorCount = 0;
    std::string moduleName;
    float latitude = 0;
    float longitude = 0;
    float referenceMeridian = 0;
    float min_to_int_end = 0;
    float xllcorner = 0;
    float yllcorner = 0;
    float cellsize = 0;
    float nodata_value = 0;
    std::string controlFile;
    int outputInterval = 0;
    int outputListCount = 0;
    const std::vector<int>* outputList = nullptr;
    GridTableEntry* gridinfo = nullptr;
    int* zoneIndex = nullptr;
    ZoneRecord* zoneTable = nullptr;
    RowRange* rowRanges = nullptr;
    int zoneCount = 0;
    int maxZoneCode = 0;
    // The regional superposition also receives the region set.
    int regionCount = 0;
    int maxRegionCode = 0;
    int* regionIndex = nullptr;
    int ncols = 0;
    int nrows = 0;
    ModelDate date;  // end date; routing receives the start date here
    float timeShift = 0;
    LanduseTableEntry* landuseTable = nullptr;
    SoilTableEntry* soilTable = nullptr;
    MultilayerLanduseEntry* multilayerTable = nullptr;
    int tracerCount = 0;  // routing only
    TracerRecord* tracerTable = nullptr;
    // Routing only: the soil model's runoff array, none when the soil model
    // hands out none.
    float** runoffArray = nullptr;
    bool writeAsciiGrids = false;
    std::string initialStateDirectory;
    std::string defaultOutputDirectory;
    // The run's record of the state files written (owned by the application).
    StateFileLog* stateFiles = nullptr;
};

// The submodel settings of a run, with the module name still to be set.
SubmodelSettings MakeSubmodelSettings(const ModelSettings& s, StatisticDescriptor* descriptors,
                                      int descriptorCount, GridTableEntry* gridinfo);
