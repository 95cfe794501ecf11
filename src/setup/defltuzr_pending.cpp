// Set-up operations whose work is built elsewhere. Each body does the least
// that lets a control file without the sections concerned pass the set-up.
#include "setup/defltuzr.h"

// Standard and variable grids: the write code of every variable grid is
// applied here; until then only the date is kept.
void defaultini::WriteVariableGrids(int64_t hour, int64_t day, int64_t month, int64_t year) {
    currentDate = ModelDate{hour, day, month, year};
}

// Derived grids: the first value of "[radiation_correction]".
void defaultini::ReadRadiationCorrectionSwitch() {}
// Standard grids: "[zone_grid]", "[elevation_model]", "[standard_grids]".
void defaultini::ReadStandardGrids() {}
// Zone grid: reads position 1 and sets the model geometry.
void defaultini::ReadFirstGrid(int&, int&, float&, float&, float&, float&) {}
// Zone grid: zone set and row ranges.
void defaultini::RankZones(GridTableEntry*, float**, int, int, float) {}
// Periodic standard grids.
void defaultini::UpdatePeriodicGrids(int64_t, int64_t, int64_t, int64_t) {}
// Variable grids: "[variable_grids]".
void defaultini::ReadVariableGrids() {}
// Soil parameter grids.
void defaultini::CreateSoilParameterGrids() {}
// Derived grids: slope and aspect.
void defaultini::FillFromNeighbours(int, int, float**) {}
void defaultini::CalcSlopeAspect() {}
// Regression regions and region weights.
void defaultini::CreateRegionGrids() {}
void defaultini::CalcRegionWeights() {}
void defaultini::RankRegions(int) {}
// Derived grids: cell sizes, relative cell area and coordinates.
void defaultini::CheckCellSizes() {}
void defaultini::CreateCoordinateGrids() {}
// Derived grids: the maximum elevation.
float defaultini::GetMaxElevation() { return maxElevation; }
float defaultini::GetGridMaximum(int) { return maxElevation; }
// Vegetation parameter grids and their daily update.
void defaultini::UpdateLanduseParametersTheta(int64_t, int64_t, int64_t, int64_t, int) {}
void defaultini::UpdateLanduseParameters(int64_t, int64_t, int64_t, int64_t, int, float**, float**,
                                         float**, float**) {}
// Vegetation parameter grids.
void defaultini::InitLanduseParameterGrids(int) {}

// Standard grids: reading of positions 2 to setupGridCount + 2 in step 7.
void defaultini::ReadStandardGridData() {}

// Release of the later work's allocations (called by FreeMemory).
// Vegetation parameter update: per-layer work arrays and the "%s_End" file.
void defaultini::FreeVegetationWork() {}
// Variable grids: their read flags.
void defaultini::FreeVariableGridFlags() {}
// Zone and region sets and the row ranges.
void defaultini::FreeZoneAndRegionSets() {}
