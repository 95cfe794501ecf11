#include "routing/reservoirelement.h"

#include <algorithm>
#include <cstdio>

#include "framework/cfile.h"
#include "framework/errorcode.h"
#include "framework/sigguard.h"
#include "routing/elemententries.h"
#include "routing/rulesection.h"

namespace {

constexpr const char* kColumns =
    "YY\tMM\tDD\tHH\tW[m]\tA[m2]\tV[m3]\tQin[m3]\tQin[mm]\tQin[m3s]\tQout[m3]\tQout[mm]\tQout["
    "m3s]\tIrrig[m3]\tIrrig[mm]\tIrrig[m3s]\tQGW[m3]\tQGW[mm]\tQGW[m3s]\tETR[m3]\tETR[mm]\tETR["
    "m3s]\tPREC[m3]\tPREC[mm]\tPREC[m3s]\tdV[m3]\tdV[mm]\tdV[m3s]\tAbstr[m3]\tAbstr[mm]\tAbstr["
    "m3s]\tErr[m3]\tErr[mm]\tErr[m3s]";

}  // namespace

void SP_class::InitReservoir(std::ostream& stream, int code, const std::string& directory) {
    stream_ = &stream;
    subbasinCode = code;
    outputDirectory = directory;
}

void SP_class::ReadReservoirParams(int number, const std::string& entryText, double stepMinutes) {
    reservoirNumber = number;
    routing::ReservoirEntry e;
    std::string message;
    const int code = routing::ParseReservoirEntry(number, entryText, e, message);
    if (code != 0) {
        msg() << message;
        RaiseError(code);
    }
    outputFile = e.outputFile;
    PrefixFileName(outputFile, outputDirectory);
    state.assign(1, e.initialVolume);
    dTmin = e.dTmin;
    // The release is solved exactly in every sub-step, so their number
    // changes only the time it takes; a tiny dTmin would never end.
    if (routing::ReleaseSubsteps(60.0 * stepMinutes, dTmin) > kMaxSubsteps) {
        msg() << "for reservoir " << number << " (subbasin " << subbasinCode << "): dTmin = "
              << dTmin << " s splits a time step of " << stepMinutes << " min into more than "
              << kMaxSubsteps << " sub-steps\n";
        RaiseError(17);
    }
    const int rowBytes = 8 * kRowValues;
    bufferCapacity = std::max(1, kBufferBytes / rowBytes);
    bufferRows = 0;
    buffer.assign(static_cast<std::size_t>(bufferCapacity) * kRowValues, 0.0);
}

void SP_class::ReadReleaseRule(std::FILE* controlFile) {
    const std::string section = "[abstraction_rule_reservoir_" + std::to_string(reservoirNumber) + "]";
    std::string message;
    int code = routing::ReadRuleSection(controlFile, section, releaseTable, nullptr, message);
    if (code == 0) {
        const routing::ReleaseTableCheck check = routing::CheckReleaseTable(releaseTable);
        if (check.fault == routing::ReleaseTableFault::kTooFewRows) {
            message = "the release table " + section + " has " +
                      std::to_string(releaseTable.rows) + " row(s); it needs at least two\n";
            code = 39;
        } else if (check.fault == routing::ReleaseTableFault::kVolumesDescend) {
            message = "the volume of row " + std::to_string(check.row) + " of the release table " +
                      section + " lies below the volume of the row before\n";
            code = 39;
        }
    }
    if (code != 0) {
        msg() << message;
        RaiseError(code);
    }
}

routing::ReleaseRule SP_class::Rule(int64_t day, int64_t month) const {
    routing::ReleaseRule rule;
    rule.table = &releaseTable;
    rule.period = routing::RulePeriod(releaseTable, routing::RuleDayOfYear(day, month));
    rule.dTmin = dTmin;
    return rule;
}

void SP_class::SetInitialOutflow(double stepMinutes) {
    outflow = routing::RuleOutflow(Rule(0, 0), state[0], 0.0, stepMinutes);
    if (state[0] < 60.0 * stepMinutes * outflow) outflow = state[0] / 60.0 / stepMinutes;
}

std::string SP_class::HeaderText(int number) {
    return std::string(kColumns) + "\nreservoir_" + std::to_string(number) + "\n" + kColumns + "\n";
}

std::string SP_class::RowText(const double* row, int count) {
    char text[64];
    std::snprintf(text, sizeof text, "%2.0lf\t%2.0lf\t%2.0lf\t%2.0lf", row[0], row[1], row[2],
                  row[3]);
    std::string line = text;
    for (int i = 4; i < count; ++i) {
        std::snprintf(text, sizeof text, "\t%lg", row[i]);
        line += text;
    }
    return line + "\n";
}

void SP_class::WriteOutputHeader() {
    CFile file = CFile::Open(outputFile, "w");
    const std::string text = HeaderText(reservoirNumber);
    if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size() || !file.Close()) {
        msg() << "error opening " << outputFile << " for reservoir " << reservoirNumber << "\n";
        RaiseError(37);
    }
}

void SP_class::ReservoirTimeStep(float inflow, int64_t year, int64_t month, int64_t day,
                                 int64_t hour, double stepMinutes, double irrigation,
                                 double abstraction) {
    routing::ReservoirStepInput in;
    in.volume = state[0];
    in.inflow = inflow;
    in.stepMinutes = stepMinutes;
    in.irrigation = irrigation;
    in.abstraction = abstraction;
    in.realStep = year > 0;
    date[0] = year;
    date[1] = month;
    date[2] = day;
    date[3] = hour;
    const routing::ReservoirStepResult r = routing::ReservoirStep(in, Rule(day, month));
    state[0] = r.volume;
    outflow = r.outflow;
    area = r.area;
    balance = r.balance;
}

void SP_class::BufferOutputLine(int64_t year, int64_t month, int64_t day, int64_t hour) {
    if (bufferRows >= bufferCapacity) FlushOutput(1);
    double* row = buffer.data() + static_cast<std::size_t>(bufferRows) * kRowValues;
    row[0] = static_cast<double>(year);
    row[1] = static_cast<double>(month);
    row[2] = static_cast<double>(day);
    row[3] = static_cast<double>(hour);
    row[4] = 0;  // the level of a lake
    row[5] = area;
    row[6] = state[0];
    routing::BalanceColumns(balance, row + 7);
    ++bufferRows;
}

void SP_class::FlushOutput(int flag) {
    if (flag <= 0 || bufferRows == 0) return;
    InterruptGuard guard;
    msg() << "flushing to disk: " << outputFile << " (" << kBufferBytes << " buffersize)\n";
    std::string text;
    for (int r = 0; r < bufferRows; ++r)
        text += RowText(buffer.data() + static_cast<std::size_t>(r) * kRowValues, kWrittenValues);
    bufferRows = 0;
    CFile file = CFile::Open(outputFile, "a+");
    if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size() || !file.Close()) {
        msg() << "error opening reservoir file " << outputFile << "\n";
        RaiseError(61);
    }
}
