#pragma once
// The grids of the set-up object's vegetation parameter update, resolved
// once at set-up (vegetationsetup.cpp) and updated every step
// (vegetationupdate.cpp).
#include <vector>

// Per-layer lists hold positions 0..layer count (0 unused); the land-use
// records keep pointers into phenoStart, forcingThreshold, forcingSum and
// startTimes, so those lists are sized once and never resized.
struct VegetationGrids {
    int layers = 0;
    float** albedo = nullptr;
    float** evaporationResistance = nullptr;
    float** temperatureMean = nullptr;  // "TemperatureAVG"
    float** leafFallDay = nullptr;      // "StartDayOfLeaveFall"
    float** movingMean = nullptr;       // "TemperatureMOVAVG7"
    float*** movingRing = nullptr;      // its ring of daily means, 0 the cool-day counter
    int movingMeanPosition = 0;
    std::vector<float**> rootDepth, coverage, leafAreaIndex, canopyResistance,
        interceptionResistance, roughness, vegetationStart, vegetationStop, vegetationDuration;
    std::vector<float**> forcingSum, phenoStart, chillingSum, forcingThreshold;
    std::vector<float***> startTimes;
    // Layer-1 start-time arrays created here, for the "%s_End" file.
    int startTimesPosition = 0;
    // Inputs of other objects, looked up once every object is built
    // (FindVegetationInputs): the air temperature of the dynamic phenology,
    // the soil storage the rescaling follows when it was not given as a
    // variable grid, and the root-zone water content of the Theta variant.
    float** temperature = nullptr;
    float** soilStorage = nullptr;
    float** stress = nullptr;  // "MeanThetaInRootZone"
};
