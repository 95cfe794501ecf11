#pragma once
#include <string>

#include "framework/modelobject.h"

// One substance of "[substance_transport]".
struct TracerRecord {
    std::string name;  // first three characters, lower case, filled up with "_"
    int radioactive = 0;
    int evaporating = 0;
    double min_conc = 0;
    double max_conc = 0;
    double half_time = 0;  // days; -9999 when not radioactive
    double gwini = 0;
    double soilini = 0;
    double decayFactor = 0;  // per step, written by the submodels' InitTracers
    std::string path;
    std::string statext;
    std::string gridext;
    int statcode = 0;
    int gridcode = 0;
};

// Reads and checks the substances of "[substance_transport]".
class tracer_ini_class : public modelobject {
public:
    tracer_ini_class(int& status, std::ostream& stream, const std::string& controlFile,
                     int& tracerCount, TracerRecord*& tracerTable, bool writeAsciiGrids,
                     const std::string& initialStateDirectory,
                     const std::string& defaultOutputDirectory);
    void FreeMemory() override;
};
