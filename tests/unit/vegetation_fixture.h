#pragma once
// A small basin for the vegetation, phenology and soil-grid tests: the zone
// grid, elevations, one land-use grid per layer, a land-use table built from
// block or one-line entries, an albedo grid and the soil model's four grids.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "grid_fixture.h"
#include "parameters/landuse.h"
#include "parameters/multilayer.h"
#include "parameters/vegetation.h"
#include "setup_fixture.h"
#include "testutil.h"

namespace veg_test {

using gridtest::Rows;
constexpr float ND = gridtest::kNodata;

// A land-use record read from the text of a block entry ("method" is the
// method word) or, for "one-line", from a one-line entry.
inline void ReadRecord(LanduseTableEntry& r, const std::string& method, const std::string& text) {
    std::ostringstream out;
    if (method == "one-line")
        ReadOldLanduseEntry(r, out, text, 1);
    else
        ParseLanduseEntry(r, out, text, method);
}

// A block entry of code `code` with the given keys between braces.
inline std::string Block(int code, const std::string& method, const std::string& keys) {
    return std::to_string(code) + " type" + std::to_string(code) + " method = " + method +
           " {\n RootDist = 1; TReduWet = 0.95; HReduDry = 3.45;\n" + keys + "}\n";
}

struct TableEntry {
    std::string method;  // method word, or "one-line"
    std::string text;
};

// The set-up object on a basin whose grids the test gives; outputs go to the
// basin's temporary directory.
struct Basin {
    TempDir dir;
    setup_test::SetupObject s;
    int next = 3;  // next free grid-table position

    explicit Basin(const Rows& zones) {
        setup_test::PrepareBasin(s, dir, zones);
        ini().defaultOutputDirectory = dir.file("");
        ini().elevationGrid = s.table[2].data;
    }
    defaultini& ini() { return *s.ini; }

    // Elevations of every cell (north first).
    void Elevation(const Rows& rows) {
        gridtest::CopyRows(s.table[2].data, ini().nrows, ini().ncols, rows);
    }

    float** Add(const std::string& name, const Rows& rows, const std::string& file = "") {
        return setup_test::AddGrid(s, next++, name, rows, file);
    }
    float** Add(const std::string& name, float value) {
        return Add(name, gridtest::Filled(ini().nrows, ini().ncols, value));
    }

    // The land-use table, its records at positions 1..n in the given order.
    void Table(const std::vector<TableEntry>& entries, int resetDay = 1, int writeDay = 365) {
        const int n = static_cast<int>(entries.size());
        delete[] ini().landuseTable;
        LanduseTableEntry* table = new LanduseTableEntry[entries.size() + 1];
        ini().landuseTable = table;
        table[0].code = n;
        table[0].JDVegetationResetForBalance = resetDay;
        table[0].JDVegetationWriteForBalance = writeDay;
        for (int i = 1; i <= n; ++i) {
            table[i].code = i;
            ReadRecord(table[i], entries[i - 1].method, entries[i - 1].text);
        }
    }

    // One land-use layer grid per entry of `layers` (table positions).
    void Layers(const std::vector<Rows>& layers) {
        defaultini& d = ini();
        d.landuseLayerGrids.assign(layers.size() + 1, nullptr);
        for (std::size_t k = 1; k <= layers.size(); ++k) {
            float** g = Add("landuse" + std::to_string(k), layers[k - 1]);
            d.landuseLayerGrids[k] = g;
            if (k == 1) d.landuseLayerGrids[0] = g;
        }
        d.landuseLayerCount = static_cast<int>(layers.size());
    }

    // A multilayer table of one type whose layers are land-use positions.
    void Multilayer(int layerCount) {
        defaultini& d = ini();
        d.multilayerTable = new MultilayerLanduseEntry[2];
        d.multilayerTable[0].code = 1;
        d.multilayerTable[1].code = 1;
        d.multilayerTable[1].layerCount = layerCount;
    }

    void Start(int64_t day, int64_t month, int64_t year) {
        ini().startDate = ModelDate{0, day, month, year};
    }

    int Find(const std::string& name) { return ini().FindGrid(name); }
    float** Grid(const std::string& name) {
        const int p = Find(name);
        EXPECT_NE(p, 0) << name;
        return p != 0 ? s.table[p].data : nullptr;
    }
    std::string Messages() { return s.out.str(); }
};

// The soil model's four grids of a basin, released with the object.
struct SoilGrids {
    defaultini& d;
    float** storageOld;
    float** saturated;
    float** inactiveCapacity;
    float** inactiveMoisture;
    explicit SoilGrids(defaultini& ini, float sbOld = 0.5f, float ssp = 0, float nfkia = 0,
                       float sbia = 1)
        : d(ini),
          storageOld(Filled(sbOld)),
          saturated(Filled(ssp)),
          inactiveCapacity(Filled(nfkia)),
          inactiveMoisture(Filled(sbia)) {}
    ~SoilGrids() {
        for (float** g : {storageOld, saturated, inactiveCapacity, inactiveMoisture})
            d.free_matrix(g, 1, d.nrows, 1, d.ncols);
    }
    float** Filled(float value) {
        float** g = d.matrix(1, d.nrows, 1, d.ncols);
        for (int r = 1; r <= d.nrows; ++r)
            for (int c = 1; c <= d.ncols; ++c) g[r][c] = value;
        return g;
    }
    // One step of the application's order: the update, then the kept date.
    void Step(int64_t hour, int64_t day, int64_t month, int64_t year, int minutes = 1440) {
        d.UpdateLanduseParameters(
            hour, day, month, year, minutes,
            RootZoneGrids{storageOld, saturated, inactiveCapacity, inactiveMoisture});
        d.WriteVariableGrids(hour, day, month, year);
    }
};

}  // namespace veg_test
