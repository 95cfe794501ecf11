// Set-up operations whose work is built elsewhere. Each body does the least
// that lets a control file without the sections concerned pass the set-up.
#include "setup/defltuzr.h"

// Irrigation settings fill this with the help text.
void defaultini::IrrigationSyntaxError(int) { RaiseError(29); }

// Standard and variable grids: the write code of every variable grid is
// applied here; until then only the date is kept.
void defaultini::WriteVariableGrids(int64_t hour, int64_t day, int64_t month, int64_t year) {
    currentDate = ModelDate{hour, day, month, year};
}

// Multilayer land-use table reader.
void defaultini::ReadMultilayerLanduseTable(int) {}
// Land-use table reader.
void defaultini::ReadLanduseTable(int) {}
// Soil table reader.
void defaultini::ReadSoilTable(int) {}
// Irrigation settings.
void defaultini::ReadIrrigationTable(int) {}
// Code checks.
void defaultini::CheckLanduseCodes(int) {}
void defaultini::CheckSoilCodes(int) {}
void defaultini::CheckIrrigationCodes(int) {}
// Periodic standard grids.
void defaultini::UpdatePeriodicGrids(int64_t, int64_t, int64_t, int64_t) {}
// Variable grids: "[variable_grids]".
void defaultini::ReadVariableGrids() {}
// Soil parameter grids.
void defaultini::CreateSoilParameterGrids() {}
// Derived grids: slope and aspect.
void defaultini::CalcSlopeAspect() {}
// Code checks: glacier zones.
void defaultini::CheckGlacierZones() {}
// Regression regions and region weights.
void defaultini::CreateRegionGrids() {}
void defaultini::CalcRegionWeights() {}
void defaultini::RankRegions(int) {}
// Derived grids: cell sizes, relative cell area and coordinates.
void defaultini::CheckCellSizes() {}
void defaultini::CreateCoordinateGrids() {}
// Vegetation parameter grids and their daily update.
void defaultini::UpdateLanduseParametersTheta(int64_t, int64_t, int64_t, int64_t, int) {}
void defaultini::UpdateLanduseParameters(int64_t, int64_t, int64_t, int64_t, int, float**, float**,
                                         float**, float**) {}
// Code checks: land-use layer grids.
void defaultini::CreateLanduseLayerGrids() {}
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

// Standard grids: reading of positions 2 to setupGridCount + 2 in step 7.
void defaultini::ReadStandardGridData() {}

// Release of the later work's allocations (called by FreeMemory).
// External-coupling settings and their lists.
void defaultini::FreeCouplingSettings() {}
// Land-use, multilayer land-use, soil and irrigation tables.
void defaultini::FreeTables() {}
// Vegetation parameter update: per-layer work arrays and the "%s_End" file.
void defaultini::FreeVegetationWork() {}
