#pragma once
// Rules of the standard grids that are re-read periodically during a run:
// the options of their control-file line, the counting of periods and the
// date-stamped file names. Pure functions, tested alone.
#include <cstdint>
#include <string>

#include "framework/modeldate.h"

// Largest count of standard grids: positions 3 to 999 of the grid table.
constexpr int kMaxStandardGrids = 997;
constexpr std::size_t kMaxInternalName = 100;
constexpr std::size_t kMaxPeriodUnit = 99;

// The options that may follow file name, internal name and fill code on a
// line of "[standard_grids]".
struct PeriodicOptions {
    bool periodic = false;
    int periodLength = -1;
    std::string periodUnit;
    int periodOffset = -1;
    bool persistent = true;
    int restoreDelay = 0;
};

// Reads "periodicity = n unit x" and, only with it, "persistent = b k" (in
// either order) from the rest of a standard-grid line. Returns an empty text,
// or what is wrong with the options (nothing readable after "=", a unit
// longer than 99 characters, b neither 0 nor 1).
std::string ParsePeriodicOptions(const std::string& rest, PeriodicOptions& options);

// Which date component a periodic unit counts: a unit holding "H" or "D"
// compares the hour (so n counts days), "M" the day, "Y" the month.
enum class PeriodUnitKind { none, day, month, year };
PeriodUnitKind PeriodUnitOf(const std::string& unit);

// The counting state of one periodic grid.
struct PeriodicCounter {
    int periodCounter = 0;
    int offsetCounter = 0;
    int lastDateValue = 9999;
    int64_t lastDayKey = -1;  // date of the previous step, hour 0; -1 before the first step
};

// Counts one step. The component of the unit rising moves the position
// within the unit (offsetCounter) on; its falling back opens the next unit
// (periodCounter + 1, offsetCounter 1). For day units a step whose day
// differs from the previous step's at the same hour also opens the next
// unit, so runs with one step per day count their days. Returns true when
// the grid is due for re-reading (periodCounter == periodLength and
// offsetCounter == periodOffset); both counters then restart at 0.
bool CountPeriodicStep(PeriodUnitKind unit, int periodLength, int periodOffset,
                       const ModelDate& date, PeriodicCounter& counter);

// The file of a periodic re-read: "%s_%04ld%02ld%02ld%02ld" of the grid's
// file name, year, month, day and hour.
std::string PeriodicFileName(const std::string& fileName, const ModelDate& date);

// The code check a standard grid needs after each periodic re-read, so that
// it holds table positions again and never raw codes.
enum class CodeGridKind { none, landuse, soil, irrigation };
CodeGridKind CodeGridKindOf(const std::string& internalName);

// The basin cells (zone value above nodata) of a grid whose own value is
// not above nodata: how many, and the first in row order (row and column 0
// when there is none).
struct NodataCells {
    long count = 0;
    int row = 0;
    int column = 0;
};
NodataCells FindNodataBasinCells(float** grid, float** zones, int nrows, int ncols,
                                 float nodata) noexcept;

// What the set-up object keeps per periodic standard grid beyond its
// grid-table entry.
struct PeriodicGridState {
    int64_t lastDayKey = -1;
    CodeGridKind codeKind = CodeGridKind::none;
};
