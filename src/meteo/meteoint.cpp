/*
 * Feeds one meteorological variable of the model with data, record by record, and brings it onto
 * the result grid. Construction reads the variable's control-file section, registers its grids,
 * sets up the zone statistics and places each input file at the start date. After that the caller
 * alternates ReadNextRecord, which moves the files on and sets currentDate, with InterpolateStep,
 * which insists on that same date before it interpolates. The readers share the finished flag and
 * the end date, and they stop on records that are out of order or on files whose dates differ.
 * ReleaseAll undoes the construction, also after a failed one.
 */
#include "meteo/meteoint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "framework/angles.h"
#include "framework/teilmod.h"

namespace {

const char kMethodLabel[] =
    "1 [idw], 2 [regress], [3] [idw+regr], 4 [thiessen] 5 [bilinear] 6 [BIGRES] 7 [bicubic "
    "spline] 8 [SPLINERES] 9 [ReadGrid] 10 [EDR from station data] 11 [IDW + EDR from station "
    "data] for ";

// Formats twice: the first pass with a null buffer yields the length, the second writes into a
// string of that size. A va_list is used up by one pass, hence the copy. The second call may write
// size() + 1 characters because its closing zero lands on the string's own terminator. An empty
// result or a format error gives an empty string.
__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

// Coordinates and altitudes in messages, with all their digits.
std::string Num(double v) { return Format("%.10g", v); }

// Writes day.month.year and the hour without a unit, for example 1.10.2020 24, so the callers add
// " h" themselves.
std::ostream& PutDate(std::ostream& out, const ModelDate& d) {
    return out << d.day << "." << d.month << "." << d.year << " " << d.hour;
}

}  // namespace

meteointerpol::meteointerpol(int& status, std::ostream& stream, StatisticDescriptor* descriptors,
                             int descriptorCount, const std::string& variableName,
                             const ModelSettings& s, GridTableEntry* table, int position)
    : modelobject(stream, s.controlFile, s.writeAsciiGrids, s.initialStateDirectory,
                  s.defaultOutputDirectory),
      resultGridPosition(position),
      statisticDescriptors(descriptors),
      statisticDescriptorCount(descriptorCount) {
    // Running out of memory is turned into the model's own error by memory_error inside the
    // guarded function, so it ends in the status like the other failures of Construct.
    GuardConstructor(status, [&] {
        try {
            Construct(variableName, s, table);
        } catch (const std::bad_alloc&) {
            memory_error(1);
        }
    });
    // The destructor does not run for an object whose constructor is left by an exception, so
    // whatever Construct had already allocated has to be released here, before the error is
    // raised.
    if (status != 0) {
        // Nothing of a failed variable stays behind in the grid table.
        ReleaseAll(false);
        RaiseError(status);
    }
}

meteointerpol::~meteointerpol() { ReleaseAll(false); }

// The order of the steps matters. The grid table from TakeSettings is needed to look up the cell
// grids, the control section gives the name and write code of the result grid, and the description
// has to be complete before CreateStatistics writes it into the header. PrepareZoneRuns asks the
// statistics object for its kind. OpenInputFiles comes last because it replaces the unset dates
// with those of the start records.
void meteointerpol::Construct(const std::string& name, const ModelSettings& s,
                              GridTableEntry* table) {
    TakeSettings(name, s, table);
    FindCellGrids();
    ReadControlSection();
    RegisterResultGrid();
    // No record carries this date; the magnitude is kept within int range.
    const int64_t unset =
        -static_cast<int64_t>(std::min(static_cast<double>(nodataValue), 2147483647.0)) - 1;
    // With a nodata value of 9999 each of the four fields becomes -10000. As the magnitude is
    // checked to be 0 or more, the result is -1 at the highest, and -2147483648 at the lowest,
    // which still fits a 32-bit int.
    const ModelDate noDate{unset, unset, unset, unset};
    fileDate[0] = fileDate[1] = currentDate = regressionDate = noDate;
    finished = 0;
    BuildDescription();
    CreateStatistics();
    PrepareZoneRuns();
    OpenInputFiles();
}

// The model settings, the grid table and the zone and elevation grids.
void meteointerpol::TakeSettings(const std::string& name, const ModelSettings& s,
                                 GridTableEntry* table) {
    std::ostream& out = msg();
    out << "file meteoint, compiled at " << __DATE__ << ", " << __TIME__ << "\n";
    SetObjectName(name);

    min_to_int_end = s.min_to_int_end;
    // Minutes become hours, so 90 gives 1.5. InterpolateStep later cuts this to whole hours, and
    // SetHourShift can replace it.
    hourShift = s.min_to_int_end / 60.0f;
    xllcorner = s.xllcorner;
    yllcorner = s.yllcorner;
    cellsize = s.cellsize;
    nodata_value = s.nodata_value;
    outputInterval = s.outputInterval;
    outputListCount = s.outputListCount;
    outputList = s.outputList;
    // Slot 0 of the list carries the count, so an empty list first gets one element to make that
    // write valid. CreateStatistics passes the list on in this form.
    if (outputList.empty()) outputList.assign(1, 0);
    outputList[0] = outputListCount;
    gridinfo = table;
    zoneIndex = s.zoneIndex;
    zoneTable = s.zoneTable;
    rowRanges = s.rowRanges;
    zoneCount = s.zoneCount;
    maxZoneCode = s.maxZoneCode;
    regionTable = s.regionTable;
    regionCount = s.regionCount;
    maxRegionCode = s.maxRegionCode;
    regionIndex = s.regionIndex;
    ncols = s.ncols;
    nrows = s.nrows;
    startDate = s.startDate;
    // SetEndDate takes the year first, while ModelDate is filled in the order hour, day, month,
    // year. Keep the two apart when passing dates on.
    SetEndDate(s.endDate.year, s.endDate.month, s.endDate.day, s.endDate.hour);
    landuseTable = s.landuseTable;
    multilayerTable = s.multilayerTable;
    // This test has to stand before the fixed table positions are read below: position 1 holds the
    // zone grid and position 2 the elevation grid. The code after it relies on RaiseError not
    // returning.
    if (gridinfo == nullptr) {
        out << "no grid table for " << name << "\n";
        RaiseError(33);
    }
    elevationGrid = gridinfo[2].data;
    zoneGrid = gridinfo[1].data;
    // -1 means that there are no rotated coordinate grids. ReleaseAll frees cellX and cellY only
    // when these positions are above 0, since otherwise both point at the table's CoordX and
    // CoordY grids, which this object does not own.
    rotXPosition = rotYPosition = -1;
}

// The cell weights and the cell coordinates every variable needs.
void meteointerpol::FindCellGrids() {
    std::ostream& out = msg();
    // The grid is looked for with FindGrid first so that its absence ends with this explanation
    // and error 74, before RequireGrid is asked for it.
    if (FindGrid("RelCellArea") == 0) {
        out << "\n-----------------------------------------------------------\n"
               "Zelbo-QVT no longer works without a RelCellArea-Grid.\n"
               "If this message appears, then something is wrong with the code,\n"
               "so please contact the author.\n"
               "-----------------------------------------------------------\n\n";
        RaiseError(74);
    }
    relCellArea = gridinfo[RequireGrid("RelCellArea")].data;
    cellX = gridinfo[RequireGrid("CoordX")].data;
    cellY = gridinfo[RequireGrid("CoordY")].data;

    // A variable always holds exactly one regression set.
    regionCount = 1;
}

// The result grid at its position and, for the monthly scenario grids, the
// grid of the start month behind it.
void meteointerpol::RegisterResultGrid() {
    std::ostream& out = msg();
    // The matrix is counted from 1 in both directions and belongs to this object. The table entry
    // merely points at it, and ReleaseGrid takes care of both.
    resultGrid = matrix(1, nrows, 1, ncols);
    RegisterGrid(resultGridPosition, resultGridName, resultGrid, nullptr, 0, objectName,
                 resultWriteCode);
    RequireVegetationPeriodGrids(resultGridPosition);
    // Without a region grid every cell belongs to region 0. (The look-up
    // ends at the first free position, so it follows the result grid.)
    regionGridSought = true;
    if (FindGrid("MPIRegions") != 0) mpiRegions = gridinfo[RequireGrid("MPIRegions")].data;
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c) resultGrid[r][c] = nodata_value;

    // Only a scenario method that works with monthly grids needs the second position. With a
    // factor table scenarioGrid stays unused and the position is not claimed.
    if (scenarioUse == 1 && ScenarioUsesGrids(scenarioMethod)) {
        // The upper bound is tested before the table is indexed, so a result grid at the last
        // position ends with error 12 and not with a read past the table. The check has to precede
        // ReadScenarioGrid, which registers its grid at this position.
        scenarioGridPosition = resultGridPosition + 1;
        // The position behind the result grid has to be a free one.
        if (scenarioGridPosition >= gridmaxanzahl ||
            !IsFreeGridPosition(gridinfo[scenarioGridPosition])) {
            out << "no free grid position " << scenarioGridPosition << " for scalinggrid_"
                << objectName << " behind the result grid (max. " << gridmaxanzahl << ")!\n";
            RaiseError(12);
        }
        // The month, 1 to 12, is the index into scenarioGridNames, whose slot 0 is not filled from
        // the control file.
        scenarioMonth = static_cast<int>(startDate.month);
        ReadScenarioGrid(scenarioMonth);
    }
}

// Builds the statistics object and writes its header at once, which is why BuildDescription must
// have run. The constructor reports failure through statStatus, and that code is raised unchanged
// as the error of this variable.
void meteointerpol::CreateStatistics() {
    std::ostream& out = msg();
    int statStatus = 0;
    statistics = std::make_unique<zonalstatistic>(
        statStatus, out, relCellArea, nrows, ncols, zoneTable, zoneCount, statisticsCode, 3,
        statisticsFileName, defaultOutputDirectory, outputListCount, outputList.data());
    if (statStatus != 0) RaiseError(statStatus);
    statistics->WriteHeader(description, "", statisticDescriptors, statisticDescriptorCount);
}

// Prepares, for each grid row, room for the zone runs that belong to it. Without active statistics
// nothing is built and rowZoneRuns stays as it is. The region grid found by RegisterResultGrid
// goes in here too, so that step has to come earlier.
void meteointerpol::PrepareZoneRuns() {
    if (statistics->statKind < 1) return;
    ZoneRunGrid g;
    g.zones = zoneGrid;
    g.rowRanges = rowRanges;
    g.nrows = nrows;
    g.ncols = ncols;
    g.nodata = nodata_value;
    g.zoneIndex = zoneIndex;
    g.maxZoneCode = maxZoneCode;
    g.regions = mpiRegions;
    g.region = static_cast<float>(mpiRegion);
    zoneRuns.Build(g);
    // Rows count from 1, so one extra element is made and element 0 stays empty. Each row reserves
    // exactly its number of runs: a row whose runs go from 4 up to but not including 7 gets room
    // for three.
    rowZoneRuns.assign(static_cast<std::size_t>(nrows) + 1, {});
    for (int r = 1; r <= nrows; ++r)
        rowZoneRuns[static_cast<std::size_t>(r)].reserve(zoneRuns.RowEnd(r) - zoneRuns.RowBegin(r));
}

// The input files, each at the record of the start date, with the set-up
// that their method needs.
void meteointerpol::OpenInputFiles() {
    // The header has to be read before the start date is looked for, because the parser needs the
    // station count and TakeStationValues writes into arrays that ReadStationHeader sizes. The
    // mesh, anisotropy and spline steps follow the loop, when the stations of all files are known.
    if (UsesStationFiles(method)) {
        for (int j = 0; j < stationFileCount; ++j) {
            ReadStationHeader(j);
            // With the second header read, both station lists are there to compare. Later code can
            // then use one index for the same station in both files.
            if (j == 1) CheckSameStations();
            SeekStationStartDate(j);
            bufferCapacity[j] = StationBufferCapacity(stationCount[j]);
            // The buffer counts as used up, so the first step reads a block.
            nextRecord[j] = bufferCapacity[j] + 1;
            // Records and the station values inside them are both counted from 1, so each vector
            // is one element longer than its count and element 0 is spare.
            recordBuffer[j].assign(static_cast<std::size_t>(bufferCapacity[j]) + 1,
                                   StationRecord{});
            for (StationRecord& r : recordBuffer[j])
                r.values.assign(static_cast<std::size_t>(stationCount[j]) + 1, 0.0f);
        }
        DetectMeshOrientation();
        // The value from the control file is overwritten by its scaled form. Running this line a
        // second time would scale it twice, and code that wants the original number has to read it
        // earlier.
        anisotropySlope = static_cast<float>(anisotropySlope * kRadiansPerDegree11);
        CreateRotatedCoordinateGrids();
        PrepareAnisotropy();
        ComputeStationSpacing();
        if (method == InterpolationMethod::bilinear ||
            method == InterpolationMethod::bilinearWithElevation)
            ChooseLookupStations(stationFileCount);
        if (UsesSplines(method)) BuildSplineMesh(0);
        // The first station file sets the date of the variable. A second one has to agree with it
        // at each later step, which ReadNextRecord checks.
        currentDate = fileDate[0];
    }
    // The start record is taken into the regression members at once by the search. The buffer is
    // marked as used up, one beyond its capacity, so the next step fetches a block of later
    // records.
    if (UsesRegressionFile(method)) {
        SeekRegressionStartDate(1);
        regressionCapacity = kRegressionBlockRecords;
        regressionNext = kRegressionBlockRecords + 1;
        regressionBuffer.assign(static_cast<std::size_t>(kRegressionBlockRecords) + 1,
                                RegressionRecord{});
    }
    // A grid list brings file names and no station values, so there is nothing to compare and the
    // flag for equal stations is set to 0 by hand.
    if (method == InterpolationMethod::gridList) {
        SeekGridListStartDate();
        allEqual[0] = 0;
        currentDate = fileDate[0];
    }
}

// The section is read strictly from top to bottom with no keys to look up, so the order of these
// calls is the order of the lines in the control file. The method number comes first because it
// decides how many station file lines follow and what stands in the regression line.
void meteointerpol::ReadControlSection() {
    std::ostream& out = msg();
    controlStream = CFile::Open(controlFile, "rb");
    if (!controlStream) {
        out << "error opening " << controlFile << "\n";
        RaiseError(28);
    }
    FindSection("[" + objectName + "]", 1);
    std::FILE* f = controlStream;
    std::string line;

    int methodNumber = 0;
    ReadValue(f, "%d", &methodNumber, kMethodLabel, line);
    method = static_cast<InterpolationMethod>(methodNumber);
    stationFileCount = StationFileCount(method);
    ReadStationFileNames(f, line);
    ReadRegressionSource(f, line);
    ReadResultSettings(f, line);
    ReadScenario(f, line);
    // With weight 2 the limit is kept as a square: 300 becomes 90000. BuildDescription takes the
    // root again to show 300. Anything else that uses maxDistance has to look at idwWeight to know
    // which form it holds.
    if (idwWeight == 2) maxDistance = maxDistance * maxDistance;
    if (!controlStream.Close()) {
        out << "error closing " << controlFile << "\n";
        RaiseError(11);
    }
}

// One line per station file: its name, and "AdditionalColumns=" n where
// the file has columns before its stations.
void meteointerpol::ReadStationFileNames(std::FILE* f, std::string& line) {
    std::ostream& out = msg();
    const std::string& name = objectName;
    for (int j = 0; j < stationFileCount; ++j) {
        ReadRestOfLine(f, line);
        // The first word of the line is the file name and the rest is searched for the column
        // count. The line "temp.dat AdditionalColumns=2" gives the name temp.dat and 2 columns,
        // while a line without the keyword leaves the count at 0.
        TokenCursor cursor(line);
        std::string_view word;
        if (!cursor.Next(word)) {
            out << "error reading station data file name nr. " << j << " for interpolation of "
                << name << "\n";
            RaiseError(49);
        }
        if (word.size() > kMaxFileName - 1) {
            out << "station data file name nr. " << j << " for interpolation of " << name
                << " longer than " << kMaxFileName - 1 << " characters\n";
            RaiseError(17);
        }
        stationFileName[j].assign(word);
        additionalColumns[j] = 0;
        const std::size_t at = line.find("AdditionalColumns=");
        if (at != std::string::npos) {
            const char* digits = line.c_str() + at + std::string("AdditionalColumns=").size();
            char* end = nullptr;
            // When no digits follow the keyword, end stays at digits and the count remains 0. A
            // number too large for long comes back as the largest long, so the range test below
            // refuses it as well, before the value is narrowed to int.
            const long n = std::strtol(digits, &end, 10);
            if (end != digits) {
                if (n < 0 || n > 1000000) {
                    ControlFileError("AdditionalColumns= (a count of columns, 0 or more) in ",
                                     name);
                }
                additionalColumns[j] = static_cast<int>(n);
            }
        }
    }
}

// The five fit parameters of methods 10 and 11, else the regression file.
void meteointerpol::ReadRegressionSource(std::FILE* f, std::string& line) {
    std::ostream& out = msg();
    const std::string& name = objectName;
    // Methods that fit their regression at each step have five numbers on this line, and sscanf
    // must convert all five or the run ends with error 49.
    if (FitsRegressionPerStep(method)) {
        ReadRestOfLine(f, line);
        if (std::sscanf(line.c_str(), "%f%f%f%d%f", &lowerInversion, &upperInversion, &tolerance,
                        &overlap, &clusterRange) != 5) {
            out << "error reading the required 5 regression parameters <lower inversion> <upper "
                   "inversion> <tolerance> <overlap> <clusterrange> for interpolation of "
                << name << "\n";
            RaiseError(49);
        }
    } else {
        // This line is also read for methods that use no regression file, which keeps the lines
        // after it in step. The name is stored at index 1, and the regression readers use that
        // same index.
        ReadValue(f, "%s", &regressionFileName[1], "name of the regression file in ", line);
    }
}

// The result grid, the statistics and the values of the interpolation, in
// the order of the section.
void meteointerpol::ReadResultSettings(std::FILE* f, std::string& line) {
    // Each call consumes the next entry of the section, so a value added or moved here changes the
    // layout that control files must have.
    const std::string& name = objectName;
    ReadValue(f, "%s", &resultGridName, "name of the result grid in ", line);
    ReadValue(f, "%d", &resultWriteCode, "grid write code for result grid in ", line);
    ReadValue(f, "%f", &scalingFactor, "scaling factor for ", line);
    // The statistics file name and its code stand together on one line, unlike the entries around
    // them.
    ReadTwoValues(f, "%s%d", &statisticsFileName, &statisticsCode,
                  "name of the statistic result file in ", line);
    // This magnitude marks missing values in the input data and is separate from nodata_value, the
    // marker of the grids that comes with the model settings. The test below is written as a
    // negated comparison so that a NaN, which fails every comparison, is refused too.
    ReadValue(f, "%f", &nodataValue, "nodata value in ", line);
    // A magnitude below 0 would make every value of the variable missing.
    if (!(nodataValue >= 0)) ControlFileError("nodata value (a magnitude, 0 or more) in ", name);
    ReadValue(f, "%f", &idwWeight, "idw-weight in ", line);
    ReadValue(f, "%f", &idwFraction, "fraction of idw on weighted interpolation (method 3)", line);
    ReadValue(f, "%f", &maxDistance, "maximum distance in ", line);
    ReadValue(f, "%f", &anisotropySlope, "slope of the main axis of the anisotropy ellipse in ",
              line);
    ReadValue(f, "%f", &anisotropyRatio, "anisotropy b/a in ", line);
    ReadValue(f, "%f", &lowerLimit, "lower limit of results in ", line);
    ReadValue(f, "%f", &lowerReplacement, "lower replacement for limit-exceeding results in ",
              line);
    ReadValue(f, "%f", &upperLimit, "upper limit of results in ", line);
    ReadValue(f, "%f", &upperReplacement, "upper replacement for limit-exceeding results in ",
              line);
}

// The scenario switch and, when it is on, the scenario method with its
// twelve monthly grids or its table.
void meteointerpol::ReadScenario(std::FILE* f, std::string& line) {
    std::ostream& out = msg();
    const std::string& name = objectName;
    ReadValue(f, "%d", &scenarioUse, "SzenUse in ", line);
    // Both members get defined values even when scenarios are switched off, because
    // RegisterResultGrid and ReleaseAll look at them or pass them on.
    scenarioMethod = ScenarioMethod::factorTable;
    scenarioCount = 0;
    if (scenarioUse == 1) {
        int scenarioNumber = 0;
        ReadValue(f, "%d", &scenarioNumber, "SzenMeth in ", line);
        scenarioMethod = static_cast<ScenarioMethod>(scenarioNumber);
        if (ScenarioUsesGrids(scenarioMethod)) {
            // Month m takes name m, so January is at index 1. One name is read per line and
            // whatever follows it on the line is dropped.
            for (int m = 1; m <= 12; ++m) {
                if (!ReadWord(f, scenarioGridNames[m], kMaxFileName - 1, out)) {
                    out << "error in the control file: scenariogrid for month " << m << " in "
                        << name
                        << " not found!\nThere have to be exactly 12 filenames after the sceario "
                           "application mode\nreferring to each of the 12 months if using "
                           "scenario method 5.\nHowever, if methods 0..4 are used, NO FILENAMES "
                           "are allowed there\n (for backwards compatibility reasons)\n";
                    RaiseError(17);
                }
                ReadRestOfLine(f, line);
            }
        } else {
            ReadValue(f, "%d", &scenarioCount, "SzenNum in ", line);
            if (scenarioCount < 0) ControlFileError("SzenNum (0 or more rows) in ", name);
            // The rows are kept as they are read and the table is made once
            // all are there: a count beyond the rows present ends at the
            // first missing one without room made for all.
            std::vector<std::array<float, 15>> rows;
            for (int r = 1; r <= scenarioCount; ++r) {
                // The array has 15 slots of which slot 0 is spare, so that column c of the file is
                // found at index c, from 1 to 14.
                std::array<float, 15>& row = rows.emplace_back();
                row.fill(0.0f);
                for (int c = 1; c <= 14; ++c) {
                    float v = 0;
                    // fscanf skips line breaks like other white space, so a row may be spread over
                    // several lines. What stands behind its 14th number is dropped by
                    // ReadRestOfLine after the loop.
                    if (std::fscanf(f, "%f", &v) != 1) {
                        out << "\nerror! scenario-data row " << r << ", column " << c << " in "
                            << name << ": read error!";
                        RaiseError(48);
                    }
                    // For the percent table the entries from column 3 on become factors: 10 turns
                    // into 1.1 and -20 into 0.8. Columns 1 and 2 are kept as read, and so are the
                    // tables of the other methods.
                    row[static_cast<std::size_t>(c)] =
                        (scenarioMethod == ScenarioMethod::percentTable && c >= 3)
                            ? v / 100.0f + 1.0f
                            : v;
                }
                ReadRestOfLine(f, line);
            }
            // The table is allocated with scenarioCount rows and ReleaseAll frees it with the same
            // count, so the count must not change while the table exists. With 0 rows no table is
            // made.
            if (scenarioCount > 0) {
                scenarioTable = matrix(1, scenarioCount, 1, 15);
                for (int r = 1; r <= scenarioCount; ++r)
                    std::copy(rows[static_cast<std::size_t>(r) - 1].begin() + 1,
                              rows[static_cast<std::size_t>(r) - 1].end(), &scenarioTable[r][1]);
            }
        }
    }
}

// Builds the text that CreateStatistics puts into the header, naming the input files and settings
// that matter for the chosen method.
void meteointerpol::BuildDescription() {
    const char* name = objectName.c_str();
    const char* file0 = stationFileName[0].c_str();
    const char* file1 = stationFileName[1].c_str();
    // Position 1 of the grid table is the zone grid, the same fixed position that TakeSettings
    // uses.
    const char* zones = gridinfo[1].fileName.c_str();
    const char* control = controlFile.c_str();
    const int col0 = additionalColumns[0];
    const int col1 = additionalColumns[1];
    // The user should see the distance as written in the control file, so the squaring done for
    // weight 2 in ReadControlSection is reversed for display only.
    const double shownDistance = idwWeight == 2 ? std::sqrt(maxDistance) : maxDistance;
    using M = InterpolationMethod;
    switch (method) {
        case M::inverseDistance:
            description = Format(
                "%s interpolated with idw from %s, zones from %s, weighting = %4.1f,  maxentf = "
                "%8.0f, control file %s, additional columns: %d",
                name, file0, zones, idwWeight, shownDistance, control, col0);
            break;
        case M::regression:
            description = Format("%s interpolated with regression from ", name) +
                          Format(" %s,", regressionFileName[1].c_str()) +
                          Format(" zones from %s, control file: %s", zones, control);
            break;
        case M::regressionAndInverseDistance:
            description = Format(
                "%s interpolated with idw+regression from %s, zones from %s,weighting = %4.1f, "
                "fraction distance: = %4.1f max distance = %8.0f, control file %s, additional "
                "columns: %d",
                name, file0, zones, idwWeight, idwFraction, shownDistance, control, col0);
            break;
        case M::nearestStation:
            description = Format(
                "%s interpolated with Thiessen from %s, zones from %s, control file %s, "
                "additional columns: %d",
                name, file0, zones, control, col0);
            break;
        case M::bilinear:
            description = Format(
                "%s interpolated with bilinear interpolation from %s, zones from %s, control "
                "file %s, additional columns: %d",
                name, file0, zones, control, col0);
            break;
        case M::bilinearWithElevation:
            description = Format(
                "%s interpolated with bilinear interpolation of gradients (%s, add. col.: %d) and "
                "residuals (%s, add. col.: %d), linearly combined, zones from %s, control file %s",
                name, file0, col0, file1, col1, zones, control);
            break;
        case M::spline:
            description = Format(
                "%s interpolated with bicubic spline interpolation (%s, add. col.: %d), zones "
                "from %s, control file %s",
                name, file0, col0, zones, control);
            break;
        case M::splineWithElevation:
            description = Format(
                "%s interpolated with bicubic spline interpolation of gradients (%s, add. col.: "
                "%d) and residuals (%s, add. col.: %d), linearly combined, zones from %s, control "
                "file %s",
                name, file0, col0, file1, col1, zones, control);
            break;
        case M::gridList:
            description = Format(
                "%s read in from grids containing already interpolated data (%s, add. col.: %d) "
                "zones from %s, control file %s",
                name, file0, col0, zones, control);
            break;
        case M::fittedRegression:
            description = Format(
                "%s interpolated with elevation dependent regression for values taken from %s, "
                "control file %s",
                name, file0, control);
            break;
        case M::fittedRegressionAndInverseDistance:
            description = Format(
                "%s interpolated with elevation dependent regression + idw, all values taken "
                "from %s, control file %s",
                name, file0, control);
            break;
        // The number from the control file was cast straight to the enumeration, so this branch
        // turns away one that names no method and ends the construction with error 53.
        default:
            msg() << "error! interpolation method has to range from 1..9 (here: "
                  << static_cast<int>(method) << ")\n";
            RaiseError(53);
    }
}

// Makes sure that index i means the same station in both files. The counts are compared first,
// which keeps the loop below inside both lists.
void meteointerpol::CheckSameStations() {
    std::ostream& out = msg();
    const std::string& f0 = stationFileName[0];
    const std::string& f1 = stationFileName[1];
    if (stationCount[1] != stationCount[0]) {
        out << "\n\n------- Error 73 in Interpolation input data ---------\n"
            << "meteorological station files " << f1 << " \nand " << f0
            << " contain a different number of stations \n(" << stationCount[1] << " and "
            << stationCount[0] << ", resp.)\n"
            << "these data has to be identical in both files for interpolation method 6\n"
            << "------- Program terminated due to input data error ---------\n\n";
        RaiseError(73);
    }
    for (int i = 1; i <= stationCount[0]; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        // The comparison is exact, with no tolerance: an altitude of 500 in one file and 500.1 in
        // the other stops the run. Num prints up to ten digits so that small differences can be
        // seen in the message.
        if (stationAltitude[1][k] == stationAltitude[0][k] && stationX[1][k] == stationX[0][k] &&
            stationY[1][k] == stationY[0][k])
            continue;
        out << "\n\n------- Error 73 in Interpolation input data ---------\n"
            << "Altitude and/or coordinates of station " << i << " are different in\n"
            << "meteorological station files " << f1 << "\nH: " << Num(stationAltitude[1][k])
            << ",\tX: " << Num(stationX[1][k]) << "\tY: " << Num(stationY[1][k]) << "\nand\n"
            << f0 << "\nH: " << Num(stationAltitude[0][k]) << ",\tX: " << Num(stationX[0][k])
            << "\tY: " << Num(stationY[0][k]) << "\n"
            << "These data has to be identical in both files for interpolation method 6\n"
            << "------- Program terminated due to input data error ---------\n\n";
        RaiseError(73);
    }
}

// ---- the readers ----

void meteointerpol::ReadStationHeader(int j) {
    std::ostream& out = msg();
    out << "reading station description for " << objectName << " from " << stationFileName[j]
        << " ...";
    StationHeader h = ReadStationHeaderFile(stationFileName[j], additionalColumns[j], out);
    // Station arrays are counted from 1, hence one element more than there are stations. The
    // coordinate vectors are moved out of the header, after which only its count is still used.
    const std::size_t n = static_cast<std::size_t>(h.count) + 1;
    stationCount[j] = h.count;
    stationAltitude[j] = std::move(h.altitude);
    stationX[j] = std::move(h.x);
    stationY[j] = std::move(h.y);
    stationWork[j].assign(n, 0.0);
    // Until a record has been taken, each station counts as missing rather than as having the
    // value 0.
    stationValue[j].assign(n, static_cast<double>(MissingMarker(nodataValue)));
    out << " (" << h.count << ") Stationen \n";
}

// Finds the start record, makes it the current one and notes where in the file the block reader
// has to go on. A file without the start date ends the run with error 51.
void meteointerpol::SeekStationStartDate(int j) {
    std::ostream& out = msg();
    const std::string& file = stationFileName[j];
    out << "looking for starting date " << startDate.day << "." << startDate.month << "."
        << startDate.year << " for " << objectName << " in " << file << "\n";
    std::fill(stationValue[j].begin(), stationValue[j].end(),
              static_cast<double>(MissingMarker(nodataValue)));
    const StartSearch s = FindStartLine(file, startDate, out);
    if (!s.found) {
        out << "\nfile " << file << " dosnt contain date " << startDate.day << "."
            << startDate.month << "." << startDate.year << ", hour " << startDate.hour
            << "(feof)!\n";
        RaiseError(51);
    }
    // The start record is read as every later record is (single precision),
    // so that a run starting on a date gives that date the values of a run
    // going through it.
    StationRecord r;
    r.values.assign(static_cast<std::size_t>(stationCount[j]) + 1, 0.0f);
    ModelDate d;
    ParseStationLine<float>(s.line, additionalColumns[j], stationCount[j], nodataValue, d,
                            r.values.data(), file, s.lineNumber, out);
    // The year goes through the same conversion as in NextStationRecord. Without it the start date
    // could not be compared with the dates of later records.
    d.year = StationYear(d.year);
    fileDate[j] = d;
    TakeStationValues(j, r);
    out << "\n";
    fileOffset[j] = s.offset;
    fileLine[j] = s.lineNumber;
    // The sequence starts afresh and takes the start record as its first member, so the first
    // record of the first block is already checked against the start date.
    recordOrder[j] = RecordSequence{};
    CheckRecordOrder(recordOrder[j], d, file, s.lineNumber, false);
}

void meteointerpol::FillStationBuffer(int j) {
    const BlockRead b =
        ReadStationBlock(stationFileName[j], additionalColumns[j], stationCount[j], nodataValue,
                         fileOffset[j], fileLine[j], recordBuffer[j], bufferCapacity[j], msg());
    // The capacity shrinks to what was really read, and the buffer with it. The closing empty
    // record counts as one of the block, and NextStationRecord recognises the end of the file by
    // it.
    if (b.ended) {
        // The file has no more records: the block ends with the empty one.
        bufferCapacity[j] = b.count;
        recordBuffer[j].resize(static_cast<std::size_t>(b.count) + 1);
    }
    nextRecord[j] = 1;
}

// Moves file j on by one record. The end date is tested against the record already in use, so the
// last record of a run is the first one at or after the end date, and the call after it sets
// finished without reading more.
void meteointerpol::NextStationRecord(int j) {
    if (DateKey(fileDate[j]) >= endKey) {
        finished = 1;
        return;
    }
    if (fileEnded[j]) return;
    // A refill happens once the index has passed the capacity. It resets the index to 1, so the
    // reference below must be taken after it and not before.
    if (nextRecord[j] > bufferCapacity[j]) FillStationBuffer(j);
    const StationRecord& r = recordBuffer[j][static_cast<std::size_t>(nextRecord[j])];
    if (r.IsEmpty()) {
        // The file keeps the date and values of its last record.
        fileEnded[j] = 1;
        finished = 1;
        return;
    }
    fileDate[j] = ModelDate{r.hour, r.day, r.month, StationYear(r.year)};
    // The check runs on the converted date and before the values are taken, so a record that is
    // not later than its predecessor does not reach the interpolation.
    CheckRecordOrder(recordOrder[j], fileDate[j], stationFileName[j], r.line, false);
    TakeStationValues(j, r);
    ++nextRecord[j];
}

// Used for the start record and for all later ones, so both are treated alike. The flag for equal
// stations depends on the values and has to be worked out anew whenever they change.
void meteointerpol::TakeStationValues(int j, const StationRecord& r) {
    for (int i = 1; i <= stationCount[j]; ++i)
        stationValue[j][static_cast<std::size_t>(i)] = r.values[static_cast<std::size_t>(i)];
    allEqual[j] = AllValidEqual(stationValue[j].data(), stationCount[j], nodataValue);
}

void meteointerpol::SeekRegressionStartDate(int) {
    std::ostream& out = msg();
    const std::string& file = regressionFileName[1];
    out << "looking for starting date " << startDate.day << "." << startDate.month << "."
        << startDate.year << " for " << objectName << " in " << file << "\n";
    // The search also tells whether the file is text or binary. The mode is kept because the block
    // reader needs it, and because messages then speak of a line or of a record number.
    const RegressionStart s = FindRegressionStart(file, nodataValue, startDate, out);
    out << "\n";
    if (!s.found) {
        out << "\nEOF reached: " << file << ", date " << startDate.day << "." << startDate.month
            << "." << startDate.year << ", " << startDate.hour << ". h not found!\n";
        RaiseError(51);
    }
    regressionTextMode = s.textMode ? 1 : 0;
    allEqual[1] = 0;
    regressionOffset = s.offset;
    regressionLine = s.lineNumber;
    UseRegressionRecord(s.record);
    currentDate = regressionDate;
    regressionOrder = RecordSequence{};
    CheckRecordOrder(regressionOrder, regressionDate, file, s.lineNumber, !s.textMode);
}

void meteointerpol::FillRegressionBuffer(int) {
    const BlockRead b = ReadRegressionBlock(regressionFileName[1], regressionTextMode != 0,
                                            nodataValue, regressionOffset, regressionLine,
                                            regressionBuffer, regressionCapacity, msg());
    // As with the stations, a block that reaches the end of the file sets the capacity to its own
    // length, and its empty record tells NextRegressionRecord to stop.
    if (b.ended) {
        regressionCapacity = b.count;
        regressionBuffer.resize(static_cast<std::size_t>(b.count) + 1);
    }
    regressionNext = 1;
}

void meteointerpol::NextRegressionRecord(int set) {
    // With regression alone there is no station file to watch the end date, so this reader does
    // it.
    if (method == InterpolationMethod::regression && DateKey(regressionDate) >= endKey) {
        finished = 1;
        return;
    }
    // With method 3 the station file decides on the end date.
    if (finished || regressionEnded) return;
    if (regressionNext > regressionCapacity) FillRegressionBuffer(set);
    const RegressionRecord& r = regressionBuffer[static_cast<std::size_t>(regressionNext)];
    // The end of the file leaves the last date and coefficients in place and sets two flags:
    // regressionEnded stops further reads here, finished ends the variable.
    if (r.IsEmpty()) {
        regressionEnded = 1;
        finished = 1;
        return;
    }
    // The buffered record is constant here, so the year is converted in a copy. currentDate is
    // overwritten afterwards, which ReadNextRecord has to allow for when it compares with the
    // station file.
    RegressionRecord copy = r;
    copy.year = RegressionYear(copy.year);
    UseRegressionRecord(copy);
    currentDate = regressionDate;
    CheckRecordOrder(regressionOrder, regressionDate, regressionFileName[1], r.line,
                     regressionTextMode == 0);
    ++regressionNext;
}

// Copies the record into members of its own, so the coefficients stay valid when the buffer is
// refilled. The start search and the stepping both pass through here. The coefficient arrays are
// filled from index 1.
void meteointerpol::UseRegressionRecord(const RegressionRecord& r) {
    regressionDate = ModelDate{r.hour, r.day, r.month, r.year};
    regressionA[1] = r.a1;
    regressionA[2] = r.a2;
    regressionA[3] = r.a3;
    regressionB[1] = r.b1;
    regressionB[2] = r.b2;
    regressionB[3] = r.b3;
    h1 = r.h1;
    h2 = r.h2;
    c0 = r.c0;
    cx = r.cx;
    cy = r.cy;
}

// Takes the date and the grid file name of the start entry. The offset and line number noted here
// are where NextGridListEntry opens the list.
void meteointerpol::SeekGridListStartDate() {
    std::ostream& out = msg();
    const std::string& file = stationFileName[0];
    out << "looking for starting date " << startDate.day << "." << startDate.month << "."
        << startDate.year << " for " << objectName << " in " << file << "\n";
    const StartSearch s = FindStartLine(file, startDate, out);
    if (!s.found) {
        out << "\nfile " << file << " dosnt contain date " << startDate.day << "."
            << startDate.month << "." << startDate.year << ", hour " << startDate.hour
            << "(feof)!\n";
        RaiseError(51);
    }
    ModelDate d;
    ParseGridListLine(s.line, additionalColumns[0], d, gridFileName, file, s.lineNumber, out);
    d.year = StationYear(d.year);
    fileDate[0] = d;
    out << "\n";
    fileOffset[0] = s.offset;
    fileLine[0] = s.lineNumber;
    recordOrder[0] = RecordSequence{};
    CheckRecordOrder(recordOrder[0], d, file, s.lineNumber, false);
}

// Moves on to the next entry of the list. The list is opened at the first call and stays open
// between steps, until the end date or the last entry is reached.
void meteointerpol::NextGridListEntry() {
    std::ostream& out = msg();
    const std::string& file = stationFileName[0];
    auto closeList = [&] {
        if (!fileHandle.Close()) {
            out << "error closing " << file << "\n";
            RaiseError(50);
        }
    };
    if (DateKey(fileDate[0]) >= endKey) {
        finished = 1;
        closeList();
        return;
    }
    if (finished) return;
    // The open call stands behind the test of IsOpen, so the saved offset is used once and later
    // steps go on from the position of the open handle.
    if (!fileHandle.IsOpen() && !fileHandle.Open(file, fileOffset[0], fileLine[0])) {
        out << "\nerror opening file " << file << "\n";
        RaiseError(49);
    }
    std::string_view line;
    while (fileHandle.NextLine(line)) {
        ModelDate d;
        std::string name;
        if (ParseGridListLine(line, additionalColumns[0], d, name, file, fileHandle.LineNumber(),
                              out) == LineParse::kBlank)
            continue;
        d.year = StationYear(d.year);
        // The order is checked before date and name are taken over, so both members always belong
        // to the same accepted entry.
        CheckRecordOrder(recordOrder[0], d, file, fileHandle.LineNumber(), false);
        fileDate[0] = d;
        gridFileName = std::move(name);
        fileOffset[0] = fileHandle.Offset();
        fileLine[0] = fileHandle.LineNumber();
        return;
    }
    // NextLine returns false at the end of the list and after a read error alike. The two have to
    // be told apart here, or a disk error would look like a regular end of the run.
    if (fileHandle.ReadFailed()) {
        out << "\nerror reading " << file << "\n";
        RaiseError(49);
    }
    // No further entry: the current one stays, and the list is done with.
    finished = 1;
    closeList();
}

// Passes the date to the sequence of its file and acts on the verdict. A record that is not later
// than the one before stops the run with error 52, while a gap only gives a warning. If hourly
// records jump from 5 h to 8 h, the message names 3 hours against the usual 1.
void meteointerpol::CheckRecordOrder(RecordSequence& sequence, const ModelDate& date,
                                     const std::string& file, int64_t line, bool binary) {
    std::ostream& out = msg();
    const RecordCheck check = TakeRecord(sequence, date);
    if (check.order == RecordOrder::kNotLater) {
        out << "\nerror in " << file << ", " << (binary ? "record " : "line ") << line
            << ": the record of ";
        PutDate(out, date) << " h is not later than the record before it, of ";
        PutDate(out, sequence.last) << " h (a record given twice or records out of order?)\n";
        RaiseError(52);
    }
    if (check.order == RecordOrder::kGap) {
        out << "\nWARNING: " << file << " has no record between ";
        PutDate(out, check.gapFrom) << " h and ";
        PutDate(out, check.gapTo) << " h: they are " << check.gapHours
                                  << " hours apart, the other records of the file "
                                  << check.stepHours
                                  << " hours; the model steps from one record to the next (further "
                                     "gaps of this file are not reported)\n";
    }
}

// ---- stepping ----

void meteointerpol::SetVerbose(int flag) { verbose = flag; }
// Replaces the shift that TakeSettings derived from min_to_int_end, and leaves min_to_int_end
// itself as it was.
void meteointerpol::SetHourShift(float hours) { hourShift = hours; }

void meteointerpol::GetCurrentDate(int64_t& hour, int64_t& day, int64_t& month, int64_t& year) {
    hour = currentDate.hour;
    day = currentDate.day;
    month = currentDate.month;
    year = currentDate.year;
}

// Brings all files of the variable to their next record and sets currentDate for the
// InterpolateStep that follows. When the end is reached the dates and values stay at the last
// record and finished is set.
void meteointerpol::ReadNextRecord() {
    std::ostream& out = msg();
    if (UsesStationFiles(method)) {
        NextStationRecord(0);
        currentDate = fileDate[0];
        // A second station file is moved on even when the first has just run out. If the first
        // file ends and the second still has a record before the end date, the dates part and the
        // run stops with error 73, so both files must end together or reach beyond the end date.
        for (int j = 1; j < stationFileCount; ++j) NextStationRecord(j);
        bool same = true;
        for (int j = 1; j < stationFileCount; ++j) {
            const ModelDate& d = fileDate[j];
            same = same && d.hour == currentDate.hour && d.day == currentDate.day &&
                   d.month == currentDate.month && d.year == currentDate.year;
        }
        if (!same) {
            out << "error reading date from stationfiles:\n";
            for (int j = 0; j < stationFileCount; ++j)
                out << "file " << stationFileName[j] << ": YYYY=" << fileDate[j].year
                    << ", MM=" << fileDate[j].month << ", DD=" << fileDate[j].day
                    << ", HH=" << fileDate[j].hour << "\n";
            RaiseError(73);
        }
    }
    if (UsesRegressionFile(method)) {
        // The station date has to be saved first, because NextRegressionRecord writes its own date
        // into currentDate.
        const ModelDate stationDate = currentDate;
        NextRegressionRecord(1);
        const ModelDate& r = regressionDate;
        // At the end date neither file moves, so the dates still match. If the regression file
        // runs out before the station file, its date stays behind by one record and the run stops
        // here with error 52.
        if (method == InterpolationMethod::regressionAndInverseDistance &&
            (r.year != stationDate.year || r.month != stationDate.month ||
             r.day != stationDate.day || r.hour != stationDate.hour)) {
            out << "-----------------------------------------------------------------------------"
                   "\nerror in date column of "
                << objectName << " for IDW*Regress \n\nDate from station/regress file "
                << stationFileName[0] << ":\n";
            PutDate(out, stationDate)
                << " h\n\nbut date from regres file " << regressionFileName[1] << ":\n";
            PutDate(out, r) << " h\n\n"
                               "-----------------------------------------------------------------"
                               "------------\n";
            RaiseError(52);
        }
    }
    if (method == InterpolationMethod::gridList) {
        NextGridListEntry();
        currentDate = fileDate[0];
    }
}

// The flag is set by the read that finds nothing further to take, so date and values still belong
// to the last record when this returns 1.
int meteointerpol::IsFinished() { return finished != 0 ? 1 : 0; }

// Makes the current date the end date, so the next ReadNextRecord finds it reached and finishes
// the variable without taking another record.
void meteointerpol::StopAtCurrentDate() {
    SetEndDate(currentDate.year, currentDate.month, currentDate.day, currentDate.hour);
}

void meteointerpol::FlushStatistics() {
    // After a release there is no statistics object any more, and the call then does nothing.
    if (statistics) statistics->FlushBuffer();
}

// The caller's date has to equal currentDate in all four fields, so ReadNextRecord must have
// brought this variable to the same record as the caller's own data. A mismatch ends with error 52
// before the result grid is touched.
void meteointerpol::InterpolateStep(int64_t hour, int64_t day, int64_t month, int64_t year) {
    std::ostream& out = msg();
    const ModelDate step{hour, day, month, year};
    if (currentDate.hour != hour || currentDate.day != day || currentDate.month != month ||
        currentDate.year != year) {
        out << "-----------------------------------------------------------------------------\n"
               "error in date columns of "
            << objectName << "\n\nfirst Meteo data set (this is the set from which data is get:\n";
        PutDate(out, step) << ". h\n\nbut in " << objectName << ":\n";
        PutDate(out, currentDate) << ". "
                                     "h\n\n--------------------------------------------------------"
                                     "---------------------\n";
        RaiseError(52);
    }
    // An interval below 1 is taken as 1, which prints each step and keeps the remainder below from
    // dividing by zero. With an interval of 24 and a shift of 1.5, cut to 1, hour 23 is printed
    // because 23 + 1 is a multiple of 24.
    const int interval = outputInterval >= 1 ? outputInterval : 1;
    if (interval == 1 || (hour + static_cast<int64_t>(hourShift)) % interval == 0) {
        char field[128];
        std::snprintf(field, sizeof field, "%20s", objectName.c_str());
        out << field << " " << day << "." << month << "." << year << " " << hour << ". h "
            << (scenarioUse == 1 ? "using scenarios!" : "") << "\n";
    }
    InterpolateOntoGrid(hour, day, month, year);
}

void meteointerpol::WriteResultGrid() { UpdateOutputGrid(resultGridPosition); }

// ---- release ----

void meteointerpol::ReleaseGrid(float**& grid, int& position) {
    // A null grid is accepted, so a release may be repeated. The table entry is given up only
    // while it still points at this very grid, which protects a position that another grid has
    // taken. The position itself is left unchanged, and ReadScenarioGrid counts on that when it
    // registers the next month there.
    if (grid == nullptr) return;
    if (gridinfo != nullptr && position >= 1 && position < gridmaxanzahl &&
        gridinfo[position].data == grid)
        FreeGrid(position);
    free_matrix(grid, 1, nrows, 1, ncols);
    grid = nullptr;
}

// Can run twice, first from FreeMemory and then from the destructor, because each step empties or
// nulls what it frees. With flush set, the statistics object gets its FreeMemory call before it is
// destroyed; the destructor and a failed construction leave that out.
void meteointerpol::ReleaseAll(bool flush) {
    for (std::string& n : scenarioGridNames) n.clear();
    ReleaseGrid(scenarioGrid, scenarioGridPosition);
    if (scenarioTable != nullptr) {
        free_matrix(scenarioTable, 1, scenarioCount, 1, 15);
        scenarioTable = nullptr;
    }
    ReleaseGrid(resultGrid, resultGridPosition);
    // Only the rotated coordinate grids are freed. Setting the position back to -1 afterwards
    // keeps a second call from treating cellX as owned.
    if (rotXPosition > 0) {
        ReleaseGrid(cellX, rotXPosition);
        rotXPosition = -1;
    }
    if (rotYPosition > 0) {
        ReleaseGrid(cellY, rotYPosition);
        rotYPosition = -1;
    }
    if (statistics) {
        if (flush) statistics->FreeMemory();
        statistics.reset();
    }
    ReleaseMeshes();
    for (int j = 0; j < 2; ++j) {
        // shrink_to_fit asks for the memory of the record blocks to be given back, since clear
        // alone keeps the capacity of a vector.
        recordBuffer[j].clear();
        recordBuffer[j].shrink_to_fit();
        stationAltitude[j].clear();
        stationX[j].clear();
        stationY[j].clear();
        stationValue[j].clear();
        stationWork[j].clear();
    }
    regressionBuffer.clear();
    regressionBuffer.shrink_to_fit();
    ReleaseInterpolationWork();
    fileHandle.Close();
    gridFileName.clear();
    description.clear();
}

// The regular end of a variable, with the statistics flushed. The parts of this class are released
// before the base class frees its own.
void meteointerpol::FreeMemory() {
    ReleaseAll(true);
    modelobject::FreeMemory();
}

// Exchanges the scenario grid for that of the given month, which must lie from 1 to 12. The
// position reserved by RegisterResultGrid is used again for each month.
void meteointerpol::ReadScenarioGrid(int month) {
    // The grid of another month is released before the new one is read.
    ReleaseGrid(scenarioGrid, scenarioGridPosition);
    const std::string& file = scenarioGridNames[month];
    ReadGrid(file, scenarioGrid, 0, true, true);
    // The data pointer is a new one after each read, so the grid has to be registered again each
    // time. The last argument is 0 here, in the place where the result grid passes its write code.
    RegisterGrid(scenarioGridPosition, file, scenarioGrid, nullptr, 0, "scalinggrid_" + objectName,
                 0);
}
