#pragma once
// The set-up object of the tests on a fresh grid table, with its messages
// kept: the zone grid of a small basin read and ranked, grids of its
// geometry put into the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/errorcode.h"
#include "framework/gridtable.h"
#include "grid_fixture.h"
#include "setup/defltuzr.h"
#include "testutil.h"

namespace setup_test {

using gridtest::FreshTable;
using gridtest::Rows;

inline int CountOf(const std::string& text, const std::string& pattern) {
    int n = 0;
    for (std::size_t at = text.find(pattern); at != std::string::npos;
         at = text.find(pattern, at + 1))
        ++n;
    return n;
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

    std::vector<GridTableEntry> table = FreshTable();
    std::ostringstream out;
    std::unique_ptr<ExposedSetup> ini;
};

// Reads the zone grid of `rows` (written as `name` in `dir`) into the set-up
// object and ranks its zones; the grid file's path.
inline std::string PrepareBasin(SetupObject& s, const TempDir& dir, const Rows& rows,
                                const std::string& name = "zones.asc", float cellsize = 100) {
    const std::string path = dir.write(name, gridtest::AsciiGridText(rows, 1000, 2000, cellsize));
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
    gridtest::CopyRows(m, d.nrows, d.ncols, rows);
    s.table[position].internalName = name;
    s.table[position].fileName = fileName.empty() ? name + ".grd" : fileName;
    s.table[position].data = m;
    d.setupGridCount = std::max(d.setupGridCount, position - 2);
    return m;
}

}  // namespace setup_test
