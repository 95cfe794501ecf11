#pragma once
// One substance of "[substance_transport]": read by the tracer set-up, used
// by the tracer outputs of every submodel.
#include <string>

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
    std::string path;        // at most 299 characters, like the two below
    std::string statext;
    std::string gridext;
    int statcode = 0;
    int gridcode = 0;
};
