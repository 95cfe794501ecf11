#pragma once
#include "soil/bodenmod.h"

// Infiltration of the water input on top of the soil water model.
class infiltrationsmodellklasse : public bodenmodellklasse {
public:
    infiltrationsmodellklasse(int& status, std::ostream& stream, const SubmodelSettings& settings);
    void InitTracers(int& status, int tracerCount, TracerRecord* tracerTable,
                     StatisticDescriptor* descriptors, int descriptorCount) override;
    void RunTimeStep(int64_t hour, int64_t day, int64_t month, int64_t year) override;
    void FlushStatistics() override;
    void FreeTracers() override;
    void FreeMemory() override;

    int infiltrationSwitch = 0;
};
