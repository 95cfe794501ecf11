#pragma once
#include <string>

#include "framework/teilmod.h"

// Potential and real evapotranspiration.
class verdunstungsmodellklasse : public teilmodellklasse {
public:
    verdunstungsmodellklasse(int& status, std::ostream& stream, const SubmodelSettings& settings);
    virtual void FetchSoilGrids();
    virtual void SetRadiationCorrectionGrid(float** grid);
    virtual void SetSnowStorageGrid(float** grid);
    virtual void InitLakeModel(const std::string& section);
    virtual void CalcPotentialET(int64_t hour, int64_t day, int64_t month, int64_t year);
    virtual void CalcSnowEvaporation(int64_t hour, int64_t day, int64_t month, int64_t year);
    virtual void CalcRealET(int64_t hour, int64_t day, int64_t month, int64_t year);
    void FlushStatistics() override;
    void FreeMemory() override;

    float** soilStorage = nullptr;
    float** availableSoilMoisture = nullptr;
    float** radiationCorrection = nullptr;
    float** snowStorage = nullptr;
};

// The lake switch of a submodel's lake section, shared by evapotranspiration
// and the snow model: prints the warning and returns false without a
// "lake_codes" grid.
bool LakeGridPresent(modelobject& object);
