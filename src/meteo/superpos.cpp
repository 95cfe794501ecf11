#include "meteo/superpos.h"

RegionalSuperposition::RegionalSuperposition(int& status, std::ostream& stream,
                                             const SubmodelSettings& s)
    : teilmodellklasse(stream, s) {
    status = 0;
    // Its failures pass to the application as they are.
    RaiseHeaderStatus();
}

void RegionalSuperposition::RunTimeStep(int64_t hour, int64_t day, int64_t month, int64_t year) {
    teilmodellklasse::RunTimeStep(hour, day, month, year);
}

void RegionalSuperposition::WriteResults() {}
void RegionalSuperposition::FlushStatistics() {}
void RegionalSuperposition::FreeMemory() { teilmodellklasse::FreeMemory(); }
