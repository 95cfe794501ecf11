#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meteo/regfit.h"

namespace {

constexpr double M = -10000;  // missing marker of the nodata magnitude 9999

struct Station {
    double z = 0, v = 0, x = 0, y = 0;
};

struct Expected {
    double a1, a2, a3, b1, b2, b3, h1, h2, c0, cx, cy;
};

struct Case {
    std::string name;
    std::vector<Station> stations;
    ElevationFitParameters p;
    Expected e;
};

RegressionSet Fit(const std::vector<Station>& stations, const ElevationFitParameters& p) {
    std::vector<double> z{0}, v{0}, x{0}, y{0};
    for (const Station& s : stations) {
        z.push_back(s.z);
        v.push_back(s.v);
        x.push_back(s.x);
        y.push_back(s.y);
    }
    FitStations f{static_cast<int>(stations.size()), v.data(), z.data(), x.data(), y.data()};
    return FitElevationBands(f, p);
}

// L = 1000, U = 2000, T = 100, C = 50, no overlap; nodata magnitude 9999.
ElevationFitParameters Layer(float lower = 1000, float upper = 2000, float cluster = 50) {
    ElevationFitParameters p;
    p.lowerInversion = lower;
    p.upperInversion = upper;
    p.tolerance = 100;
    p.clusterRange = cluster;
    p.overlap = 0;
    p.nodataValue = 9999;
    return p;
}

// Square corners for four stations, so that the least-squares plane has a
// closed form: cx = (r2 + r4 - r1 - r3) / 2000, cy = (r3 + r4 - r1 - r2) /
// 2000 for the residuals r1..r4 at (0,0), (1000,0), (0,1000), (1000,1000).
std::vector<Station> OnSquare(std::vector<Station> s) {
    const double xy[4][2] = {{0, 0}, {1000, 0}, {0, 1000}, {1000, 1000}};
    for (std::size_t i = 0; i < s.size() && i < 4; ++i) {
        s[i].x = xy[i][0];
        s[i].y = xy[i][1];
    }
    return s;
}

// The same stations on the line y = 2 x.
std::vector<Station> OnLine(std::vector<Station> s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        s[i].x = 500.0 * static_cast<double>(i);
        s[i].y = 1000.0 * static_cast<double>(i);
    }
    return s;
}

void Check(const Case& c) {
    SCOPED_TRACE(c.name);
    const RegressionSet r = Fit(c.stations, c.p);
    auto near = [](double got, double want, double tol, const char* what) {
        EXPECT_NEAR(got, want, tol) << what;
    };
    near(r.a[1], c.e.a1, 1e-4, "a1");
    near(r.a[2], c.e.a2, 1e-4, "a2");
    near(r.a[3], c.e.a3, 1e-4, "a3");
    near(r.b[1], c.e.b1, 1e-8, "b1");
    near(r.b[2], c.e.b2, 1e-8, "b2");
    near(r.b[3], c.e.b3, 1e-8, "b3");
    near(r.h1, c.e.h1, 0.05, "h1");
    near(r.h2, c.e.h2, 0.05, "h2");
    near(r.c0, c.e.c0, 1e-4, "c0");
    near(r.cx, c.e.cx, 1e-8, "cx");
    near(r.cy, c.e.cy, 1e-8, "cy");
}

}  // namespace

TEST(ElevationFit, TwoLinesMeetingAtAKnownHeight) {
    // Lower line v = 12 - 0.005 z through (400, 10), (800, 8); the upper
    // lines meet it at 1400 (inside 900..2100: accepted, no inversion band)
    // or at 2500 (rejected: h1 = L, h2 = U and a transition band).
    const std::vector<Station> accepted = {{400, 10}, {800, 8}, {1200, 4}, {1600, 6}};
    const std::vector<Station> inversion = {{400, 10}, {800, 8}, {1200, -1.8}, {1600, -1.4}};
    const Case cases[] = {
        // Upper line -2 + 0.005 z. Bands: constant 12 below 0, the lower
        // line up to 1400, the upper one above. Residuals (v - band + a1)
        // 12, 12, 10 (1200 lies below the intersection, on the lower band
        // 6), 12 on the square: cx = 0.001, cy = -0.001, c0 = 11.5.
        {"accepted, four stations with plane",
         OnSquare(accepted),
         Layer(),
         {12, 12, -2, 0, -0.005, 0.005, 0, 1400, 11.5, 0.001, -0.001}},
        {"accepted, four stations on a line: no plane",
         OnLine(accepted),
         Layer(),
         {12, 12, -2, 0, -0.005, 0.005, 0, 1400, M, M, M}},
        // Upper line -3 + 0.001 z. Transition from 7 at 1000 to -1 at 2000:
        // b2 = -0.008, a2 = 15. Residuals 12, 12, -1.8 - 5.4 + 12 = 4.8,
        // -1.4 - 2.2 + 12 = 8.4: cx = 0.0018, cy = -0.0054, c0 = 9.3 - 0.9
        // + 2.7 = 11.1.
        {"rejected intersection, inversion band",
         OnSquare(inversion),
         Layer(),
         {12, 15, -3, -0.005, -0.008, 0.001, 1000, 2000, 11.1, 0.0018, -0.0054}},
        // The same with U = L: a band of no height takes the lower line.
        {"rejected intersection, no room for a transition",
         OnLine(inversion),
         Layer(1000, 1000),
         {12, 12, -3, -0.005, -0.005, 0.001, 1000, 1000, M, M, M}},
    };
    for (const Case& c : cases) Check(c);
}

TEST(ElevationFit, FewStationsAndClusters) {
    const Case cases[] = {
        // G2 stays empty: band 2 is band 1 (v = 6 - 0.005 z), h2 = L.
        {"all below L",
         {{200, 5}, {600, 3}},
         Layer(),
         {6, 6, 6, 0, -0.005, -0.005, 0, 1000, M, M, M}},
        // The missing station still sets zUp, but takes no part.
        {"one valid station", {{500, 7}, {1500, M}}, Layer(), {7, 7, 7, 0, 0, 0, 0, 1000, M, M, M}},
        // Each group borrows the other station, both collapse to (1000, 5),
        // G2 is emptied: the constant mean.
        {"two stations 30 m apart",
         {{985, 4}, {1015, 6}},
         Layer(),
         {5, 5, 5, 0, 0, 0, 0, 1000, M, M, M}},
        // Both groups hold both stations: the line through them,
        // b = 2 / 300, a = 4 - 850 b, in both bands above 0.
        {"two stations 300 m apart",
         {{850, 4}, {1150, 6}},
         Layer(),
         {-5.0 / 3, -5.0 / 3, -5.0 / 3, 0, 2.0 / 300, 2.0 / 300, 0, 1000, M, M, M}},
        {"no valid station", {{500, M}, {1500, M}}, Layer(), {M, M, M, M, M, M, M, M, M, M, M}},
        {"no station", {}, Layer(), {M, M, M, M, M, M, M, M, M, M, M}},
    };
    for (const Case& c : cases) Check(c);
}

TEST(ElevationFit, DegenerateDataDivideByNothing) {
    const Case cases[] = {
        // Three stations at one altitude and no cluster range: no gradient
        // to fit, the group is its mean point and the value its mean.
        {"one altitude",
         {{500, 4}, {500, 6}, {500, 8}},
         Layer(1000, 2000, 0),
         {6, 6, 6, 0, 0, 0, 0, 1000, M, M, M}},
        // Upper stations at one altitude: the point (1500, 4); band 2 runs
        // from band 1's 6 at L to it: b2 = -0.004, a2 = 10, meeting at L.
        {"upper group at one altitude",
         OnLine({{200, 10}, {600, 8}, {1500, 3}, {1500, 5}}),
         Layer(1000, 2000, 0),
         {11, 11, 10, 0, -0.005, -0.004, 0, 1000, M, M, M}},
        // A single lower station exactly at L (the station above it, which
        // would be borrowed, has no value): the upper line serves below too.
        {"single lower point at L",
         {{1000, 6}, {1100, M}, {1400, 4}, {1800, 2}},
         Layer(),
         {11, 11, 11, 0, -0.005, -0.005, 0, 1000, M, M, M}},
    };
    for (const Case& c : cases) Check(c);
}

TEST(ElevationFit, OverlapLendsTheNearestStationsToBothGroups) {
    // With overlap the station at 800 also enters the upper group and the
    // one at 1200 the lower group. Lower line through (400, 10), (800, 8),
    // (1200, 4): b = -2400 / 320000 = -0.0075, a = 22/3 + 6 = 13.3333;
    // upper line through (800, 8), (1200, 4), (1600, 6): b = -800 / 320000
    // = -0.0025, a = 6 + 3 = 9. They meet at 866.7, below L - T = 900:
    // rejected, so a transition from 5.8333 at 1000 to 4 at 2000.
    const Case c{"overlap",
                 OnLine({{400, 10}, {800, 8}, {1200, 4}, {1600, 6}}),
                 Layer(),
                 {40.0 / 3, 23.0 / 3, 9, -0.0075, -0.0055 / 3, -0.0025, 1000, 2000, M, M, M}};
    ElevationFitParameters p = c.p;
    p.overlap = 1;
    Check(Case{c.name, c.stations, p, c.e});
    // Without overlap the same stations give the accepted lines of 1400.
    Check(Case{"no overlap", c.stations, c.p, {12, 12, -2, 0, -0.005, 0.005, 0, 1400, M, M, M}});
}

TEST(ElevationFit, DeterminantOfThreeColumnsChangesSignWhenTwoSwap) {
    const double c1[3] = {2, 0, 1}, c2[3] = {1, 3, 0}, c3[3] = {0, 1, 4};
    // Rows (2 1 0 / 0 3 1 / 1 0 4): 2 (12 - 0) - 1 (0 - 1) + 0 = 25.
    EXPECT_DOUBLE_EQ(Determinant3(c1, c2, c3), 25);
    EXPECT_DOUBLE_EQ(Determinant3(c2, c1, c3), -25);
}
