#pragma once
#include <string>
#include <vector>

#include "framework/modelobject.h"
#include "framework/settings.h"

// The set-up object: reads everything of the control file that belongs to
// no single model object, in set-up steps driven by the application.
class defaultini : public modelobject {
public:
    defaultini(int& status, std::ostream& stream, const std::string& controlFileName,
               int modelVariant, GridTableEntry* gridinfo);

    // Performs set-up step `setupStep` and advances it; sets `complete` once
    // every step has run. Returns 0.
    int InitStep(bool& complete);
    // Hands over the settings; called once, after completion.
    void GetInitResults(ModelSettings& out);

    virtual void UpdateLanduseParameters(int64_t hour, int64_t day, int64_t month, int64_t year,
                                         int stepMinutes, float** soilStorageOld,
                                         float** saturatedSoilPartition,
                                         float** inactiveFieldCapacity,
                                         float** inactiveSoilMoisture);
    virtual void UpdatePeriodicGrids(int64_t hour, int64_t day, int64_t month, int64_t year);
    virtual void WriteVariableGrids(int64_t hour, int64_t day, int64_t month, int64_t year);
    virtual float GetMaxElevation();
    void FreeMemory() override;

    int modelVariant = 0;
    int setupStep = 0;
    std::string compiledName;
    ModelSettings settings;
    float maxElevation = 0;
    int setupGridCount = 0;

    // --- land-use, multilayer land-use and soil tables; code checks and
    // land-use layer grids (parameters/tables_setup.cpp, setup/codechecks.cpp)
    virtual void ReadMultilayerLanduseTable(int variant);
    virtual void ReadLanduseTable(int variant);
    virtual void ReadSoilTable(int variant);
    // Each takes the grid-table position of its grid; 0 does nothing.
    virtual void CheckLanduseCodes(int position);
    virtual void CheckSoilCodes(int position);
    virtual void CheckIrrigationCodes(int position);
    // Without a multilayer table: the single-layer form ("landuse" renamed
    // "landuse1", both list entries its data).
    virtual void CreateLanduseLayerGrids();
    virtual void CheckGlacierZones();
    // Releases the multilayer land-use, land-use and soil tables.
    void FreeTables();
    int landuseLayerCount = 0;
    std::vector<float**> landuseLayerGrids;  // 0: "landuse", 1..N: the layer grids
    IrrigationTableEntry* irrigationTable = nullptr;
};
