/*
 * Looks up, registers and releases the entries of the shared table of named grids. Lookups walk
 * upward from position 1 and answer with a position or 0; the Require functions turn that 0 into a
 * message and an error code. RegisterGrid fills the entry at a position the caller has chosen, for
 * example through RequireFreeGridPosition, and allocates the accumulation grids that the write
 * code asks for. FreeGrid releases those grids and clears the name, which makes the position free
 * again.
 */
#include "framework/gridtable.h"

#include <algorithm>

#include "framework/modelobject.h"

namespace {

// The lookup rule: positions from 1 upward, stopping after 999 or at the
// first free position (free meaning no data for FindGrid, no name for the
// Require lookups).
template <typename IsFree>
int Lookup(const GridTableEntry* table, const std::string& name, IsFree isFree) {
    // A free entry has an empty name: an empty wanted name must not find it.
    if (table == nullptr || name.empty()) return 0;
    // The name is compared before the next position is tested, so position 1 is compared even if
    // it counts as free, and of two equal names the lower position wins. Example: a, b and c stand
    // at 1 to 3 and b has no data. FindGrid for c fails at 1, sees 2 as free and returns 0;
    // LookupNamed goes on and returns 3.
    for (int p = 1; p < gridmaxanzahl; ++p) {
        if (table[p].internalName == name) return p;
        // The bound comes first so that position 1000 is not read.
        if (p + 1 >= gridmaxanzahl || isFree(table[p + 1])) return 0;
    }
    return 0;
}

int LookupNamed(const GridTableEntry* table, const std::string& name) {
    return Lookup(table, name, [](const GridTableEntry& e) { return e.internalName.empty(); });
}

}  // namespace

int FirstFreeGridPosition(const GridTableEntry* table, int from) {
    if (table == nullptr) return 0;
    // A start below 1 is raised to 1, because 0 is the answer for "none"; a start of 1000 or more
    // skips the loop and gives 0.
    for (int p = std::max(from, 1); p < gridmaxanzahl; ++p)
        if (IsFreeGridPosition(table[p])) return p;
    return 0;
}

int modelobject::FindGrid(const std::string& internalName) {
    return Lookup(gridinfo, internalName,
                  [](const GridTableEntry& e) { return e.data == nullptr; });
}

// Goes by the name alone, so an entry with null data does not stop the search as it does in
// FindGrid.
int modelobject::RequireGrid(const std::string& internalName) {
    int p = LookupNamed(gridinfo, internalName);
    if (p != 0) return p;
    msg() << "\n---------------- !!! ERROR !!!  --------------------------\n"
          << internalName << " not found in memory,\nThese data are needed within " << objectName
          << " \nif they are interpolated data, please specify an interpolator for\n"
          << internalName
          << " in the control file or read it in as a standardfile,\n"
             "-----------------------------------------------------------\n\n";
    // No return statement follows, so RaiseError must not come back to this point.
    RaiseError(33);
}

int modelobject::RequireGridOf3(const std::string& name1, const std::string& name2,
                                const std::string& name3) {
    // The argument order is the order of preference: the first name present wins, even if another
    // of them stands at a lower position.
    for (const std::string* n : {&name1, &name2, &name3}) {
        int p = LookupNamed(gridinfo, *n);
        if (p != 0) return p;
    }
    msg() << "\n---------------- !!! ERROR !!!  ------------------------------------\n"
          << "Wether " << name1 << ", " << name2 << " or " << name3 << " \nwhere found in memory,\n"
          << "One of these data sets has to be present within " << objectName << " \n"
          << "If the data are to be interpolated, please specify an interpolatior for\n"
          << name1 << ", " << name2 << " or " << name3 << " in the control file,\n"
          << "or read it as a standard grid \n"
          << "-----------------------------------------------------------------------\n\n";
    RaiseError(33);
}

int modelobject::RequireGridOf4(const std::string& name1, const std::string& name2,
                                const std::string& name3, const std::string& name4) {
    // Same preference by argument order as in RequireGridOf3, with a fourth name to fall back on.
    for (const std::string* n : {&name1, &name2, &name3, &name4}) {
        int p = LookupNamed(gridinfo, *n);
        if (p != 0) return p;
    }
    msg() << "\n---------------- !!! ERROR !!!  ------------------------------------\n"
          << "Wether " << name1 << ", " << name2 << ", " << name3 << " or " << name4
          << " \nwhere found in memory,\n"
          << "One of these data sets has to be present within " << objectName << " \n"
          << "If the data are to be interpolated, please specify an interpolatior for\n"
          << name1 << ", " << name2 << ", " << name3 << " or " << name4 << " in the control file,\n"
          << "or read it as a standard grid \n"
          << "-----------------------------------------------------------------------\n\n";
    RaiseError(33);
}

// Does not return 0: a full table, or none at all, ends in error 12. The position is not reserved;
// until RegisterGrid gives it a name, a second call returns the same one.
int modelobject::RequireFreeGridPosition(const std::string& forWhat) {
    const int p = FirstFreeGridPosition(gridinfo);
    if (p == 0) {
        msg() << "kein freies Grid mehr" << forWhat << ", gridmaxanzahl hoeher als "
              << gridmaxanzahl << " setzen!\n";
        RaiseError(12);
    }
    return p;
}

void modelobject::RegisterGrid(int position, const std::string& fileName, float** data,
                               float*** layerData, int layerCount, const std::string& internalName,
                               int writeCode) {
    // Position 1000 is the table's end; 0 and negative positions are not
    // positions at all and are refused with the same code.
    if (position >= gridmaxanzahl) {
        msg() << "no free grid in memory,(max. " << gridmaxanzahl << ")!\n";
        RaiseError(12);
    }
    if (position < 1) {
        msg() << "invalid grid table position " << position << " for " << internalName << "\n";
        RaiseError(12);
    }
    // Over-long file names are refused where they are read or written,
    // with the code of that use.
    if (internalName.size() > kMaxObjectName) {
        msg() << "internal grid name longer than " << kMaxObjectName
              << " characters: " << internalName << "\n";
        RaiseError(17);
    }
    // The entry is first touched here, after the checks, so a refused registration leaves the
    // table as it was. The position should be free, because the grid pointers below are
    // overwritten without a look at their old values.
    GridTableEntry& e = gridinfo[position];
    e.fileName = fileName;
    e.internalName = internalName;
    e.data = data;
    e.layerData = layerData;
    e.layerCount = layerCount;
    // The write code is taken apart by decimal digit. Example: 2314 gives ones 4, tens 1, hundreds
    // 3 and thousands 2, so a sum grid, both extreme grids and a vegetation grid are allocated
    // below.
    e.writeOnes = writeCode % 10;
    e.writeTens = (writeCode % 100) / 10;
    const int hundreds = (writeCode % 1000) / 100;
    e.writeThousands = (writeCode % 10000) / 1000;
    e.stepCount = 0.0;
    e.minMaxStarted = 0;
    e.outputOwner = nullptr;
    e.lastStepPending = false;
    // The hundreds digit is kept only as these two flags: 1 asks for the minimum, 2 for the
    // maximum, 3 for both, and other digits for neither.
    e.minFlag = (hundreds == 1 || hundreds == 3) ? 1 : 0;
    e.maxFlag = (hundreds == 2 || hundreds == 3) ? 1 : 0;
    if (e.writeTens != 0) {
        // The size comes from the current nrows and ncols. They must be set before registration
        // and stay the same until FreeGrid, which passes the same bounds when it releases the
        // grids.
        e.sumGrid = dmatrix(1, nrows, 1, ncols);
        e.sumFileName = fileName;
    }
    if (e.minFlag == 1) {
        e.minGrid = matrix(1, nrows, 1, ncols);
        e.minFileName = fileName;
    }
    if (e.maxFlag == 1) {
        e.maxGrid = matrix(1, nrows, 1, ncols);
        e.maxFileName = fileName;
    }
    if (e.writeThousands != 0) {
        e.vegGrid = dmatrix(1, nrows, 1, ncols);
        e.vegFileName = fileName;
    }
}

void modelobject::FreeGrid(int position) {
    if (position > gridmaxanzahl || position < 1 || gridinfo == nullptr) return;
    GridTableEntry& e = gridinfo[position];
    e.fileName.clear();
    e.internalName.clear();
    e.writeOnes = 0;
    e.layerCount = 0;
    // The cells are not released here; the entry merely forgets the pointers, so their memory has
    // to be managed elsewhere.
    e.data = nullptr;
    e.layerData = nullptr;
    e.stepCount = 0.0;
    e.outputOwner = nullptr;
    e.lastStepPending = false;
    // Unlike the data, the accumulation grids were allocated by RegisterGrid and belong to the
    // entry. Resetting each pointer keeps a second FreeGrid of the same position from releasing it
    // twice.
    if (e.sumGrid != nullptr) {
        free_dmatrix(e.sumGrid, 1, nrows, 1, ncols);
        e.sumGrid = nullptr;
    }
    e.sumFileName.clear();
    if (e.minGrid != nullptr) {
        free_matrix(e.minGrid, 1, nrows, 1, ncols);
        e.minGrid = nullptr;
    }
    e.minFileName.clear();
    if (e.maxGrid != nullptr) {
        free_matrix(e.maxGrid, 1, nrows, 1, ncols);
        e.maxGrid = nullptr;
    }
    e.maxFileName.clear();
    if (e.vegGrid != nullptr) {
        free_dmatrix(e.vegGrid, 1, nrows, 1, ncols);
        e.vegGrid = nullptr;
    }
    e.vegFileName.clear();
}
