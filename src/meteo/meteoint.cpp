#include "meteo/meteoint.h"

#include "framework/teilmod.h"

meteointerpol::meteointerpol(int& status, std::ostream& stream, StatisticDescriptor*, int,
                             const std::string& variableName, const ModelSettings& s,
                             GridTableEntry* table, int position)
    : modelobject(stream, s.controlFile, s.writeAsciiGrids, s.initialStateDirectory,
                  s.defaultOutputDirectory),
      name(variableName),
      resultPosition(position) {
    GuardConstructor(status, [&] {
        stream << "file meteoint, compiled at " << __DATE__ << ", " << __TIME__ << "\n";
        SetObjectName(variableName);
        gridinfo = table;
        startDate = s.startDate;
        SetEndDate(s.endDate.year, s.endDate.month, s.endDate.day, s.endDate.hour);
        // The input files of a variable are read by the meteorological
        // input readers, which are not part of this build yet.
        stream << "meteorological variable " << variableName
               << ": station, regression and grid-list input not available yet\n";
        RaiseError(17);
    });
    if (status != 0) RaiseError(status);
}

void meteointerpol::GetCurrentDate(int64_t& hour, int64_t& day, int64_t& month, int64_t& year) {
    hour = currentDate.hour;
    day = currentDate.day;
    month = currentDate.month;
    year = currentDate.year;
}

void meteointerpol::FitElevationRegression(int) {}
void meteointerpol::InterpolateStep(int64_t, int64_t, int64_t, int64_t) {}
void meteointerpol::WriteResultGrid() {}
void meteointerpol::ReadNextRecord() {}
int meteointerpol::IsFinished() { return finished; }
void meteointerpol::StopAtCurrentDate() { SetEndDate(currentDate.year, currentDate.month, currentDate.day, currentDate.hour); }
void meteointerpol::SetVerbose(int flag) { verbose = flag; }
void meteointerpol::SetHourShift(float hours) { hourShift = hours; }
void meteointerpol::FlushStatistics() {}
void meteointerpol::FreeMemory() { modelobject::FreeMemory(); }
