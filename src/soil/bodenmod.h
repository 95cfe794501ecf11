#pragma once
#include <string>

#include "framework/teilmod.h"
#include "parameters/vegetation.h"

// Soil water model: root zone, unsaturated zone, interflow and saturated zone.
class bodenmodellklasse : public teilmodellklasse {
public:
    bodenmodellklasse(std::ostream& stream, const SubmodelSettings& settings);
    // The runoff array, a float matrix of rows 0 and 1 and columns 0 to
    // zoneCount + 1 (allocated with matrix(0, 1, 0, zoneCount + 1)): row 0
    // holds the total runoff of every zone position 1..zoneCount in mm per
    // time step, whatever the tracer count. Handed out only when the switch
    // is exactly 1, else none.
    virtual float** GetRunoffArray();
    // Name of the storage content file when the switch is not 0, else none.
    virtual const std::string* GetStorageFileName();
    // The four grids the vegetation parameter update rescales when the root
    // depth changes; all none while the model is off.
    virtual RootZoneGrids GetRootZoneGrids();
    void RunTimeStep(int64_t hour, int64_t day, int64_t month, int64_t year) override;
    void FlushStatistics() override;
    void FreeMemory() override;

    std::string storageContentFile;

protected:
    float** runoff = nullptr;
    // "soil_storage_old", "saturated_soil_partition", "inaktive_field_capacity"
    // and "inaktive_soil_moisture".
    RootZoneGrids rootZoneGrids;
};
