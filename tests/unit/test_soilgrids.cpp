/*
 * Four tests run CreateSoilParameterGrids on a 4 x 5 basin and check the grids it derives from
 * soil types, root depths and the soil table, in memory and as binary files next to the soil file.
 * SoilBasin has to fill the table and add both input grids before the call. The other cases cover
 * a grid that already exists, missing soil types and a grid table without a free position.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/errorcode.h"
#include "parameters/soiltable.h"
#include "testutil.h"
#include "vegetation_fixture.h"

using veg_test::Basin;
using veg_test::ND;
using veg_test::Rows;

namespace {

// Two zones with holes inside the row ranges and cells outside them.
const Rows kZones{{ND, 7, ND, 7, ND}, {ND, 3, 3, 3, 3}, {3, 3, ND, 3, ND}, {ND, ND, 3, ND, ND}};
// Soil-table positions (after the code check) of the basin cells.
const Rows kSoils{{ND, 1, ND, 2, ND}, {ND, 1, 2, 2, 1}, {1, 1, ND, 2, ND}, {ND, ND, 2, ND, ND}};
const Rows kRoots{{ND, 0.8f, ND, 1.5f, ND},
                  {ND, 0.8f, 1.5f, 1.5f, 0.8f},
                  {0.8f, 0.8f, ND, 1.5f, ND},
                  {ND, ND, 1.5f, ND, ND}};

struct SoilBasin : Basin {
    SoilBasin() : Basin(kZones) {
        ini().soilTable = new SoilTableEntry[3];
        // No cell of kSoils points to entry 0, so it gets no soil values; loam and clay sit at 1
        // and 2, the numbers the cells hold.
        ini().soilTable[0].code = 2;
        SoilTableEntry& loam = ini().soilTable[1];
        loam.code = 1;
        loam.FCap = 25;
        // Percent: 35 becomes 0.35 in fillable_porosity, while ksat_pendrast below reaches
        // hydraulic_conductivity unchanged.
        loam.mSB = 35;
        loam.ksat_pendrast = 1e-5f;
        SoilTableEntry& clay = ini().soilTable[2];
        clay.code = 2;
        clay.FCap = 30;
        clay.mSB = 45;
        clay.ksat_pendrast = 2e-6f;
        // Derived files keep this folder and stem and swap the extension: soils.asc leads to
        // soils.$fk, soils.$k and soils.$na.
        soilFile = dir.file("soils.asc");
        Add("soil_types", kSoils, soilFile);
        Add("root_depth1", kRoots);
    }
    std::string soilFile;
};

// Value of a basin cell by its soil type, nodata for a hole in a row range,
// 0 outside the row ranges.
float Expected(int r, int c, float loam, float clay) {
    // Column ranges of kZones, indexed by the row from 1, so entry 0 is a filler. Row 1 spans
    // columns 2 to 4: column 3 is a hole and gives nodata, column 1 lies outside and gives 0.
    static const int first[5] = {0, 2, 2, 1, 3};
    static const int last[5] = {0, 4, 5, 4, 3};
    if (c < first[r] || c > last[r]) return 0;
    const float soil = kSoils[r - 1][c - 1];
    if (soil == ND) return ND;
    return soil == 1 ? loam : clay;
}

}  // namespace

TEST(SoilParameterGrids, DerivedFromTheSoilTypesAndWrittenOnce) {
    SoilBasin b;
    defaultini& d = b.ini();
    const int before = d.setupGridCount;
    d.CreateSoilParameterGrids();
    EXPECT_EQ(d.setupGridCount, before + 3);
    struct Grid {
        const char* name;
        const char* file;
        float loam, clay;
        int position;
    } grids[] = {
        // root depth x FCap x 10: 0.8 m x 25 % and 1.5 m x 30 %
        {"available_soil_moisture", "soils.$fk", 200, 450, d.availableSoilMoisturePosition},
        {"hydraulic_conductivity", "soils.$k", 1e-5f, 2e-6f, d.hydraulicConductivityPosition},
        {"fillable_porosity", "soils.$na", 0.35f, 0.45f, d.fillablePorosityPosition},
    };
    for (const Grid& g : grids) {
        const int p = b.Find(g.name);
        ASSERT_NE(p, 0) << g.name;
        EXPECT_EQ(g.position, p) << g.name;
        EXPECT_EQ(b.s.table[p].fileName, b.dir.file(g.file));
        EXPECT_EQ(b.s.table[p].writeOnes, 0) << "written once, then the code is 0 again";
        const gridtest::BinaryGrid file = gridtest::ReadBinary(b.dir.file(g.file));
        ASSERT_EQ(file.cells.size(), 20u) << g.file;
        ASSERT_EQ(file.ncols, 5) << g.file;
        for (int r = 1; r <= 4; ++r) {
            for (int c = 1; c <= 5; ++c) {
                const float want = Expected(r, c, g.loam, g.clay);
                // Relative, because the values run from 2e-6 to 450; where 0 is expected the match
                // must be exact.
                const float tolerance = std::abs(want) * 1e-6f;
                EXPECT_NEAR(b.s.table[p].data[r][c], want, tolerance) << g.name << r << c;
                EXPECT_NEAR(file.At(r, c), want, tolerance) << g.file << r << c;
            }
        }
    }
}

TEST(SoilParameterGrids, GivenGridsAreTakenAsTheyAre) {
    SoilBasin b;
    defaultini& d = b.ini();
    // Taken before Add, which puts the new grid at this position.
    const int given = b.next;
    float** k = b.Add("hydraulic_conductivity", 3e-4f);
    d.CreateSoilParameterGrids();
    EXPECT_EQ(d.hydraulicConductivityPosition, given);
    // Cell (2,2) is loam and would hold 1e-5 had the grid been derived.
    EXPECT_EQ(k[2][2], 3e-4f);
    EXPECT_FALSE(std::filesystem::exists(b.dir.file("soils.$k")));
    EXPECT_TRUE(std::filesystem::exists(b.dir.file("soils.$fk")));
    EXPECT_TRUE(std::filesystem::exists(b.dir.file("soils.$na")));
}

TEST(SoilParameterGrids, WithoutSoilTypesNothingIsCreated) {
    Basin b(kZones);
    defaultini& d = b.ini();
    // A stale position, so that the 0 expected below can only come from the call itself.
    d.availableSoilMoisturePosition = 9;
    const int before = d.setupGridCount;
    d.CreateSoilParameterGrids();
    EXPECT_EQ(d.setupGridCount, before);
    EXPECT_EQ(d.availableSoilMoisturePosition, 0);
    EXPECT_EQ(b.Find("available_soil_moisture"), 0);
    EXPECT_EQ(b.Find("fillable_porosity"), 0);
}

TEST(SoilParameterGrids, AFullGridTableStopsTheSetUp) {
    SoilBasin b;
    // A name marks a position as taken; filling all from b.next upwards leaves none for the first
    // derived grid.
    for (int p = b.next; p < gridmaxanzahl; ++p) b.s.table[p].internalName = "taken";
    EXPECT_EQ(CodeOf([&] { b.ini().CreateSoilParameterGrids(); }), 12);
    EXPECT_EQ(b.Messages(), "no free grid found in memory (at position 1000\n");
    for (int p = b.next; p < gridmaxanzahl; ++p) b.s.table[p].internalName.clear();
}
