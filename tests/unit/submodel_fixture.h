#pragma once
// A process submodel on a small basin of its own: a grid table with the zone
// grid at position 1, grids added by name (nodata outside the basin), the
// zone set of codes 3 and 7 and the settings a submodel is built with.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/gridtable.h"
#include "framework/settings.h"
#include "grid_fixture.h"
#include "testutil.h"

namespace gridtest {

class SubmodelBasin : public ::testing::Test {
protected:
    using Value = std::function<float(int, int)>;

    // A fresh grid table with the zone grid of the rows (north first) at
    // position 1 and the row ranges of its basin cells.
    void ZoneBasin(const Rows& zoneRows) {
        table = FreshTable();
        zoneValues = zoneRows;
        nrows = static_cast<int>(zoneRows.size());
        ncols = static_cast<int>(zoneRows[0].size());
        ranges = RowRangesOf(zoneRows);
        Add(
            "[zone_grid]", [&](int r, int c) { return zoneValues[r - 1][c - 1]; }, 1);
    }

    bool InBasin(int r, int c) const { return zoneValues[r - 1][c - 1] != kNodata; }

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
                g[r][c] = position == 1 || InBasin(r, c) ? value(r, c) : kNodata;
        table[std::size_t(position)].internalName = name;
        table[std::size_t(position)].fileName = name + ".grd";
        table[std::size_t(position)].data = g;
        return g;
    }
    float** Add(const std::string& name, float value, int position = 0) {
        return Add(
            name, [=](int, int) { return value; }, position);
    }

    int Position(const std::string& name) const {
        for (int p = 1; p < gridmaxanzahl; ++p)
            if (table[std::size_t(p)].internalName == name) return p;
        return 0;
    }

    // The settings of the module on this basin at 50 N, 15 E (reference
    // meridian 15), with "control.txt" of the directory as control file and
    // the directory for the outputs.
    SubmodelSettings BasinSettings(const std::string& moduleName) {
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
        s.nodata_value = kNodata;
        s.outputList = &outputList;
        s.date = ModelDate{24, 31, 12, 2001};
        s.defaultOutputDirectory = dir.file("");
        return s;
    }

    TempDir dir;
    std::vector<GridTableEntry> table;
    Rows zoneValues;
    std::vector<Matrix> grids;
    std::vector<RowRange> ranges;
    int nrows = 0, ncols = 0;
    // Zone codes 3 and 7 at zone positions 1 and 2, half of the basin each.
    int zoneIndex[8] = {0, 0, 0, 1, 0, 0, 0, 2};
    ZoneRecord zones[3] = {ZoneRecord{}, ZoneRecord{0, 0, 3, 0.5, 0}, ZoneRecord{0, 0, 7, 0.5, 0}};
    std::vector<int> outputList = {0};
    std::ostringstream out;
};

}  // namespace gridtest
