#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "framework/teilmod.h"
#include "parameters/vegparams.h"
#include "surface/glacier.h"
#include "surface/snowcell.h"

// Snow accumulation and melt with glacier and permafrost extensions: per
// basin cell the split of precipitation into rain and snow, melt or
// refreezing, the water the snow cover releases ("snowcover_outflow", the
// water input of interception), the snow-cover days, the snow age and the
// albedo, with zonal statistics of each. The arithmetic of a cell is in
// snowcell.h; this object reads "[snow_model]", owns the grids and runs the
// row loop.
class schneemodellklasse : public teilmodellklasse {
public:
    schneemodellklasse(int& status, std::ostream& stream, const SubmodelSettings& settings);
    ~schneemodellklasse() override;

    void FreeMemory() override;
    void InitTracers(int& status, int tracerCount, TracerRecord* tracerTable,
                     StatisticDescriptor* descriptors, int descriptorCount) override;
    void FreeTracers() override;
    void RunTimeStep(int64_t hour, int64_t day, int64_t month, int64_t year) override;
    // Writes the output grids of the step RunTimeStep computed. The
    // application calls it after that step's snow evaporation has lowered
    // "snowstorage_solid", so the grids written hold the cover the next step
    // (or a run continued from them) starts from; "snow_storage_total" is
    // brought back to solid + liquid first.
    virtual void WriteStepOutputs();

    // One part of the step of one cell (the whole step with weight 1, or its
    // night or day part): the weighted precipitation split at temperature t
    // enters S and L, "snow_rate" and "rain_rate" get what entered, f the
    // snow fraction; returns the weighted melt potential (0 when nothing
    // melts).
    virtual float SplitAndMeltCell(int row, int column, float& f, float t, float w);
    void FlushStatistics() override;
    // The radiation correction factors (none while that module hands out none).
    virtual void SetRadiationCorrectionGrid(float** grid);
    // "snowstorage_solid" while the module is on, else none.
    virtual float** GetSnowStorageGrid();
    // The soil model's runoff array (none while it hands out none) and the
    // zone set of its columns; marks the object ready. The glacier runoff
    // of a subbasin goes to the column of the same code in that set; a
    // glacier subbasin the set lacks, or a set whose glacier subbasins are
    // others than this object's, is refused with 41.
    virtual void SetGlacierRunoffTarget(float** runoff, const ZoneSetView& runoffZones = {});
    // The seasonal curves on a day: melt factor, ice and snow radiation factors.
    virtual float SeasonalMeltFactor(int64_t day, int64_t month);
    virtual float SeasonalIceRadiationFactor(int64_t day, int64_t month);
    virtual float SeasonalSnowRadiationFactor(int64_t day, int64_t month);
    virtual float SaturationVaporPressureIce(float t);
    // Reads the lake switch of the section when a lake grid exists.
    virtual void InitLakeModel(const std::string& section);

    // The grids this object registers, in the order of their positions.
    enum Grid : int {
        solidStorage,   // "snowstorage_solid"
        liquidStorage,  // "snowstorage_liquid"
        totalStorage,   // "snow_storage_total"
        snowDays,       // "days_snow"
        snowAge,        // "snow_age"
        snowRate,       // "snow_rate"
        rainRate,       // "rain_rate"
        coverOutflow,   // "snowcover_outflow"
        meltOutflow,    // "melt_from_snowcover"
        firnMelt,       // "melt_from_firn", glacier extension
        iceMelt,        // "melt_from_ice", glacier extension
        snowFreeDays,   // "SnowFreeDaysGrid", permafrost extension, when not given
        snowCoverDays,  // "SnowCoverDaysGrid", likewise
        thawedRoots,    // "effective_root_depth1", permafrost extension: the root depth of
                        // layer 1 in the thawed ground, which the soil model reads
        gridCount
    };
    // The statistics tables, in the order they are created.
    enum Table : int {
        outflowTable,      // "snow_melt_(effective_outflow_from_snow_cover)___"
        meltOutflowTable,  // "snow_melt_only(effective_outflow_from_snow_cover)___"
        storageTable,      // "snow_storage_in_mm___"
        snowDaysTable,     // "snow_days____"
        snowAgeTable,      // "snow_age____"
        snowRateTable,     // "p_snow____"
        rainRateTable,     // "p_rain____"
        albedoTable,       // "albedo____"
        firnTable,         // "glacier_melt_from_firn_areas__"
        iceTable,          // "glacier_melt_from_ice_areas__"
        glacierTable,      // "glacier_melt_total(firn+ice)__"
        thawTable,         // "thaw_depth_in_m_"
        tableCount
    };

    struct OutputGrid {
        std::string fileName;
        int writeCode = 0;
        int position = 0;  // 0 while not registered
        float** data = nullptr;
        bool owned = false;  // false for a permafrost day grid taken from the table
    };
    struct Statistic {
        std::string fileName;
        int code = 0;
        std::vector<ZoneRecord> zones;  // the table's own copy of the zone set
        std::unique_ptr<zonalstatistic> table;
    };

    // Melt methods, with the numbers of the control file (above 4: as 4).
    enum class Method : int {
        degreeDay = 1,
        degreeDayWithWind = 2,
        energyBalanceOverIce = 3,  // the saturation vapour pressure over ice as air vapour pressure
        energyBalance = 4
    };

    SnowParameters params;  // Methode to ALBsnow_max; T0R raised to T0 when below it
    float z0 = 0;           // read, not used
    float RMFMIN = 0;
    float RMFMAX = 0;
    SeasonalCurve meltCurve;
    float RMF = 0;  // the curves' values of the current day
    float Asnow = 0;
    float Aice = 0;
    int layerCount = 1;

    std::array<OutputGrid, gridCount> grids;
    std::array<Statistic, tableCount> statistics;

    // Grids of other objects.
    float** elevation = nullptr;
    float** albedo = nullptr;
    std::vector<float**> landuseLayers;  // positions 1..layerCount
    float** precipitation = nullptr;
    float** temperature = nullptr;
    float** nightTemperature = nullptr;  // the temperature itself for steps up to 720 minutes
    float** windSpeed = nullptr;         // methods 2 and above
    float** vaporPressure = nullptr;     // methods 4 and above
    float** radiationCorrection = nullptr;
    float** glacierRunoffTarget = nullptr;

    // Lakes.
    int lakeSwitch = 0;
    float** lakeCodes = nullptr;
    float** ponding = nullptr;

    // Glacier extension: on when "ice_firn" exists.
    float** iceFirn = nullptr;
    GlacierParameters glacierParams;
    float Aice_min = 0, Aice_max = 0, Asnow_min = 0, Asnow_max = 0;
    SeasonalCurve iceRadiationCurve;
    SeasonalCurve snowRadiationCurve;
    GlacierStorageConstants storageConstants;
    GlacierStorages initialStorages;
    std::vector<GlacierStorages>
        glacierStorages;                // Qice_els, Qfirn_els, Qsnow_els per zone position
    std::vector<int> glacierZone;       // 1: the zone position is a glacier subbasin
    std::vector<int> runoffPosition;    // per zone position: its column in the runoff array
    float** globalRadiation = nullptr;  // glacier method 2

    // Permafrost extension: on when "ThawCoeffPermaFrost" and
    // "PermafrostThawDepth" exist.
    bool permafrost = false;
    int permafrostMethod = 1;
    PermafrostParameters permafrostParams;
    float** thawCoefficient = nullptr;
    float** thawDepth = nullptr;
    float** rootDepth1 = nullptr;

private:
    // The first failure of the albedo look-up in a row of the parallel loop.
    struct AlbedoFailure {
        int column = 0;  // 0: none
        VegStatus status;
    };
    // The sums of the eight snow tables over a run of cells of one zone in
    // a row (the tables share the cell weights), and those of the glacier
    // cells and the permafrost cells among them.
    static constexpr int kSnowTables = albedoTable + 1;
    struct ZoneRun {
        int zone = 0;                          // zone position
        double n = 0;                          // cell count
        double weight = 0;                     // weight sum
        std::array<double, kSnowTables> sx{};  // weighted sums, by Table
        double glacierN = 0, glacierWeight = 0;
        double ice = 0, firn = 0;  // weighted "melt_from_ice" and "melt_from_firn"
        double thawN = 0, thawWeight = 0;
        double thaw = 0;  // weighted "PermafrostThawDepth"
    };

    void Construct();
    void ReadSection();
    void CheckMethod();
    void CreateStatistic(Table t, const std::string& description, int precision);
    void CreateStatistics();
    void LookUpLanduse();
    void ReadGlacierSection();
    void CheckStorageConstants();
    void MarkGlacierZones();
    // The column of every glacier subbasin in the runoff array (code 41
    // when the two zone sets do not match).
    void MatchRunoffZones(const ZoneSetView& runoffZones);
    void LookUpInputs();
    // A grid of the model size: nodata where the zone grid holds nodata, 0
    // elsewhere.
    float** BasinGrid();
    void RegisterOwnGrid(Grid g, const std::string& internalName, bool readFromFile);
    void RegisterSnowGrids();
    void SetUpPermafrost();
    void ReadPermafrostSection();
    void RaiseThresholdToMelt();
    // Room for the zone runs of every row, so that the step allocates nothing.
    void PrepareRowRuns();
    void ReleaseGrids();
    void ReleaseStatistics();

    // The step's shared values and one cell's inputs.
    SnowStepValues StepValues() const;
    SnowCellInput CellInput(int row, int column) const;
    bool Counted(float zone, float region) const {
        return zone != nodata_value && (mpiRegions == nullptr || region == ownRegion);
    }
    // The albedo of the land use of layer 1 at the date: nodata for a cell
    // without a land-use type; a failure goes to `failure` (status form,
    // called from the parallel loop).
    float LanduseAlbedo(int row, int column, int64_t day, int64_t month, int64_t year,
                        AlbedoFailure& failure) const noexcept;
    // The body of the parallel row loop: every counted cell of the row.
    void SnowStepRows(int row, const SnowStepValues& step, const GlacierStepValues& glacier,
                      int64_t day, int64_t month, int64_t year) noexcept;
    // The thaw depth of a cell after its snow step, and the root depth the
    // soil gets there.
    void PermafrostCell(int row, int column, float W) noexcept;
    // The row's cells into its zone runs.
    void GatherRowSums(int row) noexcept;
    void RaiseAlbedoFailure(int64_t day, int64_t month, int64_t year);
    // The rows' sums added in row order into the tables.
    void AddZoneSums();
    void EndStatistics();
    // The three storages of every glacier subbasin and their runoff.
    void GlacierRunoff();

    float ownRegion = 0;
    std::vector<AlbedoFailure> albedoFailures;  // per row
    std::vector<std::vector<ZoneRun>> rowRuns;  // per row, room for its runs made at set-up
    std::vector<ZoneRun> zoneTotals;            // per zone position
};
