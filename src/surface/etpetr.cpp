#include "surface/etpetr.h"

verdunstungsmodellklasse::verdunstungsmodellklasse(int& status, std::ostream& stream,
                                                   const SubmodelSettings& s)
    : teilmodellklasse(stream, s) {
    GuardConstructor(status, [&] {
        RaiseHeaderStatus();
        stream << "file etpetr, compiled at " << __DATE__ << ", " << __TIME__ << "\n";
    });
}

void verdunstungsmodellklasse::FetchSoilGrids() {
    if (flowControl == 0) return;
    soilStorage = gridinfo[RequireGrid("soil_storage")].data;
    availableSoilMoisture = gridinfo[RequireGrid("available_soil_moisture")].data;
}

void verdunstungsmodellklasse::SetRadiationCorrectionGrid(float** grid) {
    if (flowControl != 0) radiationCorrection = grid;
}

void verdunstungsmodellklasse::SetSnowStorageGrid(float** grid) {
    if (flowControl != 0) snowStorage = grid;
}

bool LakeGridPresent(modelobject& object) {
    if (object.FindGrid("lake_codes") != 0) return true;
    std::ostream& out = *object.messageStream;
    out << "WARNING --> no LAKE-grid was found in " << object.objectName << "\n";
    out << "Lake modelling is switched off for " << object.objectName << ".\n";
    return false;
}

void verdunstungsmodellklasse::InitLakeModel(const std::string&) {
    // The lake model itself comes with the evapotranspiration model; until
    // then only the absence of a lake grid is reported.
    LakeGridPresent(*this);
}

void verdunstungsmodellklasse::CalcPotentialET(int64_t, int64_t, int64_t, int64_t) {}
void verdunstungsmodellklasse::CalcSnowEvaporation(int64_t, int64_t, int64_t, int64_t) {}
void verdunstungsmodellklasse::CalcRealET(int64_t, int64_t, int64_t, int64_t) {}
void verdunstungsmodellklasse::FlushStatistics() {}
void verdunstungsmodellklasse::FreeMemory() { teilmodellklasse::FreeMemory(); }
