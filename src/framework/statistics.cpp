/*
 * Gathers zone sums per model step, turns them into weighted means and writes these as rows of a
 * text table. The constructor derives columns and steps per row from the table code and sizes the
 * buffers; WriteHeader must then create the file before rows are appended. A step runs from
 * BeginStep over the filling of `sums` to EndStep, or EndStepNoTotal for routing tables, which
 * stores a row when enough steps are gathered. Rows wait in memory until the buffer is full or
 * FreeMemory runs. A `statKind` below 1 marks a table without output.
 */
#include "framework/statistics.h"

#include <algorithm>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <new>

#include "framework/errorcode.h"
#include "framework/modelobject.h"
#include "framework/sigguard.h"
#include "framework/strhelp.h"

namespace {

const char kDashLine[] = "----------------------\n";

}  // namespace

// Failures are reported through `status` and a message on the stream, with `ready` left at 0. A
// table that is merely switched off returns with status 0 and ready 1, so the caller can go on
// without it.
zonalstatistic::zonalstatistic(int& status, std::ostream& stream, float** relCells, int rows,
                               int cols, const ZoneRecord* zones, int zonesInTable, int code,
                               int prec, std::string& fileName, const std::string& directory,
                               int outputListCount, const int* list) {
    status = 0;
    ready = 0;
    messageStream = &stream;
    if (code <= 1000) {
        ready = 1;
        return;
    }
    if (code % 1000 == 0) {
        // Such a table would never complete a row; say so instead of
        // leaving a file with its header only.
        stream << "\nWARNING: statistics code " << code << " of the table " << fileName
               << " gives 0 steps per row: no table is written\n";
        ready = 1;
        return;
    }
    try {
        relCellArea = relCells;
        nrows = rows;
        ncols = cols;
        weightNodata = -9999.0f;
        // The code packs two values: 2024 means kind 2 with 24 steps per row.
        const int kind = code / 1000;
        stepsPerRow = code % 1000;
        // A negative count becomes 0, so that the vector sizes derived from it cannot wrap.
        zoneCount = zonesInTable > 0 ? zonesInTable : 0;
        zoneTable = zones;
        precision = prec;
        if (zoneCount > 0 && zoneTable == nullptr) {
            stream << "\n\n ------ error ------\n\n no zone table for the statistics table "
                   << fileName << "\n";
            status = 1;
            return;
        }
        // `fileName` is the caller's string, so the caller also sees the name with the directory
        // in front.
        PrefixFileName(fileName, directory);
        if (fileName.size() > kMaxFileName) {
            stream << "file name longer than " << kMaxFileName << " characters: " << fileName
                   << "\n";
            status = 1;
            return;
        }
        statFileName = fileName;
        statDirectory = directory;
        // Codes are read from positions 1..listedCount of `list`. The cap by the zone count means
        // that list entries behind that position are not looked at.
        listedCount = list != nullptr ? std::min(zoneCount, outputListCount) : 0;
        if (listedCount < 0) listedCount = 0;
        outputList.assign(static_cast<std::size_t>(listedCount) + 1, 0);
        listToZone.assign(static_cast<std::size_t>(listedCount) + 1, 0);
        for (int j = 1; j <= listedCount; ++j) {
            outputList[std::size_t(j)] = list[j];
            int found = 0;
            // The search starts at 1 because position 0 is the basin entry, which leaves 0 free to
            // mean "not found". The first zone with a matching code wins.
            for (int i = 1; i <= zoneCount && found == 0; ++i)
                if (static_cast<int>(zoneTable[i].zonenwert) == list[j]) found = i;
            if (found == 0) {
                stream << "\n\n ------ error ------\n\n there is a code in the output list which "
                          "no zone exists for ("
                       << list[j] << ")\n";
                status = 1;
                return;
            }
            listToZone[std::size_t(j)] = found;
        }

        std::size_t columns;
        // Kinds 1 and 3 need one value column, the total. Kinds 2 and 4 have one per zone and the
        // remaining kinds one per listed zone, with the total behind them.
        if (kind == 1 || kind == 3) {
            rowsPerBuffer = 6553;
            columns = 1;
        } else {
            const long c = (kind == 2 || kind == 4) ? zoneCount : listedCount;
            // A row takes 4 bytes per float value and 32 for its four 8-byte date fields: 10 zones
            // and the total give 11 * 4 + 32 = 76 bytes. The maximum with 1 keeps room for a row
            // even when it is larger than the whole buffer size.
            const long perRow = (c + 1) * 4 + 32;
            rowsPerBuffer = static_cast<uint64_t>(std::max(1L, kStatisticBufferBytes / perRow));
            columns = static_cast<std::size_t>(c) + 1;
        }
        // One slot more than there are columns, because `rowValues` and the other descriptor
        // arrays are filled from position 1: 10 zones give 11 columns and 12 slots.
        slotsPerRow = columns + 1;
        columnCount = static_cast<int64_t>(columns);
        rowBuffer.assign(rowsPerBuffer * slotsPerRow, 0.0f);
        rowDates.assign(rowsPerBuffer * 4, 0);
        rowValues.assign(slotsPerRow, 0.0);
        auxValues.assign(slotsPerRow, 0.0);
        areaFractions.assign(slotsPerRow, 0.0);
        zoneCodes.assign(slotsPerRow, 0);
        sums.assign(static_cast<std::size_t>(zoneCount) + 1, ZoneSums{});
        // With one step per row nothing is carried over and these vectors stay empty, so
        // AddCarried and KeepCarried may be called only when stepsPerRow is at least 2.
        if (stepsPerRow >= 2) {
            periodCount.assign(static_cast<std::size_t>(zoneCount) + 1, 0.0);
            periodSum.assign(static_cast<std::size_t>(zoneCount) + 1, 0.0);
            periodWeight.assign(static_cast<std::size_t>(zoneCount) + 1, 0.0);
        }
        // Set last, after the buffers have their sizes, since the other methods take a value of 1
        // or more as a table ready for use.
        statKind = kind;
        stepInRow = 0;
        ready = 1;
    } catch (const std::bad_alloc&) {
        stream << "no free memory in zonalstatistik::zonalstatistik \n";
        status = 1;
    }
}

// Raises code 15 when the file cannot be opened. The handle stays in `statFile` until CloseFile.
void zonalstatistic::OpenFile(const char* mode) {
    statFile = CFile::Open(statFileName, mode);
    if (!statFile) {
        *messageStream << "error opening \n" << statFileName << "\n";
        RaiseError(15);
    }
}

// Does nothing without an open file. The error flag is read before closing because it belongs to
// the open stream; a write that failed earlier raises code 16 even if the close itself succeeds.
void zonalstatistic::CloseFile() {
    if (!statFile) return;
    // A failed write shows at the latest when the file is closed; either
    // way the rows did not reach the file.
    const bool failed = std::ferror(statFile) != 0;
    const bool closed = statFile.Close();
    if (failed || !closed) {
        *messageStream << "Fehler beim Schliessen " << statFileName << "\n";
        RaiseError(16);
    }
}

// Appends the buffered rows in the order they were stored and closes the file again, so that it is
// complete between two flushes.
void zonalstatistic::FlushBuffer() {
    if (statKind < 1 || rowsUsed == 0) return;
    InterruptGuard quiet;
    *messageStream << "write " << statFileName;
    OpenFile("a+");
    // From precision 99 on, values are written with up to six significant digits and no trailing
    // zeros: 0.5 gives "0.5", where precision 3 gives "0.500".
    const bool shortest = precision >= 99;
    for (uint64_t r = 0; r < rowsUsed; ++r) {
        const int64_t* d = &rowDates[r * 4];
        std::fprintf(statFile, "%2ld\t%2ld\t%2ld\t%2ld", static_cast<long>(d[0]),
                     static_cast<long>(d[1]), static_cast<long>(d[2]), static_cast<long>(d[3]));
        const float* v = &rowBuffer[r * slotsPerRow];
        // `valueCount` is left over from the last row. It serves for the whole buffer because the
        // rows of one table store the same number of values.
        for (uint64_t k = 0; k < valueCount; ++k) {
            if (shortest)
                std::fprintf(statFile, "\t%.6g", static_cast<double>(v[k]));
            else
                std::fprintf(statFile, "\t%.*f", precision, static_cast<double>(v[k]));
        }
        std::fputc('\n', statFile);
    }
    CloseFile();
    *messageStream << "(" << (valueCount * 4 + 32) * rowsUsed << " of " << kStatisticBufferBytes
                   << " buffer-bytes)\n";
    rowsUsed = 0;
    valueCount = 0;
}

// Must run before the step's sums are set, as it clears whatever `sums` holds.
void zonalstatistic::BeginStep() {
    if (statKind < 1) return;
    ++stepInRow;
    for (ZoneSums& z : sums) z = ZoneSums{};
}

// Merges the earlier steps of the row into the current sums. With counts and weights the result is
// a mean over the steps, without them a sum of step means if the weights stay equal: two steps
// with sx 6 and 10 and weight 2 give 16 / 4 = 4 or 16 / 2 = 8.
void zonalstatistic::AddCarried(int firstPosition, bool countsAndWeights) {
    for (int i = firstPosition; i <= zoneCount; ++i) {
        const std::size_t p = static_cast<std::size_t>(i);
        sums[p].sx += periodSum[p];
        if (countsAndWeights) {
            sums[p].n += periodCount[p];
            sums[p].RelCellSum += periodWeight[p];
        }
    }
}

// Overwrites instead of adding, because AddCarried has already put the earlier steps into `sums`;
// adding here would count them twice.
void zonalstatistic::KeepCarried() {
    for (std::size_t p = 0; p < sums.size(); ++p) {
        periodCount[p] = sums[p].n;
        periodSum[p] = sums[p].sx;
        periodWeight[p] = sums[p].RelCellSum;
    }
}

// Takes the next buffer row and counts it at once, so StoreValue addresses row rowsUsed - 1. There
// is a free row here because EndRow flushes a full buffer.
void zonalstatistic::BeginRow(int64_t year, int64_t month, int64_t day, int64_t hour) {
    valueCount = 0;
    int64_t* d = &rowDates[rowsUsed * 4];
    d[0] = rowDate[0] = year;
    d[1] = rowDate[1] = month;
    d[2] = rowDate[2] = day;
    d[3] = rowDate[3] = hour;
    ++rowsUsed;
}

// Stores the value twice: as float for the file, counted from 0, and as double in `rowValues`,
// counted from 1. The third value of the fifth buffered row goes to offset 4 * slotsPerRow + 2 and
// to rowValues[3].
void zonalstatistic::StoreValue(double value) {
    rowBuffer[(rowsUsed - 1) * slotsPerRow + valueCount] = static_cast<float>(value);
    ++valueCount;
    rowValues[valueCount] = value;
}

// Clears the carried sums so that the next row starts from zero. It has to follow KeepCarried,
// which would otherwise fill them again.
void zonalstatistic::EndRow() {
    if (stepsPerRow >= 2) {
        std::fill(periodCount.begin(), periodCount.end(), 0.0);
        std::fill(periodSum.begin(), periodSum.end(), 0.0);
        std::fill(periodWeight.begin(), periodWeight.end(), 0.0);
    }
    stepInRow = 0;
    if (rowsUsed >= rowsPerBuffer) FlushBuffer();
}

namespace {
// Weighted mean of a zone; a zone without cells (or without weight) is 0.
inline double ZoneMean(const ZoneSums& z) {
    return (z.n > 0 && z.RelCellSum != 0) ? z.sx / z.RelCellSum : 0.0;
}
}  // namespace

// Ends a step: earlier steps are merged first, so that the means below cover the row so far, and
// the merged sums are kept for the next step.
void zonalstatistic::EndStep(int64_t year, int64_t month, int64_t day, int64_t hour) {
    if (statKind < 1) return;
    if (stepsPerRow >= 2) AddCarried(0, IsMeanKind());
    // With 24 steps per row, 23 calls only gather sums; the 24th stores the row under its own
    // date.
    const bool complete = stepInRow >= stepsPerRow;
    if (complete) BeginRow(year, month, day, hour);
    double total = 0;
    for (int i = 1; i <= zoneCount; ++i) {
        zoneValue = ZoneMean(sums[std::size_t(i)]);
        // The total weights zone means by area fraction: means 4 and 8 with fractions 0.25 and
        // 0.75 give 1 + 6 = 7.
        total += zoneValue * zoneTable[i].rel;
        if (complete && HasZoneColumns()) StoreValue(zoneValue);
    }
    if (complete && HasListedColumns())
        for (int j = 1; j <= listedCount; ++j)
            StoreValue(ZoneMean(sums[std::size_t(listToZone[std::size_t(j)])]));
    if (stepsPerRow >= 2) KeepCarried();
    if (complete) {
        // Stored last, to match the place of tot_average in the header.
        StoreValue(total);
        EndRow();
    }
}

// Adds the sums of the grid rows in row order, so the rounding does not depend on the order in
// which the rows were computed. Call it between BeginStep and the end of the step. Position 0 of
// `rows` is skipped, and the zone of a run must lie in 0..zoneCount, as it is used directly as an
// index.
void SetZoneSumsOfRows(zonalstatistic& table, const std::vector<std::vector<ZoneRun>>& rows,
                       std::vector<ZoneSums>& totals) {
    if (table.statKind < 1) return;
    totals.assign(std::size_t(table.zoneCount) + 1, ZoneSums{});
    for (std::size_t r = 1; r < rows.size(); ++r)
        for (const ZoneRun& run : rows[r]) {
            ZoneSums& z = totals[std::size_t(run.zone)];
            z.n += run.sums.n;
            z.sx += run.sums.sx;
            z.RelCellSum += run.sums.RelCellSum;
        }
    for (int k = 0; k <= table.zoneCount; ++k) {
        const ZoneSums& z = totals[std::size_t(k)];
        table.SetZoneSums(k, z.n, z.sx, z.RelCellSum);
    }
}

// Takes the first descriptor whose `rowValues` is null and returns its position, or -1 when none
// is free. The descriptor points into this object's vectors, so they must not be resized while it
// is registered.
int zonalstatistic::RegisterIn(StatisticDescriptor* descriptors, int descriptorCount) {
    for (int k = 0; k < descriptorCount && descriptors != nullptr; ++k) {
        if (descriptors[k].rowValues != nullptr) continue;
        StatisticDescriptor& d = descriptors[k];
        std::copy(rowDate, rowDate + 4, d.rowDate);
        d.columnCount = columnCount;
        d.rowValues = rowValues.data();
        d.auxValues = auxValues.data();
        d.areaFractions = areaFractions.data();
        d.descriptionText = &descriptionBuffer;
        d.zoneCodes = zoneCodes.data();
        registered = &d;
        return k;
    }
    return -1;
}

// Creates the file anew with three lines: zone codes, description and area fractions. The result
// is the descriptor position; -1 can also mean that no descriptor was free, in which case the file
// is still written.
int zonalstatistic::WriteHeader(const std::string& name, const std::string& description,
                                StatisticDescriptor* descriptors, int descriptorCount) {
    if (statKind < 1) return -1;
    InterruptGuard quiet;
    OpenFile("w");
    const int used = RegisterIn(descriptors, descriptorCount);
    const int columns = ZoneColumnCount();
    std::string text = "YY\tMM\tDD\tHH";
    for (int j = 1; j <= columns; ++j) {
        const double code = zoneTable[ColumnZone(j)].zonenwert;
        AppendFormat(text, "\t\"%.0lf\"", code);
        rowValues[std::size_t(j)] = 0;
        auxValues[std::size_t(j)] = 0;
        zoneCodes[std::size_t(j)] = static_cast<int64_t>(code);
    }
    text += "\ttot_average\n";
    descriptionBuffer = name + "_submodel:" + description;
    text += descriptionBuffer;
    text += "\n--\t--\t--\t--";
    for (int j = 1; j <= columns; ++j) {
        const double rel = zoneTable[ColumnZone(j)].rel;
        AppendFormat(text, "\t%.7lf", rel);
        areaFractions[std::size_t(j)] = rel;
    }
    text += "\t1.0000\n";
    // The total takes the position behind the zone columns, with code 0 and fraction 1: position
    // 11 after 10 zones.
    const std::size_t total = static_cast<std::size_t>(columns) + 1;
    rowValues[total] = 0;
    auxValues[total] = 0;
    zoneCodes[total] = 0;
    areaFractions[total] = 1.0;
    std::fputs(text.c_str(), statFile);
    CloseFile();
    return used;
}

// Clears the descriptor only if it still points to this table's values, so an entry since taken by
// another table is left alone. Run it before `rowValues` is emptied, as the comparison needs its
// address.
void zonalstatistic::ReleaseRegistration() {
    if (registered != nullptr && registered->rowValues == rowValues.data())
        *registered = StatisticDescriptor{};
    registered = nullptr;
}

// Writes the waiting rows before the buffers go. Steps of a row that is not yet complete are not
// in the buffer and are dropped. Afterwards `statKind` is -1, so a second call releases nothing
// and later steps return at once.
void zonalstatistic::FreeMemory() {
    if (statKind >= 1) {
        if (rowsUsed > 0 && ready == 1) FlushBuffer();
        ReleaseRegistration();
        rowBuffer = {};
        rowDates = {};
        rowValues = {};
        auxValues = {};
        areaFractions = {};
        zoneCodes = {};
        descriptionBuffer = {};
        listToZone = {};
        sums = {};
        periodCount = {};
        periodSum = {};
        periodWeight = {};
    }
    statKind = -1;
    rowsUsed = 0;
}

// ---------------------------------------------------------------------------

routstatistic::routstatistic(int& status, std::ostream& stream, float** relCells, int rows,
                             int cols, const ZoneRecord* zones, const float* values,
                             int zonesInTable, int code, int prec, std::string& fileName,
                             const std::string& directory, int outputListCount, const int* list)
    : zonalstatistic(status, stream, relCells, rows, cols, zones, zonesInTable, code, prec,
                     fileName, directory, outputListCount, list),
      headerValues(values) {
    // The base constructor has already run; a failed or switched-off table needs no arrays for
    // observed values.
    if (status != 0 || statKind < 1) return;
    try {
        // Routing tables have no total, so the column behind the zones is taken off again: 5 zones
        // give 6 columns in the base and 5 here.
        columnCount -= 1;
        observedValues.assign(slotsPerRow, 0.0);
        observedAux.assign(slotsPerRow, 0.0);
        observedFractions.assign(slotsPerRow, 0.0);
        observedCodes.assign(slotsPerRow, 0);
        observedCount = HasZoneColumns()                   ? zoneCount
                        : (statKind == 1 || statKind == 3) ? 1
                                                           : listedCount;
        observedText = "observed Runoff";
    } catch (const std::bad_alloc&) {
        stream << "no free memory in zonalstatistik::zonalstatistik \n";
        status = 1;
        ready = 0;
        // Turns the later calls into no-ops, although the base part was set up completely.
        statKind = -1;
    }
}

// Differs from the base header in three ways: there is no total column, the third line shows
// `headerValues` instead of area fractions, and a second descriptor is filled for the observed
// values.
int routstatistic::WriteHeader(const std::string& name, const std::string& description,
                               StatisticDescriptor* descriptors, int descriptorCount) {
    if (statKind < 1) return -1;
    InterruptGuard quiet;
    OpenFile("w");
    const int used = RegisterIn(descriptors, descriptorCount);
    if (used >= 0) {
        // The observed values go into the descriptor directly behind the table's own. If that one
        // is taken or lies past the end, they stay unregistered and the table is written all the
        // same.
        if (used + 1 < descriptorCount && descriptors[used + 1].rowValues == nullptr) {
            StatisticDescriptor& o = descriptors[used + 1];
            std::copy(observedDate, observedDate + 4, o.rowDate);
            o.columnCount = observedCount;
            o.rowValues = observedValues.data();
            o.auxValues = observedAux.data();
            o.areaFractions = observedFractions.data();
            o.descriptionText = &observedText;
            o.zoneCodes = observedCodes.data();
            registeredObserved = &o;
        }
    }
    const int columns = ZoneColumnCount();
    std::string text = "YY\tMM\tDD\tHH";
    for (int j = 1; j <= columns; ++j) {
        const double code = zoneTable[ColumnZone(j)].zonenwert;
        AppendFormat(text, "\t\"%.0lf\"", code);
        const std::size_t p = static_cast<std::size_t>(j);
        rowValues[p] = auxValues[p] = observedValues[p] = 0;
        zoneCodes[p] = observedCodes[p] = static_cast<int64_t>(code);
    }
    text += "\n";
    descriptionBuffer = name + "_submodel:" + description;
    text += descriptionBuffer;
    text += "\n--\t--\t--\t--";
    for (int j = 1; j <= columns; ++j) {
        // `headerValues` is indexed by zone position, not by column, hence the step through
        // ColumnZone.
        const double value = headerValues != nullptr ? headerValues[ColumnZone(j)] : 0.0;
        AppendFormat(text, "\t%.7lf", value);
        areaFractions[std::size_t(j)] = observedFractions[std::size_t(j)] = value;
    }
    text += "\n";
    std::fputs(text.c_str(), statFile);
    CloseFile();
    return used;
}

// Counterpart of EndStep for tables without a total: means are computed only when the row is
// complete, and position 0 is left out when earlier steps are merged.
void routstatistic::EndStepNoTotal(int64_t year, int64_t month, int64_t day, int64_t hour) {
    if (statKind < 1) return;
    if (stepsPerRow >= 2) AddCarried(1, IsMeanKind());
    const bool complete = stepInRow >= stepsPerRow;
    if (complete) {
        BeginRow(year, month, day, hour);
        observedDate[0] = year;
        observedDate[1] = month;
        observedDate[2] = day;
        observedDate[3] = hour;
        const int columns = ZoneColumnCount();
        for (int j = 1; j <= columns; ++j) {
            const ZoneSums& z = sums[std::size_t(ColumnZone(j))];
            // Mathematically this is sx / RelCellSum, but the two factors round separately, so the
            // last digits can differ from those of ZoneMean.
            zoneValue = (z.n > 0 && z.RelCellSum != 0) ? (z.sx / z.n) * (z.n / z.RelCellSum) : 0.0;
            StoreValue(zoneValue);
        }
    }
    if (stepsPerRow >= 2) KeepCarried();
    if (complete) EndRow();
}

// Returns 1 minus mean squared error over observed variance, or -9999 with two values or fewer.
// `m` holds the count, sum and sum of squares of the errors, then the same three for the
// observations. Observations 1, 2, 3 give 3, 6, 14 and a spread of 14 - 36 / 3 = 2, so the
// variance is 1; three errors with squares summing to 0.5 then give 1 - 0.25 = 0.75.
double EfficiencyRSquare(const double* m) {
    if (m[0] <= 2 || m[3] <= 2) return -9999.0;
    const double spread = m[5] - m[4] * m[4] / m[3];
    // Equal observations leave at most rounding noise: no variance.
    if (!(spread > 1e-12 * m[5])) return -9999.0;
    const double observedVariance = spread / (m[3] - 1);
    const double error = m[2] / (m[0] - 1);
    return 1.0 - error / observedVariance;
}

// As above, but with the mean error taken out, so a constant offset costs nothing: three errors of
// 0.5 have sum 1.5 and squares 0.75, which leaves 0.75 - 2.25 / 3 = 0 and a result of 1.
double EfficiencyVariation(const double* m) {
    if (m[0] <= 2 || m[3] <= 2) return -9999.0;
    const double spread = m[5] - m[4] * m[4] / m[3];
    // Written as a negation so that a NaN spread also ends in -9999.
    if (!(spread > 1e-12 * m[5])) return -9999.0;
    const double observedVariance = spread / (m[3] - 1);
    const double deviation = (m[2] - m[1] * m[1] / m[0]) / (m[0] - 1);
    return 1.0 - deviation / observedVariance;
}

void routstatistic::WriteEfficiencyTables(const double* const* linearSums,
                                          const double* const* logarithmicSums) {
    if (statKind < 1) return;
    // The waiting rows must reach the file first, or they would end up behind the tables.
    FlushBuffer();
    InterruptGuard quiet;
    OpenFile("a+");
    static const char* const kLabels[4] = {"lin. R-square", "log. R-square", "coeff.var.lin",
                                           "coeff.var.log"};
    static const char* const kShiftZeroLabels[4] = {"LIN. R-SQUARE", "LOG. R-SQUARE",
                                                    "COEFF.VAR.LIN", "COEFF.VAR.LOG"};
    const int columns = ZoneColumnCount();
    for (int block = 0; block < 4; ++block) {
        // Even blocks use the linear sums and odd ones the logarithmic; the first two blocks give
        // R-square, the last two the variation. Each has 21 lines for shifts -10 to 10, so index
        // 10 is shift 0.
        const double* const* table = (block % 2 == 0) ? linearSums : logarithmicSums;
        std::fputs(kDashLine, statFile);
        for (int s = 0; s <= 20; ++s) {
            const int shift = s - 10;
            std::fprintf(statFile, "%s\t%d", shift == 0 ? kShiftZeroLabels[block] : kLabels[block],
                         shift);
            for (int j = 1; j <= columns; ++j) {
                double value = -9999.0;
                if (table != nullptr && table[s] != nullptr) {
                    // Six sums per zone position: those of zone 3 start at offset 18.
                    const double* m = table[s] + 6 * ColumnZone(j);
                    value = block < 2 ? EfficiencyRSquare(m) : EfficiencyVariation(m);
                }
                std::fprintf(statFile, "\t%.*lf", precision - 1, value);
            }
            std::fputc('\n', statFile);
        }
    }
    std::fputs(kDashLine, statFile);
    CloseFile();
}

// The observed descriptor is released while its vector still has the address to compare with. The
// base call comes last and may still flush rows, which needs none of the observed arrays.
void routstatistic::FreeMemory() {
    if (statKind >= 1) {
        if (registeredObserved != nullptr && registeredObserved->rowValues == observedValues.data())
            *registeredObserved = StatisticDescriptor{};
        registeredObserved = nullptr;
        observedValues = {};
        observedAux = {};
        observedFractions = {};
        observedCodes = {};
        observedText = {};
    }
    zonalstatistic::FreeMemory();
}
