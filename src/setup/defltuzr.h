#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "framework/modelobject.h"
#include "framework/settings.h"
#include "framework/statistics.h"
#include "framework/strhelp.h"
#include "parameters/vegetation.h"
#include "setup/coupling.h"
#include "setup/irrigation.h"
#include "setup/regions.h"
#include "setup/stdgrids.h"
#include "setup/vegetationgrids.h"
#include "setup/zones.h"

// Limits of the control-file preprocessing.
constexpr int kMaxSymbols = 1000;
constexpr std::size_t kMaxSymbolText = 299;     // name or value of a symbol
constexpr std::size_t kMaxCompiledLine = 1200;  // a line after substitution
constexpr int kMaxSubstitutionsPerLine = 1000;  // stops self-referencing symbols
constexpr std::size_t kMaxMeteoName = 200;
// Every meteorological variable takes a position of the grid table besides
// the zone grid and the elevation model.
constexpr int kMaxMeteoVariables = gridmaxanzahl - 3;

// The set-up object: preprocesses the control file and reads everything of
// it that belongs to no single model object, in set-up steps driven by the
// application (InitStep), then hands the results over (GetInitResults).
class defaultini : public modelobject {
public:
    defaultini(int& status, std::ostream& stream, const std::string& controlFileName,
               int modelVariant, GridTableEntry* gridinfo);
    // Performs the whole set-up in one call and fills `results` as
    // GetInitResults would; failures go to the status.
    defaultini(int& status, std::ostream& stream, const std::string& controlFileName,
               int modelVariant, GridTableEntry* gridinfo, ModelSettings& results);

    // Performs set-up step `setupStep` and advances it; the call that finds
    // the step at 23 or more finishes the set-up and sets `complete`.
    // Returns 0.
    int InitStep(bool& complete);
    // Hands over the settings; called once, after completion.
    void GetInitResults(ModelSettings& out);

    // Releases each buffer from alloc_buffer that is present.
    virtual void FreeBuffers(char* b1 = nullptr, char* b2 = nullptr, char* b3 = nullptr,
                             char* b4 = nullptr, char* b5 = nullptr, char* b6 = nullptr);
    // Writes the compiled control file (controlFileName + ".$$$") and gives
    // its name in compiledFileName.
    virtual void CompileSymbols(const std::string& controlFileName, std::string& compiledFileName);
    // Reads the general sections from the named file; sets the ASCII switch
    // and the two directories of the object.
    virtual void ReadBasicParameters(const std::string& controlFileName, int& outputInterval,
                                     int& verbose, int& outputUnit, float& minToIntEnd,
                                     int& meteoCount, float& latitude, float& longitude,
                                     float& referenceMeridian, float& timeShift,
                                     std::vector<std::string>& meteoNames, int& outputListCount,
                                     std::vector<int>& outputList);
    // One line (with a blank in front) or one symbol value: comment cut,
    // symbols replaced (the first `symbolCount` of the lists, first
    // definition wins), "//" removed, in place.
    virtual std::string& SubstituteSymbols(std::string& text, long lineNumber,
                                           const std::vector<std::string>& symbolNames,
                                           const std::vector<std::string>& symbolValues,
                                           int symbolCount);
    [[noreturn]] virtual void IrrigationSyntaxError(int irrigationType);
    virtual void WriteVariableGrids(int64_t hour, int64_t day, int64_t month, int64_t year);
    virtual void ReadMultilayerLanduseTable(int modelVariant);
    virtual void ReadLanduseTable(int modelVariant);
    virtual void ReadSoilTable(int modelVariant);
    virtual void ReadRadiationCorrectionSwitch();
    // "[model_time]" from the open control file into the start and end dates.
    virtual void ReadModelTime();
    virtual void ReadStandardGrids();
    virtual void ReadIrrigationTable(int modelVariant);
    virtual void ReadFirstGrid(int& ncols, int& nrows, float& xllcorner, float& yllcorner,
                               float& cellsize, float& nodata_value);
    virtual void RankZones(GridTableEntry* table, float** weights, int ncols, int nrows,
                           float nodata_value);
    virtual void CheckLanduseCodes(int position);
    virtual void CheckSoilCodes(int position);
    virtual void CheckIrrigationCodes(int position);
    virtual void UpdatePeriodicGrids(int64_t hour, int64_t day, int64_t month, int64_t year);
    virtual void ReadVariableGrids();
    virtual void CreateSoilParameterGrids();
    virtual void FillFromNeighbours(int row, int column, float** grid);
    virtual void CalcSlopeAspect();
    virtual void CheckGlacierZones();
    virtual void CreateRegionGrids();
    virtual void CalcRegionWeights();
    virtual void RankRegions(int position);
    virtual void CheckCellSizes();
    virtual void CreateCoordinateGrids();
    virtual float GetMaxElevation();
    virtual float GetGridMaximum(int position);
    virtual void UpdateLanduseParametersTheta(int64_t hour, int64_t day, int64_t month,
                                              int64_t year, int stepMinutes);
    // One step of the vegetation parameters; the soil model's grids (none
    // while it is off) are rescaled in place when the root depth changes.
    virtual void UpdateLanduseParameters(int64_t hour, int64_t day, int64_t month, int64_t year,
                                         int stepMinutes, const RootZoneGrids& soilGrids);
    virtual void CreateLanduseLayerGrids();
    virtual void InitLanduseParameterGrids(int layerCount);
    // Looks up the grids of other objects that the vegetation update reads
    // ("temperature" for the dynamic phenology, code 33 when it is missing;
    // "soil_storage", "MeanThetaInRootZone" and "MPIRegions" when present).
    // Called once every object is built, before the first step.
    virtual void FindVegetationInputs();
    virtual bool IsCouplingActive();
    virtual void ReadExternalCoupling();
    virtual void ReadExternalGrids(int64_t year, int64_t month, int64_t day, int64_t hour);
    virtual std::string GetSemaphoreFile();
    virtual std::string GetSemaphoreOutFile();
    virtual std::string GetSemaphoreContent();
    virtual int64_t GetWaitInterval();
    virtual char GetCouplingMode();
    virtual void ResolveExternalNames(StatisticDescriptor* descriptors, int descriptorCount);
    virtual void AccumulateExternalOutput();
    virtual void WriteExternalOutput(int64_t day, int64_t month, int64_t year, bool endOfDay,
                                     bool endOfMonth, bool endOfYear);
    virtual bool IsGroundwaterTableExternal();
    virtual int GetExternalTimeStep();

    void FreeMemory() override;

    int modelVariant = 0;
    int setupStep = 0;
    std::string compiledName;
    // The values of the general sections, as handed over; separate from the
    // base-class members of the same meaning.
    ModelSettings settings;
    int setupGridCount = 0;
    float** zoneGrid = nullptr;
    float** elevationGrid = nullptr;
    float** soilStorageGrid = nullptr;
    float maxElevation = 0;
    int landuseLayerCount = 0;
    // Position 0: the "landuse" data; 1..landuseLayerCount: the layer grids.
    // Empty until set-up step 13.
    std::vector<float**> landuseLayerGrids;
    int irrigationSwitch = 0;
    // Positions 0..n of irrigationEntries (position 0 holds n in its code)
    // while irrigation is read; none otherwise.
    IrrigationTableEntry* irrigationTable = nullptr;
    std::vector<IrrigationTableEntry> irrigationEntries;
    int radiationCorrectionSwitch = 0;

    // --- external coupling ("[ExternalCoupling]") ---
    int couplingMode = 0;  // 0 no coupling; active when 1
    std::string semaphoreFile;
    int64_t waitInterval = 0;
    char exchangeMode = 0;     // 'I', 'H', 'D', 'M' or 'Y'
    int externalTimeStep = 0;  // minutes
    std::vector<ExternalReadGrid> externalReadGrids;
    std::vector<ExternalWriteGrid> externalWriteGrids;
    std::vector<ExternalStatEntry> externalStats;
    std::string semaphoreOutFile;
    std::string semaphoreContent;
    int exchangeStepCount = 0;  // steps accumulated since the last output
    StatisticDescriptor* couplingDescriptors = nullptr;
    int couplingDescriptorCount = 0;

    // Standard and variable grids.
    int variableGridCount = 0;
    int firstVariableGrid = 0;
    std::vector<int> variableGridReadFlags;        // positions 1..variableGridCount
    std::vector<PeriodicGridState> periodicGrids;  // per grid-table position
    // The grids derived or adopted from the zone grid and the elevation model.
    DerivedGridPositions derivedGrids;
    // The regression regions: the region and weight grids of levels 1 to 3,
    // the transition distance of "[region_transition_distance]" (map units)
    // and the number of shares CreateMPIRegions splits the basin into.
    RegionGridSet regionGrids;
    double transitionDistance = 0;
    int mpiRegionCount = 1;

    // Registers "MPIRegions", "MPIHelper" and "MPIHalo" and splits the basin
    // cells into mpiRegionCount shares; no run calls it.
    void CreateMPIRegions();

    // Releases the multilayer land-use, land-use and soil tables.
    void FreeTables();

    // Vegetation parameter grids and their daily update.
    // One day d of the dynamic phenology for every basin cell and layer, with
    // the root-zone water content as stress (none: no stress).
    void CalcPhenology(int day, int layerCount, float** stress);
    bool vegetationInputsFound = false;  // FindVegetationInputs has run
    bool anyDynamicPhenology = false;    // some land use of method 3 to 6
    bool anyStartTimeMethod = false;     // some land use of method 5 or 6
    int maxJulDaysCount = 0;
    int movingWindowDays = 0;  // daily means in the seven-day mean, 1..7
    VegetationGrids vegetation;
    // Soil parameter grids, given or derived (0 while there is none).
    int availableSoilMoisturePosition = 0;
    int hydraulicConductivityPosition = 0;
    int fillablePorosityPosition = 0;

protected:
    // Reads the file name of a grid section into a grid-table position.
    void ReadGridNameSection(const std::string& section, int position);
    // Registers a new grid of the model geometry at the first free position
    // and counts it; a full table prints tableFullMessage and raises 12.
    int RegisterSetupGrid(const std::string& internalName, const std::string& fileName,
                          const char* tableFullMessage);
    // Writes a grid once through the ones digit of its write code.
    void WriteSetupGridOnce(int position);
    // Checks and renumbers a code grid after a periodic re-read or restore.
    void RenumberCodeGrid(int position);
    // Releases the backups of the non-persistent standard grids.
    void FreeStandardGridBackups();
    // Set-up step 7 before the variable grids: reads the elevation model and
    // the standard grids (positions 2 to setupGridCount + 2) and keeps the
    // backups of the non-persistent ones.
    virtual void ReadStandardGridData();
    // A basin cell without elevation ends the set-up with 25 (the elevation
    // model has no fill code: its holes are never filled).
    void RefuseElevationHoles(const GridTableEntry& elevation);

private:
    void PerformStep(int step);
    // Step 0: the compiled control file and its general sections.
    void CompileAndReadGeneralSections();
    // Step 13 after the code check: the land-use layer grids, from the
    // multilayer table or the land-use grid itself as the one layer.
    void MakeLanduseLayerGrids();
    // Closes the control-file stream when open; `message` and code 11 when
    // closing fails.
    void CloseStream(const char* message);
    // Release of what the later set-up work allocates, in FreeMemory's order.
    void FreeCouplingSettings();
    void FreeIrrigationTable();
    void FreeVegetationWork();
    void FreeVariableGridFlags();
    void FreeZoneAndRegionSets();
    void FreeRegionSet();

    // Vegetation parameter grids at set-up (vegetationsetup.cpp): one grid
    // taken as present or registered with new data, and the steps of
    // InitLanduseParameterGrids.
    float** VegetationGrid(const std::string& name, float freshValue);
    void ScanLanduseMethods();
    void AdoptAlbedoGrid();
    void CreateTemperatureGrids();
    void CreateLayerGrids(int k);
    // The position of start-time arrays created for layer k, 0 when taken over.
    int CreateStartTimeArrays(int k);
    void LinkPhenologyState();
    void WriteLayerGridsAtStart(int k, int startTimesPosition);
    void FillStartTimes(int k);

    // The values of the start date and the update of every step
    // (vegetationupdate.cpp).
    struct LanduseUpdate;
    struct LanduseDay;

public:
    struct CellFailure;  // a failure of a cell loop, raised after the loop

private:
    void FillLayerAtStart(int k);
    void ClearLayerAtStart(int k, int r, int c, bool basin);
    // The phenology state of a cell at the start date; true when a stored
    // chilling sum ends the record's first season (phenologyActive is
    // cleared once the fill is done).
    bool StartPhenologyState(const LanduseTableEntry& record, std::size_t K, int r, int c);
    void RunLanduseUpdate(LanduseUpdate& update);
    void AccumulateDailyTemperature(const LanduseUpdate& update);
    int ModelLayerCount() const;
    void CompleteDay(const LanduseUpdate& update, int layers);
    void ReportDayProgress(const LanduseUpdate& update);
    void UpdateSevenDayMean(const LanduseUpdate& update);
    void RaiseVegetationPeriodFlags(const LanduseUpdate& update);
    void CountVegetationPeriodSteps(const LanduseUpdate& update, int layers);
    void UpdateDayParameters(int64_t day, int64_t month, int64_t year, int layerCount,
                             const LanduseUpdate& update);
    // One cell of a day, one layer of it: false after a failure, kept in
    // `failure`, which the cell loop raises once it has ended.
    bool UpdateCellOfDay(const LanduseDay& day, int r, int c, CellFailure& failure);
    bool UpdateCellLayer(const LanduseDay& day, const LanduseTableEntry& record,
                         const SamplePoint& point, int k, int r, int c, CellFailure& failure);
    void RescaleCellSoil(const LanduseDay& day, int r, int c, float oldDepth, float newDepth);
    const LanduseTableEntry* LanduseRecordAt(int k, int r, int c) const;
};
