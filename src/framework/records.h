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

// The columns a cell loop visits in `row`: its row range clamped to the
// columns 1..ncols of the grid, or the whole row when there are no row
// ranges. Every row loop over the basin takes its columns from here.
inline RowRange GridRowRange(const RowRange* rowRanges, int ncols, int row) {
    if (rowRanges == nullptr) return RowRange{1, ncols};
    const RowRange r = rowRanges[row];
    if (r.last < 1) return r;
    return RowRange{r.first > 1 ? r.first : 1, r.last < ncols ? r.last : ncols};
}

// A zone set as another object hands it out, read only: the positions of
// its zone table (0..zoneCount, ascending codes), the position of every
// code 0..maxZoneCode (0 for a code that is no zone) and, where the owner
// marks them, the zones whose runoff the glacier extension supplies (one
// flag per position, none when it marks none).
struct ZoneSetView {
    const ZoneRecord* zoneTable = nullptr;
    const int* zoneIndex = nullptr;
    int zoneCount = 0;
    int maxZoneCode = 0;
    const int* glacierZone = nullptr;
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
