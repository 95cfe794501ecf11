#include "surface/snowmod.h"

#include "surface/etpetr.h"

schneemodellklasse::schneemodellklasse(int& status, std::ostream& stream, const SubmodelSettings& s)
    : teilmodellklasse(stream, s) {
    GuardConstructor(status, [&] {
        RaiseHeaderStatus();
        stream << "file snowmod, compiled at " << __DATE__ << ", " << __TIME__ << "\n";
    });
}

void schneemodellklasse::SetRadiationCorrectionGrid(float** grid) {
    if (flowControl != 0) radiationCorrection = grid;
}

float** schneemodellklasse::GetSnowStorageGrid() {
    return flowControl != 0 ? snowStorageSolid : nullptr;
}

void schneemodellklasse::InitTracers(int& status, int count, TracerRecord* table,
                                     StatisticDescriptor* d, int n) {
    status = 0;
    if (flowControl == 0) return;
    teilmodellklasse::InitTracers(status, count, table, d, n);
    if (status != 0) RaiseError(status);
}

void schneemodellklasse::InitLakeModel(const std::string&) { LakeGridPresent(*this); }

void schneemodellklasse::SetGlacierRunoffTarget(float** runoff) {
    if (flowControl == 0) return;
    glacierRunoffTarget = runoff;
    SetReady(1);
}

void schneemodellklasse::RunTimeStep(int64_t hour, int64_t day, int64_t month, int64_t year) {
    teilmodellklasse::RunTimeStep(hour, day, month, year);
}

void schneemodellklasse::FlushStatistics() {}

void schneemodellklasse::FreeTracers() {
    if (flowControl != 0) teilmodellklasse::FreeTracers();
}

void schneemodellklasse::FreeMemory() { teilmodellklasse::FreeMemory(); }
