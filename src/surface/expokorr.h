#pragma once
#include "framework/teilmod.h"

// Topographic correction of radiation and temperature.
class expokorrklasse : public teilmodellklasse {
public:
    expokorrklasse(int& status, std::ostream& stream, const SubmodelSettings& settings);
    virtual float** GetRadiationCorrectionGrid();
    void RunTimeStep(int64_t hour, int64_t day, int64_t month, int64_t year) override;
    void FreeMemory() override;

    float** radiationCorrection = nullptr;
};
