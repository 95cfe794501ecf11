#pragma once
#include <string>
#include <vector>

#include "framework/modelobject.h"

// One substance of "[substance_transport]".
struct TracerRecord {
    std::string name;  // first three characters, lower case, filled up with "_"
    int radioactive = 0;
    int evaporating = 0;
    double min_conc = 0;
    double max_conc = 0;   // mg/l, g/l or kg/kg as written; the unit is only checked
    double half_time = 0;  // days; -9999 when not radioactive
    double gwini = 0;
    double soilini = 0;
    double decayFactor = 0;  // per step, written by the submodels' InitTracers
    std::string path;        // at most kMaxTracerText characters, like the two below
    std::string statext;
    std::string gridext;
    int statcode = 0;
    int gridcode = 0;
};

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
