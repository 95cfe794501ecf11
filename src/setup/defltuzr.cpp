/*
 * Prepares a model run in numbered steps, 0 to 23, that read the control file, its tables and
 * grids, check the codes and derive further grids. PerformStep holds the steps; InitStep runs them
 * one per call, while the longer constructor runs them in one go and hands out the results. Their
 * order matters, since later steps use the grid sizes, pointers and layer count set by earlier
 * ones. The open control file is shared state too: it passes from step to step until one closes
 * it, and a failing step closes it as well. GetInitResults copies the outcome to the caller's
 * settings, and FreeMemory releases what the object holds.
 */
#include "setup/defltuzr.h"

#include <cstdlib>

namespace {
// The compiled control file appends ".$$$" to the name.
constexpr std::size_t kMaxSetupControlFileName = kMaxFileName - 4;
}  // namespace

// Errors in the body are reported through status: the code of an ErrorCode, or 103 for another
// exception. A name over the limit is kept from the base class, which gets an empty one, and is
// then rejected in the body with code 28.
defaultini::defaultini(int& status, std::ostream& stream, const std::string& controlFileName,
                       int variant, GridTableEntry* table)
    : modelobject(
          stream,
          controlFileName.size() <= kMaxSetupControlFileName ? controlFileName : std::string(),
          false, std::string(), std::string()) {
    status = 0;
    try {
        // Both directories start absent; without an option line the grids
        // are written in binary form.
        waitInterval = 100;
        exchangeMode = 'I';
        stream << "file defltuzr, compiled at " << __DATE__ << ", " << __TIME__ << "\n";
        SetObjectName("defaults");
        if (controlFileName.size() > kMaxSetupControlFileName) {
            stream << "control file name longer than " << kMaxSetupControlFileName
                   << " characters: " << controlFileName << "\n";
            RaiseError(28);
        }
        modelVariant = variant;
        gridinfo = table;
        setupStep = 0;
    } catch (const ErrorCode& e) {
        status = e.code;
    } catch (...) {
        status = 103;
    }
}

// Runs the complete set-up. If the shorter constructor has failed, no step is run and results
// stays untouched.
defaultini::defaultini(int& status, std::ostream& stream, const std::string& controlFileName,
                       int variant, GridTableEntry* table, ModelSettings& results)
    : defaultini(status, stream, controlFileName, variant, table) {
    if (status != 0) return;
    try {
        // A number beyond the last step: a later InitStep call then lands in the final branch of
        // PerformStep and reports completion instead of starting again at step 0.
        setupStep = 1000;
        for (int step = 0; step <= 23; ++step) PerformStep(step);
        GetInitResults(results);
        outputInterval = 1;
    } catch (const ErrorCode& e) {
        status = e.code;
    } catch (...) {
        status = 103;
    }
}

// Runs the next step and sets complete after step 23. The flag is not cleared here, so the caller
// must start it at false. If a step throws, setupStep has not advanced and the next call repeats
// that step.
int defaultini::InitStep(bool& complete) {
    const int step = setupStep;
    PerformStep(step);
    if (step >= 23) {
        complete = true;
    } else {
        ++setupStep;
    }
    return 0;
}

void defaultini::CloseStream(const char* message) {
    if (controlStream == nullptr) return;
    const int rc = std::fclose(controlStream);
    // Cleared before the result is checked: fclose ends the stream even when it fails, and the
    // error handler of PerformStep would otherwise close it a second time.
    controlStream = nullptr;
    if (rc != 0) {
        msg() << message << controlFile << "\n";
        RaiseError(11);
    }
}

void defaultini::PerformStep(int step) {
    try {
        switch (step) {
            case 0:
                compiledName = controlFile;
                CompileSymbols(compiledName, controlFile);
                // Copied again after CompileSymbols, so that the name holds controlFile as that
                // call leaves it. GetInitResults passes this name on.
                compiledName = controlFile;
                ReadBasicParameters(
                    controlFile, settings.outputInterval, settings.verbose, settings.outputUnit,
                    settings.min_to_int_end, settings.meteoCount, settings.latitude,
                    settings.longitude, settings.referenceMeridian, settings.timeShift,
                    settings.meteoNames, settings.outputListCount, settings.outputList);
                min_to_int_end = settings.min_to_int_end;
                // The float divisor keeps fractions: 30 minutes give 0.5 hours.
                hourShift = min_to_int_end / 60.0f;
                break;
            case 1:
                // The stream opened here serves the reads up to step 5, which closes it. Steps 1
                // to 5 therefore depend on the order of sections in the control file.
                OpenControlFile();
                ReadStandardGrids();
                break;
            case 2:
                ReadModelTime();
                endKey = KeyOf(endDate.year, endDate.month, endDate.day, endDate.hour);
                break;
            case 3:
                ReadMultilayerLanduseTable(modelVariant);
                ReadLanduseTable(modelVariant);
                break;
            case 4:
                ReadSoilTable(modelVariant);
                break;
            case 5:
                irrigationSwitch = 0;
                ReadIrrigationTable(modelVariant);
                ReadRadiationCorrectionSwitch();
                CloseStream("Fehler beim schliessen ");
                break;
            case 6:
                zoneGrid = nullptr;
                elevationGrid = nullptr;
                soilStorageGrid = nullptr;
                // The grid dimensions come from this first grid. Later allocations, such as the
                // coupling accumulators of step 22, use them as bounds.
                ReadFirstGrid(ncols, nrows, xllcorner, yllcorner, cellsize, nodata_value);
                zoneGrid = gridinfo[1].data;
                break;
            case 7:
                ReadStandardGridData();
                ReadVariableGrids();
                // The variable-grid reader leaves the control file open;
                // nothing before step 20 reads it again.
                CloseStream("error closing ");
                break;
            case 8: {
                // An absent grid is no error here: the pointer stays null and step 9 passes it to
                // RankZones like that.
                const int p = FindGrid("RelCellArea");
                relCellArea = p != 0 ? gridinfo[p].data : nullptr;
                break;
            }
            case 9:
                RankZones(gridinfo, relCellArea, ncols, nrows, nodata_value);
                break;
            case 10:
                CheckCellSizes();
                break;
            case 11:
                CreateCoordinateGrids();
                break;
            case 12:
                elevationGrid = gridinfo[2].data;
                maxElevation = GetGridMaximum(2);
                break;
            case 13:
                CheckLanduseCodes(FindGrid("landuse"));
                if (multilayerTable != nullptr) {
                    CreateLanduseLayerGrids();
                    // The layer grids are built for the layer count of
                    // multilayer record 1, one entry per layer after entry 0.
                    landuseLayerCount = landuseLayerGrids.empty()
                                            ? 0
                                            : static_cast<int>(landuseLayerGrids.size()) - 1;
                } else {
                    // One vegetation layer: the land-use grid itself.
                    const int p = RequireGrid("landuse");
                    // Two entries make the single layer available at index 1, as in the multilayer
                    // case. The new internal name is set only after both lookups of "landuse" in
                    // this step, which need the old one.
                    landuseLayerGrids.assign(2, gridinfo[p].data);
                    gridinfo[p].internalName = "landuse1";
                    landuseLayerCount = 1;
                }
                break;
            case 14:
                // Needs the layer count from step 13, in either of its two branches.
                InitLanduseParameterGrids(landuseLayerCount);
                break;
            case 15:
                if (irrigationSwitch != 0) {
                    CheckIrrigationCodes(FindGrid("irrigation_codes"));
                } else {
                    irrigationTable = nullptr;
                }
                break;
            case 16:
                CheckSoilCodes(FindGrid("soil_types"));
                break;
            case 17:
                if (modelVariant == 1) CreateSoilParameterGrids();
                break;
            case 18:
                CalcSlopeAspect();
                break;
            case 19:
                CheckGlacierZones();
                break;
            case 20:
                CreateRegionGrids();
                break;
            case 21:
                // Nothing to do, but the number still counts, so InitStep spends one call on it.
                break;
            case 22:
                // Opens the control file afresh, since step 7 has closed it. Step 23 closes it
                // again, also when the coupling section is absent.
                ReadExternalCoupling();
                break;
            default:
                CloseStream("error closing ");
                outputInterval = 1;
                // The variable grids are updated every step; their
                // vegetation-period outputs need the grids of step 14.
                for (int p = firstVariableGrid; p < firstVariableGrid + variableGridCount; ++p)
                    RequireVegetationPeriodGrids(p);
                break;
        }
    } catch (...) {
        // A failing step leaves no stream open behind it.
        if (controlStream != nullptr) {
            // The result of fclose is ignored so that the exception already under way reaches the
            // caller. CloseStream could raise an error of its own in its place.
            std::fclose(controlStream);
            controlStream = nullptr;
        }
        throw;
    }
}

// Meaningful only after the last step, when the sizes, tables and counts are complete. It is meant
// to be called once, because it empties compiledName and a second call would hand out an empty
// control file name.
void defaultini::GetInitResults(ModelSettings& out) {
    out.controlFile = compiledName;
    out.outputInterval = settings.outputInterval;
    out.verbose = settings.verbose;
    out.outputUnit = settings.outputUnit;
    out.min_to_int_end = settings.min_to_int_end;
    out.meteoCount = settings.meteoCount;
    out.latitude = settings.latitude;
    out.longitude = settings.longitude;
    out.referenceMeridian = settings.referenceMeridian;
    out.timeShift = settings.timeShift;
    out.meteoNames = settings.meteoNames;
    out.outputListCount = settings.outputListCount;
    out.outputList = settings.outputList;
    out.setupGridCount = setupGridCount;
    out.zoneIndex = zoneIndex;
    out.zoneTable = zoneTable;
    out.rowRanges = rowRanges;
    out.zoneCount = zoneCount;
    out.maxZoneCode = maxZoneCode;
    out.regionTable = regionTable;
    out.regionCount = regionCount;
    out.maxRegionCode = maxRegionCode;
    out.regionIndex = regionIndex;
    out.ncols = ncols;
    out.nrows = nrows;
    out.xllcorner = xllcorner;
    out.yllcorner = yllcorner;
    out.cellsize = cellsize;
    out.nodata_value = nodata_value;
    out.startDate = startDate;
    out.endDate = endDate;
    out.landuseTable = landuseTable;
    out.soilTable = soilTable;
    // Only variant 2 gets the irrigation table; the others receive null even if a table was read.
    out.irrigationTable = modelVariant == 2 ? irrigationTable : nullptr;
    out.multilayerTable = multilayerTable;
    compiledName.clear();
    compiledName.shrink_to_fit();
    out.writeAsciiGrids = writeAsciiGrids;
    out.initialStateDirectory = initialStateDirectory;
    out.defaultOutputDirectory = defaultOutputDirectory;
}

void defaultini::FreeBuffers(char* b1, char* b2, char* b3, char* b4, char* b5, char* b6) {
    for (char* b : {b1, b2, b3, b4, b5, b6})
        if (b != nullptr) std::free(b);
}

void defaultini::FreeMemory() {
    // Comes first, while nrows and ncols still describe the accumulators. With mode 0 no coupling
    // entries were read.
    if (couplingMode != 0) FreeCouplingSettings();
    FreeTables();
    FreeIrrigationTable();
    landuseLayerGrids.clear();
    landuseLayerGrids.shrink_to_fit();
    FreeVegetationWork();
    FreeVariableGridFlags();
    FreeStandardGridBackups();
    if (gridinfo != nullptr) {
        // Covers entries 1 to setupGridCount + 2, so a count of 40 frees up to entry 42, but stops
        // short of gridmaxanzahl. The count must therefore not be reset before this loop.
        for (int p = 1; p <= setupGridCount + 2 && p < gridmaxanzahl; ++p) {
            GridTableEntry& e = gridinfo[p];
            if (e.data != nullptr) free_matrix(e.data, 1, nrows, 1, ncols);
            if (e.layerData != nullptr)
                free_matrix3d(e.layerData, 1, nrows, 1, ncols, e.layerCount);
            // Both pointers are cleared before FreeGrid sees the entry, so it finds no matrix that
            // has already been freed.
            e.data = nullptr;
            e.layerData = nullptr;
            FreeGrid(p);
        }
    }
    // These pointers refer to grids of the table or are null, so they are only forgotten; freeing
    // them here would release the same matrix twice.
    zoneGrid = nullptr;
    elevationGrid = nullptr;
    soilStorageGrid = nullptr;
    relCellArea = nullptr;
    setupGridCount = 0;
    FreeZoneAndRegionSets();
    initialStateDirectory.clear();
    defaultOutputDirectory.clear();
    modelobject::FreeMemory();
}
