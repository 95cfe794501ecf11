#pragma once
// A soil model on a small basin of its own: the grid table with the model
// zone grid, the elevation model and the grids the soil model reads, a soil
// table, and a control file with "[soil_model]" and "[infiltration_model]"
// written from a few settings.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/gridtable.h"
#include "framework/statefiles.h"
#include "grid_fixture.h"
#include "parameters/soiltable.h"
#include "soil/infilt.h"
#include "testutil.h"

namespace soiltest {

constexpr float ND = gridtest::kNodata;
using gridtest::Rows;
using Value = std::function<float(int, int)>;

// The settings of the two sections, each line as it stands in the file.
struct Sections {
    int soilSwitch = 1;
    std::string dt = "60";
    int methode = 1;
    std::vector<int> gridCodes = std::vector<int>(8, 0);
    std::vector<int> tableCodes = std::vector<int>(9, 0);
    std::string codeRow = "1";
    // One row per parameter: m, Tkorr, Kkorr, k_ELS_QD, SHmax, k_ELS_QI,
    // k_ELS_QBB, alpha, QBBini, SUZini, SDini, Pgrenz, Rrueck, QDsnow.
    std::vector<std::string> rows = {"0.02", "1e-8", "1",  "1",   "50", "2", "1",
                                     "0",    "0",    "10", "0.5", "5",  "0", "0"};
    std::string stateRead = "0";
    std::string storageFile = "storage.qmv";
    // The lines of "[infiltration_model]" after its first value.
    int ignoranz = 0;
    std::string infiltration = "60\nexcess.asc\n0\nexcess.tab 0\nmarker.asc\n0\n0.5\n";
    // Sections after these two (as they stand in the file).
    std::string more;

    std::string Text(const TempDir& dir) const {
        static const char* const grids[] = {"sd", "suz", "sif", "sbia", "nfkia", "ssp", "qd", "qi"};
        static const char* const tables[] = {"qd", "qi",  "qb",  "qbb", "qg",
                                             "sb", "suz", "sif", "sd"};
        std::ostringstream s;
        s << "[other]\n5\n\n[soil_model]\n" << soilSwitch << "   # switch\n" << dt << "\n";
        if (soilSwitch != 0) {
            s << methode << "   # Methode\n";
            for (int i = 0; i < 8; ++i)
                s << dir.file(std::string(grids[i]) + ".asc") << "\n" << gridCodes[i] << "\n";
            s << dir.file("peak.asc") << "\n";
            for (int i = 0; i < 9; ++i)
                s << dir.file(std::string(tables[i]) + ".tab") << " " << tableCodes[i] << "\n";
            s << codeRow << "\n";
            for (const std::string& r : rows) s << r << "\n";
            s << stateRead << "\n" << storageFile << "\n";
        }
        s << "\n[infiltration_model]\n" << ignoranz << "\n";
        if (ignoranz != 0) s << infiltration;
        s << "\n" << more << "\n[next]\n1\n";
        return s.str();
    }
};

// The basin: model zones and soil zones on 4 x 5 cells of 100 m, grids
// given per cell; a soil table of one type (drainable porosity 0.1, suction
// 300 mm).
class SoilBasin : public ::testing::Test {
protected:
    struct Release {
        void operator()(infiltrationsmodellklasse* m) const {
            m->FreeMemory();
            delete m;
        }
    };
    using Module = std::unique_ptr<infiltrationsmodellklasse, Release>;

    void SetUp() override {
        soilTable.resize(2);
        soilTable[0].code = 1;
        soilTable[1].code = 1;
        soilTable[1].drainablePorosity = 0.1f;
        soilTable[1].suction = 300;
    }

    // A fresh table with the model zone grid, the soil zone grid and the
    // grids every soil model reads: uniform unless changed with Set.
    void Basin(const Rows& modelZones, const Rows& soilZones) {
        table = gridtest::FreshTable();
        grids.clear();
        modelValues = modelZones;
        nrows = static_cast<int>(modelZones.size());
        ncols = static_cast<int>(modelZones[0].size());
        ranges = gridtest::RowRangesOf(modelZones);
        Add("[zone_grid]", Rows(modelZones), 1);
        Add("[elevation_model]", gridtest::Filled(nrows, ncols, 500), 2);
        Add("zonegrid_soilmodel", soilZones);
        Add("topographic_faktor", 7);
        Add("soil_storage", 0.5f);
        Add("available_soil_moisture", 100);
        Add("hydraulic_conductivity", 1e-6f);
        Add("fillable_porosity", 0.35f);
        Add("root_depth1", 0.4f);
        Add("soil_types", 1);
        Add("precipitation", 0);
    }

    // A grid under `name` (at `position`, or the next free one).
    float** Add(const std::string& name, const Rows& rows, int position = 0) {
        if (position == 0) position = FirstFreeGridPosition(table.data());
        grids.emplace_back(rows);
        float** g = grids.back().data();
        table[std::size_t(position)].internalName = name;
        table[std::size_t(position)].fileName = name + ".grd";
        table[std::size_t(position)].data = g;
        return g;
    }
    float** Add(const std::string& name, float value) {
        return Add(name, gridtest::Filled(nrows, ncols, value));
    }
    float** Grid(const std::string& name) {
        for (int p = 1; p < gridmaxanzahl; ++p)
            if (table[std::size_t(p)].internalName == name) return table[std::size_t(p)].data;
        return nullptr;
    }
    int Position(const std::string& name) const {
        for (int p = 1; p < gridmaxanzahl; ++p)
            if (table[std::size_t(p)].internalName == name) return p;
        return 0;
    }
    // Sets every cell of a grid given by the test.
    void Set(const std::string& name, const Rows& rows) {
        gridtest::CopyRows(Grid(name), nrows, ncols, rows);
    }

    SubmodelSettings Settings() {
        SubmodelSettings s;
        s.moduleName = "infiltration_model";
        s.controlFile = dir.file("control.txt");
        s.outputInterval = 24;
        s.gridinfo = table.data();
        s.zoneIndex = modelZoneIndex;  // the set-up object's set, replaced
        s.zoneTable = modelZoneTable;
        s.zoneCount = 1;
        s.maxZoneCode = 0;
        s.rowRanges = ranges.data();
        s.ncols = ncols;
        s.nrows = nrows;
        s.xllcorner = 1000;
        s.yllcorner = 2000;
        s.cellsize = 100;
        s.nodata_value = ND;
        s.outputList = &outputList;
        s.date = ModelDate{24, 31, 12, 2001};
        s.soilTable = soilTable.data();
        s.defaultOutputDirectory = dir.file("");
        s.stateFiles = &stateFiles;
        return s;
    }

    // Builds the soil object from the sections; the status is expected 0
    // unless asked for.
    Module Make(const Sections& sections, int* statusOut = nullptr) {
        dir.write("control.txt", sections.Text(dir));
        int status = -1;
        Module m(new infiltrationsmodellklasse(status, out, Settings()));
        if (statusOut != nullptr)
            *statusOut = status;
        else
            EXPECT_EQ(status, 0) << out.str();
        if (status == 0) m->SetReady(1);
        return m;
    }
    int StatusOf(const Sections& sections) {
        int status = -1;
        Make(sections, &status);
        return status;
    }

    TempDir dir;
    WorkingDirectory cwd{dir.path()};  // "modell.log" and the storage file land here
    std::vector<GridTableEntry> table;
    Rows modelValues;
    std::vector<gridtest::Matrix> grids;
    std::vector<RowRange> ranges;
    std::vector<SoilTableEntry> soilTable;
    int nrows = 0, ncols = 0;
    int modelZoneIndex[1] = {1};
    ZoneRecord modelZoneTable[2];
    std::vector<int> outputList = {0};
    StateFileLog stateFiles;
    std::ostringstream out;
};

}  // namespace soiltest
