#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "framework/errorcode.h"
#include "meteo/meshes.h"
#include "testutil.h"

namespace {

// Stations at positions 1..n (position 0 unused).
struct Stations {
    void Add(double x, double y, double v = 0) {
        xs.push_back(x);
        ys.push_back(y);
        vs.push_back(v);
    }
    MeshStations View() const {
        return MeshStations{static_cast<int>(xs.size()) - 1, xs.data(), ys.data()};
    }
    std::vector<double> xs{0}, ys{0}, vs{0};
};

// A rows x columns mesh with spacing dx along its rows and dy across them,
// turned by `degrees` about (x0, y0), numbered row by row from the top.
Stations TurnedMesh(int rows, int columns, double dx, double dy, double degrees, double x0 = 500000,
                    double y0 = 5000000) {
    const double a = degrees * std::acos(-1.0) / 180.0;
    Stations s;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const double u = c * dx, w = (rows - 1 - r) * dy;
            s.Add(x0 + u * std::cos(a) - w * std::sin(a), y0 + u * std::sin(a) + w * std::cos(a));
        }
    return s;
}

// The 3 x 3 mesh of spacing 10000 with hand-picked values, numbered row by
// row from the top:   10 20 30 / 12 16 40 / 0 4 8.
Stations ThreeByThree() {
    Stations s;
    const double v[9] = {10, 20, 30, 12, 16, 40, 0, 4, 8};
    for (int i = 0; i < 9; ++i) s.Add((i % 3) * 10000.0, (2 - i / 3) * 10000.0, v[i]);
    return s;
}

const MeshSteps kSteps{10000, 10000, 0.25};

}  // namespace

TEST(MeshOrientation, TheRowDirectionOfTurnedMeshesIsFound) {
    struct Case {
        double degrees;
        float slope;
        float ratio;
    } cases[] = {
        {30, 30, 0.995f},   // rows along 30 degrees
        {0, 0, 1},          // along the grid axes: nothing to turn
        {60, -30, 0.995f},  // a dominant direction of 60 degrees folds to -30
        // -20 degrees counts as 160 and is turned to 70: the frame then
        // holds the rows as columns, aligned all the same.
        {-20, 70, 0.995f},
    };
    for (const Case& c : cases) {
        // Rows closer than columns, so the nearest neighbours lie along them.
        const Stations s = TurnedMesh(3, 4, 8000, 10000, c.degrees);
        const MeshOrientation o = DetectMeshDirection(s.View());
        EXPECT_NEAR(o.slope, c.slope, 1e-3) << c.degrees;
        EXPECT_EQ(o.ratio, c.ratio) << c.degrees;
    }
}

TEST(MeshOrientation, FewStationsGiveNoDirection) {
    Stations none;
    EXPECT_EQ(DetectMeshDirection(none.View()).ratio, 1);
    Stations one;
    one.Add(10, 10);
    const MeshOrientation o = DetectMeshDirection(one.View());
    EXPECT_EQ(o.ratio, 1);
    EXPECT_EQ(o.slope, 0);
    // Three stations whose last has been picked by both others: it has no
    // neighbour left and no direction. The first points at it along 10
    // degrees, the second (2000 m along 12 degrees from the first) along
    // 13.9976 degrees; their mean is the slope.
    Stations three;
    three.Add(0, 0);
    three.Add(2000 * std::cos(0.2094395102), 2000 * std::sin(0.2094395102));
    three.Add(1000 * std::cos(0.1745329252), 1000 * std::sin(0.1745329252));
    const MeshOrientation t = DetectMeshDirection(three.View());
    EXPECT_EQ(t.ratio, 0.995f);
    EXPECT_NEAR(t.slope, 11.99878, 1e-4);
}

TEST(MeshSpacing, MeanDistanceToTheRightAndUpwards) {
    const Stations s = ThreeByThree();
    const MeshSpacing m = MeanStationSpacing(s.View());
    EXPECT_DOUBLE_EQ(m.x, 10000);
    EXPECT_DOUBLE_EQ(m.y, 10000);
    // A single row has no station above any station.
    const Stations row = TurnedMesh(1, 3, 5000, 1, 0, 0, 0);
    const MeshSpacing r = MeanStationSpacing(row.View());
    EXPECT_DOUBLE_EQ(r.x, 5000);
    EXPECT_EQ(r.y, -9999);
    // Without a vertical spacing the step searches find nothing.
    const MeshSteps steps{r.x, r.y, 0.25};
    EXPECT_EQ(StepFrom(row.View(), steps, 1, MeshStep::PlusX), 0);
}

TEST(MeshSteps, BoxesAreStrictAndStepsFindTheNeighbours) {
    const Stations s = ThreeByThree();
    const MeshStations v = s.View();
    EXPECT_EQ(FindStationInBox(v, 0, 0, -1, 1, -1, 1), 7);
    EXPECT_EQ(FindStationInBox(v, 1, 0, -1, 1, -1, 1), 0);  // x = 0 lies on the edge
    EXPECT_EQ(StepFrom(v, kSteps, 5, MeshStep::MinusX), 4);
    EXPECT_EQ(StepFrom(v, kSteps, 5, MeshStep::PlusX), 6);
    EXPECT_EQ(StepFrom(v, kSteps, 5, MeshStep::MinusY), 8);
    EXPECT_EQ(StepFrom(v, kSteps, 5, MeshStep::PlusY), 2);
    EXPECT_EQ(StepFrom(v, kSteps, 3, MeshStep::PlusX), 0);
    EXPECT_EQ(StepFrom(v, kSteps, 0, MeshStep::PlusX), 0);
    const int flags[4] = {1, 0, 0, 0};  // position 0 does not count
    EXPECT_FALSE(AnyFlagRaised(flags, 3));
    const int raised[4] = {0, 0, 0, 2};
    EXPECT_TRUE(AnyFlagRaised(raised, 3));
}

TEST(Bilinear, RegularThreeByThreeMeshAgainstHandValues) {
    const Stations s = ThreeByThree();
    struct Case {
        double x, y;
        LookupCorners corners;  // k1, k2, k3, k4
        float value;
    } cases[] = {
        // mean of the four corners 12, 16, 0, 4
        {5000, 5000, {5, 4, 7, 8}, 8},
        // above left: u = w = 1/4
        {2500, 7500, {5, 4, 7, 8}, 10},
        // above right: u = 3/4, w = 1/4
        {7500, 7500, {5, 4, 7, 8}, 12},
        // below right: u = w = 3/4
        {7500, 2500, {5, 4, 7, 8}, 6},
        // below left, upper right mesh cell: u = 1/2, w = 3/4
        {15000, 12500, {3, 2, 5, 6}, 27.25f},
        // nearest station straight below (dx = 0): a "left" case
        {0, 12000, {2, 1, 4, 5}, 11.6f},
    };
    for (const Case& c : cases) {
        const LookupCorners k = ChooseCellCorners(s.View(), kSteps, c.x, c.y);
        EXPECT_EQ(k.k1, c.corners.k1) << c.x << "," << c.y;
        EXPECT_EQ(k.k2, c.corners.k2) << c.x << "," << c.y;
        EXPECT_EQ(k.k3, c.corners.k3) << c.x << "," << c.y;
        EXPECT_EQ(k.k4, c.corners.k4) << c.x << "," << c.y;
        const BilinearOutcome b = BilinearCell(k, s.View(), s.vs.data(), 9999, c.x, c.y);
        EXPECT_FALSE(b.fallback);
        EXPECT_NEAR(b.value, c.value, 1e-5) << c.x << "," << c.y;
    }
}

TEST(Bilinear, FallsBackOutsideTheMeshAtMissingCornersAndOnCellsOfNoWidth) {
    Stations s = ThreeByThree();
    const LookupCorners lowerLeft{5, 4, 7, 8};
    // Outside the mesh a corner is not found.
    const LookupCorners outside = ChooseCellCorners(s.View(), kSteps, -2500, 5000);
    EXPECT_EQ(outside.k2, 0);
    EXPECT_TRUE(BilinearCell(outside, s.View(), s.vs.data(), 9999, -2500, 5000).fallback);
    // A corner reporting the missing marker of magnitude 999.
    s.vs[8] = -1000;
    EXPECT_TRUE(BilinearCell(lowerLeft, s.View(), s.vs.data(), 999, 5000, 5000).fallback);
    // ... while -999 is still a value.
    s.vs[8] = -999;
    EXPECT_FALSE(BilinearCell(lowerLeft, s.View(), s.vs.data(), 999, 5000, 5000).fallback);
    // All four corners one station: its value.
    const BilinearOutcome same = BilinearCell({5, 5, 5, 5}, s.View(), s.vs.data(), 999, 1, 1);
    EXPECT_FALSE(same.fallback);
    EXPECT_EQ(same.value, 16);
    EXPECT_TRUE(BilinearCell({0, 0, 0, 0}, s.View(), s.vs.data(), 999, 1, 1).fallback);
    // A mesh cell of zero width.
    EXPECT_TRUE(BilinearCell({4, 4, 7, 7}, s.View(), s.vs.data(), 999, 1, 1).fallback);
    // No station at all: no corners.
    Stations none;
    const LookupCorners k = ChooseCellCorners(none.View(), kSteps, 0, 0);
    EXPECT_EQ(k.k1 + k.k2 + k.k3 + k.k4, 0);
}

TEST(SplineMeshColumns, ColumnsRunFromTheTopWhereverTheyStart) {
    // The middle station of the first column comes first in the file, so
    // its column is walked down and then up.
    Stations s;
    s.Add(0, 10000);      // 1 middle of column x = 0
    s.Add(10000, 20000);  // 2
    s.Add(0, 0);          // 3
    s.Add(10000, 10000);  // 4
    s.Add(0, 20000);      // 5
    s.Add(10000, 0);      // 6
    const std::vector<std::vector<int>> columns = FormMeshColumns(s.View(), kSteps);
    const std::vector<std::vector<int>> expected{{5, 1, 3}, {2, 4, 6}};
    EXPECT_EQ(columns, expected);
    std::ostringstream out;
    RequireSplineMesh(columns, out);
    EXPECT_EQ(out.str(), "");
}

TEST(SplineMeshColumns, UnequalColumnsAreRefusedWith70) {
    // Columns of 3, 3 and 2 stations.
    Stations s = ThreeByThree();
    s.xs.pop_back();
    s.ys.pop_back();
    const std::vector<std::vector<int>> columns = FormMeshColumns(s.View(), kSteps);
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[2].size(), 2u);
    EXPECT_FALSE(ColumnsOfEqualLength(columns));
    std::ostringstream out;
    EXPECT_EQ(CodeOf([&] { RequireSplineMesh(columns, out); }), 70);
    EXPECT_EQ(out.str(),
              "Error converting the station coordinates into a grid:\nThe actual version of "
              "Zelbo-QVT accepts only station meshs\nwith an equal number of more or less equally "
              "spaced stations\nin each column, whereas the total number of both, rows \nand "
              "columns, are each virtually unlimited\n\n");
    // One station per column, or a single column, gives no spline at all.
    std::ostringstream single;
    EXPECT_EQ(CodeOf([&] { RequireSplineMesh({{1}, {2}, {3}}, single); }), 70);
    EXPECT_EQ(CodeOf([&] { RequireSplineMesh({{1, 2, 3}}, single); }), 70);
    EXPECT_EQ(CodeOf([&] { RequireSplineMesh({}, single); }), 70);
}
