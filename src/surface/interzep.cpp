#include "surface/interzep.h"

interzeptionsmodellklasse::interzeptionsmodellklasse(int& status, std::ostream& stream,
                                                     const SubmodelSettings& s)
    : teilmodellklasse(stream, s) {
    GuardConstructor(status, [&] {
        RaiseHeaderStatus();
        stream << "file interzep, compiled at " << __DATE__ << ", " << __TIME__ << "\n";
    });
}

void interzeptionsmodellklasse::InitTracers(int& status, int count, TracerRecord* table,
                                            StatisticDescriptor* d, int n) {
    status = 0;
    if (flowControl == 0) return;
    GuardConstructor(status, [&] {
        teilmodellklasse::InitTracers(status, count, table, d, n);
        if (status != 0) RaiseError(status);
    });
}

void interzeptionsmodellklasse::RunTimeStep(int64_t hour, int64_t day, int64_t month,
                                            int64_t year) {
    teilmodellklasse::RunTimeStep(hour, day, month, year);
}

void interzeptionsmodellklasse::FlushStatistics() {}

void interzeptionsmodellklasse::FreeTracers() {
    if (flowControl != 0) teilmodellklasse::FreeTracers();
}

void interzeptionsmodellklasse::FreeMemory() { teilmodellklasse::FreeMemory(); }
