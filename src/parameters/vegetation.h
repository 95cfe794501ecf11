#pragma once
// The vegetation parameter grids of the set-up object and the cell
// arithmetic of their daily update: the limits of the parameters and the
// rescaling of the soil model's grids when the root depth changes.
#include <string>
#include <vector>

// The grids of the vegetation parameter update, resolved once at set-up.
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
    // Looked up at the first step that needs them.
    float** temperature = nullptr;
    float** stress = nullptr;  // "MeanThetaInRootZone" of the Theta variant
    float** soilStorage = nullptr;
    bool soilStorageSought = false;
    bool stressSought = false;
};

namespace vegetation {

// One layer's parameters of one cell on one day.
struct LayerValues {
    float rootDepth = 0;
    float leafAreaIndex = 0;
    float coverage = 0;
    float canopyResistance = 0;
    float interceptionResistance = 0;
    float roughness = 0;
};

// Root depth and roughness at least 0.01, cover within 0..1, leaf area index
// and resistances at least 0.
void ApplyLimits(LayerValues& v);

// One cell of the soil model's grids, with the cell's usable field capacity.
struct SoilCell {
    float availableMoisture = 0;  // n, "available_soil_moisture" (mm)
    float storage = 0;            // SB, relative storage of the root zone
    float storageOld = 0;         // SBold
    float saturatedShare = 0;     // SSP
    float inactiveCapacity = 0;   // nFKia (mm)
    float inactiveMoisture = 0;   // SBia, relative moisture below the roots
};

// Moves capacity with its water between the root zone and the soil below it
// when the largest root depth changes from oldDepth to newDepth: the usable
// field capacity becomes n * newDepth / oldDepth. Shares stay within 0..1.
// False (cell unchanged) when a depth or the capacity is 0, negative or
// `nodata`, or a soil value is `nodata`.
bool RescaleSoil(SoilCell& cell, float oldDepth, float newDepth, float nodata);

}  // namespace vegetation
