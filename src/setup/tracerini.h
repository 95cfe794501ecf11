#pragma once
#include <string>
#include <vector>

#include "framework/modelobject.h"
#include "framework/tracerrecord.h"

// Reads and checks the substances of "[substance_transport]".
class tracer_ini_class : public modelobject {
public:
    static constexpr int kMaxTracers = 9;
    static constexpr std::size_t kMaxTracerLine = 1199;
    static constexpr std::size_t kMaxTracerText = 299;

    // On success fills tracerCount and tracerTable (positions 1..count, none
    // for 0 tracers); on failure leaves them untouched and sets the status.
    tracer_ini_class(int& status, std::ostream& stream, const std::string& controlFile,
                     int& tracerCount, TracerRecord*& tracerTable, bool writeAsciiGrids,
                     const std::string& initialStateDirectory,
                     const std::string& defaultOutputDirectory);
    void FreeMemory() override;

    int tracerCount = 0;
    // Positions 0..tracerCount; position 0 holds no tracer. Empty without
    // tracers.
    std::vector<TracerRecord> tracerTable;

private:
    void ReadTracerLine(int i, const std::string& line, TracerRecord& t);
};
