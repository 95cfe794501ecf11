// The grids the set-up object derives from the zone grid and the elevation
// model: cell sizes and relative areas, cell coordinates, slope and aspect.
#include <gtest/gtest.h>
#include <omp.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/gridtable.h"
#include "grid_fixture.h"
#include "setup/zones.h"
#include "setup_fixture.h"
#include "testutil.h"

using gridtest::BinaryGrid;
using gridtest::ReadBinary;
using gridtest::Rows;
using gridtest::TwoZoneRows;
using setup_test::AddGrid;
using setup_test::PrepareBasin;
using setup_test::SetupObject;

namespace {

// Cells are tested against this float with plain ==, so an expected nodata cell has to hold
// exactly this value and not one merely near it.
constexpr float ND = gridtest::kNodata;

// A directory whose name holds a dot, so that derived names must not cut it.
std::string DottedDirectory(const TempDir& dir) {
    // The directory has to exist before a test writes grids into it. The name handed back is
    // relative to the temporary directory and keeps its trailing slash, so a caller can append the
    // file name directly.
    std::filesystem::create_directories(dir.file("run.v2"));
    return "run.v2/";
}

// Every cell of the file equals `basin` where the two-zone grid has a zone
// and the nodata value elsewhere.
void ExpectBasinFile(const std::string& path, float basin) {
    // Reads the file back from disk, so the check covers what was written and not just the table
    // in memory.
    const BinaryGrid g = ReadBinary(path);
    // These two asserts guard the indexing below: 20 cells in rows of 5 make At(4, 5) the last
    // cell. A failing assert leaves this helper only; the calling test goes on.
    ASSERT_EQ(g.cells.size(), 20u) << path;
    ASSERT_EQ(g.ncols, 5) << path;
    // The header starts with the number of columns, then the number of rows, both stored as
    // floats.
    EXPECT_EQ(g.header[0], 5.0f);
    EXPECT_EQ(g.header[1], 4.0f);
    // The rows count from 0 while At counts from 1, hence the r - 1 and c - 1 in the comparison.
    const Rows zones = TwoZoneRows();
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 5; ++c)
            EXPECT_FLOAT_EQ(g.At(r, c), zones[r - 1][c - 1] == ND ? ND : basin)
                << path << " " << r << "," << c;
}

}  // namespace

// With no size or area grid in the table, the cell sizes take the nominal 100 and the relative
// area follows as 100 x 100 / 10000 = 1. The three grids are appended in the order X, Y, area, and
// that order fixes their slots 3 to 5.
TEST(CheckCellSizes, WithoutGivenGridsAllThreeAreDerivedAndWrittenOnce) {
    TempDir dir;
    SetupObject s;
    // The zone file has no extension here. Cutting the path at its last dot would shorten
    // run.v2/zones to run, so the suffix has to be appended to the full name instead.
    const std::string zones = PrepareBasin(s, dir, TwoZoneRows(), DottedDirectory(dir) + "zones");
    defaultini& d = *s.ini;
    d.CheckCellSizes();
    EXPECT_EQ(s.messages(), "Checking cell sizes for variable Cells...\n");
    EXPECT_EQ(d.setupGridCount, 3);
    const char* names[] = {"CellSizeX", "CellSizeY", "RelCellArea"};
    const char* suffixes[] = {".$csx", ".$csy", ".$rca"};
    // In the order of the names: width, height, and the area relative to the mean cell area.
    const float values[] = {100, 100, 1};
    for (int i = 0; i < 3; ++i) {
        const GridTableEntry& e = s.table[3 + i];
        EXPECT_EQ(e.internalName, names[i]);
        EXPECT_EQ(e.fileName, zones + suffixes[i]);
        // The flag is expected at 0 although the file exists, as the read-back in the next line
        // shows.
        EXPECT_EQ(e.writeOnes, 0);
        ExpectBasinFile(dir.file(std::string("run.v2/zones") + suffixes[i]), values[i]);
        // Table data counts rows and columns from 1. (2,2) lies in the basin, (1,1) outside it.
        EXPECT_EQ(e.data[2][2], values[i]);
        EXPECT_EQ(e.data[1][1], ND);
    }
    // A comparison of pointers: the member must refer to the table's own rows, not to a copy of
    // them.
    EXPECT_EQ(d.relCellArea, s.table[5].data);
    // derivedGrids keeps positions in the grid table, not data, so these numbers must match the
    // slots checked above.
    EXPECT_EQ(d.derivedGrids.cellSizeX, 3);
    EXPECT_EQ(d.derivedGrids.relCellArea, 5);
}

// A relative area alone does not tell width from height, so both get the nominal size times the
// square root of the area. At (2,4) that is 100 x sqrt(4) = 200.
TEST(CheckCellSizes, AGivenRelativeAreaSetsBothSizes) {
    TempDir dir;
    SetupObject s;
    const std::string zones = PrepareBasin(s, dir, TwoZoneRows());
    defaultini& d = *s.ini;
    Rows r(4, std::vector<float>(5, 1.0f));
    r[1][3] = 4;  // (2,4): twice the cell size in both directions
    r[0][0] = 9;  // outside the basin: becomes nodata
    // The given grid needs both its table entry and the relCellArea member. The derived sizes then
    // follow it in slots 4 and 5.
    d.relCellArea = AddGrid(s, 3, "RelCellArea", r, dir.file("rca.asc"));
    d.CheckCellSizes();
    EXPECT_EQ(d.setupGridCount, 3);  // the given grid and the two sizes
    EXPECT_EQ(s.table[4].internalName, "CellSizeX");
    EXPECT_EQ(s.table[5].internalName, "CellSizeY");
    EXPECT_FLOAT_EQ(s.table[4].data[2][4], 200);
    EXPECT_FLOAT_EQ(s.table[5].data[2][4], 200);
    // The neighbour with area 1 keeps 100: the size is worked out cell by cell, not for the grid
    // as a whole.
    EXPECT_FLOAT_EQ(s.table[4].data[2][5], 100);
    // The given grid is changed in memory too: the 9 outside the basin has been overwritten with
    // nodata.
    EXPECT_EQ(s.table[3].data[1][1], ND);
    EXPECT_EQ(d.relCellArea, s.table[3].data);
    // The names come from the zone grid, not from rca.asc. A file is written for a derived grid,
    // while the given area gets none.
    EXPECT_TRUE(std::filesystem::exists(dir.file("zones.$csx")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("zones.$csy")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("zones.$rca")));
}

// With all three grids present nothing is derived. A cell whose area does not fit its sizes gives
// a warning that names the three source files, and the set-up goes on.
TEST(CheckCellSizes, AllGivenAreOnlyCheckedAndDisagreementIsReported) {
    TempDir dir;
    SetupObject s;
    PrepareBasin(s, dir, TwoZoneRows());
    defaultini& d = *s.ini;
    const Rows x(4, std::vector<float>(5, 50.0f));
    const Rows y(4, std::vector<float>(5, 80.0f));
    Rows r(4, std::vector<float>(5, 0.4f));
    r[2][2] = 0.5f;  // (3,3) disagrees: 50 x 80 / 10000 = 0.4
    AddGrid(s, 3, "CellSizeX", x, "cx.grd");
    AddGrid(s, 4, "CellSizeY", y, "cy.grd");
    d.relCellArea = AddGrid(s, 5, "RelCellArea", r, "rca.grd");
    d.CheckCellSizes();
    // The whole text is compared, so this also proves that the cells with the fitting 0.4 stay
    // silent.
    EXPECT_EQ(s.messages(),
              "Checking cell sizes for variable Cells...\n"
              "Cell size Y (80, from cy.grd) times\ncell size X (50, from cx.grd) \n"
              "divided by the mean cell area is 0.4 and differs from \nthe relative grid cell "
              "size 0.5 (from rca.grd) by more than 0.001%%\n");
    EXPECT_EQ(d.setupGridCount, 3);
    // The slot after the given grids is still free: no fourth grid was added.
    EXPECT_TRUE(s.table[6].internalName.empty());
    // The disagreeing value is reported but not corrected.
    EXPECT_FLOAT_EQ(s.table[5].data[3][3], 0.5f);
}

// A zero size has to end the set-up with code 64, and the message has to name the row, the column
// and the file, counted from 1 as a user would count them.
TEST(CheckCellSizes, AGivenZeroSizeStopsTheSetUp) {
    // A zero width when the width is given; a zero height when the height is
    // given and the width derived, with or without a given relative area.
    struct Case {
        const char* sizeGrid;
        bool withArea;
        const char* message;
    } cases[] = {
        {"CellSizeX", false, "cell size in x direction is zero at row 2, column 3,\n"},
        {"CellSizeY", false, "cell size in y direction is zero at row 2, column 3,\n"},
        {"CellSizeY", true, "cell size in y direction is zero at row 2, column 3,\n"},
    };
    for (const Case& c : cases) {
        // Each case gets its own directory and set-up object, because the stop leaves the previous
        // object half prepared.
        TempDir dir;
        SetupObject s;
        PrepareBasin(s, dir, TwoZoneRows());
        defaultini& d = *s.ini;
        Rows size(4, std::vector<float>(5, 100.0f));
        size[1][2] = 0;  // (2,3), a basin cell
        AddGrid(s, 3, c.sizeGrid, size, "size.grd");
        // The size grid sits in slot 3, so the area takes the next one.
        if (c.withArea)
            d.relCellArea = AddGrid(s, 4, "RelCellArea", Rows(4, std::vector<float>(5, 1.0f)));
        EXPECT_EQ(CodeOf([&] { d.CheckCellSizes(); }), 64);
        // Searched for as a part of the text, since the heading of the check and other messages
        // may stand before it.
        EXPECT_NE(s.messages().find(std::string(c.message) + "read from file size.grd\n"),
                  std::string::npos)
            << s.messages();
    }
}

// Rows checked by several threads: the warnings come in row order, up to
// the zero width that stops the set-up; what lies behind it is not reported.
TEST(CheckCellSizes, MessagesFollowTheRowsUpToTheZeroSizeAtAnyThreadCount) {
    for (int threads : {1, 8}) {
        TempDir dir;
        SetupObject s;
        PrepareBasin(s, dir, TwoZoneRows());
        defaultini& d = *s.ini;
        // Sizes of 50 x 80 fit the area of 0.4, so the cells changed below are the places that can
        // cause a message.
        Rows x(4, std::vector<float>(5, 50.0f));
        // The zero width would also disagree with the area of 0.4, but for this cell the stop
        // message alone is expected.
        x[2][2] = 0;                             // (3,3)
        Rows r(4, std::vector<float>(5, 0.4f));  // 50 x 80 / 10000
        r[1][3] = 0.5f;                          // (2,4)
        r[2][0] = 0.3f;                          // (3,1)
        r[3][3] = 0.7f;                          // (4,4), behind the zero width
        AddGrid(s, 3, "CellSizeX", x, "cx.grd");
        AddGrid(s, 4, "CellSizeY", Rows(4, std::vector<float>(5, 80.0f)), "cy.grd");
        d.relCellArea = AddGrid(s, 5, "RelCellArea", r, "rca.grd");
        // Eight threads for four rows let row 4 be checked before row 2 is done. Its warning must
        // then be held back, or the text would depend on the timing.
        omp_set_num_threads(threads);
        EXPECT_EQ(CodeOf([&] { d.CheckCellSizes(); }), 64) << threads;
        // The thread count outlives the test, so it is put back to a fixed 4 before the following
        // tests run.
        omp_set_num_threads(4);
        // The warnings differ in the relative area alone; sizes and file names are the same for
        // each.
        auto warning = [](const char* relative) {
            return std::string(
                       "Cell size Y (80, from cy.grd) times\ncell size X (50, from cx.grd) \n"
                       "divided by the mean cell area is 0.4 and differs from \nthe relative "
                       "grid cell size ") +
                   relative + " (from rca.grd) by more than 0.001%%\n";
        };
        // Row 2 gives 0.5, then row 3 gives 0.3 at column 1 before the zero at column 3. The 0.7
        // of row 4 must be missing.
        EXPECT_EQ(s.messages(), "Checking cell sizes for variable Cells...\n" + warning("0.5") +
                                    warning("0.3") +
                                    "cell size in x direction is zero at row 3, column 3,\nread "
                                    "from file cx.grd\n")
            << threads << " threads";
    }
}

// A single given size does not change the other one: the height stays at the nominal 100, and the
// area becomes 50 x 100 / 10000 = 0.5.
TEST(CheckCellSizes, OneGivenSizeKeepsTheNominalOtherAndDerivesTheArea) {
    TempDir dir;
    SetupObject s;
    PrepareBasin(s, dir, TwoZoneRows());
    defaultini& d = *s.ini;
    AddGrid(s, 3, "CellSizeX", Rows(4, std::vector<float>(5, 50.0f)), "cx.grd");
    d.CheckCellSizes();
    EXPECT_EQ(s.table[4].internalName, "CellSizeY");
    EXPECT_EQ(s.table[5].internalName, "RelCellArea");
    EXPECT_FLOAT_EQ(s.table[4].data[2][2], 100);
    EXPECT_FLOAT_EQ(s.table[5].data[2][2], 0.5f);
    ExpectBasinFile(dir.file("zones.$rca"), 0.5f);
}

// Three rows of 150 columns (more than two blocks of columns) with cells of
// different sizes, some sizes missing: every corner is the sum of the whole
// sizes before it (exact in single precision), at any thread count.
TEST(CreateCoordinateGrids, RunningSumsOverRowsAndBlocksOfColumns) {
    const int nrows = 3, ncols = 150;
    gridtest::Matrix zones(nrows, ncols, 1.0f), sizeX(nrows, ncols), sizeY(nrows, ncols);
    // A hole in the basin. The cell itself gets no coordinates, but its size still counts for the
    // cells beyond it.
    zones.at(2, 70) = ND;
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c) {
            // The widths run 101, 102, 100 and so on, so a block that starts from a wrong sum
            // shows at once. Every seventh width is missing and counts as 25.
            sizeX.at(r, c) = c % 7 == 0 ? ND : static_cast<float>(100 + c % 3);
            sizeY.at(r, c) = static_cast<float>(50 + 10 * r + c % 2);
        }
    sizeY.at(3, 130) = ND;  // counts as the cell size, 25
    for (int threads : {1, 8}) {
        // New result grids for each thread count, so that values left by the first run cannot hide
        // a cell the second one misses.
        gridtest::Matrix x(nrows, ncols), y(nrows, ncols);
        omp_set_num_threads(threads);
        // The last numbers are the lower left corner of the grid (1000, 2000), the cell size that
        // stands in for a missing one, and the nodata value.
        FillCoordinateGrids(x.data(), y.data(), sizeX.data(), sizeY.data(), zones.data(), nrows,
                            ncols, 1000.0f, 2000.0f, 25.0f, ND);
        omp_set_num_threads(4);
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c) {
                // The expected corner is summed anew for each cell, independent of any running
                // sum. For (1,3) x is 1000 + 101 + 102 = 1203; for (1,1) y is 2000 + 81 + 71 =
                // 2152, adding the rows below it.
                double wx = 1000, wy = 2000;
                for (int j = 1; j < c; ++j) wx += j % 7 == 0 ? 25 : 100 + j % 3;
                for (int i = nrows; i > r; --i) wy += i == 3 && c == 130 ? 25 : 50 + 10 * i + c % 2;
                const bool basin = !(r == 2 && c == 70);
                // An assert rather than an expectation: one wrong running sum would otherwise
                // report every later cell as well.
                ASSERT_EQ(x.at(r, c), basin ? wx : ND) << threads << ": " << r << "," << c;
                ASSERT_EQ(y.at(r, c), basin ? wy : ND) << threads << ": " << r << "," << c;
            }
    }
}

TEST(CreateCoordinateGrids, LowerLeftCornersOfTheBasinCells) {
    TempDir dir;
    SetupObject s;
    const std::string zones =
        PrepareBasin(s, dir, TwoZoneRows(), DottedDirectory(dir) + "zones.asc");
    defaultini& d = *s.ini;
    // The sizes have to be there first, because the coordinates are sums of them. They take slots
    // 3 to 5, which puts CoordX and CoordY in 6 and 7.
    d.CheckCellSizes();
    d.CreateCoordinateGrids();
    EXPECT_EQ(d.setupGridCount, 5);
    ASSERT_EQ(s.table[6].internalName, "CoordX");
    ASSERT_EQ(s.table[7].internalName, "CoordY");
    // The extension .asc is replaced by the suffix, while the dot in the directory name stays
    // untouched.
    EXPECT_EQ(s.table[6].fileName, dir.file("run.v2/zones.$cx"));
    EXPECT_EQ(s.table[7].fileName, dir.file("run.v2/zones.$cy"));
    const BinaryGrid gx = ReadBinary(dir.file("run.v2/zones.$cx"));
    const BinaryGrid gy = ReadBinary(dir.file("run.v2/zones.$cy"));
    ASSERT_EQ(gx.cells.size(), 20u);
    ASSERT_EQ(gy.cells.size(), 20u);
    ASSERT_EQ(gx.ncols, 5);
    ASSERT_EQ(gy.ncols, 5);
    const Rows z = TwoZoneRows();
    for (int r = 1; r <= 4; ++r) {
        for (int c = 1; c <= 5; ++c) {
            const bool basin = z[r - 1][c - 1] != ND;
            const float x = basin ? 1000.0f + 100.0f * (c - 1) : ND;
            // Row 1 is the northern edge, so y grows as the row number falls. Cell (2,3) has its
            // corner at x = 1000 + 200 and y = 2000 + 200.
            const float y = basin ? 2000.0f + 100.0f * (4 - r) : ND;
            EXPECT_EQ(s.table[6].data[r][c], x) << r << "," << c;
            EXPECT_EQ(s.table[7].data[r][c], y) << r << "," << c;
            EXPECT_EQ(gx.At(r, c), x);
            EXPECT_EQ(gy.At(r, c), y);
        }
    }
}

namespace {

// Elevation of a plane rising east at 0.1 over cells of 100 m.
Rows PlaneRisingEast() {
    Rows e(4, std::vector<float>(5));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c) e[r][c] = 500.0f + 10.0f * c;
    return e;
}

}  // namespace

// A rise of 0.1 gives a slope of atan(0.1) = 5.7106 degrees. The aspect is the direction of
// descent, clockwise from north, so a plane rising east faces 270 degrees.
TEST(CalcSlopeAspect, APlaneRisingEastFacesWestEverywhere) {
    TempDir dir;
    SetupObject s;
    PrepareBasin(s, dir, TwoZoneRows());
    defaultini& d = *s.ini;
    // The results are named after this elevation file, not after the zone grid.
    AddGrid(s, 2, "[elevation_model]", PlaneRisingEast(), dir.file("dem.asc"));
    d.radiationCorrectionSwitch = 1;
    d.CalcSlopeAspect();
    EXPECT_EQ(s.messages(), "calculating the lokal topography (aspect, slope ...).. \n");
    ASSERT_EQ(s.table[3].internalName, "slope_angle");
    ASSERT_EQ(s.table[4].internalName, "slope_aspect");
    EXPECT_EQ(s.table[3].fileName, dir.file("dem.$sl"));
    EXPECT_EQ(s.table[4].fileName, dir.file("dem.$ex"));
    EXPECT_EQ(d.setupGridCount, 2);
    // The border cells are filled from their neighbours: the plane's values.
    for (int r = 1; r <= 4; ++r) {
        for (int c = 1; c <= 5; ++c) {
            EXPECT_NEAR(s.table[3].data[r][c], 5.7106f, 1e-4) << r << "," << c;
            EXPECT_NEAR(s.table[4].data[r][c], 270.0f, 1e-4) << r << "," << c;
        }
    }
    const BinaryGrid slope = ReadBinary(dir.file("dem.$sl"));
    const BinaryGrid aspect = ReadBinary(dir.file("dem.$ex"));
    ASSERT_EQ(slope.cells.size(), 20u);
    ASSERT_EQ(aspect.cells.size(), 20u);
    ASSERT_EQ(slope.ncols, 5);
    ASSERT_EQ(aspect.ncols, 5);
    EXPECT_NEAR(slope.At(2, 3), 5.7106f, 1e-4);
    EXPECT_NEAR(aspect.At(3, 1), 270.0f, 1e-4);
    EXPECT_EQ(d.derivedGrids.slopeAngle, 3);
    EXPECT_EQ(d.derivedGrids.slopeAspect, 4);
}

// Three set-ups in turn: switched off, both grids given, and one given. Each block has its own
// directory and object, so a file left by one cannot satisfy the next.
TEST(CalcSlopeAspect, SwitchedOffOrGivenGridsAreLeftAlone) {
    {
        TempDir dir;
        SetupObject s;
        PrepareBasin(s, dir, TwoZoneRows());
        AddGrid(s, 2, "[elevation_model]", PlaneRisingEast(), dir.file("dem.asc"));
        s.ini->radiationCorrectionSwitch = 0;
        s.ini->CalcSlopeAspect();
        // FindGrid answers 0 for a name that is not in the table.
        EXPECT_EQ(s.ini->FindGrid("slope_angle"), 0);
        EXPECT_EQ(s.ini->FindGrid("slope_aspect"), 0);
        EXPECT_FALSE(std::filesystem::exists(dir.file("dem.$sl")));
        EXPECT_EQ(s.messages(), "");
    }
    {
        TempDir dir;
        SetupObject s;
        PrepareBasin(s, dir, TwoZoneRows());
        AddGrid(s, 2, "[elevation_model]", PlaneRisingEast(), dir.file("dem.asc"));
        // 3 and 90 differ from the plane's 5.7106 and 270, so a recalculation would show.
        AddGrid(s, 3, "slope_angle", Rows(4, std::vector<float>(5, 3.0f)));
        AddGrid(s, 4, "slope_aspect", Rows(4, std::vector<float>(5, 90.0f)));
        s.ini->radiationCorrectionSwitch = 1;
        s.ini->CalcSlopeAspect();
        EXPECT_EQ(s.messages(), "");
        EXPECT_EQ(s.table[3].data[2][2], 3.0f);
        // The positions are recorded for given grids too, not just for computed ones.
        EXPECT_EQ(s.ini->derivedGrids.slopeAngle, 3);
        EXPECT_EQ(s.ini->derivedGrids.slopeAspect, 4);
        EXPECT_FALSE(std::filesystem::exists(dir.file("dem.$sl")));
    }
    {
        // A given aspect stays; only the slope is computed and written.
        TempDir dir;
        SetupObject s;
        PrepareBasin(s, dir, TwoZoneRows());
        AddGrid(s, 2, "[elevation_model]", PlaneRisingEast(), dir.file("dem.asc"));
        // The given aspect takes slot 3, so the slope lands in slot 4, the reverse of the usual
        // order. Callers must go by the name or the recorded position.
        AddGrid(s, 3, "slope_aspect", Rows(4, std::vector<float>(5, 90.0f)));
        s.ini->radiationCorrectionSwitch = 1;
        s.ini->CalcSlopeAspect();
        ASSERT_EQ(s.table[4].internalName, "slope_angle");
        EXPECT_NEAR(s.table[4].data[2][2], 5.7106f, 1e-4);
        EXPECT_EQ(s.table[3].data[2][2], 90.0f);
        EXPECT_TRUE(std::filesystem::exists(dir.file("dem.$sl")));
        EXPECT_FALSE(std::filesystem::exists(dir.file("dem.$ex")));
    }
}

// The elevation model decides which cells get a slope, not the zones: (1,1) has no zone, yet it
// gets one from the full plane. The nodata below therefore comes from the holes made here.
TEST(CalcSlopeAspect, CellsOutsideTheElevationModelStayEmpty) {
    TempDir dir;
    SetupObject s;
    PrepareBasin(s, dir, TwoZoneRows());
    Rows e = PlaneRisingEast();
    e[0][0] = ND;  // (1,1)
    e[3][4] = ND;  // (4,5)
    AddGrid(s, 2, "[elevation_model]", e, dir.file("dem.asc"));
    s.ini->radiationCorrectionSwitch = 1;
    s.ini->CalcSlopeAspect();
    float** slope = s.table[3].data;
    float** aspect = s.table[4].data;
    EXPECT_EQ(slope[1][1], ND);
    EXPECT_EQ(aspect[4][5], ND);
    // (3,4) borders the hole at (4,5) only diagonally: computed as the plane.
    EXPECT_NEAR(slope[3][4], 5.7106f, 1e-4);
    // (1,2) lies on the border right beside the hole at (1,1) and must still be filled from its
    // valid neighbours, without the nodata value entering the result.
    EXPECT_NEAR(aspect[1][2], 270.0f, 1e-4);
}

TEST(CalcSlopeAspect, AFullGridTableStopsWithCode12) {
    TempDir dir;
    SetupObject s;
    PrepareBasin(s, dir, TwoZoneRows());
    AddGrid(s, 2, "[elevation_model]", PlaneRisingEast(), dir.file("dem.asc"));
    // Names alone make the slots count as taken; each is different, so no lookup can find two
    // alike.
    for (int p = 3; p < gridmaxanzahl; ++p) {
        s.table[p].internalName = std::to_string(p);
        s.table[p].fileName = s.table[p].internalName;
    }
    s.ini->radiationCorrectionSwitch = 1;
    EXPECT_EQ(CodeOf([&] { s.ini->CalcSlopeAspect(); }), 12);
    EXPECT_EQ(s.messages(), "no free grid found in memeory (at position 1000)\n");
    // The slots were given names but no grids, so they are put back to fresh entries before the
    // object goes.
    for (int p = 3; p < gridmaxanzahl; ++p) s.table[p] = FreshGridTableEntry();
}
