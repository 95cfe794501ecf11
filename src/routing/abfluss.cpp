#include "routing/abfluss.h"

abflussmodellklasse::abflussmodellklasse(int& status, std::ostream& stream,
                                         const SubmodelSettings& s)
    : teilmodellklasse(stream, s) {
    GuardConstructor(status, [&] {
        RaiseHeaderStatus();
        stream << "file abfluss, compiled at " << __DATE__ << ", " << __TIME__ << "\n";
    });
}

void abflussmodellklasse::SetDischargeInput(float** runoff) {
    if (flowControl == 0) return;
    if (runoff == nullptr) {
        msg() << "No valid discharges for discharge routing!\nYou have to run the model including "
                 "at least precipitation interpolation and soil model\nif discharges are wished.\n";
        RaiseError(43);
    }
    dischargeInput = runoff;
}

void abflussmodellklasse::InitRouting() {}
void abflussmodellklasse::SetRiverflowTable(RiverflowRecord* table) {
    if (flowControl != 0) riverflowTable = table;
}

void abflussmodellklasse::ReadStorageContent(const std::string* fileName, int) {
    if (fileName != nullptr) storageFileName = *fileName;
}

void abflussmodellklasse::RunTimeStep(int64_t hour, int64_t day, int64_t month, int64_t year) {
    teilmodellklasse::RunTimeStep(hour, day, month, year);
}

void abflussmodellklasse::FlushStatistics() {}
void abflussmodellklasse::FreeMemory() { teilmodellklasse::FreeMemory(); }
