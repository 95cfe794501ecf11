#pragma once
#include <memory>
#include <string>
#include <vector>

#include "framework/coveredcells.h"
#include "framework/statistics.h"
#include "framework/teilmod.h"
#include "surface/etcell.h"
#include "surface/realet.h"

// Potential and real evapotranspiration. Per step, first the potential
// values of every cell and vegetation layer (Penman-Monteith with day and
// night parts, or one daily value after HAMON, WENDLING or HAUDE), then,
// after the snow step, the evaporation from the snow cover and, after the
// soil step, the real evapotranspiration. The application drives it through
// CalcPotentialET, CalcSnowEvaporation and CalcRealET.
class verdunstungsmodellklasse : public teilmodellklasse {
public:
    verdunstungsmodellklasse(int& status, std::ostream& stream, const SubmodelSettings& settings);
    ~verdunstungsmodellklasse() override;

    // Methods, with the numbers of the control file.
    enum class Method : int { penmanMonteith = 1, hamon = 2, wendling = 3, haude = 4 };

    // Flags of the input set.
    static constexpr int kAirPressureInput = 1;
    static constexpr int kRadiationInput = 4;
    static constexpr int kSunshineInput = 8;
    static constexpr int kHumidityInput = 32;
    static constexpr int kVaporPressureInput = 64;

    void FlushStatistics() override;
    // The real solutions of x^2 + p x + q = 0 (x1 <= x2) and their number.
    virtual int SolveQuadratic(double p, double q, double& x1, double& x2);
    virtual float SaturationVaporPressure(float t);
    // Potential transpiration (mm) of layer k at cell (i, j) in the day part
    // (day 1) or the night part (0) of the current step, at temperature t
    // and share f of the step, with the cell's relative sunshine s and net
    // short-wave radiation shortwave. ra, energyNight and energyDay are
    // handed from layer to layer of the cell (ra and the energy start at the
    // top present layer), leafAreaAbove is the leaf area of the present
    // layers above. 0 for a layer absent at the cell.
    virtual float PenmanMonteithLayer(int k, int i, int j, int day, float& soilEvaporation, float t,
                                      float f, float& interception, float& ra, float& energyNight,
                                      float& energyDay, float s, float shortwave,
                                      float leafAreaAbove);
    virtual void FetchSoilGrids();
    // The cells the soil model computes without soil water of its own:
    // real evapotranspiration draws nothing from their soil storage.
    virtual void SetCoveredCells(const CoveredCellGrids& grids);
    virtual void SetSnowStorageGrid(float** grid);
    virtual void SetRadiationCorrectionGrid(float** grid);
    virtual void CalcPotentialET(int64_t hour, int64_t day, int64_t month, int64_t year);
    virtual void CalcSnowEvaporation(int64_t hour, int64_t day, int64_t month, int64_t year);
    virtual void CalcRealET(int64_t hour, int64_t day, int64_t month, int64_t year);
    // The totals, tables and grids of CalcRealET from the real transpiration
    // the layers hold, without drawing from the soil.
    virtual void CalcRealETWithoutSoil(int64_t hour, int64_t day, int64_t month, int64_t year);
    virtual void InitLakeModel(const std::string& section);
    void FreeMemory() override;

    // An output of the section: a grid with its write code and a
    // statistics table with its code.
    struct OutputNames {
        std::string gridName;
        int writeCode = 0;
        std::string statName;
        int statCode = 0;
    };
    // A grid the object owns and its grid-table position (0 until
    // registered).
    struct OwnedGrid {
        float** data = nullptr;
        int position = 0;
    };
    // The input grids of one vegetation layer.
    struct LayerInputs {
        float** landuse = nullptr;  // land-use position; nodata where the layer is absent
        float** leafAreaIndex = nullptr;
        float** rootDepth = nullptr;
        float** coverage = nullptr;
        float** canopyResistance = nullptr;
        float** interceptionResistance = nullptr;
        float** roughness = nullptr;
    };

    Method method = Method::penmanMonteith;
    int layerCount = 1;  // N; per-layer vectors hold positions 0 (total) to N
    float PEC[14] = {};  // 1..12 by month, 0 December, 13 January
    float fh[14] = {};
    float fk = 0;
    float amplitudes[14] = {};  // monthly temperature amplitudes, wrapped like PEC
    float heightScale = 0;      // m
    float Amplitude_Anteil_Tag = 0;
    float nightAmplitudeShare = 0;  // 1 - Amplitude_Anteil_Tag
    float dtj = 0;
    et::RadiationCoefficients coefficients;  // a0..a3, CS[0..3], x0
    float transmissivityMean = 0;
    float transmissivityAmplitude = 0;
    int inputMask = 0;
    int netRadiationUsed = 0;

    OutputNames etp, etr, eip;
    OutputNames evaporationPotential, evaporationReal, snowEvaporationNames;
    std::string rgexStatName;
    int rgexStatCode = 0;

    // Input grids.
    float** temperature = nullptr;
    float** nightTemperature = nullptr;  // the temperature grid itself for steps up to 720 minutes
    float** elevation = nullptr;
    float** windSpeed = nullptr;
    float** airPressure = nullptr;
    float** vaporPressure = nullptr;
    float** airHumidity = nullptr;
    float** radiationInput = nullptr;  // "net_radiation" or "global_radiation"
    float** sunshineDuration = nullptr;
    float** albedo = nullptr;
    float** evaporationResistance = nullptr;
    float** multilayerPosition = nullptr;  // "landuse" with more than one layer
    std::vector<LayerInputs> layers;       // 1..N
    float** soilStorage = nullptr;
    float** availableSoilMoisture = nullptr;
    CoveredCellGrids coveredCells;  // the soil model's glacier and lake cells
    float** radiationCorrection = nullptr;
    float** snowStorage = nullptr;
    float** interceptionEvaporation = nullptr;  // found by the first real-ET step
    bool interceptionSought = false;

    // Lakes.
    int lakeSwitch = 0;
    int lakeInitializationMethod = 0;
    float Albedo_OpenWater = 0;
    float z0_OpenWater = 0;
    float** lakeCodes = nullptr;
    float** ponding = nullptr;

    // Owned grids: per layer 0..N, then the single grids.
    std::vector<OwnedGrid> potTranspiration, realTranspiration, potInterception;
    OwnedGrid potentialEvaporation, realEvaporation, snowEvaporation, correctedRadiation,
        sunshineSum;

    // Statistics tables: per layer 0..N, then the single tables.
    std::vector<std::unique_ptr<zonalstatistic>> etpTables, eipTables, etrTables;
    std::unique_ptr<zonalstatistic> potentialEvaporationTable, realEvaporationTable,
        snowEvaporationTable, rgexTable;

    // What the current step shares with every cell.
    et::SunSubsteps sun;
    float transmissivity = 0;
    float dayAmplitude = 0;
    float annualTerm = 0;
    int64_t dayOfYear = 0;
    et::SunshineDayState sunshineDay;

private:
    // What one step hands its cell loop.
    struct StepPlan {
        et::EtStep step;
        et::SunshineDayUpdate sunshine;
        float hamonFactor = 0;
        float haudeFactor = 0;
        bool splitTemperature = false;  // daily Penman-Monteith
    };
    // A statistics table that receives cells, with the grid it sums and the
    // zone runs of every row, gathered by the row loop.
    struct StatisticChannel {
        zonalstatistic* table = nullptr;
        float** grid = nullptr;
        std::vector<std::vector<ZoneRun>> rows;  // 1..nrows
    };
    // Per-thread work space of the cell loop: one entry per layer.
    struct LayerWork {
        std::vector<et::EtLayerInput> inputs;
        std::vector<et::EtLayerResult> results;
        std::vector<et::TranspiringLayer> transpiring;
    };
    // The channels of the potential step, of snow evaporation and of real
    // evapotranspiration.
    std::vector<StatisticChannel> statisticChannels, snowChannels, realChannels;
    std::vector<ZoneSums> zoneTotals;

    void Construct();
    void ReadSection();
    void CheckMethodAndStep();
    void ReadMonthlyValues(float (&values)[14], const char* parameter, const char* method);
    void ReadNumbers(float* values, int count, const std::string& what);
    void CheckRadiationCoefficients();
    void FindSunshineThreshold();
    void FindInputGrids();
    void CheckInputSet();
    void RegisterOwnGrids();
    void RegisterOwn(OwnedGrid& grid, const std::string& internalName, const std::string& fileName,
                     int writeCode, float basinValue, bool layer);
    std::unique_ptr<zonalstatistic> Table(const std::string& fileName, int code, int precision,
                                          const std::string& description, const std::string& text);
    const char* MethodText() const;

    bool CountsCell(int r, int c) const {
        return zoneGrid[r][c] != nodata_value &&
               (mpiRegions == nullptr || mpiRegions[r][c] == static_cast<float>(mpiRegion));
    }
    bool IsLake(int r, int c) const;
    StepPlan PlanStep(int64_t day, int64_t month);
    void ComputeRow(int r, const StepPlan& plan, LayerWork& work, ParallelError& error);
    void ComputeCell(int r, int c, const StepPlan& plan, LayerWork& work, ParallelError& error);
    void FindStatisticChannels();
    void GatherRowSums(int r, std::vector<StatisticChannel>& channels);
    void AddStatistics(std::vector<StatisticChannel>& channels);
    // Runs `row` over the rows 1..nrows in parallel with a work space per
    // thread, then gathers each row's cells into the channels.
    template <typename Row>
    void ForEachRow(std::vector<StatisticChannel>& channels, Row&& row);
    void SnowEvaporationRow(int r, LayerWork& work);
    enum class RealEtKind { withSoil, withoutSoil };
    void RealEtRow(int r, LayerWork& work, RealEtKind kind);
    void CalcRealEtStep(int64_t hour, int64_t day, int64_t month, int64_t year, RealEtKind kind);
    et::TranspiringLayer TranspiringAt(int k, int r, int c) const;
    void EndStatistics(int64_t hour, int64_t day, int64_t month, int64_t year);
    // The cell's values that all its layers share; temperatures of the two
    // parts, short-wave radiation and sunshine of the step.
    et::PenmanMonteithCell CellAt(int r, int c, float dayTemperature, float nightTemperature,
                                  float shortwave, float sunshine, bool& validPosition) const;
    et::EtLayerInput LayerAt(int k, int r, int c) const;
    void ReleaseGrid(OwnedGrid& grid);
};
