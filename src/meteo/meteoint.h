#pragma once
#include <string>

#include "framework/modelobject.h"
#include "framework/settings.h"

// One meteorological variable: its input files, its interpolation onto the
// grid and its result grid.
class meteointerpol : public modelobject {
public:
    meteointerpol(int& status, std::ostream& stream, StatisticDescriptor* descriptors,
                  int descriptorCount, const std::string& name, const ModelSettings& settings,
                  GridTableEntry* gridinfo, int resultPosition);

    virtual void GetCurrentDate(int64_t& hour, int64_t& day, int64_t& month, int64_t& year);
    virtual void FitElevationRegression(int file);
    virtual void InterpolateStep(int64_t hour, int64_t day, int64_t month, int64_t year);
    virtual void WriteResultGrid();
    virtual void ReadNextRecord();
    virtual int IsFinished();
    virtual void StopAtCurrentDate();
    virtual void SetVerbose(int flag);
    virtual void SetHourShift(float hours);
    virtual void FlushStatistics();
    void FreeMemory() override;

    std::string name;
    int method = 0;
    int verbose = 0;
    int finished = 1;
    int resultPosition = 0;
};
