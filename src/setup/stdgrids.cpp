// Standard, variable and periodic grids of the set-up object.
#include "setup/stdgrids.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "setup/defltuzr.h"

// ---------------------------------------------------------------------------
// Rules of the periodic standard grids
// ---------------------------------------------------------------------------

std::string ParsePeriodicOptions(const std::string& rest, PeriodicOptions& options) {
    // Every field goes back to its default first, so an early return leaves a period length of -1,
    // which ReadStandardGridData and UpdatePeriodicGrids take as not periodic.
    options = PeriodicOptions{};
    const std::size_t periodicity = rest.find("periodicity");
    // Without "periodicity" a "persistent" option is neither checked nor applied; the line counts
    // as valid and the grid stays persistent.
    if (periodicity == std::string::npos) return std::string();
    const std::size_t eq = rest.find('=', periodicity);
    if (eq == std::string::npos) return "no \"=\" after \"periodicity\"";
    {
        // Extraction splits at white space and stops after three items. From "periodicity = 1 D 6
        // persistent = 0 24" it takes length 1, unit "D" and position 6; the second option is left
        // for the search below.
        std::istringstream values(rest.substr(eq + 1));
        int length = 0;
        int offset = 0;
        std::string unit;
        if (!(values >> length >> unit >> offset))
            return "\"periodicity =\" needs a number of units, a unit and a position within the "
                   "unit";
        if (unit.size() > kMaxPeriodUnit)
            return "the unit of \"periodicity\" is longer than 99 characters";
        options.periodic = true;
        options.periodLength = length;
        options.periodUnit = unit;
        options.periodOffset = offset;
    }
    // The search starts again at the beginning of the text, not behind the periodicity values, so
    // that either order of the two options works.
    const std::size_t persistent = rest.find("persistent");
    if (persistent == std::string::npos) return std::string();
    const std::size_t eq2 = rest.find('=', persistent);
    if (eq2 == std::string::npos) return "no \"=\" after \"persistent\"";
    std::istringstream values(rest.substr(eq2 + 1));
    int flag = 0;
    int delay = 0;
    if (!(values >> flag >> delay)) return "\"persistent =\" needs 0 or 1 and a number of steps";
    if (flag != 0 && flag != 1) return "\"persistent =\" takes 0 or 1, not " + std::to_string(flag);
    // With 1 the re-read values stay until the next re-read. With 0 the grid gets a backup at
    // set-up and returns to it after restoreDelay further steps.
    options.persistent = flag == 1;
    options.restoreDelay = delay;
    return std::string();
}

// The search is case-sensitive and the first match wins: "H" or "D" comes before "M", and "M"
// before "Y". A unit with none of these capitals gives none, and CountPeriodicStep then moves no
// counter.
PeriodUnitKind PeriodUnitOf(const std::string& unit) {
    if (unit.find('H') != std::string::npos || unit.find('D') != std::string::npos)
        return PeriodUnitKind::day;
    if (unit.find('M') != std::string::npos) return PeriodUnitKind::month;
    if (unit.find('Y') != std::string::npos) return PeriodUnitKind::year;
    return PeriodUnitKind::none;
}

bool CountPeriodicStep(PeriodUnitKind unit, int periodLength, int periodOffset,
                       const ModelDate& date, PeriodicCounter& counter) {
    if (unit != PeriodUnitKind::none) {
        // The component watched is the one that runs within the unit: hours within a day, days
        // within a month, months within a year. Its fall marks the start of a new unit.
        const int64_t component = unit == PeriodUnitKind::day     ? date.hour
                                  : unit == PeriodUnitKind::month ? date.day
                                                                  : date.month;
        // The hour is fixed at 0, so that the steps of one date share a key and only a change of
        // date alters it.
        const int64_t dayKey = DateKey(date.year, date.month, date.day, 0);
        // With one step per day the hour never falls back; a new date at the
        // same hour is a new day all the same.
        const bool sameHourNewDay = unit == PeriodUnitKind::day &&
                                    component == counter.lastDateValue && counter.lastDayKey >= 0 &&
                                    dayKey != counter.lastDayKey;
        // Example for length 1, unit "D", position 6 and hourly steps from hour 0: the start value
        // 9999 makes the first step a fall, giving period 1, position 1. Hour 5 reaches position 6
        // and is due. The position thus counts rises of the hour and is not the hour itself. An
        // unchanged component on the same date moves neither counter.
        if (component < counter.lastDateValue || sameHourNewDay) {
            ++counter.periodCounter;
            counter.offsetCounter = 1;
        } else if (component > counter.lastDateValue) {
            ++counter.offsetCounter;
        }
        // The last component and the day key are stored on each counted step, due or not, because
        // the next call compares against the step directly before it.
        counter.lastDateValue = static_cast<int>(component);
        counter.lastDayKey = dayKey;
    }
    if (counter.periodCounter == periodLength && counter.offsetCounter == periodOffset) {
        // After the reset the position goes on counting through the rest of the unit, but the
        // period count stays 0 until the next unit opens. With a length of 1 or more the grid
        // therefore cannot be due twice in one unit.
        counter.periodCounter = 0;
        counter.offsetCounter = 0;
        return true;
    }
    return false;
}

std::string PeriodicFileName(const std::string& fileName, const ModelDate& date) {
    char stamp[96];
    // Year 2001, month 3, day 7, hour 6 gives "_2001030706". The casts match the %ld conversions
    // whatever type int64_t is on the platform. Four longs of at most 20 characters, the
    // underscore and the terminator need 82 bytes, which fit the buffer.
    std::snprintf(stamp, sizeof stamp, "_%04ld%02ld%02ld%02ld", static_cast<long>(date.year),
                  static_cast<long>(date.month), static_cast<long>(date.day),
                  static_cast<long>(date.hour));
    return fileName + stamp;
}

NodataCells FindNodataBasinCells(float** grid, float** zones, int nrows, int ncols,
                                 float nodata) noexcept {
    NodataCells cells;
    for (int r = 1; r <= nrows; ++r) {
        for (int c = 1; c <= ncols; ++c) {
            // Both tests are written as "above nodata", so a cell that is not a number is no basin
            // cell in the zone grid but counts as a hole in the examined grid.
            if (!(zones[r][c] > nodata) || grid[r][c] > nodata) continue;
            if (cells.count == 0) {
                cells.row = r;
                cells.column = c;
            }
            ++cells.count;
        }
    }
    return cells;
}

// Names must match exactly. Any other name yields none, and RenumberCodeGrid then leaves the
// grid's values as read.
CodeGridKind CodeGridKindOf(const std::string& internalName) {
    if (internalName == "landuse") return CodeGridKind::landuse;
    if (internalName == "soil_types") return CodeGridKind::soil;
    if (internalName == "irrigation_codes") return CodeGridKind::irrigation;
    return CodeGridKind::none;
}

// ---------------------------------------------------------------------------
// Operations of the set-up object
// ---------------------------------------------------------------------------

void defaultini::ReadGridNameSection(const std::string& section, int position) {
    // Only the names are recorded here, no cell values are read. The internal name keeps the
    // brackets of the section, for example "[zone_grid]".
    FindSection(section, 1);
    std::string name;
    std::string line;
    ReadValue(controlStream, "%s", &name, " Name fuer ", line, kMaxFileName);
    gridinfo[position].fileName = name;
    gridinfo[position].internalName = section;
}

void defaultini::ReadStandardGrids() {
    ReadGridNameSection("[zone_grid]", 1);
    ReadGridNameSection("[elevation_model]", 2);
    FindSection("[standard_grids]", 1);
    int count = 0;
    std::string line;
    ReadValue(controlStream, "%d", &count, "Anzahl der Grids fuer ", line);
    // Standard grids take positions 3 on; a count the table cannot hold
    // must not reach it.
    if (count < 0 || count > kMaxStandardGrids) {
        msg() << "error in control file, [standard_grids]: the number of standard grids " << count
              << " is not between 0 and " << kMaxStandardGrids << "\n";
        // No return follows: the loop below would run with the refused count if RaiseError came
        // back.
        RaiseError(17);
    }
    // The zone grid and the elevation model are not counted, so the last occupied position is
    // setupGridCount + 2. The loops over the grid table in this class depend on that offset.
    setupGridCount = count;
    for (int k = 1; k <= count; ++k) {
        GridTableEntry& e = gridinfo[k + 2];
        std::string file;
        std::string name;
        int fill = 0;
        // The three items are read in file order, and the first failure stops the chain. What
        // remains on the line after the fill code holds the periodic options.
        const bool read = ReadWord(controlStream, file, kMaxFileName, msg()) &&
                          ReadWord(controlStream, name, kMaxInternalName, msg()) &&
                          std::fscanf(controlStream, "%d", &fill) == 1;
        if (!read) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "\nFehler beim Lesen des Standard-Gridnamens oder des "
                          "Groessenbezeichners %d in\n",
                          k);
            ControlFileError(text, objectName);
        }
        std::string rest;
        ReadRestOfLine(controlStream, rest);
        PeriodicOptions options;
        const std::string fault = ParsePeriodicOptions(rest, options);
        if (!fault.empty()) {
            msg() << "error in control file, [standard_grids]: standard grid " << k << " (" << name
                  << "): " << fault << "\n";
            RaiseError(17);
        }
        e.fileName = file;
        e.internalName = name;
        e.fillCode = fill;
        e.periodLength = options.periodLength;
        e.periodOffset = options.periodOffset;
        e.periodUnit = options.periodUnit;
        e.periodicFileName.clear();
        e.persistent = options.persistent;
        e.restorePending = false;
        e.restoreDelay = options.restoreDelay;
        e.periodCounter = 0;
        e.offsetCounter = 0;
        // 9999 lies above any hour, day or month, so the first step that CountPeriodicStep sees is
        // a fall and opens period 1.
        e.lastDateValue = 9999;
    }
}

void defaultini::RenumberCodeGrid(int position) {
    // The state vector is empty until ReadStandardGridData fills it and again after
    // FreeStandardGridBackups; a position beyond its end has no known code kind and is left alone.
    if (position >= static_cast<int>(periodicGrids.size())) return;
    switch (periodicGrids[position].codeKind) {
        case CodeGridKind::none:
            break;
        case CodeGridKind::landuse:
            CheckLanduseCodes(position);
            break;
        case CodeGridKind::soil:
            CheckSoilCodes(position);
            break;
        case CodeGridKind::irrigation:
            // As at set-up: irrigation codes are renumbered only with irrigation on.
            if (irrigationSwitch != 0) CheckIrrigationCodes(position);
            break;
    }
}

void defaultini::FreeVariableGridFlags() {
    // Clearing alone keeps the capacity; the second call asks the vector to give the memory back.
    variableGridReadFlags.clear();
    variableGridReadFlags.shrink_to_fit();
}

void defaultini::FreeStandardGridBackups() {
    // This also drops the code kinds, so RenumberCodeGrid has no effect on any position
    // afterwards.
    periodicGrids.clear();
    if (gridinfo == nullptr) return;
    const int lastPosition = std::min(setupGridCount + 2, gridmaxanzahl - 1);
    for (int p = 3; p <= lastPosition; ++p) {
        GridTableEntry& e = gridinfo[p];
        if (e.backupGrid != nullptr) free_matrix(e.backupGrid, 1, nrows, 1, ncols);
        // The pointer is reset so that a repeated call does not free the same matrix twice.
        e.backupGrid = nullptr;
    }
}

void defaultini::ReadStandardGridData() {
    // The vector is indexed directly by grid position. Entries that are not periodic keep the kind
    // none and are never renumbered through it.
    periodicGrids.assign(gridmaxanzahl + 1, PeriodicGridState{});
    // The loop starts at the elevation model; the zone grid at position 1 must already hold its
    // data, because the elevation check compares against it.
    for (int p = 2; p <= setupGridCount + 2; ++p) {
        GridTableEntry& e = gridinfo[p];
        if (p >= 3 && e.periodLength > 0) {
            const CodeGridKind kind = CodeGridKindOf(e.internalName);
            // The land-use layer grids are built once from the land-use grid;
            // a re-read grid would leave them holding the old land use.
            if (kind == CodeGridKind::landuse && multilayerTable != nullptr) {
                msg() << "the land-use grid " << e.fileName
                      << " cannot be re-read periodically together with a multilayer land-use "
                         "table (its layer grids are derived once at set-up)\n";
                RaiseError(17);
            }
            periodicGrids[p].codeKind = kind;
        }
        ReadGrid(e.fileName, e.data, e.fillCode, true, true);
        if (p == 2) RefuseElevationHoles(e);
        // The copy is taken straight after reading, before any code check, so it holds raw codes.
        // Persistent grids are never restored and need no copy. Rows and columns count from 1,
        // hence the start at element 1 of each row.
        if (!e.persistent) {
            e.backupGrid = matrix(1, nrows, 1, ncols);
            for (int r = 1; r <= nrows; ++r)
                std::copy(&e.data[r][1], &e.data[r][1] + ncols, &e.backupGrid[r][1]);
        }
    }
}

void defaultini::RefuseElevationHoles(const GridTableEntry& elevation) {
    // Every basin cell needs an elevation: a hole would enter the elevation
    // regressions, the precipitation correction and the slopes as the
    // nodata value in metres.
    const NodataCells holes =
        FindNodataBasinCells(elevation.data, gridinfo[1].data, nrows, ncols, nodata_value);
    if (holes.count == 0) return;
    const char* rule = "-----------------------------------------------------------------------";
    msg() << "\n\n"
          << rule << "\nelevation model " << elevation.fileName << ": " << holes.count
          << (holes.count == 1 ? " basin cell holds" : " basin cells hold")
          << " no elevation (nodata), the first at row " << holes.row << ", column " << holes.column
          << "\nevery cell of the zone grid needs an elevation\n"
          << rule << "\n\n";
    RaiseError(25);
}

void defaultini::ReadVariableGrids() {
    // The section is read through a newly opened stream. ReadStandardGrids and its grid count must
    // come first, since the variable grids are placed behind the standard ones.
    controlStream = CFile::Open(controlFile, "r");
    if (!controlStream) {
        msg() << "error opening " << controlFile << "\n";
        RaiseError(21);
    }
    FindSection("[variable_grids]", 1);
    std::string line;
    int count = 0;
    ReadValue(controlStream, "%d", &count, " number of variable grids ", line);
    if (count < 0) {
        msg() << "error in control file, [variable_grids]: the number of variable grids " << count
              << " is negative\n";
        RaiseError(17);
    }
    variableGridCount = count;
    // With no variable grids the first position is not set here; WriteVariableGrids then has an
    // empty range.
    if (count < 1) return;

    // WriteVariableGrids walks from this position, while the loop below fills from base + 3 on.
    // The two must agree, so the table has to be filled without gaps up to base + 2.
    firstVariableGrid = FirstFreeGridPosition(gridinfo);
    // Every variable grid needs its own position below the table's end.
    const int base = setupGridCount;
    if (firstVariableGrid == 0 || base + 2 + count >= gridmaxanzahl) {
        msg() << "no free grid found in memory (an Position " << gridmaxanzahl << ")\n";
        RaiseError(12);
    }
    // One extra element lets the flags be indexed by k from 1; element 0 is unused.
    variableGridReadFlags.assign(static_cast<std::size_t>(count) + 1, 0);
    float** zones = gridinfo[1].data;
    for (int k = 1; k <= count; ++k) {
        // The base was copied before the loop because setupGridCount grows with every pass. With 5
        // standard grids, three variable grids take positions 8, 9 and 10, and setupGridCount ends
        // at 8.
        const int position = base + 2 + k;
        std::string file;
        std::string name;
        int fill = 0;
        float defaultValue = 0;
        const bool read = ReadWord(controlStream, file, kMaxFileName, msg()) &&
                          ReadWord(controlStream, name, kMaxInternalName, msg()) &&
                          std::fscanf(controlStream, "%d%f", &fill, &defaultValue) == 2;
        if (!read) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "\nfile for vargrid %d or the identifier or the fillcode or the "
                          "defaultvalue (which is new in version 7.7) in ",
                          k);
            ControlFileError(text, objectName);
        }
        ReadRestOfLine(controlStream, line);
        int writeCode = 0;
        ReadValue(controlStream, "%d", &writeCode, "Writegrid for a variable grid ", line);
        ReadValue(controlStream, "%d", &variableGridReadFlags[k], "Readgrid for a variable grid ",
                  line);
        RegisterGrid(position, file, nullptr, nullptr, 0, name, writeCode);
        // Counted at once, so that the grid is released with the others
        // even when a later one fails.
        ++setupGridCount;
        GridTableEntry& e = gridinfo[position];
        e.fillCode = fill;
        // Only the value 1 reads the file. Any other flag starts the grid with the default value
        // in the basin cells and nodata elsewhere, and the file is not opened here.
        if (variableGridReadFlags[k] == 1) {
            ReadGrid(file, e.data, fill, true, true);
        } else {
            float** grid = matrix(1, nrows, 1, ncols);
            for (int r = 1; r <= nrows; ++r)
                for (int c = 1; c <= ncols; ++c)
                    grid[r][c] = zones[r][c] > nodata_value ? defaultValue : nodata_value;
            e.data = grid;
        }
        // The pointer is shared, not the cells copied, so changes to the grid are seen through
        // both. The matrix must stay in place as long as soilStorageGrid is used.
        if (name == "soil_storage") soilStorageGrid = e.data;
    }
}

void defaultini::UpdatePeriodicGrids(int64_t hour, int64_t day, int64_t month, int64_t year) {
    const ModelDate date{hour, day, month, year};
    const int lastPosition = std::min(setupGridCount + 2, gridmaxanzahl - 1);
    // Resizing keeps the states already present and gives new ones no previous day and no code
    // kind. It makes the indexing below valid even when the vector was emptied before.
    if (periodicGrids.size() < static_cast<std::size_t>(gridmaxanzahl) + 1)
        periodicGrids.resize(static_cast<std::size_t>(gridmaxanzahl) + 1);
    for (int p = 3; p <= lastPosition; ++p) {
        GridTableEntry& e = gridinfo[p];
        if (e.periodLength <= 0) continue;
        PeriodicGridState& state = periodicGrids[p];
        // The counting state is split between the table entry and periodicGrids. CountPeriodicStep
        // works on this local copy, so all four values must be written back, also on steps that
        // are not due.
        PeriodicCounter counter{e.periodCounter, e.offsetCounter, e.lastDateValue,
                                state.lastDayKey};
        const bool due = CountPeriodicStep(PeriodUnitOf(e.periodUnit), e.periodLength,
                                           e.periodOffset, date, counter);
        e.periodCounter = counter.periodCounter;
        e.offsetCounter = counter.offsetCounter;
        e.lastDateValue = counter.lastDateValue;
        state.lastDayKey = counter.lastDayKey;
        if (due) {
            e.periodicFileName = PeriodicFileName(e.fileName, date);
            // Into the existing matrix: every object holding the grid sees it.
            ReadGrid(e.periodicFileName, e.data, e.fillCode, false, true);
            // The file delivers raw codes, while the rest of the model expects table positions, so
            // the check has to follow each read directly.
            RenumberCodeGrid(p);
            if (!e.persistent) {
                // The count restarts with each re-read, so a new re-read before the delay has run
                // out postpones the restoration.
                e.restoreCounter = 0;
                e.restorePending = true;
            }
        } else if (e.restorePending) {
            // Each call counts as one step, and the re-read step itself is not counted. With a
            // delay of 3 the backup returns on the third call after the re-read; a delay of 0 acts
            // like 1, because the first check comes one call later.
            ++e.restoreCounter;
            if (e.restoreCounter >= e.restoreDelay) {
                if (e.backupGrid != nullptr) {
                    for (int r = 1; r <= nrows; ++r) {
                        // Only the cells within the row's range are restored; those outside it
                        // keep what the last re-read left there.
                        const RowRange range = GridRowRange(*this, r);
                        for (int c = range.first; c <= range.last; ++c)
                            e.data[r][c] = e.backupGrid[r][c];
                    }
                    // The backup holds the codes as read at set-up.
                    RenumberCodeGrid(p);
                }
                // The flag is cleared even if there was no backup to copy, so the branch is not
                // entered again until the next re-read.
                e.restorePending = false;
            }
        }
    }
}

void defaultini::WriteVariableGrids(int64_t hour, int64_t day, int64_t month, int64_t year) {
    // The date is stored in the object first, because UpdateOutputGrid is passed only the grid
    // position.
    currentDate = ModelDate{hour, day, month, year};
    for (int p = firstVariableGrid; p < firstVariableGrid + variableGridCount; ++p)
        UpdateOutputGrid(p);
}
