/*
 * Copies those set-up results that the process submodels take into one SubmodelSettings value, and
 * adds the run's statistic descriptors and grid table. Tables and index arrays pass as pointers,
 * so copies of the result refer to the same data and do not own it.
 */
#include "framework/settings.h"

SubmodelSettings MakeSubmodelSettings(const ModelSettings& s, StatisticDescriptor* descriptors,
                                      int descriptorCount, GridTableEntry* gridinfo) {
    // Members without an assignment below, such as moduleName, the tracer data and stateFiles,
    // keep their defaults until the caller fills them.
    SubmodelSettings t;
    t.statisticDescriptors = descriptors;
    t.statisticDescriptorCount = descriptorCount;
    t.latitude = s.latitude;
    t.longitude = s.longitude;
    t.referenceMeridian = s.referenceMeridian;
    t.min_to_int_end = s.min_to_int_end;
    t.xllcorner = s.xllcorner;
    t.yllcorner = s.yllcorner;
    t.cellsize = s.cellsize;
    t.nodata_value = s.nodata_value;
    t.controlFile = s.controlFile;
    t.outputInterval = s.outputInterval;
    t.outputListCount = s.outputListCount;
    // A pointer into `s`, not a copy: `s` must outlive every use of the list.
    t.outputList = &s.outputList;
    t.gridinfo = gridinfo;
    t.zoneIndex = s.zoneIndex;
    t.zoneTable = s.zoneTable;
    t.rowRanges = s.rowRanges;
    t.zoneCount = s.zoneCount;
    t.maxZoneCode = s.maxZoneCode;
    t.regionCount = s.regionCount;
    t.maxRegionCode = s.maxRegionCode;
    t.regionIndex = s.regionIndex;
    t.ncols = s.ncols;
    t.nrows = s.nrows;
    t.date = s.endDate;
    t.timeShift = s.timeShift;
    t.landuseTable = s.landuseTable;
    t.soilTable = s.soilTable;
    t.multilayerTable = s.multilayerTable;
    t.writeAsciiGrids = s.writeAsciiGrids;
    t.initialStateDirectory = s.initialStateDirectory;
    t.defaultOutputDirectory = s.defaultOutputDirectory;
    return t;
}
