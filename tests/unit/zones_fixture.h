#pragma once
// Grid files and a set-up object for the tests of the zone grid, the
// derived grids and the standard and variable grids.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "setup_fixture.h"

namespace zones_test {

constexpr float ND = -9999.0f;

using Rows = std::vector<std::vector<float>>;

// An ASCII grid file of the given rows (north first).
inline std::string AsciiGrid(const Rows& rows, float xll = 1000, float yll = 2000,
                             float cellsize = 100, float nodata = ND) {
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

// A binary grid file: the twelve header floats, then the rows.
inline std::string BinaryGrid(const Rows& rows, float xll = 1000, float yll = 2000,
                              float cellsize = 100, float nodata = ND) {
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

// Two zones, codes 7 (met first) and 3, with nodata holes at the edges.
inline Rows TwoZoneRows() {
    return {{ND, ND, 7, 7, ND}, {ND, 7, 7, 3, 3}, {7, 7, 3, 3, ND}, {ND, ND, ND, 3, ND}};
}

// The set-up object with its protected set-up work open to the tests.
class ExposedSetup : public defaultini {
public:
    using defaultini::defaultini;
    using defaultini::ReadStandardGridData;
};

// A set-up object on a fresh grid table, with its messages kept.
struct SetupObject {
    explicit SetupObject(const std::string& controlFile = "none.ctl") {
        int status = -1;
        ini = std::make_unique<ExposedSetup>(status, out, controlFile, 1, table.data());
        EXPECT_EQ(status, 0);
        out.str("");  // the banner of the constructor
    }
    ~SetupObject() { ini->FreeMemory(); }
    std::string messages() const { return out.str(); }

    std::vector<GridTableEntry> table = setup_test::FreshTable();
    std::ostringstream out;
    std::unique_ptr<ExposedSetup> ini;
};

// A binary grid file as written: its twelve header floats and its cells,
// row 1 first. Empty when the file cannot be read.
struct GridFileContent {
    std::vector<float> header;
    std::vector<float> cells;
    float at(int ncols, int r, int c) const { return cells[(r - 1) * ncols + (c - 1)]; }
};

inline GridFileContent ReadBinaryGridFile(const std::string& path) {
    GridFileContent g;
    const std::string bytes = ReadFileText(path);
    if (bytes.size() < 48) return g;
    std::vector<float> all(bytes.size() / sizeof(float));
    std::memcpy(all.data(), bytes.data(), all.size() * sizeof(float));
    g.header.assign(all.begin(), all.begin() + 12);
    g.cells.assign(all.begin() + 12, all.end());
    return g;
}

// Reads the zone grid of `rows` (written as `name` in `dir`) into the set-up
// object and ranks its zones; the grid file's path.
inline std::string PrepareBasin(SetupObject& s, const TempDir& dir, const Rows& rows,
                                const std::string& name = "zones.asc", float cellsize = 100) {
    const std::string path = dir.write(name, AsciiGrid(rows, 1000, 2000, cellsize));
    s.table[1].fileName = path;
    s.table[1].internalName = "[zone_grid]";
    defaultini& d = *s.ini;
    d.ReadFirstGrid(d.ncols, d.nrows, d.xllcorner, d.yllcorner, d.cellsize, d.nodata_value);
    d.RankZones(s.table.data(), d.relCellArea, d.ncols, d.nrows, d.nodata_value);
    // A flat elevation model at position 2, as every set-up has one.
    s.table[2].fileName = "dem.asc";
    s.table[2].internalName = "[elevation_model]";
    s.table[2].data = d.matrix(1, d.nrows, 1, d.ncols);
    s.out.str("");
    return path;
}

// Puts a grid of the model geometry into the table at `position` under
// `name`, counted as a set-up grid.
inline float** AddGrid(SetupObject& s, int position, const std::string& name, const Rows& rows,
                       const std::string& fileName = "") {
    defaultini& d = *s.ini;
    if (s.table[position].data != nullptr)
        d.free_matrix(s.table[position].data, 1, d.nrows, 1, d.ncols);
    float** m = d.matrix(1, d.nrows, 1, d.ncols);
    for (int r = 1; r <= d.nrows; ++r)
        for (int c = 1; c <= d.ncols; ++c) m[r][c] = rows[r - 1][c - 1];
    s.table[position].internalName = name;
    s.table[position].fileName = fileName.empty() ? name + ".grd" : fileName;
    s.table[position].data = m;
    d.setupGridCount = std::max(d.setupGridCount, position - 2);
    return m;
}

}  // namespace zones_test
