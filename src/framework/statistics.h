#pragma once
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "framework/cfile.h"
#include "framework/records.h"

// One registration of a statistics table in the application's registry.
struct StatisticDescriptor {
    int64_t rowDate[4] = {0, 0, 0, 0};  // year, month, day, hour of the last completed row
    int64_t columnCount = 0;
    const double* rowValues = nullptr;
    const double* auxValues = nullptr;
    const double* areaFractions = nullptr;
    const std::string* descriptionText = nullptr;
    const int64_t* zoneCodes = nullptr;
};

constexpr int kStatisticDescriptorCount = 100;

// Largest number of bytes of buffered rows (4 per value, 32 per row).
constexpr long kStatisticBufferBytes = 262143;

// The step's sums of one zone, kept by the table itself so that the owner's
// zone records (weights and cell counts other objects read) stay untouched.
struct ZoneSums {
    double n = 0;           // cell count
    double sx = 0;          // weighted sum
    double RelCellSum = 0;  // weight sum
};

// The sums of a run of neighbouring cells of one zone in a row. A cell loop
// that runs in parallel over rows gathers the runs of each row and adds
// them into its table in row order afterwards, so that the table does not
// depend on the number of threads.
struct ZoneRun {
    int zone = 0;  // zone-table position
    ZoneSums sums;
};

// Adds a cell of the given weight and value to the runs of its row; a cell
// of another zone than the last run's starts a new run.
inline void AddToZoneRuns(std::vector<ZoneRun>& runs, int zone, double weight, double value) {
    if (runs.empty() || runs.back().zone != zone) runs.push_back(ZoneRun{zone, ZoneSums{}});
    ZoneSums& z = runs.back().sums;
    z.n += 1;
    z.RelCellSum += weight;
    z.sx += weight * value;
}

class zonalstatistic;

// The zone sums of the rows' runs (rows 1..nrows of `rows`), added up in
// row order, become the step's sums of the table; `totals` is the work
// space (positions 0..zone count).
void SetZoneSumsOfRows(zonalstatistic& table, const std::vector<std::vector<ZoneRun>>& rows,
                       std::vector<ZoneSums>& totals);

// A buffered statistics table of one grid over the zones: one row every
// `stepsPerRow` steps with the mean or sum per zone and an area-weighted
// total. The statistics code is kind * 1000 + steps per row; 1000 or less
// means no table.
class zonalstatistic {
public:
    // Never raises: status 0, or 1 when the table cannot be built. The file
    // name gets the directory put in front of it in place.
    zonalstatistic(int& status, std::ostream& stream, float** relCellArea, int nrows, int ncols,
                   const ZoneRecord* zoneTable, int zoneCount, int statisticsCode, int precision,
                   std::string& fileName, const std::string& directory, int outputListCount,
                   const int* outputList);
    zonalstatistic(const zonalstatistic&) = delete;
    zonalstatistic& operator=(const zonalstatistic&) = delete;
    virtual ~zonalstatistic() = default;

    virtual void OpenFile(const char* mode);
    virtual void CloseFile();
    virtual void FlushBuffer();

    // One basin cell of the step; called for every cell, so kept inline and
    // free of dispatch and allocation. zonePosition lies in 0..zoneCount.
    void AddCell(int row, int column, int zonePosition, double value) {
        if (statKind < 1) return;
        assert(zonePosition >= 0 && zonePosition <= zoneCount);
        ZoneSums& z = sums[static_cast<std::size_t>(zonePosition)];
        z.n += 1;
        const double w = CellWeight(row, column);
        z.RelCellSum += w;
        z.sx += w * value;
    }

    // Weight of a cell in the zone sums: its relative cell area, 1 where it
    // has none. Reads only, so owners summing in parallel may call it.
    double CellWeight(int row, int column) const {
        if (relCellArea != nullptr && row >= 1 && row <= nrows && column >= 1 && column <= ncols &&
            relCellArea[row][column] > weightNodata)
            return relCellArea[row][column];
        return 1;
    }

    // Direct accumulation by an owner that computes a zone's sums itself,
    // between BeginStep and EndStep.
    void SetZoneSums(int zonePosition, double n, double sx, double relCellSum) {
        if (statKind < 1) return;
        sums[static_cast<std::size_t>(zonePosition)] = ZoneSums{n, sx, relCellSum};
    }
    const ZoneSums& GetZoneSums(int zonePosition) const {
        return sums[static_cast<std::size_t>(zonePosition)];
    }

    virtual void BeginStep();
    virtual void EndStep(int64_t year, int64_t month, int64_t day, int64_t hour);
    // Creates the file with its three header lines and registers the table
    // in the first free of the first descriptorCount descriptors. Returns
    // the position used, -1 when none.
    virtual int WriteHeader(const std::string& name, const std::string& description,
                            StatisticDescriptor* descriptors, int descriptorCount);
    // Writes what waits and releases the buffers; the table does nothing
    // afterwards.
    virtual void FreeMemory();
    // Registers the table in the first free of the first descriptorCount
    // descriptors; returns the position used, -1 when none is free.
    int RegisterIn(StatisticDescriptor* descriptors, int descriptorCount);

    int ready = 0;
    std::ostream* messageStream = nullptr;
    const ZoneRecord* zoneTable = nullptr;
    int64_t rowDate[4] = {0, 0, 0, 0};
    int64_t columnCount = 0;
    std::vector<double> rowValues;  // positions 1 upward
    std::vector<double> auxValues;
    std::vector<double> areaFractions;
    std::string descriptionBuffer;
    std::vector<int64_t> zoneCodes;
    uint64_t rowsPerBuffer = 0;
    uint64_t rowsUsed = 0;
    uint64_t valueCount = 0;
    float** relCellArea = nullptr;
    int nrows = 0;
    int ncols = 0;
    float weightNodata = -9999.0f;
    int zoneCount = 0;
    int precision = 0;
    int statKind = -1;
    int stepsPerRow = 0;
    int listedCount = 0;
    std::vector<int> outputList;  // positions 1..listedCount
    std::string statFileName;
    std::string statDirectory;
    CFile statFile;
    double zoneValue = 0;
    int stepInRow = 0;
    std::vector<int> listToZone;  // zone-table position of each listed code

protected:
    bool IsMeanKind() const { return statKind == 1 || statKind == 2 || statKind == 5; }
    bool HasZoneColumns() const { return statKind == 2 || statKind == 4; }
    bool HasListedColumns() const { return statKind == 5 || statKind == 6; }
    // Zone-table position of written column j (1-based), for the kinds with
    // zone or listed columns.
    int ColumnZone(int j) const { return HasZoneColumns() ? j : listToZone[std::size_t(j)]; }
    int ZoneColumnCount() const {
        return HasZoneColumns() ? zoneCount : (HasListedColumns() ? listedCount : 0);
    }
    // Starts a completed row in the buffer with its date.
    void BeginRow(int64_t year, int64_t month, int64_t day, int64_t hour);
    // Stores the next value of the current row.
    void StoreValue(double value);
    // Adds the carried sums of the earlier steps of the row into this step's.
    void AddCarried(int firstPosition, bool countsAndWeights);
    // Keeps this step's sums for the next step of the row.
    void KeepCarried();
    // Finishes a completed row and writes a full buffer.
    void EndRow();
    // Frees the registry records that point at this table's arrays.
    void ReleaseRegistration();

    std::vector<ZoneSums> sums;  // positions 0..zoneCount
    // Sums carried from step to step within a row (2 or more steps per row).
    std::vector<double> periodCount;
    std::vector<double> periodSum;
    std::vector<double> periodWeight;
    std::vector<float> rowBuffer;   // rowsPerBuffer rows of slotsPerRow values
    std::vector<int64_t> rowDates;  // four per buffered row
    std::size_t slotsPerRow = 0;
    StatisticDescriptor* registered = nullptr;
};

// The table of routed discharges: the zone columns without a total, a
// third header line with one value per subbasin given by routing, and the
// goodness-of-fit tables appended at the end of the run.
class routstatistic : public zonalstatistic {
public:
    routstatistic(int& status, std::ostream& stream, float** relCellArea, int nrows, int ncols,
                  const ZoneRecord* zoneTable, const float* headerValues, int zoneCount,
                  int statisticsCode, int precision, std::string& fileName,
                  const std::string& directory, int outputListCount, const int* outputList);

    int WriteHeader(const std::string& name, const std::string& description,
                    StatisticDescriptor* descriptors, int descriptorCount) override;
    void FreeMemory() override;
    // Each table has 21 entries (time shifts -10 to 10 steps); entry s holds
    // at 6j..6j+5 the sums of zone position j: compared steps, sum of the
    // differences simulated - observed, sum of their squares, observed
    // count, sum and sum of squares.
    virtual void WriteEfficiencyTables(const double* const* linearSums,
                                       const double* const* logarithmicSums);
    virtual void EndStepNoTotal(int64_t year, int64_t month, int64_t day, int64_t hour);

    const float* headerValues = nullptr;  // by zone-table position
    int64_t observedDate[4] = {0, 0, 0, 0};
    int64_t observedCount = 0;
    std::vector<double> observedValues;
    std::vector<double> observedAux;
    std::vector<double> observedFractions;
    std::string observedText;
    std::vector<int64_t> observedCodes;

protected:
    StatisticDescriptor* registeredObserved = nullptr;
};

// Goodness of fit of one zone from its six sums (m0..m5, see
// WriteEfficiencyTables): R-square (Nash-Sutcliffe) and the coefficient-of-
// variation form. -9999 when fewer than three steps or observations were
// compared or the observations have no variance.
double EfficiencyRSquare(const double* m);
double EfficiencyVariation(const double* m);
