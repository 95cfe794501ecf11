#include "setup/tracerini.h"

#include "framework/teilmod.h"

tracer_ini_class::tracer_ini_class(int& status, std::ostream& stream, const std::string& file,
                                   int& tracerCount, TracerRecord*& tracerTable, bool ascii,
                                   const std::string& initialDir, const std::string& outputDir)
    : modelobject(stream, file, ascii, initialDir, outputDir) {
    GuardConstructor(status, [&] {
        SetObjectName("tracer_ini");
        tracerCount = 0;
        tracerTable = nullptr;
    });
}

void tracer_ini_class::FreeMemory() { modelobject::FreeMemory(); }
