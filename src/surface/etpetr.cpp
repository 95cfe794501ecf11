/*
 * Computes potential evapotranspiration, snow evaporation and real evapotranspiration for every
 * basin cell of a grid model, and keeps the grids and zone statistics of the results. The set-up
 * reads the control section, looks up the input grids the chosen method needs and registers the
 * output grids. In each step CalcPotentialET works out once what all cells share, then runs the
 * rows in parallel through the et:: kernels. CalcSnowEvaporation and CalcRealET start from the
 * grids it left, so they have to follow it in that order. Each of the three ends by adding up the
 * zone sums gathered per row and writing its own tables.
 */
#include "surface/etpetr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "framework/layernames.h"
#include "framework/rowloop.h"
#include "parameters/multilayer.h"

namespace {

const char kModelErrorLine[] =
    "\n\n---------------------- error in evapotranspiration model ------------------- \n";
const char kClosingLine[] =
    "\n\n-----------------------------------------------------------------------\n\n";
const char kInputLine[] = "-------------------------------------------------------------------\n";
const char kLakeLine[] = "\n\n=======================================\n";

// The code of a cell whose "landuse" value is no position of the
// multilayer land-use table.
constexpr int kNoMultilayerPosition = 311;

// The name of layer k of an output: the name as read for layer 0.
std::string LayerName(const std::string& name, int k) {
    return k == 0 ? name : LayerFileName(name, k);
}

}  // namespace

// The base part is complete before this body runs, so its header status is raised first; Construct
// builds on gridinfo, flowControl and the control stream that the base part holds. Both calls run
// inside the guard, which is given the status to report through.
verdunstungsmodellklasse::verdunstungsmodellklasse(int& status, std::ostream& stream,
                                                   const SubmodelSettings& s)
    : teilmodellklasse(stream, s) {
    GuardConstructor(status, [&] {
        RaiseHeaderStatus();
        Construct();
    });
}

// FreeMemory sets each released pointer to null or empties the vector that held it, so nothing is
// given back twice when both run. Unlike ReleaseGrid, this path touches no table positions.
verdunstungsmodellklasse::~verdunstungsmodellklasse() {
    // Grids not released through FreeMemory (a run that failed): give back
    // the memory; the grid table may be gone already.
    for (std::vector<OwnedGrid>* v : {&potTranspiration, &realTranspiration, &potInterception})
        for (OwnedGrid& g : *v)
            if (g.data != nullptr) free_matrix(g.data, 1, nrows, 1, ncols);
    for (OwnedGrid* g : {&potentialEvaporation, &realEvaporation, &snowEvaporation,
                         &correctedRadiation, &sunshineSum})
        if (g->data != nullptr) free_matrix(g->data, 1, nrows, 1, ncols);
}

// --- set-up ------------------------------------------------------------------------

void verdunstungsmodellklasse::Construct() {
    // Without a zone set the base part has read nothing: the module stays off.
    if (gridinfo == nullptr || flowControl == 0) return;
    msg() << "file etpetr, compiled at " << __DATE__ << ", " << __TIME__ << "\n";
    // Entry 0 of the table carries the number of types in its code, and the real types start at 1.
    // The layer count of type 1 is used for the whole run, raised to 1 if it is smaller. Without a
    // table the member keeps the value it already has.
    if (multilayerTable != nullptr && multilayerTable[0].code >= 1)
        layerCount = std::max(1, static_cast<int>(multilayerTable[1].layerCount));
    // The order matters: ReadSection fixes the method and the output names, FindInputGrids chooses
    // its grids by the method, and RegisterOwnGrids uses the names, write codes and layer count
    // found so far.
    ReadSection();
    FindInputGrids();
    RegisterOwnGrids();
    // Without a region grid every basin cell belongs to region 0.
    const int regions = FindGrid("MPIRegions");
    if (regions != 0) mpiRegions = gridinfo[regions].data;
}

// Reads the control section strictly from top to bottom. Every read moves the stream on, so the
// order of the calls is the format of the section, and a new entry has to be read at the very
// place where it stands in the file.
void verdunstungsmodellklasse::ReadSection() {
    std::FILE* f = controlStream;
    std::string rest;
    int number = 0;
    ReadValue(f, "%d", &number, "Methode fuer ", rest);
    method = static_cast<Method>(number);
    // Checked as soon as the method number is known, before any value that depends on it is read.
    // The layer count must already be set, which Construct does before it calls ReadSection.
    CheckMethodAndStep();
    ReadMonthlyValues(PEC, "PEC-parameter", "HAMON-evaporation");
    ReadMonthlyValues(fh, "fh-parameter", "HAUDE-evaporation");
    ReadValue(f, "%f", &fk, "fk - Coastfactor (WENDLING) for", rest);

    struct Output {
        OutputNames& names;
        const char* grid;
        const char* code;
        const char* stat;
    };
    // The rows stand in the order of the control file, and the loop below reads a grid name, a
    // write code and a statistics name with its code for each row. Swapping two rows would put the
    // values of one output into the other. The names member is a reference, so the loop fills the
    // class's own members directly.
    const Output outputs[] = {
        {etp, "Name of the ETP-Grids for ", "Writegrid ETP for ", "Name of ETP-stat.file for "},
        {etr, "Name of the ETR-Grids for ", "Writegrid ETR for    ",
         "Name of the ETR-stat.file for "},
        {evaporationPotential, "Name of the evaporation_potential-grid for ",
         "Writegrid EVAP for    ", "Name of the evaporation_potential-stat.files for "},
        {evaporationReal, "Name of the evaporation_real grid for ",
         "Writegrid evaporation real for    ", "Name of the evaporation_real-stat.files for "},
        {snowEvaporationNames, "Name of the snow evaporation grid for ",
         "Writegrid snow evaporation for    ", "Name of the evaporation_real-stat.files for "},
        {eip, "Name of the EIP-Grids for ", "Writegrid ETP for ", "Name of EIP-stat.file for "},
    };
    for (const Output& o : outputs) {
        ReadValue(f, "%s", &o.names.gridName, o.grid, rest);
        ReadValue(f, "%d", &o.names.writeCode, o.code, rest);
        ReadTwoValues(f, "%s%d", &o.names.statName, &o.names.statCode, o.stat, rest);
    }
    // The corrected radiation has only a statistics entry in the control section; its grid gets a
    // fixed name and write code 0 in RegisterOwnGrids.
    ReadTwoValues(f, "%s%d", &rgexStatName, &rgexStatCode, "Name of the RGEX-stat.file for ", rest);

    ReadNumbers(coefficients.a.data(), 4, "radiation coefficients a0 a1 a2 a3 for ");
    ReadNumbers(coefficients.cs.data(), 4, "sunshine coefficients CS[0] .. CS[3] for ");
    float transmissivityValues[2] = {};
    ReadNumbers(transmissivityValues, 2, "transmissivity mean and amplitude for ");
    transmissivityMean = transmissivityValues[0];
    transmissivityAmplitude = transmissivityValues[1];
    ReadNumbers(&heightScale, 1, "height scale of the temperature amplitude for ");
    // The twelve values go to positions 1 to 12, so the month number is the index. Position 0 then
    // repeats December and position 13 January, which lets DayAmplitude interpolate across the
    // turn of the year without a special case: early January lies between positions 0 and 1.
    ReadNumbers(amplitudes + 1, 12, "12 monthly temperature amplitudes for ");
    amplitudes[0] = amplitudes[12];
    amplitudes[13] = amplitudes[1];

    float shares[2] = {};
    if (std::fscanf(f, "%f%f", &shares[0], &shares[1]) != 2) {
        msg() << "Fehler beim Lesen der Aufteilungsrate der Temperaturamplitude auf Tag/Nacht  \n"
                 "bzw. des die Jahresschwankung dieses Parameters angebenden deltawertes dtj\n";
        RaiseError(10);
    }
    ReadRestOfLine(f, rest);
    Amplitude_Anteil_Tag = shares[0];
    dtj = shares[1];
    // The share splits the amplitude between the two parts of the day. With 0.3, and before the
    // annual term is added, the day temperature rises by 0.3 of the amplitude and the night
    // temperature falls by the other 0.7. A value outside 0 to 1 would shift one of them the wrong
    // way; the limits themselves are accepted.
    if (Amplitude_Anteil_Tag < 0 || Amplitude_Anteil_Tag > 1) {
        msg() << "\n\n---------------------------- Fehler in Steuerdatei --------------------\n\n"
                 "Die Aufteilung der Temperatur-Amplitude zwischen Tag- und Nachttemperatur\n"
                 "muss so erfolgen, dass der Anteil fuer den Tag zwischen 0...1 liegt. \n"
                 "gelesen: Amplitude_Anteil_Tag: "
              << Amplitude_Anteil_Tag
              << "\n\n-----------------------------------------------------------------------\n";
        RaiseError(10);
    }
    nightAmplitudeShare = 1 - Amplitude_Anteil_Tag;

    CheckRadiationCoefficients();
    FindSunshineThreshold();
    if (!controlStream.Close()) {
        msg() << "Steuerdatei " << controlFile << " laesst sich nicht schliessen\n";
        RaiseError(11);
    }
}

// Refuses settings the kernels cannot handle. A number above 1 stands for one of the daily
// methods, and the two step tests together leave these exactly 1440 minutes: 720 fails the lower
// test, 2880 the upper one. Penman-Monteith may take any step up to 1440 minutes and any number of
// layers.
void verdunstungsmodellklasse::CheckMethodAndStep() {
    const int number = static_cast<int>(method);
    // The daily branch of ComputeCell writes only positions 0 and 1 of the layer grids, so with
    // more layers the others would never get a value.
    if (number > 1 && layerCount > 1) {
        msg() << kModelErrorLine
              << "\nModelling evapotranspiration after HAMON, WENDLING or HAUDE is only possible\n"
                 "for unlayered Vegetation. Actual parameters: method: "
              << number << ", number of layers: " << layerCount << kClosingLine;
        RaiseError(44);
    }
    if (number > 1 && timeStep < 1440) {
        msg() << kModelErrorLine
              << "\nModelling evapotranspiration after HAMON, WENDLING or HAUDE is only possible\n"
                 "for daily time steps or larger. The actual time step is less than 1440 min.\n"
                 "actual parameters: method: "
              << number << ", timestep: " << timeStep << " minutes" << kClosingLine;
        RaiseError(44);
    }
    // The sun-up hours of a step are cut into at most 24 sub-steps, and a
    // daily method computes one day: no step may be longer than a day.
    if (timeStep > et::kLongestStepMinutes) {
        msg() << kModelErrorLine
              << "\nModelling evapotranspiration is only possible for time steps of up to 1440 "
                 "min.\nactual parameters: method: "
              << number << ", timestep: " << timeStep << " minutes" << kClosingLine;
        RaiseError(44);
    }
}

// Fills positions 1 to 12 and pads both ends, so that the factor of a day can be interpolated over
// the turn of the year. The parameter is a reference to an array of exactly 14 floats, so a
// shorter array does not compile. The %f conversion skips white space including line ends, so the
// twelve numbers may be spread over several lines.
void verdunstungsmodellklasse::ReadMonthlyValues(float (&values)[14], const char* parameter,
                                                 const char* methodName) {
    // Twelve numbers in one read: the line may carry nothing after them.
    int found = 0;
    while (found < 12 && std::fscanf(controlStream, "%f", &values[found + 1]) == 1) ++found;
    // The loop stops at the first text that is not a number. Eleven values followed by a word
    // leave found at 11 and end here, before the padding copies a position that was never read.
    if (found < 12) {
        msg() << kModelErrorLine << "there have to be 12 (monthly) values for the " << parameter
              << " for \n"
              << methodName << " in the control file." << kClosingLine;
        RaiseError(45);
    }
    values[0] = values[12];
    values[13] = values[1];
}

// Reads count numbers to values[0] onwards; a caller that wants positions from 1 passes a shifted
// pointer, as is done for the amplitudes. In contrast to ReadMonthlyValues the rest of the last
// line is consumed, so a remark may stand behind the numbers.
void verdunstungsmodellklasse::ReadNumbers(float* values, int count, const std::string& what) {
    int found = 0;
    while (found < count && std::fscanf(controlStream, "%f", &values[found]) == 1) ++found;
    if (found < count) ControlFileError(what, objectName);
    std::string rest;
    ReadRestOfLine(controlStream, rest);
}

void verdunstungsmodellklasse::CheckRadiationCoefficients() {
    const auto& a = coefficients.a;
    // At zero sunshine the polynomial gives r = a0, so a0 alone sets the radiation under a fully
    // overcast sky. It has to lie within 0.05 to 0.5, limits included.
    if (a[0] < 0.05f) {
        msg() << "Anteil diffuser Strahlung an max. moegl. Strahlung ist mit " << a[0]
              << " zu klein (0.05 ... 0.5)\n";
        RaiseError(10);
    }
    if (a[0] > 0.5f) {
        msg() << "Anteil diffuser Strahlung an max. moegl. Strahlung ist mit " << a[0]
              << " zu gross (0.05 ... 0.5)\n";
        RaiseError(10);
    }
    // At full sunshine, s = 1, the polynomial is just the sum of its coefficients, and a clear sky
    // must give a relative radiation of 1. For example 0.23 + 1.77 - 2.28 + 1.28 = 1.00 passes,
    // while a sum of 1.02 is refused; the tolerance of 0.01 leaves room for rounded input.
    const float sum = a[0] + a[1] + a[2] + a[3];
    if (std::fabs(sum - 1.0f) > 0.01f) {
        msg() << "die Koeffizienten fuer die Modellierung der Globalstrahlung muessen in ihrer "
                 "Summe 1 ergeben\n"
              << " derzeitige Summe: " << a[0] << " + " << a[1] << " + " << a[2] << " + " << a[3]
              << " = " << sum << "\n";
        RaiseError(10);
    }
}

// Derives x0, below which the sunshine polynomial counts as no sunshine, from the coefficients
// just read. With the set that the message below suggests, the slope -0.808 + 3.498 r - 0.717 r^2
// is zero at about r = 0.243, which becomes the threshold; the other turning point, near 4.64,
// lies outside 0 to 1.
void verdunstungsmodellklasse::FindSunshineThreshold() {
    const auto& cs = coefficients.cs;
    const et::SunshineThresholdResult t = et::SunshineThreshold(cs);
    auto values = [&](std::ostream& out) {
        out << "CS[0]=" << cs[0] << ", CS[1]=" << cs[1] << ", CS[2]=" << cs[2]
            << ", CS[3]=" << cs[3];
    };
    if (t.status == et::ThresholdStatus::kNoRelation) {
        std::ostream& out = msg();
        out << "Die Koeffizienten zur SSD-Modellierung sind unsinnig!\nEs muss mindestens eine "
               "lineare Beziehung hergestellt werden\nzwischen der relativen Strahlung und der "
               "Sonnenscheindauer\n";
        values(out);
        out << "\n\n";
        RaiseError(10);
    }
    if (t.status == et::ThresholdStatus::kNoZeroInRange) {
        std::ostream& out = msg();
        out << "\n----------------------------!! Fehler !! -----------------------\nDie "
               "Koeffizienten zur SSD-Modellierung sind unsinnig!\nEs wurde keine Nullstelle "
               "zwischen 0 und 1 gefunden!\n";
        values(out);
        out << "\n\nBesser (z.B.): CS[0]=0.072, CS[1]=-0.808, CS[2]=1.749, CS[3]=-0.239\n\n"
               "----------------------------------------------------------------";
        RaiseError(10);
    }
    // Stored next to the coefficients it was derived from, because DeriveCellRadiation takes them
    // as one set. Whoever changes cs later has to derive x0 again.
    coefficients.x0 = t.x0;
}

// Works in two passes. The first only notes in inputMask which optional grids exist, so that
// CheckInputSet can judge the whole set; the second fetches the pointers. An optional grid that is
// missing leaves its pointer null, and CellAt and ComputeCell take that null as the sign that the
// value is not given.
void verdunstungsmodellklasse::FindInputGrids() {
    const bool penmanMonteith = method == Method::penmanMonteith;
    const bool haude = method == Method::haude;
    const bool withRadiation = penmanMonteith || method == Method::wendling;
    if (penmanMonteith) {
        if (FindGrid("air_pressure") != 0) inputMask |= kAirPressureInput;
        if (FindGrid("air_humidity") != 0) inputMask |= kHumidityInput;
        if (FindGrid("vapor_pressure") != 0) inputMask |= kVaporPressureInput;
    } else if (haude) {
        if (FindGrid("air_humidity_14") != 0) inputMask |= kHumidityInput;
        if (FindGrid("vapor_pressure_14") != 0) inputMask |= kVaporPressureInput;
    }
    if (withRadiation) {
        // Net radiation takes precedence: if both grids exist, the global radiation is not used.
        // Both kinds share one mask bit and one pointer, and netRadiationUsed tells the kernel
        // which of them it gets.
        if (FindGrid("net_radiation") != 0) {
            netRadiationUsed = 1;
            inputMask |= kRadiationInput;
        } else if (FindGrid("global_radiation") != 0) {
            inputMask |= kRadiationInput;
        }
        if (FindGrid("sunshine_duration") != 0) inputMask |= kSunshineInput;
    }
    CheckInputSet();

    auto data = [&](int position) { return gridinfo[position].data; };
    temperature = data(haude ? RequireGrid("temperature_14")
                             : RequireGridOf3("corr_temperature", "temperature", "temperature"));
    // With several layers the plain "landuse" grid holds a position in the multilayer table, while
    // the numbered grids hold the type of each layer. CellAt uses the first, LayerAt the others.
    if (layerCount > 1) multilayerPosition = data(RequireGrid("landuse"));
    // One slot more than there are layers, so that layer k is found at index k; slot 0 is left
    // empty.
    layers.assign(static_cast<std::size_t>(layerCount) + 1, LayerInputs{});
    for (int k = 1; k <= layerCount; ++k)
        layers[std::size_t(k)].landuse = data(RequireGrid(LayerGridName("landuse", k)));
    // Only Penman-Monteith fetches these grids. CellAt and LayerAt read them without a test for
    // null, so neither may be called under another method.
    if (penmanMonteith) {
        elevation = data(RequireGrid("[elevation_model]"));
        windSpeed = data(RequireGrid("wind_speed"));
        for (int k = 1; k <= layerCount; ++k) {
            LayerInputs& l = layers[std::size_t(k)];
            l.leafAreaIndex = data(RequireGrid(LayerGridName("leaf_area_index", k)));
            l.rootDepth = data(RequireGrid(LayerGridName("root_depth", k)));
            l.coverage = data(RequireGrid(LayerGridName("vegetation_coverage_degree", k)));
            l.canopyResistance = data(RequireGrid(LayerGridName("SurfaceCanopyResistance", k)));
            l.interceptionResistance =
                data(RequireGrid(LayerGridName("SurfaceIntercepResistance", k)));
            l.roughness = data(RequireGrid(LayerGridName("RoughnessLength", k)));
        }
        evaporationResistance = data(RequireGrid("SurfaceEvaporationResistance"));
    }
    if (withRadiation) albedo = data(RequireGrid("albedo"));
    // Up to 720 minutes the night temperature is the same grid as the day temperature. Longer
    // steps need a grid of their own, because ComputeCell then writes the split temperatures back
    // into both, and with a shared grid the night value would overwrite the day value. The limit
    // must therefore stay the same as the one in PlanStep.
    nightTemperature =
        penmanMonteith && timeStep > 720 ? data(RequireGrid("temperature_night")) : temperature;
    if (inputMask & kRadiationInput)
        radiationInput =
            data(RequireGrid(netRadiationUsed != 0 ? "net_radiation" : "global_radiation"));
    if (inputMask & kSunshineInput) sunshineDuration = data(RequireGrid("sunshine_duration"));
    if (inputMask & kVaporPressureInput)
        vaporPressure = data(RequireGrid(haude ? "vapor_pressure_14" : "vapor_pressure"));
    if (inputMask & kHumidityInput)
        airHumidity = data(RequireGrid(haude ? "air_humidity_14" : "air_humidity"));
    if (inputMask & kAirPressureInput) airPressure = data(RequireGrid("air_pressure"));
}

// Demands the least each method can work with. Penman-Monteith needs radiation or sunshine and
// also humidity or vapour pressure, WENDLING only the first pair, HAUDE only the second and HAMON
// neither. One of a pair is enough, since the other can be derived or is not used.
void verdunstungsmodellklasse::CheckInputSet() {
    const bool daily = method == Method::hamon || method == Method::haude;
    if (!(inputMask & (kRadiationInput | kSunshineInput)) && !daily) {
        msg() << kInputLine << "Fehler!\n"
              << "Die Verdunstungsberechnung benoetigt mindestens eine der Datenarten\n"
              << "Sonnenscheindauer (SSD, in 1/1)  bzw.  Globalstrahlung  (RG, in Wh/m^2).\n"
              << "oder Nettostrahlung (RN, auch in Wh/m^2) (entweder RG oder RN!)\n"
              << kInputLine;
        RaiseError(46);
    }
    const bool needsHumidity = method == Method::penmanMonteith || method == Method::haude;
    if (needsHumidity && !(inputMask & (kHumidityInput | kVaporPressureInput))) {
        msg() << kInputLine << "Fehler!\n"
              << "Die Verdunstungsberechnung benoetigt mindestens eine der Datenarten\n"
              << "Dampfdruck (e, in mbar) bzw. relative Luftfeuchtigkeit (RLF, in 1/1).\n"
              << kInputLine;
        RaiseError(46);
    }
}

// The text is appended to the grid name in the heading of the potential transpiration tables,
// hence the trailing underscore, as in "pot_transpiration" followed by "(HAMON)_". The empty
// string at the end serves a number from the control file that matches no enumerator.
const char* verdunstungsmodellklasse::MethodText() const {
    switch (method) {
        case Method::penmanMonteith:
            return "(Penman/Monteith)_";
        case Method::hamon:
            return "(HAMON)_";
        case Method::wendling:
            return "(WENDLING)_";
        case Method::haude:
            return "(HAUDE)_";
    }
    return "";
}

// Allocates a grid, sets basin cells to basinValue and all others to nodata, and enters it in the
// grid table. The pointer is stored in grid.data before the registration, so the destructor can
// find the memory if a later part of the set-up fails.
void verdunstungsmodellklasse::RegisterOwn(OwnedGrid& grid, const std::string& internalName,
                                           const std::string& fileName, int writeCode,
                                           float basinValue, bool layer) {
    // Each grid takes the next free position: the positions follow one
    // another in a table without gaps, and no occupied entry is taken.
    int p = FirstFreeGridPosition(gridinfo);
    if (p == 0) {
        if (layer) {
            msg() << "kein freies Grid mehr, gridmaxanzahl hoeher als " << gridmaxanzahl
                  << " setzen!\n";
            RaiseError(12);
        }
        p = gridmaxanzahl;  // reported by RegisterGrid
    }
    grid.data = matrix(1, nrows, 1, ncols);
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c)
            grid.data[r][c] = zoneGrid[r][c] == nodata_value ? nodata_value : basinValue;
    RegisterGrid(p, fileName, grid.data, nullptr, 0, internalName, writeCode);
    // The position is kept because UpdateOutputGrid needs it in every step and ReleaseGrid at the
    // end. It stays 0 until the grid is registered, and ReleaseGrid relies on this.
    grid.position = p;
    RequireVegetationPeriodGrids(p);
}

// Builds one statistics table and writes its heading. The constructor reports a failure through
// status, so this is looked at before the table is used. The caller owns the table.
std::unique_ptr<zonalstatistic> verdunstungsmodellklasse::Table(const std::string& fileName,
                                                                int code, int precision,
                                                                const std::string& description,
                                                                const std::string& text) {
    std::string name = fileName;
    int status = 0;
    auto table = std::make_unique<zonalstatistic>(
        status, msg(), relCellArea, nrows, ncols, zoneTable, zoneCount, code, precision, name,
        defaultOutputDirectory, outputListCount, outputList.data());
    if (status != 0) RaiseError(status);
    table->WriteHeader(description, text, statisticDescriptors, statisticDescriptorCount);
    return table;
}

// Creates all output grids and tables. Index 0 holds the total of a cell and 1 to layerCount the
// layers. Since every grid takes the next free position, the order of the calls decides the
// numbering in the grid table: transpiration, real transpiration and interception of layer 0, then
// the same three of layer 1, and so on.
void verdunstungsmodellklasse::RegisterOwnGrids() {
    const std::size_t layerSlots = static_cast<std::size_t>(layerCount) + 1;
    for (std::vector<OwnedGrid>* v : {&potTranspiration, &realTranspiration, &potInterception})
        v->assign(layerSlots, OwnedGrid{});
    for (auto* v : {&etpTables, &eipTables, &etrTables}) v->resize(layerSlots);
    for (int k = 0; k <= layerCount; ++k) {
        const std::size_t K = static_cast<std::size_t>(k);
        const std::string etpGrid = LayerGridName("pot_transpiration", k);
        const std::string etrGrid = LayerGridName("real_transpiration", k);
        const std::string eipGrid = LayerGridName("potential_InterceptionEvap", k);
        RegisterOwn(potTranspiration[K], etpGrid, LayerName(etp.gridName, k), etp.writeCode, 0,
                    true);
        RegisterOwn(realTranspiration[K], etrGrid, LayerName(etr.gridName, k), etr.writeCode, 0,
                    true);
        RegisterOwn(potInterception[K], eipGrid, LayerName(eip.gridName, k), eip.writeCode, 0,
                    true);
        etpTables[K] =
            Table(LayerName(etp.statName, k), etp.statCode, 5, etpGrid + MethodText(), objectName);
        etrTables[K] = Table(LayerName(etr.statName, k), etr.statCode, 5,
                             k == 0 ? "total_Evapotranspiration_as_sum_of_ETR1..n_EI1..n_EVAR_"
                                      "and_EVRS_"
                                    : etrGrid,
                             objectName);
        eipTables[K] = Table(LayerName(eip.statName, k), eip.statCode, 5, eipGrid, objectName);
    }
    RegisterOwn(potentialEvaporation, "potential_evaporation", evaporationPotential.gridName,
                evaporationPotential.writeCode, 0, false);
    RegisterOwn(realEvaporation, "real_evaporation", evaporationReal.gridName,
                evaporationReal.writeCode, 0, false);
    RegisterOwn(snowEvaporation, "snow_evaporation", snowEvaporationNames.gridName,
                snowEvaporationNames.writeCode, 0, false);
    RegisterOwn(correctedRadiation, "AspectCorrectedGlobalRadiation", "correctedradiation", 0, 0,
                false);
    // Before the first day of the run the night takes half the sunshine.
    RegisterOwn(sunshineSum, "SSDTemp", "SSDTemp", 0, 0.5f, false);

    potentialEvaporationTable = Table(evaporationPotential.statName, evaporationPotential.statCode,
                                      5, "potential_evaporation", "");
    realEvaporationTable =
        Table(evaporationReal.statName, evaporationReal.statCode, 5, "real_evaporation", "");
    snowEvaporationTable = Table(snowEvaporationNames.statName, snowEvaporationNames.statCode, 5,
                                 "snow_evaporation", "");
    rgexTable = Table(rgexStatName, rgexStatCode, 2, "nach_Exposition_korrigierte_Globalstrahlung_",
                      objectName);
    // Comes last because the channels store plain pointers to the tables and grids created above.
    // Those vectors must not be resized while the channels are in use.
    FindStatisticChannels();
}

// Sorts the outputs into three lists, one for each call that completes the grids: potential
// values, snow evaporation and real values. Each call then sums only what it has just computed.
void verdunstungsmodellklasse::FindStatisticChannels() {
    for (auto* channels : {&statisticChannels, &snowChannels, &realChannels}) channels->clear();
    auto add = [&](std::vector<StatisticChannel>& channels, zonalstatistic* table, float** grid) {
        // A table that writes nothing needs no sums.
        if (table->statKind < 1) return;
        StatisticChannel channel;
        channel.table = table;
        channel.grid = grid;
        // Rows count from 1, hence one more entry than nrows. Every row has its own list of sums,
        // so threads working on different rows never write to the same one.
        channel.rows.assign(std::size_t(nrows) + 1, {});
        channels.push_back(std::move(channel));
    };
    // The daily methods compute no layer of their own.
    if (method == Method::penmanMonteith)
        for (int k = 1; k <= layerCount; ++k) {
            const std::size_t K = static_cast<std::size_t>(k);
            add(statisticChannels, etpTables[K].get(), potTranspiration[K].data);
            add(statisticChannels, eipTables[K].get(), potInterception[K].data);
        }
    add(statisticChannels, etpTables[0].get(), potTranspiration[0].data);
    add(statisticChannels, eipTables[0].get(), potInterception[0].data);
    add(statisticChannels, potentialEvaporationTable.get(), potentialEvaporation.data);
    add(statisticChannels, rgexTable.get(), correctedRadiation.data);

    add(snowChannels, snowEvaporationTable.get(), snowEvaporation.data);
    for (int k = 0; k <= layerCount; ++k)
        add(realChannels, etrTables[std::size_t(k)].get(), realTranspiration[std::size_t(k)].data);
    add(realChannels, realEvaporationTable.get(), realEvaporation.data);
}

// --- hand-over calls ------------------------------------------------------------------

void verdunstungsmodellklasse::FetchSoilGrids() {
    if (flowControl == 0) return;
    // RealEtRow reads both soil grids without a test for null, so this call has to come before the
    // first CalcRealET. CalcRealETWithoutSoil does not touch them.
    soilStorage = gridinfo[RequireGrid("soil_storage")].data;
    availableSoilMoisture = gridinfo[RequireGrid("available_soil_moisture")].data;
}

void verdunstungsmodellklasse::SetCoveredCells(const CoveredCellGrids& grids) {
    if (flowControl != 0) coveredCells = grids;
}

void verdunstungsmodellklasse::SetRadiationCorrectionGrid(float** grid) {
    // While no grid is set, ComputeCell keeps the factor 1 and leaves the radiation input grid
    // unchanged.
    if (flowControl != 0) radiationCorrection = grid;
}

void verdunstungsmodellklasse::SetSnowStorageGrid(float** grid) {
    // CalcSnowEvaporation does nothing until a grid is set here, and the snow evaporation then
    // stays at the 0 that ComputeCell writes.
    if (flowControl != 0) snowStorage = grid;
}

// Does nothing without a lake grid. Otherwise the section is opened and closed again whatever the
// switch says, but its values are read only when the switch is not 0. They are read in file order,
// the initialization method first.
void verdunstungsmodellklasse::InitLakeModel(const std::string& section) {
    if (!LakeGridPresent(*this)) return;
    std::ostream& out = msg();
    std::string rest;
    lakeSwitch = OpenLakeSection(*this, section, rest);
    if (lakeSwitch != 0) {
        ReadValue(controlStream, "%d", &lakeInitializationMethod, "initialization method for ",
                  rest);
        ReadValue(controlStream, "%f", &Albedo_OpenWater, "Albedo_OpenWater for ", rest);
        ReadValue(controlStream, "%f", &z0_OpenWater, "z0_OpenWater for ", rest);
        // The ponding may be registered under either of two names; the plain one is tried first.
        // FindGrid gives 0 for a name it does not know.
        int pond = FindGrid("ponding_storage");
        if (pond == 0) pond = FindGrid("ponding_storage_top");
        if (pond == 0) {
            out << kLakeLine << "!!!! ERROR !!!! \n\n"
                << "\nLAKE-grid was found, but no POND-Grid. For using lakes,"
                << "\nboth grids as well as the MAXPOND grid must be present." << kLakeLine << "\n";
            RaiseError(28);
        }
        if (lakeInitializationMethod != 1 && lakeInitializationMethod != 2) {
            out << kLakeLine << "!!!! ERROR !!!! \n\n "
                << "Error in initialization method for " << section << ".\n"
                << "Allowed values are 1 (no change of grids) or 2 (adjust DEM, SLOPE, DRAIN).\n"
                << "In either case, theta_soil will be set to saturated, if the cell is marked "
                   "as lake and POND is > 0."
                << kLakeLine;
            RaiseError(211);
        }
        // Both pointers are set only at the end of the checks. IsLake treats a null in either as a
        // model without lakes, so until then every cell counts as land.
        lakeCodes = gridinfo[FindGrid("lake_codes")].data;
        ponding = gridinfo[pond].data;
    }
    CloseLakeSection(*this, section);
}

// --- the named helpers ------------------------------------------------------------------

int verdunstungsmodellklasse::SolveQuadratic(double p, double q, double& x1, double& x2) {
    // The count has to be looked at before the roots, since without a real solution both come back
    // as 0. For x^2 - 3x + 2 = 0, that is p = -3 and q = 2, the result is 2 with x1 = 1 and x2 =
    // 2.
    const et::QuadraticRoots r = et::SolveQuadratic(p, q);
    x1 = r.x1;
    x2 = r.x2;
    return r.count;
}

float verdunstungsmodellklasse::SaturationVaporPressure(float t) {
    return et::SaturationVaporPressure(t);
}

// The ponding is read anew at each call, so a cell can change between lake and land from step to
// step: with a lake code of 3 it is a lake while water stands on it and land once the ponding has
// fallen to 0.
bool verdunstungsmodellklasse::IsLake(int r, int c) const {
    const bool grids = lakeCodes != nullptr && ponding != nullptr;
    return grids && et::IsLakeCell(true, lakeCodes[r][c], ponding[r][c]);
}

// Gathers what all layers of a cell share for the Penman-Monteith kernel. It reads radiationInput
// from the grid, so in a step it has to run after ComputeCell has written the corrected radiation
// back. validPosition turns false when the cell's entry in the multilayer table cannot be used,
// and the cell must then not be computed.
et::PenmanMonteithCell verdunstungsmodellklasse::CellAt(int r, int c, float dayTemperature,
                                                        float nightTemperatureValue,
                                                        float shortwave, float sunshine,
                                                        bool& validPosition) const {
    et::PenmanMonteithCell cell;
    cell.stepMinutes = timeStep;
    cell.dayShare = dayFraction;
    cell.nightShare = nightFraction;
    cell.dayTemperature = dayTemperature;
    cell.nightTemperature = nightTemperatureValue;
    // The flag tells the kernel whether to use the measured pressure or to derive it from the
    // elevation. The vapour pressure below works the same way, with the humidity as its
    // substitute.
    cell.hasAirPressure = airPressure != nullptr;
    if (cell.hasAirPressure) cell.airPressure = airPressure[r][c];
    cell.elevation = elevation[r][c];
    cell.hasVaporPressure = vaporPressure != nullptr;
    if (cell.hasVaporPressure) cell.vaporPressure = vaporPressure[r][c];
    if (airHumidity != nullptr) cell.humidity = airHumidity[r][c];
    cell.windSpeed = windSpeed[r][c];
    validPosition = true;
    // With a single layer no table entry is consulted, and extinction and laiScale keep their
    // defaults of 0.3 and 10.
    if (layerCount > 1) {
        // The cell's multilayer type sets how its canopy takes the light and
        // the wind; the set-up checked every basin cell's position.
        const float p = multilayerPosition[r][c];
        const int types = multilayerTable[0].code;
        // Tested as a float before the cast, since casting a value outside the range of int is
        // undefined. Written as a negation so that NaN, which fails every comparison, is refused
        // too. With 5 types the values 1 to 5 pass, and 0 and 6 do not; entry 0 is no type but
        // holds the count.
        if (!(p >= 1 && p <= static_cast<float>(types))) {
            validPosition = false;
        } else {
            const MultilayerLanduseEntry& type = multilayerTable[static_cast<int>(p)];
            cell.extinction = static_cast<float>(type.k_extinct);
            cell.laiScale = static_cast<float>(type.LAI_scale);
        }
    }
    cell.netRadiationUsed = netRadiationUsed != 0;
    if (radiationInput != nullptr) cell.netRadiation = radiationInput[r][c];
    cell.shortwave = shortwave;
    cell.sunshine = sunshine;
    cell.diffuseShare = coefficients.a[0];
    cell.evaporationResistance = evaporationResistance[r][c];
    cell.lake = IsLake(r, c);
    cell.openWaterRoughness = z0_OpenWater;
    return cell;
}

et::EtLayerInput verdunstungsmodellklasse::LayerAt(int k, int r, int c) const {
    const LayerInputs& g = layers[std::size_t(k)];
    et::EtLayerInput in;
    in.present = g.landuse[r][c] > nodata_value;
    // An absent layer returns with its defaults, and its other grids are not read. PotentialEtCell
    // skips it and gives it 0.
    if (!in.present) return in;
    in.leafAreaIndex = g.leafAreaIndex[r][c];
    in.coverage = g.coverage[r][c];
    in.canopyResistance = g.canopyResistance[r][c];
    in.interceptionResistance = g.interceptionResistance[r][c];
    in.roughnessLength = g.roughness[r][c];
    return in;
}

// Computes a single layer and part of the step, for callers that walk through the layers
// themselves. They have to go from the top layer down and pass the same ra, energyNight and
// energyDay each time, as each layer leaves there what the next one needs. Both results are set to
// 0 first, so they are defined on every early return.
float verdunstungsmodellklasse::PenmanMonteithLayer(int k, int i, int j, int day,
                                                    float& soilEvaporation, float t, float f,
                                                    float& interception, float& ra,
                                                    float& energyNight, float& energyDay, float s,
                                                    float shortwave, float leafAreaAbove) {
    soilEvaporation = 0;
    interception = 0;
    if (method != Method::penmanMonteith || k < 1 || k > layerCount) return 0;
    const et::EtLayerInput layer = LayerAt(k, i, j);
    if (!layer.present) return 0;
    bool valid = true;
    // The one temperature is passed for day and night alike, because the part handed to the kernel
    // below says which of them is meant.
    const et::PenmanMonteithCell cell = CellAt(i, j, t, t, shortwave, s, valid);
    if (!valid) return 0;
    et::LayerPlace place;
    // Top and lowest refer to the layers present in this cell, not to the layer numbers. If layer
    // 1 of three is absent and the others are present, layer 2 is the top and layer 3 the lowest;
    // if only layer 2 is present, it is both.
    place.top = true;
    place.lowest = true;
    for (int above = 1; above < k; ++above)
        if (layers[std::size_t(above)].landuse[i][j] > nodata_value) place.top = false;
    for (int below = k + 1; below <= layerCount; ++below)
        if (layers[std::size_t(below)].landuse[i][j] > nodata_value) place.lowest = false;
    place.leafAreaAbove = leafAreaAbove;
    et::PenmanMonteithCarry carry{ra, energyNight, energyDay};
    const et::PartResult p =
        et::PenmanMonteithLayer(cell, layer, et::EtPart{day != 0, t, f}, place, carry);
    ra = carry.ra;
    energyNight = carry.energyNight;
    energyDay = carry.energyDay;
    soilEvaporation = p.soilEvaporation;
    interception = p.interception;
    return p.transpiration;
}

// --- potential evapotranspiration of a step -------------------------------------------

verdunstungsmodellklasse::StepPlan verdunstungsmodellklasse::PlanStep(int64_t day, int64_t month) {
    // The month tables are read at a calendar date; a run without
    // meteorological data has none, and its step reads them at the nearest.
    const int64_t m = std::clamp<int64_t>(month, 1, 12);
    // The month is limited first, because the last valid day depends on it. Day 0 of month 0
    // becomes 1 January, and a day beyond the end of the month becomes its last day.
    const int64_t d = std::clamp<int64_t>(day, 1, monthDays[m]);
    StepPlan plan;
    et::EtStep& s = plan.step;
    s.stepMinutes = timeStep;
    s.dayShare = dayFraction;
    s.nightShare = nightFraction;
    // HAMON and HAUDE derive no radiation.
    s.night = nightStep != 0 || method == Method::hamon || method == Method::haude;
    s.clearSky = 0;
    sun = et::SunSubsteps{};
    const bool bothGiven = (inputMask & kRadiationInput) && (inputMask & kSunshineInput);
    // The clear-sky radiation is needed only to derive sunshine from radiation or radiation from
    // sunshine. When both are given, or nothing is to be derived, the sub-steps of the sun are not
    // computed and it stays 0.
    if (!s.night && !bothGiven) {
        et::SubstepRequest q;
        q.day = d;
        q.month = m;
        q.latitude = latitude;
        q.longitude = longitude;
        q.referenceMeridian = referenceMeridian;
        q.monthDays = monthDays;
        // currentDate.hour is already shifted to local time here, because CalcPotentialET sets it
        // before it calls this function and puts the original hour back only afterwards.
        q.stepEndHour = static_cast<float>(currentDate.hour) + hourShift;
        q.stepMinutes = timeStep;
        q.dayShare = dayFraction;
        q.hoursBeforeSunrise = nightBeforeSunrise;
        sun = et::SunUpSubsteps(q);
        transmissivity = et::DayTransmissivity(transmissivityMean, transmissivityAmplitude, d, m);
        s.clearSky = et::ClearSkyRadiation(sun, transmissivity);
    }
    // The action returned holds for all cells: ComputeCell applies it to each cell's sum before
    // the step's own sunshine is added.
    plan.sunshine = et::AdvanceSunshineDay(sunshineDay, dayFraction, timeStep);
    // The same limit as in FindInputGrids, which provides a separate night temperature grid only
    // above 720 minutes. Shorter steps use the temperature as it is.
    if (method == Method::penmanMonteith && timeStep > 720) {
        dayAmplitude = et::DayAmplitude(amplitudes, d, m, monthDays);
        annualTerm = et::AnnualShareTerm(dtj, dayOfYear);
        plan.splitTemperature = true;
    }
    if (method == Method::hamon) plan.hamonFactor = et::HamonFactorOfDay(PEC, d, m, monthDays);
    if (method == Method::haude) plan.haudeFactor = fh[m];
    return plan;
}

// Runs one step of the potential evapotranspiration. The shifted hour is cut to a whole number, so
// 12 with a shift of 0.5 stays 12, and the day is not moved along with it. Does nothing when the
// module is off or after FreeMemory has emptied the grids.
void verdunstungsmodellklasse::CalcPotentialET(int64_t hour, int64_t day, int64_t month,
                                               int64_t year) {
    if (flowControl == 0 || potTranspiration.empty()) return;
    // The sun is computed in local time.
    currentDate =
        ModelDate{static_cast<int64_t>(static_cast<double>(hour) + timeShift), day, month, year};
    PrintProgressLine("pot. evaptranspir.", hour, day, month, year);
    dayOfYear = solar::DayOfYear(day, month, monthDays);
    for (int k = 0; k <= layerCount; ++k) {
        etpTables[std::size_t(k)]->BeginStep();
        eipTables[std::size_t(k)]->BeginStep();
    }
    potentialEvaporationTable->BeginStep();
    rgexTable->BeginStep();

    // Has to run before PlanStep, which reads the day and night shares of the step.
    DaylightFraction();
    const StepPlan plan = PlanStep(day, month);
    ParallelError error;
    // The scratch arrays hold one entry per layer, with layer k at index k - 1. Inputs and results
    // must have the same length, as PotentialEtCell requires.
    const std::size_t layerSlots = static_cast<std::size_t>(layerCount);
    ForRowsInParallel<LayerWork>(
        nrows, error,
        [layerSlots](LayerWork& work) {
            work.inputs.resize(layerSlots);
            work.results.resize(layerSlots);
        },
        [&](int r, LayerWork& work) { ComputeRow(r, plan, work, error); });
    // The rows only record a code when something goes wrong. The message and the raise wait until
    // all threads are done, so the text appears once and not once per cell.
    if (error.code == kNoMultilayerPosition)
        msg() << "a land use grid cell of " << objectName
              << " holds no position of the multilayer-landuse-table\n";
    error.RaiseIfAny();

    // Done only after the error check. Adding the rows up afterwards and in row order keeps the
    // totals the same however the rows were spread over the threads, since the result of float
    // sums depends on their order.
    AddStatistics(statisticChannels);
    currentDate.hour = hour;
    EndStatistics(hour, day, month, year);
}

void verdunstungsmodellklasse::ComputeRow(int r, const StepPlan& plan, LayerWork& work,
                                          ParallelError& error) {
    const RowRange range = GridRowRange(*this, r);
    for (int c = range.first; c <= range.last; ++c) ComputeCell(r, c, plan, work, error);
    // Has to follow the loop, because it reads the values of this row back from the grids the
    // cells have just filled.
    GatherRowSums(r, statisticChannels);
}

// Computes one cell and writes only to that cell's own values, which is what allows the rows to
// run in parallel. Radiation comes first, as both the Penman-Monteith and the WENDLING branch use
// its result.
void verdunstungsmodellklasse::ComputeCell(int r, int c, const StepPlan& plan, LayerWork& work,
                                           ParallelError& error) {
    const int n = layerCount;
    // Cells that do not count get nodata in the potential transpiration and interception of every
    // layer; their other grids keep what they hold.
    if (!CountsCell(r, c)) {
        for (int k = 0; k <= n; ++k) {
            potTranspiration[std::size_t(k)].data[r][c] = nodata_value;
            potInterception[std::size_t(k)].data[r][c] = nodata_value;
        }
        return;
    }
    const bool lake = IsLake(r, c);
    et::CellRadiationInput in;
    in.hasRadiation = radiationInput != nullptr;
    if (in.hasRadiation) in.radiation = radiationInput[r][c];
    in.hasSunshine = sunshineDuration != nullptr;
    if (in.hasSunshine) in.sunshine = sunshineDuration[r][c];
    if (radiationCorrection != nullptr) in.correction = radiationCorrection[r][c];
    // Open water replaces the albedo of the land surface. Methods without an albedo grid keep 0,
    // as they use no radiation.
    if (lake)
        in.albedo = Albedo_OpenWater;
    else if (albedo != nullptr)
        in.albedo = albedo[r][c];
    // Until the day closes the grid holds a running sum, then the mean. If nine day steps added up
    // to 3.6, closing the day stores 0.4, and the following night steps use this as their
    // sunshine.
    float sum = sunshineSum.data[r][c];
    if (plan.sunshine.action == et::SunshineDayAction::kStartDay)
        sum = 0;
    else if (plan.sunshine.action == et::SunshineDayAction::kCloseDay)
        sum = et::ClosedDaySunshine(sum, plan.sunshine.dayStepCount);
    in.sunshineSum = sum;
    const et::CellRadiation rad = et::DeriveCellRadiation(in, coefficients, plan.step);
    sunshineSum.data[r][c] = rad.sunshineSum;
    // The corrected radiation replaces the input in its grid, and CellAt takes the net radiation
    // from there, so this line has to stand before that call. Running the cell twice on the same
    // input would apply the factor twice.
    if (radiationCorrection != nullptr && in.hasRadiation)
        radiationInput[r][c] = rad.radiationInput;
    correctedRadiation.data[r][c] = rad.corrected;
    // Cleared in every step, because RealEtRow takes the real and snow evaporation as inputs. If
    // the snow call is left out or returns early, the total then contains 0 and not the value of
    // the step before.
    potentialEvaporation.data[r][c] = 0;
    realEvaporation.data[r][c] = 0;
    snowEvaporation.data[r][c] = 0;

    if (method == Method::penmanMonteith) {
        float t = temperature[r][c];
        float tn = nightTemperature[r][c];
        if (plan.splitTemperature) {
            const et::PartTemperatures parts = et::SplitDailyTemperature(
                t, tn, rad.relativeRadiation, elevation[r][c], dayAmplitude, annualTerm,
                Amplitude_Anteil_Tag, heightScale);
            // The split temperatures are written back, so from here on the temperature grid holds
            // the day's value and the night grid the night's. This is only right because the two
            // are separate grids whenever splitTemperature is set.
            temperature[r][c] = t = parts.day;
            nightTemperature[r][c] = tn = parts.night;
        }
        bool valid = true;
        const et::PenmanMonteithCell cell = CellAt(r, c, t, tn, rad.shortwave, rad.sunshine, valid);
        if (!valid) {
            error.Record(kNoMultilayerPosition);
            return;
        }
        for (int k = 1; k <= n; ++k) work.inputs[std::size_t(k - 1)] = LayerAt(k, r, c);
        const et::EtCellTotals totals = et::PotentialEtCell(cell, work.inputs, work.results);
        for (int k = 1; k <= n; ++k) {
            const std::size_t K = static_cast<std::size_t>(k);
            potTranspiration[K].data[r][c] = work.results[K - 1].transpiration;
            potInterception[K].data[r][c] = work.results[K - 1].interception;
            // An absent layer keeps what its real transpiration grid held; its potential values
            // are the 0 that the kernel returned.
            if (work.inputs[K - 1].present) realTranspiration[K].data[r][c] = 0;
        }
        // This total already contains the soil evaporation, which is also stored by itself in
        // potentialEvaporation below. Adding the two grids would count it twice.
        potTranspiration[0].data[r][c] = totals.transpiration;
        potInterception[0].data[r][c] = totals.interception;
        realTranspiration[0].data[r][c] = 0;
        potentialEvaporation.data[r][c] = totals.soilEvaporation;
        return;
    }

    float value = 0;
    if (method == Method::hamon) {
        value = et::HamonEt(temperature[r][c], plan.hamonFactor, dayFraction);
    } else if (method == Method::wendling) {
        // Takes the albedo from the radiation input and not from the grid, so that the open-water
        // value also applies to lake cells here.
        value = et::WendlingEt(rad.corrected, in.albedo, temperature[r][c], fk);
    } else if (method == Method::haude) {
        const bool humidity = airHumidity != nullptr;
        // The temperature grid is the 14 o'clock one under this method. When a humidity grid
        // exists it is used and the vapour pressure is ignored, so a 0 for the missing one has no
        // effect.
        value = et::HaudeEt(temperature[r][c], humidity, humidity ? airHumidity[r][c] : 0,
                            vaporPressure != nullptr ? vaporPressure[r][c] : 0, plan.haudeFactor);
    }
    // The daily methods have one layer; its values are also the total.
    for (int k = 0; k <= 1; ++k) {
        const std::size_t K = static_cast<std::size_t>(k);
        potTranspiration[K].data[r][c] = value;
        potInterception[K].data[r][c] = value;
        realTranspiration[K].data[r][c] = 0;
    }
}

void verdunstungsmodellklasse::GatherRowSums(int r, std::vector<StatisticChannel>& channels) {
    const RowRange range = GridRowRange(*this, r);
    for (StatisticChannel& channel : channels) {
        std::vector<ZoneRun>& runs = channel.rows[std::size_t(r)];
        // The lists live on from step to step; without clearing, the sums of earlier steps would
        // be added again.
        runs.clear();
        const float* values = channel.grid[r];
        for (int c = range.first; c <= range.last; ++c) {
            if (!CountsCell(r, c)) continue;
            const int code = static_cast<int>(zoneGrid[r][c]);
            // Has to come before zoneIndex is read, as the code serves as an index there. Cells
            // with a code below 0 or above maxZoneCode stay out of the statistics.
            if (code < 0 || code > maxZoneCode) continue;
            AddToZoneRuns(runs, zoneIndex[code], channel.table->CellWeight(r, c), values[c]);
        }
    }
}

void verdunstungsmodellklasse::AddStatistics(std::vector<StatisticChannel>& channels) {
    for (StatisticChannel& channel : channels)
        SetZoneSumsOfRows(*channel.table, channel.rows, zoneTotals);
}

// Closes the tables opened at the start of CalcPotentialET and passes the grids on for output.
// EndStep takes the date from the year down to the hour, the reverse of this function's own
// parameters. The snow and real evaporation tables are closed by their own calls.
void verdunstungsmodellklasse::EndStatistics(int64_t hour, int64_t day, int64_t month,
                                             int64_t year) {
    for (int k = 0; k <= layerCount; ++k) {
        const std::size_t K = static_cast<std::size_t>(k);
        etpTables[K]->EndStep(year, month, day, hour);
        UpdateOutputGrid(potTranspiration[K].position);
        eipTables[K]->EndStep(year, month, day, hour);
        UpdateOutputGrid(potInterception[K].position);
    }
    potentialEvaporationTable->EndStep(year, month, day, hour);
    UpdateOutputGrid(potentialEvaporation.position);
    rgexTable->EndStep(year, month, day, hour);
}

// --- snow evaporation and real evapotranspiration -------------------------------------

template <typename Row>
void verdunstungsmodellklasse::ForEachRow(std::vector<StatisticChannel>& channels, Row&& row) {
    // Every cell works on its own values, so the rows may run in any order;
    // the zone sums of the rows are added afterwards in row order.
    ParallelError error;
    const std::size_t layerSlots = static_cast<std::size_t>(layerCount);
    ForRowsInParallel<LayerWork>(
        nrows, error, [layerSlots](LayerWork& work) { work.transpiring.resize(layerSlots); },
        [&](int r, LayerWork& work) {
            row(r, work);
            GatherRowSums(r, channels);
        });
    // Code 1 stands for memory that could not be obtained and has a report of its own; any other
    // code is raised by the next line. The zone sums are added only after both.
    if (error.code == 1) memory_error(1);
    error.RaiseIfAny();
    AddStatistics(channels);
}

// Takes the potential and real transpiration as the previous call of the step left them. A layer
// counts as present by the same test as in LayerAt, so all three calls see the same stack of
// layers.
et::TranspiringLayer verdunstungsmodellklasse::TranspiringAt(int k, int r, int c) const {
    const std::size_t K = static_cast<std::size_t>(k);
    return et::TranspiringLayer{layers[K].landuse[r][c] > nodata_value,
                                potTranspiration[K].data[r][c], realTranspiration[K].data[r][c]};
}

// Belongs between CalcPotentialET and the real evapotranspiration: it changes the potentials of
// the first and supplies the snow evaporation that the second adds to its total.
void verdunstungsmodellklasse::CalcSnowEvaporation(int64_t hour, int64_t day, int64_t month,
                                                   int64_t year) {
    if (flowControl == 0 || snowStorage == nullptr || potTranspiration.empty()) return;
    currentDate = ModelDate{hour, day, month, year};
    PrintProgressLine("snow_evaporation", hour, day, month, year);
    snowEvaporationTable->BeginStep();
    ForEachRow(snowChannels, [this](int r, LayerWork& work) { SnowEvaporationRow(r, work); });
    snowEvaporationTable->EndStep(year, month, day, hour);
    UpdateOutputGrid(snowEvaporation.position);
}

void verdunstungsmodellklasse::SnowEvaporationRow(int r, LayerWork& work) {
    const int n = layerCount;
    const RowRange range = GridRowRange(*this, r);
    for (int c = range.first; c <= range.last; ++c) {
        if (!CountsCell(r, c)) continue;
        for (int k = 1; k <= n; ++k) work.transpiring[std::size_t(k - 1)] = TranspiringAt(k, r, c);
        // The kernel changes the entries of work.transpiring in place, so the loop below has to
        // copy them back into the grids. Only the layers are rewritten: the total in slot 0 keeps
        // the potential as it was before the snow, and the statistics of CalcPotentialET have
        // already been taken.
        const et::SnowEvaporationResult x = et::SnowEvaporationCell(
            snowStorage[r][c], potentialEvaporation.data[r][c], work.transpiring);
        snowStorage[r][c] = x.solidSnow;
        potentialEvaporation.data[r][c] = x.potEvaporation;
        snowEvaporation.data[r][c] = x.snowEvaporation;
        for (int k = 1; k <= n; ++k) {
            const et::TranspiringLayer& l = work.transpiring[std::size_t(k - 1)];
            potTranspiration[std::size_t(k)].data[r][c] = l.potential;
            realTranspiration[std::size_t(k)].data[r][c] = l.real;
        }
    }
}

// The two public calls differ only in the kind they pass on. The variant without soil computes
// just the total and leaves soil storage, ponding and the real evaporation grid as they are.
void verdunstungsmodellklasse::CalcRealET(int64_t hour, int64_t day, int64_t month, int64_t year) {
    CalcRealEtStep(hour, day, month, year, RealEtKind::withSoil);
}

void verdunstungsmodellklasse::CalcRealETWithoutSoil(int64_t hour, int64_t day, int64_t month,
                                                     int64_t year) {
    CalcRealEtStep(hour, day, month, year, RealEtKind::withoutSoil);
}

void verdunstungsmodellklasse::CalcRealEtStep(int64_t hour, int64_t day, int64_t month,
                                              int64_t year, RealEtKind kind) {
    if (flowControl == 0 || potTranspiration.empty()) return;
    currentDate = ModelDate{hour, day, month, year};
    PrintProgressLine("real evapotranspir.", hour, day, month, year);
    if (!interceptionSought) {
        // Interception registers its grids when it is built, after this
        // object: by the first step they exist or never will.
        interceptionSought = true;
        // When there is no such grid the pointer stays null, and RealEtRow counts the intercepted
        // water as 0.
        const int p = FindGrid(LayerGridName("interception_evaporation", 0));
        if (p != 0) interceptionEvaporation = gridinfo[p].data;
    }
    for (auto& table : etrTables) table->BeginStep();
    realEvaporationTable->BeginStep();
    ForEachRow(realChannels, [this, kind](int r, LayerWork& work) { RealEtRow(r, work, kind); });
    for (int k = 0; k <= layerCount; ++k) {
        const std::size_t K = static_cast<std::size_t>(k);
        etrTables[K]->EndStep(year, month, day, hour);
        UpdateOutputGrid(realTranspiration[K].position);
    }
    realEvaporationTable->EndStep(year, month, day, hour);
    UpdateOutputGrid(realEvaporation.position);
}

void verdunstungsmodellklasse::RealEtRow(int r, LayerWork& work, RealEtKind kind) {
    const int n = layerCount;
    const RowRange range = GridRowRange(*this, r);
    // Decided once per row. When it is false the ponding pointer may be null, so every access to
    // ponding below depends on it.
    const bool lakes = lakeSwitch == 1 && lakeCodes != nullptr && ponding != nullptr;
    for (int c = range.first; c <= range.last; ++c) {
        if (!CountsCell(r, c)) {
            for (int k = 0; k <= n; ++k)
                realTranspiration[std::size_t(k)].data[r][c] = nodata_value;
            continue;
        }
        for (int k = 1; k <= n; ++k) work.transpiring[std::size_t(k - 1)] = TranspiringAt(k, r, c);
        const float intercepted =
            interceptionEvaporation != nullptr ? interceptionEvaporation[r][c] : 0.0f;
        float total = 0;
        if (kind == RealEtKind::withoutSoil) {
            total = et::RealEtTotalWithoutSoil(work.transpiring, realEvaporation.data[r][c],
                                               snowEvaporation.data[r][c], intercepted);
        } else {
            et::RealEtInput in;
            in.availableSoilMoisture = availableSoilMoisture[r][c];
            in.soilStorage = soilStorage[r][c];
            // Here the lake code alone decides, and the ponding goes along as a value of its own.
            // IsLake, used for the potential values, also asks for standing water.
            in.lake = lakes && lakeCodes[r][c] != nodata_value;
            in.ponding = lakes ? ponding[r][c] : 0.0f;
            in.covered = coveredCells.Covers(r, c, nodata_value);
            in.potEvaporation = potentialEvaporation.data[r][c];
            in.realEvaporation = realEvaporation.data[r][c];
            in.snowEvaporation = snowEvaporation.data[r][c];
            in.interceptionEvaporation = intercepted;
            const et::RealEtResult x = et::RealEtCell(in, work.transpiring);
            // The water taken from the soil and from the ponding is booked here by storing the
            // remaining amounts. A second call in the same step would therefore take water again.
            soilStorage[r][c] = x.soilStorage;
            if (lakes) ponding[r][c] = x.ponding;
            realEvaporation.data[r][c] = x.realEvaporation;
            total = x.total;
        }
        for (int k = 1; k <= n; ++k) {
            const et::TranspiringLayer& l = work.transpiring[std::size_t(k - 1)];
            potTranspiration[std::size_t(k)].data[r][c] = l.potential;
            realTranspiration[std::size_t(k)].data[r][c] = l.real;
        }
        // Slot 0 holds the whole evapotranspiration of the cell, including evaporation from soil,
        // snow and interception, so it is larger than the sum of the layer grids when any of these
        // is above 0.
        realTranspiration[0].data[r][c] = total;
    }
}

// --- end of the run ---------------------------------------------------------------------

void verdunstungsmodellklasse::FlushStatistics() {
    if (flowControl == 0) return;
    // The three vectors have the same length, so one index serves them all. Each table is tested
    // because the set-up may have stopped before all of them were built.
    for (std::size_t k = 0; k < etpTables.size(); ++k)
        for (auto* tables : {&etpTables, &eipTables, &etrTables})
            if ((*tables)[k]) (*tables)[k]->FlushBuffer();
    for (auto* table :
         {&rgexTable, &realEvaporationTable, &potentialEvaporationTable, &snowEvaporationTable})
        if (*table) (*table)->FlushBuffer();
}

// Leaves a null pointer and position 0 behind, so a second call does nothing. A grid that was
// allocated but never registered has position 0 and frees only its memory.
void verdunstungsmodellklasse::ReleaseGrid(OwnedGrid& grid) {
    if (grid.data != nullptr) free_matrix(grid.data, 1, nrows, 1, ncols);
    grid.data = nullptr;
    if (grid.position > 0) FreeGrid(grid.position);
    grid.position = 0;
}

// Releases the tables first, then the grids, and the base part last, since ReleaseGrid still needs
// the grid table and the grid size. The emptied vectors also serve as a mark: the calculation
// calls return at once when potTranspiration is empty.
void verdunstungsmodellklasse::FreeMemory() {
    // Whatever was built is released, also for a switch below 0.
    for (auto* tables : {&etpTables, &eipTables, &etrTables}) {
        for (auto& t : *tables)
            if (t) t->FreeMemory();
        tables->clear();
    }
    for (auto* table :
         {&potentialEvaporationTable, &realEvaporationTable, &snowEvaporationTable, &rgexTable}) {
        if (*table) (*table)->FreeMemory();
        table->reset();
    }
    // The channels point into the tables and grids without owning them, so they are dropped
    // together with them.
    statisticChannels.clear();
    zoneTotals.clear();
    for (std::vector<OwnedGrid>* v : {&potTranspiration, &realTranspiration, &potInterception}) {
        for (OwnedGrid& g : *v) ReleaseGrid(g);
        v->clear();
    }
    for (OwnedGrid* g : {&potentialEvaporation, &realEvaporation, &snowEvaporation,
                         &correctedRadiation, &sunshineSum})
        ReleaseGrid(*g);
    // The layer inputs only refer to grids taken from the grid table, so they are forgotten here
    // and not freed.
    layers.clear();
    teilmodellklasse::FreeMemory();
}
