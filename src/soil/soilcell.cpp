#include "soil/soilcell.h"

#include <algorithm>
#include <cmath>

namespace {

// exp(-value / m); the exponentials of the step are taken in double
// precision.
inline double Recession(float value, float m) noexcept {
    return std::exp(-static_cast<double>(value) / m);
}

}  // namespace

SoilCellResult SoilCellStep(const SoilZoneParameters& zone, const SoilCellInput& cell,
                            const SoilCellState& before) noexcept {
    SoilCellResult out;
    SoilCellState s = before;

    // A root zone without usable capacity is always full. Its capacity
    // enters every product as 0, and the water meant for it is gathered in
    // `surplus` and passed on like the overflow of a full root zone.
    const bool hasCapacity = cell.nFK > 0;
    const float nFK = hasCapacity ? cell.nFK : 0.0f;
    if (!hasCapacity) s.SB = 1;
    float surplus = 0;

    // The zone's mean deficit spread by the topographic index.
    float sd = PlaceDeficit(zone, cell.topographicTerm);
    float kap = 0;
    const float zr = cell.drainablePorosity * 1000.0f * cell.rootDepth * zone.Rrueck;

    // Water of the interflow storage returning into the root zone.
    if (zone.SHmax > 0.001f) {
        const float def = nFK * (1 - s.SB);
        const float r = s.SIF / zone.SHmax;
        float amount;
        if (s.SIF > def)
            amount = s.SIF > 0 ? def * r * zone.Rrueck : 0.0f;
        else
            amount = s.SIF * r * zone.Rrueck;
        s.SIF -= amount;
        if (hasCapacity)
            s.SB += amount / nFK;
        else
            surplus += amount;
    }

    // Exchange with the saturated zone: where the water table reaches into
    // the saturable depth, its share of the root zone is filled from below
    // and the inactive part joins the saturated zone.
    float sspNew = 1;
    if (zr > sd) {
        if (sd > 0.1f) {
            sspNew = 1 - sd / zr;
            if (s.SSP >= sspNew) {
                kap = sspNew * nFK * (s.SBold - s.SB);
            } else {
                const float k0 = s.SSP * nFK * (s.SBold - s.SB);
                const float d = 1 - s.SSP;
                if (d == 0) {
                    out.state = s;
                    out.SD = sd;
                    out.newSaturatedShare = sspNew;
                    out.capillaryStart = k0;
                    out.capillaryFault = true;
                    return out;
                }
                kap = k0 + (sspNew - s.SSP) * (nFK * (1 - s.SB) - k0) / d;
            }
            s.SSP = sspNew;
        } else {
            kap = nFK * (1 - s.SB);
            s.SSP = 1;
        }
        sd += kap;
        if (hasCapacity) s.SB += kap / nFK;
        sd += (1 - s.SBia) * s.nFKia;
        s.nFKia = 0;
        s.SBia = 1;
    } else {
        sspNew = zr > 0 ? 1 - sd / zr : 1.0f;
        const float y = hasCapacity ? 1 - s.nFKia / nFK : 1.0f;
        if (sspNew > y) {
            // The part of the inactive soil below the water table joins the
            // saturated zone. Its capacity cannot fall below 0: with no
            // saturable depth the whole inactive part joins.
            const float c = std::max(-sspNew * nFK, 0.0f);
            kap = (1 - s.SBia) * (s.nFKia - c);
            sd += kap;
            s.nFKia = c;
        }
        s.SSP = sspNew;
    }
    out.SD = sd;
    out.capillaryFlow = kap;
    out.newSaturatedShare = sspNew;

    // While snow lies, a share of the input runs off directly.
    float input = cell.waterInput;
    float snowShare = 0;
    if (cell.solidSnow > 10 && input > 0) {
        snowShare = input * zone.QDsnow;
        input -= snowShare;
    }
    out.waterInput = input;

    // Input above the macropore threshold bypasses the root zone.
    float toRootZone = input;
    if (input > zone.Pgrenz) {
        toRootZone = zone.Pgrenz;
        s.SUZ += input - zone.Pgrenz;
    }
    if (hasCapacity)
        s.SB += toRootZone / nFK;
    else
        surplus += toRootZone;

    // What a full root zone cannot hold fills the inactive part first when
    // that has a capacity of 1 mm or more, else the unsaturated zone.
    float overflow = 0;
    if (hasCapacity) {
        if (s.SB > 1) {
            overflow = (s.SB - 1) * nFK;
            s.SB = 1;
        }
    } else if (surplus > 0) {
        overflow = surplus;
    }
    if (overflow > 0) {
        if (s.nFKia >= 1) {
            s.SBia += overflow / s.nFKia;
            if (s.SBia > 1) {
                s.SUZ += (s.SBia - 1) * s.nFKia;
                s.SBia = 1;
                s.nFKia = 0;
            }
        } else {
            s.SUZ += overflow;
        }
    }
    s.SBold = s.SB;

    // The unsaturated zone holds what lies above the interflow storage; the
    // interflow storage spills over into direct runoff.
    float q = 0;
    if (s.SUZ > sd - zone.SHmax) {
        if (sd >= zone.SHmax) {
            s.SIF += s.SUZ + zone.SHmax - sd;
            s.SUZ = sd - zone.SHmax;
        } else {
            s.SIF += s.SUZ;
            s.SUZ = 0;
        }
    }
    if (s.SIF > zone.SHmax) {
        q = s.SIF - zone.SHmax;
        s.SIF = zone.SHmax;
    }

    const float qi = s.SIF * (1 - zone.kElsQiFactor);
    s.SIF -= qi;
    out.interflow = qi;

    q += snowShare;
    q += cell.infiltrationExcess;
    out.directRunoff = q;
    if (q > s.peakflow) s.peakflow = q;

    // Percolation into the saturated zone, at most what the unsaturated zone
    // holds; no recession above the water table (deficit below 0).
    const float ksk = cell.Ks * zone.Kkorr;
    float p = sd >= 0 ? static_cast<float>(ksk * Recession(sd, zone.m)) : ksk;
    if (p > s.SUZ) p = s.SUZ;
    s.SUZ -= p;
    out.percolation = p;

    if (zone.deepStorage)
        out.recharge =
            sd >= 0 ? static_cast<float>(zone.alpha * Recession(sd, zone.m)) : zone.alpha;

    out.state = s;
    return out;
}

SoilCellResult CoveredSoilCell(float waterInput, bool fillsPonding) noexcept {
    SoilCellResult out;
    SoilCellState& s = out.state;
    s.SB = 1;
    s.SBold = 1;
    s.SUZ = 0;
    s.SIF = 0;
    s.SBia = 1;
    s.nFKia = 1;
    s.SSP = 1;
    s.peakflow = 0;
    out.waterInput = waterInput;
    out.pondingInflow = fillsPonding ? waterInput : 0.0f;
    return out;
}

int FlowTimeQueueClass(float flowTimeClass, int maxClass) noexcept {
    // Compared as floats before any conversion, so that NaN and values far
    // beyond the integer range land in a class too.
    if (maxClass <= 1 || !(flowTimeClass >= 1)) return 1;
    if (flowTimeClass >= static_cast<float>(maxClass)) return maxClass;
    return static_cast<int>(flowTimeClass);
}

SoilZoneResult SoilZoneStep(const SoilZoneConstants& zone, const SoilZoneSums& sums,
                            const SoilZoneState& before) noexcept {
    SoilZoneResult out;
    SoilZoneState& s = out.state;
    s = before;

    out.QDd = static_cast<float>(ZoneSumMean(sums.outlet));
    const double e = std::exp(-static_cast<double>(zone.dt) / zone.kElsQD);
    s.QD = static_cast<float>((1 - e) * out.QDd + e * before.QD);
    out.QI = static_cast<float>(ZoneSumMean(sums.interflow));
    out.QV = static_cast<float>(ZoneSumMean(sums.percolation));

    if (zone.glacier) {
        s.QBB = 0;
        s.SDmean = 0;
        out.writesRunoff = false;
        return out;
    }

    // Baseflow from the deficit the step started with.
    out.QB = static_cast<float>(zone.QB0 * Recession(before.SDmean, zone.m));
    if (zone.deepStorage) {
        out.QBBin = static_cast<float>(ZoneSumMean(sums.recharge));
        const double e2 = std::exp(-static_cast<double>(zone.dt) / zone.kElsQBB);
        s.QBB = static_cast<float>(before.QBB * e2 + (1 - e2) * out.QBBin);
    } else {
        s.QBB = 0;
    }
    s.SDmean = static_cast<float>(ZoneSumMean(sums.deficit) + out.QB - out.QV + out.QBBin);
    out.runoff = s.QD + out.QI + out.QB + s.QBB;
    return out;
}
