#pragma once
#include "framework/teilmod.h"

// Superposition of grids per region with region weights into entity grids.
class RegionalSuperposition : public teilmodellklasse {
public:
    RegionalSuperposition(int& status, std::ostream& stream, const SubmodelSettings& settings);
    void RunTimeStep(int64_t hour, int64_t day, int64_t month, int64_t year) override;
    virtual void WriteResults();
    virtual void FlushStatistics();
    void FreeMemory() override;
};
