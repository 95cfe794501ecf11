/*
 * Computes one time step for a glacier cell, for the runoff storages of a glacier zone and for a
 * permafrost cell. The functions keep no state: each takes the old values and returns the new
 * ones. GlacierCellStep splits a cell's water into snow outflow, firn melt and ice melt, while
 * GlacierZoneStep turns weighted zone sums of ice, firn and snow into means and passes them
 * through three linear storages. The permafrost functions stand apart and limit the root depth by
 * the thaw depth.
 */
#include "surface/glacier.h"

#include <algorithm>
#include <cmath>

GlacierSurface ClassifyGlacierSurface(float iceFirn) noexcept {
    // Exact comparison: any other value, including a fraction such as 1.5, counts as snowOnly and
    // yields no surface melt.
    if (iceFirn == 1) return GlacierSurface::ice;
    if (iceFirn == 2) return GlacierSurface::firn;
    return GlacierSurface::snowOnly;
}

float GlacierSnowMeltPotential(const GlacierParameters& g, const GlacierStepValues& s, float T,
                               float T0, float G) noexcept {
    // Dividing by spd turns daily factors into amounts per step: a DDFsnow of 4, 3 degrees above
    // T0 and 24 steps give 4 * 3 / 24 = 0.5. The result is negative below T0, so the caller has to
    // test the temperature first.
    if (g.method == 2) return (g.MF / s.spd + s.Asnow * G) * (T - T0);
    return g.DDFsnow * (T - T0) / s.spd;
}

float GlacierSurfaceMelt(const GlacierParameters& g, const GlacierStepValues& s,
                         GlacierSurface surface, float T, float T0, float G) noexcept {
    if (surface == GlacierSurface::snowOnly) return 0;
    const bool ice = surface == GlacierSurface::ice;
    // Firn shares the radiation coefficient Asnow with snow here, but has its own degree-day
    // factor in the other method.
    if (g.method == 2) return (g.MF / s.spd + (ice ? s.Aice : s.Asnow) * G) * (T - T0);
    return (T - T0) * (ice ? g.DDFice : g.DDFfirn) / s.spd;
}

GlacierCellResult GlacierCellStep(const SnowParameters& p, const GlacierParameters& g,
                                  const GlacierStepValues& s, const GlacierCellInput& in,
                                  const SnowCellState& before) noexcept {
    GlacierCellResult r;
    const float f = SnowFraction(in.T, p.T0R, p.transzone);
    r.snowRate = in.P * f;
    r.rainRate = (1 - f) * in.P;
    float S = before.S + in.P * f;
    float L = before.L + (1 - f) * in.P;

    const bool warm = in.T > p.T0;
    // S already contains this step's snowfall. Fresh snow therefore shields the ice or firn for
    // the whole step, even if it melts away completely within it.
    if (S > 0) {
        // A snow cover on the glacier: it melts above T0; at or below T0 it
        // keeps its liquid water (no refreezing, no release).
        if (warm) {
            const float M = GlacierSnowMeltPotential(g, s, in.T, p.T0, in.G);
            const SnowRelease release = MeltAndRelease(S, L, M, p.CWH);
            S = release.S;
            L = release.L;
            r.melt = release.melt;
            if (in.surface == GlacierSurface::firn) {
                // Water leaving the snow on firn soaks into the firn.
                r.firnMelt = release.outflow;
            } else {
                r.outflow = release.outflow;
                r.meltOutflow = release.meltOutflow;
            }
        }
    } else {
        // No snow: liquid water has nothing to hold it and leaves as on any
        // other cell, and the bare surface melts.
        const SnowRelease release = MeltAndRelease(S, L, 0, p.CWH);
        S = release.S;
        L = release.L;
        r.outflow = release.outflow;
        if (warm) {
            const float m = GlacierSurfaceMelt(g, s, in.surface, in.T, p.T0, in.G);
            if (in.surface == GlacierSurface::ice)
                r.iceMelt = m;
            else if (in.surface == GlacierSurface::firn)
                r.firnMelt = m;
        }
    }

    // The cover is judged by the water left after melt and release, but continues from the age
    // before the step.
    const float W = S + L;
    const SnowCover cover = SnowCoverAfterStep(p, s.spd, in.T, in.P, W, before.age);
    r.daysSnow = cover.daysSnow;
    r.covered = cover.covered;
    r.albedo = cover.albedo;
    r.state = SnowCellState{S, L, cover.age};
    r.total = W;
    return r;
}

GlacierZoneMeans GlacierZoneMeansOf(const GlacierZoneSums& sums) noexcept {
    GlacierZoneMeans m;
    // Written as a negation so that a NaN weight is caught along with zero and negative ones,
    // before any division.
    if (!(sums.weight > 0)) return m;
    m.ice = sums.ice / sums.weight;
    m.firn = sums.firn / sums.weight;
    m.snow = sums.snow / sums.weight;
    return m;
}

double StorageRecession(float k) noexcept {
    // A constant of 0 or below means no retention: with a recession of 0, LinearStorageStep
    // returns its input M at once.
    if (!(k > 0)) return 0;
    return std::exp(-1.0 / static_cast<double>(k));
}

float LinearStorageStep(float Q, float k, double M) noexcept {
    // The old outflow decays while the input fills in the rest. With k = 10 the recession is about
    // 0.905, so Q = 2 without input falls to about 1.81.
    const double a = StorageRecession(k);
    return static_cast<float>(static_cast<double>(Q) * a + (1 - a) * M);
}

GlacierZoneResult GlacierZoneStep(const GlacierStorageConstants& k, const GlacierStorages& before,
                                  const GlacierZoneSums& sums) noexcept {
    GlacierZoneResult r;
    r.means = GlacierZoneMeansOf(sums);
    r.storages.Qice_els = LinearStorageStep(before.Qice_els, k.kice_els, r.means.ice);
    r.storages.Qfirn_els = LinearStorageStep(before.Qfirn_els, k.kfirn_els, r.means.firn);
    r.storages.Qsnow_els = LinearStorageStep(before.Qsnow_els, k.ksnow_els, r.means.snow);
    // The storages are kept as outflows rather than volumes, so their sum is the runoff directly.
    r.runoff = r.storages.Qice_els + r.storages.Qfirn_els + r.storages.Qsnow_els;
    return r;
}

bool PermafrostCellValid(float thawCoefficient, float thawDepth, float nodata) noexcept {
    return thawCoefficient > nodata && thawDepth > nodata;
}

PermafrostCellState PermafrostThaw(const PermafrostParameters& p, float spd, float W,
                                   float thawCoefficient,
                                   const PermafrostCellState& before) noexcept {
    PermafrostCellState c = before;
    const double dt = 1.0 / static_cast<double>(spd);
    if (W > p.Max_SWE_SnowFree)
        c.snowCoverDays = static_cast<float>(static_cast<double>(c.snowCoverDays) + dt);
    else
        c.snowCoverDays = 0;

    // The exact test works because the counter was just set to 0 itself. A snow cover younger than
    // Min_Snow_Age_Refreeze enters neither branch, so the snow-free days and thaw depth pause and
    // resume after it.
    if (c.snowCoverDays == 0) {
        c.snowFreeDays = static_cast<float>(static_cast<double>(c.snowFreeDays) + dt);
        // The thaw depth grows with the square root of time: a coefficient of 0.1 after 16
        // snow-free days gives 0.4. The test keeps the root from being taken of a negative count.
        if (c.snowFreeDays > 0) c.thawDepth = thawCoefficient * std::sqrt(c.snowFreeDays);
    } else if (c.snowCoverDays >= p.Min_Snow_Age_Refreeze) {
        c.snowFreeDays = 0;
        c.thawDepth = 0;
    }
    return c;
}

float EffectiveRootDepth(float rootDepth, float thawDepth, float nodata) noexcept {
    if (!(rootDepth > nodata)) return rootDepth;
    // The floor keeps some root depth when the soil has refrozen to a thaw depth of 0, yet the
    // result never exceeds the given rootDepth.
    return std::min(rootDepth, std::max(thawDepth, kThawDepthFloor));
}

PermafrostCellResult PermafrostCellStep(const PermafrostParameters& p, float spd, float W,
                                        float thawCoefficient, float rootDepth, float nodata,
                                        const PermafrostCellState& before) noexcept {
    PermafrostCellResult r;
    r.state = before;
    r.rootDepth = rootDepth;
    // Cells without valid data return their state and root depth unchanged. Otherwise the roots
    // follow the thaw depth of this step, not the previous one.
    if (!PermafrostCellValid(thawCoefficient, before.thawDepth, nodata)) return r;
    r.applied = true;
    r.state = PermafrostThaw(p, spd, W, thawCoefficient, before);
    r.rootDepth = EffectiveRootDepth(rootDepth, r.state.thawDepth, nodata);
    return r;
}
