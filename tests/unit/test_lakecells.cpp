#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "grid_fixture.h"
#include "routing/lakecells.h"

using namespace routing;

namespace {

// A 1-based grid of 4 rows and 5 columns.
gridtest::Matrix Grid(float fill = 0) { return gridtest::Matrix(4, 5, fill); }

LakeCell Cell(int row, int col, float elevation, float maxPonding, double area = 100,
              int zone = 3) {
    LakeCell c;
    c.row = row;
    c.col = col;
    c.elevation = elevation;
    c.maxPonding = maxPonding;
    c.area = area;
    c.zonePosition = zone;
    return c;
}

// Four cells of 10 m x 10 m at 100, 100.5, 101 and 101.5 m, each holding
// water up to 102 m.
std::vector<LakeCell> FourCells(double area = 100) {
    return {Cell(1, 2, 100, 2000, area), Cell(2, 4, 100.5f, 1500, area),
            Cell(3, 1, 101, 1000, area), Cell(4, 5, 101.5f, 500, area)};
}

TEST(LakeCellArea, CellSizeSquaredNotTruncated) {
    EXPECT_EQ(LakeCellArea(10), 100);
    EXPECT_EQ(LakeCellArea(12.5f), 156.25);  // not 12 x 12 = 144
    EXPECT_EQ(LakeCellArea(25), 625);
}

TEST(CheckLakeCells, TopsSubbasinAndCells) {
    struct Row {
        const char* name;
        std::vector<LakeCell> cells;
        LakeFault fault;
        std::size_t cell;
    } rows[] = {
        {"four cells with one top", FourCells(), LakeFault::kNone, 0},
        {"no cells", {}, LakeFault::kNoCells, 0},
        // 100.5 + 1.495 = 101.995 lies 0.005 below 102: accepted.
        {"tops within 0.01 m",
         {Cell(1, 1, 100, 2000), Cell(1, 2, 100.5f, 1495)},
         LakeFault::kNone,
         0},
        // 100.5 + 1.52 = 102.02 lies 0.02 above.
        {"top 0.02 m higher",
         {Cell(1, 1, 100, 2000), Cell(1, 2, 100, 2000), Cell(1, 3, 100.5f, 1520)},
         LakeFault::kUnequalTop,
         2},
        {"cell in another subbasin",
         {Cell(1, 1, 100, 2000), Cell(2, 1, 100, 2000, 100, 4)},
         LakeFault::kOtherSubbasin,
         1},
        // The first failing cell in list order is reported.
        {"subbasin before top",
         {Cell(1, 1, 100, 2000), Cell(2, 1, 100, 2000, 100, 4), Cell(3, 1, 90, 0)},
         LakeFault::kOtherSubbasin,
         1},
    };
    for (const Row& r : rows) {
        const LakeCheck c = CheckLakeCells(r.cells, 3);
        EXPECT_EQ(c.fault, r.fault) << r.name;
        EXPECT_EQ(c.cell, r.cell) << r.name;
    }
    EXPECT_FLOAT_EQ(CheckLakeCells(FourCells(), 3).reference, 102.0f);
}

TEST(LevelBands, RowsOfTheThreeBands) {
    struct Row {
        double depth;
        int b1, b2, b3, rows;
    } rows[] = {
        {2.5, 250, 0, 0, 251},      // 250 rows of 0.01 m and the lowest ground
        {20, 400, 500, 120, 1021},  // 4 m, 10 m and 6 m / 0.05
        {7, 400, 150, 0, 551},      // 4 m and 3 m / 0.02
        {4, 400, 0, 0, 401},
        {0.005, 1, 0, 0, 2},  // below 0.01 m: the top and the lowest ground
        {0, 1, 0, 0, 2},
        {-1, 1, 0, 0, 2},  // a top below the ground: still two rows
    };
    for (const Row& r : rows) {
        const LevelBands b = MakeLevelBands(r.depth);
        EXPECT_EQ(b.b1, r.b1) << r.depth;
        EXPECT_EQ(b.b2, r.b2) << r.depth;
        EXPECT_EQ(b.b3, r.b3) << r.depth;
        EXPECT_EQ(b.rows, r.rows) << r.depth;
    }
}

TEST(LevelBands, LevelsOfTheBands) {
    // 20 m below a top of 120 m.
    const LevelBands b = MakeLevelBands(20);
    struct Row {
        int row;
        double level;
    } rows[] = {
        {0, 120},      {1, 119.99}, {399, 116.01}, {400, 116},     {401, 115.98},
        {899, 106.02}, {900, 106},  {901, 105.95}, {1019, 100.05}, {1020, 100},
    };
    for (const Row& r : rows) EXPECT_NEAR(BandLevel(b, 120, 100, r.row), r.level, 1e-9) << r.row;
}

TEST(LevelVolumeTable, FourCellLakeWithExactVolumes) {
    // Top 102 m, lowest ground 100 m: 200 rows of 0.01 m and the last row.
    // The volume of a level H is 100 x the sum of (H - ground) over the
    // cells below H.
    const LevelVolumeTable t = BuildLevelVolumeTable(FourCells());
    ASSERT_EQ(t.rows(), 201);
    struct Row {
        int row;
        double level, volume;
    } rows[] = {
        {0, 102, 500},      // 100 x (2 + 1.5 + 1 + 0.5)
        {25, 101.75, 400},  // 100 x (1.75 + 1.25 + 0.75 + 0.25)
        {50, 101.5, 300},   // 100 x (1.5 + 1 + 0.5): the top cell holds nothing
        {75, 101.25, 225},  // 100 x (1.25 + 0.75 + 0.25)
        {100, 101, 150},    // 100 x (1 + 0.5)
        {150, 100.5, 50},   // 100 x 0.5
        {199, 100.01, 1},   // 100 x 0.01
        {200, 100, 0},      // the lowest ground
    };
    for (const Row& r : rows) {
        const std::size_t i = static_cast<std::size_t>(r.row);
        EXPECT_NEAR(t.levels[i], r.level, 1e-9) << r.row;
        EXPECT_NEAR(t.volumes[i], r.volume, 1e-9) << r.row;
    }
    // Levels fall and volumes with them.
    for (std::size_t i = 1; i < t.levels.size(); ++i) {
        EXPECT_LT(t.levels[i], t.levels[i - 1]) << i;
        EXPECT_LT(t.volumes[i], t.volumes[i - 1]) << i;
    }
}

TEST(LevelVolumeTable, CellAreaAsGivenAndCellOrderDoesNotMatter) {
    // Cells of 12.5 m: 156.25 m² each, 781.25 m³ at the top.
    const LevelVolumeTable t = BuildLevelVolumeTable(FourCells(156.25));
    EXPECT_NEAR(t.volumes[0], 781.25, 1e-9);
    // The first cell the rightmost in the top row, the others further left
    // in lower rows: the same table.
    std::vector<LakeCell> cells = FourCells();
    std::reverse(cells.begin(), cells.end());
    const LevelVolumeTable a = BuildLevelVolumeTable(FourCells());
    const LevelVolumeTable b = BuildLevelVolumeTable(cells);
    EXPECT_EQ(a.levels, b.levels);
    EXPECT_EQ(a.volumes, b.volumes);
}

TEST(LevelVolumeTable, EmptyWithoutCellsAndTwoRowsForAShallowLake) {
    EXPECT_EQ(BuildLevelVolumeTable({}).rows(), 0);
    // One cell at 100 m holding 5 mm: D below 0.01 m. Top 100.005 m with
    // 100 x 0.005 = 0.5 m³, and the ground with 0.
    const LevelVolumeTable t = BuildLevelVolumeTable({Cell(1, 1, 100, 5)});
    ASSERT_EQ(t.rows(), 2);
    EXPECT_NEAR(t.levels[0], 100.005, 1e-9);
    EXPECT_NEAR(t.volumes[0], 0.5, 1e-9);
    EXPECT_EQ(t.levels[1], 100);
    EXPECT_EQ(t.volumes[1], 0);
}

TEST(LevelVolumeTable, SortedSumsAgreeWithTheSumCellByCell) {
    // 500 cells of 625 m² between 400 and 403 m, all filled to 403.5 m.
    std::vector<LakeCell> cells;
    uint32_t seed = 12345;
    for (int i = 0; i < 500; ++i) {
        seed = seed * 1103515245u + 12345u;
        const float e = 400.0f + static_cast<float>((seed >> 8) % 3000) / 1000.0f;
        cells.push_back(Cell(1 + i / 5, 1 + i % 5, e, (403.5f - e) * 1000.0f, 625));
    }
    const LevelVolumeTable t = BuildLevelVolumeTable(cells);
    for (int i = 0; i < t.rows() - 1; ++i) {
        const double H = t.levels[static_cast<std::size_t>(i)];
        double V = 0;
        for (const LakeCell& c : cells)
            if (c.elevation < H) V += c.area * (H - c.elevation);
        EXPECT_NEAR(t.volumes[static_cast<std::size_t>(i)], V, 1e-12 * V + 1e-9) << i;
    }
}

TEST(LevelVolumeConversion, FourCellLake) {
    const LevelVolumeTable t = BuildLevelVolumeTable(FourCells());
    struct Row {
        double volume, level;
    } rows[] = {
        {0, 100},  // the lowest ground
        {50, 100.5},
        {150, 101},
        {225, 101.25},
        // Between rows within the piece 101..101.5 where V = 300 H - 30150.
        {226, 30376 / 300.0},
        {500, 102},
        // Above the table along the top segment (400 m³ per m): 102 + 100 / 400.
        {600, 102.25},
        // Below along the last segment (100 m³ per m).
        {-10, 99.9},
    };
    for (const Row& r : rows) {
        EXPECT_NEAR(LevelFromVolume(t, r.volume), r.level, 1e-9) << r.volume;
        EXPECT_NEAR(VolumeFromLevel(t, r.level), r.volume, 1e-9) << r.level;
    }
}

// A table from its columns.
LevelVolumeTable Table(std::vector<double> levels, std::vector<double> volumes) {
    LevelVolumeTable t;
    t.levels = std::move(levels);
    t.volumes = std::move(volumes);
    return t;
}

TEST(LevelVolumeConversion, FlatStretchesAndShortTables) {
    // Two rows of one level and volume 0 (a lake without depth): finite
    // values, the upper row's.
    const LevelVolumeTable none = Table({100, 100}, {0, 0});
    EXPECT_EQ(LevelFromVolume(none, 5), 100);
    EXPECT_EQ(VolumeFromLevel(none, 101), 0);
    EXPECT_EQ(VolumeFromLevel(none, 99), 0);

    // Equal volumes at the top and at the bottom of a table.
    const LevelVolumeTable top = Table({2, 1, 0}, {5, 5, 0});
    EXPECT_EQ(LevelFromVolume(top, 7), 2);
    EXPECT_NEAR(LevelFromVolume(top, 2.5), 0.5, 1e-12);
    const LevelVolumeTable bottom = Table({2, 1, 0}, {5, 0, 0});
    EXPECT_EQ(LevelFromVolume(bottom, -1), 1);
    EXPECT_NEAR(LevelFromVolume(bottom, 2.5), 1.5, 1e-12);
    // Equal levels: the upper row's volume.
    const LevelVolumeTable levels = Table({2, 2, 0}, {5, 4, 0});
    EXPECT_EQ(VolumeFromLevel(levels, 3), 5);
    // An equal pair inside the table is never the segment of a value.
    const LevelVolumeTable middle = Table({3, 2, 1, 0}, {10, 5, 5, 0});
    EXPECT_NEAR(LevelFromVolume(middle, 5), 2, 1e-12);
    EXPECT_NEAR(LevelFromVolume(middle, 4), 0.8, 1e-12);

    // Nothing is read past the end of a table of one row or none.
    EXPECT_EQ(LevelFromVolume(Table({7}, {3}), 1), 7);
    EXPECT_EQ(VolumeFromLevel(Table({7}, {3}), 1), 3);
    EXPECT_EQ(LevelFromVolume(Table({}, {}), 1), 0);
    EXPECT_EQ(VolumeFromLevel(Table({}, {}), 1), 0);
}

TEST(LakeSpillVolume, HalfAMetreAboveTheLevelOfTheTopReleaseVolume) {
    // A release table topping at 150 m³ (level 101 m): the lake spills above
    // 101.5 m, 300 m³.
    const LevelVolumeTable t = BuildLevelVolumeTable(FourCells());
    EXPECT_NEAR(LakeSpillVolume(t, 150), 300, 1e-9);
    // Above the level-volume table's top along its top segment: 102.25 +
    // 0.5 m holds 500 + 0.75 x 400 = 800 m³.
    EXPECT_NEAR(LakeSpillVolume(t, 600), 800, 1e-9);
}

TEST(LevelVolumeText, FileNameAndRows) {
    EXPECT_EQ(LevelVolumeFileName(7), "W_V_Table_07.dat");
    EXPECT_EQ(LevelVolumeFileName(12), "W_V_Table_12.dat");
    EXPECT_EQ(LevelVolumeFileName(123), "W_V_Table_123.dat");

    // Six significant digits as a stream writes them by default.
    const LevelVolumeTable t = Table({102.5, 102.49, 100}, {1234.5678, 1.5e6, 0});
    EXPECT_EQ(LevelVolumeText(7, t),
              "waterlevel-volume-table lake 7\n"
              "Level[m a.s.l.]\tVolume[m^3]\n"
              "102.5\t1234.57\n"
              "102.49\t1.5e+06\n"
              "100\t0\n");

    // The shallow one-cell lake: 100.005 m with 0.5 m³, the ground with 0.
    EXPECT_EQ(LevelVolumeText(3, BuildLevelVolumeTable({Cell(1, 1, 100, 5)})),
              "waterlevel-volume-table lake 3\n"
              "Level[m a.s.l.]\tVolume[m^3]\n"
              "100.005\t0.5\n"
              "100\t0\n");
}

TEST(LakeCellPasses, LevellingFloodsTheCellsBelowTheLevel) {
    const std::vector<LakeCell> cells = FourCells();
    const LevelVolumeTable t = BuildLevelVolumeTable(cells);
    gridtest::Matrix ponding = Grid(7);  // 7 mm on every cell: the cells outside the lake keep it
    const LakeTracers none;
    double sums[1];

    // 150 m³: level 101 m; 1000 and 500 mm on the two lowest cells, the cell
    // at 101 m stays dry.
    EXPECT_NEAR(LevelToLakeCells(t, cells, ponding.data(), none, nullptr, 150), 200, 1e-12);
    EXPECT_NEAR(ponding.at(1, 2), 1000, 1e-3);
    EXPECT_NEAR(ponding.at(2, 4), 500, 1e-3);
    EXPECT_EQ(ponding.at(3, 1), 0);
    EXPECT_EQ(ponding.at(4, 5), 0);
    EXPECT_NEAR(SumLakeCellWater(cells, ponding.data(), none, sums), 150, 1e-4);
    EXPECT_EQ(ponding.at(1, 1), 7);
    EXPECT_EQ(ponding.at(4, 4), 7);

    // 225 m³: level 101.25 m; 1250, 750 and 250 mm, 300 m² flooded.
    EXPECT_NEAR(LevelToLakeCells(t, cells, ponding.data(), none, nullptr, 225), 300, 1e-12);
    EXPECT_NEAR(ponding.at(1, 2), 1250, 1e-3);
    EXPECT_NEAR(ponding.at(2, 4), 750, 1e-3);
    EXPECT_NEAR(ponding.at(3, 1), 250, 1e-3);
    EXPECT_EQ(ponding.at(4, 5), 0);
    EXPECT_NEAR(SumLakeCellWater(cells, ponding.data(), none, sums), 225, 1e-4);

    // 20 m³: level 100.2 m between the two lowest cells: only the lowest
    // one holds water.
    EXPECT_NEAR(LevelToLakeCells(t, cells, ponding.data(), none, nullptr, 20), 100, 1e-12);
    EXPECT_NEAR(ponding.at(1, 2), 200, 1e-3);
    EXPECT_EQ(ponding.at(2, 4), 0);

    // Nothing: every lake cell dry.
    EXPECT_EQ(LevelToLakeCells(t, cells, ponding.data(), none, nullptr, 0), 0);
    EXPECT_EQ(SumLakeCellWater(cells, ponding.data(), none, sums), 0);
}

TEST(LakeCellPasses, VolumeFromTheFirstFloodedCell) {
    const std::vector<LakeCell> four = FourCells();
    const LevelVolumeTable t = BuildLevelVolumeTable(four);
    const LakeTracers none;
    gridtest::Matrix ponding = Grid();
    // No water anywhere: 0.
    EXPECT_EQ(VolumeFromLakeCells(t, four, ponding.data(), none, nullptr), 0);
    // The cell at 101.5 m first in the list but dry; the next, at 100 m,
    // holds 1250 mm: level 101.25 m, 225 m³.
    const std::vector<LakeCell> cells = {four[3], four[0], four[1], four[2]};
    ponding.at(1, 2) = 1250;
    ponding.at(2, 4) = 9999;  // a later cell is not looked at
    EXPECT_NEAR(VolumeFromLakeCells(t, cells, ponding.data(), none, nullptr), 225, 1e-6);
}

TEST(LakeCellPasses, TracerConcentrationsGoWithTheWater) {
    const std::vector<LakeCell> cells = FourCells();
    const LevelVolumeTable t = BuildLevelVolumeTable(cells);
    gridtest::Matrix ponding = Grid();
    gridtest::Matrix concentration = Grid();
    float* const* grids[2] = {nullptr, concentration.data()};
    LakeTracers one;
    one.count = 1;
    one.grids = grids;

    // 100 m³ at 4 and 50 m³ at 1: (400 + 50) / 150 = 3.
    ponding.at(1, 2) = 1000;
    ponding.at(2, 4) = 500;
    concentration.at(1, 2) = 4;
    concentration.at(2, 4) = 1;
    concentration.at(3, 1) = 100;  // a dry cell adds nothing
    double sums[2];
    EXPECT_NEAR(SumLakeCellWater(cells, ponding.data(), one, sums), 150, 1e-4);
    EXPECT_NEAR(sums[1], 3, 1e-6);

    // Levelled with the element's concentration 2: the flooded cells take
    // it, the dry ones 0.
    const double c[2] = {0, 2};
    LevelToLakeCells(t, cells, ponding.data(), one, c, 150);
    EXPECT_EQ(concentration.at(1, 2), 2);
    EXPECT_EQ(concentration.at(2, 4), 2);
    EXPECT_EQ(concentration.at(3, 1), 0);

    double got[2] = {0, -1};
    VolumeFromLakeCells(t, cells, ponding.data(), one, got);
    EXPECT_EQ(got[1], 2);
    gridtest::Matrix dry = Grid();
    VolumeFromLakeCells(t, cells, dry.data(), one, got);
    EXPECT_EQ(got[1], 0);
    // No water: concentration 0.
    EXPECT_EQ(SumLakeCellWater(cells, dry.data(), one, sums), 0);
    EXPECT_EQ(sums[1], 0);
}

TEST(LakeCellPasses, FluxesOfTheFloodedCells) {
    const std::vector<LakeCell> cells = FourCells();
    gridtest::Matrix ponding = Grid(), transpiration = Grid(), input = Grid(), qDown = Grid(),
                     baseflow = Grid();
    ponding.at(1, 2) = 1000;
    ponding.at(2, 4) = 500;
    transpiration.at(1, 2) = 2;
    transpiration.at(2, 4) = 4;
    transpiration.at(3, 1) = 100;  // dry: not counted
    input.at(1, 2) = 10;
    input.at(2, 4) = 20;
    qDown.at(1, 2) = 1e-6f;
    baseflow.at(1, 2) = 5;  // not read where q_down counts
    baseflow.at(2, 4) = 2e-7f;
    // ETR 100 x (2 + 4) / 1000 = 0.6 m³, PREC 100 x 30 / 1000 = 3 m³;
    // groundwater 1e-6 x 100 x 3600 = 0.36 on the first cell and, where
    // q_down is 0, -2e-7 x 100 x 3600 = -0.072 on the second: 0.288 m³.
    const LakeFluxes f = SumLakeFluxes(cells, ponding.data(), transpiration.data(), input.data(),
                                       qDown.data(), baseflow.data(), 3600);
    EXPECT_NEAR(f.evaporation, 0.6, 1e-9);
    EXPECT_NEAR(f.precipitation, 3, 1e-9);
    EXPECT_NEAR(f.groundwater, 0.288, 1e-8);
    // Without one of the two grids there is no exchange.
    const LakeFluxes g = SumLakeFluxes(cells, ponding.data(), transpiration.data(), input.data(),
                                       qDown.data(), nullptr, 3600);
    EXPECT_EQ(g.groundwater, 0);
    EXPECT_NEAR(g.evaporation, 0.6, 1e-9);
}

}  // namespace
