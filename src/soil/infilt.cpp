#include "soil/infilt.h"

namespace {
SubmodelSettings SoilPart(SubmodelSettings s) {
    s.moduleName = "soil_model";
    return s;
}
}  // namespace

infiltrationsmodellklasse::infiltrationsmodellklasse(int& status, std::ostream& stream,
                                                     const SubmodelSettings& s)
    : bodenmodellklasse(stream, SoilPart(s)) {
    GuardConstructor(status, [&] {
        RaiseHeaderStatus();
        stream << "file infilt, compiled at " << __DATE__ << ", " << __TIME__ << "\n";
    });
}

void infiltrationsmodellklasse::InitTracers(int& status, int count, TracerRecord* table,
                                            StatisticDescriptor* d, int n) {
    GuardConstructor(status, [&] {
        bodenmodellklasse::InitTracers(status, count, table, d, n);
        if (status != 0) RaiseError(status);
    });
}

void infiltrationsmodellklasse::RunTimeStep(int64_t hour, int64_t day, int64_t month,
                                            int64_t year) {
    bodenmodellklasse::RunTimeStep(hour, day, month, year);
}

void infiltrationsmodellklasse::FlushStatistics() { bodenmodellklasse::FlushStatistics(); }

void infiltrationsmodellklasse::FreeTracers() { bodenmodellklasse::FreeTracers(); }

void infiltrationsmodellklasse::FreeMemory() { bodenmodellklasse::FreeMemory(); }
