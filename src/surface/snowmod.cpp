/*
 * Computes snow accumulation, melt and snow albedo on the cells of a basin grid, with optional
 * glacier melt, glacier runoff and permafrost thaw depth, and averages the results over zones.
 * Construction reads the control file, creates the zone tables, borrows input grids from the
 * shared grid table and registers its own. In each time step rows are worked in parallel: cell
 * functions turn inputs and the old state into new grid values, and weighted sums are gathered per
 * row. Serial code then merges these sums, ends the tables and routes glacier melt through
 * storages per zone. WriteStepOutputs belongs after the step and after the snow evaporation, which
 * lowers the solid storage grid directly.
 */
#include "surface/snowmod.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "framework/layernames.h"
#include "parameters/landuse.h"
#include "parameters/multilayer.h"
#include "parameters/vegetation.h"
#include "surface/etcell.h"
#include "surface/etpetr.h"

namespace {

using Grid = schneemodellklasse::Grid;
using Table = schneemodellklasse::Table;

// Internal names of the grids, by Grid.
const char* const kGridNames[schneemodellklasse::gridCount] = {"snowstorage_solid",
                                                               "snowstorage_liquid",
                                                               "snow_storage_total",
                                                               "days_snow",
                                                               "snow_age",
                                                               "snow_rate",
                                                               "rain_rate",
                                                               "snowcover_outflow",
                                                               "melt_from_snowcover",
                                                               "melt_from_firn",
                                                               "melt_from_ice",
                                                               "SnowFreeDaysGrid",
                                                               "SnowCoverDaysGrid",
                                                               "effective_root_depth1"};

// The snow tables in the order of a step's BeginStep and EndStep.
constexpr Table kStepOrder[] = {
    schneemodellklasse::storageTable,     schneemodellklasse::outflowTable,
    schneemodellklasse::meltOutflowTable, schneemodellklasse::snowDaysTable,
    schneemodellklasse::snowAgeTable,     schneemodellklasse::snowRateTable,
    schneemodellklasse::rainRateTable,    schneemodellklasse::albedoTable};

// The tables of the extensions, in the order of a step's BeginStep and
// EndStep after the snow tables (the glacier total ends after the glacier
// runoff).
constexpr Table kExtensionOrder[] = {schneemodellklasse::firnTable, schneemodellklasse::iceTable,
                                     schneemodellklasse::thawTable};

// The grids whose write codes a step applies, in that order.
constexpr Grid kOutputOrder[] = {
    schneemodellklasse::totalStorage,  schneemodellklasse::solidStorage,
    schneemodellklasse::liquidStorage, schneemodellklasse::snowDays,
    schneemodellklasse::snowAge,       schneemodellklasse::snowRate,
    schneemodellklasse::rainRate,      schneemodellklasse::coverOutflow,
    schneemodellklasse::meltOutflow,   schneemodellklasse::firnMelt,
    schneemodellklasse::iceMelt};

}  // namespace

schneemodellklasse::schneemodellklasse(int& status, std::ostream& stream, const SubmodelSettings& s)
    : teilmodellklasse(stream, s) {
    GuardConstructor(status, [&] {
        RaiseHeaderStatus();
        Construct();
    });
}

// Frees just the matrices flagged as owned; grids borrowed from the grid table are left alone.
// After FreeMemory the entries are reset, so nothing is freed twice.
schneemodellklasse::~schneemodellklasse() {
    // Grids not released through FreeMemory (a run that failed): give back
    // the memory; the grid table may be gone already.
    for (OutputGrid& g : grids)
        if (g.owned && g.data != nullptr) free_matrix(g.data, 1, nrows, 1, ncols);
}

// The order of the calls is binding. ReadSection delivers the file names and codes that
// CreateStatistics and RegisterSnowGrids use, and ReadGlacierSection sets iceFirn, which
// RegisterSnowGrids tests before it makes the firn and ice grids.
void schneemodellklasse::Construct() {
    // Without a zone set the base part has read nothing: the module stays off.
    if (gridinfo == nullptr || flowControl == 0) return;
    msg() << "file snowmod.cc, compiled at " << __DATE__ << ", " << __TIME__ << "\n";
    elevation = gridinfo[RequireGrid("[elevation_model]")].data;
    layerCount = 1;
    // The switch is the code of entry 0, the number of layers stands in entry 1. A count of 0 or
    // less becomes 1, because LanduseAlbedo reads layer 1 in any case.
    if (multilayerTable != nullptr && multilayerTable[0].code >= 1)
        layerCount = std::max(1, static_cast<int>(multilayerTable[1].layerCount));

    ReadSection();
    CreateStatistics();
    meltCurve = MakeSeasonalCurve(RMFMIN, RMFMAX);
    LookUpLanduse();
    if (FindGrid("ice_firn") != 0) ReadGlacierSection();
    LookUpInputs();
    RegisterSnowGrids();
    if (FindGrid("ThawCoeffPermaFrost") != 0 && FindGrid("PermafrostThawDepth") != 0)
        SetUpPermafrost();
    RaiseThresholdToMelt();

    for (Grid g : kOutputOrder) RequireVegetationPeriodGrids(grids[g].position);
    // One slot per row, counted from 1, lets parallel rows note a failure without sharing a
    // variable.
    albedoFailures.assign(static_cast<std::size_t>(nrows) + 1, AlbedoFailure{});
    PrepareRowRuns();
}

// Makes the room for GatherRowSums, which is noexcept: an allocation that failed there would end
// the program instead of raising an error.
void schneemodellklasse::PrepareRowRuns() {
    // A row holds at most as many runs as its zone grid has zone changes, so
    // the step never allocates.
    rowRuns.assign(static_cast<std::size_t>(nrows) + 1, {});
    for (int r = 1; r <= nrows; ++r) rowRuns[std::size_t(r)].reserve(MostZoneRunsOfRow(r));
    // Indexed by zone position from 0 to zoneCount, hence one entry more than there are zones.
    zoneTotals.assign(static_cast<std::size_t>(std::max(zoneCount, 0)) + 1, ZoneRun{});
}

// Values are taken from the stream one after the other, so the order of these calls is the layout
// of the section. Moving or adding a call shifts what the later parameters receive. The control
// file is already open here, unlike in the readers of the glacier and permafrost sections, and is
// closed at the end.
void schneemodellklasse::ReadSection() {
    std::FILE* f = controlStream;
    std::string rest;
    SnowParameters& p = params;
    ReadValue(f, "%d", &p.Methode, "Methode fuer ", rest);
    CheckMethod();
    ReadValue(f, "%f", &p.transzone, "transzone fuer ", rest);
    ReadValue(f, "%f", &p.T0R, "T0R fuer ", rest);
    ReadValue(f, "%f", &p.T0, "T0 fuer ", rest);
    ReadValue(f, "%f", &p.CWH, "CWH fuer ", rest);
    ReadValue(f, "%f", &p.CRFR, "CRFR fuer ", rest);
    ReadValue(f, "%f", &p.C0, "C0 fuer ", rest);
    ReadValue(f, "%f", &p.C1, "C1 fuer ", rest);
    ReadValue(f, "%f", &p.C2, "C2 fuer ", rest);
    ReadValue(f, "%f", &z0, "z0 fuer ", rest);
    ReadValue(f, "%f", &RMFMIN, "RMFMIN fuer ", rest);
    ReadValue(f, "%f", &RMFMAX, "RMFMAX fuer ", rest);
    ReadValue(f, "%f", &p.ALBsnow_min, "ALBsnow_min fuer ", rest);
    ReadValue(f, "%f", &p.ALBsnow_max, "ALBsnow_max fuer ", rest);

    // A grid's file name and write code; a table's file name and code.
    auto grid = [&](Grid g, const char* nameLabel, const char* codeLabel) {
        ReadValue(f, "%s", &grids[g].fileName, nameLabel, rest);
        ReadValue(f, "%d", &grids[g].writeCode, codeLabel, rest);
    };
    auto table = [&](Table t, const char* label) {
        ReadTwoValues(f, "%s%d", &statistics[t].fileName, &statistics[t].code, label, rest);
    };
    grid(rainRate, "Name des Regen-Grid fuer ", "Writegrid des Regen-Grid fuer ");
    table(rainRateTable, "Name der Regenstatistik fuer ");
    grid(snowRate, "Name des Schnee-Grid fuer ", "Writegrid des Schnee-Grid fuer ");
    table(snowRateTable, "Name der Schneestatistik fuer ");
    grid(snowDays, "Name des Schnee-Tage-Grid fuer ", "Writegrid des Schnee-Tage-Grid fuer ");
    table(snowDaysTable, "Name der Schnee-Tage-Statistik fuer ");
    grid(snowAge, "Name des Schneealter-Grid fuer ", "Writegrid des Schneealter-Grid fuer ");
    table(snowAgeTable, "Name der Schneealter-Statistik fuer ");
    table(albedoTable, "Albedo-Statistik fuer ");
    grid(coverOutflow, "Name des Schneeabflussgrids fuer ", "Writegrid Ausfluss fuer ");
    table(outflowTable, "Name der Schneeausflussstatistik fuer ");
    grid(meltOutflow, "Name des Schneeabflussgrids fuer ", "Writegrid Ausfluss fuer ");
    table(meltOutflowTable, "Name der Schneeausflussstatistik fuer ");
    grid(solidStorage, "Name des SSNOWgrids  fuer ", "Writegrid Ausfluss fuer ");
    grid(liquidStorage, "Name des SLIQgrids   fuer ", "Writegrid Ausfluss fuer ");
    table(storageTable, "Name des Schneespeichergrids fuer ");
    grid(totalStorage, "name of the SSTOgrid for ", "Writegrid snow storage solid and liquid for ");
    // Code 1 makes RegisterSnowGrids read the state grids from the files named above; with another
    // code they start at 0 inside the basin.
    ReadValue(f, "%d", &StateReadCode, "Einleseparameter fuer Speichergrids fuer ", rest);
    CloseControlFile();
}

void schneemodellklasse::CheckMethod() {
    // Below 1 no melt rule applies (above 4 the energy balance of 4 does).
    if (params.Methode >= static_cast<int>(Method::degreeDay)) return;
    msg() << "error: method for snow melt must be 1 (t-index), 2 (t-index with wind),\n"
             " 3 (energy balance, vapour pressure of ice) or 4 (energy balance), not "
          << params.Methode << " (in " << objectName << ")\n";
    RaiseError(70);
}

// Takes the file name and code from statistics[t], so both must have been read before. The zone
// records live in the same entry as the table that was created with them, and ReleaseStatistics
// drops the table first.
void schneemodellklasse::CreateStatistic(Table t, const std::string& description, int precision) {
    Statistic& s = statistics[t];
    s.table = CreateZoneStatistic(s.zones, s.code, precision, s.fileName, description);
}

void schneemodellklasse::CreateStatistics() {
    CreateStatistic(outflowTable, "snow_melt_(effective_outflow_from_snow_cover)___", 4);
    CreateStatistic(meltOutflowTable, "snow_melt_only(effective_outflow_from_snow_cover)___", 4);
    CreateStatistic(storageTable, "snow_storage_in_mm___", 3);
    CreateStatistic(snowDaysTable, "snow_days____", 3);
    CreateStatistic(snowAgeTable, "snow_age____", 3);
    CreateStatistic(snowRateTable, "p_snow____", 3);
    CreateStatistic(rainRateTable, "p_rain____", 3);
    CreateStatistic(albedoTable, "albedo____", 3);
}

// The albedo grid is borrowed, yet SnowStepRows overwrites it for each counted cell. Entry 0 of
// landuseLayers stays null because layers count from 1.
void schneemodellklasse::LookUpLanduse() {
    albedo = gridinfo[RequireGrid("albedo")].data;
    landuseLayers.assign(static_cast<std::size_t>(layerCount) + 1, nullptr);
    for (int k = 1; k <= layerCount; ++k)
        landuseLayers[std::size_t(k)] = gridinfo[RequireGrid(LayerGridName("landuse", k))].data;
}

// From here on a non-null iceFirn is the sign for the rest of the class that glacier cells exist.
// ReadSection has closed the control file, so this section opens it again for itself.
void schneemodellklasse::ReadGlacierSection() {
    iceFirn = gridinfo[FindGrid("ice_firn")].data;
    OpenControlFile();
    FindSection("[ice_firn]", 1);
    std::FILE* f = controlStream;
    std::string rest;
    GlacierParameters& g = glacierParams;
    ReadValue(f, "%d", &g.method, "Glacier-Method for ", rest);
    if (g.method != 1 && g.method != 2) {
        msg() << "error: method for glacier melt must be 1 (t-index)\n or 2 (t-index with "
                 "correction by radiation)\n";
        RaiseError(70);
    }
    ReadValue(f, "%f", &g.DDFice, "DDFice  for ", rest);
    ReadValue(f, "%f", &g.DDFfirn, "DDFfirn for ", rest);
    ReadValue(f, "%f", &g.DDFsnow, "DDFsnow for ", rest);
    ReadValue(f, "%f", &g.MF, "MF  for ", rest);
    ReadValue(f, "%f", &Aice_min, "Aice_min for ", rest);
    ReadValue(f, "%f", &Aice_max, "Aice_max for ", rest);
    ReadValue(f, "%f", &Asnow_min, "Asnow_min for ", rest);
    ReadValue(f, "%f", &Asnow_max, "Asnow_max for ", rest);
    ReadValue(f, "%f", &storageConstants.kice_els, "kice_els for ", rest);
    ReadValue(f, "%f", &storageConstants.kfirn_els, "kfirn_els ", rest);
    ReadValue(f, "%f", &storageConstants.ksnow_els, "ksnow_els for ", rest);
    // Checked before the tables and the storages of the zones are built from the values read.
    CheckStorageConstants();
    ReadValue(f, "%f", &initialStorages.Qice_els, "initial Qice_els for ", rest);
    ReadValue(f, "%f", &initialStorages.Qfirn_els, "initial Qfirn_els ", rest);
    ReadValue(f, "%f", &initialStorages.Qsnow_els, "initial Qsnow_els for ", rest);
    ReadValue(f, "%s", &grids[firnMelt].fileName, "name of the firn grid for ", rest);
    ReadValue(f, "%d", &grids[firnMelt].writeCode, "write code for firn grid for ", rest);
    ReadTwoValues(f, "%s%d", &statistics[firnTable].fileName, &statistics[firnTable].code,
                  "name of the qfirn-statistic-file for ", rest);
    ReadValue(f, "%s", &grids[iceMelt].fileName, "name of the ice grid for ", rest);
    ReadValue(f, "%d", &grids[iceMelt].writeCode, "write code for ice grid for ", rest);
    ReadTwoValues(f, "%s%d", &statistics[iceTable].fileName, &statistics[iceTable].code,
                  "name of the qice-statistic-file for ", rest);
    ReadTwoValues(f, "%s%d", &statistics[glacierTable].fileName, &statistics[glacierTable].code,
                  "name of the qglac-statistic-file for ", rest);
    CloseControlFile();

    CreateStatistic(firnTable, "glacier_melt_from_firn_areas__", 4);
    CreateStatistic(iceTable, "glacier_melt_from_ice_areas__", 4);
    CreateStatistic(glacierTable, "glacier_melt_total(firn+ice)__", 4);
    iceRadiationCurve = MakeSeasonalCurve(Aice_min, Aice_max);
    snowRadiationCurve = MakeSeasonalCurve(Asnow_min, Asnow_max);
    // Only method 2 needs the radiation. With method 1 the pointer stays null and SnowStepRows
    // hands 0 to the glacier cells.
    if (g.method == 2) globalRadiation = gridinfo[RequireGrid("global_radiation")].data;
    // All zones start from the same three storages; from then on GlacierRunoff carries them
    // forward separately for each glacier zone.
    glacierStorages.assign(static_cast<std::size_t>(std::max(zoneCount, 0)) + 1, initialStorages);
    MarkGlacierZones();
}

void schneemodellklasse::CheckStorageConstants() {
    // A negative constant would make a storage grow without bound; 0
    // passes its input on in the same step.
    const struct {
        const char* name;
        float k;
    } constants[] = {{"kice_els", storageConstants.kice_els},
                     {"kfirn_els", storageConstants.kfirn_els},
                     {"ksnow_els", storageConstants.ksnow_els}};
    for (const auto& c : constants) {
        if (!(c.k < 0)) continue;
        msg() << "storage constant " << c.name << " for " << objectName << " is negative! (" << c.k
              << ")\n";
        RaiseError(1);
    }
}

// One cell with a value in the ice grid is enough to make its whole zone a glacier zone. The flags
// are kept by zone position, not by code: if code 12 has position 3, glacierZone[3] is set.
// GlacierRunoff and MatchRunoffZones pass over zones without the flag.
void schneemodellklasse::MarkGlacierZones() {
    glacierZone.assign(static_cast<std::size_t>(std::max(zoneCount, 0)) + 1, 0);
    for (int r = 1; r <= nrows; ++r) {
        const RowRange range = GridRowRange(*this, r);
        for (int c = range.first; c <= range.last; ++c) {
            // The negated comparisons also skip NaN, which compares false with everything and must
            // not reach the cast to int below.
            if (!(zoneGrid[r][c] > nodata_value) || !(iceFirn[r][c] > nodata_value)) continue;
            const int code = static_cast<int>(zoneGrid[r][c]);
            if (code >= 0 && code <= maxZoneCode) glacierZone[std::size_t(zoneIndex[code])] = 1;
        }
    }
}

// Looks up just what the chosen method needs: method 1 neither wind nor humidity, 2 and 3 the
// wind, 4 and above both wind and vapour pressure. Pointers not set here stay null, and CellInput
// then leaves the field at its default.
void schneemodellklasse::LookUpInputs() {
    const int method = params.Methode;
    if (method > static_cast<int>(Method::energyBalanceOverIce))
        vaporPressure = gridinfo[RequireGrid("vapor_pressure")].data;
    if (method >= static_cast<int>(Method::degreeDayWithWind))
        windSpeed = gridinfo[RequireGrid("wind_speed")].data;
    temperature =
        gridinfo[RequireGridOf3("corr_temperature", "temperature", "temperature_14")].data;
    precipitation = gridinfo[RequireGrid("precipitation")].data;
    // Steps of half a day or less have no night part of their own.
    nightTemperature =
        timeStep > 720 ? gridinfo[RequireGrid("temperature_night")].data : temperature;
}

// Returns a newly allocated matrix with indices from 1, which the caller has to give back with
// free_matrix. Cells outside the basin carry the nodata value so that they stand out from a true
// 0.
float** schneemodellklasse::BasinGrid() {
    float** g = matrix(1, nrows, 1, ncols);
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c)
            g[r][c] = zoneGrid[r][c] == nodata_value ? nodata_value : 0.0f;
    return g;
}

// Ownership is noted before the grid is registered, so the memory is already known to this object
// should the registration fail. The position is stored last: a position above 0 therefore means
// that the grid table holds an entry which ReleaseGrids has to remove.
void schneemodellklasse::RegisterOwnGrid(Grid g, const std::string& internalName,
                                         bool readFromFile) {
    const int p = RequireFreeGridPosition();
    OutputGrid& o = grids[g];
    if (readFromFile) {
        // Read into a local pointer first, so o.data is not touched until the read has returned.
        float** read = nullptr;
        ReadGrid(o.fileName, read, 1, true, true);
        o.data = read;
    } else {
        o.data = BasinGrid();
    }
    o.owned = true;
    RegisterGrid(p, o.fileName, o.data, nullptr, 0, internalName, o.writeCode);
    o.position = p;
}

// Relies on the order of the Grid enumeration: the storages, snow days, age and rates up to
// rainRate can be read, the two outflow grids after it cannot. A new grid placed between
// solidStorage and meltOutflow is picked up by this loop and needs its name at the same place in
// kGridNames.
void schneemodellklasse::RegisterSnowGrids() {
    const bool readState = StateReadCode == 1;
    for (int g = solidStorage; g <= meltOutflow; ++g)
        // The storages, age and rates of a stored state; the outflows are
        // those of a step and always start at 0.
        RegisterOwnGrid(static_cast<Grid>(g), kGridNames[g], readState && g <= rainRate);
    if (iceFirn != nullptr)
        for (Grid g : {firnMelt, iceMelt}) RegisterOwnGrid(g, kGridNames[g], false);
}

// Needs the grid table filled with the thaw and root depth grids. The two day counters may be
// there already; those are shared, and only missing ones are made here.
void schneemodellklasse::SetUpPermafrost() {
    for (Grid g : {snowFreeDays, snowCoverDays}) {
        const int p = FindGrid(kGridNames[g]);
        if (p != 0) {
            // The owned flag stays unset for a counter found in the grid table, so neither
            // ReleaseGrids nor the destructor frees memory that belongs to someone else.
            grids[g].data = gridinfo[p].data;
        } else {
            grids[g].fileName.clear();
            grids[g].writeCode = 0;
            RegisterOwnGrid(g, kGridNames[g], false);
        }
    }
    thawCoefficient = gridinfo[RequireGrid("ThawCoeffPermaFrost")].data;
    thawDepth = gridinfo[RequireGrid("PermafrostThawDepth")].data;
    rootDepth1 = gridinfo[RequireGrid("root_depth1")].data;
    // The soil model reads the thaw-limited root depth from a grid of its
    // own: lowering "root_depth1" itself would make the vegetation update
    // see a root depth change every day and rescale the soil storages.
    grids[thawedRoots].fileName.clear();
    grids[thawedRoots].writeCode = 0;
    RegisterOwnGrid(thawedRoots, kGridNames[thawedRoots], false);
    float** roots = grids[thawedRoots].data;
    // A copy of the vegetation's root depth replaces the zeros from BasinGrid, so readers find a
    // root depth even before the first step.
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c) roots[r][c] = rootDepth1[r][c];
    ReadPermafrostSection();
    // Set last: the step takes this flag as proof that the permafrost grids and parameters are in
    // place and does not test the pointers again.
    permafrost = true;
}

// The table is created here rather than in CreateStatistics, because its file name and code come
// from this section. Without permafrost the table pointer stays null, which AddZoneSums and
// EndStatistics test for.
void schneemodellklasse::ReadPermafrostSection() {
    OpenControlFile();
    FindSection("[permafrost]", 1);
    std::FILE* f = controlStream;
    std::string rest;
    ReadValue(f, "%d", &permafrostMethod, "Permafrost-Method for ", rest);
    if (permafrostMethod != 1) {
        msg() << "error: method for permafrost melt must be 1 (alpha*sqrt(time))\n";
        RaiseError(70);
    }
    ReadValue(f, "%f", &permafrostParams.Min_Snow_Age_Refreeze, "Min_Snow_Age_Refreeze for ", rest);
    ReadValue(f, "%f", &permafrostParams.Max_SWE_SnowFree, "Max_SWE_SnowFree for ", rest);
    ReadTwoValues(f, "%s%d", &statistics[thawTable].fileName, &statistics[thawTable].code,
                  "name of thaw depth statistics file ", rest);
    CreateStatistic(thawTable, "thaw_depth_in_m_", 4);
    CloseControlFile();
}

// Melt must not start at a higher temperature than the rain-snow limit, so the limit is lifted.
// With T0R = 0.5 and T0 = 1 the run uses T0R = 1; with T0R = 2 and T0 = 1, or with equal values,
// nothing changes.
void schneemodellklasse::RaiseThresholdToMelt() {
    if (!(params.T0 > params.T0R)) return;
    const std::string dashes(71, '-');
    const std::string blanks(71, ' ');
    msg() << dashes << "\n"
          << blanks << "\n"
          << "   T0R (Grenztemperatur Regen-Schnee) < T0 (Grenztemperatur Schmelze)  \n"
          << "   das kann nicht sein, es wurde T0R = T0 gesetzt !                    \n"
          << blanks << "\n"
          << dashes << "\n";
    params.T0R = params.T0;
}

// Stores the caller's pointer without a copy, so the grid must outlive the steps that read it.
// With null, CellInput leaves the correction at its default.
void schneemodellklasse::SetRadiationCorrectionGrid(float** grid) {
    if (flowControl != 0) radiationCorrection = grid;
}

// Hands out the live storage, not a copy: whatever a caller takes from it is missing from the snow
// at the next step. WriteStepOutputs brings the total grid into line with such changes.
float** schneemodellklasse::GetSnowStorageGrid() {
    return flowControl != 0 ? grids[solidStorage].data : nullptr;
}

// The base part has to run first, since the loop relies on its tracer count and output records.
// With the module off, status is still set to 0.
void schneemodellklasse::InitTracers(int& status, int count, TracerRecord* table,
                                     StatisticDescriptor* d, int n) {
    status = 0;
    if (flowControl == 0) return;
    teilmodellklasse::InitTracers(status, count, table, d, n);
    if (status != 0) RaiseError(status);
    // Tracer numbers start at 1. For tracer 2 the input flux is sought as
    // concflux_tracer_2_irrigation or concflux_tracer_2_input.
    for (int k = 1; k <= tracerCount; ++k) {
        const std::string stem = "concflux_tracer_" + std::to_string(k) + "_";
        const int p = RequireGridOf3(stem + "irrigation", stem + "input", "");
        tracerOutputs[std::size_t(k)].inputFluxGrid = gridinfo[p].data;
    }
}

void schneemodellklasse::FreeTracers() {
    if (flowControl != 0) teilmodellklasse::FreeTracers();
}

// Lakes take effect only if the section returns a switch other than 0; the lake codes and the
// ponding grid are then both needed. The section is closed whatever the switch says, to match the
// open call.
void schneemodellklasse::InitLakeModel(const std::string& section) {
    if (flowControl == 0 || gridinfo == nullptr) return;
    if (!LakeGridPresent(*this)) return;
    std::string rest;
    lakeSwitch = OpenLakeSection(*this, section, rest);
    if (lakeSwitch != 0) {
        lakeCodes = gridinfo[FindGrid("lake_codes")].data;
        // FindGrid gives 0 for an unknown name, so the second name is tried only when the first is
        // missing.
        int p = FindGrid("ponding_storage");
        if (p == 0) p = FindGrid("ponding_storage_top");
        if (p == 0) {
            msg() << "\n\n=======================================\n"
                  << "!!!! ERROR !!!! \n\n"
                  << "\nLAKE-grid was found, but no POND-Grid. For using lakes,"
                  << "\nboth grids as well as the MAXPOND grid must be present."
                  << "\n\n=======================================\n"
                  << "\n";
            RaiseError(28);
        }
        ponding = gridinfo[p].data;
    }
    CloseLakeSection(*this, section);
}

// The array stays the caller's property and is written in each step, so it must live as long as
// the steps run. A null target is allowed: the runoff then still goes to the glacier table, but to
// no array.
void schneemodellklasse::SetGlacierRunoffTarget(float** runoff, const ZoneSetView& runoffZones) {
    if (flowControl == 0) return;
    // Columns matched for an earlier target must not be used with a new one. While the vector is
    // empty, GlacierRunoff writes nothing to the array.
    runoffPosition.clear();
    if (runoff != nullptr && iceFirn != nullptr) MatchRunoffZones(runoffZones);
    glacierRunoffTarget = runoff;
    SetReady(1);
}

namespace {
// The position of a zone code in a zone set, 0 for a code it does not hold.
int PositionOfCode(double code, const int* zoneIndex, int zoneCount, int maxZoneCode) {
    // Rounds to the nearest whole code: 11.6 becomes floor(12.1) = 12 and 11.4 becomes floor(11.9)
    // = 11. The test below is negated so that NaN is turned away before the cast to an index.
    const double rounded = std::floor(code + 0.5);
    if (zoneIndex == nullptr || !(rounded >= 0) || rounded > maxZoneCode) return 0;
    const int p = zoneIndex[static_cast<int>(rounded)];
    // A table entry outside 1 to zoneCount counts as unknown, so callers may use a result above 0
    // as an index without a further check.
    return p >= 1 && p <= zoneCount ? p : 0;
}
}  // namespace

void schneemodellklasse::MatchRunoffZones(const ZoneSetView& set) {
    // The runoff array has the soil model's zone set, which need not be
    // this object's: each glacier subbasin writes to the column of its code.
    std::ostream& out = msg();
    runoffPosition.assign(static_cast<std::size_t>(std::max(zoneCount, 0)) + 1, 0);
    const int* flags = set.glacierZone;
    // Goes from this object's zones to those of the soil model. If code 12 has position 3 here and
    // position 5 there, runoffPosition[3] becomes 5; zones without glacier keep 0, which means no
    // column.
    for (int j = 1; j <= zoneCount; ++j) {
        if (glacierZone[std::size_t(j)] == 0) continue;
        const double code = zoneTable[j].zonenwert;
        const int k = PositionOfCode(code, set.zoneIndex, set.zoneCount, set.maxZoneCode);
        if (k == 0) {
            out << "glacier subbasin " << code << " of " << objectName
                << " is no subbasin of the soil model (zonegrid_soilmodel): its glacier runoff "
                   "has no column in the runoff array\n";
            RaiseError(41);
        }
        // Missing flags count as an error as well, because without them nothing shows that the
        // soil model leaves this column alone.
        if (flags == nullptr || flags[k] == 0) {
            out << "glacier subbasin " << code << " of " << objectName
                << " holds no glacier cell in the soil model's subbasin of that code: the soil "
                   "model would overwrite its glacier runoff\n";
            RaiseError(41);
        }
        runoffPosition[std::size_t(j)] = k;
    }
    // The opposite direction: a subbasin that the soil model treats as glacier must have a source
    // here, or its column would never be filled. The first loop cannot see this case, as it visits
    // only the zones of this object.
    for (int k = 1; k <= set.zoneCount && flags != nullptr; ++k) {
        if (flags[k] == 0) continue;
        const double code = set.zoneTable[k].zonenwert;
        const int j = PositionOfCode(code, zoneIndex, zoneCount, maxZoneCode);
        if (j == 0 || glacierZone[std::size_t(j)] == 0) {
            out << "subbasin " << code
                << " of the soil model holds glacier cells, but is no glacier subbasin of "
                << objectName << ": it would receive no glacier runoff\n";
            RaiseError(41);
        }
    }
}

namespace {
// The length of the month in the table; a date without a month (a run
// without meteorological data) counts no days of it.
int MonthLengthOf(const int monthDays[13], int64_t month) {
    return month >= 1 && month <= 12 ? monthDays[month] : 0;
}
}  // namespace

// Reads the curve that Construct builds once from RMFMIN and RMFMAX, so changing these two members
// later has no effect on the factor.
float schneemodellklasse::SeasonalMeltFactor(int64_t day, int64_t month) {
    return SeasonalValue(meltCurve, SeasonalDayOfYear(day, month, MonthLengthOf(monthDays, month)));
}

float schneemodellklasse::SeasonalIceRadiationFactor(int64_t day, int64_t month) {
    return SeasonalValue(iceRadiationCurve,
                         SeasonalDayOfYear(day, month, MonthLengthOf(monthDays, month)));
}

float schneemodellklasse::SeasonalSnowRadiationFactor(int64_t day, int64_t month) {
    return SeasonalValue(snowRadiationCurve,
                         SeasonalDayOfYear(day, month, MonthLengthOf(monthDays, month)));
}

float schneemodellklasse::SaturationVaporPressureIce(float t) {
    return SaturationVaporPressureOverIce(t);
}

// Copies members that belong to the current step, so RMF and the day and night fractions must be
// up to date before the call. The limit of 720 is the same as in LookUpInputs, which picks the
// night temperature grid by it; the two have to change together.
SnowStepValues schneemodellklasse::StepValues() const {
    SnowStepValues s;
    s.spd = stepsPerDay;
    s.RMF = RMF;
    s.dayAndNight = timeStep > 720;
    s.nightFraction = nightFraction;
    s.dayFraction = dayFraction;
    return s;
}

// Gathers the values of one cell without changing anything, so parallel rows may call it freely.
// Wind, vapour pressure and radiation correction are optional and keep the defaults of
// SnowCellInput when their grid is null.
SnowCellInput schneemodellklasse::CellInput(int r, int c) const {
    SnowCellInput in;
    in.P = precipitation[r][c];
    in.T = temperature[r][c];
    in.Tn = nightTemperature[r][c];
    if (windSpeed != nullptr) in.u = windSpeed[r][c];
    if (vaporPressure != nullptr) in.e = vaporPressure[r][c];
    if (radiationCorrection != nullptr) in.K = radiationCorrection[r][c];
    // The switch alone is not enough: both grids are read below, so both pointers must be set.
    const bool lakes = lakeSwitch != 0 && lakeCodes != nullptr && ponding != nullptr;
    in.onLakeWater = lakes && et::IsLakeCell(true, lakeCodes[r][c], ponding[r][c]);
    return in;
}

// Applies temperature t and wind w to one cell and writes the two storages and the two rates in
// place. Each call therefore advances the state of the cell. Age, total storage and outflow grids
// are not touched. Without storage grids it returns 0 and leaves f at 0.
float schneemodellklasse::SplitAndMeltCell(int row, int column, float& f, float t, float w) {
    f = 0;
    float** S = grids[solidStorage].data;
    float** L = grids[liquidStorage].data;
    if (S == nullptr || L == nullptr) return 0;
    const SnowPart part = SplitAndMeltPart(params, StepValues(), CellInput(row, column),
                                           S[row][column], L[row][column], t, w);
    S[row][column] = part.S;
    L[row][column] = part.L;
    grids[snowRate].data[row][column] = part.snow;
    grids[rainRate].data[row][column] = part.rain;
    f = part.f;
    return part.melt;
}

// Runs inside the parallel loop, where an error must not be thrown. A failure is noted for the row
// instead, the cell keeps its former albedo, and RaiseAlbedoFailure reports it after the loop.
float schneemodellklasse::LanduseAlbedo(int r, int c, int64_t day, int64_t month, int64_t year,
                                        AlbedoFailure& failure) const noexcept {
    // A position outside the land-use table has no land use and no albedo,
    // as in the vegetation update.
    const LanduseTableEntry* R = vegetation::RecordAt(landuseTable, landuseLayers[1][r][c]);
    if (R == nullptr) return nodata_value;
    VegStatus status;
    const float value = R->GetAlbedoAtDate(day, month, year, 1, r, c, elevation[r][c], status);
    if (status.ok()) return value;
    // Columns count from 1, so 0 means that the row has no failure yet. Later failures do not
    // replace the first one, which keeps the report at the leftmost cell of the row.
    if (failure.column == 0) {
        failure.column = c;
        failure.status = status;
    }
    return albedo[r][c];
}

// W is the total storage formed in this step, so the cell's snow results must be stored before the
// call. The new state goes back to the same three grids, while the root depth goes to the separate
// grid and leaves rootDepth1 as it was.
void schneemodellklasse::PermafrostCell(int r, int c, float W) noexcept {
    float& C = grids[snowCoverDays].data[r][c];
    float& F = grids[snowFreeDays].data[r][c];
    float& D = thawDepth[r][c];
    const PermafrostCellResult x =
        PermafrostCellStep(permafrostParams, stepsPerDay, W, thawCoefficient[r][c],
                           rootDepth1[r][c], nodata_value, PermafrostCellState{C, F, D});
    C = x.state.snowCoverDays;
    F = x.state.snowFreeDays;
    D = x.state.thawDepth;
    grids[thawedRoots].data[r][c] = x.rootDepth;
}

// Computes one row and writes only to that row of the grids and to its own failure slot, which is
// what allows the rows to run in parallel without locks. It is noexcept since no exception may
// leave the loop.
void schneemodellklasse::SnowStepRows(int r, const SnowStepValues& step,
                                      const GlacierStepValues& glacier, int64_t day, int64_t month,
                                      int64_t year) noexcept {
    AlbedoFailure& failure = albedoFailures[std::size_t(r)];
    failure = AlbedoFailure{};
    const RowRange range = GridRowRange(*this, r);
    const float* zone = zoneGrid[r];
    // Without a region grid the cells below are given ownRegion as their region.
    const float* region = mpiRegions != nullptr ? mpiRegions[r] : nullptr;
    float* S = grids[solidStorage].data[r];
    float* L = grids[liquidStorage].data[r];
    float* age = grids[snowAge].data[r];
    float* total = grids[totalStorage].data[r];
    float* days = grids[snowDays].data[r];
    float* snow = grids[snowRate].data[r];
    float* rain = grids[rainRate].data[r];
    float* outflow = grids[coverOutflow].data[r];
    float* melt = grids[meltOutflow].data[r];
    float* cellAlbedo = albedo[r];
    const float* ice = iceFirn != nullptr ? iceFirn[r] : nullptr;
    const float* radiation = globalRadiation != nullptr ? globalRadiation[r] : nullptr;
    float* firnOut = grids[firnMelt].data != nullptr ? grids[firnMelt].data[r] : nullptr;
    float* iceOut = grids[iceMelt].data != nullptr ? grids[iceMelt].data[r] : nullptr;
    auto store = [&](int c, const SnowCellResult& x) {
        S[c] = x.state.S;
        L[c] = x.state.L;
        age[c] = x.state.age;
        total[c] = x.total;
        days[c] = x.daysSnow;
        snow[c] = x.snowRate;
        rain[c] = x.rainRate;
        outflow[c] = x.outflow;
        melt[c] = x.meltOutflow;
        // A cell without snow cover gets its land-use albedo anew in each step; otherwise the
        // albedo of the snow would remain after the melt.
        cellAlbedo[c] = x.covered ? x.albedo : LanduseAlbedo(r, c, day, month, year, failure);
    };
    for (int c = range.first; c <= range.last; ++c) {
        if (!Counted(zone[c], region != nullptr ? region[c] : ownRegion)) {
            // The soil model may compute the cell: it gets the vegetation's root depth.
            if (permafrost) grids[thawedRoots].data[r][c] = rootDepth1[r][c];
            continue;
        }
        const SnowCellInput in = CellInput(r, c);
        // The old state is copied before store writes to the same grid cells, so the cell
        // functions work on unchanged values.
        const SnowCellState before{S[c], L[c], age[c]};
        if (ice != nullptr && ClassifySnowCell(ice[c]) == SnowCellKind::glacier) {
            GlacierCellInput g;
            g.P = in.P;
            g.T = in.T;
            g.G = radiation != nullptr ? radiation[c] : 0.0f;
            g.surface = ClassifyGlacierSurface(ice[c]);
            // The snow on a glacier cell is kept in the same grids as elsewhere. The result
            // therefore goes through the same store, and only the melt of firn and ice is added.
            const GlacierCellResult x = GlacierCellStep(params, glacierParams, glacier, g, before);
            store(c, x);
            // Neither pointer needs a test here, because RegisterSnowGrids makes both grids
            // whenever iceFirn is set.
            firnOut[c] = x.firnMelt;
            iceOut[c] = x.iceMelt;
        } else {
            store(c, SnowCellStep(params, step, in, before));
        }
        // Has to follow store, as total[c] would otherwise still be the storage of the previous
        // step.
        if (permafrost) PermafrostCell(r, c, total[c]);
    }
}

// Searches the rows from the top after all of them are done, so the reported cell does not depend
// on which thread failed first.
void schneemodellklasse::RaiseAlbedoFailure(int64_t day, int64_t month, int64_t year) {
    for (int r = 1; r <= nrows; ++r) {
        const AlbedoFailure& f = albedoFailures[std::size_t(r)];
        if (f.column == 0) continue;
        std::ostream& out = msg();
        const int c = f.column;
        f.status.Report(out);
        const LanduseTableEntry* R = vegetation::RecordAt(landuseTable, landuseLayers[1][r][c]);
        int dayOfYear = 0;
        // The record cannot be null here: LanduseAlbedo notes a failure only after it has found a
        // record for the same cell.
        R->DayOfYear(day, month, year, dayOfYear);
        R->ReportCell(out, dayOfYear, 1, r, c, elevation[r][c]);
        out << "no albedo of the land use for the snow-free cell in row " << r << ", column " << c
            << " of " << objectName << " (code " << f.status.code << ")\n";
        RaiseError(f.status.code);
    }
}

// Sums the row by runs of neighbouring cells in one zone. Zone positions 3 3 5 3 give three runs,
// 3, 5 and 3 again, which AddZoneSums joins later. Keeping the sums per row avoids shared totals
// in the parallel loop. It must run after SnowStepRows for the same row.
void schneemodellklasse::GatherRowSums(int r) noexcept {
    std::vector<ZoneRun>& runs = rowRuns[std::size_t(r)];
    runs.clear();
    // The cell weights of the storage table serve for all tables, so their zone sums share one
    // divisor.
    const zonalstatistic& weights = *statistics[storageTable].table;
    const RowRange range = GridRowRange(*this, r);
    const float* zone = zoneGrid[r];
    const float* region = mpiRegions != nullptr ? mpiRegions[r] : nullptr;
    const float* S = grids[solidStorage].data[r];
    const float* L = grids[liquidStorage].data[r];
    // The entry of the storage table stays null because its value is the sum of two grids; the
    // loop over the tables has to leave it out.
    const float* values[kSnowTables] = {};
    values[outflowTable] = grids[coverOutflow].data[r];
    values[meltOutflowTable] = grids[meltOutflow].data[r];
    values[snowDaysTable] = grids[snowDays].data[r];
    values[snowAgeTable] = grids[snowAge].data[r];
    values[snowRateTable] = grids[snowRate].data[r];
    values[rainRateTable] = grids[rainRate].data[r];
    values[albedoTable] = albedo[r];
    const float* ice = iceFirn != nullptr ? iceFirn[r] : nullptr;
    const float* iceOut = grids[iceMelt].data != nullptr ? grids[iceMelt].data[r] : nullptr;
    const float* firnOut = grids[firnMelt].data != nullptr ? grids[firnMelt].data[r] : nullptr;
    for (int c = range.first; c <= range.last; ++c) {
        if (!Counted(zone[c], region != nullptr ? region[c] : ownRegion)) continue;
        const int code = static_cast<int>(zone[c]);
        // Keeps codes outside the index table from being used as an index below.
        if (code < 0 || code > maxZoneCode) continue;
        const int p = zoneIndex[code];
        // Skipped cells only join runs, so the room made at set-up holds
        // every run and nothing is allocated here.
        if (runs.empty() || runs.back().zone != p) {
            runs.push_back(ZoneRun{});
            runs.back().zone = p;
        }
        ZoneRun& run = runs.back();
        const double w = weights.CellWeight(r, c);
        run.n += 1;
        run.weight += w;
        // With S = 10, L = 2 and a weight of 0.5 the cell adds 6 here and 0.5 to the weight.
        run.sx[storageTable] += w * (S[c] + L[c]);
        for (int t = 0; t < kSnowTables; ++t)
            if (t != storageTable) run.sx[std::size_t(t)] += w * values[t][c];
        // Glacier cells have already entered the snow sums above. Their count and weight are kept
        // again separately, so that the firn and ice tables can average over the glacier part
        // alone.
        if (ice != nullptr && ClassifySnowCell(ice[c]) == SnowCellKind::glacier) {
            run.glacierN += 1;
            run.glacierWeight += w;
            run.ice += w * iceOut[c];
            run.firn += w * firnOut[c];
        }
        // A thaw depth the rule does not keep (a permafrost grid without a
        // value at the cell) is no depth to average.
        if (permafrost &&
            PermafrostCellValid(thawCoefficient[r][c], thawDepth[r][c], nodata_value)) {
            run.thawN += 1;
            run.thawWeight += w;
            run.thaw += w * thawDepth[r][c];
        }
    }
}

// Adds the runs in one thread and in row order. Floating-point sums depend on their order, so this
// gives the same totals for any number of threads and any schedule.
void schneemodellklasse::AddZoneSums() {
    std::fill(zoneTotals.begin(), zoneTotals.end(), ZoneRun{});
    for (int r = 1; r <= nrows; ++r)
        for (const ZoneRun& run : rowRuns[std::size_t(r)]) {
            ZoneRun& z = zoneTotals[std::size_t(run.zone)];
            z.n += run.n;
            z.weight += run.weight;
            for (std::size_t t = 0; t < run.sx.size(); ++t) z.sx[t] += run.sx[t];
            z.glacierN += run.glacierN;
            z.glacierWeight += run.glacierWeight;
            z.ice += run.ice;
            z.firn += run.firn;
            z.thawN += run.thawN;
            z.thawWeight += run.thawWeight;
            z.thaw += run.thaw;
        }
    for (int t = 0; t < kSnowTables; ++t) {
        zonalstatistic& table = *statistics[t].table;
        // Runs over all positions, including 0 and zones without a counted cell; the latter pass a
        // count and sums of 0.
        for (int p = 0; p <= zoneCount; ++p) {
            const ZoneRun& z = zoneTotals[std::size_t(p)];
            table.SetZoneSums(p, z.n, z.sx[std::size_t(t)], z.weight);
        }
    }
    // The glacier tables average over the glacier cells, the thaw-depth
    // table over the permafrost cells.
    zonalstatistic* firn = statistics[firnTable].table.get();
    zonalstatistic* ice = statistics[iceTable].table.get();
    zonalstatistic* thaw = statistics[thawTable].table.get();
    for (int p = 0; p <= zoneCount; ++p) {
        const ZoneRun& z = zoneTotals[std::size_t(p)];
        if (firn != nullptr) firn->SetZoneSums(p, z.glacierN, z.firn, z.glacierWeight);
        if (ice != nullptr) ice->SetZoneSums(p, z.glacierN, z.ice, z.glacierWeight);
        if (thaw != nullptr) thaw->SetZoneSums(p, z.thawN, z.thaw, z.thawWeight);
    }
}

// Closes the step of the tables and so has to follow AddZoneSums, which sets their sums.
void schneemodellklasse::EndStatistics() {
    const ModelDate& d = currentDate;
    for (Table t : kStepOrder) statistics[t].table->EndStep(d.year, d.month, d.day, d.hour);
    // The glacier total is not in this list: its sums are set only in GlacierRunoff, which ends
    // its step there. Tables of extensions that are not in use are null and skipped.
    for (Table t : kExtensionOrder)
        if (statistics[t].table) statistics[t].table->EndStep(d.year, d.month, d.day, d.hour);
}

// Turns the melt sums of each glacier zone into runoff by way of its ice, firn and snow storages.
// It depends on zoneTotals and must therefore follow AddZoneSums in the same step.
void schneemodellklasse::GlacierRunoff() {
    zonalstatistic* total = statistics[glacierTable].table.get();
    if (total == nullptr) return;
    // Just region 0 updates the storages and writes the runoff; the other regions still end the
    // step of their table below.
    if (mpiRegion == 0) {
        for (int j = 1; j <= zoneCount; ++j) {
            const std::size_t J = std::size_t(j);
            if (glacierZone[J] == 0) continue;
            // The step's own sums, whatever the statistics codes of the
            // tables: the melt of the glacier cells and the outflow of all
            // cells, each over the whole subbasin.
            const ZoneRun& z = zoneTotals[J];
            // Glacier melt is related to the weight of the whole zone, not to that of the glacier.
            // An ice melt of 10 on cells with a weight of 20 gives a sum of 200; with a zone
            // weight of 100 this is 2 over the zone.
            GlacierZoneSums sums;
            sums.ice = z.ice;
            sums.firn = z.firn;
            sums.snow = z.sx[outflowTable];
            sums.weight = z.weight;
            const GlacierZoneResult x = GlacierZoneStep(storageConstants, glacierStorages[J], sums);
            // The storages carry water over to the next step, so this function may run only once
            // per step.
            glacierStorages[J] = x.storages;
            // The runoff is already a value for the whole zone; count and weight of 1 pass it on
            // unchanged.
            total->SetZoneSums(j, 1, x.runoff, 1);
            // The position vector is empty until a target has been matched, and 0 stands for no
            // column, so both are tested before the write to row 0 of the array.
            if (glacierRunoffTarget != nullptr && runoffPosition.size() > J &&
                runoffPosition[J] > 0)
                glacierRunoffTarget[0][runoffPosition[J]] = x.runoff;
        }
    }
    const ModelDate& d = currentDate;
    total->EndStep(d.year, d.month, d.day, d.hour);
}

// The values of the step are prepared first, then the rows are computed, then the sums are formed.
// The serial part at the end must keep its order, because each call uses the results of the one
// before.
void schneemodellklasse::RunTimeStep(int64_t hour, int64_t day, int64_t month, int64_t year) {
    if (gridinfo == nullptr) return;
    teilmodellklasse::RunTimeStep(hour, day, month, year);
    if (flowControl == 0) return;
    // Sought once, at the first active step and not in Construct, so a region grid registered
    // between the two is still found.
    if (!regionGridSought) {
        // Without a region grid every basin cell belongs to region 0.
        regionGridSought = true;
        if (FindGrid("MPIRegions") != 0) mpiRegions = gridinfo[RequireGrid("MPIRegions")].data;
    }
    ownRegion = static_cast<float>(mpiRegion);
    // The seasonal factors and the daylight fractions must be set before StepValues copies them
    // for the rows.
    RMF = SeasonalMeltFactor(day, month);
    Asnow = SeasonalSnowRadiationFactor(day, month);
    Aice = SeasonalIceRadiationFactor(day, month);
    DaylightFraction();
    for (Table t : kStepOrder) statistics[t].table->BeginStep();
    for (Table t : {firnTable, iceTable, glacierTable, thawTable})
        if (statistics[t].table) statistics[t].table->BeginStep();

    // Both sets of values are formed once before the loop and only read by the threads.
    const SnowStepValues step = StepValues();
    GlacierStepValues glacier;
    glacier.spd = stepsPerDay;
    glacier.Aice = Aice;
    glacier.Asnow = Asnow;
    const int rows = nrows;
#pragma omp parallel for schedule(runtime)
    // The sums of a row need nothing but that row's finished grids, so they are gathered by the
    // same thread straight after the cells.
    for (int r = 1; r <= rows; ++r) {
        SnowStepRows(r, step, glacier, day, month, year);
        GatherRowSums(r);
    }
    // Raised outside the parallel loop and before the sums of the step reach the tables.
    RaiseAlbedoFailure(day, month, year);

    // GlacierRunoff reads the zone totals formed here, not the tables, so it does not matter to it
    // that EndStatistics has already closed them.
    AddZoneSums();
    EndStatistics();
    GlacierRunoff();
}

// Refreshes the total grid before it is passed on for output. The storage table was closed in
// RunTimeStep and keeps the value from before the evaporation, so table and grid may differ by the
// amount taken. Cells that are not counted keep their total.
void schneemodellklasse::WriteStepOutputs() {
    if (gridinfo == nullptr || flowControl == 0) return;
    // The snow evaporation lowered the solid storage after the step formed
    // the total; where it took nothing, S + L is the step's total again.
    float** S = grids[solidStorage].data;
    float** L = grids[liquidStorage].data;
    float** total = grids[totalStorage].data;
    const int rows = nrows;
#pragma omp parallel for schedule(runtime)
    for (int r = 1; r <= rows; ++r) {
        const RowRange range = GridRowRange(*this, r);
        const float* zone = zoneGrid[r];
        const float* region = mpiRegions != nullptr ? mpiRegions[r] : nullptr;
        for (int c = range.first; c <= range.last; ++c)
            if (Counted(zone[c], region != nullptr ? region[c] : ownRegion))
                total[r][c] = S[r][c] + L[r][c];
    }
    // Without a glacier grid the firn and ice entries are still visited, with the position of an
    // entry that was never registered.
    for (Grid g : kOutputOrder) UpdateOutputGrid(grids[g].position);
}

void schneemodellklasse::FlushStatistics() {
    if (flowControl == 0) return;
    for (Statistic& s : statistics)
        if (s.table) s.table->FlushBuffer();
    // Tracer records count from 1; with an empty vector the loop does not start.
    for (std::size_t i = 1; i < tracerOutputs.size(); ++i)
        if (tracerOutputs[i].statistic != nullptr) tracerOutputs[i].statistic->FlushBuffer();
}

// Each table is released before the zone records and file name it was created with.
void schneemodellklasse::ReleaseStatistics() {
    for (Statistic& s : statistics) {
        if (s.table) s.table->FreeMemory();
        s.table.reset();
        // Swapping with an empty vector gives the memory back at once, whereas clear() would keep
        // the capacity.
        std::vector<ZoneRecord>().swap(s.zones);
        s.fileName.clear();
    }
}

// Resetting each entry at the end clears its pointer and owned flag, so a second call or the
// destructor finds nothing left to free. For borrowed grids just the pointer is forgotten.
void schneemodellklasse::ReleaseGrids() {
    for (OutputGrid& g : grids) {
        if (g.owned && g.data != nullptr) free_matrix(g.data, 1, nrows, 1, ncols);
        if (g.owned && g.position > 0) FreeGrid(g.position);
        g = OutputGrid{};
    }
}

// The base part comes last, because releasing the grids still needs the grid size and the grid
// table.
void schneemodellklasse::FreeMemory() {
    ReleaseStatistics();
    ReleaseGrids();
    std::vector<float**>().swap(landuseLayers);
    std::vector<GlacierStorages>().swap(glacierStorages);
    std::vector<int>().swap(glacierZone);
    std::vector<int>().swap(runoffPosition);
    std::vector<AlbedoFailure>().swap(albedoFailures);
    std::vector<std::vector<ZoneRun>>().swap(rowRuns);
    std::vector<ZoneRun>().swap(zoneTotals);
    teilmodellklasse::FreeMemory();
}
