/*
 * Carries one abstraction from its control-file entry to its output table. InitAbstraction comes
 * first because messages need its stream; the entry then sets the mode on which the later calls
 * depend, and SetArea must precede the first step so that units can be converted. In each step
 * ComputeAbstraction gathers the inputs and leaves the arithmetic to the function of the same name
 * in routing. Output rows collect in a buffer that is appended to the file when full or when
 * FlushOutput is called.
 */
#include "routing/abstractionelement.h"

#include <algorithm>

#include "framework/cfile.h"
#include "framework/errorcode.h"
#include "framework/sigguard.h"
#include "routing/discharge.h"
#include "routing/elemententries.h"
#include "routing/rulesection.h"

namespace {

// Dated tables may give the year with two digits.
int64_t FullYear(int64_t year) { return year <= 999 ? year + 1900 : year; }

// Year, month, day, hour and value, in the order that BufferOutputLine stores and RowText prints
// them.
constexpr int kRowFloats = 5;

}  // namespace

void AL_class::InitAbstraction(std::ostream& stream, int code, double stepMinutes,
                               const std::string& directory) {
    stream_ = &stream;
    subbasinCode = code;
    element.stepMinutes = stepMinutes;
    outputDirectory = directory;
}

void AL_class::ReadAbstractionParams(int number, const std::string& entryText, int64_t year,
                                     int64_t month, int64_t day, int64_t hour) {
    std::ostream& out = msg();
    abstractionNumber = number;
    routing::AbstractionEntry e;
    std::string message;
    const int code = routing::ParseAbstractionEntry(number, entryText, e, message);
    if (code != 0) {
        out << message;
        RaiseError(code);
    }
    element.mode = e.mode;
    element.residualFlow = e.residualFlow;
    element.fraction = e.fraction;
    element.maxAbstraction = e.maxAbstraction;
    // Points at this object's own member, which ReadAbstractionRule fills later, so the object has
    // to stay in place while the pointer is used.
    element.rule = &rule;
    unitWord = e.unitWord;
    inputFile = e.inputFile;
    inputColumn = e.column;
    outputFile = e.outputFile;
    if (HasTable()) PrefixFileName(outputFile, outputDirectory);
    // Counts 36 bytes per row: 262143 / 36 gives 7281 rows.
    bufferCapacity = std::max(1, kBufferBytes / (4 * 1 + 32));
    bufferRows = 0;
    buffer.assign(static_cast<std::size_t>(bufferCapacity) * kRowFloats, 0.0f);

    if (element.mode != routing::kAbstractionFromFile) return;
    reader.messageStream = &out;
    try {
        reader.OpenAndScan(inputFile, kInputTableBudget);
    } catch (const ErrorCode& err) {
        // Only code 202 gets an extra message here; the exception goes on to the caller unchanged
        // in either case.
        if (err.code == 202)
            out << "error reading " << inputFile << " for abstraction " << number
                << ": the file holds no data row" << std::endl;
        throw;
    }
    if (reader.readerState == TimeSeriesReader::kCannotOpen) {
        out << "error opening " << inputFile << " for abstraction " << number << std::endl;
        RaiseError(37);
    }
    // Columns count from 0, so a table with 3 value columns accepts 0 to 2 and refuses 3.
    if (reader.columnCount <= static_cast<int64_t>(inputColumn)) {
        out << "column " << inputColumn << " of " << inputFile << " for abstraction " << number
            << " is no value column (the table has " << reader.columnCount
            << ", counted from 0 after the date)" << std::endl;
        RaiseError(38);
    }
    // The loop advances before it compares, hence the move back ahead of it.
    reader.MoveRow(-1);
    while (true) {
        reader.NextRow();
        if (reader.readerState == TimeSeriesReader::kPastLastRow) {
            out << "starting date " << day << "." << month << "." << year << ", " << hour
                << ". h in " << inputFile << " not found." << std::endl;
            RaiseError(38);
        }
        int64_t y = 0, m = 0, d = 0, h = 0;
        reader.GetRowDate(y, m, d, h);
        // The hour has to match too, and a table year of 95 matches 1995. The reader stays on this
        // row, which the warm-up passes and the first dated step then use.
        if (FullYear(y) == year && m == month && d == day && h == hour) break;
    }
}

void AL_class::ReadAbstractionRule(std::FILE* controlFile) {
    // The mode comes from the entry, so ReadAbstractionParams has to run first; other modes leave
    // the control file untouched.
    if (element.mode != routing::kAbstractionInternWithRule &&
        element.mode != routing::kAbstractionExternWithRule)
        return;
    const std::string section =
        "[abstraction_rule_abstraction_" + std::to_string(abstractionNumber) + "]";
    std::string message;
    std::string next;
    // The section reader also hands back a line in `next`, which is where the caps are looked for
    // below.
    const int code = routing::ReadRuleSection(controlFile, section, rule.table, &next, message);
    if (code != 0) {
        msg() << message;
        RaiseError(code);
    }
    // Without a "TargetCap" line no period is capped.
    routing::ParseTargetCaps(next, rule.table.periods, rule.targetCaps);
}

void AL_class::SetArea(double areaKm2) {
    element.areaKm2 = areaKm2;
    // The conversion overwrites the limits in place, so a second pass would treat mm as m³/s.
    // Later calls therefore change only the area.
    if (areaSet) return;
    areaSet = true;
    if (routing::UnitWordIsM3s(unitWord)) {
        element.residualFlow = static_cast<float>(
            routing::M3sToMm(element.residualFlow, areaKm2, element.stepMinutes));
        element.maxAbstraction = static_cast<float>(
            routing::M3sToMm(element.maxAbstraction, areaKm2, element.stepMinutes));
    }
}

std::string AL_class::HeaderText(int number) {
    return "abstraction_" + std::to_string(number) +
           "\nYY\tMM\tDD\tHH\tm^3/s\nYY\tMM\tDD\tHH\t----------\n";
}

std::string AL_class::RowText(const float* row) {
    char text[128];
    // The value keeps six significant digits: 0.123456789 is written as 0.123457.
    std::snprintf(text, sizeof text, "%2.0lf\t%2.0lf\t%2.0lf\t%2.0lf\t%lg\n",
                  static_cast<double>(row[0]), static_cast<double>(row[1]),
                  static_cast<double>(row[2]), static_cast<double>(row[3]),
                  static_cast<double>(row[4]));
    return text;
}

void AL_class::CreateOutputTable() {
    if (!HasTable()) return;
    // FlushOutput only appends, so the heading has to be written before the first flush.
    if (!WriteFileAnew(outputFile, HeaderText(abstractionNumber))) {
        msg() << "error opening " << outputFile << " for abstraction " << abstractionNumber << "\n";
        RaiseError(37);
    }
}

// Keeps the address, not the value: each step reads the receiver's current outflow through it. The
// double must outlive this element, and null means not linked.
void AL_class::LinkTarget(const double* receivingFlowM3s) { receivingFlow = receivingFlowM3s; }

float AL_class::ComputeAbstraction(double& runningSum, double available, int64_t year,
                                   int64_t month, int64_t day, int64_t hour) {
    routing::AbstractionStepInput in;
    in.available = available;
    in.day = day;
    in.month = month;
    in.linked = receivingFlow != nullptr;
    in.receivingFlowM3s = receivingFlow != nullptr ? *receivingFlow : 0.0;
    const bool fromFile = element.mode == routing::kAbstractionFromFile;
    if (fromFile) {
        // A dated step takes the table's row of its date; the warm-up passes
        // take the row of the start date.
        const bool dated = month >= 1;
        // Tested before the row is read. Using the table's last row moves the reader past the end
        // without an error; code 35 follows only if another step asks for a value.
        if (reader.readerState == TimeSeriesReader::kPastLastRow) {
            msg() << "error reading from " << inputFile << " for abstraction " << abstractionNumber
                  << std::endl
                  << "reached end of file!" << std::endl;
            RaiseError(35);
        }
        if (dated) {
            int64_t y = 0, m = 0, d = 0, h = 0;
            reader.GetRowDate(y, m, d, h);
            y = FullYear(y);
            // Rows are never searched for here: the table needs one row for each step without
            // gaps, and this method may be called only once per dated step.
            if (y != year || m != month || d != day || h != hour) {
                msg() << "error comparing dates in " << inputFile << ":\n     read: " << y << "."
                      << m << "." << d << ", " << h << ". h,\nshould be: " << year << "." << month
                      << "." << day << ", " << hour << ". h.\n";
                RaiseError(36);
            }
        }
        in.fileValueM3s = reader.GetColumnValue(inputColumn);
        // Warm-up passes do not advance, so however many there are, the start row is still current
        // at the first dated step.
        if (dated) reader.NextRow();
    }
    // The qualifier is needed: without it the name would mean this member function.
    return routing::ComputeAbstraction(element, in, runningSum);
}

void AL_class::BufferOutputLine(int64_t year, int64_t month, int64_t day, int64_t hour,
                                double valueM3s) {
    if (!HasTable()) return;
    // Emptying a full buffer before storing keeps the row index below the capacity.
    if (bufferRows >= bufferCapacity) FlushOutput(1);
    float* row = buffer.data() + static_cast<std::size_t>(bufferRows) * kRowFloats;
    row[0] = static_cast<float>(year);
    row[1] = static_cast<float>(month);
    row[2] = static_cast<float>(day);
    row[3] = static_cast<float>(hour);
    row[4] = static_cast<float>(valueM3s);
    ++bufferRows;
}

void AL_class::FlushOutput(int flag) {
    // A flag of 0 or less does nothing, and an empty buffer leaves the file untouched.
    if (!HasTable() || flag <= 0 || bufferRows == 0) return;
    InterruptGuard guard;
    msg() << "flushing to disk: " << outputFile << " (" << kBufferBytes << " buffersize)\n";
    std::string text;
    for (int r = 0; r < bufferRows; ++r)
        text += RowText(buffer.data() + static_cast<std::size_t>(r) * kRowFloats);
    // Reset before the write, so rows of a failed append are dropped and a later flush does not
    // write them again.
    bufferRows = 0;
    if (!AppendToFile(outputFile, text)) {
        msg() << "error opening reservoir file " << outputFile << "\n";
        RaiseError(61);
    }
}
