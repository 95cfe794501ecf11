#pragma once
// One routing description of "[routing_model]": the routed subbasin and
// every channel that ends at its outlet (tributaries "OL", summed
// tributaries "SUMTRIB", inflows "ZL"), with the waterlevel-discharge table
// of each channel, the catchment share each channel carries and the delay
// buffers of the positions that feed them.
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "framework/modelobject.h"
#include "routing/abstractionelement.h"
#include "routing/channel.h"
#include "routing/datedtable.h"
#include "routing/reservoirelement.h"
#include "routing/riverflow.h"

class StateText;

// The area record shared by the routing model and all its descriptions,
// positions 0..zone count of the soil zone set.
struct SubbasinAreas {
    std::vector<float> areaShare;   // 0: basin area in km^2; p: area share of zone p
    std::vector<float> areaFactor;  // 1.0 until a description sets its own entry
};

// What the routing model hands a description at construction.
struct RoutingDescriptionSettings {
    std::string controlFile;
    int zoneCount = 0;
    float timeStep = 0;  // minutes
    double tgArea = 0;   // km^2
    double tgAreaFactor = 1;
    float xllcorner = 0;
    float yllcorner = 0;
    float cellsize = 0;
    float nodata_value = 0;
    int olCount = 0;
    int sumtribCount = 0;
    int memberCount = 0;
    int zlCount = 0;
    int alCount = 0;
    int spCount = 0;
    int subbasinCode = 0;
    SubbasinAreas* subbasinAreas = nullptr;
    int* zoneIndex = nullptr;  // code -> position, codes 0..maxZoneCode
    int tracerCount = 0;
    TracerRecord* tracerTable = nullptr;
    GridTableEntry* gridinfo = nullptr;
    ZoneRecord* zoneTable = nullptr;
    RowRange* rowRanges = nullptr;
    int maxZoneCode = 0;
    int ncols = 0;
    int nrows = 0;
    int lakeSwitch = 0;
    int readGrids = 0;
    std::string initialStateDirectory;
    std::string defaultOutputDirectory;
    // Sub-steps per time step, so that a description without channel rows
    // has its working series too.
    int subIntervals = 0;
};

// The waterlevel-discharge table of one channel row and the state of its
// sub-channels. Table arrays 1..n + 1, n = (int) intervals.
struct WqTable {
    std::vector<float> q;    // l/s/km^2
    std::vector<float> qmm;  // mm per time step
    std::vector<float> Q;    // m^3/s
    std::vector<float> v;    // m/s
    std::vector<float> vm;
    std::vector<float> vf;
    std::vector<float> t;   // travel time, h
    std::vector<float> rm;  // m
    std::vector<float> rf;
    std::vector<float> dm;
    std::vector<float> df;
    std::vector<int> delta;  // translation of one sub-channel, sub-steps
    std::vector<float> floodShare;
    float subChannels = 0;  // K, a whole number
    int maxDelta = 0;       // largest translation of the table
    int bufferLength = 0;   // K (S + maxDelta)
    // per sub-channel 1..K
    std::vector<int> lastWritten;
    std::vector<std::vector<float>> transit;  // [tracer][k]
    std::vector<float> qvzuq;
    std::vector<std::vector<float>> Qaus;  // [k 0..K+1][s 0..S+1]
    bool built = false;
};

class routingclass : public modelobject {
public:
    // The status receives 0 or the code raised while the description is
    // set up (103 for anything but a code).
    routingclass(int& status, std::ostream& stream, const RoutingDescriptionSettings& settings);

    virtual void SetExchangeRecords(double** records);
    virtual void SetRiverflowTable(RiverflowRecord* table, int number);
    virtual void FillRiverflowTable();
    // The largest of value, 0 and the buffer length of every channel row.
    virtual int MaxBufferLength(int value);
    // Table row (1..n + 1) of channel row r for x mm per time step.
    virtual int FindTableRow(int row, float x);
    // Row r: its code (tributary, first subbasin of a SUMTRIB, inflow
    // number), the member list of a SUMTRIB row (entry 0 the count), the
    // sub-steps, the observed-inflow mode, the ten channel values and the
    // table limits; builds the row's waterlevel-discharge table.
    virtual void SetChannelParams(int row, int code, const int* members, int subIntervals,
                                  int observedInflowMode, float kMain, float kFlood,
                                  float widthMain, float widthFlood, float depth, float manningMain,
                                  float manningFlood, float slope, float length, float area,
                                  float qMin, float qMax, float intervals);
    virtual void CheckAreas();
    virtual void WriteWqTables();
    virtual void ManningVelocity(float discharge, float width, float& depth, float& radius,
                                 float& velocity, float manning, float sqrtSlopeValue,
                                 float tolerance, int maxIterations);
    virtual void LinkFlowArrays(float** flowArray, float*** substepFlowArray,
                                float*** delayBufferArray, float** observedRingRows,
                                int* observedColumns);
    virtual void InitDelayBuffers();
    virtual void SetExchangeBuffers(float** subbasinExchangeArray, float** reservoirExchangeArray);
    virtual double M3sToMm(double q, double area, double minutes);
    virtual double MmToM3s(double x, double area, double minutes);
    // The largest of entries 1..S of a series (entry 1 when S is below 2).
    virtual float MaxSubstepInflow(const float* series);
    // The abstractions of the last step, mm per step.
    virtual double GetAbstractionTotal() { return abstractionTotal; }

    // Inflow of channel row `row` with its number: mode 1 a constant
    // discharge `value` (m^3/s), 3 fed by the internal abstraction of the
    // same number, 4 read from the dated table `fileName` from its line
    // `startRow` (header lines counted) on, the discharge in column
    // `startColumn` (the date fields being columns 1 to 4). An external
    // table is positioned on the row of the start date; its codes: 37 the
    // file cannot be opened, 38 it ends before the start row, holds no row
    // of the start date from there on, or has too few value columns.
    virtual void SetInflowMode(int row, int number, int mode, const std::string& fileName,
                               int64_t startRow, float value, int startColumn, int64_t year,
                               int64_t month, int64_t day, int64_t hour);
    // Puts the discharge of every external inflow for the step of the given
    // date into `flowArray` (mm per step over the inflow's catchment) and
    // moves its table on by one row. 35 when a table has no row left, 36
    // when the row's date is not the step's.
    virtual void ReadExternalInflows(float** flowArray, int64_t year, int64_t month, int64_t day,
                                     int64_t hour);
    // Routes one time step: the local runoff of the subbasin and the inflow
    // of every channel row through its cascade of sub-channels (translation,
    // then the two linear storages) into the routed outflow, left in the
    // shared arrays at the subbasin's position. A month below 1 marks a
    // warm-up pass.
    virtual void RouteTimeStep(int64_t year, int64_t month, int64_t day, int64_t hour);
    void FreeMemory() override;

    // Abstraction `number` (entry `index` of the description, counted over
    // all kinds from 1) with the text of its entry; the start date
    // positions a "from_file" input table.
    virtual void SetAblaufModus(int index, int number, const std::string& entryText, int64_t year,
                                int64_t month, int64_t day, int64_t hour);
    // Reservoir `number` (entry `index`) with the text of its entry.
    virtual void SetSpeicherParams(int index, int number, const std::string& entryText);
    // The release tables of the reservoirs with their first outflow, and
    // the rule sections of the abstractions.
    virtual void ReadReservoirRules(std::FILE* controlFile);
    virtual void ReadAbstractionRules(std::FILE* controlFile);
    // After the area check: the conversion area of the abstractions.
    virtual void SetElementAreas();
    // Creates the output tables of the abstractions and reservoirs.
    virtual void CreateElementOutputs();
    // Appends the buffered rows of every abstraction, then every reservoir.
    virtual void FlushElementOutputs();
    // The description's block of the storage content file: appended to
    // `text`, and read from `in` (71 naming the position of a mismatch or
    // of a value that cannot be read; `name` is the file in messages).
    virtual void WriteState(std::string& text);
    virtual void ReadState(StateText& in, const std::string& name);
    // The area the abstractions and reservoirs convert with, km^2.
    double ConversionArea() const { return static_cast<double>(tgArea) / tgAreaFactor; }

    // Inflow modes.
    static constexpr int kInflowConstant = 1;
    static constexpr int kInflowIntern = 3;
    static constexpr int kInflowExtern = 4;

    // Number of channel rows N.
    int RowCount() const { return olCount + sumtribCount + zlCount; }
    bool IsSumtribRow(int r) const { return r > olCount && r <= olCount + sumtribCount; }
    bool IsInflowRow(int r) const { return r > olCount + sumtribCount && r <= RowCount(); }
    // Flow position of the code a row names: a subbasin's zone position, an
    // inflow's zoneCount + number; 0 when the code names none.
    int PositionOfRow(int r) const;
    int PositionOfCode(int code) const;
    // Length of one sub-channel's segment of row r's delay buffer.
    int SegmentLength(int r) const { return subIntervals + wqtab[r].maxDelta; }

    // --- the description ---
    int subbasinCode = 0;
    float tgArea = 0;
    float tgAreaFactor = 1;
    float timeStep = 0;
    int olCount = 0;
    int sumtribCount = 0;
    int memberCount = 0;
    int zlCount = 0;
    int alCount = 0;
    int spCount = 0;
    int subIntervals = 0;
    int observedInflowMode = 0;
    int lakeSwitch = 0;
    int readGrids = 0;
    int tracerCount = 0;
    TracerRecord* tracerTable = nullptr;
    SubbasinAreas* subbasinAreas = nullptr;

    // --- per channel row 0..N ---
    std::vector<int> rowCode;
    std::vector<std::vector<int>> memberList;  // SUMTRIB rows: entry 0 the count
    std::vector<float> rowShare;               // N + 1 + memberCount entries
    std::vector<float> mainRecession;
    std::vector<float> floodRecession;
    std::vector<float> mainWidth;
    std::vector<float> floodWidth;
    std::vector<float> mainManning;
    std::vector<float> floodManning;
    std::vector<float> bankfullDepth;
    std::vector<float> sqrtSlope;
    std::vector<float> channelLength;
    std::vector<float> channelArea;
    std::vector<float> logStep;
    std::vector<float> qMin;
    std::vector<float> qMax;
    std::vector<float> intervals;
    std::vector<WqTable> wqtab;

    // --- inflows, ordinal 1..zlCount (filled when the inflows are set up) ---
    std::vector<TimeSeriesReader> zlReader;
    std::vector<int> zlNumber;
    std::vector<int> zlMode;
    std::vector<std::vector<float>> zlValue;  // [tracer][i]
    std::vector<int> zlColumn;

    // --- work series of a step, [tracer][sub-step 0..S] ---
    std::vector<std::vector<float>> inflowSeries;
    std::vector<std::vector<float>> outflowSeries;
    std::vector<float> elementRecord;  // per tracer
    std::vector<float> fillValues;
    float availableAmount = 0;
    double abstractionTotal = 0;

    // --- abstractions and reservoirs, 1..alCount and 1..spCount ---
    std::vector<AL_class> abstractions;
    std::vector<int> alNumber;
    std::vector<SP_class> reservoirs;
    LakeGrids lakeGrids;  // with the lake switch on
    // The routed outflow of the last call in m^3/s, which the internal
    // abstractions feeding this description read for their cap.
    double routedOutflowM3s = 0;

    // --- shared arrays of the routing model ---
    float** flow = nullptr;           // [tracer][position]
    float*** substepFlow = nullptr;   // [tracer][sub-step][position]
    float*** delayBuffers = nullptr;  // [tracer][position] -> entries 1..
    float** observedRing = nullptr;   // rows 0..20, columns 1..
    int* observedColumn = nullptr;    // per position, 0 = none
    float** subbasinExchange = nullptr;
    float** reservoirExchange = nullptr;
    RiverflowRecord* riverflowTable = nullptr;
    int riverflowNumber = 0;
    double** exchangeRecords = nullptr;

private:
    void Construct(const RoutingDescriptionSettings& s);
    void FindLakeGrids();
    // Steps of RouteTimeStep for channel row r fed from position p.
    void WithdrawRiverflow(int r);
    double AverageSummedTributaries(int r, int p);
    void FillInflowSeries(int p);
    void RouteThroughSubChannels(int r, int p);
    void AddRowOutflow(int r, double weightSum);
    void RouteAbstractions(int64_t year, int64_t month, int64_t day, int64_t hour);
    void RouteReservoirs(int64_t year, int64_t month, int64_t day, int64_t hour);
    // The blocks of the state in file order: the position of a delay
    // buffer, its length, the row whose sub-channels follow, and whether the
    // position is an inflow's.
    void ForEachStateBlock(
        const std::function<void(int position, int length, int row, bool inflow)>& block);
    void WriteBufferLines(std::string& text, int p, int length, const char* label);
    void WriteSubChannelLines(std::string& text, int r, int label);
    void ReadBufferLines(StateText& in, const std::string& name, int p, int length, int& position);
    void ReadSubChannelLines(StateText& in, const std::string& name, int r, int& position);
    // Raises 17 for a row that is no inflow row.
    int InflowOrdinal(int row);
    void BuildTable(int r);
    // Refuses a row that names a position an earlier row of the
    // description already takes.
    void CheckRowPositions(int r);
    // Allocates and fills the delay buffers of position p for row r.
    void AllocateDelayBuffers(int r, int p, int code, bool observedFill);
    void FillRiverflowRecord(int r, int p);
    void ReleaseDelayBuffers();
    // Positions whose delay buffers this description allocated, with the
    // storage behind the pointers it put into the shared array.
    struct OwnedBuffer {
        int position = 0;
        std::vector<std::vector<float>> series;  // [tracer]
    };
    std::vector<OwnedBuffer> ownedBuffers;
    bool released = false;
};
