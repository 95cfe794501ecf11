#pragma once
#include <memory>
#include <string>

#include "soil/bodenmod.h"

// Infiltration of the water input on top of the soil water model: the one
// soil object of a run. Its constructor first builds the soil model from
// "[soil_model]", then reads "[infiltration_model]"; its step computes the
// infiltration excess of every cell (Green-Ampt type, with a saturation
// marker), takes it out of the water input and hands it to the soil step
// as direct runoff.
class infiltrationsmodellklasse : public bodenmodellklasse {
public:
    infiltrationsmodellklasse(int& status, std::ostream& stream, const SubmodelSettings& settings);
    ~infiltrationsmodellklasse() override;
    void RunTimeStep(int64_t hour, int64_t day, int64_t month, int64_t year) override;
    void FlushStatistics() override;
    void FreeMemory() override;

    // The name the application gave ("infiltration_model"); the soil part
    // carries the object name "soil_model".
    std::string infiltrationName;
    // 0: a plain soil model; 1: infiltration; any other value: grids and
    // table exist, the step leaves them unchanged.
    int ignoranzparameter = 0;
    std::string excessFileName;
    int excessWriteCode = 0;
    std::string excessStatFileName;
    int excessStatCode = 0;
    std::string markerFileName;
    int markerWriteCode = 0;
    float macroporeShare = 0;  // P: share of the excess entering the soil through macropores
    std::unique_ptr<zonalstatistic> excessTable;
    float** excess = nullptr;  // "infiltration_excess"
    float** marker = nullptr;  // "infiltration_saturation"
    int excessPosition = 0;
    int markerPosition = 0;
    float** fillablePorosity = nullptr;

private:
    void ConstructInfiltration(const std::string& name);
    float** ZoneGrid(float inside);
    void InfiltrationStep();
};
