// Set-up operations whose work is built elsewhere. Each body does the least
// that lets a control file without the sections concerned pass the set-up.
#include "setup/defltuzr.h"

// Regression regions and region weights.
void defaultini::CreateRegionGrids() {}
void defaultini::CalcRegionWeights() {}
void defaultini::RankRegions(int) {}
