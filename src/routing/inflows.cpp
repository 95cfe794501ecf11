// The inflows of a routing description: their set-up and the reading of
// the external inflow tables in every step.
#include <cstdint>
#include <string>

#include "routing/datedtable.h"
#include "routing/routingdesc.h"

namespace {

// Byte budget of the reader of an external inflow table.
constexpr uint64_t kInflowTableBudget = 100000;

// Dated tables may give the year with two digits.
int64_t FullYear(int64_t year) { return year <= 999 ? year + 1900 : year; }

}  // namespace

int routingclass::InflowOrdinal(int row) {
    if (!IsInflowRow(row)) {
        msg() << "routing description of subbasin " << subbasinCode << ": channel row " << row
              << " is no inflow row (rows " << olCount + sumtribCount + 1 << ".." << RowCount()
              << ")\n";
        RaiseError(17);
    }
    // Inflow rows follow the first olCount + sumtribCount rows and count from 1: with counts 2 and
    // 1, row 4 is inflow 1.
    return row - olCount - sumtribCount;
}

// Only an external inflow opens a file: its reader is moved to startRow, then on to the row of the
// start date, and left there. The values of that row become the initial ones. The other modes
// ignore the file and date arguments.
void routingclass::SetInflowMode(int row, int number, int mode, const std::string& fileName,
                                 int64_t startRow, float value, int startColumn, int64_t year,
                                 int64_t month, int64_t day, int64_t hour) {
    const int i = InflowOrdinal(row);
    const std::size_t k = static_cast<std::size_t>(i);
    zlNumber[k] = number;
    zlMode[k] = mode;
    zlColumn[k] = startColumn;
    if (mode != kInflowExtern) {
        zlValue[0][k] = mode == kInflowConstant ? value : 0.0f;
        return;
    }
    std::ostream& out = msg();
    TimeSeriesReader& reader = zlReader[k];
    reader.messageStream = &out;
    int64_t headerLines = 0;
    try {
        headerLines = reader.OpenAndScan(fileName, kInflowTableBudget);
    } catch (const ErrorCode& e) {
        if (e.code == 202)
            out << "error reading " << fileName << " for inflow " << i
                << ": the file holds no data row" << std::endl;
        throw;
    }
    if (reader.readerState == TimeSeriesReader::kCannotOpen) {
        out << "error opening " << fileName << " for inflow " << i << std::endl;
        RaiseError(37);
    }
    // Line startRow of the file, header lines counted; the first data row
    // when it lies within the header.
    int64_t advanced = 0;
    for (int64_t n = startRow - 1 - headerLines; n > 0; --n) {
        reader.NextRow();
        if (reader.readerState == TimeSeriesReader::kPastLastRow) {
            out << "error searching in " << fileName << " for row " << startRow
                << "\nactual reached row: " << headerLines + advanced << std::endl;
            RaiseError(38);
        }
        ++advanced;
    }
    int64_t y = 0, m = 0, d = 0, h = 0;
    // The search loop advances before it compares, so without this step back the row at startRow
    // itself would not be tested.
    reader.MoveRow(-1);
    while (true) {
        reader.NextRow();
        reader.GetRowDate(y, m, d, h);
        y = FullYear(y);
        // Tested before the date comparison, so that whatever GetRowDate gave past the last row
        // cannot count as a match.
        if (reader.readerState == TimeSeriesReader::kPastLastRow) {
            out << "starting date " << day << "." << month << "." << year << ", " << hour
                << ". h in " << fileName << " not found ("
                << "search started at row " << startRow << ")" << std::endl;
            RaiseError(38);
        }
        if (y == year && m == month && d == day && h == hour) break;
    }
    // The date takes columns 1 to 4: a start column below 5 would read the
    // missing-value marker as a discharge.
    if (startColumn < 5) {
        out << " the start column " << startColumn << " in " << fileName << " for reading ZL[" << i
            << "] addresses no value column (the date takes columns 1 to 4, the first value "
            << "stands in column 5)" << std::endl;
        RaiseError(38);
    }
    // For startColumn 6 and 2 tracers, 4 value columns are needed (file columns 5 to 8); the loop
    // below then reads indices 1 to 3, counted from 0 at column 5.
    if (reader.columnCount < static_cast<int64_t>(startColumn) - 4 + tracerCount) {
        out << " there is not the required number of columns in " << fileName << " for reading ZL["
            << i << "] and the follwoing " << tracerCount << " tracer values starting from column "
            << startColumn << std::endl;
        RaiseError(38);
    }
    for (int t = 0; t <= tracerCount; ++t)
        zlValue[static_cast<std::size_t>(t)][k] = reader.GetColumnValue(startColumn - 5 + t);
}

// Takes one table row per call for each external inflow and does not search: the date passed must
// be that of the reader's current row. Calls therefore have to start at the date given to
// SetInflowMode and follow the table row by row.
void routingclass::ReadExternalInflows(float** flowArray, int64_t year, int64_t month, int64_t day,
                                       int64_t hour) {
    std::ostream& out = msg();
    for (int i = 1; i <= zlCount; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        if (zlMode[k] != kInflowExtern) continue;
        TimeSeriesReader& reader = zlReader[k];
        // Running past the end in the previous call is no fault by itself; it becomes one only
        // when a further step asks for data.
        if (reader.readerState == TimeSeriesReader::kPastLastRow) {
            out << "error reading from " << reader.fileName << " (or from its buffer) for inflow "
                << zlNumber[k] << std::endl
                << "reached end of file!" << std::endl;
            RaiseError(35);
        }
        int64_t y = 0, m = 0, d = 0, h = 0;
        reader.GetRowDate(y, m, d, h);
        y = FullYear(y);
        if (y != year || m != month || d != day || h != hour) {
            out << "error comparing dates in " << reader.fileName << ":\n     read: " << y << "."
                << m << "." << d << ", " << h << ". h,\nshould be: " << year << "." << month << "."
                << day << ", " << hour << ". h.\n";
            RaiseError(36);
        }
        // The channel area is found by the inflow's position, the flow column by its number: with
        // olCount 2, sumtribCount 1 and zoneCount 10, a first inflow numbered 5 uses row 4 and
        // column 15.
        const int row = olCount + sumtribCount + i;
        const int p = zoneCount + zlNumber[k];
        flowArray[0][p] =
            static_cast<float>(M3sToMm(reader.GetColumnValue(zlColumn[k] - 5),
                                       channelArea[static_cast<std::size_t>(row)], timeStep));
        // Tracer values are stored as read; only the discharge is converted to mm over the channel
        // area.
        for (int t = 1; t <= tracerCount; ++t)
            flowArray[t][p] = reader.GetColumnValue(zlColumn[k] - 5 + t);
        reader.NextRow();
    }
}
