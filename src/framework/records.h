#pragma once
// Small records shared by the set-up object and every model object.

// One zone (subbasin) of a zone set; position 0 of a zone table holds the
// basin area in `rel`.
struct ZoneRecord {
    double n = 0;
    double sx = 0;
    double zonenwert = 0;
    double rel = 0;
    double RelCellSum = 0;
};

// First and last basin column of one grid row (0 and -1 for a row without).
struct RowRange {
    int first = 0;
    int last = -1;
};

// One regression region: the mean row and column of its basin cells (also
// truncated) and its cell count.
struct RegionRecord {
    int centreRow = 0;
    int centreCol = 0;
    double meanRow = 0;
    double meanCol = 0;
    double cellCount = 0;
};

// The land-use, soil and irrigation tables, defined by their own readers,
// and the tracer record (framework/tracerrecord.h).
struct LanduseTableEntry;
struct MultilayerLanduseEntry;
struct SoilTableEntry;
struct IrrigationTableEntry;
struct TracerRecord;
struct StatisticDescriptor;
struct GridTableEntry;
