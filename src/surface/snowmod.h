#pragma once
#include <string>

#include "framework/teilmod.h"

// Snow accumulation and melt with glacier and permafrost extensions.
class schneemodellklasse : public teilmodellklasse {
public:
    schneemodellklasse(int& status, std::ostream& stream, const SubmodelSettings& settings);
    virtual void SetRadiationCorrectionGrid(float** grid);
    virtual float** GetSnowStorageGrid();
    void InitTracers(int& status, int tracerCount, TracerRecord* tracerTable,
                     StatisticDescriptor* descriptors, int descriptorCount) override;
    virtual void InitLakeModel(const std::string& section);
    // The soil model's runoff array (none while it hands out none).
    virtual void SetGlacierRunoffTarget(float** runoff);
    void RunTimeStep(int64_t hour, int64_t day, int64_t month, int64_t year) override;
    void FlushStatistics() override;
    void FreeTracers() override;
    void FreeMemory() override;

    float** radiationCorrection = nullptr;
    float** snowStorageSolid = nullptr;
    float** glacierRunoffTarget = nullptr;
};
