#pragma once
// A model object with a small hand-made geometry, zone grid, row ranges and
// grid table, for the grid tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "framework/errorcode.h"
#include "framework/gridtable.h"
#include "framework/modelobject.h"
#include "testutil.h"

namespace gridtest {

struct StreamHolder {
    std::ostringstream out;
};

constexpr float kNodata = -9999.0f;

// The 4 x 5 zone grid of most tests: row 1 has no basin cell, row 3 has a
// nodata cell inside its row range, two zones (1 and 2).
inline std::vector<std::vector<float>> DefaultZones() {
    const float n = kNodata;
    return {{n, n, n, n, n}, {n, 1, 1, 2, n}, {1, 1, n, 2, 2}, {n, n, 2, 2, n}};
}

class GridObject : public StreamHolder, public modelobject {
public:
    explicit GridObject(const std::string& outputDir = "", const std::string& inputDir = "",
                        bool ascii = false)
        : modelobject(out, "none.cntrl", ascii, inputDir, outputDir) {
        SetObjectName("gridtest");
        table.assign(kGridTableSize, FreshGridTableEntry());
        table[0] = GridTableEntry();
        gridinfo = table.data();
    }

    ~GridObject() override {
        for (int p = 1; p < gridmaxanzahl; ++p)
            if (!table[p].internalName.empty()) FreeGrid(p);
        for (float** m : owned) free_matrix(m, 1, nrows, 1, ncols);
    }

    // Sets the geometry and, from the zone values (rows north first), the
    // zone grid at position 1 and the row ranges.
    void Build(const std::vector<std::vector<float>>& zones, float xll = 1000.0f,
               float yll = 2000.0f, float cell = 25.0f, float nodata = kNodata) {
        nrows = static_cast<int>(zones.size());
        ncols = static_cast<int>(zones[0].size());
        xllcorner = xll;
        yllcorner = yll;
        cellsize = cell;
        nodata_value = nodata;
        float** zone = Grid(zones);
        RegisterGrid(1, "zones.asc", zone, nullptr, 1, "[zone_grid]", 0);
        ranges.assign(static_cast<std::size_t>(nrows) + 1, RowRange{});
        for (int r = 1; r <= nrows; ++r) {
            for (int c = 1; c <= ncols; ++c) {
                if (zone[r][c] == nodata) continue;
                if (ranges[r].last < 1) ranges[r].first = c;
                ranges[r].last = c;
            }
        }
        rowRanges = ranges.data();
    }

    // A new grid of the model size (freed with the object), filled with the
    // given rows, or with `value` everywhere.
    float** Grid(const std::vector<std::vector<float>>& rows) {
        float** m = matrix(1, nrows, 1, ncols);
        owned.push_back(m);
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c) m[r][c] = rows[r - 1][c - 1];
        return m;
    }
    float** Grid(float value) {
        float** m = matrix(1, nrows, 1, ncols);
        owned.push_back(m);
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c) m[r][c] = value;
        return m;
    }
    // Takes over a matrix made elsewhere (e.g. by ReadGrid) for release.
    float** Own(float** m) {
        owned.push_back(m);
        return m;
    }

    // The first free position of the table.
    int FreePosition() const {
        int p = 1;
        while (p < gridmaxanzahl && !table[p].internalName.empty()) ++p;
        return p;
    }

    std::ostringstream& Out() { return out; }

    std::vector<GridTableEntry> table;
    std::vector<RowRange> ranges;
    std::vector<float**> owned;
};

// A binary grid file read without the model's reader: the twelve header
// floats and the cells, row by row.
struct BinaryGrid {
    std::vector<float> header;
    std::vector<float> cells;
    int ncols = 0;
    float At(int row, int col) const {
        return cells[static_cast<std::size_t>((row - 1) * ncols + (col - 1))];
    }
};

inline BinaryGrid ReadBinary(const std::string& path) {
    const std::string bytes = ReadFileText(path);
    BinaryGrid g;
    const std::size_t n = bytes.size() / 4;
    std::vector<float> all(n);
    std::memcpy(all.data(), bytes.data(), n * 4);  // the test machines are little-endian
    if (n >= 12) {
        g.header.assign(all.begin(), all.begin() + 12);
        g.cells.assign(all.begin() + 12, all.end());
        g.ncols = static_cast<int>(g.header[0]);
    }
    return g;
}

// Writes a binary grid file by hand: the header (statistics fields 0 but
// the last, `last`) and the cells.
inline void WriteBinary(const std::string& path, std::vector<float> header,
                        const std::vector<float>& cells) {
    header.resize(12, 0.0f);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(header.data(), 4, header.size(), f);
    if (!cells.empty()) std::fwrite(cells.data(), 4, cells.size(), f);
    std::fclose(f);
}

}  // namespace gridtest
