#pragma once
// A small basin for the tests of a process submodel: a grid table as the
// application creates it with the zone grid at position 1, grids added by
// name (nodata outside the basin), the zone set of the 4 x 5 layouts (codes
// 3 and 7), a directory for the control file and the outputs, the message
// stream and the settings the application hands a submodel on it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/gridtable.h"
#include "framework/settings.h"
#include "grid_fixture.h"
#include "testutil.h"

namespace submodeltest {

using Value = std::function<float(int, int)>;

// FreeMemory, then delete: the release of a model object.
template <typename Model>
struct Release {
    void operator()(Model* m) const {
        m->FreeMemory();
        delete m;
    }
};

// Mixed into a test fixture beside ::testing::Test.
struct SubmodelBasin {
    // A fresh grid table with the zone grid (rows from the north) at
    // position 1 and the row ranges of its basin cells.
    void Reset(const gridtest::Rows& zoneRows = gridtest::TwoZoneRows()) {
        table = gridtest::FreshTable();
        zoneValues = zoneRows;
        nrows = static_cast<int>(zoneRows.size());
        ncols = static_cast<int>(zoneRows[0].size());
        ranges = gridtest::RowRangesOf(zoneRows);
        Add(
            "[zone_grid]", [&](int r, int c) { return zoneValues[r - 1][c - 1]; }, 1);
    }

    bool InBasin(int r, int c) const { return zoneValues[r - 1][c - 1] != gridtest::kNodata; }

    // A grid under `name` at `position` (the next free one when 0), nodata
    // outside the basin.
    float** Add(const std::string& name, const Value& value, int position = 0) {
        if (position == 0)
            while (!table[std::size_t(++position)].internalName.empty()) {
            }
        grids.emplace_back(nrows, ncols);
        float** g = grids.back().data();
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c)
                g[r][c] = position == 1 || InBasin(r, c) ? value(r, c) : gridtest::kNodata;
        table[std::size_t(position)].internalName = name;
        table[std::size_t(position)].fileName = name + ".grd";
        table[std::size_t(position)].data = g;
        return g;
    }
    // The same value in every basin cell.
    float** Add(const std::string& name, float value, int position = 0) {
        return Add(
            name, [=](int, int) { return value; }, position);
    }

    // The position of the grid of that name, 0 when there is none.
    int Position(const std::string& name) const {
        for (int p = 1; p < gridmaxanzahl; ++p)
            if (table[std::size_t(p)].internalName == name) return p;
        return 0;
    }
    // The model object built from `s`: its status goes to *statusOut where
    // the test asks for it, otherwise any status but 0 fails the test.
    template <typename Model>
    std::unique_ptr<Model, Release<Model>> Construct(const SubmodelSettings& s, int* statusOut) {
        int status = -1;
        std::unique_ptr<Model, Release<Model>> m(new Model(status, out, s));
        if (statusOut != nullptr)
            *statusOut = status;
        else
            EXPECT_EQ(status, 0) << out.str();
        return m;
    }

    // The data of the grid of that name; a missing grid fails the test.
    float** Grid(const std::string& name) const {
        const int p = Position(name);
        EXPECT_NE(p, 0) << name;
        return p != 0 ? table[std::size_t(p)].data : nullptr;
    }

    // A grid the submodel registered at `position`: its internal name, file
    // name and write-code digits, `basin` in every basin cell and nodata
    // outside.
    struct Registered {
        int position;
        const char* name;
        const char* file;
        int ones, tens;
        float basin = 0;
    };
    void ExpectRegisteredBasinGrid(const Registered& g) const {
        const GridTableEntry& e = table[std::size_t(g.position)];
        EXPECT_EQ(e.internalName, g.name) << "position " << g.position;
        EXPECT_EQ(e.fileName, g.file) << g.name;
        EXPECT_EQ(e.writeOnes, g.ones) << g.name;
        EXPECT_EQ(e.writeTens, g.tens) << g.name;
        ASSERT_NE(e.data, nullptr) << g.name;
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c)
                EXPECT_EQ(e.data[r][c], InBasin(r, c) ? g.basin : gridtest::kNodata)
                    << g.name << " " << r << "," << c;
    }

    // The lines of a statistics table of the directory after its three
    // header lines.
    std::vector<std::string> Rows(const std::string& file) const {
        std::istringstream in(ReadFileText(dir.file(file)));
        std::vector<std::string> rows;
        std::string line;
        for (int i = 0; std::getline(in, line); ++i)
            if (i >= 3) rows.push_back(line);
        return rows;
    }

    // The settings of a submodel on the basin: its geometry of 100 m cells
    // from (1000, 2000), the zone set of codes 3 (position 1) and 7
    // (position 2), the row ranges and the table; at 50 N, 15 E (reference
    // meridian 15) on 31.12.2001, "control.txt" of the directory as control
    // file and the directory for the outputs.
    SubmodelSettings Settings(const std::string& moduleName) {
        SubmodelSettings s;
        s.moduleName = moduleName;
        s.controlFile = dir.file("control.txt");
        s.outputInterval = 1;
        s.latitude = 50;
        s.longitude = 15;
        s.referenceMeridian = 15;
        s.gridinfo = table.data();
        s.zoneIndex = zoneIndex;
        s.zoneTable = zones;
        s.zoneCount = 2;
        s.maxZoneCode = 7;
        s.rowRanges = ranges.data();
        s.ncols = ncols;
        s.nrows = nrows;
        s.xllcorner = 1000;
        s.yllcorner = 2000;
        s.cellsize = 100;
        s.nodata_value = gridtest::kNodata;
        s.outputList = &outputList;
        s.date = ModelDate{24, 31, 12, 2001};
        s.defaultOutputDirectory = dir.file("");
        return s;
    }

    TempDir dir;
    std::vector<GridTableEntry> table;
    gridtest::Rows zoneValues;
    std::vector<gridtest::Matrix> grids;
    std::vector<RowRange> ranges;
    int nrows = 0, ncols = 0;
    // Zone codes 3 and 7 at zone positions 1 and 2, each given an area share
    // of one half.
    int zoneIndex[8] = {0, 0, 0, 1, 0, 0, 0, 2};
    ZoneRecord zones[3] = {ZoneRecord{}, ZoneRecord{0, 0, 3, 0.5, 0}, ZoneRecord{0, 0, 7, 0.5, 0}};
    std::vector<int> outputList = {0};
    std::ostringstream out;
};

}  // namespace submodeltest
