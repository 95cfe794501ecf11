#pragma once
#include <string>
#include <vector>

#include "framework/modelobject.h"
#include "framework/settings.h"

class meteointerpol;

// Wind-dependent correction of precipitation for rain and snow.
class precicorrclass : public modelobject {
public:
    precicorrclass(int& status, std::ostream& stream, meteointerpol** variables,
                   const std::vector<std::string>& meteoNames, const ModelSettings& settings,
                   GridTableEntry* gridinfo);
    virtual void SetMaxElevation(float elevation);
    virtual void CorrectStationData();
    virtual void CorrectGrid();
    void FreeMemory() override;

    meteointerpol** variables = nullptr;
    int meteoCount = 0;
    float maxElevation = 0;
};
