#pragma once
// Grid files and a set-up object for the tests of the zone grid, the
// derived grids and the standard and variable grids.
#include <cstdio>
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

// A set-up object on a fresh grid table, with its messages kept.
struct SetupObject {
    explicit SetupObject(const std::string& controlFile = "none.ctl") {
        int status = -1;
        ini = std::make_unique<defaultini>(status, out, controlFile, 1, table.data());
        EXPECT_EQ(status, 0);
        out.str("");  // the banner of the constructor
    }
    ~SetupObject() { ini->FreeMemory(); }
    std::string messages() const { return out.str(); }

    std::vector<GridTableEntry> table = setup_test::FreshTable();
    std::ostringstream out;
    std::unique_ptr<defaultini> ini;
};

}  // namespace zones_test
