// Set-up operations whose work is built elsewhere. Each body does the least
// that lets a control file without the sections concerned pass the set-up.
#include "setup/defltuzr.h"

// Irrigation settings fill this with the help text.
void defaultini::IrrigationSyntaxError(int) { RaiseError(29); }

// Irrigation settings.
void defaultini::ReadIrrigationTable(int) {}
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
// External-coupling settings.
bool defaultini::IsCouplingActive() { return couplingMode == 1; }
void defaultini::ReadExternalCoupling() {}
void defaultini::ReadExternalGrids(int64_t, int64_t, int64_t, int64_t) {}
std::string defaultini::GetSemaphoreFile() { return std::string(); }
std::string defaultini::GetSemaphoreOutFile() { return std::string(); }
std::string defaultini::GetSemaphoreContent() { return std::string(); }
int defaultini::GetWaitInterval() { return waitInterval; }
char defaultini::GetCouplingMode() { return exchangeMode; }
void defaultini::ResolveExternalNames(StatisticDescriptor*, int) {}
void defaultini::AccumulateExternalOutput() {}
void defaultini::WriteExternalOutput(int64_t, int64_t, int64_t, bool, bool, bool) {}
bool defaultini::IsGroundwaterTableExternal() { return false; }
int defaultini::GetExternalTimeStep() { return 0; }

// Release of the later work's allocations (called by FreeMemory).
// External-coupling settings and their lists.
void defaultini::FreeCouplingSettings() {}
// Vegetation parameter update: per-layer work arrays and the "%s_End" file.
void defaultini::FreeVegetationWork() {}
