#pragma once
#include <string>

class modelobject;

// Positions 1..999 of the grid table are usable; position 1000 exists but is
// never registered.
constexpr int gridmaxanzahl = 1000;
constexpr int kGridTableSize = 1001;

// One entry of the shared table of named grids.
struct GridTableEntry {
    float** data = nullptr;
    double** sumGrid = nullptr;
    float** minGrid = nullptr;
    float** maxGrid = nullptr;
    float*** layerData = nullptr;
    int layerCount = 0;
    std::string fileName;
    std::string sumFileName;
    std::string minFileName;
    std::string maxFileName;
    std::string internalName;
    int writeOnes = 0;
    int writeTens = 0;
    int minFlag = 0;
    int maxFlag = 0;
    int minMaxStarted = 0;
    int fillCode = 0;
    int noLayerCopy = 0;
    double stepCount = 0;
    int writeThousands = 0;
    double** vegGrid = nullptr;
    std::string vegFileName;
    int vegWriteFlag = 0;
    int vegResetFlag = 0;
    float** vegStartGrid = nullptr;
    float** vegStopGrid = nullptr;
    float** vegDurationGrid = nullptr;
    int periodLength = 0;
    int periodCounter = 0;
    int periodOffset = 0;
    int offsetCounter = 0;
    int lastDateValue = 0;
    std::string periodUnit;
    std::string periodicFileName;
    bool persistent = false;
    bool restorePending = false;
    float** backupGrid = nullptr;
    int restoreDelay = 0;
    int restoreCounter = 0;
    // Kept by the output step: the object that last applied the write code
    // and whether outputs due at the last step are still unwritten (a run
    // that ends before its end date writes them through FlushPendingOutputs).
    const modelobject* outputOwner = nullptr;
    bool lastStepPending = false;
};

// A position is free while its entry has no internal name: the name is what
// every lookup compares and what a registration always sets.
inline bool IsFreeGridPosition(const GridTableEntry& e) { return e.internalName.empty(); }

// True when the write code of the entry asks for a file at some moment: the
// grid itself (ones 1 to 7), a sum or mean (tens 1 to 8), the minimum or
// maximum, a vegetation-period sum or mean (thousands 1 or 2). Every such
// file lies in the directory of the entry's file name.
inline bool WritesOutputs(const GridTableEntry& e) {
    return (e.writeOnes >= 1 && e.writeOnes <= 7) || (e.writeTens >= 1 && e.writeTens <= 8) ||
           e.minFlag == 1 || e.maxFlag == 1 || e.writeThousands == 1 || e.writeThousands == 2;
}

// The first free position from `from` to 999, where the next grid is
// registered; 0 when there is none (or no table).
int FirstFreeGridPosition(const GridTableEntry* table, int from = 1);

// The values every position but 0 holds when the application creates the table.
inline GridTableEntry FreshGridTableEntry() {
    GridTableEntry e;
    e.layerCount = 1;
    e.stepCount = 1.0;
    e.periodLength = -1;
    e.periodCounter = -1;
    e.persistent = true;
    e.restorePending = false;
    return e;
}
