#include "meteo/regfit.h"

#include <algorithm>
#include <cmath>

#include "meteo/idw.h"

namespace {

// The sums of one altitude group.
struct Group {
    double n = 0, sz = 0, sv = 0, szz = 0, szv = 0;
    double zmin = 1e300, zmax = -1e300;

    void Add(double z, double v) {
        n += 1;
        sz += z;
        sv += v;
        szz += z * z;
        szv += z * v;
        zmin = std::min(zmin, z);
        zmax = std::max(zmax, z);
    }
    double Sxx() const { return szz - sz * sz / n; }
    // Replaces the group by its mean point.
    void Collapse() {
        const double mz = sz / n, mv = sv / n;
        n = 1;
        sz = mz;
        sv = mv;
        szz = mz * mz;
        szv = mz * mv;
        zmin = zmax = mz;
    }
    void Merge(const Group& o) {
        n += o.n;
        sz += o.sz;
        sv += o.sv;
        szz += o.szz;
        szv += o.szv;
        zmin = std::min(zmin, o.zmin);
        zmax = std::max(zmax, o.zmax);
    }
};

struct Band {
    float a = 0, b = 0;
    bool valid = false;
};

Band FitLine(const Group& g) {
    Band band;
    if (g.n <= 1) return band;
    const double sxx = g.Sxx();
    if (!(sxx > 0)) return band;
    band.b = static_cast<float>((g.szv - g.sz * g.sv / g.n) / sxx);
    band.a = static_cast<float>((g.sv - g.sz * static_cast<double>(band.b)) / g.n);
    band.valid = true;
    return band;
}

// Stations on one line (or at one place) leave the plane undetermined.
bool PlaneDetermined(double n, double sx, double sy, double sxx, double syy, double sxy) {
    const double vx = sxx - sx * sx / n;
    const double vy = syy - sy * sy / n;
    const double cxy = sxy - sx * sy / n;
    if (!(vx > 0) || !(vy > 0)) return false;
    return vx * vy - cxy * cxy > 1e-9 * vx * vy;
}

bool TakesPart(const FitStations& s, int i, double lowest) { return s.value[i] > lowest; }

// The stations up to L form the lower group, the others the upper group;
// the station nearest to L on either side also joins the other group when
// the overlap asks for it or that group holds a single point.
void GroupStations(const FitStations& s, const ElevationFitParameters& p, double lowest, Group& g1,
                   Group& g2) {
    const float L = p.lowerInversion;
    for (int i = 1; i <= s.count; ++i) {
        if (!TakesPart(s, i, lowest)) continue;
        (s.altitude[i] <= L ? g1 : g2).Add(s.altitude[i], s.value[i]);
    }
    // The nearest altitudes on either side of L, whatever the value.
    double zUp = 1e9, zDown = -1e8;
    for (int i = 1; i <= s.count; ++i) {
        const double z = s.altitude[i];
        if (z > L && z < zUp) zUp = z;
        if (z < L && z > zDown) zDown = z;
    }
    for (int i = 1; i <= s.count; ++i) {
        if (!TakesPart(s, i, lowest)) continue;
        const double z = s.altitude[i];
        if (z == zDown && (p.overlap > 0 || g2.n == 1)) g2.Add(z, s.value[i]);
        if (z == zUp && (p.overlap > 0 || g1.n == 1)) g1.Add(z, s.value[i]);
    }
}

// Clusters, and groups at one altitude, which hold no gradient, become
// their mean point; two single points closer than the cluster range are
// one, two farther apart form one line in both groups.
void MergeClusters(double C, Group& g1, Group& g2) {
    for (Group* g : {&g1, &g2})
        if (g->n > 1 && (g->zmax - g->zmin < C || !(g->Sxx() > 0))) g->Collapse();
    if (g1.n == 1 && g2.n == 1) {
        if (g2.zmax - g1.zmin < C || g2.zmax == g1.zmin) {
            g2 = Group{};
        } else {
            Group both = g1;
            both.Merge(g2);
            g1 = g2 = both;
        }
    }
}

// The line of each group, completed by the other group where a group holds
// no line of its own: a constant for a lone point, or the line through the
// point that meets the other line at L.
void FitBandLines(const Group& g1, const Group& g2, float L, Band& band1, Band& band2) {
    enum class Kind { Empty, Point, Line };
    band1 = FitLine(g1);
    band2 = FitLine(g2);
    auto kindOf = [](const Group& g, const Band& b) {
        if (g.n == 0) return Kind::Empty;
        return b.valid ? Kind::Line : Kind::Point;
    };
    const Kind k1 = kindOf(g1, band1), k2 = kindOf(g2, band2);
    // The point of a group without a line (its mean point).
    const double zLow = g1.n > 0 ? g1.sz / g1.n : 0, vLow = g1.n > 0 ? g1.sv / g1.n : 0;
    const double zHigh = g2.n > 0 ? g2.sz / g2.n : 0, vHigh = g2.n > 0 ? g2.sv / g2.n : 0;
    auto constant = [](double v) { return Band{static_cast<float>(v), 0.0f, true}; };
    // The line through (z, v) that meets `other` at L.
    auto meeting = [&](const Band& other, double z, double v) {
        const float atL = L * other.b + other.a;
        Band b;
        b.b = static_cast<float>((atL - v) / (static_cast<double>(L) - z));
        b.a = static_cast<float>((static_cast<double>(other.b) - b.b) * L + other.a);
        b.valid = true;
        return b;
    };
    if (k1 == Kind::Empty) {
        if (k2 == Kind::Point)
            band1 = band2 = constant(vHigh);
        else
            band1 = band2;
    } else if (k1 == Kind::Point) {
        if (k2 == Kind::Empty) {
            band1 = band2 = constant(vLow);
        } else if (k2 == Kind::Point) {
            band1 = constant(vLow);
            band2 = constant(vHigh);
        } else {
            // A point at L itself leaves no line to draw: the upper band serves.
            band1 = zLow == L ? band2 : meeting(band2, zLow, vLow);
        }
    } else {
        if (k2 == Kind::Empty)
            band2 = band1;
        else if (k2 == Kind::Point)
            band2 = zHigh == L ? band1 : meeting(band1, zHigh, vHigh);
    }
}

// The band limits and the three bands of the set: the intersection of the
// lines, unless it lies too far outside the inversion layer; then the
// upper line above U and a transition from the lower line at L.
void ArrangeBands(const Band& band1, const Band& band2, const ElevationFitParameters& p,
                  RegressionSet& r) {
    const float L = p.lowerInversion, U = p.upperInversion, T = p.tolerance;
    float a1 = band1.a, b1 = band1.b, a2 = band2.a, b2 = band2.b, a3, b3;
    float h2;
    if (a2 <= -p.nodataValue || b2 == b1)
        h2 = L;
    else
        h2 = static_cast<float>((static_cast<double>(a2) - a1) / (static_cast<double>(b1) - b2));
    float h1 = 0;
    if (h2 < L - T || h2 > U + T) {
        h2 = U;
        h1 = L;
    }
    if (h1 > 0) {
        a3 = a2;
        b3 = b2;
        if (h2 == h1) {
            a2 = a1;
            b2 = b1;
        } else {
            const double top = static_cast<double>(h2) * b3 + a3;
            b2 = static_cast<float>((top - a1 - static_cast<double>(h1) * b1) /
                                    (static_cast<double>(h2) - h1));
            a2 = static_cast<float>((static_cast<double>(b1) - b2) * h1 + a1);
        }
    } else {
        a3 = a2;
        b3 = b2;
        a2 = a1;
        b2 = b1;
        b1 = 0;
    }
    r.a[1] = a1;
    r.a[2] = a2;
    r.a[3] = a3;
    r.b[1] = b1;
    r.b[2] = b2;
    r.b[3] = b3;
    r.h1 = h1;
    r.h2 = h2;
}

// The trend plane through the residuals, which keep a1 so that the plane
// takes its place; missing with fewer than four stations or stations on
// one line.
void FitTrendPlane(const FitStations& s, double lowest, float missing, RegressionSet& r) {
    const float a1 = r.a[1];
    double n = 0, sx = 0, sy = 0, sr = 0, sxx = 0, syy = 0, sxy = 0, sxr = 0, syr = 0;
    for (int i = 1; i <= s.count; ++i) {
        if (!TakesPart(s, i, lowest)) continue;
        const double z = s.altitude[i];
        const int k = RegressionBand(r.h1, r.h2, z);  // as the regression value takes it
        const double res = s.value[i] - (static_cast<double>(r.a[k]) + r.b[k] * z) + a1;
        const double x = s.x[i], y = s.y[i];
        n += 1;
        sx += x;
        sy += y;
        sr += res;
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
        sxr += x * res;
        syr += y * res;
    }
    r.c0 = r.cx = r.cy = missing;
    if (n > 3 && PlaneDetermined(n, sx, sy, sxx, syy, sxy)) {
        const double P[3] = {n, sx, sy}, Q[3] = {sx, sxx, sxy}, R[3] = {sy, sxy, syy},
                     S[3] = {sr, sxr, syr};
        const double d = Determinant3(P, Q, R);
        if (d != 0) {
            r.cx = static_cast<float>(Determinant3(P, S, R) / d);
            r.cy = static_cast<float>(Determinant3(P, Q, S) / d);
            r.c0 = static_cast<float>(
                (sr - static_cast<double>(r.cx) * sx - static_cast<double>(r.cy) * sy) / n);
        }
    }
}

}  // namespace

double Determinant3(const double* c1, const double* c2, const double* c3) {
    return c1[0] * c2[1] * c3[2] + c2[0] * c3[1] * c1[2] + c3[0] * c1[1] * c2[2] -
           c3[0] * c2[1] * c1[2] - c1[0] * c3[1] * c2[2] - c2[0] * c1[1] * c3[2];
}

RegressionSet FitElevationBands(const FitStations& s, const ElevationFitParameters& p) {
    const float missing = -1.0f - p.nodataValue;
    const double lowest = -static_cast<double>(p.nodataValue);

    Group g1, g2;
    GroupStations(s, p, lowest, g1, g2);
    MergeClusters(p.clusterRange, g1, g2);

    RegressionSet r;
    if (g1.n == 0 && g2.n == 0) {
        r.a[1] = r.a[2] = r.a[3] = r.b[1] = r.b[2] = r.b[3] = missing;
        r.h1 = r.h2 = r.c0 = r.cx = r.cy = missing;
        return r;
    }
    Band band1, band2;
    FitBandLines(g1, g2, p.lowerInversion, band1, band2);
    ArrangeBands(band1, band2, p, r);
    FitTrendPlane(s, lowest, missing, r);
    return r;
}
