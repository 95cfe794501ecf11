#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "grid_fixture.h"
#include "surface/shadow.h"

namespace {

constexpr float ND = gridtest::kNodata;
constexpr double kPi = 3.141592653589793;

using gridtest::Matrix;

using Cells = std::set<std::pair<int, int>>;

// Flat ground at 100 m on nrows x ncols cells of 100 m, the cells in
// `raised` at `height`; returns the cells the sweep shades. Every cell starts
// with shadow 7, so cells the sweep leaves alone show.
struct Terrain {
    int nrows, ncols;
    Matrix elevation, zone, shadow;
    Terrain(int rows, int cols)
        : nrows(rows),
          ncols(cols),
          elevation(rows, cols, 100),
          zone(rows, cols, 1),
          shadow(rows, cols, 7) {}
    Cells Shade(double azimuth, double elevationAngle) {
        const ShadowSweep s = ShadowSweepOf(azimuth, elevationAngle, nrows, ncols, 100);
        CastShadows(s, elevation.data(), zone.data(), ND, nrows, ncols, shadow.data());
        Cells shaded;
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c)
                if (shadow.at(r, c) == 1) shaded.insert({r, c});
        return shaded;
    }
};

}  // namespace

TEST(ShadowSweep, DirectionAndRasterFromTheAzimuth) {
    const struct {
        double azimuth;
        int columnSign, rowSign;
        bool rowsMajor;
    } cases[] = {
        {0.3, 1, 1, true},              // north-north-east
        {1.0, 1, 1, false},             // east-north-east
        {1.570796326795, 1, 1, false},  // east, the quadrant's last value
        {1.5707963268, 1, -1, false},   // just past it
        {2.5, 1, -1, true},             // south-south-east
        {3.14159265359, 1, -1, true},   // south, the quadrant's last value
        {3.5, -1, -1, true},            // south-south-west
        {4.5, -1, -1, false},           // west-south-west
        {4.7123889803850005, -1, -1, false},
        {5.0, -1, 1, false},               // west-north-west
        {6.0, -1, 1, true},                // north-north-west
        {std::acos(0.7072), 1, 1, true},   // |cos| just above 0.707106781
        {std::acos(0.7070), 1, 1, false},  // just below
    };
    for (const auto& k : cases) {
        const ShadowSweep s = ShadowSweepOf(k.azimuth, 0.3, 10, 20, 100);
        EXPECT_EQ(s.columnSign, k.columnSign) << k.azimuth;
        EXPECT_EQ(s.rowSign, k.rowSign) << k.azimuth;
        EXPECT_EQ(s.rowsMajor, k.rowsMajor) << k.azimuth;
    }
}

TEST(ShadowSweep, StepsAndDropOfTheRays) {
    // Azimuth pi - atan 0.5 (sun from the south-south-east): rows are the
    // main axis, 9 rows * |tan| = 4.5, truncated to 4; the ray crosses
    // 100 / cos = 111.8034 m per row, tan 0.3 * 111.8034 = 34.6110 m drop.
    const double sse = kPi - std::atan(0.5);
    const ShadowSweep s = ShadowSweepOf(sse, 0.3, 9, 20, 100);
    EXPECT_TRUE(s.rowsMajor);
    EXPECT_EQ(s.errorStep, 4);
    EXPECT_NEAR(s.drop, std::tan(0.3) * 111.803399, 1e-3);
    // Azimuth pi/2 + atan 0.25 (east-south-east): columns are the main axis,
    // 22 columns * 0.25 = 5.5, truncated to 5; 100 / sin = 103.0776 m per
    // column.
    const ShadowSweep e = ShadowSweepOf(kPi / 2 + std::atan(0.25), 0.3, 9, 22, 100);
    EXPECT_FALSE(e.rowsMajor);
    EXPECT_EQ(e.errorStep, 5);
    EXPECT_NEAR(e.drop, std::tan(0.3) * 103.077641, 1e-3);
}

// A wall 50 m above flat ground and the sun with tan(elevation) = 0.2: the
// shadow reaches 50 / 0.2 = 250 m beyond the wall, so the two cells behind
// it are shaded (rays at 130 and 110 m over ground at 100 m) and the third
// is lit (90 m).
TEST(CastShadows, WallShadowWithTheSunFromEastSouthAndWest) {
    const double elevation = std::atan(0.2);
    {
        SCOPED_TRACE("sun from the east, wall in column 5");
        Terrain t(3, 7);
        for (int r = 1; r <= 3; ++r) t.elevation.at(r, 5) = 150;
        EXPECT_EQ(t.Shade(kPi / 2, elevation),
                  (Cells{{1, 4}, {1, 3}, {2, 4}, {2, 3}, {3, 4}, {3, 3}}));
        for (int r = 1; r <= 3; ++r) {
            EXPECT_EQ(t.shadow.at(r, 7), 7) << "the rays start in column 7";
            EXPECT_EQ(t.shadow.at(r, 5), 0) << "the wall is lit";
            EXPECT_EQ(t.shadow.at(r, 2), 0);
            EXPECT_EQ(t.shadow.at(r, 1), 0);
        }
    }
    {
        SCOPED_TRACE("sun from the south, wall in row 5");
        Terrain t(6, 3);
        for (int c = 1; c <= 3; ++c) t.elevation.at(5, c) = 150;
        EXPECT_EQ(t.Shade(kPi, elevation), (Cells{{4, 1}, {3, 1}, {4, 2}, {3, 2}, {4, 3}, {3, 3}}));
        for (int c = 1; c <= 3; ++c) {
            EXPECT_EQ(t.shadow.at(6, c), 7) << "the rays start in row 6";
            EXPECT_EQ(t.shadow.at(2, c), 0);
        }
    }
    {
        SCOPED_TRACE("sun from the west, wall in column 3");
        Terrain t(3, 7);
        for (int r = 1; r <= 3; ++r) t.elevation.at(r, 3) = 150;
        EXPECT_EQ(t.Shade(3 * kPi / 2, elevation),
                  (Cells{{1, 4}, {1, 5}, {2, 4}, {2, 5}, {3, 4}, {3, 5}}));
        for (int r = 1; r <= 3; ++r) {
            EXPECT_EQ(t.shadow.at(r, 1), 7) << "the rays start in column 1";
            EXPECT_EQ(t.shadow.at(r, 6), 0);
        }
    }
    {
        SCOPED_TRACE("a higher sun, tan 0.4: 50 / 0.4 = 125 m, one cell (110 m, then 70 m)");
        Terrain t(3, 7);
        for (int r = 1; r <= 3; ++r) t.elevation.at(r, 5) = 150;
        EXPECT_EQ(t.Shade(kPi / 2, std::atan(0.4)), (Cells{{1, 4}, {2, 4}, {3, 4}}));
    }
}

// A pillar 100 m high in row 8, column 6 of 9 x 9 cells, the sun from the
// south-south-east (azimuth pi - atan 0.5) with a drop of 30 m per row. The
// ray through the pillar came from row 9, column 7, its column error
// starting at -4 and growing by 4 per row (reduced by 9 with a step west):
// row 8: 0, west to column 6 (the pillar, height 200), -9; row 7: -5,
// column 6, 170 m; row 6: -1, column 6, 140 m; row 5: 3, west to column 5,
// 110 m; row 4: 80 m below the ground, lit.
TEST(CastShadows, PillarShadowFollowsTheRasterisedRay) {
    Terrain t(9, 9);
    t.elevation.at(8, 6) = 200;
    const double sse = kPi - std::atan(0.5);
    const double tanElevation = 30 * std::cos(std::atan(0.5)) / 100;  // 30 m per row
    EXPECT_EQ(t.Shade(sse, std::atan(tanElevation)), (Cells{{7, 6}, {6, 6}, {5, 5}}));
}

TEST(CastShadows, CellsOutsideTheBasinArePassedOver) {
    // Sun from the east, wall in column 5 (150 m), column 4 outside the
    // basin: the ray drops over it, 110 m over column 3 (shaded), 90 m over
    // column 2 (lit).
    Terrain t(2, 7);
    for (int r = 1; r <= 2; ++r) {
        t.elevation.at(r, 5) = 150;
        t.zone.at(r, 4) = ND;
        t.elevation.at(r, 4) = ND;
    }
    EXPECT_EQ(t.Shade(kPi / 2, std::atan(0.2)), (Cells{{1, 3}, {2, 3}}));
    for (int r = 1; r <= 2; ++r) EXPECT_EQ(t.shadow.at(r, 4), 7) << "left alone";
}

TEST(CastShadows, ARayFromACellWithoutElevationStartsBelowTheTerrain) {
    // A nodata value above every elevation: the edge cells the rays start
    // from lie outside the basin without elevation, the ground rises west
    // from 110 to 140 m, the sun from the east is low (5 m drop per cell).
    // Starting at the nodata value would shade every cell; without terrain
    // at the start every cell is lit.
    const float nodata = 9999;
    Matrix elevation(2, 5, nodata), zone(2, 5, 1), shadow(2, 5, 7);
    for (int r = 1; r <= 2; ++r) {
        zone.at(r, 5) = nodata;
        for (int c = 1; c <= 4; ++c) elevation.at(r, c) = 100 + 10 * (5 - c);
    }
    const ShadowSweep s = ShadowSweepOf(kPi / 2, std::atan(0.05), 2, 5, 100);
    CastShadows(s, elevation.data(), zone.data(), nodata, 2, 5, shadow.data());
    for (int r = 1; r <= 2; ++r) {
        for (int c = 1; c <= 4; ++c) EXPECT_EQ(shadow.at(r, c), 0) << r << "," << c;
        EXPECT_EQ(shadow.at(r, 5), 7);
    }
}

TEST(CastShadows, FlatGroundIsNeverShaded) {
    for (double azimuth : {0.4, 1.2, 2.0, 3.0, 3.6, 4.4, 5.2, 6.1}) {
        Terrain t(6, 8);
        EXPECT_EQ(t.Shade(azimuth, 0.1), Cells{}) << azimuth;
    }
}
