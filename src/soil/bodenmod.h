#pragma once
#include <string>

#include "framework/teilmod.h"

// Soil water model: root zone, unsaturated zone, interflow and saturated zone.
class bodenmodellklasse : public teilmodellklasse {
public:
    bodenmodellklasse(std::ostream& stream, const SubmodelSettings& settings);
    // Total runoff per zone position when the switch is exactly 1, else none.
    virtual double** GetRunoffArray();
    // Name of the storage content file when the switch is not 0, else none.
    virtual const std::string* GetStorageFileName();
    void RunTimeStep(int64_t hour, int64_t day, int64_t month, int64_t year) override;
    virtual void FlushStatistics();
    void FreeMemory() override;

    std::string storageContentFile;
    double** runoff = nullptr;
    float** soil_storage_old = nullptr;
    float** saturated_soil_partition = nullptr;
    float** inaktive_field_capacity = nullptr;
    float** inaktive_soil_moisture = nullptr;
};
