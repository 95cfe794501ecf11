#pragma once
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "framework/coveredcells.h"
#include "framework/teilmod.h"
#include "parameters/vegetation.h"
#include "soil/soilcell.h"
#include "soil/soilzones.h"

// Soil water model: root zone, unsaturated zone, interflow and saturated
// zone of every cell, with a saturation deficit per subbasin spread over its
// cells by the topographic index, and the runoff components of every
// subbasin. It works on its own zone set, built from "zonegrid_soilmodel",
// which replaces the zone set it received and which routing takes over.
class bodenmodellklasse : public teilmodellklasse {
public:
    // The whole set-up from "[soil_model]"; a failure is left in the status
    // (the code raised, 103 for anything else).
    bodenmodellklasse(int& status, std::ostream& stream, const SubmodelSettings& settings);
    ~bodenmodellklasse() override;

    // Builds the soil zone set from "zonegrid_soilmodel" (codes 3, 4, 1).
    virtual void DetermineZoneOrder();
    // Reads one stored value and compares it with the current one (code 71
    // on a mismatch).
    virtual void CheckStoredValue(std::FILE* file, const float* current, const std::string& name);
    [[noreturn]] virtual void StorageContentError(const std::string& name, double current,
                                                  double stored);
    // The soil part of the storage content file at the end of the run: a
    // file of its own, or behind the routing part when routing wrote the
    // same file in this run. A file that cannot be written is kept in
    // releaseError (61).
    virtual void WriteStorageContent();
    // Finds and reads the soil part (codes 61, 71).
    virtual void ReadStorageContent();
    // Name of the storage content file when the switch is not 0, else none.
    virtual const std::string* GetStorageFileName();
    // The runoff array, a float matrix of rows 0 and 1 and columns 0 to
    // zoneCount + 1 (allocated with matrix(0, 1, 0, zoneCount + 1)): row 0
    // holds the total runoff of every zone position 1..zoneCount in mm per
    // time step, whatever the tracer count. Handed out only when the switch
    // is exactly 1, else none.
    virtual float** GetRunoffArray();
    // The zone set of the runoff array's columns (the soil zone set) with
    // its glacier zones, for the snow model's glacier runoff.
    ZoneSetView GetRunoffZoneSet() const;
    void FlushStatistics() override;
    // The lake extension: with a "lake_codes" grid and the switch of the
    // section on, the step holds the lake grids (lake cells collect their
    // water input as ponding storage), the maximum ponding storage turns
    // from m into mm and, with initialisation method 2, the elevation model
    // is lowered by it (codes 28, 17, 11, 211, 33).
    virtual void InitLakeModel(const std::string& section);
    // The four grids the vegetation parameter update rescales when the root
    // depth changes; all none while the model is off.
    virtual RootZoneGrids GetRootZoneGrids();
    // The glacier and lake cells the step computes without soil water of
    // their own (their stores held full); none while the model is off.
    virtual CoveredCellGrids GetCoveredCells() const;
    void InitTracers(int& status, int tracerCount, TracerRecord* tracerTable,
                     StatisticDescriptor* descriptors, int descriptorCount) override;
    void FreeTracers() override;
    // The soil step of Part "time step": cells, zones, statistics, grids.
    void RunTimeStep(int64_t hour, int64_t day, int64_t month, int64_t year) override;
    // Writes "peakflow" and the storage content file (when ready), then
    // releases everything.
    void FreeMemory() override;

    // --- settings of "[soil_model]" ---
    enum class Method : int { deepStorage = 2 };
    int Methode = 0;
    bool deepStorage = false;  // Methode 2
    int layerCount = 1;
    std::string storageContentFile;
    int lakeSwitch = 0;      // first value of "[lake_model]"; 0: lakes off
    int lakeInitMethod = 0;  // 1: no grid changes, 2: the elevation model lowered

    // The grids written by write code: SD, SUZ, SIF, SBia, nFKia, SSP,
    // "directflow", "interflow"; "peakflow" (code 3).
    struct OutputGrid {
        std::string fileName;
        int writeCode = 0;
        float** data = nullptr;
        int position = 0;
    };
    enum GridSlot {
        gSD = 0,
        gSUZ,
        gSIF,
        gSBia,
        gnFKia,
        gSSP,
        gSBold,
        gDirectflow,
        gInterflow,
        gPeakflow,
        kGridSlots
    };
    OutputGrid grids[kGridSlots];

    // The nine statistics tables QD, QI, QB, QBB, Qg, SB, SUZ, SIF, SD.
    enum TableSlot { tQD = 0, tQI, tQB, tQBB, tQg, tSB, tSUZ, tSIF, tSD, kTableSlots };
    struct Table {
        std::string fileName;
        int code = 0;
        std::unique_ptr<zonalstatistic> table;
    };
    Table tables[kTableSlots];

    // --- the soil zone set (zoneTable, zoneIndex point into these) ---
    std::vector<ZoneRecord> soilZoneTable;  // positions 0..zoneCount
    std::vector<int> soilZoneIndex;         // codes 0..maxZoneCode
    float** soilZones = nullptr;            // "zonegrid_soilmodel"
    std::string soilZoneFile;

    // --- per zone, positions 0..zoneCount ---
    std::vector<float> parameters[kSoilParameterCount];  // converted; QBBini becomes QBB
    std::vector<float>& Parameter(SoilParameter p) { return parameters[static_cast<int>(p)]; }
    std::vector<double> subbasinCodes;
    std::vector<double> TImean;
    std::vector<float> QB0, SDmean, QB, maxzeit, QD, QI, QDd, QV, QBBin;
    std::vector<float> QBB;        // the deep storage's delayed baseflow, from QBBini
    std::vector<int> glacierZone;  // only with "ice_firn"
    std::vector<FlowTimeQueue> zoneFZT;
    std::vector<ZoneRecord> zoneSD, zoneQI, zoneQBB, zoneQV;

    float** runoff = nullptr;
    // "soil_storage_old", "saturated_soil_partition", "inaktive_field_capacity"
    // and "inaktive_soil_moisture".
    RootZoneGrids rootZoneGrids;

    // --- grids looked up ---
    float** conductivity = nullptr;  // mm per step after the set-up
    float** topographicIndex = nullptr;
    float** soilStorage = nullptr;
    float** availableMoisture = nullptr;
    std::vector<float**> rootDepths;  // layers 1..layerCount at 0..layerCount-1
    float** soilTypes = nullptr;
    float** waterInput = nullptr;
    float** snowSolid = nullptr;
    float** flowTimes = nullptr;
    std::string flowTimeFile;
    float** iceFirn = nullptr;
    float** lakeCodes = nullptr;
    float** pondingTop = nullptr;
    float** maxPonding = nullptr;
    float** infiltrationExcess = nullptr;  // set by the infiltration model

protected:
    // Cell layout of the soil model, row-major (nrows + 1) x (ncols + 1):
    // the zone position of every cell that the model computes (a valid
    // soil zone code inside the row ranges), 0 elsewhere.
    std::size_t Cell(int r, int c) const {
        return static_cast<std::size_t>(r) * static_cast<std::size_t>(ncols + 1) +
               static_cast<std::size_t>(c);
    }
    float Weight(int r, int c) const { return relCellArea != nullptr ? relCellArea[r][c] : 1.0f; }
    // The zone position of a code, 0 for a code the set does not hold.
    int ZonePosition(int code) const {
        if (code < 0 || code > maxZoneCode) return 0;
        const int p = soilZoneIndex[std::size_t(code)];
        return p >= 1 && p <= zoneCount ? p : 0;
    }
    // The values of zone k that the cell step reads.
    SoilZoneParameters ZoneParameters(int k) const;
    // Largest root depth of the cell over the vegetation layers, m.
    float RootDepthOf(int r, int c) const;
    // What the cell step reads of a cell, and the stores it carries.
    SoilCellInput CellInputOf(int r, int c) const;
    SoilCellState CellStateOf(int r, int c) const;
    // Drainable porosity and suction of the cell's soil type (0 without one).
    const SoilTableEntry* SoilRecordOf(int r, int c) const;

    std::vector<int> cellZone;
    std::vector<float> cellPercolation;  // the step's per-cell values for the zone sums
    std::vector<float> cellRecharge;
    std::vector<float> cellDeficit;   // a glacier or lake cell: its place's, not its grid's 0
    std::vector<float> readDeficits;  // the SD grid as read with StateReadCode 1
    // The cells of each zone (positions 0..zoneCount) as stretches of
    // neighbouring columns of a row, in row order.
    struct ZoneStretch {
        int row = 0;
        int first = 0;
        int last = -1;
    };
    std::vector<std::vector<ZoneStretch>> zoneStretches;
    // The tasks of SumZones (zone and part), the costliest first.
    std::vector<int> zoneSumOrder;
    // The zones by their number of cells, the largest first.
    std::vector<int> zonesBySize;
    // The sums of `table` over the values of zone k's cells, added in row
    // order as its AddCell adds them.
    ZoneSums TableSumsOfZone(const zonalstatistic& table, float** values, int k) const noexcept;
    // The step's sums of `table` over `values`, the zones apart in parallel:
    // the same sums as AddCell over the cells in row order, at any thread
    // count.
    void SumTableOverZones(zonalstatistic& table, float** values) noexcept;

private:
    // Visit every cell inside the row ranges that the soil zone grid gives
    // a value (body(r, c, value)), and every cell that the model computes
    // (body(r, c, zone position)), row by row.
    template <class Body>
    void ForSoilGridCells(Body body) const;
    template <class Body>
    void ForZoneCells(Body body) const;
    // Print the message, append it to modell.log behind the control file and
    // object name, and raise `code`.
    [[noreturn]] void RaiseLogged(const std::string& message, int code);
    void Construct();
    void ReadGridAndTableLines();
    void ComputeZoneAreas();
    void FindZoneStretches();
    void LookUpInputGrids();
    void SetUpFlowTimes();
    void CreateStatistics();
    void ReadParameterRows();
    void ReadCodeRow(SubbasinColumns& columns);
    void CreateStateGrids();
    void ConvertConductivity();
    void InitialZoneMeans();
    void MarkGlacierZones();
    void ConvertPonding();
    void CheckCells();
    [[noreturn]] void RowError(const std::string& what);
    int FreePosition();

    void CellLoop();
    [[noreturn]] void CapillaryFault(int r, int c, const SoilCellResult& result,
                                     const SoilCellState& before, float nFK);
    void SumZones();
    // The parts of a zone's sums that SumZones adds apart: the records, the
    // flow-time queue and the tables of SUZ, SIF and SB.
    static constexpr int kZoneSumParts = 5;
    void SumZonePart(int k, int part) noexcept;
    void ZoneLoop();
    void WriteStatistics();
    void ReleaseAll();
};
