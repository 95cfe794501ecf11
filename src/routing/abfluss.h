#pragma once
// The routing model: reads "[routing_model]" with its list of routing
// descriptions, routes the runoff of the soil model's subbasins through
// them in control-file order in every time step, compares the routed
// discharges with observed ones and writes the routed-discharge table with
// its goodness-of-fit tables at the end of the run.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/statistics.h"
#include "framework/teilmod.h"
#include "routing/datedtable.h"
#include "routing/riverflow.h"
#include "routing/routingdesc.h"

// Where the tributaries of the basin flow, by zone position.
struct TributaryTopology {
    // Entries 1..: the positions of the tributaries in the order read,
    // ended by the first entry below 1.
    std::vector<int> tributaryList;
    std::vector<int> downstreamPosition;  // the subbasin a position flows into, 0 none
    std::vector<int> routingNumber;       // the description routing a position, 0 none
};

class abflussmodellklasse : public teilmodellklasse {
public:
    // Codes in the status: those of the section and of the descriptions;
    // 43 when routing is switched on and `settings.runoffArray` is none (the
    // soil model hands out no runoff).
    abflussmodellklasse(int& status, std::ostream& stream, const SubmodelSettings& settings);
    ~abflussmodellklasse() override;

    // The soil model's runoff array (see bodenmodellklasse::GetRunoffArray);
    // 43 when there is none.
    virtual void SetDischargeInput(float** runoff);
    // Binds the discharge arrays to the descriptions, pairs the internal
    // inflows with the internal abstractions (300 to 303), sets the delay
    // buffers and routes the runoff of the soil model's set-up through the
    // network until the channels are filled.
    virtual void InitRouting();
    // A table of one record per position, or none.
    virtual void SetRiverflowTable(RiverflowRecord* table);
    // Reads the routing part of the storage content file `fileName` under
    // "InitialStateDirectory" unless readCode is 0, 2 or 4 (61 the file
    // cannot be opened, 71 its content does not fit the descriptions).
    // Keeps the name for the end of the run.
    virtual void ReadStorageContent(const std::string* fileName, int readCode);
    // Writes the routing part anew under "DefaultOutputDirectory"; a file
    // that cannot be written leaves 61 in releaseError.
    virtual void WriteStorageContent();
    // The path of the storage content file under a directory.
    std::string StoragePath(const std::string& directory) const;
    // The lake switch and the grid switch of "[lake_model]", when a lake
    // grid exists.
    virtual void InitLakeModel(const std::string& section);
    // Number of places at which pattern starts in text, overlapping ones
    // included.
    virtual int CountOccurrences(const std::string& text, const std::string& pattern);
    // The routing model routes water only: refuses a tracer count above 0.
    void InitTracers(int& status, int count, TracerRecord* table, StatisticDescriptor* descriptors,
                     int descriptorCount) override;
    void RunTimeStep(int64_t hour, int64_t day, int64_t month, int64_t year) override;
    void FlushStatistics() override;
    void FreeMemory() override;

    // Accessors for a coupling; none or nothing while the switch is 0.
    virtual float** GetSubbasinExchange();
    virtual float** GetReservoirExchange();
    virtual TributaryTopology* GetTopology();
    virtual SubbasinAreas* GetSubbasinAreas();
    virtual void SetOutputUnit(int unit);

    // Ring row of the step's own observation; row j holds the observation
    // j - 10 steps from it.
    static constexpr int kOwnStepRow = 10;
    static constexpr int kRingRows = 21;
    // A ring entry without an observation (before the start of the file,
    // after its end, or the row of a step the file does not reach).
    static constexpr float kNoObservation = kNoColumnValue;

    // --- "[routing_model]" ---
    float minSpecificDischarge = 0;  // l/s/km^2
    float maxSpecificDischarge = 0;
    float tableIntervals = 0;
    int subIntervals = 0;
    std::string statisticsFile;
    int statisticsCode = 0;
    std::string observedFile;
    int columnDescriptorCount = 0;
    std::vector<int> observedColumn;  // per position, 0 = no observed column
    int rsquareOffset = 0;
    int rsquareStepCount = 0;
    int observedInflowMode = 0;
    int lakeSwitch = 0;
    int readGrids = 0;
    int outputUnit = 0;  // 0 mm per step, 1 m^3/s

    // Element totals of the list.
    int routingCount = 0;
    int olTotal = 0;
    int sumtribTotal = 0;
    int memberTotal = 0;
    int zlTotal = 0;
    int alTotal = 0;
    int spTotal = 0;

    std::vector<std::unique_ptr<routingclass>> routings;  // in control-file order
    TributaryTopology topology;
    SubbasinAreas subbasinAreas;
    ModelDate runStart;

    // --- discharges, [tracer][position 0..zoneCount + zlTotal] ---
    float** runoffInput = nullptr;  // the soil model's, [tracer][zone position]
    float** flow = nullptr;
    float*** substepFlow = nullptr;  // [tracer][sub-step 0..S][position]
    float*** delayBuffers = nullptr;
    float** subbasinExchange = nullptr;  // [tracer][0..zoneCount]
    float** reservoirExchange = nullptr;
    RiverflowRecord* riverflowTable = nullptr;

    // --- observed discharges ---
    bool observedOpened = false;
    TimeSeriesReader observedReader;
    int observedColumnCount = 0;
    // Ring rows at the top that lie beyond the end of the file.
    int observedEndCount = 0;
    int64_t observedDate[4] = {0, 0, 0, 0};  // year, month, day, hour of the reader's row
    float** observedRing = nullptr;          // rows 0..20, columns 1..observedColumnCount

    // Goodness-of-fit sums per ring row 0..20: kFitSums per position
    // 0..zoneCount (routing/goodnessoffit.h).
    std::vector<std::vector<double>> rsquareLinear;
    std::vector<std::vector<double>> rsquareLog;

    std::unique_ptr<routstatistic> routedStatistics;
    std::string storageFileName;

private:
    void Construct(const SubmodelSettings& s);
    void ReadSectionValues();
    void ReadColumnDescriptors();
    void CountDescriptions(std::vector<std::string>& lines);
    void PrintSummary();
    void BuildDescriptions(const std::vector<std::string>& lines);
    void BuildDescription(const std::string& text, int number);
    void CreateRoutedStatistics();
    void ReadOutputUnit();
    void CreateDischargeArrays();
    void OpenObservedDischarges();
    void FillRingRow(int row);
    void AdvanceObservedRing();
    void PairInternalElements();
    void CheckElementOutputNames();
    int WarmUpPasses();
    void CopyFlowToSubsteps();
    void AddGoodnessOfFit();
    void AddRoutedDischarges(int64_t year, int64_t month, int64_t day, int64_t hour);
    int PositionOfCode(int code) const;
    int PositionCount() const { return zoneCount + zlTotal + 1; }

    // Storage behind the pointer arrays above.
    std::vector<float> flowData;
    std::vector<float*> flowRows;
    std::vector<float> substepData;
    std::vector<float*> substepRows;
    std::vector<float**> substepTracers;
    std::vector<float*> bufferPointers;
    std::vector<float**> bufferRows;
    std::vector<float> exchangeData;
    std::vector<float*> exchangeRows;
    std::vector<std::vector<float>> ringData;
    std::vector<float*> ringRows;
    std::vector<float> warmUpSaved;
    std::vector<int> inflowUsedBy;  // per inflow number: the description naming it
    bool released = false;
};
