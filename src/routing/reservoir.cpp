#include "routing/reservoir.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace routing {

int64_t ReleaseSubsteps(double stepSeconds, double dTmin) noexcept {
    if (!(dTmin > 0) || !(stepSeconds > 0)) return 1;
    const double n = stepSeconds / dTmin;
    if (!(n >= 1)) return 1;
    // Far beyond any sensible count; keeps the conversion defined.
    constexpr double kMost = 4.0e18;
    return n >= kMost ? static_cast<int64_t>(kMost) : static_cast<int64_t>(n);
}

namespace {

// One piece of the release as a function of the volume: on lo < V <= hi the
// outflow is base + slope (V - anchor), or the larger of that and the
// inflow where the piece passes the inflow on.
struct Piece {
    double lo = 0;
    double hi = 0;
    double anchor = 0;
    double base = 0;
    double slope = 0;
    bool passesInflow = false;
};

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Pieces 0 (at or below row 1: nothing), 1..N-1 (the rows' segments), N
// (above the top; for a lake up to its spill volume) and, for a lake, N + 1
// (above the spill volume).
Piece PieceOf(const RuleTable& t, int p, const ReleaseRule& rule, double spill, int i) noexcept {
    const int n = t.rows;
    const std::vector<float>& q = t.values[p];
    const std::vector<float>& s = t.slopes[p];
    Piece c;
    if (i == 0) {
        c.lo = -kInfinity;
        c.hi = t.keys[1];
    } else if (i < n) {
        c.lo = t.keys[i];
        c.hi = t.keys[i + 1];
        c.anchor = t.keys[i];
        c.base = q[i];
        c.slope = s[i];
    } else {
        c.anchor = t.keys[n];
        c.base = q[n];
        if (!rule.lake) {
            c.lo = t.keys[n];
            c.hi = kInfinity;
            c.passesInflow = true;
        } else {
            c.slope = n >= 2 ? s[n - 1] : 0.0f;
            c.lo = i == n ? static_cast<double>(t.keys[n]) : spill;
            c.hi = i == n ? spill : kInfinity;
            c.passesInflow = i > n;
        }
    }
    return c;
}

// Net inflow dV/dt at V on a piece.
double NetInflow(const Piece& c, double V, double inflow) noexcept {
    const double g = inflow - (c.base + c.slope * (V - c.anchor));
    return c.passesInflow && g > 0 ? 0.0 : g;
}

// (1 - exp(-s t)) / s, t for s = 0.
double Phi(double s, double t) noexcept { return s != 0 ? -std::expm1(-s * t) / s : t; }

}  // namespace

ReleaseSubstep ReleaseOverSubstep(const ReleaseRule& rule, double volume, double inflow,
                                  double seconds) noexcept {
    ReleaseSubstep out;
    out.volume = volume;
    const RuleTable* t = rule.table;
    if (t == nullptr || t->rows < 1 || !(seconds > 0)) return out;

    const int n = t->rows;
    const int p = rule.period >= 1 && rule.period <= t->periods ? rule.period : 1;
    const double spill = std::max(rule.spillVolume, static_cast<double>(t->keys[n]));
    const int last = rule.lake ? n + 1 : n;

    // Follow dV/dt = inflow - Q(V) piece by piece: within a piece the line
    // is solved exactly, V(t) = V + g (1 - exp(-slope t)) / slope, up to the
    // time the volume reaches the piece's end. A volume that reaches a row
    // whose other side sends it back stays there and passes the inflow;
    // the volume never falls below 0.
    const double V0 = volume > 0 ? volume : 0.0;
    double V = V0;
    int i = RuleRow(*t, V);
    if (rule.lake && i == n && V > spill) i = n + 1;
    double left = seconds;
    for (int guard = 2 * (last + 3); guard > 0 && left > 0; --guard) {
        const Piece c = PieceOf(*t, p, rule, spill, i);
        const double g = NetInflow(c, V, inflow);
        const double lo = std::max(c.lo, 0.0);
        if (g > 0 && V >= c.hi) {
            if (i < last && NetInflow(PieceOf(*t, p, rule, spill, i + 1), c.hi, inflow) > 0) {
                ++i;
                continue;
            }
            break;
        }
        if (g < 0 && V <= lo) {
            if (c.lo > 0 && i > 0 &&
                NetInflow(PieceOf(*t, p, rule, spill, i - 1), lo, inflow) < 0) {
                --i;
                continue;
            }
            break;
        }
        if (g == 0) break;
        const double b = g > 0 ? c.hi : lo;
        double tb = kInfinity;
        if (std::isfinite(b)) {
            if (c.slope == 0) {
                tb = (b - V) / g;
            } else {
                const double x = c.slope * (b - V) / g;
                if (x < 1) tb = -std::log1p(-x) / c.slope;
            }
        }
        if (!(tb < left)) {
            V += g * Phi(c.slope, left);
            // Rounding must not carry the volume past the piece's end.
            V = std::min(std::max(V, lo), c.hi);
            left = 0;
            break;
        }
        V = b;
        left -= tb;
    }

    // What left the reservoir, never below 0 and never more than the water
    // there is.
    double Q = (V0 + inflow * seconds - V) / seconds;
    double most = (volume + inflow * seconds) / seconds;
    if (!(most > 0)) most = 0;
    if (!(Q >= 0)) Q = 0;
    if (Q > most) Q = most;
    out.outflow = Q;
    out.volume = volume + (inflow - Q) * seconds;
    if (out.volume < 0) out.volume = 0;
    return out;
}

double RuleOutflow(const ReleaseRule& rule, double volume, double inflow,
                   double stepMinutes) noexcept {
    const double S = stepMinutes * 60.0;
    if (rule.table == nullptr || rule.table->rows < 1 || !(S > 0)) return 0.0;
    const int64_t n = ReleaseSubsteps(S, rule.dTmin);
    const double h = S / static_cast<double>(n);
    double V = volume;
    double mean = 0;
    for (int64_t i = 0; i < n; ++i) {
        const ReleaseSubstep r = ReleaseOverSubstep(rule, V, inflow, h);
        mean += r.outflow / static_cast<double>(n);
        V = r.volume;
    }
    return mean;
}

namespace {

void SetUnits(BalanceTerm& x, double area, double S) noexcept {
    x.mm = area > 0 ? x.m3 / area * 1000.0 : 0.0;
    x.m3s = x.m3 / S;
}

}  // namespace

ReservoirStepResult ReservoirStep(const ReservoirStepInput& in, const ReleaseRule& rule) noexcept {
    ReservoirStepResult r;
    ReservoirBalance& b = r.balance;
    const double S = 60.0 * in.stepMinutes;

    b.Irrig.m3 = in.irrigation;
    b.Abstr.m3 = in.abstraction;
    b.Qin.m3 = static_cast<double>(in.inflow) * S;
    b.Qin.m3s = b.Qin.m3 / S;
    if (rule.lake) {
        r.area = in.lake.area;
        b.ETR.m3 = in.lake.evaporation;
        b.PREC.m3 = in.lake.precipitation;
        b.QGW.m3 = in.lake.groundwater;
    }

    double V = in.volume - b.Irrig.m3 - b.Abstr.m3;
    if (V < 0) V = 0;

    if (rule.lake) {
        b.dV.m3 = b.QGW.m3 - b.ETR.m3 - b.Irrig.m3 - b.Abstr.m3 + b.PREC.m3;
        b.Err.m3 = (V - in.lake.previousVolume) - b.dV.m3;
    }

    const double Vin = in.realStep ? static_cast<double>(in.inflow) * S : 0.0;
    double outflow = RuleOutflow(rule, V, b.Qin.m3s, in.stepMinutes);
    V += Vin;
    if (V < S * outflow) outflow = V > 0 ? V / S : 0.0;
    if (in.realStep) {
        V -= S * outflow;
        if (V < 0) V = 0;
    }
    r.volume = V;
    r.outflow = outflow;

    for (BalanceTerm* x : {&b.Irrig, &b.Abstr, &b.QGW, &b.ETR, &b.PREC, &b.dV, &b.Err})
        SetUnits(*x, r.area, S);
    b.Qin.mm = r.area > 0 ? b.Qin.m3 / r.area * 1000.0 : 0.0;
    b.Qout.m3 = S * outflow;
    b.Qout.m3s = outflow;
    b.Qout.mm = r.area > 0 ? b.Qout.m3 / r.area * 1000.0 : 0.0;
    return r;
}

void BalanceColumns(const ReservoirBalance& b, double out[kBalanceColumns]) noexcept {
    const BalanceTerm* order[9] = {&b.Qin,  &b.Qout, &b.Irrig, &b.QGW, &b.ETR,
                                   &b.PREC, &b.dV,   &b.Abstr, &b.Err};
    for (int i = 0; i < 9; ++i) {
        out[3 * i] = order[i]->m3;
        out[3 * i + 1] = order[i]->mm;
        out[3 * i + 2] = order[i]->m3s;
    }
}

}  // namespace routing
