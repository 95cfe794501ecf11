// Code checks of the land-use, soil and irrigation grids, the land-use layer
// grids and the glacier check of the set-up object.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "framework/errorcode.h"
#include "framework/layernames.h"
#include "parameters/landuse.h"
#include "parameters/multilayer.h"
#include "parameters/soiltable.h"
#include "setup/defltuzr.h"
#include "setup/irrigation.h"

namespace {

// Maps the codes of a table (positions 1..n) to the value a grid cell of
// that code takes: the last position whose record holds the code, leaving
// out positions that already equal their code.
class CodeLookup {
public:
    // Keeps the pairs sorted by code, one pair per code. The codes 5, 2, 5 leave 2 mapped to 2,
    // since it stands at its own position, and 5 mapped to 3, as the later record overwrites the
    // earlier one.
    explicit CodeLookup(const std::vector<int32_t>& codes) {
        for (std::size_t i = 0; i < codes.size(); ++i) {
            const int32_t k = static_cast<int32_t>(i) + 1;
            const int32_t c = codes[i];
            auto at = Find(c);
            if (at == targets_.end() || at->first != c) at = targets_.insert(at, {c, c});
            if (c != k) at->second = k;
        }
    }

    // The code of a whole-numbered value; false for any other value.
    static bool WholeCode(float value, int32_t& code) {
        if (!std::isfinite(value) || value != std::floor(value)) return false;
        // INT_MAX as a float rounds up to 2147483648, which no int32_t can hold, so the upper
        // bound itself is refused; converting a float out of range would be undefined.
        if (value < static_cast<float>(INT_MIN) || value >= static_cast<float>(INT_MAX))
            return false;
        code = static_cast<int32_t>(value);
        return true;
    }

    bool Contains(int32_t code) const {
        auto at = Find(code);
        return at != targets_.end() && at->first == code;
    }

    // The position a cell value becomes; false when it is no code of the table.
    bool Target(float value, float& target) const {
        int32_t code = 0;
        if (!WholeCode(value, code)) return false;
        auto at = Find(code);
        if (at == targets_.end() || at->first != code) return false;
        target = static_cast<float>(at->second);
        return true;
    }

private:
    using Map = std::vector<std::pair<int32_t, int32_t>>;
    Map::iterator Find(int32_t code) {
        // INT_MIN makes the smallest possible pair for the code, so the search stops at the code's
        // own pair or, if it is missing, at the next larger code. Callers therefore compare the
        // code found.
        return std::lower_bound(targets_.begin(), targets_.end(), std::make_pair(code, INT_MIN));
    }
    Map::const_iterator Find(int32_t code) const {
        return std::lower_bound(targets_.begin(), targets_.end(), std::make_pair(code, INT_MIN));
    }
    Map targets_;
};

// What differs between the grids that CheckAndRenumber handles. It holds bare pointers, so the
// strings behind head and tail must live until that call returns; tail also closes the parenthesis
// opened before the grid's internal name.
struct CodeCheckUse {
    const char* checkLine;
    const char* replacingLine;
    const char* head;
    const char* tail;
    int code;
    bool positiveOnly;  // only cells above 0 are checked
};

const char* const kRule = "-----------------------------------------------------------------------";

std::string ValueText(float value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(value));
    return buffer;
}

// The zone grid decides which cells belong to the basin: a cell counts where its zone value lies
// above nodata.
float** ZoneData(const GridTableEntry* gridinfo, std::ostream& out) {
    if (gridinfo == nullptr || gridinfo[1].data == nullptr) {
        out << "the zone grid is not in memory (grid table position 1)\n";
        RaiseError(33);
    }
    return gridinfo[1].data;
}

GridTableEntry& CheckedGrid(GridTableEntry* gridinfo, int position, std::ostream& out) {
    if (gridinfo == nullptr || position < 1 || position >= gridmaxanzahl ||
        gridinfo[position].data == nullptr) {
        out << "no grid at grid table position " << position << "\n";
        RaiseError(33);
    }
    return gridinfo[position];
}

// The cell of a row loop that the rows taken in order meet first.
struct FirstCell {
    int row = 0;
    int column = 0;
};

// Checks every checked cell of the grid against the table and replaces, in
// the same pass, each code by the position of its record; the grid changes
// only when every checked cell holds a code. Rows in parallel; the missing
// code reported is the first in row order.
void CheckAndRenumber(std::ostream& out, GridTableEntry& grid, float** zone, int nrows, int ncols,
                      float nodata, const std::vector<int32_t>& codes, const CodeCheckUse& use) {
    out << use.checkLine;
    const CodeLookup lookup(codes);
    float** data = grid.data;
    const std::size_t width = static_cast<std::size_t>(std::max(ncols, 0));
    // The new values go into a buffer because the grid must keep its old ones until the last row
    // is checked. The rows occupy separate stretches of it, so threads do not write to the same
    // element.
    std::vector<float> renumbered(static_cast<std::size_t>(std::max(nrows, 0)) * width);
    FirstFailureByRow<FirstCell> missing;
#pragma omp parallel for schedule(runtime)
    for (int r = 1; r <= nrows; ++r) {
        float* to = renumbered.data() + static_cast<std::size_t>(r - 1) * width;
        for (int c = 1; c <= ncols; ++c) {
            const float v = data[r][c];
            float target = v;
            // The lookup runs first for cells outside the basin too, so they are renumbered where
            // they hold a code. A cell without a match is a failure inside the basin alone, and
            // with positiveOnly just above 0; otherwise it keeps its value. As a cell is looked up
            // once, the table codes 2, 1 swap both values instead of replacing one twice.
            if (!lookup.Target(v, target) && zone[r][c] > nodata && (!use.positiveOnly || v > 0)) {
                missing.Record(r, FirstCell{r, c});
                // Ends just this row; the other rows are still checked, so the first failure in
                // row order is found whatever the thread timing.
                break;
            }
            to[c - 1] = target;
        }
    }
    if (const FirstCell* cell = missing.Get()) {
        out << use.head << ValueText(data[cell->row][cell->column]) << " in grid " << grid.fileName
            << " (" << grid.internalName << use.tail;
        RaiseError(use.code);
    }
    out << use.replacingLine << grid.fileName << "\n";
    for (std::size_t k = 1; k <= codes.size(); ++k)
        if (codes[k - 1] != static_cast<int32_t>(k))
            out << codes[k - 1] << " replaced by " << k << " ...\n";
#pragma omp parallel for schedule(runtime)
    for (int r = 1; r <= nrows; ++r) {
        const float* from = renumbered.data() + static_cast<std::size_t>(r - 1) * width;
        std::copy(from, from + width, data[r] + 1);
    }
}

// Entry 0 of a table carries the number of records in its code field; the records follow from 1.
// The result starts at 0, so record k is element k - 1. Without a table the list is empty, and a
// checked cell then fails.
template <typename Entry>
std::vector<int32_t> TableCodes(const Entry* table) {
    std::vector<int32_t> codes;
    if (table == nullptr) return codes;
    for (int k = 1; k <= table[0].code; ++k) codes.push_back(table[k].code);
    return codes;
}

// Layers of a type that its lists actually hold.
int ListedLayers(const MultilayerLanduseEntry& type) {
    // Element 0 of the lists does not count as a layer. With lists of 5 and 4 elements and a
    // layerCount of 6 the result is 3, so both lists can be indexed up to it.
    const std::size_t listed = std::min(type.layerCodes.size(), type.Landuse_Layers.size());
    return listed == 0 ? 0 : std::min<int>(type.layerCount, static_cast<int>(listed) - 1);
}

// Layer k of a basin cell whose multilayer type is `type`: the land-use
// position of that layer, -9999 when the type has fewer layers.
float LayerCellValue(const MultilayerLanduseEntry& type, int k) {
    if (type.layerCount < k || static_cast<std::size_t>(k) >= type.Landuse_Layers.size())
        return -9999.0f;
    return static_cast<float>(type.Landuse_Layers[k]);
}

}  // namespace

// Turns the grid's codes into table positions. With multilayer types it then checks their layer
// codes against the land-use table, and last writes the land-use positions into Landuse_Layers, so
// a failed check leaves those lists unchanged.
void defaultini::CheckLanduseCodes(int position) {
    if (position == 0) return;
    GridTableEntry& grid = CheckedGrid(gridinfo, position, msg());
    float** zone = ZoneData(gridinfo, msg());
    const std::string head = std::string("\n\n") + kRule + "\nland use ";
    if (multilayerTable == nullptr) {
        const std::string tail = std::string(
                                     ")\nis not present in the land use table in the "
                                     "control file \n") +
                                 kRule + "\n\n";
        CheckAndRenumber(
            msg(), grid, zone, nrows, ncols, nodata_value, TableCodes(landuseTable),
            {"1.: checking codes in land use grid\n", "2.:replacing codes in land use grid ",
             head.c_str(), tail.c_str(), 31, false});
        return;
    }
    const std::string tail = std::string(
                                 ")\nis not present in the multilayer-landuse-table in "
                                 "the control file \n") +
                             kRule + "\n\n";
    CheckAndRenumber(
        msg(), grid, zone, nrows, ncols, nodata_value, TableCodes(multilayerTable),
        {"1.: checking codes in land use grid\n", "2.:replacing codes in land use grid ",
         head.c_str(), tail.c_str(), 311, false});

    // The layer codes of the multilayer types name land-use types.
    const std::vector<int32_t> landuseCodes = TableCodes(landuseTable);
    const CodeLookup landuse(landuseCodes);
    const int types = multilayerTable[0].code;
    for (int i = 1; i <= types; ++i) {
        const MultilayerLanduseEntry& type = multilayerTable[i];
        for (int l = 1; l <= ListedLayers(type); ++l) {
            const int32_t layerCode = type.layerCodes[l];
            // A layer code above nodata must exist in the land-use table. One at or below nodata
            // stands for an empty layer and is accepted from layer 2 on: with nodata -9999 the
            // codes 3, -9999 pass and -9999, 3 raise 311.
            if (static_cast<float>(layerCode) > nodata_value) {
                if (landuse.Contains(layerCode)) continue;
                msg() << "\n\n"
                      << kRule << "\nError: not all layer codes from landuse " << type.code
                      << " from MultiLayer_Landuse-Table\nare present in the landuse-table in the "
                         "control file: Here, code "
                      << layerCode << " is missing.\n"
                      << kRule << "\n\n";
                RaiseError(311);
            }
            if (l == 1) {
                msg() << "\n\n"
                      << kRule
                      << "\nError: the first Layer code of each MultiLayer-Landuse Entry \nmust "
                         "be a valid entry (not 9999 or larger):\nHere, line "
                      << i << " contains " << layerCode << " as first layer code.\n"
                      << kRule << "\n\n";
                RaiseError(311);
            }
        }
    }
    // Compares against layerCodes, which stay as they are, and writes to Landuse_Layers, so a
    // replaced value cannot be taken for another code in a later round. For land-use codes 10, 20
    // a layer code of 20 becomes 2. If a code occurs twice the later position wins, as in
    // CodeLookup.
    for (std::size_t g = 1; g <= landuseCodes.size(); ++g) {
        const int32_t h = landuseCodes[g - 1];
        if (h == static_cast<int32_t>(g)) continue;
        for (int j = 1; j <= types; ++j) {
            MultilayerLanduseEntry& type = multilayerTable[j];
            for (int l = 1; l <= ListedLayers(type); ++l) {
                if (type.layerCodes[l] != h) continue;
                type.Landuse_Layers[l] = static_cast<int32_t>(g);
                msg() << "Code replacement in MultiLayer-Landuse " << j << ": changed Layer-Code #"
                      << l << " from " << h << " to " << g << "\n";
            }
        }
    }
}

void defaultini::CheckSoilCodes(int position) {
    if (position == 0) return;
    GridTableEntry& grid = CheckedGrid(gridinfo, position, msg());
    float** zone = ZoneData(gridinfo, msg());
    const std::string head = std::string("\n\n") + kRule + "\nsoil type ";
    const std::string tail =
        std::string(")\nis not present in the control file \n") + kRule + "\n\n";
    CheckAndRenumber(msg(), grid, zone, nrows, ncols, nodata_value, TableCodes(soilTable),
                     {"1.: checking soil type codes\n", "2.:replacing soil type codes ",
                      head.c_str(), tail.c_str(), 32, false});
}

// Differs from the land-use and soil checks in that cells of 0 or less need no record; without an
// irrigation table a basin cell above 0 raises 31.
void defaultini::CheckIrrigationCodes(int position) {
    if (position == 0) return;
    GridTableEntry& grid = CheckedGrid(gridinfo, position, msg());
    float** zone = ZoneData(gridinfo, msg());
    const std::string head = std::string("\n\n") + kRule + "\nirrigation type ";
    const std::string tail = std::string(
                                 ")\nis not present in the irrigation table in the "
                                 "control file \n") +
                             kRule + "\n\n";
    CheckAndRenumber(
        msg(), grid, zone, nrows, ncols, nodata_value, TableCodes(irrigationTable),
        {"1.: checking codes in irrigation grid\n", "2.:replacing codes in irrigation grid ",
         head.c_str(), tail.c_str(), 31, true});
}

// Fills landuseLayerGrids so that index 0 is the land-use grid and 1 to landuseLayerCount are the
// layers. With multilayer types CheckLanduseCodes must have run before, as the cells are used as
// table positions.
void defaultini::CreateLanduseLayerGrids() {
    landuseLayerGrids.clear();
    if (multilayerTable == nullptr) {
        // One vegetation layer: the "landuse" grid itself, named "landuse1".
        const int position = RequireGrid("landuse");
        float** landuse = CheckedGrid(gridinfo, position, msg()).data;
        // Elements 0 and 1 share one grid, so a write through either is seen in both.
        landuseLayerGrids.assign(2, landuse);
        gridinfo[position].internalName = "landuse1";
        landuseLayerCount = 1;
        return;
    }
    const int types = multilayerTable[0].code;
    // The first type sets the number of layer grids for the whole table. A type with fewer layers
    // gets -9999 in the rest; layers beyond that number get no grid.
    const int layerCount = types >= 1 ? multilayerTable[1].layerCount : 0;
    if (layerCount < 1) {
        msg() << "the multilayer-landuse-table holds no vegetation layer\n";
        RaiseError(311);
    }
    const int landusePosition = RequireGrid("landuse");
    float** landuse = CheckedGrid(gridinfo, landusePosition, msg()).data;
    float** zone = ZoneData(gridinfo, msg());

    // Every basin cell must hold a position of the multilayer table before
    // it is used as one.
    FirstFailureByRow<FirstCell> notPosition;
    const float nd = nodata_value;
#pragma omp parallel for schedule(runtime)
    for (int r = 1; r <= nrows; ++r) {
        for (int c = 1; c <= ncols; ++c) {
            if (!(zone[r][c] > nd)) continue;
            int32_t p = 0;
            // With 4 types, the values 0, 2.5 and 5 are refused: they would index outside the
            // records or be cut to another type.
            if (!CodeLookup::WholeCode(landuse[r][c], p) || p < 1 || p > types) {
                notPosition.Record(r, FirstCell{r, c});
                break;
            }
        }
    }
    if (const FirstCell* cell = notPosition.Get()) {
        const int r = cell->row, c = cell->column;
        msg() << "land use grid cell (row " << r << ", column " << c << ") holds "
              << ValueText(landuse[r][c])
              << ", which is no position of the multilayer-landuse-table (1 to " << types << ")\n";
        RaiseError(311);
    }

    // The layer grids take free grid-table positions, the first free one on.
    std::vector<int> positions;
    int p = 1;
    for (int k = 1; k <= layerCount; ++k) {
        // The positions are gathered before a layer grid is allocated, so a shortage raises 12
        // with nothing registered yet.
        p = FirstFreeGridPosition(gridinfo, p);
        if (p == 0) {
            msg() << "no free grid found in memory (at position " << gridmaxanzahl << ")\n";
            RaiseError(12);
        }
        // The position remains free until RegisterGrid runs, so the next search has to start
        // behind it to avoid finding it again.
        positions.push_back(p++);
    }

    landuseLayerGrids.assign(static_cast<std::size_t>(layerCount) + 1, nullptr);
    landuseLayerGrids[0] = landuse;
    for (int k = 1; k <= layerCount; ++k) {
        float** grid = matrix(1, nrows, 1, ncols);
#pragma omp parallel for schedule(runtime)
        for (int r = 1; r <= nrows; ++r) {
            for (int c = 1; c <= ncols; ++c) {
                if (zone[r][c] > nd) {
                    // The check above leaves a whole number from 1 to types in basin cells, so the
                    // cast loses nothing.
                    const int type = static_cast<int>(landuse[r][c]);
                    grid[r][c] = LayerCellValue(multilayerTable[type], k);
                } else {
                    grid[r][c] = nd;
                }
            }
        }
        const std::string name = LayerGridName("landuse", k);
        RegisterGrid(positions[k - 1], name, grid, nullptr, 1, name, 0);
        ++setupGridCount;
        landuseLayerGrids[k] = grid;
    }
    landuseLayerCount = layerCount;
}

// Finds the ice_firn grid, collects the zones that contain ice or firn, demands that those zones
// consist of glacier cells entirely, and then sets the cells without ice or firn to nodata. That
// replacement comes last because the check needs the original values: a 3 turned into nodata
// beforehand would go unnoticed where it is the zone's sole positive value.
void defaultini::CheckGlacierZones() {
    int found = 0;
    int stop = gridmaxanzahl;
    // The search ends at the first position without data, and stop keeps that position for the
    // message; if there is none it stays at gridmaxanzahl.
    for (int p = 1; p < gridmaxanzahl; ++p) {
        if (gridinfo[p].data == nullptr) {
            stop = p;
            break;
        }
        if (gridinfo[p].internalName == "ice_firn") {
            found = p;
            break;
        }
    }
    if (found == 0) {
        msg() << "ice-grid not found in memory (at position " << stop << ")\n";
        return;
    }
    float** ice = gridinfo[found].data;
    float** zone = ZoneData(gridinfo, msg());

    // Zones holding ice or firn, by their zone code.
    std::vector<float> glacierZones;
    // Values above 0 outside 1 to 2 mark a zone as well, so a 3 makes its zone a glacier zone and
    // then fails the check below.
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c)
            if (zone[r][c] > nodata_value && ice[r][c] > 0) glacierZones.push_back(zone[r][c]);
    // unique removes neighbours alone and binary_search needs order, so the sort serves both.
    // Exact float comparison works because the codes are copies of values from the same grid.
    std::sort(glacierZones.begin(), glacierZones.end());
    glacierZones.erase(std::unique(glacierZones.begin(), glacierZones.end()), glacierZones.end());

    for (int r = 1; r <= nrows && !glacierZones.empty(); ++r) {
        for (int c = 1; c <= ncols; ++c) {
            if (!(zone[r][c] > nodata_value)) continue;
            if (!std::binary_search(glacierZones.begin(), glacierZones.end(), zone[r][c])) continue;
            // If zone 7 has cells of 1, 2 and 0, the 0 raises 59, since one ice cell makes the
            // whole zone a glacier zone.
            if (ice[r][c] >= 1 && ice[r][c] <= 2) continue;
            msg() << "error in subbasin codes with respect to the codes in the ice_firn_grid:\n"
                     "glaciers (which have the codes 1 for ice and 2 for firn) have to be "
                     "defined \nas an own subbasin (each glacier may ba a single subbasin or "
                     "several \nglaciers may form a subbasin, this is free). It is not allowed "
                     "that a \nglacier-subbasin (defined within the zone-grid!) has codes in the "
                     "\nice_firn_grid which are different from 1 (for ice) or 2 (for firn).\nIt "
                     "is also not allowed, that ice or firn in the glacier grid are somewhere\n"
                     "outside of a glacier-subbasin (e.g., the matching cells in the zone grid "
                     "and\nin the ice_firn_grid have to coincide).\n";
            RaiseError(59);
        }
    }
    // A cell is a glacier cell by its 1 (ice) or 2 (firn); anything else
    // (a 0 for "no glacier", say) becomes nodata, so that the snow model,
    // interception and the soil model, which each test the grid in their own
    // way, all see the same glacier cells and no water is lost between them.
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c)
            if (ice[r][c] != nodata_value && !(ice[r][c] >= 1 && ice[r][c] <= 2))
                ice[r][c] = nodata_value;
}
