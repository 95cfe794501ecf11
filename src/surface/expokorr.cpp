#include "surface/expokorr.h"

expokorrklasse::expokorrklasse(int& status, std::ostream& stream, const SubmodelSettings& s)
    : teilmodellklasse(stream, s) {
    GuardConstructor(status, [&] {
        RaiseHeaderStatus();
        stream << "file expokorr, compiled at " << __DATE__ << ", " << __TIME__ << "\n";
    });
}

float** expokorrklasse::GetRadiationCorrectionGrid() {
    return flowControl == 1 ? radiationCorrection : nullptr;
}

void expokorrklasse::RunTimeStep(int64_t hour, int64_t day, int64_t month, int64_t year) {
    teilmodellklasse::RunTimeStep(hour, day, month, year);
}

void expokorrklasse::FreeMemory() { teilmodellklasse::FreeMemory(); }
