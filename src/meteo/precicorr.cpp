#include "meteo/precicorr.h"

#include "framework/teilmod.h"

precicorrclass::precicorrclass(int& status, std::ostream& stream, meteointerpol** vars,
                               const std::vector<std::string>&, const ModelSettings& s,
                               GridTableEntry* table)
    : modelobject(stream, s.controlFile, s.writeAsciiGrids, s.initialStateDirectory,
                  s.defaultOutputDirectory),
      variables(vars),
      meteoCount(s.meteoCount) {
    GuardConstructor(status, [&] {
        SetObjectName("precipitation_correction");
        gridinfo = table;
    });
}

void precicorrclass::SetMaxElevation(float elevation) { maxElevation = elevation; }
void precicorrclass::CorrectStationData() {}
void precicorrclass::CorrectGrid() {}
void precicorrclass::FreeMemory() { modelobject::FreeMemory(); }
