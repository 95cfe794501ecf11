/*
 * Tests the set-up steps that turn the codes in land use, soil and irrigation grids into positions
 * in their tables, split multilayer land use into one grid per layer, and compare glacier cells
 * with the subbasins. A test registers small grids, builds the tables by hand, runs a step and
 * compares the error code, the message text and the grid, which is changed in place. The zone grid
 * at position 1 decides which cells lie in the basin and therefore need a valid code. Order
 * matters between the steps: the layer grids are built from the positions the land use check
 * leaves behind. Near the end the same steps run on tables read from control file text, and one
 * check is repeated with different thread counts.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <limits>
#include <string>
#include <vector>

#include "grid_fixture.h"
#include "parameters/landuse.h"
#include "parameters/multilayer.h"
#include "parameters/soiltable.h"
#include "setup/irrigation.h"
#include "tables_support.h"

using tables_test::SetupUnderTest;

namespace {

// Appears in the messages as -9999.000000 and, cast to int32_t, also serves as a layer code
// meaning that a type has no land use in that layer.
constexpr float N = gridtest::kNodata;
using gridtest::Rows;

// Zones 1, 2 and 3 and cells outside the basin in column 5 and row 4.
const Rows kZones{{1, 1, 2, 2, N}, {1, 1, 2, 2, N}, {1, 3, 3, 2, N}, {N, 3, 3, N, N}};

// The dashed line that frames the error messages above and below. The expected texts are compared
// character by character, so its length matters.
const std::string kRule = "-----------------------------------------------------------------------";

// Holds a basin of 4 rows and 5 columns with the zone grid registered at position 1; the tests put
// the grid under check at position 2. Googletest builds a new fixture for each test, so tables and
// messages do not carry over between tests, but loops inside one test have to reset them by hand.
class CodeChecks : public ::testing::Test {
protected:
    // The grid size is set directly instead of being read from a file. It has to agree with the
    // bounds 1 to 4 and 1 to 5 that Put allocates and Read walks through.
    CodeChecks() {
        s.ini->ncols = 5;
        s.ini->nrows = 4;
        s.ini->nodata_value = N;
        Put(1, "zones.asc", "zone_grid", kZones);
    }

    // Allocates a matrix indexed from 1, copies the rows into it and registers it at the given
    // position. The returned pointer is the registered grid itself, so a test sees replacements
    // made in place and can alter cells between two checks. An earlier grid at that position is
    // not freed here; loops free it before calling again.
    float** Put(int position, const std::string& file, const std::string& name, const Rows& v) {
        float** g = s.ini->matrix(1, 4, 1, 5);
        gridtest::CopyRows(g, 4, 5, v);
        s.gridinfo[position].data = g;
        s.gridinfo[position].fileName = file;
        s.gridinfo[position].internalName = name;
        return g;
    }

    // Copies the grid from indices starting at 1 to rows starting at 0, so it can be compared by
    // value with a literal: g[2][3] becomes v[1][2].
    static Rows Read(float** g) {
        Rows v = gridtest::Filled(4, 5, 0);
        for (int r = 1; r <= 4; ++r)
            for (int c = 1; c <= 5; ++c) v[r - 1][c - 1] = g[r][c];
        return v;
    }

    // Entry 0 carries the number of entries in its code field and the real entries start at 1, so
    // a code's position follows from its place in the list: {5, 3, 9} puts 5 at position 1, 3 at 2
    // and 9 at 3. The pointer is overwritten without freeing, so a second table in one test needs
    // FreeTables first.
    void SoilTable(const std::vector<int32_t>& codes) {
        s.ini->soilTable = new SoilTableEntry[codes.size() + 1];
        s.ini->soilTable[0].code = static_cast<int32_t>(codes.size());
        for (std::size_t k = 0; k < codes.size(); ++k) s.ini->soilTable[k + 1].code = codes[k];
    }

    // Same layout as the soil table: the count in entry 0, the codes from entry 1 on.
    void LanduseTable(const std::vector<int32_t>& codes) {
        s.ini->landuseTable = new LanduseTableEntry[codes.size() + 1];
        s.ini->landuseTable[0].code = static_cast<int32_t>(codes.size());
        for (std::size_t k = 0; k < codes.size(); ++k) s.ini->landuseTable[k + 1].code = codes[k];
    }

    // One multilayer type: the code used in the land use grid and the land use codes of its
    // layers, first layer first.
    struct Type {
        int32_t code;
        std::vector<int32_t> layers;
    };
    // Besides the count in entry 0 of the table, each layer list starts with its own length: {7,
    // {11, 12}} is stored as {2, 11, 12}. The list is stored twice because the check replaces the
    // codes in Landuse_Layers, while layerCodes keeps them as read.
    void MultilayerTable(const std::vector<Type>& types) {
        s.ini->multilayerTable = new MultilayerLanduseEntry[types.size() + 1];
        s.ini->multilayerTable[0].code = static_cast<int32_t>(types.size());
        for (std::size_t k = 0; k < types.size(); ++k) {
            MultilayerLanduseEntry& e = s.ini->multilayerTable[k + 1];
            e.code = types[k].code;
            e.layerCount = static_cast<int32_t>(types[k].layers.size());
            e.Landuse_Layers = {e.layerCount};
            e.Landuse_Layers.insert(e.Landuse_Layers.end(), types[k].layers.begin(),
                                    types[k].layers.end());
            e.layerCodes = e.Landuse_Layers;
        }
    }

    // Takes the check as a member pointer so that one helper serves the soil, land use and
    // irrigation checks. The result is the error code raised, or 0 if the check ran to its end.
    int Raised(void (defaultini::*check)(int), int position) {
        return CodeOf([&] { (s.ini.get()->*check)(position); });
    }

    // The object under test together with its grid table gridinfo and the collected messages in
    // out.
    SetupUnderTest s;
};

}  // namespace

// The new value is the position in the table, not the rank of the code: 5, 3, 9 become 1, 2, 3.
// Basin cells must hold a table code; cells outside are replaced where they match and otherwise
// left alone. The messages follow the order of the table, not that of the cells.
TEST_F(CodeChecks, SoilCodesBecomeTablePositions) {
    SoilTable({5, 3, 9});
    // Outside the basin: 9 is a code and is replaced too, 42 is none and stays.
    float** g = Put(2, "soil.asc", "soil_types",
                    {{5, 5, 3, 3, 9}, {5, 9, 3, 3, 42}, {9, 9, 5, 3, N}, {N, 5, 3, 42, N}});
    s.ini->CheckSoilCodes(2);
    EXPECT_EQ(s.out.str(),
              "1.: checking soil type codes\n2.:replacing soil type codes soil.asc\n"
              "5 replaced by 1 ...\n3 replaced by 2 ...\n9 replaced by 3 ...\n");
    EXPECT_EQ(Read(g),
              (Rows{{1, 1, 2, 2, 3}, {1, 3, 2, 2, 42}, {3, 3, 1, 2, N}, {N, 1, 2, 42, N}}));
}

// The table {2, 1} swaps the two codes. Replacing one code after the other in the same grid would
// go wrong: the 2s would become 1s, and the second pass would turn these back into 2s together
// with the original 1s.
TEST_F(CodeChecks, CodesAreMatchedAsRead) {
    SoilTable({2, 1});
    float** g = Put(2, "soil.asc", "soil_types",
                    {{2, 2, 1, 1, N}, {1, 2, 1, 2, N}, {2, 1, 2, 1, N}, {N, 2, 1, N, N}});
    s.ini->CheckSoilCodes(2);
    EXPECT_EQ(s.out.str(),
              "1.: checking soil type codes\n2.:replacing soil type codes soil.asc\n"
              "2 replaced by 1 ...\n1 replaced by 2 ...\n");
    EXPECT_EQ(Read(g), (Rows{{1, 1, 2, 2, N}, {2, 1, 2, 1, N}, {1, 2, 1, 2, N}, {N, 1, 2, N, N}}));
}

// A code that already equals its position is not reported as replaced, so only the two heading
// lines appear. The 7 in column 5 lies outside the basin and raises no error.
TEST_F(CodeChecks, CodesEqualToTheirPositionsChangeNothing) {
    SoilTable({1, 2, 3});
    const Rows v{{1, 2, 3, 1, 7}, {2, 3, 1, 2, N}, {3, 1, 2, 3, N}, {N, 1, 2, N, N}};
    float** g = Put(2, "soil.asc", "soil_types", v);
    s.ini->CheckSoilCodes(2);
    EXPECT_EQ(s.out.str(), "1.: checking soil type codes\n2.:replacing soil type codes soil.asc\n");
    EXPECT_EQ(Read(g), v);
}

// The bad value sits at row 2, column 4, in zone 2. The value 5.5 shows that cells are compared
// without truncation, since 5 itself is in the table. The second heading is missing from the
// expected text and the grid is unchanged because the check finishes before replacing starts.
TEST_F(CodeChecks, BasinCellsWithoutATableCodeStopTheSetUp) {
    struct Case {
        const char* name;
        float value;
        // The value as the message prints it, with six decimals.
        const char* shown;
    };
    for (const Case& c : std::vector<Case>{{"unknown code", 7, "7.000000"},
                                           {"nodata in the basin", N, "-9999.000000"},
                                           {"not a whole number", 5.5f, "5.500000"}}) {
        SetupUnderTest fresh;
        s.out.str("");
        SoilTable({5, 3});
        const Rows v{{5, 5, 3, 3, N}, {5, 5, 3, c.value, N}, {5, 3, 3, 3, N}, {N, 3, 3, N, N}};
        float** g = Put(2, "soil.asc", "soil_types", v);
        EXPECT_EQ(Raised(&defaultini::CheckSoilCodes, 2), 32) << c.name;
        EXPECT_EQ(s.out.str(), "1.: checking soil type codes\n\n\n" + kRule + "\nsoil type " +
                                   c.shown +
                                   " in grid soil.asc (soil_types)\nis not present in "
                                   "the control file \n" +
                                   kRule + "\n\n")
            << c.name;
        EXPECT_EQ(Read(g), v) << "a refused grid is left as read";
        // The next case allocates a new table and a new grid, so both are released here. The data
        // pointer is cleared so that no freed grid stays registered.
        s.ini->FreeTables();
        s.ini->free_matrix(g, 1, 4, 1, 5);
        s.gridinfo[2].data = nullptr;
    }
}

// Runs the land use check twice on the same grid, first with valid codes and then with one that is
// missing. A missing land use code raises 31, where the soil check raises 32.
TEST_F(CodeChecks, LanduseCodesBecomeTablePositionsAndAnUnknownOneIs31) {
    LanduseTable({10, 20});
    float** g =
        Put(2, "lu.asc", "landuse",
            {{10, 10, 20, 20, N}, {10, 10, 20, 20, N}, {10, 20, 20, 20, N}, {N, 20, 20, N, N}});
    s.ini->CheckLanduseCodes(2);
    EXPECT_EQ(s.out.str(),
              "1.: checking codes in land use grid\n2.:replacing codes in land use grid lu.asc\n"
              "10 replaced by 1 ...\n20 replaced by 2 ...\n");
    EXPECT_EQ(Read(g), (Rows{{1, 1, 2, 2, N}, {1, 1, 2, 2, N}, {1, 2, 2, 2, N}, {N, 2, 2, N, N}}));

    // The codes as read again, one of them missing from the table.
    s.out.str("");
    // The first check left positions in the grid. Multiplying by 10 restores the codes, 1 to 10
    // and 2 to 20, and nodata cells are skipped so that they stay nodata.
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 5; ++c)
            if (g[r][c] != N) g[r][c] *= 10;
    // Row 2, column 3 lies in zone 2, so the unknown code 30 counts as an error.
    g[2][3] = 30;
    EXPECT_EQ(Raised(&defaultini::CheckLanduseCodes, 2), 31);
    EXPECT_EQ(s.out.str(), "1.: checking codes in land use grid\n\n\n" + kRule +
                               "\nland use 30.000000 in grid lu.asc (landuse)\nis not present in "
                               "the land use table in the control file \n" +
                               kRule + "\n\n");
}

// With a count of 0 no code can match, so the first basin cell, row 1 and column 1 with the value
// 1, is the one reported.
TEST_F(CodeChecks, EmptyTableFailsAtTheFirstBasinCell) {
    LanduseTable({});
    Put(2, "lu.asc", "landuse", kZones);
    EXPECT_EQ(Raised(&defaultini::CheckLanduseCodes, 2), 31);
    EXPECT_NE(s.out.str().find("land use 1.000000 in grid"), std::string::npos);
}

// Position 0 is what FindGrid returns for a name it does not find, so its result can be passed
// straight to a check even if the model has no such grid. Nothing is printed either.
TEST_F(CodeChecks, PositionZeroChecksNothing) {
    EXPECT_EQ(Raised(&defaultini::CheckLanduseCodes, 0), 0);
    EXPECT_EQ(Raised(&defaultini::CheckSoilCodes, 0), 0);
    EXPECT_EQ(Raised(&defaultini::CheckIrrigationCodes, 0), 0);
    EXPECT_EQ(s.out.str(), "");
}

// Cells at or below 0 need no table entry, even inside the basin: 0, -1 and -3 pass through
// unchanged while 4 and 6 become 1 and 2.
TEST_F(CodeChecks, IrrigationChecksOnlyPositiveCells) {
    std::vector<IrrigationTableEntry> table(3);
    table[0].code = 2;
    table[1].code = 4;
    table[2].code = 6;
    // The table belongs to the local vector here, unlike the soil and land use tables, which the
    // helpers allocate with new.
    s.ini->irrigationTable = table.data();
    float** g = Put(2, "irr.asc", "irrigation_codes",
                    {{0, 4, 6, -1, N}, {4, 4, 6, 6, N}, {0, 0, 6, -3, N}, {N, 4, 0, N, N}});
    s.ini->CheckIrrigationCodes(2);
    EXPECT_EQ(s.out.str(),
              "1.: checking codes in irrigation grid\n2.:replacing codes in irrigation grid "
              "irr.asc\n4 replaced by 1 ...\n6 replaced by 2 ...\n");
    EXPECT_EQ(Read(g),
              (Rows{{0, 1, 2, -1, N}, {1, 1, 2, 2, N}, {0, 0, 2, -3, N}, {N, 1, 0, N, N}}));

    s.out.str("");
    // This cell held 0 and was ignored before. As a positive value that is not in the table {4, 6}
    // it now raises 31, the same code as for land use.
    g[1][1] = 5;
    EXPECT_EQ(Raised(&defaultini::CheckIrrigationCodes, 2), 31);
    EXPECT_NE(s.out.str().find("\nirrigation type 5.000000 in grid irr.asc (irrigation_codes)\nis "
                               "not present in the irrigation table in the control file \n"),
              std::string::npos);
    // Takes the pointer back so that ini does not keep the address of a vector that ends with this
    // test.
    s.ini->irrigationTable = nullptr;
}

// --- multilayer land use ---

TEST_F(CodeChecks, MultilayerAndLayerCodesBecomePositionsAndEachLayerGetsAGrid) {
    // With a multilayer table the grid holds type codes, and the layer codes inside the types are
    // looked up in the land use table. That table is {12, 11, 13}, so 12, 11, 13 become 1, 2, 3:
    // type 7 goes from {11, 12} to {2, 1} and type 8 from {11, 13} to {2, 3}. The messages take
    // the types in turn and, within a type, follow the land use table, which is why layer 2 of the
    // first type is reported before layer 1.
    LanduseTable({12, 11, 13});
    MultilayerTable({{7, {11, 12}}, {8, {11, 13}}});
    float** lu = Put(2, "lu.asc", "landuse",
                     {{7, 7, 8, 8, N}, {7, 7, 8, 8, N}, {7, 8, 8, 8, N}, {N, 8, 8, N, N}});
    s.ini->CheckLanduseCodes(2);
    EXPECT_EQ(s.out.str(),
              "1.: checking codes in land use grid\n2.:replacing codes in land use grid lu.asc\n"
              "7 replaced by 1 ...\n8 replaced by 2 ...\n"
              "Code replacement in MultiLayer-Landuse 1: changed Layer-Code #2 from 12 to 1\n"
              "Code replacement in MultiLayer-Landuse 1: changed Layer-Code #1 from 11 to 2\n"
              "Code replacement in MultiLayer-Landuse 2: changed Layer-Code #1 from 11 to 2\n"
              "Code replacement in MultiLayer-Landuse 2: changed Layer-Code #2 from 13 to 3\n");
    EXPECT_EQ(Read(lu), (Rows{{1, 1, 2, 2, N}, {1, 1, 2, 2, N}, {1, 2, 2, 2, N}, {N, 2, 2, N, N}}));
    EXPECT_EQ(s.ini->multilayerTable[1].Landuse_Layers, (std::vector<int32_t>{2, 2, 1}));
    EXPECT_EQ(s.ini->multilayerTable[2].Landuse_Layers, (std::vector<int32_t>{2, 2, 3}));
    // Still the codes from the table, unlike Landuse_Layers, which now holds positions.
    EXPECT_EQ(s.ini->multilayerTable[2].layerCodes, (std::vector<int32_t>{2, 11, 13}));

    // The two new grids take the free positions 3 and 4. In landuseLayerGrids index 0 is the
    // multilayer grid itself and the layers follow from index 1, which gives three entries for two
    // layers.
    s.ini->CreateLanduseLayerGrids();
    EXPECT_EQ(s.ini->landuseLayerCount, 2);
    EXPECT_EQ(s.ini->setupGridCount, 2);
    ASSERT_EQ(s.ini->landuseLayerGrids.size(), 3u);
    EXPECT_EQ(s.ini->landuseLayerGrids[0], lu);
    EXPECT_EQ(s.gridinfo[2].internalName, "landuse") << "the multilayer grid keeps its name";
    for (int k = 1; k <= 2; ++k) {
        const GridTableEntry& e = s.gridinfo[2 + k];
        EXPECT_EQ(e.internalName, "landuse" + std::to_string(k));
        EXPECT_EQ(e.fileName, "landuse" + std::to_string(k));
        EXPECT_EQ(e.writeOnes, 0);
        EXPECT_EQ(e.data, s.ini->landuseLayerGrids[k]);
    }
    // Both types have code 11 as first layer, so layer 1 is position 2 throughout the basin.
    EXPECT_EQ(Read(s.gridinfo[3].data),
              (Rows{{2, 2, 2, 2, N}, {2, 2, 2, 2, N}, {2, 2, 2, 2, N}, {N, 2, 2, N, N}}));
    // Layer 2 separates the types: cells of type 1 get position 1 (code 12), cells of type 2 get
    // position 3 (code 13).
    EXPECT_EQ(Read(s.gridinfo[4].data),
              (Rows{{1, 1, 3, 3, N}, {1, 1, 3, 3, N}, {1, 3, 3, 3, N}, {N, 3, 3, N, N}}));
}

// A type may lack an upper layer by giving nodata as its code. Type 2 is {2, nodata}, so the check
// accepts it and the second layer grid holds nodata in its cells, while cells of type 1 hold 2.
TEST_F(CodeChecks, NodataLayerCodeIsAcceptedAboveTheFirstLayer) {
    LanduseTable({1, 2});
    MultilayerTable({{1, {1, 2}}, {2, {2, static_cast<int32_t>(N)}}});
    Put(2, "lu.asc", "landuse", kZones);  // zone 3 cells hold no type: use zones 1, 2 only
    // The zone number 3 is no type code and would stop the check, so the four cells of zone 3 are
    // set to type 2 in row 3 and type 1 in row 4.
    s.gridinfo[2].data[3][2] = s.gridinfo[2].data[3][3] = 2;
    s.gridinfo[2].data[4][2] = s.gridinfo[2].data[4][3] = 1;
    s.ini->CheckLanduseCodes(2);
    s.ini->CreateLanduseLayerGrids();
    EXPECT_EQ(Read(s.gridinfo[4].data),
              (Rows{{2, 2, N, N, N}, {2, 2, N, N, N}, {2, N, N, N, N}, {N, 2, 2, N, N}}));
}

// Type 2 has a single layer, so its cells get -9999 in the second layer grid instead of a value
// read past the end of its layer list.
TEST_F(CodeChecks, FewerLayersGiveMinus9999) {
    LanduseTable({1, 2});
    MultilayerTable({{1, {1, 2}}, {2, {2}}});
    // Equal layer counts are the reader's rule; the layer grids still mark a
    // shorter stack.
    Put(2, "lu.asc", "landuse",
        {{1, 1, 2, 2, N}, {1, 1, 2, 2, N}, {1, 2, 2, 2, N}, {N, 1, 1, N, N}});
    // The code check can be left out here because the codes 1 and 2 already equal their positions
    // in both tables.
    s.ini->CreateLanduseLayerGrids();
    EXPECT_EQ(Read(s.gridinfo[4].data), (Rows{{2, 2, -9999, -9999, N},
                                              {2, 2, -9999, -9999, N},
                                              {2, -9999, -9999, -9999, N},
                                              {N, 2, 2, N, N}}));
}

// Errors in multilayer land use raise 311 instead of 31. The two cases in the list concern the
// table itself: a layer code 5 missing from the land use table {1, 2}, and nodata as first layer,
// which is allowed only above it.
TEST_F(CodeChecks, RefusedMultilayerCodes) {
    struct Case {
        const char* name;
        std::vector<Type> types;
        std::string message;
    };
    const std::vector<Case> cases{
        {"layer code not in the land-use table",
         {{1, {1, 2}}, {2, {2, 5}}},
         "\n\n" + kRule +
             "\nError: not all layer codes from landuse 2 from MultiLayer_Landuse-Table\nare "
             "present in the landuse-table in the control file: Here, code 5 is missing.\n" +
             kRule + "\n\n"},
        {"nodata as first layer code",
         {{1, {1, 2}}, {2, {static_cast<int32_t>(N), 2}}},
         "\n\n" + kRule +
             "\nError: the first Layer code of each MultiLayer-Landuse Entry \nmust be a valid "
             "entry (not 9999 or larger):\nHere, line 2 contains -9999 as first layer code.\n" +
             kRule + "\n\n"},
    };
    for (const Case& c : cases) {
        // Releases the tables of the previous case before the helpers allocate new ones.
        s.ini->FreeTables();
        s.out.str("");
        LanduseTable({1, 2});
        MultilayerTable(c.types);
        Put(2, "lu.asc", "landuse",
            {{1, 1, 2, 2, N}, {1, 1, 2, 2, N}, {1, 2, 2, 2, N}, {N, 1, 1, N, N}});
        EXPECT_EQ(Raised(&defaultini::CheckLanduseCodes, 2), 311) << c.name;
        EXPECT_NE(s.out.str().find(c.message), std::string::npos) << c.name << s.out.str();
        s.ini->free_matrix(s.gridinfo[2].data, 1, 4, 1, 5);
        s.gridinfo[2].data = nullptr;
    }

    s.ini->FreeTables();
    s.out.str("");
    LanduseTable({1, 2});
    MultilayerTable({{7, {1, 2}}});
    Put(2, "lu.asc", "landuse",
        {{7, 7, 7, 7, N}, {7, 7, 7, 7, N}, {7, 8, 7, 7, N}, {N, 7, 7, N, N}});
    // Here the table is valid but the grid is not: the 8 in row 3, column 2 lies in zone 3, and
    // the only type is 7. The message names the multilayer table, not the land use table.
    EXPECT_EQ(Raised(&defaultini::CheckLanduseCodes, 2), 311);
    EXPECT_NE(
        s.out.str().find("\nland use 8.000000 in grid lu.asc (landuse)\nis not present in the "
                         "multilayer-landuse-table in the control file \n"),
        std::string::npos);
}

// Shows why the code check has to run first: the cell values are used as indices into the
// multilayer table, so a value outside 1 to the number of types is refused with 311. This happens
// before a grid position is taken, and position 3 stays empty.
TEST_F(CodeChecks, LayerGridsNeedTablePositionsInTheLanduseGrid) {
    LanduseTable({1, 2});
    MultilayerTable({{7, {1, 2}}});
    // Not renumbered: 7 is a code, no position of the one-type table.
    Put(2, "lu.asc", "landuse",
        {{7, 7, 7, 7, N}, {7, 7, 7, 7, N}, {7, 7, 7, 7, N}, {N, 7, 7, N, N}});
    EXPECT_EQ(CodeOf([&] { s.ini->CreateLanduseLayerGrids(); }), 311);
    EXPECT_NE(s.out.str().find("holds 7.000000, which is no position of the "
                               "multilayer-landuse-table (1 to 1)"),
              std::string::npos);
    EXPECT_EQ(s.gridinfo[3].data, nullptr) << "nothing registered";
}

// No grid is created in this case. The land use grid is renamed to landuse1 and keeps its file
// name, and entries 0 and 1 of landuseLayerGrids are the same pointer, so a loop over the layers
// from 1 works in both cases. Afterwards the name landuse is no longer found, so a lookup by that
// name has to come before this call.
TEST_F(CodeChecks, WithoutMultilayerTableTheLanduseGridIsLayerOne) {
    float** lu = Put(2, "lu.asc", "landuse", kZones);
    s.ini->CreateLanduseLayerGrids();
    EXPECT_EQ(s.ini->landuseLayerCount, 1);
    EXPECT_EQ(s.ini->landuseLayerGrids, (std::vector<float**>{lu, lu}));
    EXPECT_EQ(s.gridinfo[2].internalName, "landuse1");
    EXPECT_EQ(s.gridinfo[2].fileName, "lu.asc");
    EXPECT_EQ(s.ini->FindGrid("landuse"), 0);
    EXPECT_EQ(s.ini->setupGridCount, 0);
}

// A missing land use grid raises 33 both without and with a multilayer table.
TEST_F(CodeChecks, LayerGridsNeedTheLanduseGrid) {
    EXPECT_EQ(CodeOf([&] { s.ini->CreateLanduseLayerGrids(); }), 33);
    LanduseTable({1});
    MultilayerTable({{1, {1}}});
    EXPECT_EQ(CodeOf([&] { s.ini->CreateLanduseLayerGrids(); }), 33);
}

// Two layer grids are needed but no position is left, which raises 12. The count of created grids
// stays at 0.
TEST_F(CodeChecks, NoFreeGridPositionForTheLayerGrids) {
    LanduseTable({1, 2});
    MultilayerTable({{1, {1, 2}}});
    Put(2, "lu.asc", "landuse",
        {{1, 1, 1, 1, N}, {1, 1, 1, 1, N}, {1, 1, 1, 1, N}, {N, 1, 1, N, N}});
    // Setting the name alone is enough to make a position count as occupied; these entries have no
    // data.
    for (int p = 3; p < gridmaxanzahl; ++p) s.gridinfo[p].internalName = "taken";
    EXPECT_EQ(CodeOf([&] { s.ini->CreateLanduseLayerGrids(); }), 12);
    EXPECT_NE(s.out.str().find("no free grid found in memory (at position 1000)\n"),
              std::string::npos);
    EXPECT_EQ(s.ini->setupGridCount, 0);
}

// --- glaciers ---

TEST_F(CodeChecks, GlacierCheckWithoutIceGridOnlyReportsIt) {
    // With the zones at 1 and this grid at 2, the search for the ice grid ends at 3, the position
    // given in the message. The missing grid is reported but raises no error.
    Put(2, "dem.asc", "elevation", kZones);
    s.ini->CheckGlacierZones();
    EXPECT_EQ(s.out.str(), "ice-grid not found in memory (at position 3)\n");
}

// A zone with ice or firn in one basin cell must have it in all its basin cells. Values between 1
// and 2, such as 1.5, count as well.
TEST_F(CodeChecks, GlacierZonesHoldOnlyIceOrFirn) {
    // Zone 2 is a glacier: its cells hold 1, 2 or 1.5. Ice outside the basin
    // does not count.
    float** ice = Put(2, "ice.asc", "ice_firn",
                      {{0, 0, 1, 2, 1}, {0, 0, 1.5f, 1, 2}, {0, 0, 0, 2, N}, {1, 0, 0, N, N}});
    s.ini->CheckGlacierZones();
    EXPECT_EQ(s.out.str(), "");

    // One cell of zone 2 without ice is enough to break the rule, since the other cells of the
    // zone still hold ice or firn.
    ice[2][4] = 0;
    EXPECT_EQ(CodeOf([&] { s.ini->CheckGlacierZones(); }), 59);
    // A search backwards from position 0 can match only at the very start, so this checks that the
    // output begins with the text.
    EXPECT_EQ(s.out.str().rfind("error in subbasin codes with respect to the codes in the "
                                "ice_firn_grid:\nglaciers (which have the codes 1 for ice and 2 "
                                "for firn) have to be defined \nas an own subbasin",
                                0),
              0u);
    EXPECT_NE(s.out.str().find("in the ice_firn_grid have to coincide).\n"), std::string::npos);

    // Ice in one cell of zone 3 makes zone 3 a glacier subbasin too.
    s.out.str("");
    // Makes zone 2 a complete glacier again, so the error that follows can come only from the
    // single firn cell in zone 3.
    ice[2][4] = 1;
    ice[4][2] = 2;
    EXPECT_EQ(CodeOf([&] { s.ini->CheckGlacierZones(); }), 59);
}

TEST_F(CodeChecks, IceValuesOtherThanIceOrFirnBecomeNodata) {
    // Zone 2 is the glacier (1, 2, 1.5). Elsewhere 0 ("no glacier"), -1, a
    // value below nodata and a NaN, in and outside the basin, are neither
    // ice nor firn: they become nodata, and the snow model, interception
    // and the soil model all see no glacier there. Ice outside the basin
    // stays as it is.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN compares false with any number, so a condition such as "below 1" would miss it. It
    // must also be gone before the comparison below, because a NaN is not equal to itself.
    float** ice =
        Put(2, "ice.asc", "ice_firn",
            {{0, -1, 1, 2, 1}, {-20000, 0, 1.5f, 1, 2}, {nan, 0, 0, 2, 0}, {1, 0, N, N, N}});
    s.ini->CheckGlacierZones();
    EXPECT_EQ(Read(ice),
              (Rows{{N, N, 1, 2, 1}, {N, N, 1.5f, 1, 2}, {N, N, N, 2, N}, {1, N, N, N, N}}));

    // Without any glacier subbasin the same cells become nodata too.
    gridtest::CopyRows(ice, 4, 5,
                       {{0, 0, 0, -3, 1}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}});
    // The one remaining ice value is in column 5, outside the basin. It makes no zone a glacier
    // and keeps its value.
    s.ini->CheckGlacierZones();
    EXPECT_EQ(Read(ice),
              (Rows{{N, N, N, N, 1}, {N, N, N, N, N}, {N, N, N, N, N}, {N, N, N, N, N}}));
}

// --- the tables of a control file through the set-up steps that use them ---

namespace {
// The land use table lists 12 before 11 and the soil table 5 before 3, so codes and positions
// differ and a missed replacement would show. Entry 13 gives its values as a bare row of numbers
// while the others use method blocks, so both notations are read. JDVegetationWriteForBalance
// stands only in the first land use entry.
const std::string kControl =
    "[model_time]\n0\n1\n1\n2000\n23\n31\n12\n2000\n"
    "[multilayer_landuse]\n2   types\n"
    "70 forest { Landuse_Layers = 11, 12; k_extinct = 0.5;\n}\n"
    "80 orchard { Landuse_Layers = 11,\n 13; }\n"
    "[landuse_table]\n3\n"
    "12 spruce method = VariableDayCount {\n"
    " RootDist = 1; TReduWet = 0.95; HReduDry = 3.45; JulDays = 1 180 366;\n"
    " Albedo = 0.1 0.1 0.1; rsc = 60 60 60; LAI = 8 8 8; Z0 = 1 1 1; VCF = 1 1 1;\n"
    " RootDepth = 1 1 1; AltDep = 0 0 0; JDVegetationWriteForBalance = 300;\n}\n"
    "11 grass method = VariableDayCount { RootDist = 1; TReduWet = 0.95; HReduDry = 3.45;"
    " JulDays = 1 180 366; Albedo = 0.2 0.2 0.2; rsc = 80 60 80; LAI = 1 4 1; Z0 = 0.02 0.05 "
    "0.02; VCF = 0.5 0.9 0.5; RootDepth = 0.2 0.4 0.2; AltDep = 0 0 0; }\n"
    "13 apple 0.15 91 92 93 94 95 96 97 98 99 100 101 102 1 120 240 366 "
    "4 5 6 4.5 1 1.1 1.2 1.3 0.8 0.9 0.95 0.85 1.0 1.2 1.25 1.1\n"
    "[soil_table]\n2\n"
    "5 loam method = MultipleHorizons { layers = 2 1; ksat = 1e-5 2e-6; thickness = 0.1 0.5;\n"
    " theta_sat = 0.45 0.40; theta_res = 0.05 0.04; alpha = 1.0 2.0; Par_n = 2.0 1.25;\n}\n"
    "3 sand method = MultipleHorizons { layers = 1 2; ksat = 1e-4 5e-5; thickness = 0.2 0.4;\n"
    " theta_sat = 0.40 0.38; theta_res = 0.03 0.03; alpha = 3.0 3.0; Par_n = 3.0 2.5;\n}\n"
    "[radiation_correction]\n0\n";
}  // namespace

// Does not use the fixture because the set-up object has to be built from the control text. The
// grids hold the codes of that text: 70 and 80 for the multilayer types, 5 and 3 for the soils.
TEST(TablesThroughSetUp, TablesReadFromTheControlFileCheckTheGridsAndBuildTheLayers) {
    SetupUnderTest s(kControl);
    defaultini& ini = *s.ini;
    ini.ncols = 5;
    ini.nrows = 4;
    ini.nodata_value = N;
    auto put = [&](int p, const std::string& name, const Rows& v) {
        float** g = ini.matrix(1, 4, 1, 5);
        gridtest::CopyRows(g, 4, 5, v);
        s.gridinfo[p].data = g;
        s.gridinfo[p].fileName = name + ".asc";
        s.gridinfo[p].internalName = name;
    };
    put(1, "zone_grid", kZones);
    put(2, "landuse",
        {{70, 70, 80, 80, N}, {70, 70, 80, 80, N}, {70, 80, 80, 80, N}, {N, 70, 70, N, N}});
    put(3, "soil_types", {{5, 5, 3, 3, N}, {5, 5, 3, 3, N}, {3, 3, 5, 5, N}, {N, 5, 3, N, N}});

    // The three tables have to be read before the checks that look codes up in them. The land use
    // check then comes before the layer grids, which need positions instead of codes.
    ini.ReadMultilayerLanduseTable(1);
    ini.ReadLanduseTable(1);
    ini.ReadSoilTable(1);
    ini.CheckLanduseCodes(ini.FindGrid("landuse"));
    ini.CreateLanduseLayerGrids();
    ini.CheckSoilCodes(ini.FindGrid("soil_types"));
    ini.CheckGlacierZones();

    EXPECT_EQ(ini.landuseTable[0].code, 3);
    // The value was given with spruce, yet it is read from entry 0, where it stands for the table
    // as a whole next to the count.
    EXPECT_EQ(ini.landuseTable[0].JDVegetationWriteForBalance, 300);
    // Sand is given as layers = 1 2, and the entry holds the sum, 3.
    EXPECT_EQ(ini.soilTable[2].layers, 3);
    EXPECT_EQ(ini.landuseLayerCount, 2);
    // grass (11) is land-use position 2, spruce (12) 1, apple (13) 3
    const int layer2 = ini.FindGrid("landuse2");
    // FindGrid gives 0 for an unknown name, so the test stops here rather than read a grid that
    // does not exist.
    ASSERT_GT(layer2, 0);
    Rows got = gridtest::Filled(4, 5, 0);
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 5; ++c) got[r - 1][c - 1] = s.gridinfo[layer2].data[r][c];
    // The second layer of type 70 is spruce, position 1, and that of type 80 is apple, position 3.
    const Rows expected{{1, 1, 3, 3, N}, {1, 1, 3, 3, N}, {1, 3, 3, 3, N}, {N, 1, 1, N, N}};
    EXPECT_EQ(got, expected);
    EXPECT_FLOAT_EQ(s.gridinfo[3].data[1][1], 1.0f);  // soil 5 is position 1
    EXPECT_FLOAT_EQ(s.gridinfo[3].data[1][3], 2.0f);
    // Three grids were put in and two layer grids were added, so 6 is the first unused position.
    EXPECT_NE(s.out.str().find("ice-grid not found in memory (at position 6)\n"),
              std::string::npos);
}

// Rows checked by several threads: the missing code reported is the one
// the rows taken in order meet first, and a grid that passes becomes the
// same positions at any thread count.
TEST_F(CodeChecks, TheFirstMissingCodeInRowOrderAtAnyThreadCount) {
    SoilTable({5, 3});
    // Missing codes at (2,4) = 7, (3,1) = 8 and (4,3) = 9, all in the basin.
    const Rows v{{5, 5, 3, 3, N}, {5, 5, 3, 7, N}, {8, 3, 3, 3, N}, {N, 3, 9, N, N}};
    float** g = Put(2, "soil.asc", "soil_types", v);
    // Eight threads are more than the four rows, so the rows can finish in any order. A thread may
    // meet the 8 or the 9 before another meets the 7, but the 7 in row 2 still has to be the one
    // reported.
    for (int threads : {1, 8}) {
        s.out.str("");
        omp_set_num_threads(threads);
        EXPECT_EQ(Raised(&defaultini::CheckSoilCodes, 2), 32) << threads;
        // The thread count would stay in force for the tests that follow, so it is set back before
        // the results are compared.
        omp_set_num_threads(4);
        EXPECT_NE(s.out.str().find("soil type 7.000000 in grid soil.asc"), std::string::npos)
            << threads << " threads: " << s.out.str();
        EXPECT_EQ(Read(g), v);
    }
    for (int threads : {1, 8}) {
        // The check replaces the codes in place, so each pass starts from a fresh copy. Outside
        // the basin the 9 is not in the table {5, 3} and stays, while the 5s and 3s there are
        // replaced like the others.
        gridtest::CopyRows(g, 4, 5,
                           {{5, 5, 3, 3, 9}, {5, 3, 3, 5, 3}, {3, 3, 3, 3, N}, {N, 3, 5, 3, 5}});
        omp_set_num_threads(threads);
        s.ini->CheckSoilCodes(2);
        omp_set_num_threads(4);
        EXPECT_EQ(Read(g),
                  (Rows{{1, 1, 2, 2, 9}, {1, 2, 2, 1, 2}, {2, 2, 2, 2, N}, {N, 2, 1, 2, 1}}))
            << threads;
    }
}
