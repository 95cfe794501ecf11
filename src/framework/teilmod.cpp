#include "framework/teilmod.h"

teilmodellklasse::teilmodellklasse(std::ostream& stream, const SubmodelSettings& s)
    : modelobject(stream, s.controlFile, s.writeAsciiGrids, s.initialStateDirectory,
                  s.defaultOutputDirectory),
      moduleName(s.moduleName),
      latitude(s.latitude),
      longitude(s.longitude),
      referenceMeridian(s.referenceMeridian),
      timeShift(s.timeShift),
      statisticDescriptors(s.statisticDescriptors),
      statisticDescriptorCount(s.statisticDescriptorCount) {
    SetObjectName(s.moduleName);
    min_to_int_end = s.min_to_int_end;
    hourShift = s.min_to_int_end / 60.0f;
    xllcorner = s.xllcorner;
    yllcorner = s.yllcorner;
    cellsize = s.cellsize;
    nodata_value = s.nodata_value;
    outputInterval = s.outputInterval;
    outputListCount = s.outputListCount;
    if (s.outputList != nullptr) outputList = *s.outputList;
    if (outputList.empty()) outputList.push_back(0);
    outputList[0] = outputListCount;
    gridinfo = s.gridinfo;
    zoneIndex = s.zoneIndex;
    zoneTable = s.zoneTable;
    rowRanges = s.rowRanges;
    zoneCount = s.zoneCount;
    maxZoneCode = s.maxZoneCode;
    regionIndex = s.regionIndex;
    regionCount = s.regionCount;
    maxRegionCode = s.maxRegionCode;
    ncols = s.ncols;
    nrows = s.nrows;
    SetEndDate(s.date.year, s.date.month, s.date.day, s.date.hour);
    landuseTable = s.landuseTable;
    soilTable = s.soilTable;
    multilayerTable = s.multilayerTable;
}

int teilmodellklasse::GetFlowControl() { return flowControl; }
int teilmodellklasse::GetTimeStepMinutes() { return timeStep; }

void teilmodellklasse::RunTimeStep(int64_t hour, int64_t day, int64_t month, int64_t year) {
    if (flowControl == 0) return;
    currentDate = ModelDate{hour, day, month, year};
}

void teilmodellklasse::InitTracers(int& status, int, TracerRecord*, StatisticDescriptor*, int) {
    status = 0;
}

void teilmodellklasse::FreeTracers() {}
