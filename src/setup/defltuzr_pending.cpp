// Set-up operations whose work is built elsewhere. Each body does the least
// that lets a control file without the sections concerned pass the set-up.
#include "setup/defltuzr.h"

// Soil parameter grids.
void defaultini::CreateSoilParameterGrids() {}
// Regression regions and region weights.
void defaultini::CreateRegionGrids() {}
void defaultini::CalcRegionWeights() {}
void defaultini::RankRegions(int) {}
// Vegetation parameter grids and their daily update.
void defaultini::UpdateLanduseParametersTheta(int64_t, int64_t, int64_t, int64_t, int) {}
void defaultini::UpdateLanduseParameters(int64_t, int64_t, int64_t, int64_t, int, float**, float**,
                                         float**, float**) {}
// Vegetation parameter grids.
void defaultini::InitLanduseParameterGrids(int) {}

// Release of the later work's allocations (called by FreeMemory).
// Vegetation parameter update: per-layer work arrays and the "%s_End" file.
void defaultini::FreeVegetationWork() {}
