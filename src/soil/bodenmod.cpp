#include "soil/bodenmod.h"

bodenmodellklasse::bodenmodellklasse(std::ostream& stream, const SubmodelSettings& s)
    : teilmodellklasse(stream, s) {}

float** bodenmodellklasse::GetRunoffArray() { return flowControl == 1 ? runoff : nullptr; }

const std::string* bodenmodellklasse::GetStorageFileName() {
    return flowControl != 0 ? &storageContentFile : nullptr;
}

RootZoneGrids bodenmodellklasse::GetRootZoneGrids() {
    return flowControl != 0 ? rootZoneGrids : RootZoneGrids{};
}

void bodenmodellklasse::RunTimeStep(int64_t hour, int64_t day, int64_t month, int64_t year) {
    teilmodellklasse::RunTimeStep(hour, day, month, year);
}

void bodenmodellklasse::FlushStatistics() {}

void bodenmodellklasse::FreeMemory() { teilmodellklasse::FreeMemory(); }
