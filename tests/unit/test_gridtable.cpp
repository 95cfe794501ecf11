/*
 * Checks how a GridObject's table registers, finds and frees grids, working through real objects
 * built from DefaultZones rather than mocks. Build puts "[zone_grid]" at position 1, so the tests
 * register their own grids from position 2 up. Lookups walk the table from the low end and stop at
 * a gap, which makes the order and completeness of the registered positions matter. Refused calls
 * are checked through the numeric code that CodeOf returns, and in some cases also through the
 * exact text collected in Out().
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/gridtable.h"
#include "grid_fixture.h"

using gridtest::DefaultZones;
using gridtest::GridObject;

namespace {

// A table whose positions 1..count hold grids "g1".."gcount" with data.
void Fill(GridObject& o, int count) {
    // One data grid is shared by all the entries, which is enough because the lookups only need a
    // non-null pointer and a name.
    float** data = o.Grid(0.0f);
    // Position 1 already holds "[zone_grid]" after Build, so filling begins at 2. Fill(o, 6) adds
    // g2 to g6 and leaves position 7 as the next free one.
    for (int p = 2; p <= count; ++p) {
        std::string name = "g";
        name += std::to_string(p);
        o.RegisterGrid(p, "g.bin", data, nullptr, 1, name, 0);
    }
}

}  // namespace

TEST(GridTable, FreshEntriesHoldTheirStartValues) {
    GridTableEntry e = FreshGridTableEntry();
    EXPECT_EQ(e.data, nullptr);
    EXPECT_EQ(e.sumGrid, nullptr);
    EXPECT_TRUE(e.fileName.empty());
    EXPECT_TRUE(e.internalName.empty());
    EXPECT_EQ(e.layerCount, 1);
    // A fresh entry starts at 1.0, while registration sets this count to 0.0, as the next test
    // checks.
    EXPECT_EQ(e.stepCount, 1.0);
    EXPECT_EQ(e.periodLength, -1);
    EXPECT_EQ(e.periodCounter, -1);
    EXPECT_TRUE(e.persistent);
    EXPECT_FALSE(e.restorePending);
    EXPECT_EQ(e.restoreDelay, 0);
    EXPECT_EQ(e.restoreCounter, 0);
    EXPECT_EQ(e.writeOnes + e.writeTens + e.minFlag + e.maxFlag + e.writeThousands, 0);
}

// The write code is read digit by digit. 12345 gives ones 5, tens 4, hundreds 3 and thousands 2,
// and the leading 1 is dropped, so 2345 gives the same result. The hundreds digit becomes two
// flags: 1 sets min, 2 sets max, 3 sets both, and 0, 4 or 9 sets neither.
TEST(GridTable, WriteCodeDigitsAndDerivedGrids) {
    struct Case {
        int code, ones, tens, minFlag, maxFlag, thousands;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0},    {9999, 9, 9, 0, 0, 9}, {12345, 5, 4, 1, 1, 2},
        {2345, 5, 4, 1, 1, 2}, {100, 0, 0, 1, 0, 0},  {200, 0, 0, 0, 1, 0},
        {300, 0, 0, 1, 1, 0},  {400, 0, 0, 0, 0, 0},  {1052, 2, 5, 0, 0, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        // A new object per case keeps derived grids and file names of the previous code out of
        // position 2.
        GridObject o;
        o.Build(DefaultZones());
        float** data = o.Grid(1.0f);
        o.RegisterGrid(2, "out/prec.bin", data, nullptr, 1, "precipitation", k.code);
        const GridTableEntry& e = o.table[2];
        EXPECT_EQ(e.writeOnes, k.ones);
        EXPECT_EQ(e.writeTens, k.tens);
        EXPECT_EQ(e.minFlag, k.minFlag);
        EXPECT_EQ(e.maxFlag, k.maxFlag);
        EXPECT_EQ(e.writeThousands, k.thousands);
        EXPECT_EQ(e.stepCount, 0.0);
        EXPECT_EQ(e.minMaxStarted, 0);
        EXPECT_EQ(e.data, data);
        EXPECT_EQ(e.fileName, "out/prec.bin");
        EXPECT_EQ(e.internalName, "precipitation");
        // A derived grid exists only if its own digit asks for it: tens for the sum, hundreds for
        // min and max, thousands for the vegetation grid. Code 100 therefore allocates the min
        // grid alone, and code 400 allocates none.
        EXPECT_EQ(e.sumGrid != nullptr, k.tens != 0);
        EXPECT_EQ(e.minGrid != nullptr, k.minFlag == 1);
        EXPECT_EQ(e.maxGrid != nullptr, k.maxFlag == 1);
        EXPECT_EQ(e.vegGrid != nullptr, k.thousands != 0);
        // The derived file names start as copies of the main file name, and stay empty where no
        // derived grid was requested.
        EXPECT_EQ(e.sumFileName, k.tens != 0 ? "out/prec.bin" : "");
        EXPECT_EQ(e.minFileName, k.minFlag ? "out/prec.bin" : "");
        EXPECT_EQ(e.maxFileName, k.maxFlag ? "out/prec.bin" : "");
        EXPECT_EQ(e.vegFileName, k.thousands ? "out/prec.bin" : "");
        // Derived grids start at zero over the whole model grid.
        if (e.sumGrid != nullptr) {
            EXPECT_EQ(e.sumGrid[4][5], 0.0);
        }
        if (e.minGrid != nullptr) {
            EXPECT_EQ(e.minGrid[4][5], 0.0f);
        }
    }
}

TEST(GridTable, OnlyPositionsOneTo999AreRegistered) {
    GridObject o;
    o.Build(DefaultZones());
    float** data = o.Grid(0.0f);
    o.RegisterGrid(999, "last.bin", data, nullptr, 1, "last", 0);
    // 999 is the last position that can be registered. The entry at 1000 exists and can be read,
    // but registering there raises 12 and must leave it untouched.
    EXPECT_EQ(o.table[999].internalName, "last");

    EXPECT_EQ(CodeOf([&] { o.RegisterGrid(1000, "x.bin", data, nullptr, 1, "x", 0); }), 12);
    EXPECT_EQ(o.Out().str(), "no free grid in memory,(max. 1000)!\n");
    EXPECT_TRUE(o.table[1000].internalName.empty());

    EXPECT_EQ(CodeOf([&] { o.RegisterGrid(0, "x.bin", data, nullptr, 1, "x", 0); }), 12);
    EXPECT_EQ(CodeOf([&] { o.RegisterGrid(-3, "x.bin", data, nullptr, 1, "x", 0); }), 12);
    EXPECT_TRUE(o.table[0].internalName.empty());

    // Positions outside the table are ignored by FreeGrid.
    o.FreeGrid(1001);
    o.FreeGrid(0);
    o.FreeGrid(-1);
    EXPECT_EQ(o.table[1].internalName, "[zone_grid]");
}

// The limit is inclusive: 100 characters are stored, 101 raise 17 before the entry gets its name.
// Null data is accepted here, so only the name length decides.
TEST(GridTable, OverlongInternalNameIsRefused) {
    GridObject o;
    o.Build(DefaultZones());
    EXPECT_EQ(
        CodeOf([&] { o.RegisterGrid(2, "x.bin", nullptr, nullptr, 1, std::string(101, 'n'), 0); }),
        17);
    EXPECT_TRUE(o.table[2].internalName.empty());
    o.RegisterGrid(2, "x.bin", nullptr, nullptr, 1, std::string(100, 'n'), 0);
    EXPECT_EQ(o.table[2].internalName.size(), 100u);
}

TEST(GridTable, LookupsFindTheLowerOfTwoEqualNamesAndAreCaseSensitive) {
    GridObject o;
    o.Build(DefaultZones());
    Fill(o, 6);
    float** data = o.Grid(0.0f);
    // The name g3 now sits at positions 3 and 7, and both lookups must return 3.
    o.RegisterGrid(7, "a.bin", data, nullptr, 1, "g3", 0);
    EXPECT_EQ(o.FindGrid("g3"), 3);
    EXPECT_EQ(o.RequireGrid("g3"), 3);
    EXPECT_EQ(o.FindGrid("[zone_grid]"), 1);
    EXPECT_EQ(o.FindGrid("G3"), 0);
    // A prefix is no match, and FindGrid reports a miss as 0, which can't be confused with a grid
    // because registration starts at 1.
    EXPECT_EQ(o.FindGrid("g"), 0);
    EXPECT_EQ(o.FindGrid(""), 0);
    EXPECT_EQ(CodeOf([&] { o.RequireGrid(""); }), 33);
}

TEST(GridTable, FindGridStopsAtAnEntryWithoutDataRequireGridAtOneWithoutName) {
    GridObject o;
    o.Build(DefaultZones());
    Fill(o, 2);
    float** data = o.Grid(0.0f);
    // Null data at position 3 stops FindGrid before it reaches "behind" at 4. RequireGrid goes by
    // names alone, so it passes this entry and can even return it.
    o.RegisterGrid(3, "pending.bin", nullptr, nullptr, 1, "pending", 0);
    o.RegisterGrid(4, "behind.bin", data, nullptr, 1, "behind", 0);
    EXPECT_EQ(o.FindGrid("behind"), 0);
    EXPECT_EQ(o.FindGrid("pending"), 0);
    EXPECT_EQ(o.RequireGrid("behind"), 4);
    EXPECT_EQ(o.RequireGrid("pending"), 3);
    // Once the data is stored the grid is found.
    o.table[3].data = data;
    EXPECT_EQ(o.FindGrid("behind"), 4);
    EXPECT_EQ(o.FindGrid("pending"), 3);
}

TEST(GridTable, RequireGridOf3PrefersTheEarlierNameWhereverItSits) {
    GridObject o;
    o.Build(DefaultZones());
    // Filling without gaps up to 45 lets the search reach position 40, since an unnamed entry
    // before it would end the walk.
    Fill(o, 45);
    o.table[5].internalName = "c";
    o.table[40].internalName = "b";
    // Argument order decides, not table position: "a" is missing, so "b" at 40 wins although "c"
    // sits lower at 5.
    EXPECT_EQ(o.RequireGridOf3("a", "b", "c"), 40);
    EXPECT_EQ(o.RequireGridOf3("c", "b", "a"), 5);
    EXPECT_EQ(o.RequireGridOf4("a", "x", "y", "c"), 5);
    EXPECT_EQ(o.RequireGridOf4("a", "x", "b", "c"), 40);
}

TEST(GridTable, MissingRequiredGridsReportAndRaise33) {
    GridObject o;
    o.Build(DefaultZones());
    EXPECT_EQ(CodeOf([&] { o.RequireGrid("soil_types"); }), 33);
    // The message is compared character for character, so any change to its wording, line breaks
    // or dashes has to be made here as well.
    EXPECT_EQ(o.Out().str(),
              "\n---------------- !!! ERROR !!!  --------------------------\n"
              "soil_types not found in memory,\nThese data are needed within gridtest \n"
              "if they are interpolated data, please specify an interpolator for\n"
              "soil_types in the control file or read it in as a standardfile,\n"
              "-----------------------------------------------------------\n\n");
    // Out() accumulates, so it is emptied before the next call to keep the earlier message out of
    // the comparison.
    o.Out().str("");
    EXPECT_EQ(CodeOf([&] { o.RequireGridOf3("a", "b", "c"); }), 33);
    EXPECT_EQ(o.Out().str(),
              "\n---------------- !!! ERROR !!!  ------------------------------------\n"
              "Wether a, b or c \nwhere found in memory,\n"
              "One of these data sets has to be present within gridtest \n"
              "If the data are to be interpolated, please specify an interpolatior for\n"
              "a, b or c in the control file,\n"
              "or read it as a standard grid \n"
              "-----------------------------------------------------------------------\n\n");
    o.Out().str("");
    EXPECT_EQ(CodeOf([&] { o.RequireGridOf4("a", "b", "c", "d"); }), 33);
    EXPECT_EQ(o.Out().str(),
              "\n---------------- !!! ERROR !!!  ------------------------------------\n"
              "Wether a, b, c or d \nwhere found in memory,\n"
              "One of these data sets has to be present within gridtest \n"
              "If the data are to be interpolated, please specify an interpolatior for\n"
              "a, b, c or d in the control file,\n"
              "or read it as a standard grid \n"
              "-----------------------------------------------------------------------\n\n");
}

TEST(GridTable, FreeGridReleasesWhatTheTableOwnsAndEndsTheLookups) {
    GridObject o;
    o.Build(DefaultZones());
    Fill(o, 2);
    float** data = o.Grid(0.0f);
    float** layerless = o.Grid(0.0f);
    // Code 2375 has nonzero tens and thousands and a hundreds digit of 3, so the sum, min, max and
    // vegetation grids are all allocated and FreeGrid has something to release in each case.
    o.RegisterGrid(3, "freed.bin", data, nullptr, 4, "freed", 2375);
    o.RegisterGrid(4, "behind.bin", layerless, nullptr, 1, "behind", 0);
    // A nonzero count makes the reset to 0.0 visible, as registration alone would already leave it
    // at zero.
    o.table[3].stepCount = 7;
    o.FreeGrid(3);
    const GridTableEntry& e = o.table[3];
    EXPECT_TRUE(e.internalName.empty());
    EXPECT_TRUE(e.fileName.empty());
    EXPECT_EQ(e.data, nullptr);
    EXPECT_EQ(e.layerData, nullptr);
    EXPECT_EQ(e.layerCount, 0);
    EXPECT_EQ(e.writeOnes, 0);
    EXPECT_EQ(e.stepCount, 0.0);
    EXPECT_EQ(e.sumGrid, nullptr);
    EXPECT_EQ(e.minGrid, nullptr);
    EXPECT_EQ(e.maxGrid, nullptr);
    EXPECT_EQ(e.vegGrid, nullptr);
    EXPECT_TRUE(e.sumFileName.empty());
    EXPECT_TRUE(e.vegFileName.empty());
    // The other digits keep their values; the data grid stays with its owner.
    EXPECT_EQ(e.writeTens, 7);
    EXPECT_EQ(e.minFlag, 1);
    EXPECT_EQ(e.maxFlag, 1);
    EXPECT_EQ(e.writeThousands, 2);
    EXPECT_EQ(data[1][1], 0.0f);

    // "behind" is still registered at position 4, but the emptied entry at 3 has neither data nor
    // name, so both lookups stop there.
    EXPECT_EQ(o.FindGrid("behind"), 0);
    EXPECT_EQ(CodeOf([&] { o.RequireGrid("behind"); }), 33);
    // The freed position is free again for the next registration.
    EXPECT_EQ(o.FreePosition(), 3);
}
