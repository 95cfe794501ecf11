// The soil water model: its set-up from "[soil_model]" (zone set, flow-time
// distribution, parameters, state grids, initial zone means), the soil
// step of every cell and zone, and its release. The storage content file
// is in storagefile.cpp, the arithmetic of a cell and a zone in
// soilcell.cpp.
#include "soil/bodenmod.h"

#include <algorithm>
#include <cmath>

#include "framework/layernames.h"
#include "parameters/multilayer.h"
#include "parameters/soiltable.h"

namespace {

// RowError appends this text to its message on a bad code or parameter row, so the user sees a
// sample of the layout ReadCodeRow and ReadParameterRows expect.
const char kRowHelp[] =
    "\npossible error by using the same parameters\nfor groups of subbasins:\nat least the first "
    "AND the last subbasin code have\nto be specified with all their parameters like this:\n(if "
    "the smallest code is 1 and the largest code is 8)\n1\t8\n3\t3\n8\t8\n14\t14\n0.4\t0.4\n0."
    "01\t0.01\n0.1\t0.1\n..\t..\nThen, to all subcatchments with zone-codes ranging from 1 to 7 "
    "the \nparameters of subbasin 1 will be assigned!\n";

// Printed by SetUpFlowTimes when there is no "flow_times" grid. Every zone then has the single
// flow-time class 1, so all direct runoff reaches the outlet in the step it forms.
const char kNoFlowTimes[] =
    "\n------------------------------------------------------------------------\n\nACHTUNG! Es "
    "wurde kein Fliesszeitengrid fuer den Landoberflaechenabfluss\neinglesen. Es wird nun "
    "angenommen, dass aller Landoberflaechenabfluss\nsofort am Pegel wirksam wird (abgesehen von "
    "der Wirkung des Einzel-\nlinearspeichers. Fliesszeitengrid kann mit Kolvex erzeugt werden, "
    "wobei\ndie Fliesszeiten jeweils in Sekunden angegeben werden und hier in \nIntervalle "
    "umgerechnet werden\n\n------------------------------------------------------------------------"
    "\n\n";

// The internal names of the registered grids, by slot.
const char* const kGridNames[bodenmodellklasse::kGridSlots] = {"saturation_deficite",
                                                               "unsaturated_zone_storage",
                                                               "interflow_itorage",
                                                               "inaktive_soil_moisture",
                                                               "inaktive_field_capacity",
                                                               "saturated_soil_partition",
                                                               "soil_storage_old",
                                                               "directflow",
                                                               "interflow",
                                                               "peakflow"};

// The statistics tables: label of their line and description.
struct TableText {
    // Handed to ReadTwoValues as the label of the control file line that carries the table's file
    // name and code.
    const char* label;
    // Handed to the table's WriteHeader as its description.
    const char* description;
};
// Indexed by table slot in ReadGridAndTableLines and CreateStatistics, so the rows must follow the
// slot numbers. The order is also that of the lines in the section: moving a row changes which
// line is read for which table.
const TableText kTables[bodenmodellklasse::kTableSlots] = {
    {"Name des QDstatfiles fuer ", "gebildeter Direktabfluss in mm je Zone (QD)"},
    {"Name des QIstatfiles fuer ", "gebildeter Interflow in mm je Zone (Summe aus QBB, QB und QI)"},
    {"Name des QBstatfiles fuer ",
     "gebildeter schneller Basisabfluss in mm je Zone (Summe aus QBB und QB)"},
    {"Name des QBstatfiles fuer ", "gebildeter verzoegerter Basisabfluss in mm je Zone (QBB)"},
    {"Name des Qgstatfiles fuer ",
     "gebildeter Gesamtabfluss in mm je Zone (Summe aus QBB, QB, QI und QD)"},
    {"Name des SBstatfiles fuer ", "Bodenspeicher in 1/1 je Zone "},
    {"Name des SUZstatfiles fuer ", "Drainspeicher in mm je Zone "},
    {"Name des SIFstatfiles fuer ", "Interflowspeicher in mm je Zone "},
    {"Name des SDstatfiles fuer ", "Saettigungsdefizit in mm je Zone  "},
};

// Adds one cell to a weighted sum: n counts cells, sx sums weight times value and RelCellSum sums
// the weights, so the mean is sx / RelCellSum and not sx / n. Values 10 and 4 with weights 1 and
// 0.5 give n = 2, sx = 12, RelCellSum = 1.5 and a mean of 8.
void AddTo(ZoneRecord& z, double w, double value) {
    z.n += 1;
    z.sx += w * value;
    z.RelCellSum += w;
}

// Clears the three sums alone. The zone code and the area share in zonenwert and rel are set once
// by ComputeZoneAreas and must outlast every step.
void ClearSums(std::vector<ZoneRecord>& zones) {
    for (ZoneRecord& z : zones) z.n = z.sx = z.RelCellSum = 0;
}

// Brings a class of the flow-time queue into the record form the other zone sums have, so that
// ZoneLoop can pass them on together. The zone code and area share are not filled in.
ZoneRecord AsRecord(const QueueSums& s) {
    ZoneRecord z;
    z.n = s.n;
    z.sx = s.sx;
    z.RelCellSum = s.RelCellSum;
    return z;
}

// modell.log, opened for appending; a log that cannot be opened ends the
// run with 61.
CFile OpenModelLog(std::ostream& out) {
    CFile log = CFile::Open("modell.log", "a");
    if (!log) {
        // The message goes to the run's output, since the log itself is what failed.
        out << "error opening log file modell.log\n";
        RaiseError(61);
    }
    return log;
}

}  // namespace

// A fault raised by RaiseHeaderStatus keeps Construct from running on a control file whose header
// was not read properly. Both run inside GuardConstructor, which is given the status to report
// through.
bodenmodellklasse::bodenmodellklasse(int& status, std::ostream& stream, const SubmodelSettings& s)
    : teilmodellklasse(stream, s) {
    GuardConstructor(status, [&] {
        RaiseHeaderStatus();
        Construct();
    });
}

bodenmodellklasse::~bodenmodellklasse() {
    // What a failed run did not release: the memory only, the grid table
    // may be gone already.
    for (OutputGrid& g : grids)
        if (g.data != nullptr) free_matrix(g.data, 1, nrows, 1, ncols);
    // The bounds must be those of the allocation in CreateStatistics, so zoneCount may not change
    // while runoff is held. ReleaseAll sets the pointer to null, which keeps this from freeing it
    // a second time.
    if (runoff != nullptr) free_matrix(runoff, 0, 1, 0, zoneCount + 1);
}

void bodenmodellklasse::Construct() {
    // Without a zone set the base part has read nothing: the module is off.
    if (gridinfo == nullptr || flowControl == 0) return;
    msg() << "file bodenmod, compiled at " << __DATE__ << ", " << __TIME__ << "\n";
    // One soil layer unless the multilayer table has entries. Entry 0 tells by its code whether
    // there are any, entry 1 gives the count, and a count below 1 is raised to 1 so that
    // LookUpInputGrids looks for at least one root depth grid.
    layerCount = 1;
    if (multilayerTable != nullptr && multilayerTable[0].code >= 1)
        layerCount = std::max(1, static_cast<int>(multilayerTable[1].layerCount));
    // The order of these calls is fixed by what they leave behind. The zone order comes before the
    // areas, which fill cellZone for every later ForZoneCells. The parameter rows supply SDini,
    // SUZini and StateReadCode to the state grids, and the zone means need those grids as well as
    // the parameters. The reads from the control file must also follow the order of its lines.
    ReadGridAndTableLines();
    DetermineZoneOrder();
    ComputeZoneAreas();
    LookUpInputGrids();
    CheckCells();
    SetUpFlowTimes();
    CreateStatistics();
    ReadParameterRows();
    CreateStateGrids();
    ConvertConductivity();
    InitialZoneMeans();
    MarkGlacierZones();
    InitLakeModel("[lake_model]");
    // Comes last, since the arrays of the zone set, the state grids and the zone means must exist
    // before stored values can take their place.
    if (StateReadCode != 0) ReadStorageContent();
}

// --- the section ---------------------------------------------------------------------

void bodenmodellklasse::ReadGridAndTableLines() {
    std::FILE* f = controlStream;
    std::string rest;
    ReadValue(f, "%d", &Methode, "Methode fuer ", rest);
    // This flag decides whether recharge is summed per zone and whether the QBB table exists. It
    // is also passed to the cell and the zone arithmetic.
    deepStorage = Methode == static_cast<int>(Method::deepStorage);
    struct GridLine {
        GridSlot slot;
        const char* nameLabel;
        const char* codeLabel;
    };
    // The lines are read one after the other from the open control file, two per grid (name, then
    // write code), so this array gives their order in the section. It does not follow the slot
    // numbers, which is why each entry names its slot.
    const GridLine lines[] = {
        {gSD, "Name des Saettigungsdefizit-Grids fuer ", "Writegrid Saettigungsdefizit in "},
        {gSUZ, "Name des SUZ-Grids fuer ", "Writegrid Drainage in "},
        {gSIF, "Name des SIF-Grids fuer ", "Writegrid Drainage in "},
        {gSBia, "Name des SBia-Grids fuer ", "Writegrid SBia-Grid in "},
        {gnFKia, "Name des nFKia-Grids fuer ", "Writegrid nFKia-Grid in "},
        {gSSP, "Name des SSP-Grids fuer ", "Writegrid SSP-Grid in "},
        {gDirectflow, "Name des QD-Grids fuer ", "Writegrid QD-Grid in "},
        {gInterflow, "Name des QI-Grids fuer ", "Writegrid QI-Grid in "},
    };
    for (const GridLine& l : lines) {
        ReadValue(f, "%s", &grids[l.slot].fileName, l.nameLabel, rest);
        ReadValue(f, "%d", &grids[l.slot].writeCode, l.codeLabel, rest);
    }
    ReadValue(f, "%s", &grids[gPeakflow].fileName, "Name des Peakflow-Grids fuer ", rest);
    // The peak flow grid has a name line but no code line, so its write code is fixed here.
    // RunTimeStep leaves this grid out of its updates; FreeMemory hands it over once at the end of
    // the run.
    grids[gPeakflow].writeCode = 3;
    // The storage of the step before is internal: it has no lines in the control file and gets a
    // fixed name and write code 0.
    grids[gSBold].fileName = "$$sbold_grid$$";
    grids[gSBold].writeCode = 0;
    for (int t = 0; t < kTableSlots; ++t)
        ReadTwoValues(f, "%s%d", &tables[t].fileName, &tables[t].code, kTables[t].label, rest);
}

// --- the soil zone set -------------------------------------------------------------------

template <class Body>
void bodenmodellklasse::ForSoilGridCells(Body body) const {
    // Goes row by row, west to east, over the cells of the row ranges that carry a soil zone
    // value. It tests the zone grid itself, so it works before cellZone exists, and the first two
    // set-up steps for the zones use it for that reason.
    for (int r = 1; r <= nrows; ++r) {
        const RowRange range = GridRowRange(*this, r);
        for (int c = range.first; c <= range.last; ++c) {
            const float v = soilZones[r][c];
            if (v != nodata_value) body(r, c, v);
        }
    }
}

// Visits the computed cells with their zone position k from 1 to zoneCount. It relies on cellZone,
// so it may be used only after ComputeZoneAreas has filled it. The order, row by row and west to
// east, is part of the contract: FindZoneStretches joins neighbouring cells by it.
template <class Body>
void bodenmodellklasse::ForZoneCells(Body body) const {
    for (int r = 1; r <= nrows; ++r) {
        const RowRange range = GridRowRange(*this, r);
        for (int c = range.first; c <= range.last; ++c) {
            const int k = cellZone[Cell(r, c)];
            if (k != 0) body(r, c, k);
        }
    }
}

// Ends the run with `code` after writing the message to the output and to modell.log. The inner
// block ends the log object's life before the error is raised. When the log cannot be opened,
// OpenModelLog raises 61 and the caller's code is not reached.
void bodenmodellklasse::RaiseLogged(const std::string& message, int code) {
    std::ostream& out = msg();
    out << message;
    {
        CFile log = OpenModelLog(out);
        std::fputs((controlFile + ": " + objectName + ": " + message).c_str(), log);
    }
    RaiseError(code);
}

// Replaces the object's zone set by that of the soil zone grid. The pointers and counts are
// emptied first and set again at the very end, so an error on the way leaves no half-built set
// behind.
void bodenmodellklasse::DetermineZoneOrder() {
    const int p = RequireGrid("zonegrid_soilmodel");
    soilZones = gridinfo[p].data;
    soilZoneFile = gridinfo[p].fileName;
    zoneGrid = soilZones;
    zoneTable = nullptr;
    zoneIndex = nullptr;
    zoneCount = 0;
    maxZoneCode = 0;
    std::ostream& out = msg();
    out << "Reihenfolge der Zonen aus " << soilZoneFile << " fuer " << objectName
        << " wird ermittelt\n";

    // Position 0 stands for the whole area and not for a zone. Its area is entered by
    // ComputeZoneAreas; the zones start at position 1, which lets 0 in the index mean "no such
    // zone".
    std::vector<ZoneRecord> table(1);
    table[0].zonenwert = 1;
    table[0].rel = 1;
    std::vector<int> index(static_cast<std::size_t>(kMaxSoilZoneCode) + 1, 0);
    int count = 0;
    int largest = 0;
    ForSoilGridCells([&](int, int, float v) {
        int code = 0;
        if (!SoilZoneCodeOf(v, code))
            RaiseLogged("Falscher Zonenwert in " + soilZoneFile +
                            "!\n Zonen muessen zwischen 0 und " + std::to_string(kMaxSoilZoneCode) +
                            " liegen!\n",
                        3);
        // A non-zero entry means the code has been met before, so each code enters the table once.
        if (index[std::size_t(code)] != 0) return;
        // Tested before the new zone is counted, so exactly kMaxSoilZoneCodes different codes are
        // still accepted and the next one ends the run with 4.
        if (count == kMaxSoilZoneCodes)
            RaiseLogged("Zu viele Zonen in " + soilZoneFile + ", es duerfen maximal " +
                            std::to_string(kMaxSoilZoneCodes) + " sein!\n",
                        4);
        ++count;
        largest = std::max(largest, code);
        // A provisional number in order of appearance, needed only to recognise the code again.
        // The final position is written after the sort.
        index[std::size_t(code)] = count;
        ZoneRecord z;
        z.zonenwert = v;
        table.push_back(z);
    });
    // Ascending codes; the codes are distinct, so the order is unique.
    std::sort(table.begin() + 1, table.end(),
              [](const ZoneRecord& a, const ZoneRecord& b) { return a.zonenwert < b.zonenwert; });
    // Renumbers the zones after the sort. Codes met in the order 7, 3, 12 are sorted to 3, 7, 12,
    // so index[3] = 1, index[7] = 2 and index[12] = 3. The table keeps the cell value, so its code
    // is worked out again by the same rule as above.
    for (int k = 1; k <= count; ++k) {
        int code = 0;
        SoilZoneCodeOf(static_cast<float>(table[std::size_t(k)].zonenwert), code);
        index[std::size_t(code)] = k;
    }
    soilZoneTable = std::move(table);
    // Cut to the codes 0 to the largest one met. A largest code of 12 leaves 13 entries, so a
    // lookup must test its code against maxZoneCode first, as ReadCodeRow does.
    soilZoneIndex.assign(index.begin(), index.begin() + largest + 1);
    // Taken only after the vectors have reached their final size, because these pointers go
    // straight into their storage. Later code may change records in place but must not add or
    // remove any.
    zoneTable = soilZoneTable.data();
    zoneIndex = soilZoneIndex.data();
    zoneCount = count;
    maxZoneCode = largest;
}

// Fills cellZone, the cell-to-zone map the rest of the model works by, turns the weights into area
// shares, and gives every per-zone array its size. It needs the table and index left by
// DetermineZoneOrder.
void bodenmodellklasse::ComputeZoneAreas() {
    // The model computes the cells of the row ranges that carry a soil
    // zone; the areas count the same cells.
    cellZone.assign(static_cast<std::size_t>(nrows + 1) * static_cast<std::size_t>(ncols + 1), 0);
    // cellZone starts at 0 for all cells, so cells outside the row ranges or without a soil zone
    // keep 0 and are passed over from here on.
    ForSoilGridCells([&](int r, int c, float v) {
        int code = 0;
        if (!SoilZoneCodeOf(v, code)) return;
        const int k = ZonePosition(code);
        if (k == 0) return;
        cellZone[Cell(r, c)] = k;
        ZoneRecord& z = soilZoneTable[std::size_t(k)];
        const float w = Weight(r, c);
        // The fields are used differently here than in AddTo: sx counts the cells, while n and
        // RelCellSum both hold the sum of the weights. The shares below are therefore taken from
        // n.
        z.sx += 1;
        z.n += w;
        z.RelCellSum += w;
    });
    float total = 0;
    for (int k = 1; k <= zoneCount; ++k)
        total += static_cast<float>(soilZoneTable[std::size_t(k)].n);
    // Must stand before the shares are formed, since each of them divides by the total weight.
    if (zoneCount == 0 || total == 0) {
        msg() << "Alle Zellen im Zonengrid " << soilZoneFile << " sind NODATA!\n";
        RaiseError(7);
    }
    for (int k = 1; k <= zoneCount; ++k) {
        ZoneRecord& z = soilZoneTable[std::size_t(k)];
        // A zone without weight has no mean deficit and no interflow.
        if (z.RelCellSum == 0) {
            msg() << "the cells of zone " << z.zonenwert << " in the soil zone grid "
                  << soilZoneFile
                  << " have a total weight (RelCellArea) of 0: no mean can be formed!\n";
            RaiseError(7);
        }
        z.rel = z.n / total;
    }
    // The whole area in millions of squared length units: a total weight of 500 with a cell size
    // of 100 gives 100 * (500 * 100) / 1000000 = 5.
    soilZoneTable[0].rel = cellsize * (total * cellsize) / 1000000.0;
    if (zoneCount > kMaxSoilZones) {
        msg() << "Zu viele Teilgebiete (" << zoneCount << ") im Zonengrid im " << objectName
              << " (max. " << kMaxSoilZones << "). Ende!\n";
        RaiseError(4);
    }
    // The step's sum records start from a blank record with just the code and the area share, so
    // the cell counts and weights gathered above do not leak into the first sums.
    ZoneRecord blank;
    zoneSD.assign(soilZoneTable.size(), blank);
    for (std::size_t k = 0; k < soilZoneTable.size(); ++k) {
        zoneSD[k].zonenwert = soilZoneTable[k].zonenwert;
        zoneSD[k].rel = soilZoneTable[k].rel;
    }
    zoneQI = zoneQBB = zoneQV = zoneSD;

    // One entry more than there are zones, so that every array is indexed directly by the zone
    // position and entry 0 stays out of the zone loops.
    const std::size_t n = static_cast<std::size_t>(zoneCount) + 1;
    for (std::vector<float>& p : parameters) p.assign(n, 0.0f);
    subbasinCodes.assign(n, 0.0);
    TImean.assign(n, 0.0);
    for (std::vector<float>* v : {&QB0, &SDmean, &QB, &maxzeit, &QD, &QI, &QDd, &QV, &QBBin})
        v->assign(n, 0.0f);
    zoneFZT.assign(n, FlowTimeQueue{});
    FindZoneStretches();
}

// Cuts each zone into runs of neighbouring cells within a row, so that the sums of a zone can be
// formed without a pass over the whole grid. A zone with columns 2, 3, 4 and 7 in row 4 gets the
// stretches (4, 2, 4) and (4, 7, 7).
void bodenmodellklasse::FindZoneStretches() {
    zoneStretches.assign(static_cast<std::size_t>(zoneCount) + 1, {});
    ForZoneCells([&](int r, int c, int k) {
        std::vector<ZoneStretch>& z = zoneStretches[std::size_t(k)];
        // A cell extends the last stretch only if it directly follows it in the same row. This is
        // enough because ForZoneCells delivers the cells of a row from west to east.
        if (!z.empty() && z.back().row == r && z.back().last == c - 1)
            z.back().last = c;
        else
            z.push_back(ZoneStretch{r, c, c});
    });
    // Cells per zone, counted from the stretches, as the measure of work for ordering the tasks.
    std::vector<int64_t> cells(zoneStretches.size(), 0);
    for (std::size_t k = 1; k < zoneStretches.size(); ++k)
        for (const ZoneStretch& s : zoneStretches[k]) cells[k] += s.last - s.first + 1;
    // Rough relative costs of the parts per cell: the records (four grids)
    // and the queue (two grids and the class) took about the same time on a
    // basin of a million cells; a table reads one grid.
    constexpr int costs[kZoneSumParts] = {2, 2, 1, 1, 1};
    // Large tasks go first so that a big zone does not start last and keep the other threads
    // waiting. The order affects the run time alone: each task writes sums no other task touches.
    zoneSumOrder = LongestTasksFirst(cells, {std::begin(costs), std::end(costs)});
    zonesBySize = LongestTasksFirst(cells, {1});
}

// The pointers lead to the data of the grid table and are not copies. What this model writes
// through them, such as converted conductivities, flow-time classes, soil storage or the water
// input, is seen by every other object using the same grid.
void bodenmodellklasse::LookUpInputGrids() {
    conductivity = gridinfo[RequireGrid("hydraulic_conductivity")].data;
    topographicIndex = gridinfo[RequireGrid("topographic_faktor")].data;
    soilStorage = gridinfo[RequireGrid("soil_storage")].data;
    availableMoisture = gridinfo[RequireGrid("available_soil_moisture")].data;
    rootDepths.clear();
    for (int k = 1; k <= layerCount; ++k)
        rootDepths.push_back(gridinfo[RequireGrid(LayerGridName("root_depth", k))].data);
    // Under permafrost the snow model hands the root depth of layer 1
    // within the thawed ground in a grid of its own.
    const int thawed = FindGrid("effective_root_depth1");
    // Replaces the pointer of layer 1 alone. Deeper layers keep their own grids, and RootDepthOf
    // still combines all of them.
    if (thawed != 0) rootDepths[0] = gridinfo[thawed].data;
    soilTypes = gridinfo[RequireGrid("soil_types")].data;
    waterInput =
        gridinfo[RequireGridOf3("throughfall0", "snowcover_outflow", "precipitation")].data;
    // Optional grids are looked up with FindGrid, where position 0 means the grid is absent. The
    // pointer is then null and CellInputOf uses 0 for the solid snow.
    const int snow = FindGrid("snowstorage_solid");
    snowSolid = snow != 0 ? gridinfo[snow].data : nullptr;
    const int flow = FindGrid("flow_times");
    flowTimes = flow != 0 ? gridinfo[flow].data : nullptr;
    flowTimeFile = flow != 0 ? gridinfo[flow].fileName : std::string();
}

// Counts and warns but changes nothing, so a run with such cells goes on. It needs cellZone and
// the capacity grid looked up just before.
void bodenmodellklasse::CheckCells() {
    // Cells of the model basin that the soil zone grid leaves out, and
    // soil zone cells outside the rows the model computes: neither is
    // computed, their state is nodata.
    float** basin = gridinfo[1].data;
    long withoutZone = 0;
    long outside = 0;
    long noCapacity = 0;
    for (int r = 1; r <= nrows; ++r) {
        const RowRange range = GridRowRange(*this, r);
        for (int c = 1; c <= ncols; ++c) {
            const bool inRange = c >= range.first && c <= range.last;
            const bool soil = soilZones[r][c] != nodata_value;
            // Outside the row range cellZone is 0 in any case, so a soil zone value is the one
            // thing worth counting there.
            if (!inRange) {
                if (soil) ++outside;
                continue;
            }
            const int k = cellZone[Cell(r, c)];
            if (k == 0 && basin != nullptr && basin[r][c] > nodata_value) ++withoutZone;
            // Written as "not above 0" so that a value that is no number is counted too.
            if (k != 0 && !(availableMoisture[r][c] > 0)) ++noCapacity;
        }
    }
    std::ostream& out = msg();
    if (withoutZone > 0)
        out << "WARNING --> " << withoutZone << " cells of the model basin have no zone in "
            << soilZoneFile << ": " << objectName << " does not compute them (nodata state)\n";
    if (outside > 0)
        out << "WARNING --> " << outside << " cells of " << soilZoneFile
            << " lie outside the rows of the model basin: " << objectName
            << " does not compute them\n";
    if (noCapacity > 0)
        out << "WARNING --> " << noCapacity
            << " cells have no usable field capacity (available_soil_moisture 0 or less): "
            << objectName << " treats their root zone as always full\n";
}

// --- flow times ---------------------------------------------------------------------

void bodenmodellklasse::SetUpFlowTimes() {
    // Works in two passes. The first turns the flow times into classes of whole steps and finds
    // the longest class of each zone, which sets the length of its queue. The second adds the
    // weight of every cell to its class, from which the share of each class follows.
    std::ostream& out = msg();
    const float dt = timeStep;
    if (flowTimes == nullptr) out << kNoFlowTimes;
    out << "looking for longest flow travel time\n";
    std::fill(maxzeit.begin(), maxzeit.end(), 0.0f);
    long withoutTime = 0;
    ForZoneCells([&](int r, int c, int k) {
        if (flowTimes == nullptr) {
            maxzeit[std::size_t(k)] = 1;
            return;
        }
        const double cls = FlowTimeClassOf(flowTimes[r][c], dt);
        // The class overwrites the flow time in the grid, and SumZonePart later reads it as a
        // class. The conversion must therefore run once only; a second run would take the classes
        // for times.
        flowTimes[r][c] = static_cast<float>(cls);
        // A cell without a flow time (nodata, 0 s or less) gives its
        // direct runoff to the outlet in the step it forms.
        if (!(cls >= 1)) ++withoutTime;
        // Cells without a usable time count as class 1. Since every zone has at least one cell,
        // each longest class is at least 1 and no queue is left without a class.
        const float used = cls >= 1 ? static_cast<float>(cls) : 1.0f;
        if (used > maxzeit[std::size_t(k)]) maxzeit[std::size_t(k)] = used;
    });
    if (withoutTime > 0)
        out << "WARNING --> " << withoutTime << " cells of " << flowTimeFile
            << " give no flow time of at least one step (nodata, 0 or less): their direct runoff "
               "reaches the outlet in the step it forms\n";
    // The queues can be sized only now, when the longest class of every zone is known.
    for (int k = 1; k <= zoneCount; ++k)
        zoneFZT[std::size_t(k)].Reset(static_cast<int>(maxzeit[std::size_t(k)]));

    if (flowTimes == nullptr) {
        // Without a grid the whole share lies in class 1. The queues keep the state Reset gave
        // them, and a log that cannot be opened is passed over here, while the branch with a grid
        // ends the run with 5.
        for (int k = 1; k <= zoneCount; ++k) zoneFZT[std::size_t(k)].Share(1) = 1;
        CFile log = CFile::Open("modell.log", "a");
        if (log)
            std::fputs("Fliesszeitverteilung wird nicht berechnet (kein FZT-Grid eingelesen)\n",
                       log);
        return;
    }

    for (int r = 1; r <= nrows; ++r) {
        out << ".";
        const RowRange range = GridRowRange(*this, r);
        for (int c = range.first; c <= range.last; ++c) {
            const int k = cellZone[Cell(r, c)];
            if (k == 0) continue;
            FlowTimeQueue& q = zoneFZT[std::size_t(k)];
            // The weights are added up in the queue's own sums, which serve twice: first for the
            // shares below, then as the starting content of the queue.
            QueueSums& s = q.At(FlowTimeQueueClass(flowTimes[r][c], q.MaxClass()));
            const float w = Weight(r, c);
            s.n += w;
            s.RelCellSum += w;
        }
    }
    out << "\n";
    CFile log = CFile::Open("modell.log", "a");
    if (!log) {
        out << "logdatei laesst sich nicht oeffnen\n";
        RaiseError(5);
    }
    std::fputs("Fliesszeitverteilung:\n", log);
    for (int k = 1; k <= zoneCount; ++k) {
        FlowTimeQueue& q = zoneFZT[std::size_t(k)];
        const int mz = q.MaxClass();
        const double code = soilZoneTable[std::size_t(k)].zonenwert;
        std::fprintf(log, "TG\t%4d\t(%3d\tZonen):", static_cast<int>(code),
                     static_cast<int>(maxzeit[std::size_t(k)]));
        float sum = 0;
        for (int c = 1; c <= mz; ++c) sum += static_cast<float>(q.At(c).n);
        // Guards the division by the zone's total weight that forms the shares.
        if (maxzeit[std::size_t(k)] <= 0 || sum == 0) {
            out << "Alle Zellen im Fliesszeitgrid " << flowTimeFile << ", Gebiet " << code
                << " sind NODATA!\n";
            RaiseError(6);
        }
        for (int c = 1; c <= mz; ++c) {
            // Weights of 30, 50 and 20 in three classes give the shares 0.3, 0.5 and 0.2.
            q.Share(c) = q.At(c).n / sum;
            std::fprintf(log, "\t%5.3f", q.Share(c));
            // The first class must carry weight. A zone whose cells all need more than one step
            // ends the run with 61.
            if (c == 1 && q.Share(1) <= 0) {
                out << "Error in flow-travel-time grid: the first time zone of subbasin " << k
                    << " has no cells!\n";
                RaiseError(61);
            }
        }
        std::fputs("\n", log);
    }
    if (!log.Close()) {
        out << "logdatei laesst sich nicht oeffnen\n";
        RaiseError(5);
    }
    // Each class holds the weight of every class from it to the last, as
    // if the cells had given no direct runoff in the steps before the run.
    for (int k = 1; k <= zoneCount; ++k) {
        FlowTimeQueue& q = zoneFZT[std::size_t(k)];
        // Runs from the last class down, so each class has its own tail before it is added to the
        // next lower one: weights 30, 50, 20 become 100, 70, 20. It must follow the calculation of
        // the shares, which need the weights of the single classes.
        for (int c = q.MaxClass(); c >= 2; --c) {
            q.At(c - 1).n += q.At(c).n;
            q.At(c - 1).RelCellSum += q.At(c).RelCellSum;
        }
    }
}

// --- statistics, parameters -------------------------------------------------------------

void bodenmodellklasse::CreateStatistics() {
    for (int t = 0; t < kTableSlots; ++t) {
        // The QBB table exists only with deep storage. Its pointer stays null otherwise, which
        // WriteStatistics and ReleaseAll test for.
        if (t == tQBB && !deepStorage) continue;
        int status = 0;
        tables[t].table = std::make_unique<zonalstatistic>(
            status, msg(), relCellArea, nrows, ncols, zoneTable, zoneCount, tables[t].code, 5,
            tables[t].fileName, defaultOutputDirectory, outputListCount, outputList.data());
        if (status != 0) RaiseError(status);
        tables[t].table->WriteHeader(kTables[t].description, objectName, statisticDescriptors,
                                     statisticDescriptorCount);
    }
    // Only row 0 holds values, at the zone positions 1 to zoneCount. The same bounds must be used
    // wherever the array is freed.
    runoff = matrix(0, 1, 0, zoneCount + 1);
}

void bodenmodellklasse::RowError(const std::string& what) {
    msg() << "\n-----------------error------------\n" << what << kRowHelp;
    RaiseError(10);
}

// Reads the codes that have a column of their own in the parameter rows. The row ends with the
// largest code of the zone set, not with the line: fscanf skips line ends, so a row lacking that
// code would run on into the parameter values.
void bodenmodellklasse::ReadCodeRow(SubbasinColumns& columns) {
    std::FILE* f = controlStream;
    int last = 0;
    while (true) {
        int code = 0;
        if (std::fscanf(f, "%d", &code) != 1)
            RowError("error reading code[" + std::to_string(last) + "] for " + objectName);
        // The range is tested before the lookup because the index has entries only up to
        // maxZoneCode. Position 0 means that no zone has this code.
        const int k = code > 0 && code <= maxZoneCode ? ZonePosition(code) : 0;
        if (k == 0)
            RowError("error! there is no code " + std::to_string(code) + " (from " + controlFile +
                     ") for a subbasin in " + objectName);
        columns.Add(k);
        last = code;
        if (code == maxZoneCode) break;
    }
    std::string rest;
    ReadRestOfLine(f, rest);
}

// Each row holds one value per listed zone, read in ascending zone order; a zone that is not
// listed takes the value of the zone before it. With zones 1, 3, 8 and 14, listed codes 1 and 14
// and the row "0.4 0.1", the zones 1, 3 and 8 get 0.4 and zone 14 gets 0.1.
void bodenmodellklasse::ReadParameterRows() {
    std::FILE* f = controlStream;
    SubbasinColumns columns(zoneCount);
    ReadCodeRow(columns);
    std::string rest;
    for (int i = 0; i < kSoilParameterCount; ++i) {
        const SoilParameter p = static_cast<SoilParameter>(i);
        std::vector<float>& row = parameters[i];
        for (int k = 1; k <= zoneCount; ++k) {
            const int code = static_cast<int>(soilZoneTable[std::size_t(k)].zonenwert);
            if (columns.Mark(k) != ColumnMark::listed) {
                // The copied value has already been through ConvertSoilParameter, so it must not
                // be converted again.
                row[std::size_t(k)] = row[std::size_t(k - 1)];
                continue;
            }
            float value = 0;
            if (std::fscanf(f, "%f", &value) != 1)
                RowError(std::string("error reading ") + SoilParameterName(p) + "[" +
                         std::to_string(code) + "] for " + objectName);
            // The zone means divide by m, so 0 is refused as well as negative values. The negated
            // test also catches a value that is no number.
            if (p == SoilParameter::m && !(value > 0)) {
                msg() << "recession parameter m for subbasin " << code << " is negative! (" << value
                      << ")\n";
                RaiseError(1);
            }
            // Tkorr scales the baseflow constant, which is infinite or no
            // number for a factor of 0 or less.
            if (p == SoilParameter::Tkorr && !(value > 0)) {
                msg() << "transmissivity scaling Tkorr for subbasin " << code
                      << " is not above 0! (" << value << ")\n";
                RaiseError(1);
            }
            row[std::size_t(k)] = ConvertSoilParameter(p, value, timeStep);
        }
        // Drops whatever follows the last value, such as a remark, so that the next row starts on
        // a new line.
        ReadRestOfLine(f, rest);
    }
    for (int k = 1; k <= zoneCount; ++k)
        subbasinCodes[std::size_t(k)] = soilZoneTable[std::size_t(k)].zonenwert;
    // The delayed baseflow of the zones starts from its initial parameter. ZoneLoop replaces it
    // step by step, while the parameter row stays as read.
    QBB = Parameter(SoilParameter::QBBini);
    // Code 1 makes CreateStateGrids read the state grids from their files; any code other than 0
    // makes Construct read the storage content file at the end.
    ReadValue(f, "%d", &StateReadCode, "read control parameter for storage grids for ", rest);
    ReadValue(f, "%s", &storageContentFile, "name of the storage content file ", rest);
    if (!controlStream.Close()) {
        msg() << "Steuerdatei " << controlFile << " laesst sich nicht schliessen\n";
        RaiseError(11);
    }
}

// --- grids ----------------------------------------------------------------------------

int bodenmodellklasse::FreePosition() {
    // Position 0 means the grid table is full. Nothing here marks the position as taken, so the
    // caller registers its grid before it asks for the next position.
    const int p = FirstFreeGridPosition(gridinfo);
    if (p == 0) {
        msg() << "kein freies Grid mehr, gridmaxanzahl hoeher als " << gridmaxanzahl
              << " setzen!\n";
        RaiseError(12);
    }
    return p;
}

// Creates the grids this model owns and enters them in the grid table. The six state grids are
// read or given starting values, the old soil storage is a copy of the current one, and the flow
// grids start at 0.
void bodenmodellklasse::CreateStateGrids() {
    const std::vector<float>& SDini = Parameter(SoilParameter::SDini);
    const std::vector<float>& SUZini = Parameter(SoilParameter::SUZini);
    const float nd = nodata_value;
    // Starting value of a cell for a run without stored state. The deficit is the zone's SDini
    // times the cell's usable capacity: 0.5 on a capacity of 120 gives 60, and a capacity of -9999
    // counts as 0, so the deficit cannot turn negative.
    auto fresh = [&](GridSlot slot, int r, int c, int k) -> float {
        if (k == 0) return nd;
        switch (slot) {
            case gSD:
                // A cell without usable capacity has no deficit of its own.
                return SDini[std::size_t(k)] * std::max(availableMoisture[r][c], 0.0f);
            case gSIF:
                return SUZini[std::size_t(k)];
            case gSBia:
                return 1.0f;
            default:
                return 0.0f;
        }
    };
    for (GridSlot slot : {gSD, gSUZ, gSIF, gSBia, gnFKia, gSSP}) {
        OutputGrid& g = grids[slot];
        const int p = FreePosition();
        if (StateReadCode == 1) {
            // A grid from a file may hold values where this run has no zone. They are set to
            // nodata afterwards, so a read grid and a fresh one cover the same cells.
            ReadGrid(g.fileName, g.data, 1, true, true);
            for (int r = 1; r <= nrows; ++r)
                for (int c = 1; c <= ncols; ++c)
                    if (cellZone[Cell(r, c)] == 0) g.data[r][c] = nd;
        } else {
            g.data = matrix(1, nrows, 1, ncols);
            for (int r = 1; r <= nrows; ++r)
                for (int c = 1; c <= ncols; ++c)
                    g.data[r][c] = fresh(slot, r, c, cellZone[Cell(r, c)]);
        }
        RegisterGrid(p, g.fileName, g.data, nullptr, 0, kGridNames[slot], g.writeCode);
        g.position = p;
    }
    if (StateReadCode == 1) {
        // The deficits as read: the next infiltration step sees them when
        // the storage content file carries the zone means of the end state.
        float** sd = grids[gSD].data;
        // A copy is needed because InitialZoneMeans soon replaces the deficit of every zone cell
        // by one derived from the zone mean.
        readDeficits.assign(cellZone.size(), nd);
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c) readDeficits[Cell(r, c)] = sd[r][c];
    }
    {
        OutputGrid& g = grids[gSBold];
        const int p = FreePosition();
        // Copied for all cells, also those without a zone, so that the first step finds the
        // starting storage as the storage of the step before.
        g.data = matrix(1, nrows, 1, ncols);
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c) g.data[r][c] = soilStorage[r][c];
        RegisterGrid(p, g.fileName, g.data, nullptr, 0, kGridNames[gSBold], g.writeCode);
        g.position = p;
    }
    for (GridSlot slot : {gDirectflow, gInterflow, gPeakflow}) {
        OutputGrid& g = grids[slot];
        const int p = FreePosition();
        g.data = matrix(1, nrows, 1, ncols);
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c) g.data[r][c] = cellZone[Cell(r, c)] != 0 ? 0.0f : nd;
        RegisterGrid(p, g.fileName, g.data, nullptr, 0, kGridNames[slot], g.writeCode);
        g.position = p;
    }
    for (const OutputGrid& g : grids) RequireVegetationPeriodGrids(g.position);
    // These pointers are what GetRootZoneGrids hands to other objects. They can be set only after
    // the grids exist, and ReleaseAll clears them together with the grids.
    rootZoneGrids.soilStorageOld = grids[gSBold].data;
    rootZoneGrids.saturatedSoilPartition = grids[gSSP].data;
    rootZoneGrids.inactiveFieldCapacity = grids[gnFKia].data;
    rootZoneGrids.inactiveSoilMoisture = grids[gSBia].data;
    // Work values of a step, indexed like cellZone. CellLoop writes them and SumZonePart reads
    // them, which keeps the parallel cell pass free of shared sums.
    cellPercolation.assign(cellZone.size(), 0.0f);
    cellRecharge.assign(cellZone.size(), 0.0f);
    cellDeficit.assign(cellZone.size(), 0.0f);
}

// Scales the conductivity to the length of a step, in place, so it may run only once. A time step
// of 60 gives the factor 3600000, and 0.000001 becomes 3.6. Cells of a row range without a zone
// get nodata; cells outside the ranges are not touched.
void bodenmodellklasse::ConvertConductivity() {
    const double factor = static_cast<double>(timeStep) * 60000.0;
    for (int r = 1; r <= nrows; ++r) {
        const RowRange range = GridRowRange(*this, r);
        for (int c = range.first; c <= range.last; ++c)
            conductivity[r][c] = cellZone[Cell(r, c)] != 0
                                     ? static_cast<float>(conductivity[r][c] * factor)
                                     : nodata_value;
    }
}

// Works in three passes over the cells, each needing a zone result of the one before: the mean
// topographic index, then the mean deficit, then the cell deficits and the first runoff.
void bodenmodellklasse::InitialZoneMeans() {
    const std::vector<float>& m = Parameter(SoilParameter::m);
    const std::vector<float>& Tkorr = Parameter(SoilParameter::Tkorr);
    const std::vector<float>& kQI = Parameter(SoilParameter::k_ELS_QI);
    std::vector<ZoneRecord> sums(soilZoneTable.size());
    ForZoneCells([&](int r, int c, int k) {
        AddTo(sums[std::size_t(k)], Weight(r, c), topographicIndex[r][c]);
    });
    const double dt = timeStep;
    for (int k = 1; k <= zoneCount; ++k) {
        const ZoneRecord& z = sums[std::size_t(k)];
        TImean[std::size_t(k)] = z.RelCellSum > 0 ? z.sx / z.RelCellSum : -9999.0;
        // Equals dt * 6e7 * Tkorr * exp(-TImean). The logarithm needs a Tkorr above 0, which
        // ReadParameterRows enforces.
        QB0[std::size_t(k)] = static_cast<float>(
            std::exp(std::log(dt * 6e7 * Tkorr[std::size_t(k)]) - TImean[std::size_t(k)]));
    }
    ClearSums(sums);
    float** sd = grids[gSD].data;
    ForZoneCells([&](int r, int c, int k) {
        // From here on the grid holds the term (index - zone mean) * m instead of the index, and
        // CellInputOf passes it on as such. Its weighted mean over a zone is 0, so deficits formed
        // as SDmean minus this term average to SDmean. Index 9.5, mean 8 and m = 20 give 30.
        float& t = topographicIndex[r][c];
        t = (t - static_cast<float>(TImean[std::size_t(k)])) * m[std::size_t(k)];
        AddTo(sums[std::size_t(k)], Weight(r, c), sd[r][c]);
    });
    for (int k = 1; k <= zoneCount; ++k) {
        const std::size_t K = std::size_t(k);
        SDmean[K] = static_cast<float>(ZoneSumMean(sums[K]));
        // Baseflow falls exponentially with the mean deficit: a deficit of 0 gives QB0, and a
        // deficit equal to m gives QB0 / e, about 0.37 of it.
        QB[K] = static_cast<float>(QB0[K] * std::exp(-static_cast<double>(SDmean[K]) / m[K]));
    }
    ClearSums(zoneQI);
    float** sif = grids[gSIF].data;
    ForZoneCells([&](int r, int c, int k) {
        // Replaces the deficit summed in the pass before, so the two passes cannot be merged. With
        // a zone mean of 50 and a term of 30 the cell gets 20; nothing is cut off at 0 here.
        sd[r][c] = SDmean[std::size_t(k)] - topographicIndex[r][c];
        AddTo(zoneQI[std::size_t(k)], Weight(r, c), (1 - kQI[std::size_t(k)]) * sif[r][c]);
    });
    // The runoff before the first step: baseflow plus the mean interflow, where a cell gives the
    // part (1 - k) of its interflow storage.
    for (int k = 1; k <= zoneCount; ++k)
        runoff[0][k] = static_cast<float>(QB[std::size_t(k)] + ZoneSumMean(zoneQI[std::size_t(k)]));
}

// Without an "ice_firn" grid both iceFirn and glacierZone stay empty, and users of either test for
// that. Otherwise a single cell above nodata is enough to mark its whole zone.
void bodenmodellklasse::MarkGlacierZones() {
    const int p = FindGrid("ice_firn");
    if (p == 0) return;
    iceFirn = gridinfo[p].data;
    glacierZone.assign(static_cast<std::size_t>(zoneCount) + 1, 0);
    ForZoneCells([&](int r, int c, int k) {
        if (iceFirn[r][c] > nodata_value) glacierZone[std::size_t(k)] = 1;
    });
}

void bodenmodellklasse::InitLakeModel(const std::string& section) {
    std::ostream& out = msg();
    if (!LakeGridPresent(*this)) return;
    std::string rest;
    lakeSwitch = OpenLakeSection(*this, section, rest);
    if (lakeSwitch == 0) {
        // With the lake model switched off, the control stream is given up here and
        // CloseLakeSection is not called.
        controlStream.Reset();
        return;
    }
    ReadValue(controlStream, "%d", &lakeInitMethod, "initialization method for ", rest);
    CloseLakeSection(*this, section);
    float** codes = gridinfo[RequireGrid("lake_codes")].data;
    if (lakeInitMethod != 1 && lakeInitMethod != 2) {
        out << "\n\n=======================================\n"
            << "!!!! ERROR !!!! \n\n "
            << "Error in initialization method for " << section << "."
            << "\n"
            << "Allowed values are 1 (no change of grids) or 2 (adjust DEM, SLOPE, DRAIN)."
            << "\n"
            << "In either case, theta_soil will be set to saturation,\n"
            << "if the cell is marked as lake and POND is > 0. Also, the groudwater level\n"
            << "will be set to 0."
            << "\n\n=======================================\n"
            << "\n";
        RaiseError(211);
    }
    pondingTop = gridinfo[RequireGrid("ponding_storage_top")].data;
    maxPonding = gridinfo[RequireGrid("max_ponding_storage")].data;
    // Set last, after the ponding grids have been found. CellLoop relies on this: it adds to
    // pondingTop whenever lakeCodes is not null and the cell ponds.
    lakeCodes = codes;
    ConvertPonding();
}

void bodenmodellklasse::ConvertPonding() {
    // One pass over the cells the model computes: each cell whose maximum
    // ponding storage has a value turns from m into mm and, with method 2,
    // lowers the elevation of a lake cell by that depth; no other cell
    // changes.
    float** elevation = gridinfo[2].data;
    const bool lower = lakeInitMethod == 2 && elevation != nullptr;
    const float nd = nodata_value;
    ForZoneCells([&](int r, int c, int) {
        float& depth = maxPonding[r][c];
        if (depth == nd) return;
        // Done in place, so it may run only once. A depth of 1.5 becomes 1500, and with method 2 a
        // lake cell at elevation 400 drops to 398.5.
        depth = depth * 1000.0f;
        if (lower && lakeCodes[r][c] >= 0 && elevation[r][c] != nd)
            elevation[r][c] =
                static_cast<float>(elevation[r][c] + static_cast<double>(depth) / -1000.0);
    });
}

// --- operations for other objects -----------------------------------------------------------

const std::string* bodenmodellklasse::GetStorageFileName() {
    // Null tells the caller that the module is off. The string stays the property of this object.
    return flowControl != 0 ? &storageContentFile : nullptr;
}

// Handed out only for flow control 1, unlike the other operations here, which accept any value but
// 0. The array belongs to this object and is gone after ReleaseAll.
float** bodenmodellklasse::GetRunoffArray() { return flowControl == 1 ? runoff : nullptr; }

// A view made of pointers into this object's vectors, not a copy. It is empty while the module is
// off, and its glacier flags are null when no zone could be marked. ReleaseAll clears those flags
// but leaves the zone table and index.
ZoneSetView bodenmodellklasse::GetRunoffZoneSet() const {
    ZoneSetView v;
    if (flowControl == 0 || soilZoneTable.empty()) return v;
    v.zoneTable = soilZoneTable.data();
    v.zoneIndex = soilZoneIndex.data();
    v.zoneCount = zoneCount;
    v.maxZoneCode = maxZoneCode;
    v.glacierZone = glacierZone.empty() ? nullptr : glacierZone.data();
    return v;
}

RootZoneGrids bodenmodellklasse::GetRootZoneGrids() {
    return flowControl != 0 ? rootZoneGrids : RootZoneGrids{};
}

// Either pointer may be null, for a run without ice or without lakes. CellLoop uses this same
// answer, so both models leave out the same cells.
CoveredCellGrids bodenmodellklasse::GetCoveredCells() const {
    return flowControl != 0 ? CoveredCellGrids{iceFirn, lakeCodes} : CoveredCellGrids{};
}

void bodenmodellklasse::FlushStatistics() {
    if (flowControl == 0) return;
    for (int t : {tQD, tQI, tQB, tQg, tSB, tSUZ, tSIF, tSD})
        if (tables[t].table) tables[t].table->FlushBuffer();
}

void bodenmodellklasse::InitTracers(int& status, int count, TracerRecord* table,
                                    StatisticDescriptor* d, int n) {
    status = 0;
    GuardConstructor(status, [&] {
        teilmodellklasse::InitTracers(status, count, table, d, n);
        // Turns a status returned by the base part into a raised error, so that it takes the same
        // way through GuardConstructor as any other fault.
        if (status != 0) RaiseError(status);
    });
}

void bodenmodellklasse::FreeTracers() { teilmodellklasse::FreeTracers(); }

// --- the step -----------------------------------------------------------------------

SoilZoneParameters bodenmodellklasse::ZoneParameters(int k) const {
    // SDmean is the mean at the end of the step before, because CellLoop gathers these values
    // before ZoneLoop computes the new one.
    const std::size_t K = std::size_t(k);
    auto at = [&](SoilParameter p) { return parameters[static_cast<int>(p)][K]; };
    SoilZoneParameters z;
    z.SDmean = SDmean[K];
    z.m = at(SoilParameter::m);
    z.Kkorr = at(SoilParameter::Kkorr);
    z.SHmax = at(SoilParameter::SHmax);
    z.kElsQiFactor = at(SoilParameter::k_ELS_QI);
    z.alpha = at(SoilParameter::alpha);
    z.Pgrenz = at(SoilParameter::Pgrenz);
    z.Rrueck = at(SoilParameter::Rrueck);
    z.QDsnow = at(SoilParameter::QDsnow);
    z.deepStorage = deepStorage;
    return z;
}

float bodenmodellklasse::RootDepthOf(int r, int c) const {
    float g = rootDepths[0][r][c];
    // Combines the layers pairwise, carrying the result so far on to the next layer. Nodata is
    // passed along so that a layer without a value can be told from a depth.
    for (std::size_t l = 1; l < rootDepths.size(); ++l)
        g = DeeperRoot(g, rootDepths[l][r][c], nodata_value);
    return g;
}

const SoilTableEntry* bodenmodellklasse::SoilRecordOf(int r, int c) const {
    return SoilRecordAt(soilTable, soilTypes[r][c]);
}

SoilCellInput bodenmodellklasse::CellInputOf(int r, int c) const {
    const SoilTableEntry* soil = SoilRecordOf(r, c);
    SoilCellInput in;
    in.topographicTerm = topographicIndex[r][c];
    in.rootDepth = RootDepthOf(r, c);
    // A cell whose soil type has no record in the soil table counts as having no drainable
    // porosity.
    in.drainablePorosity = soil != nullptr ? soil->drainablePorosity : 0.0f;
    in.nFK = availableMoisture[r][c];
    in.Ks = conductivity[r][c];
    in.solidSnow = snowSolid != nullptr ? snowSolid[r][c] : 0.0f;
    in.waterInput = waterInput[r][c];
    in.infiltrationExcess = infiltrationExcess != nullptr ? infiltrationExcess[r][c] : 0.0f;
    return in;
}

// The deficit is not part of this state: a cell's deficit is worked out anew from the zone mean
// and its topographic term. Whatever is added here must also be written back in CellLoop.
SoilCellState bodenmodellklasse::CellStateOf(int r, int c) const {
    SoilCellState s;
    s.SB = soilStorage[r][c];
    s.SBold = grids[gSBold].data[r][c];
    s.SUZ = grids[gSUZ].data[r][c];
    s.SIF = grids[gSIF].data[r][c];
    s.SBia = grids[gSBia].data[r][c];
    s.nFKia = grids[gnFKia].data[r][c];
    s.SSP = grids[gSSP].data[r][c];
    s.peakflow = grids[gPeakflow].data[r][c];
    return s;
}

// The order matters. The cells use the zone means of the step before, the sums need the cells'
// results, and ZoneLoop turns the sums into flows and new means. The tables come last because they
// show those results.
void bodenmodellklasse::RunTimeStep(int64_t hour, int64_t day, int64_t month, int64_t year) {
    if (flowControl == 0 || gridinfo == nullptr) return;
    teilmodellklasse::RunTimeStep(hour, day, month, year);
    for (std::vector<ZoneRecord>* z : {&zoneSD, &zoneQI, &zoneQBB, &zoneQV}) ClearSums(*z);
    // The queues move on before this step's direct runoff is added. A cell of class 1 thus puts
    // its runoff straight into the class that ZoneLoop reads as the outlet in the same step.
    for (int k = 1; k <= zoneCount; ++k) zoneFZT[std::size_t(k)].Advance();
    CellLoop();
    SumZones();
    ZoneLoop();
    WriteStatistics();
    for (GridSlot slot : {gSUZ, gSIF, gSSP, gSD, gDirectflow, gInterflow, gSBia, gnFKia})
        UpdateOutputGrid(grids[slot].position);
}

void bodenmodellklasse::CellLoop() {
    // Collected once per zone before the parallel loop, where the threads only read them.
    std::vector<SoilZoneParameters> zones(static_cast<std::size_t>(zoneCount) + 1);
    for (int k = 1; k <= zoneCount; ++k) zones[std::size_t(k)] = ZoneParameters(k);
    float** SD = grids[gSD].data;
    float** SUZ = grids[gSUZ].data;
    float** SIF = grids[gSIF].data;
    float** SBia = grids[gSBia].data;
    float** nFKia = grids[gnFKia].data;
    float** SSP = grids[gSSP].data;
    float** SBold = grids[gSBold].data;
    float** direct = grids[gDirectflow].data;
    float** inter = grids[gInterflow].data;
    float** peak = grids[gPeakflow].data;
    const float nd = nodata_value;
    // The same cells real evapotranspiration is told to leave alone.
    const CoveredCellGrids covered = GetCoveredCells();
    // The state a cell leaves for the next step, as CellStateOf reads it.
    auto storeState = [&](int r, int c, const SoilCellState& s) {
        soilStorage[r][c] = s.SB;
        SBold[r][c] = s.SBold;
        SUZ[r][c] = s.SUZ;
        SIF[r][c] = s.SIF;
        SBia[r][c] = s.SBia;
        nFKia[r][c] = s.nFKia;
        SSP[r][c] = s.SSP;
    };
    // The first cell of each row whose capillary flow failed (0: none).
    std::vector<int> faults(static_cast<std::size_t>(nrows) + 1, 0);
    const int rows = nrows;

    // Every cell works on its own values and the zone means of the step
    // before, so the rows may run in any order; the zone sums are added
    // afterwards in row order (SumZones).
#pragma omp parallel for schedule(runtime)
    for (int r = 1; r <= rows; ++r) {
        const RowRange range = GridRowRange(*this, r);
        for (int c = range.first; c <= range.last; ++c) {
            const std::size_t i = Cell(r, c);
            const int k = cellZone[i];
            if (k == 0) continue;
            if (covered.Covers(r, c, nd)) {
                // A covered cell is either under ice or in a lake; only a lake code above 0 makes
                // it pass its water on to the ponding storage.
                const bool ponds = lakeCodes != nullptr && lakeCodes[r][c] > 0;
                const SoilCellResult res = CoveredSoilCell(waterInput[r][c], ponds);
                if (ponds) pondingTop[r][c] += res.pondingInflow;
                if (infiltrationExcess != nullptr) infiltrationExcess[r][c] = 0;
                direct[r][c] = peak[r][c] = inter[r][c] = 0;
                SD[r][c] = 0;
                storeState(r, c, res.state);
                cellPercolation[i] = 0;
                cellRecharge[i] = 0;
                // The deficit grid shows 0 for a covered cell, but the zone mean is formed with
                // the deficit its topographic position would give. Using 0 here would pull down
                // the mean of zones with lakes or ice.
                cellDeficit[i] = PlaceDeficit(zones[std::size_t(k)], topographicIndex[r][c]);
                continue;
            }
            const SoilCellInput in = CellInputOf(r, c);
            const SoilCellState before = CellStateOf(r, c);
            const SoilCellResult res = SoilCellStep(zones[std::size_t(k)], in, before);
            if (res.capillaryFault) {
                // The fault is only noted, because an exception must not leave an OpenMP loop. The
                // rest of this row is skipped while the other rows run on.
                faults[std::size_t(r)] = c;
                break;
            }
            // Reached only by a cell that succeeded, so a failed cell still has its old state when
            // it is computed again for the report.
            storeState(r, c, res.state);
            peak[r][c] = res.state.peakflow;
            SD[r][c] = res.SD;
            // Written back into the shared input grid, so objects that read it later in the step
            // see what the soil left of it.
            waterInput[r][c] = res.waterInput;
            direct[r][c] = res.directRunoff;
            inter[r][c] = res.interflow;
            cellPercolation[i] = res.percolation;
            cellRecharge[i] = res.recharge;
            cellDeficit[i] = res.SD;
        }
    }
    // Searched in ascending order after the parallel loop, so the fault reported is the one in the
    // lowest row at any thread count. CapillaryFault ends the run, so later faults are not
    // reported.
    for (int r = 1; r <= rows; ++r) {
        const int c = faults[std::size_t(r)];
        if (c == 0) continue;
        // The failed cell kept its values: compute it again for the report.
        const int k = cellZone[Cell(r, c)];
        const SoilCellInput in = CellInputOf(r, c);
        const SoilCellState before = CellStateOf(r, c);
        const SoilCellResult res = SoilCellStep(zones[std::size_t(k)], in, before);
        CapillaryFault(r, c, res, before, in.nFK);
    }
}

// Writes the values of the failed cell to the output and to modell.log, then ends the run with 55.
// If the log cannot be opened, the run ends with 61 instead.
void bodenmodellklasse::CapillaryFault(int r, int c, const SoilCellResult& res,
                                       const SoilCellState& before, float nFK) {
    std::ostream& out = msg();
    const float sspNew = res.newSaturatedShare;
    const float k0 = res.capillaryStart;
    const float ssp = before.SSP;
    const float sb = res.state.SB;
    const float sd = res.SD;
    out << "\nFehler bei Kapillarflow in Zelle " << r << "," << c << "\n"
        << "dump: SSPneu = " << sspNew << ", kapillarflow = " << k0 << " \n      SSP[" << r << "]["
        << c << "] = " << ssp << ", nFK[" << r << "][" << c << "] = " << nFK << "\n      SB[" << r
        << "][" << c << "]  = " << sb << ", SD[" << r << "][" << c << "] = " << sd << "\n\n";
    CFile log = OpenModelLog(out);
    std::fprintf(log, "\nFehler bei Kapillarflow in Zelle %d, %d\n", r, c);
    std::fprintf(log,
                 "dump: SSPneu = %f, kapillarflow = %f \n      SSP[%d][%d] = %f, nFK[%d][%d] = "
                 "%f\n      SB[%d][%d]  = %f, SD[%d][%d] = %f\n\n",
                 sspNew, k0, r, c, ssp, r, c, nFK, r, c, sb, r, c, sd);
    log.Close();
    RaiseError(55);
}

void bodenmodellklasse::SumZones() {
    zonalstatistic* tablesOfCells[] = {tables[tSUZ].table.get(), tables[tSIF].table.get(),
                                       tables[tSB].table.get()};
    // Opens the step of the three tables that are summed from cells; WriteStatistics closes it
    // with EndStep. The pointers need no test, since CreateStatistics leaves out the QBB table
    // alone.
    for (zonalstatistic* t : tablesOfCells) t->BeginStep();
    // The sums of one zone never meet another zone's, and within a zone the
    // record sums, the flow-time queue and each table are apart too: a task
    // takes one of these parts of one zone and adds its cells in row order,
    // so every sum is the one of a single pass over the grid at any thread
    // count.
    const int tasks = static_cast<int>(zoneSumOrder.size());
#pragma omp parallel for schedule(runtime)
    for (int i = 0; i < tasks; ++i) {
        // A task number holds both zone and part. With five parts, 7 stands for zone 7 / 5 + 1 = 2
        // and part 7 % 5 = 2, the sum of its drainage table.
        const int t = zoneSumOrder[std::size_t(i)];
        SumZonePart(t / kZoneSumParts + 1, t % kZoneSumParts);
    }
}

// Forms one part of the sums of zone k: part 0 the four records, part 1 the flow-time queue, parts
// 2 to 4 the tables of drainage, interflow storage and soil storage. It runs inside a parallel
// loop, so it must not throw.
void bodenmodellklasse::SumZonePart(int k, int part) noexcept {
    const std::size_t K = std::size_t(k);
    const std::vector<ZoneStretch>& stretches = zoneStretches[K];
    if (part == 0) {
        // Summed in locals and stored once: neighbouring zones' records
        // share cache lines.
        float** inter = grids[gInterflow].data;
        ZoneRecord sd = zoneSD[K], qi = zoneQI[K], qv = zoneQV[K], qbb = zoneQBB[K];
        for (const ZoneStretch& s : stretches)
            for (int c = s.first; c <= s.last; ++c) {
                const std::size_t i = Cell(s.row, c);
                const double w = Weight(s.row, c);
                AddTo(sd, w, cellDeficit[i]);
                AddTo(qi, w, inter[s.row][c]);
                AddTo(qv, w, cellPercolation[i]);
                // Without deep storage the recharge record keeps the zeros RunTimeStep gave it.
                if (deepStorage) AddTo(qbb, w, cellRecharge[i]);
            }
        zoneSD[K] = sd;
        zoneQI[K] = qi;
        zoneQV[K] = qv;
        zoneQBB[K] = qbb;
    } else if (part == 1) {
        float** direct = grids[gDirectflow].data;
        FlowTimeQueue& q = zoneFZT[K];
        for (const ZoneStretch& s : stretches)
            for (int c = s.first; c <= s.last; ++c) {
                // The grid holds classes since SetUpFlowTimes. The queue's longest class is passed
                // along as the bound, and without a grid everything goes into class 1.
                const int cls = flowTimes != nullptr
                                    ? FlowTimeQueueClass(flowTimes[s.row][c], q.MaxClass())
                                    : 1;
                q.Add(cls, Weight(s.row, c), direct[s.row][c]);
            }
    } else {
        // The cells of a table as its AddCell adds them, into a local sum
        // that replaces the table's empty one.
        const int n = part - 2;
        zonalstatistic* table = tables[n == 0 ? tSUZ : n == 1 ? tSIF : tSB].table.get();
        // A table with a kind below 1 takes no zone sums, so the pass over its cells is saved.
        if (table->statKind < 1) return;
        float** values = n == 0 ? grids[gSUZ].data : n == 1 ? grids[gSIF].data : soilStorage;
        const ZoneSums z = TableSumsOfZone(*table, values, k);
        table->SetZoneSums(k, z.n, z.sx, z.RelCellSum);
    }
}

ZoneSums bodenmodellklasse::TableSumsOfZone(const zonalstatistic& table, float** values,
                                            int k) const noexcept {
    // Takes the weights from the table and not from the model, so the sums match what the table
    // would form itself. No nodata test is needed, because the stretches contain zone cells only.
    ZoneSums z;
    for (const ZoneStretch& s : zoneStretches[std::size_t(k)])
        for (int c = s.first; c <= s.last; ++c) {
            z.n += 1;
            const double w = table.CellWeight(s.row, c);
            z.RelCellSum += w;
            z.sx += w * values[s.row][c];
        }
    return z;
}

// The sums of all zones for a single table, with one task per zone. Every task writes the entry of
// its own zone, so the result does not depend on the thread count.
void bodenmodellklasse::SumTableOverZones(zonalstatistic& table, float** values) noexcept {
    if (table.statKind < 1) return;
    const int zones = static_cast<int>(zonesBySize.size());
#pragma omp parallel for schedule(runtime)
    for (int i = 0; i < zones; ++i) {
        // The list counts zones from 0, whereas the positions in the zone table start at 1.
        const int k = zonesBySize[std::size_t(i)] + 1;
        const ZoneSums z = TableSumsOfZone(table, values, k);
        table.SetZoneSums(k, z.n, z.sx, z.RelCellSum);
    }
}

// Turns the sums of the step into the flows of each zone and its new mean deficit. It must run
// after CellLoop, which still needs the old mean.
void bodenmodellklasse::ZoneLoop() {
    const float dt = timeStep;
    for (int k = 1; k <= zoneCount; ++k) {
        const std::size_t K = std::size_t(k);
        SoilZoneConstants zc;
        zc.dt = dt;
        zc.m = Parameter(SoilParameter::m)[K];
        zc.QB0 = QB0[K];
        zc.kElsQD = Parameter(SoilParameter::k_ELS_QD)[K];
        zc.kElsQBB = Parameter(SoilParameter::k_ELS_QBB)[K];
        zc.deepStorage = deepStorage;
        zc.glacier = !glacierZone.empty() && glacierZone[K] != 0;
        SoilZoneSums sums;
        // Class 1 holds the direct runoff that reaches the outlet in this step.
        sums.outlet = AsRecord(zoneFZT[K].At(1));
        sums.interflow = zoneQI[K];
        sums.percolation = zoneQV[K];
        sums.deficit = zoneSD[K];
        sums.recharge = zoneQBB[K];
        // The values of the step before are copied first, since the same arrays receive the new
        // ones below.
        SoilZoneState before;
        before.QD = QD[K];
        before.QBB = QBB[K];
        before.SDmean = SDmean[K];
        const SoilZoneResult res = SoilZoneStep(zc, sums, before);
        QDd[K] = res.QDd;
        QD[K] = res.state.QD;
        QI[K] = res.QI;
        QV[K] = res.QV;
        QB[K] = res.QB;
        QBBin[K] = res.QBBin;
        QBB[K] = res.state.QBB;
        SDmean[K] = res.state.SDmean;
        // Where the zone step gives no runoff to write, the value of the step before stays in
        // place.
        if (res.writesRunoff) runoff[0][k] = res.runoff;
    }
}

void bodenmodellklasse::WriteStatistics() {
    const ModelDate& d = currentDate;
    // Writes a value that already belongs to a whole zone. Entered as a sum with count 1 and
    // weight 1, it comes out as its own mean.
    auto zoneValued = [&](int slot, auto value) {
        zonalstatistic* t = tables[slot].table.get();
        if (t == nullptr) return;
        t->BeginStep();
        for (int k = 1; k <= zoneCount; ++k) t->SetZoneSums(k, 1, value(std::size_t(k)), 1);
        t->EndStep(d.year, d.month, d.day, d.hour);
    };
    zoneValued(tQD, [&](std::size_t k) { return QD[k]; });
    // The tables are cumulative: QI = 1.2, QB = 0.5 and QBB = 0.3 show as 2.0 in the interflow
    // table, 0.8 in the fast baseflow table and 0.3 in the delayed one.
    zoneValued(tQI, [&](std::size_t k) { return QI[k] + QB[k] + QBB[k]; });
    zoneValued(tQB, [&](std::size_t k) { return QB[k] + QBB[k]; });
    zoneValued(tQBB, [&](std::size_t k) { return QBB[k]; });
    zoneValued(tQg, [&](std::size_t k) { return runoff[0][k]; });
    // These tables got their sums from the cells in SumZones, so their step only has to be closed.
    for (int slot : {tSUZ, tSIF}) tables[slot].table->EndStep(d.year, d.month, d.day, d.hour);
    zoneValued(tSD, [&](std::size_t k) { return SDmean[k]; });
    tables[tSB].table->EndStep(d.year, d.month, d.day, d.hour);
}

// --- release --------------------------------------------------------------------------

void bodenmodellklasse::FreeMemory() {
    // An empty cellZone means the set-up stopped before the zone areas, so there is no state worth
    // writing. Both outputs need the grids and must come before ReleaseAll.
    if (flowControl > 0 && gridinfo != nullptr && !cellZone.empty()) {
        if (ready) UpdateOutputGrid(grids[gPeakflow].position);
        if (ready) WriteStorageContent();
    }
    ReleaseAll();
    teilmodellklasse::FreeMemory();
}

// Leaves every pointer null and every position 0, so a second call or the destructor finds nothing
// left to free.
void bodenmodellklasse::ReleaseAll() {
    storageContentFile.clear();
    glacierZone.clear();
    for (int t : {tQD, tQI, tQB, tQg, tSB, tSUZ, tSIF, tSD, tQBB}) {
        // The table's own release comes before the object is dropped; slots that were never
        // created are passed over.
        if (tables[t].table) tables[t].table->FreeMemory();
        tables[t].table.reset();
        tables[t].fileName.clear();
    }
    for (GridSlot slot :
         {gPeakflow, gInterflow, gDirectflow, gSD, gSUZ, gSIF, gSBia, gnFKia, gSSP, gSBold}) {
        OutputGrid& g = grids[slot];
        if (g.data != nullptr) free_matrix(g.data, 1, nrows, 1, ncols);
        g.data = nullptr;
    }
    for (GridSlot slot :
         {gPeakflow, gInterflow, gDirectflow, gSD, gSUZ, gSIF, gSBia, gnFKia, gSSP, gSBold}) {
        OutputGrid& g = grids[slot];
        // Position 0 means the grid was never registered, for instance after a set-up that stopped
        // early.
        if (g.position > 0) FreeGrid(g.position);
        g.position = 0;
    }
    rootZoneGrids = RootZoneGrids{};
    for (std::vector<float>& p : parameters) p.clear();
    for (std::vector<float>* v : {&QB0, &SDmean, &QB, &maxzeit, &QD, &QI, &QDd, &QV, &QBBin})
        v->clear();
    subbasinCodes.clear();
    TImean.clear();
    // Uses zoneCount for the bounds, which is why the count is not reset during the release.
    if (runoff != nullptr) free_matrix(runoff, 0, 1, 0, zoneCount + 1);
    runoff = nullptr;
    zoneFZT.clear();
    zoneSD.clear();
    zoneQI.clear();
    zoneQBB.clear();
    zoneQV.clear();
    rootDepths.clear();
    cellZone.clear();
    cellPercolation.clear();
    cellRecharge.clear();
    cellDeficit.clear();
    readDeficits.clear();
    zoneStretches.clear();
    zoneSumOrder.clear();
    zonesBySize.clear();
    // The zone set stays readable to the objects that took it (routing is
    // released before the soil model, but keeps no pointer beyond it).
}
