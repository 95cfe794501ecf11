#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/modelobject.h"
#include "framework/settings.h"
#include "framework/statistics.h"
#include "framework/zoneruns.h"
#include "meteo/idw.h"
#include "meteo/meshes.h"
#include "meteo/metfiles.h"
#include "meteo/methods.h"
#include "meteo/recordorder.h"
#include "meteo/splines.h"

// What every cell of one interpolation step shares (interpolate.cpp).
struct InterpolationPlan;

// One meteorological variable: its section, its input files (station
// files, a regression file or a grid list), the result grid into which each
// step's value is interpolated and the statistics table of that grid. The
// dates of its records drive the time loop.
class meteointerpol : public modelobject {
public:
    // Raises the code of a failure itself (after storing it in the status);
    // a failed variable leaves nothing registered in the grid table.
    meteointerpol(int& status, std::ostream& stream, StatisticDescriptor* descriptors,
                  int descriptorCount, const std::string& name, const ModelSettings& settings,
                  GridTableEntry* gridinfo, int resultPosition);
    ~meteointerpol() override;
    meteointerpol(const meteointerpol&) = delete;
    meteointerpol& operator=(const meteointerpol&) = delete;

    void FreeMemory() override;
    virtual void SetVerbose(int flag);
    virtual void SetHourShift(float hours);
    virtual void GetCurrentDate(int64_t& hour, int64_t& day, int64_t& month, int64_t& year);
    virtual void InterpolateStep(int64_t hour, int64_t day, int64_t month, int64_t year);
    virtual void ReadNextRecord();
    virtual int IsFinished();
    virtual void StopAtCurrentDate();
    virtual void FlushStatistics();
    virtual void FillStationBuffer(int file);
    virtual void FillRegressionBuffer(int set);
    virtual void NextStationRecord(int file);
    virtual void NextGridListEntry();
    virtual void NextRegressionRecord(int set);
    virtual void ReadControlSection();
    virtual void ReadStationHeader(int file);
    virtual void SeekStationStartDate(int file);
    virtual void SeekGridListStartDate();
    virtual void SeekRegressionStartDate(int set);
    virtual void FitElevationRegression(int file);
    virtual void WriteResultGrid();
    // Takes the date of the next record of `file` (line or, in a binary
    // file, record `line`): code 52 when it is not later than the record
    // before it, one warning per file at its first gap.
    void CheckRecordOrder(RecordSequence& sequence, const ModelDate& date, const std::string& file,
                          int64_t line, bool binary);

    // --- interpolation onto the grid (interpolate.cpp) ---
    // Construction: the rotated cell and station coordinates of the
    // anisotropy and the weighting of the inverse distance.
    virtual void CreateRotatedCoordinateGrids();
    virtual void PrepareAnisotropy();
    virtual float ScenarioValue(int row, int column, double x, double y);
    virtual float InverseDistance(int file, double* work, double x, double y);
    virtual float InverseDistanceAnisotropic(int file, double* work, double xr, double yr);
    virtual float NearestStation(int file, double* work, double x, double y);
    virtual float RegressionValue(int row, int column, double x, double y, double z);
    // The variable's value at one place (work: stationCount[0] + 1 doubles);
    // the missing marker when there is none.
    float InterpolateAtPoint(double* work, float x, float y, float altitude);
    void GetRegressionParameters(int set, float* bandLimit1, float* bandLimit2, float* a, float* b);
    void SetRegressionParameters(int set, const float* a, const float* b, float bandLimit2);

    int idwWeightCode = 0;
    IdwParameters idwParameters;
    std::vector<double> stationXRot[2];  // per station file, 1..N
    std::vector<double> stationYRot[2];
    float** coordX = nullptr;  // the unrotated cell coordinates "CoordX", "CoordY"
    float** coordY = nullptr;
    ValidStations validStations;        // the valid stations of the step
    std::vector<RowWorkspace> rowWork;  // one per thread of the row loop
    // The zone runs of the rows, found once when the variable is built (only
    // for a statistics table that writes), and per row the zone sums of its
    // runs, gathered by the row loop from the row's first run on and added
    // up in row order after it.
    ZoneRunTable zoneRuns;
    std::vector<std::vector<ZoneRun>> rowZoneRuns;  // room made at set-up
    std::vector<ZoneSums> zoneTotals;
    // The inverse-distance weights of every station at every cell of the row
    // ranges (row r from idwWeightOffset[r], station-major), kept where the
    // weight needs a power function and memory allows.
    std::vector<double> idwWeightTable;
    std::vector<std::size_t> idwWeightOffset;
    bool interpolatedOnce = false;

    // --- station meshes and the regression fitted per step (meshint.cpp) ---
    // Construction: the direction of the mesh (methods 5 to 8), the mean
    // station spacing (every station method), the corner stations of every
    // cell (methods 5 and 6) or the spline mesh (methods 7 and 8).
    virtual void ComputeStationSpacing();
    virtual void BuildSplineMesh(int file);
    virtual void ChooseLookupStations(int fileCount);
    virtual void DetectMeshOrientation();
    virtual int FindStationInBox(double x, double y, double dxMin, double dxMax, double dyMin,
                                 double dyMax);
    virtual int AnyFlagSet(const int* flags, int n);
    // Bilinear value of station file `file` at cell (row, column) with the
    // rotated coordinates (x, y); the inverse distance value where the
    // mesh gives none. work: stationCount[0] + 1 doubles.
    virtual float BilinearValue(int file, int row, int column, double* work, double x, double y);
    virtual double Determinant3(const double* c1, const double* c2, const double* c3);

    double meshSpacingX = -9999;
    double meshSpacingY = -9999;
    double meshTolerance = 0.25;
    // Per station file the corners of every cell, cell (r, c) at
    // r * (ncols + 1) + c; all 0 outside the basin.
    std::vector<LookupCorners> lookupStations[2];
    int64_t meshRows = 0;
    int64_t meshColumns = 0;
    float** meshStation = nullptr;  // rows 1..meshRows, columns 1..meshColumns
    float** meshX = nullptr;
    float** meshY = nullptr;
    float** meshValues = nullptr;
    float** meshWork = nullptr;
    float** secondSplineGrid = nullptr;  // method 8: the spline of the second file
    std::unique_ptr<TSplines> splines;

    // --- the section ---
    InterpolationMethod method{};
    int stationFileCount = 1;
    std::string stationFileName[2];
    int additionalColumns[2] = {0, 0};
    std::string regressionFileName[2];  // position 1 used
    float lowerInversion = 0;
    float upperInversion = 0;
    float tolerance = 0;
    int overlap = 0;
    float clusterRange = 0;
    std::string resultGridName;
    int resultWriteCode = 0;
    float scalingFactor = 1;
    std::string statisticsFileName;
    int statisticsCode = 0;
    float nodataValue = 0;
    float idwWeight = 0;
    float idwFraction = 0;
    float maxDistance = 0;
    float anisotropySlope = 0;  // radians once constructed
    float anisotropyRatio = 1;
    float lowerLimit = 0;
    float lowerReplacement = 0;
    float upperLimit = 0;
    float upperReplacement = 0;
    int scenarioUse = 0;
    ScenarioMethod scenarioMethod = ScenarioMethod::factorTable;
    int scenarioCount = 0;
    float** scenarioTable = nullptr;  // rows 1..scenarioCount, columns 1..15
    std::string scenarioGridNames[13];

    // --- run time ---
    int resultGridPosition = 0;
    float** resultGrid = nullptr;
    std::unique_ptr<zonalstatistic> statistics;
    float** scenarioGrid = nullptr;
    int scenarioGridPosition = 0;
    int scenarioMonth = 0;
    int verbose = 0;
    float** elevationGrid = nullptr;
    float** zoneGrid = nullptr;
    float** cellX = nullptr;
    float** cellY = nullptr;
    int rotXPosition = -1;
    int rotYPosition = -1;
    int16_t finished = 0;
    StatisticDescriptor* statisticDescriptors = nullptr;
    int statisticDescriptorCount = 0;

    // per station file (positions 1..stationCount[j] of the arrays)
    int stationCount[2] = {0, 0};
    std::vector<double> stationAltitude[2];
    std::vector<double> stationX[2];
    std::vector<double> stationY[2];
    std::vector<double> stationValue[2];
    std::vector<double> stationWork[2];
    ModelDate fileDate[2];
    int64_t fileOffset[2] = {0, 0};
    int64_t fileLine[2] = {0, 0};                // line number before fileOffset
    LineReader fileHandle;                       // the grid list, open between steps
    std::vector<StationRecord> recordBuffer[2];  // records 1..bufferCapacity[j]
    int bufferCapacity[2] = {0, 0};
    int nextRecord[2] = {0, 0};
    int allEqual[2] = {0, 0};
    // The end of the data of each file by itself, so that one file of a
    // pair cannot stop the other.
    int fileEnded[2] = {0, 0};
    // The order of the records taken from each station file (or grid list)
    // and from the regression file.
    RecordSequence recordOrder[2];
    RecordSequence regressionOrder;

    // the regression set (a variable holds exactly one)
    int regressionTextMode = 0;
    int64_t regressionOffset = 0;
    int64_t regressionLine = 0;                      // line number before regressionOffset
    std::vector<RegressionRecord> regressionBuffer;  // records 1..regressionCapacity
    int regressionCapacity = 0;
    int regressionNext = 0;
    int regressionEnded = 0;
    ModelDate regressionDate;             // date of the current regression record
    float regressionA[4] = {0, 0, 0, 0};  // 1..3: a1, a2, a3
    float regressionB[4] = {0, 0, 0, 0};  // 1..3: b1, b2, b3
    float h1 = 0;
    float h2 = 0;
    float c0 = 0;
    float cx = 0;
    float cy = 0;

    std::string gridFileName;
    std::string description;

private:
    void Construct(const std::string& name, const ModelSettings& settings, GridTableEntry* table);
    // The steps of the construction, in their order.
    void TakeSettings(const std::string& name, const ModelSettings& settings,
                      GridTableEntry* table);
    void FindCellGrids();
    void RegisterResultGrid();
    void CreateStatistics();
    // The zone runs and their sums, when the statistics table writes.
    void PrepareZoneRuns();
    void OpenInputFiles();
    // The parts of the section, in their order (ReadControlSection).
    void ReadStationFileNames(std::FILE* f, std::string& line);
    void ReadRegressionSource(std::FILE* f, std::string& line);
    void ReadResultSettings(std::FILE* f, std::string& line);
    void ReadScenario(std::FILE* f, std::string& line);
    void BuildDescription();
    void CheckSameStations();
    void UseRegressionRecord(const RegressionRecord& r);
    // Makes the values of a record of station file j current, the start
    // record as every later one.
    void TakeStationValues(int j, const StationRecord& r);
    void ReadScenarioGrid(int month);
    // Releases everything allocated; `flush` writes the statistics buffer.
    void ReleaseAll(bool flush);
    void ReleaseGrid(float**& grid, int& position);
    // Steps of InterpolateStep after the date check and the progress line.
    void InterpolateOntoGrid(int64_t hour, int64_t day, int64_t month, int64_t year);
    // Its steps, in their order.
    void PrepareScenario(InterpolationPlan& plan, int64_t day, int64_t month);
    void PrepareStepGrids();
    void PlanStep(InterpolationPlan& plan);
    void SizeRowWork();
    void InterpolateRows(const InterpolationPlan& plan);
    void AddZoneSums();
    void InterpolateRow(int row, RowWorkspace& work, const InterpolationPlan& plan);
    void GatherRowSums(int row);
    // Releases the work arrays of the interpolation (part of FreeMemory).
    void ReleaseInterpolationWork();
    // Builds idwWeightTable once, when it is worth keeping and fits.
    void PrepareWeightTable(const StationView& stations, double ratio);
    void UpdateScenarioDay(int64_t day, int64_t month);
    void FindUnrotatedCoordinates();
    MeshSteps Steps() const;
    MeshStations RotatedStations(int file) const;
    // Fills the spline grids of methods 7 and 8 for the current record.
    void ComputeSplineGrids();
    void ReleaseMeshes();
};
