#pragma once
// The grids of the unit tests, in one place: the model's nodata value, the
// 4 x 5 zone layouts, 1-based matrices owned by the test, a grid table as
// the application creates it, the row ranges of a zone layout, grid files
// written and read without the model's reader, and a model object on a small
// hand-made geometry.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "framework/errorcode.h"
#include "framework/gridtable.h"
#include "framework/modelobject.h"
#include "framework/records.h"
#include "testutil.h"

namespace gridtest {

constexpr float kNodata = -9999.0f;

// Grid values row by row, north first.
using Rows = std::vector<std::vector<float>>;

// The 4 x 5 zone grid of the grid-file tests: row 1 has no basin cell, row 3
// has a nodata cell inside its row range, two zones (1 and 2).
//   .  .  .  .  .
//   .  1  1  2  .
//   1  1  .  2  2
//   .  .  2  2  .
inline Rows DefaultZones() {
    const float n = kNodata;
    return {{n, n, n, n, n}, {n, 1, 1, 2, n}, {1, 1, n, 2, 2}, {n, n, 2, 2, n}};
}

// The 4 x 5 zone grid of the set-up tests: two zones, codes 7 (met first)
// and 3, with nodata holes at the edges.
//   .  .  7  7  .
//   .  7  7  3  3
//   7  7  3  3  .
//   .  .  .  3  .
inline Rows TwoZoneRows() {
    const float n = kNodata;
    return {{n, n, 7, 7, n}, {n, 7, 7, 3, 3}, {7, 7, 3, 3, n}, {n, n, n, 3, n}};
}

// `value` in every cell of an nrows x ncols layout.
inline Rows Filled(int nrows, int ncols, float value) {
    return Rows(static_cast<std::size_t>(nrows),
                std::vector<float>(static_cast<std::size_t>(ncols), value));
}

// Copies the rows into a 1-based nrows x ncols matrix; rows of another
// size fail the test instead of writing past the matrix.
inline void CopyRows(float** m, int nrows, int ncols, const Rows& rows) {
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(nrows));
    for (int r = 1; r <= nrows; ++r) {
        const std::vector<float>& row = rows[static_cast<std::size_t>(r - 1)];
        ASSERT_EQ(row.size(), static_cast<std::size_t>(ncols)) << "row " << r;
        for (int c = 1; c <= ncols; ++c) m[r][c] = row[static_cast<std::size_t>(c - 1)];
    }
}

// A 1-based float matrix owned by the test (row 0 and column 0 exist and
// are unused), for code that takes grids as `float**`. Moving it keeps the
// pointers that were handed out.
class Matrix {
public:
    Matrix(int nrows, int ncols, float fill = 0.0f) : nrows_(nrows), ncols_(ncols) {
        cells_.assign(static_cast<std::size_t>(nrows + 1) * static_cast<std::size_t>(ncols + 1),
                      fill);
        rows_.resize(static_cast<std::size_t>(nrows) + 1);
        for (int r = 0; r <= nrows; ++r)
            rows_[static_cast<std::size_t>(r)] =
                cells_.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(ncols + 1);
    }
    explicit Matrix(const Rows& rows)
        : Matrix(static_cast<int>(rows.size()),
                 rows.empty() ? 0 : static_cast<int>(rows[0].size())) {
        CopyRows(data(), nrows_, ncols_, rows);
    }
    Matrix(Matrix&&) noexcept = default;
    Matrix& operator=(Matrix&&) noexcept = default;
    Matrix(const Matrix&) = delete;
    Matrix& operator=(const Matrix&) = delete;

    float** data() { return rows_.data(); }
    float* operator[](int r) { return rows_[static_cast<std::size_t>(r)]; }
    float& at(int r, int c) { return rows_[static_cast<std::size_t>(r)][c]; }
    int nrows() const { return nrows_; }
    int ncols() const { return ncols_; }

private:
    int nrows_ = 0;
    int ncols_ = 0;
    std::vector<float> cells_;
    std::vector<float*> rows_;
};

// A grid table as the application creates it: position 0 empty, every
// other position free.
inline std::vector<GridTableEntry> FreshTable() {
    std::vector<GridTableEntry> t(kGridTableSize, FreshGridTableEntry());
    t[0] = GridTableEntry();
    return t;
}

// Row ranges (positions 1..nrows, 0 unused) of a zone layout: the first and
// the last cell that is not `nodata`; a row without such a cell keeps the
// empty range.
inline std::vector<RowRange> RowRangesOf(const Rows& zones, float nodata = kNodata) {
    std::vector<RowRange> ranges(zones.size() + 1, RowRange{});
    for (std::size_t r = 0; r < zones.size(); ++r)
        for (std::size_t c = 0; c < zones[r].size(); ++c) {
            if (zones[r][c] == nodata) continue;
            RowRange& range = ranges[r + 1];
            if (range.last < range.first) range.first = static_cast<int>(c) + 1;
            range.last = static_cast<int>(c) + 1;
        }
    return ranges;
}

// The text of an ASCII grid file of the given rows.
inline std::string AsciiGridText(const Rows& rows, float xll = 1000, float yll = 2000,
                                 float cellsize = 100, float nodata = kNodata) {
    std::ostringstream s;
    s << "ncols\t" << rows[0].size() << "\nnrows\t" << rows.size() << "\nxllcorner\t" << xll
      << "\nyllcorner\t" << yll << "\ncellsize\t" << cellsize << "\nnodata_value\t" << nodata
      << "\n";
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) s << (c ? "\t" : "") << row[c];
        s << "\n";
    }
    return s.str();
}

// The bytes of a binary grid file of the given rows: the twelve header
// floats (statistics fields 0), then the rows.
inline std::string BinaryGridText(const Rows& rows, float xll = 1000, float yll = 2000,
                                  float cellsize = 100, float nodata = kNodata) {
    std::vector<float> v = {static_cast<float>(rows[0].size()),
                            static_cast<float>(rows.size()),
                            xll,
                            yll,
                            cellsize,
                            nodata,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0};
    for (const auto& row : rows) v.insert(v.end(), row.begin(), row.end());
    return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(float));
}

// Writes a binary grid file by hand: the header (padded with 0 to twelve
// floats) and the cells.
inline void WriteBinary(const std::string& path, std::vector<float> header,
                        const std::vector<float>& cells) {
    header.resize(12, 0.0f);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(header.data(), 4, header.size(), f);
    if (!cells.empty()) std::fwrite(cells.data(), 4, cells.size(), f);
    std::fclose(f);
}

// A binary grid file read without the model's reader: the twelve header
// floats and the cells, row 1 first. Empty when the file is shorter than
// its header.
struct BinaryGrid {
    std::vector<float> header;
    std::vector<float> cells;
    int ncols = 0;  // from the header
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

struct StreamHolder {
    std::ostringstream out;
};

// A model object on a hand-made geometry with its own grid table; grids it
// makes are freed with it.
class GridObject : public StreamHolder, public modelobject {
public:
    explicit GridObject(const std::string& outputDir = "", const std::string& inputDir = "",
                        bool ascii = false)
        : modelobject(out, "none.cntrl", ascii, inputDir, outputDir) {
        SetObjectName("gridtest");
        table = FreshTable();
        gridinfo = table.data();
    }

    ~GridObject() override {
        for (int p = 1; p < gridmaxanzahl; ++p)
            if (!table[p].internalName.empty()) FreeGrid(p);
        for (float** m : owned) free_matrix(m, 1, nrows, 1, ncols);
    }

    // Sets the geometry and, from the zone values, the zone grid at
    // position 1 and the row ranges.
    void Build(const Rows& zones, float xll = 1000.0f, float yll = 2000.0f, float cell = 25.0f,
               float nodata = kNodata) {
        nrows = static_cast<int>(zones.size());
        ncols = static_cast<int>(zones[0].size());
        xllcorner = xll;
        yllcorner = yll;
        cellsize = cell;
        nodata_value = nodata;
        RegisterGrid(1, "zones.asc", Grid(zones), nullptr, 1, "[zone_grid]", 0);
        ranges = RowRangesOf(zones, nodata);
        rowRanges = ranges.data();
    }

    // A new grid of the model size (freed with the object), filled with the
    // given rows, or with `value` everywhere.
    float** Grid(const Rows& rows) {
        float** m = Own(matrix(1, nrows, 1, ncols));
        CopyRows(m, nrows, ncols, rows);
        return m;
    }
    float** Grid(float value) { return Grid(Filled(nrows, ncols, value)); }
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

}  // namespace gridtest
