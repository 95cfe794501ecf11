#pragma once
#include "framework/teilmod.h"

// Interception in a canopy of one or more vegetation layers.
class interzeptionsmodellklasse : public teilmodellklasse {
public:
    interzeptionsmodellklasse(int& status, std::ostream& stream, const SubmodelSettings& settings);
    void InitTracers(int& status, int tracerCount, TracerRecord* tracerTable,
                     StatisticDescriptor* descriptors, int descriptorCount) override;
    void RunTimeStep(int64_t hour, int64_t day, int64_t month, int64_t year) override;
    void FlushStatistics() override;
    void FreeTracers() override;
    void FreeMemory() override;
};
