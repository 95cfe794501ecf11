#pragma once
#include <string>

#include "framework/teilmod.h"

// Routing of the subbasin runoff through the channel network.
class abflussmodellklasse : public teilmodellklasse {
public:
    abflussmodellklasse(int& status, std::ostream& stream, const SubmodelSettings& settings);
    virtual void SetDischargeInput(double** runoff);
    virtual void InitRouting();
    virtual void SetRiverflowTable(void* table);
    virtual void ReadStorageContent(const std::string* fileName, int readCode);
    void RunTimeStep(int64_t hour, int64_t day, int64_t month, int64_t year) override;
    virtual void FlushStatistics();
    void FreeMemory() override;

    double** dischargeInput = nullptr;
    std::string storageFileName;
};
