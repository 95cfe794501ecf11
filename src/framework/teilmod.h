#pragma once
#include <string>

#include "framework/modelobject.h"
#include "framework/settings.h"

// Base of every process submodel: module switch, time step and the shared
// settings of a run.
class teilmodellklasse : public modelobject {
public:
    teilmodellklasse(std::ostream& stream, const SubmodelSettings& settings);

    virtual int GetFlowControl();
    virtual int GetTimeStepMinutes();
    virtual void RunTimeStep(int64_t hour, int64_t day, int64_t month, int64_t year);
    virtual void InitTracers(int& status, int tracerCount, TracerRecord* tracerTable,
                             StatisticDescriptor* descriptors, int descriptorCount);
    virtual void FreeTracers();

    std::string moduleName;
    int flowControl = 0;  // 0 = module off
    int timeStep = 0;     // minutes
    int stepsPerDay = 0;
    float latitude = 0;
    float longitude = 0;
    float referenceMeridian = 0;
    float timeShift = 0;
    StatisticDescriptor* statisticDescriptors = nullptr;
    int statisticDescriptorCount = 0;
};

// Runs a constructor body and turns what it raises into the status: the
// code of an ErrorCode, 103 for anything else.
template <typename Body>
void GuardConstructor(int& status, Body&& body) {
    status = 0;
    try {
        body();
    } catch (const ErrorCode& e) {
        status = e.code;
    } catch (...) {
        status = 103;
    }
}
