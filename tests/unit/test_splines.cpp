#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <vector>

#include "framework/errorcode.h"
#include "grid_fixture.h"
#include "meteo/splines.h"
#include "testutil.h"

namespace {

// The textbook natural spline through y = 0, 1, 0, 1 at x = 0, 1, 2, 3 has
// the second derivatives 0, -4, 4, 0; on the three intervals (a = b = 1/2 at
// the middles) it is 0.75, 0.5 and 0.25 there.
double TextbookSpline(double y) {
    const double nodes[4] = {0, 1, 0, 1};
    const double second[4] = {0, -4, 4, 0};
    const int i = static_cast<int>(std::floor(y));
    const double b = y - i, a = 1 - b;
    return a * nodes[i] + b * nodes[i + 1] +
           ((a * a * a - a) * second[i] + (b * b * b - b) * second[i + 1]) / 6.0;
}

// A mesh of three columns at x = 0, 1, 2 and four rows at y = 3, 2, 1, 0
// (row 1 on top), node value f(y) + 10 x with f the textbook data; the model
// grid has one cell on every intermediate node of spacing 0.5: 7 rows
// (y = 3 down to 0) and 5 columns (x = 0 to 2). shiftX and shiftY move the
// whole frame, which must change nothing.
struct MeshCase {
    explicit MeshCase(double shiftX = 0, double shiftY = 0)
        : meshX(4, 3),
          meshY(4, 3),
          values(4, 3),
          second(4, 3),
          cellX(7, 5),
          cellY(7, 5),
          zone(7, 5, 1),
          result(7, 5),
          sx(shiftX),
          sy(shiftY) {
        const double f[4] = {1, 0, 1, 0};  // rows 1..4 at y = 3, 2, 1, 0
        for (int r = 1; r <= 4; ++r)
            for (int c = 1; c <= 3; ++c) {
                meshX[r][c] = static_cast<float>(c - 1 + sx);
                meshY[r][c] = static_cast<float>(4 - r + sy);
                values[r][c] = static_cast<float>(f[r - 1] + 10.0 * (c - 1));
            }
        for (int r = 1; r <= 7; ++r)
            for (int c = 1; c <= 5; ++c) {
                cellX[r][c] = static_cast<float>(0.5 * (c - 1) + sx);
                cellY[r][c] = static_cast<float>(0.5 * (7 - r) + sy);
            }
    }
    // missing: the variable's missing marker; nodata: the model's.
    TSplines Make(double missing, double nodata, int64_t extendRuns = 0) {
        return TSplines(meshX.data(), meshY.data(), cellX.data(), cellY.data(), 4, meshX[4][1],
                        meshY[4][1], 1.0, 1.0, missing, 0.0, 0.0, 0.5, 3, 7, 5, nodata, 0.0, 1.0,
                        extendRuns, zone.data(), &out, "temperature");
    }
    void Run(TSplines& s) {
        s.PrepareColumnSplines(values.data(), second.data());
        s.FillSplineGrid(values.data(), second.data(), result.data());
    }
    gridtest::Matrix meshX, meshY, values, second, cellX, cellY, zone, result;
    double sx, sy;
    std::ostringstream out;
};

double CellY(int row) { return 0.5 * (7 - row); }
double CellX(int column) { return 0.5 * (column - 1); }

}  // namespace

TEST(SplineCurve, TextbookNaturalSplineAndItsValues) {
    MeshCase m;
    TSplines s = m.Make(-10000, -9999);
    // Position 5 is the sentinel behind the last node, as the passes set it.
    const double x[6] = {0, 0, 1, 2, 3, -10000};
    const float y[6] = {0, 0, 1, 0, 1, -10000};
    double second[6] = {};
    s.ComputeSpline(x, y, 1, 4, second, 1e30, 1e30);
    EXPECT_NEAR(second[1], 0, 1e-12);
    EXPECT_NEAR(second[2], -4, 1e-12);
    EXPECT_NEAR(second[3], 4, 1e-12);
    EXPECT_NEAR(second[4], 0, 1e-12);

    const float fill = -10000;
    struct Case {
        double at;
        float expected;
    } cases[] = {{0.5, 0.75f}, {1.5, 0.5f}, {2.5, 0.25f}, {0.0, 0.0f}, {1.0, 1.0f},
                 {2.0, 0.0f},  {3.0, fill}, {-0.1, fill}, {3.5, fill}, {0.25, 0.40625f}};
    for (const Case& c : cases) {
        int64_t lower = 1, upper = 1;
        float out = 123;
        s.EvaluateSpline(x, y, lower, upper, second, c.at, -9999, fill, 4, out);
        EXPECT_NEAR(out, c.expected, 1e-6) << "x = " << c.at;
    }
    // The same points in descending order give the same spline.
    const double xd[6] = {0, 3, 2, 1, 0, 0};
    const float yd[6] = {0, 1, 0, 1, 0, 0};
    double sd[6] = {};
    s.ComputeSpline(xd, yd, 1, 4, sd, 1e30, 1e30);
    EXPECT_NEAR(sd[2], 4, 1e-12);
    EXPECT_NEAR(sd[3], -4, 1e-12);
}

TEST(SplineCurve, ClampedEndsSinglePointsAndExtendedRuns) {
    MeshCase m;
    TSplines s = m.Make(-10000, -9999);
    // Through (0, 0) and (1, 1) with slope 0 at both ends: 3t^2 - 2t^3,
    // whose second derivative is 6 at 0 and -6 at 1.
    const double x[4] = {0, 0, 1, 0};
    const float y[4] = {0, 0, 1, 0};
    double second[4] = {0, 9, 9, 0};
    s.ComputeSpline(x, y, 1, 2, second, 0.0, 0.0);
    EXPECT_NEAR(second[1], 6, 1e-12);
    EXPECT_NEAR(second[2], -6, 1e-12);
    s.ComputeSpline(x, y, 2, 2, second, 1e30, 1e30);
    EXPECT_EQ(second[2], 0);

    // Between a valid node and a missing one: the fill value, or with
    // extended runs the valid node's value carried on.
    const double xe[5] = {0, 0, 1, 2, 0};
    const float ye[5] = {0, 5, 7, -10000, 0};
    const double se[5] = {0, 0, 0, 0, 0};
    int64_t lower = 1, upper = 1;
    float out = 0;
    s.EvaluateSpline(xe, ye, lower, upper, se, 1.5, -9999, -10000, 3, out);
    EXPECT_EQ(out, -10000);
    TSplines extended = m.Make(-10000, -9999, 1);
    lower = upper = 1;
    extended.EvaluateSpline(xe, ye, lower, upper, se, 1.5, -9999, -10000, 3, out);
    EXPECT_FLOAT_EQ(out, 7);
}

TEST(SplineCurve, EqualOrTurningAbscissaeRaise82) {
    MeshCase m;
    TSplines s = m.Make(-10000, -9999);
    double second[5] = {};
    const float y[5] = {0, 1, 2, 3, 0};
    const double equal[5] = {0, 0, 1, 1, 0};
    EXPECT_EQ(CodeOf([&] { s.ComputeSpline(equal, y, 1, 3, second, 1e30, 1e30); }), 82);
    EXPECT_NE(m.out.str().find("The two input coordinates 1 (index 2) \nand 1 (index 3) for the "
                               "1-D-Splineevaluation are the same!\n"),
              std::string::npos)
        << m.out.str();
    const double turning[5] = {0, 0, 2, 1, 0};
    EXPECT_EQ(CodeOf([&] { s.ComputeSpline(turning, y, 1, 3, second, 1e30, 1e30); }), 82);
}

TEST(SplineCurve, RotatePointTurnsAboutTheCorner) {
    MeshCase m;
    TSplines s(m.meshX.data(), m.meshY.data(), m.cellX.data(), m.cellY.data(), 4, 0, 0, 1, 1,
               -10000, 100, 200, 0.5, 3, 7, 5, -9999, 0, 1, 0, m.zone.data());
    double x = 101, y = 200;
    s.RotatePoint(x, y, std::acos(-1.0) / 2);
    EXPECT_NEAR(x, 100, 1e-9);
    EXPECT_NEAR(y, 199, 1e-9);
    x = 100, y = 202;  // straight north of the corner
    s.RotatePoint(x, y, std::acos(-1.0) / 2);
    EXPECT_NEAR(x, 102, 1e-9);
    EXPECT_NEAR(y, 200, 1e-9);
}

TEST(SplineMesh, FullMeshReproducesTheSeparableField) {
    // Every column carries f(y) + 10 x, so the column splines are the
    // textbook spline plus a constant and every intermediate row is linear
    // across the columns, which a natural spline reproduces: S(y) + 10 x.
    // The top row (y = 3) and the last column (x = 2) lie on the last node
    // of their splines and get no value.
    for (double shift : {0.0, -7.0}) {
        MeshCase m(shift, shift);
        // With local coordinates below 0 and a model nodata value of 0 no
        // cell may be lost.
        const double nodata = shift == 0 ? -9999 : 0;
        TSplines s = m.Make(-10000, nodata);
        EXPECT_EQ(s.nodeRows, 7);
        EXPECT_EQ(s.nodeColumns, 5);
        m.Run(s);
        for (int r = 1; r <= 7; ++r)
            for (int c = 1; c <= 5; ++c) {
                if (r == 1 || c == 5) {
                    EXPECT_EQ(m.result[r][c], static_cast<float>(nodata)) << r << "," << c;
                } else {
                    EXPECT_NEAR(m.result[r][c], TextbookSpline(CellY(r)) + 10 * CellX(c), 1e-5)
                        << "shift " << shift << " cell " << r << "," << c;
                }
            }
    }
}

TEST(SplineMesh, MissingStationSplitsTheColumnAndIsNeverSplined) {
    // Nodata magnitude 999: the missing marker is -1000, which must not be
    // taken for data. The model nodata value -7777 differs from both.
    MeshCase m;
    m.values[2][2] = -1000;  // column x = 1, y = 2
    TSplines s = m.Make(-1000, -7777);
    m.Run(s);
    // y = 0: column values 0, 10, 20 (linear across).
    const float bottom[5] = {0, 5, 10, 15, -7777};
    // y = 0.5: columns 0.75 (textbook), 10.5 (the run y = 0..1 of the split
    // column is a straight line), 20.75; the natural spline through them has
    // second derivative 0.75 in the middle: 0.75 / 5.578125 / 10.5 /
    // 15.578125 at x = 0, 0.5, 1, 1.5.
    const float half[5] = {0.75f, 5.578125f, 10.5f, 15.578125f, -7777};
    for (int c = 1; c <= 5; ++c) {
        EXPECT_NEAR(m.result[7][c], bottom[c - 1], 1e-5) << c;
        EXPECT_NEAR(m.result[6][c], half[c - 1], 1e-5) << c;
    }
    // From y = 1 up the split column has no value (its bracket touches the
    // missing node), so every row pass there falls apart into single points.
    for (int r = 1; r <= 5; ++r)
        for (int c = 1; c <= 5; ++c) EXPECT_EQ(m.result[r][c], -7777.0f) << r << "," << c;
}

TEST(SplineMesh, FillValuesNeverReachTheResultAsValues) {
    // A nodata magnitude so large that the fixed fill -9999 would be valid.
    MeshCase m;
    m.values[3][1] = -100000;
    TSplines s = m.Make(-100000, -5555);
    m.Run(s);
    int fills = 0;
    for (int r = 1; r <= 7; ++r)
        for (int c = 1; c <= 5; ++c) {
            const float v = m.result[r][c];
            if (v == -5555.0f) {
                ++fills;
                continue;
            }
            // Every value that is not the model nodata is a real spline value
            // of data between -1 and 21.
            EXPECT_GT(v, -5) << r << "," << c;
            EXPECT_LT(v, 25) << r << "," << c;
        }
    EXPECT_GT(fills, 11);  // at least the top row and the last column
}

TEST(SplineMesh, CellsOutsideTheBasinOrTheBoxGetNodata) {
    MeshCase m;
    m.zone[6][2] = -9999;  // outside the basin
    m.cellX[7][2] = 40;    // far east of the mesh
    m.cellY[7][3] = -40;   // far south of the mesh
    TSplines s = m.Make(-10000, -9999);
    m.Run(s);
    EXPECT_EQ(m.result[6][2], -9999.0f);
    EXPECT_EQ(m.result[7][2], -9999.0f);
    EXPECT_EQ(m.result[7][3], -9999.0f);
    EXPECT_NEAR(m.result[6][3], TextbookSpline(0.5) + 10, 1e-5);
}

TEST(SplineMesh, NoBasinCellAllocatesAndInterpolatesNothing) {
    MeshCase m;
    for (int r = 1; r <= 7; ++r)
        for (int c = 1; c <= 5; ++c) m.zone[r][c] = -9999;
    TSplines s = m.Make(-10000, -9999);
    EXPECT_FALSE(s.HasWindow());
    EXPECT_EQ(s.nodeValues, nullptr);
    EXPECT_EQ(s.columnValues, nullptr);
    m.result[4][4] = 3;
    m.Run(s);
    for (int r = 1; r <= 7; ++r)
        for (int c = 1; c <= 5; ++c) EXPECT_EQ(m.result[r][c], -9999.0f);
}

TEST(SplineMesh, WindowCoversTheNeededNodesWidenedByOne) {
    MeshCase m;
    for (int r = 1; r <= 7; ++r)
        for (int c = 1; c <= 5; ++c) m.zone[r][c] = (r == 4 && c == 3) ? 1 : -9999;
    TSplines s = m.Make(-10000, -9999);
    ASSERT_TRUE(s.HasWindow());
    EXPECT_EQ(s.nodeRowLow, 3);
    EXPECT_EQ(s.nodeRowHigh, 5);
    EXPECT_EQ(s.nodeColLow, 2);
    EXPECT_EQ(s.nodeColHigh, 4);
    m.Run(s);
    EXPECT_NEAR(m.result[4][3], TextbookSpline(1.5) + 10, 1e-5);
    EXPECT_EQ(m.result[4][2], -9999.0f);
}

TEST(SplineMesh, SingleRowMeshReadsNoSecondRowAndYieldsNoValue) {
    // One station per column: no column spline has a bracket, so every cell
    // gets the model nodata value (the variable refuses such a mesh).
    MeshCase m;
    TSplines s(m.meshX.data(), m.meshY.data(), m.cellX.data(), m.cellY.data(), 1, 0, 3, 1, 1,
               -10000, 0, 0, 0.5, 3, 7, 5, -9999, 0, 1, 0, m.zone.data());
    m.Run(s);
    for (int r = 1; r <= 7; ++r)
        for (int c = 1; c <= 5; ++c) EXPECT_EQ(m.result[r][c], -9999.0f) << r << "," << c;
}
