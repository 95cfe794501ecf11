#pragma once
#include <string>

#include "framework/teilmod.h"
#include "routing/riverflow.h"

// Routing of the subbasin runoff through the channel network.
class abflussmodellklasse : public teilmodellklasse {
public:
    abflussmodellklasse(int& status, std::ostream& stream, const SubmodelSettings& settings);
    // The soil model's runoff array (see bodenmodellklasse::GetRunoffArray).
    virtual void SetDischargeInput(float** runoff);
    virtual void InitRouting();
    // A table of one record per position, or none.
    virtual void SetRiverflowTable(RiverflowRecord* table);
    virtual void ReadStorageContent(const std::string* fileName, int readCode);
    void RunTimeStep(int64_t hour, int64_t day, int64_t month, int64_t year) override;
    void FlushStatistics() override;
    void FreeMemory() override;

    float** dischargeInput = nullptr;
    RiverflowRecord* riverflowTable = nullptr;
    std::string storageFileName;
};
