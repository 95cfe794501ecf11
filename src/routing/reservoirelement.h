#pragma once
// A reservoir of a routing description ("SP n"): it receives the routed
// discharge of the description's subbasin, stores it and releases what its
// release table "[abstraction_rule_reservoir_n]" gives for the stored volume
// and the season, and writes one row of its water balance per step to its
// output table. The arithmetic is routing/reservoir.h; this object reads
// the entry and the table, keeps the state and writes the table.
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "framework/records.h"
#include "routing/lakecells.h"
#include "routing/reservoir.h"
#include "routing/ruletable.h"

// The grids of a lake, 1-based rows (routing/lakecells.h); q_down and
// baseflow may be missing.
struct LakeGrids {
    float** codes = nullptr;       // "lake_codes"
    float** maxPonding = nullptr;  // mm
    float** ponding = nullptr;     // mm: the lake's water on each cell
    float** zones = nullptr;       // "zonegrid_soilmodel"
    float** elevation = nullptr;   // m a.s.l.
    float** transpiration = nullptr;
    float** qDown = nullptr;
    float** baseflow = nullptr;
    float** waterInput = nullptr;
};

// Where a lake lies: the grid's extent and the zone set.
struct LakePlace {
    const RowRange* rowRanges = nullptr;
    int nrows = 0;
    int ncols = 0;
    float nodata = 0;
    float cellsize = 0;
    const int* zoneIndex = nullptr;
    int maxZoneCode = 0;
    int subbasinPosition = 0;
};

class SP_class {
public:
    // Rows of the output buffer: 262143 bytes of rows of 35 doubles.
    static constexpr int kBufferBytes = 262143;
    static constexpr int kRowValues = 35;
    // Of them written: the date, W, A, V and the 27 balance values.
    static constexpr int kWrittenValues = 34;
    // Longest release computation a step may ask for.
    static constexpr int64_t kMaxSubsteps = 1000000;

    // The context of the element: the message stream, the description's
    // subbasin code, the output directory.
    virtual void InitReservoir(std::ostream& stream, int subbasinCode,
                               const std::string& outputDirectory);
    // Reads the entry text (what follows "SP n"): "file", "V0", "C0",
    // "dTmin" (35 a required key missing, 17 a dTmin that splits a step of
    // `stepMinutes` into more than kMaxSubsteps sub-steps).
    virtual void ReadReservoirParams(int number, const std::string& entryText, double stepMinutes);
    // Finds "[abstraction_rule_reservoir_n]" in the control file (34 when
    // missing) and reads the release table (39 when it is unusable).
    virtual void ReadReleaseRule(std::FILE* controlFile);
    // The first outflow: the release at the stored volume without inflow in
    // the first period, no more than the stored water.
    virtual void SetInitialOutflow(double stepMinutes);
    // A lake: its cells (the basin cells of "lake_codes" n), their checks
    // (226 no cell, 213 unequal tops, 224 another subbasin), the
    // level-volume table and its file "W_V_Table_%02d.dat" in the working
    // directory (225); then the volume taken from the cells (readGrids) or
    // the initial volume spread over them.
    virtual void InitLake(const LakeGrids& grids, const LakePlace& place, int readGrids);
    // After the stored state is read: a lake's volume spread over its cells.
    virtual void SpreadVolume();
    // Creates the output table with its three header lines (37).
    virtual void WriteOutputHeader();
    // The water balance of one step with the inflow in m³/s; year 0 marks a
    // warm-up pass.
    virtual void ReservoirTimeStep(float inflow, int64_t year, int64_t month, int64_t day,
                                   int64_t hour, double stepMinutes, double irrigation,
                                   double abstraction);
    virtual void BufferOutputLine(int64_t year, int64_t month, int64_t day, int64_t hour);
    // Appends the buffered rows to the table (61 when it cannot be opened).
    virtual void FlushOutput(int flag);
    virtual ~SP_class() = default;

    // The text of the header and of one row.
    static std::string HeaderText(int number);
    static std::string RowText(const double* row, int count);

    int reservoirNumber = 0;
    int subbasinCode = 0;
    std::string outputFile;
    std::string outputDirectory;
    double dTmin = 60;
    std::vector<double> state{0};  // [0] the stored volume, m³
    double outflow = 0;            // m³/s
    double area = 0;
    routing::RuleTable releaseTable;
    routing::ReservoirBalance balance;
    int64_t date[4] = {0, 0, 0, 0};  // year, month, day, hour

    bool lake = false;
    LakeGrids lakeGrids;
    std::vector<routing::LakeCell> lakeCells;
    routing::LevelVolumeTable levelTable;
    double spillVolume = 0;

    // Output rows of kRowValues values: the date, W, A, V, the balance.
    std::vector<double> buffer;
    int bufferRows = 0;
    int bufferCapacity = 1;

private:
    std::ostream& msg() const { return *stream_; }
    routing::ReleaseRule Rule(int64_t day, int64_t month) const;
    std::ostream* stream_ = nullptr;
};
