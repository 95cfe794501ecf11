/*
 * Turns a channel's cross-section and catchment into a table of travel times and flow shares per
 * discharge, then uses such rows to delay and damp the flow step by step. Cleaned parameters feed
 * the Manning-Strickler iteration, which fills a table row; the travel times of the rows give the
 * number of sub-channels and the delay in sub-steps. In each time step a discharge selects a row,
 * the delay buffer is shifted and what leaves it passes through two parallel linear storages. No
 * state is kept here: the start velocity, the buffers, the last entry written and the water in
 * transit belong to the caller and carry over between calls.
 */
#include "routing/channel.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "routing/discharge.h"

namespace channel {

namespace {

// Above this many sub-channels a table is refused rather than allocated.
constexpr double kMaxSubChannels = 1e8;

float OrDefault(float value, float fallback) { return value > 0 ? value : fallback; }

}  // namespace

ChannelParameters WithDefaults(const ChannelParameters& p) noexcept {
    ChannelParameters d = p;
    d.kMain = OrDefault(p.kMain, 0.01f);
    d.kFlood = OrDefault(p.kFlood, 0.01f);
    d.mainWidth = OrDefault(p.mainWidth, 0.1f);
    d.floodWidth = OrDefault(p.floodWidth, 0.1f);
    d.bankfullDepth = OrDefault(p.bankfullDepth, 0.1f);
    d.mainManning = OrDefault(p.mainManning, 1.0f);
    d.floodManning = OrDefault(p.floodManning, 1.0f);
    d.length = OrDefault(p.length, 1.0f);
    d.area = OrDefault(p.area, 0.000001f);
    return d;
}

float SqrtSlope(float slope) noexcept {
    return slope > 0 ? static_cast<float>(std::sqrt(static_cast<double>(slope))) : 0.0316f;
}

ManningResult ManningStrickler(float discharge, float width, float velocityGuess, float manning,
                               float sqrtSlope, float tolerance, int maxIterations) noexcept {
    ManningResult r;
    r.velocity = velocityGuess;
    float vOld = velocityGuess;
    for (int pass = 0; pass < maxIterations; ++pass) {
        // Zero is a resting point: a velocity of 0 gives area, radius and new velocity 0, and the
        // loop stops at once. A section that should carry water therefore needs a guess above 0.
        const float area = vOld > 0 ? discharge / vOld : 0.0f;
        const float depth = area / width;
        const float perimeter = 2.0f * depth + width;
        float radius = 0;
        float vNew = 0;
        if (perimeter > 0) {
            radius = area / perimeter;
            vNew = radius > 0
                       ? static_cast<float>(
                             manning * std::pow(static_cast<double>(radius), 0.66667) * sqrtSlope)
                       : 0.0f;
        }
        r.depth = depth;
        r.radius = radius;
        r.velocity = vNew;
        // The depth and radius returned come from the velocity before the last pass, so they match
        // the returned velocity only to within the tolerance.
        if (std::fabs(vOld - vNew) <= tolerance) break;
        vOld = vNew;
    }
    return r;
}

TableRow ComputeTableRow(float q, const ChannelGeometry& g, float timeStep,
                         float& vmGuess) noexcept {
    constexpr float kTolerance = 0.005f;
    constexpr int kPasses = 50;
    TableRow row;
    row.q = q;
    // 1 l/s/km^2 is 0.0036 mm/h, so q = 100 with a 60 minute step gives 0.36 mm. TableRowOf turns
    // this conversion round and has to change with it.
    row.qmm = static_cast<float>(q * 0.0036 * timeStep / 60.0);
    float qm = static_cast<float>(q / 1000.0 * g.area);
    row.Q = qm;
    float qf = 0;
    float df = 0;
    float vf = 0;
    float rf = 0;

    ManningResult m =
        ManningStrickler(qm, g.mainWidth, vmGuess, g.mainManning, g.sqrtSlope, kTolerance, kPasses);
    float dm = m.depth;
    float rm = m.radius;
    float vm = m.velocity;
    if (dm > g.bankfullDepth) {
        // Above bankfull the water spreads onto the flood plains: move
        // discharge between the two sections until they stand at one level.
        vf = vm;
        // The flood plains start with the main channel's velocity because a 0 would make the
        // amount moved 0 in every pass. With dm = 3, bankfull 1, widths 10 and 20 and both
        // velocities 1, the first pass sets the level to 2 and moves min(10, 20) = 10 m^3/s.
        for (int pass = 0; pass < kPasses; ++pass) {
            const float d0 = dm;
            const float level = (dm + df + g.bankfullDepth) * 0.5f;
            dm = level;
            df = level - g.bankfullDepth;
            const float shift = std::fabs(d0 - level);
            const float moved = std::min(shift * g.mainWidth * vm, shift * g.floodWidth * vf);
            if (d0 > level) {
                qm -= moved;
                qf += moved;
            } else {
                qf -= moved;
                qm += moved;
            }
            m = ManningStrickler(qm, g.mainWidth, vm, g.mainManning, g.sqrtSlope, kTolerance,
                                 kPasses);
            dm = m.depth;
            rm = m.radius;
            vm = m.velocity;
            const ManningResult f = ManningStrickler(qf, g.floodWidth, vf, g.floodManning,
                                                     g.sqrtSlope, kTolerance, kPasses);
            df = f.depth;
            rf = f.radius;
            vf = f.velocity;
            if (std::fabs(dm - df - g.bankfullDepth) <= 0.01f) break;
        }
    }
    vmGuess = vm;
    row.vm = vm;
    row.vf = vf;
    // Velocities are weighted by discharge: 8 m^3/s at 1 m/s and 2 m^3/s at 0.5 m/s give 0.9 m/s.
    // The total has to be above 0, since both shares divide by it.
    row.v = qm / (qm + qf) * vm + qf / (qm + qf) * vf;
    row.rm = rm;
    row.rf = rf;
    row.dm = dm;
    row.df = df;
    row.floodShare = qf / (qf + qm);
    row.t = g.length / row.v / 3600.0f;
    return row;
}

float LogStep(float qMin, float qMax, float intervals) noexcept {
    return static_cast<float>(std::log(static_cast<double>(qMax / qMin)) / intervals);
}

bool TableLimitsValid(float qMin, float qMax, float intervals) noexcept {
    // A limit that is no number fails its comparison. The cap on intervals keeps the last row
    // number, 1 + intervals, within an int for TableRowOf.
    return qMin > 0 && qMax > 0 && std::isfinite(qMin) && std::isfinite(qMax) && intervals >= 1 &&
           intervals <= 2.0e9f;
}

int SubChannelCount(float tSlowest, float tFastest, float timeStep) noexcept {
    if (!std::isfinite(tSlowest) || !std::isfinite(tFastest)) return -1;
    const double step = timeStep / 60.0;
    // The spread of one of K sub-channels still exceeds one time step.
    auto tooWide = [&](double k) {
        // Divides in single precision as TranslationSteps does, so the test sees equally rounded
        // travel times.
        const float kf = static_cast<float>(k);
        return static_cast<double>(tSlowest / kf) > static_cast<double>(tFastest / kf) + step;
    };
    // For 5.2 h and 2 h at a 60 minute step the estimate is ceil(3.2) = 4. Three would be too few,
    // as 1.733 exceeds 0.667 + 1.
    double k = std::ceil((static_cast<double>(tSlowest) - tFastest) / step);
    if (!(k >= 1)) k = 1;
    if (k > kMaxSubChannels) return -1;
    // The estimate is exact but for rounding; settle on the smallest count
    // that is narrow enough.
    for (int n = 0; n < 1000 && k > 1 && !tooWide(k - 1); ++n) k -= 1;
    for (int n = 0; n < 1000 && tooWide(k); ++n) k += 1;
    // The loops above are capped, so the count they end on is tested once more.
    if (tooWide(k) || k > kMaxSubChannels) return -1;
    return static_cast<int>(k);
}

int TranslationSteps(float t, float subChannels, float timeStep, int subIntervals) noexcept {
    const float perStep = t / subChannels / timeStep;
    const double steps = static_cast<double>(perStep) * 60.0 * subIntervals;
    // Tested before the cast, because converting a double outside the range of int is undefined.
    if (!(steps >= 0) || steps >= static_cast<double>(INT_MAX)) return -1;
    return static_cast<int>(steps);
}

int TableRowOf(float x, float timeStep, float qMin, float logStep, float intervals) noexcept {
    float a = static_cast<float>(x * (16666.668 / timeStep));
    if (!(a >= 1e-7f)) a = 1e-7f;  // also a discharge that is no number
    const int last = static_cast<int>(1 + intervals);
    if (!(logStep > 0)) return std::min(1, last);
    // With qMin = 1 and rows at 1, 10, 100 and 1000, a discharge of 50 gives ceil(1.70) = 2, the
    // row of 10.
    double row = std::ceil(std::log(static_cast<double>(a / qMin)) / logStep);
    if (!(row >= 1)) row = 1;
    if (row > last) return last;
    return static_cast<int>(row);
}

float RecessionFactor(float k) noexcept {
    return static_cast<float>(std::exp(-1.0 / static_cast<double>(k)));
}

double StorageConstantOf(float factor) noexcept {
    // ln 1 is 0 and would be divided by. A very large constant, such as 1e9, also rounds to a
    // factor of 1 and comes back as 0.
    if (factor == 1.0f) return 0;
    if (!(factor > 0)) return -9999;
    return -1.0 / std::log(static_cast<double>(factor));
}

void TranslateSubChannel(float* b, int k, int segmentLength, int subIntervals, int delta,
                         const float* inflow, int& lastWritten, float& transit) noexcept {
    const int s = subIntervals;
    const int first = (k - 1) * segmentLength;  // entry before the segment
    // With S = 2, k = 1 and a delay of 1, values go to entries 4 and 5, and the move leaves
    // lastWritten at 3. The same delay next step starts at 4 without gap or overlap; a delay of 3
    // starts at 6 and fills 4 and 5, a delay of 0 starts at 3 and overwrites one entry. At the
    // largest delay the values land in the first S entries of the next segment, which hold that
    // sub-channel's output, so sub-channel k has to be handled before k + 1.
    const int w = delta + s + 1 + first;
    if (w > lastWritten + 1) {
        // The delay grew: the entries it skips take the smaller of the last
        // value written and the first new one.
        const float fill = std::min(b[lastWritten], inflow[1]);
        transit -= static_cast<float>(w - lastWritten - 1) * fill;
        for (int l = lastWritten + 1; l < w; ++l) b[l] = fill;
    }
    for (int l = w; l < w + s; ++l) {
        const float now = inflow[l - w + 1];
        // The delay shrank: the entry still holds an earlier value.
        if (l <= lastWritten) transit += std::min(b[l], now);
        b[l] = now;
    }
    // Must run upwards, since each entry is read S places ahead before it is overwritten itself.
    for (int l = first + 1; l <= first + segmentLength; ++l) b[l] = b[l + s];
    lastWritten = w - 1;
}

void TranslateTracer(float* c, const float* b, int k, int segmentLength, int subIntervals,
                     int delta, const float* inflowWater, const float* inflowTracer,
                     int lastWritten, float transitWater, float& transitTracer,
                     float decay) noexcept {
    const int s = subIntervals;
    const int first = (k - 1) * segmentLength;
    const int w = delta + s + 1 + first;
    // The water transit as TranslateSubChannel books it, so that each mix
    // weighs the water already held.
    float held = transitWater;
    if (w > lastWritten + 1) {
        // Picks the same side as std::min in TranslateSubChannel, the buffer on a tie, so the
        // concentration belongs to the water actually used.
        const bool fromBuffer = !(inflowWater[1] < b[lastWritten]);
        const float fill = fromBuffer ? b[lastWritten] : inflowWater[1];
        const float concentration = fromBuffer ? c[lastWritten] : inflowTracer[1];
        held -= static_cast<float>(w - lastWritten - 1) * fill;
        for (int l = lastWritten + 1; l < w; ++l) c[l] = concentration;
    }
    for (int l = w; l < w + s; ++l) {
        const int i = l - w + 1;
        if (l <= lastWritten) {
            const bool oldIsSmaller = !(inflowWater[i] < b[l]);
            const float smaller = oldIsSmaller ? b[l] : inflowWater[i];
            const float concentration = oldIsSmaller ? c[l] : inflowTracer[i];
            transitTracer = static_cast<float>(
                routing::MixConcentration(transitTracer, concentration, held, smaller));
            held += smaller;
        }
        c[l] = inflowTracer[i];
    }
    // Entries still waiting are multiplied again in each call: with S = 2 and a delay of 4, a
    // value leaves after three calls carrying decay cubed.
    for (int l = first + 1; l <= first + segmentLength; ++l) c[l] = c[l + s] * decay;
}

float LinearStoragesOutflow(float x, float o, float f, float fOld, float Xm, float Xf) noexcept {
    const float xMain = x * (1.0f - f);
    const float xFlood = x * f;
    const float oMain = o * (1.0f - fOld);
    const float oFlood = o * fOld;
    // With x = 10, o = 20, f = 0.2, fOld = 0.1, Xm = 0.5 and Xf = 0.9 this is 4 + 9 + 0.2 + 1.8 =
    // 15. The weights of each storage add up to 1, so a steady flow with a steady share passes
    // unchanged.
    const double out = static_cast<double>(xMain) * (1.0 - Xm) + static_cast<double>(Xm) * oMain +
                       static_cast<double>(xFlood) * (1.0 - Xf) + static_cast<double>(oFlood) * Xf;
    return static_cast<float>(out);
}

float TracerDecayFactor(int delta, float timeStep, int subIntervals, double halfLifeDays) noexcept {
    if (!(halfLifeDays > 0)) return 1.0f;
    const double days = static_cast<double>(delta) * timeStep / subIntervals / 60.0 / 24.0;
    // The constant is 1 / ln 2, which turns a half-life into a mean life: 48 sub-steps at 2 per 60
    // minute step are one day, and a half-life of one day gives 0.5.
    return static_cast<float>(std::exp(-days / (halfLifeDays * 1.442695041111)));
}

}  // namespace channel
