#pragma once
#include <string>

#include "framework/modelobject.h"

// Reads and checks the substances of "[substance_transport]".
class tracer_ini_class : public modelobject {
public:
    tracer_ini_class(int& status, std::ostream& stream, const std::string& controlFile,
                     int& tracerCount, TracerRecord*& tracerTable, bool writeAsciiGrids,
                     const std::string& initialStateDirectory,
                     const std::string& defaultOutputDirectory);
    void FreeMemory() override;
};
