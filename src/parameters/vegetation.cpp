/*
 * Reads one layer's vegetation parameters for a located day, bounds them, and shifts soil water
 * capacity between the root zone and the soil below when the root depth changes. LayerAt fills the
 * values that ApplyLimits bounds in place, while RescaleSoil works on a separate soil cell. No
 * state is kept between calls.
 */
#include "parameters/vegetation.h"

#include <algorithm>
#include <cmath>

namespace vegetation {

// A failing resistance ends the read at once, so the roughness and a resistance not yet reached
// stay as the caller passed them.
VegStatus LayerAt(const LanduseTableEntry& R, const SamplePoint& p, int64_t day, int64_t month,
                  int64_t year, LayerValues& v) noexcept {
    const bool hold = R.SeriesHold();
    v.rootDepth = LanduseTableEntry::ValueAt(R.RootDepth, p, hold);
    v.leafAreaIndex = LanduseTableEntry::ValueAt(R.LAI, p, hold);
    v.coverage = LanduseTableEntry::ValueAt(R.VCF, p, hold);
    VegStatus status =
        R.ResistanceAtDate(R.rsc, R.RscHold(), day, month, year, p, v.canopyResistance);
    if (!status.ok()) return status;
    status =
        R.ResistanceAtDate(R.rs_interception, hold, day, month, year, p, v.interceptionResistance);
    if (!status.ok()) return status;
    v.roughness = LanduseTableEntry::ValueAt(R.Z0, p, hold);
    return status;
}

void ApplyLimits(LayerValues& v) noexcept {
    v.rootDepth = std::max(v.rootDepth, 0.01f);
    v.coverage = std::clamp(v.coverage, 0.0f, 1.0f);
    v.leafAreaIndex = std::max(v.leafAreaIndex, 0.0f);
    v.canopyResistance = std::max(v.canopyResistance, 0.0f);
    v.interceptionResistance = std::max(v.interceptionResistance, 0.0f);
    v.roughness = std::max(v.roughness, 0.01f);
}

bool RescaleSoil(SoilCell& s, float oldDepth, float newDepth, float nodata) noexcept {
    auto missing = [nodata](float v) { return v == nodata || !std::isfinite(v); };
    if (missing(oldDepth) || missing(newDepth) || !(oldDepth > 0) || !(newDepth > 0)) return false;
    const float nOld = s.availableMoisture;
    if (missing(nOld) || !(nOld > 0) || missing(s.storage) || missing(s.saturatedShare) ||
        missing(s.inactiveCapacity) || missing(s.inactiveMoisture))
        return false;
    // Deeper roots reach more of the soil: the capacity follows the depth.
    const float nNew =
        static_cast<float>(static_cast<double>(nOld) * (static_cast<double>(newDepth) / oldDepth));
    if (!(nNew > 0)) return false;
    float SB = s.storage;
    float SSP = s.saturatedShare;
    float nFKia = std::max(s.inactiveCapacity, 0.0f);
    float SBia = s.inactiveMoisture;
    if (nNew > nOld) {
        if (nFKia + nOld < nNew) {
            // The part below the roots cannot supply the growth: their
            // deficits add up, and it is emptied.
            SB = static_cast<float>((static_cast<double>(SB - 1) * nOld +
                                     static_cast<double>(nFKia) * (SBia - 1) + nNew) /
                                    nNew);
            nFKia = 0;
            SBia = 1;
        } else {
            // The roots take over moisture with the added capacity: growing from 100 to 150 with
            // SB 0.5 and SBia 0.8 gives (50 + 40) / 150 = 0.6.
            SB = (nOld * SB + (nNew - nOld) * SBia) / nNew;
            nFKia = nFKia - (nNew - nOld);
        }
    } else if (nNew < nOld) {
        // SBia must be mixed before nFKia grows, because the old capacity is its weight.
        SBia = (nFKia * SBia + (nOld - nNew) * SB) / (nFKia + nOld - nNew);
        nFKia = nFKia + (nOld - nNew);
    }
    // Keeps the unsaturated amount (1 - SSP) * n constant: SSP 0.4 becomes 0.6 when n grows from
    // 100 to 150. Shrinking to 50 gives -0.2, which the clamp below lifts to 0.
    if (nNew != nOld) SSP = static_cast<float>(static_cast<double>(nOld) * (SSP - 1) / nNew + 1);
    s.availableMoisture = nNew;
    s.storage = std::clamp(SB, 0.0f, 1.0f);
    s.saturatedShare = std::clamp(SSP, 0.0f, 1.0f);
    s.inactiveCapacity = std::max(nFKia, 0.0f);
    s.inactiveMoisture = std::clamp(SBia, 0.0f, 1.0f);
    s.storageOld = s.storage;
    return true;
}

}  // namespace vegetation
