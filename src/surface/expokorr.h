#pragma once
#include <string>
#include <vector>

#include "framework/teilmod.h"
#include "surface/radcell.h"
#include "surface/shadow.h"

// Topographic correction of radiation and temperature: per basin cell the
// clear-sky direct radiation on the sloped, oriented and possibly shaded
// cell surface over that on a horizontal surface ("radiation_correction"),
// optionally the air temperature corrected by that exposition
// ("corr_temperature"), and for steps above 12 hours the grid that
// evapotranspiration turns into the night temperature ("temperature_night").
class expokorrklasse : public teilmodellklasse {
public:
    expokorrklasse(int& status, std::ostream& stream, const SubmodelSettings& settings);
    ~expokorrklasse() override;

    // The factor grid while the module switch is 1, else none.
    virtual float** GetRadiationCorrectionGrid();
    void RunTimeStep(int64_t hour, int64_t day, int64_t month, int64_t year) override;
    void FreeMemory() override;

    // Correction methods, with the numbers of the control file.
    enum class Method : int {
        shadowOnly = 1,
        shadowAndTemperature = 2,
        neither = 3,
        temperatureOnly = 4
    };

    Method correctionMethod = Method::shadowAndTemperature;
    std::string temperatureFileName;  // "corr_temperature"
    int temperatureWriteCode = 0;
    float spreadingFactor = 0;   // of the temperature correction
    std::string factorFileName;  // "radiation_correction"
    int factorWriteCode = 0;
    std::string shadowFileName;  // "Shadow"
    int shadowWriteCode = 0;
    int stepInterval = 1;  // the correction is computed in every stepInterval-th step
    int stepCounter = 0;
    int splittings = 1;    // sub-steps per step as read
    int subStepCount = 1;  // sub-steps per step computed (0 for a number below 1)

    float** elevation = nullptr;
    float** slopeAspect = nullptr;  // degrees, clockwise from north
    float** slopeAngle = nullptr;   // degrees
    float** sunshineDuration = nullptr;
    float** airTemperature = nullptr;
    float** radiationCorrection = nullptr;
    float** shadow = nullptr;
    float** correctedTemperature = nullptr;
    float** nightTemperature = nullptr;  // owned only for steps above 720 minutes
    bool nightTemperatureOwned = false;

    int factorPosition = 0;
    int shadowPosition = 0;
    int nightTemperaturePosition = -1;
    int airTemperaturePosition = -1;
    int correctedTemperaturePosition = -1;

    // The sub-step being computed and the step's sums.
    float subStepMidpoint = 0;
    float firstMidpoint = 0;
    float subStepLength = 0;       // hours
    double clearSkyRadiation = 0;  // Wh/m2 of the sub-step
    float horizontalSum = 0;       // clear-sky radiation on the horizontal over the step
    ShadowSweep sweep;

    // The orientation of every cell, (nrows + 1) x (ncols + 1), row major.
    std::vector<SlopeTerms> slopeTerms;

private:
    void Construct();
    void ReadSection();
    void RegisterOwnGrids();
    // A zeroed grid of the model size, nodata outside the basin.
    float** BasinGrid();
    void ComputeSlopeTerms();
    void CopyNightTemperature();
    // Sets the cells of the basin and region to value.
    void FillBasin(float** grid, float value);
    void AddSubStep(int64_t day, int64_t month, const solar::SunTimes& sun, int k);
    void AccumulateCells(const SubStepSun& sun);
    void FinishFactors();
    void CorrectTemperature();
    void ReleaseGrid(float**& grid, int& position);
};
