#pragma once
// Arithmetic of one routing channel: the defaults of its parameters, the
// Manning-Strickler velocity of a rectangular section, one row of its
// waterlevel-discharge table with the split between main channel and flood
// plains, the number of sub-channels and translation steps, the table row
// of a discharge, the recession factor of a linear storage and the
// translation of one sub-channel in its delay buffer.
// Pure functions of their arguments.
#include <cstdint>

namespace channel {

// The ten values of a channel as the description gives them.
struct ChannelParameters {
    float kMain = 0;          // storage constant of the main channel, h
    float kFlood = 0;         // storage constant of the flood plains, h
    float mainWidth = 0;      // m
    float floodWidth = 0;     // m
    float bankfullDepth = 0;  // m
    float mainManning = 0;    // Manning-Strickler coefficient, m^(1/3)/s
    float floodManning = 0;
    float slope = 0;   // 1/1
    float length = 0;  // m
    float area = 0;    // catchment area of the channel, km^2
};

// The parameters with every value that is not above 0 (or is no number)
// replaced by its default: storage constants 0.01 h, widths 0.1 m, depth
// 0.1 m, Manning coefficients 1.0, length 1 m, area 0.000001 km^2. The
// slope is left as given (see SqrtSlope).
ChannelParameters WithDefaults(const ChannelParameters& p) noexcept;

// Square root of the slope; 0.0316 for a slope that is not above 0.
float SqrtSlope(float slope) noexcept;

// Depth, hydraulic radius and velocity of a rectangular section.
struct ManningResult {
    float depth = 0;
    float radius = 0;
    float velocity = 0;
};

// Manning-Strickler velocity of a discharge (m^3/s) in a rectangular
// section, by fixed-point iteration from the guess: area = Q / v, depth =
// area / width, radius = area / (2 depth + width), v = manning radius^0.66667
// sqrtSlope; it stops after maxIterations passes or once two velocities
// differ by at most the tolerance. A guess of 0 gives depth and velocity 0.
ManningResult ManningStrickler(float discharge, float width, float velocityGuess, float manning,
                               float sqrtSlope, float tolerance, int maxIterations) noexcept;

// The channel geometry a table is built from (defaults applied).
struct ChannelGeometry {
    float mainWidth = 0;
    float floodWidth = 0;
    float bankfullDepth = 0;
    float mainManning = 0;
    float floodManning = 0;
    float sqrtSlope = 0;
    float length = 0;
    float area = 0;
};

// One row of a waterlevel-discharge table.
struct TableRow {
    float q = 0;    // specific discharge, l/s/km^2
    float qmm = 0;  // the same in mm per time step
    float Q = 0;    // discharge of the channel, m^3/s
    float v = 0;    // mean velocity, m/s
    float vm = 0;   // main channel
    float vf = 0;   // flood plains
    float t = 0;    // travel time through the channel, h
    float rm = 0;   // hydraulic radius, main channel, m
    float rf = 0;
    float dm = 0;          // water depth, main channel, m
    float df = 0;          // water depth on the flood plains, m
    float floodShare = 0;  // share of the discharge on the flood plains
};

// The row of specific discharge q (l/s/km^2) for a time step in minutes.
// vmGuess is the start velocity of the main channel and receives its
// velocity at q, so that it carries over from row to row. When the main
// channel runs above bankfull, the discharge is moved between main channel
// and flood plains until both stand at one water level (at most 50 passes,
// within 0.01 m).
TableRow ComputeTableRow(float q, const ChannelGeometry& g, float timeStep,
                         float& vmGuess) noexcept;

// Logarithmic distance of the table rows: ln(qMax / qMin) / intervals.
float LogStep(float qMin, float qMax, float intervals) noexcept;

// The table limits a table can be built from: both specific discharges
// above 0 and finite, at least 1 interval, and a table size an int holds.
bool TableLimitsValid(float qMin, float qMax, float intervals) noexcept;

// Smallest number of sub-channels for which the travel-time spread of one
// sub-channel between the smallest discharge (tSlowest, h, row 1) and the
// largest (tFastest, row n + 1) is at most one time step (minutes); at
// least 1. -1 when the travel times are not finite or the count would not
// fit the delay buffers.
int SubChannelCount(float tSlowest, float tFastest, float timeStep) noexcept;

// Translation of one sub-channel in sub-steps at travel time t (h):
// t / K / timeStep * 60 * S, truncated. -1 when t is not finite or the
// count does not fit an int.
int TranslationSteps(float t, float subChannels, float timeStep, int subIntervals) noexcept;

// Table row (1..intervals + 1) of a discharge x in mm per time step: the
// highest row whose specific discharge lies below x; row 1 at or below
// qMin, for a discharge below 1e-7 l/s/km^2 and one that is no number,
// row intervals + 1 above qMax.
int TableRowOf(float x, float timeStep, float qMin, float logStep, float intervals) noexcept;

// Factor exp(-1/k) by which a linear storage of constant k recedes in one
// step, k taken as it is given.
float RecessionFactor(float k) noexcept;

// The storage constant back from its recession factor: -1 / ln f; 0 when f
// is exactly 1, -9999 when f is not above 0.
double StorageConstantOf(float factor) noexcept;

// The translation of sub-channel k (1-based) in one step. `buffer` is the
// row's delay buffer (entries 1..K L + S), segments of `segmentLength` L =
// S + the largest translation of the row, sub-channel k owning entries
// (k-1) L + 1..k L. The S values of `inflow` (entries 1..S) are written
// `delta` sub-steps behind those that leave in this step (delta at most
// L - S); entries a longer delay skips take the smaller of the last value
// written and the first new one (taken from `transit`), entries a shorter
// delay overwrites add the smaller of the old and the new value to
// `transit`. Then the segment moves on by S: buffer[(k-1) L + 1..(k-1) L +
// S] holds what leaves the translation in this step. lastWritten is the
// last entry written, after the move.
void TranslateSubChannel(float* buffer, int k, int segmentLength, int subIntervals, int delta,
                         const float* inflow, int& lastWritten, float& transit) noexcept;

// The concentrations of one tracer in the same sub-channel, moved with the
// water: to be called before TranslateSubChannel of the step, since it reads
// the water buffer `water` and lastWritten as they stand. The S values of
// `inflowTracer` go where the water of `inflowWater` goes; entries a longer
// delay skips take the concentration of the water the fill value comes
// from; where a shorter delay overwrites water, the concentration of the
// smaller of the two amounts is mixed into `transitTracer`, weighted by the
// water that `transitWater` (the water transit before the step) and the
// step's bookings hold. After the move every concentration of the segment
// is multiplied by `decay`.
void TranslateTracer(float* tracer, const float* water, int k, int segmentLength, int subIntervals,
                     int delta, const float* inflowWater, const float* inflowTracer,
                     int lastWritten, float transitWater, float& transitTracer,
                     float decay) noexcept;

// Outflow of one sub-step from the two parallel linear storages of a
// sub-channel: x enters (what leaves the translation), o left the same
// sub-step in the last step, a share f of the water flows on the flood
// plains now and fOld did in the last step; Xm and Xf are the recession
// factors of main channel and flood plains. Each of x (1 - f), x f,
// o (1 - fOld) and o fOld is kept in single precision, the sum is formed in
// double:
// x (1 - f)(1 - Xm) + Xm o (1 - fOld) + x f (1 - Xf) + Xf o fOld.
float LinearStoragesOutflow(float x, float o, float f, float fOld, float Xm, float Xf) noexcept;

// Decay of a tracer over a translation of `delta` sub-steps of a time step
// (minutes) split into subIntervals sub-steps, with the half-life in days:
// 2^(-t / halfLife) for the travel time t in days. 1 (no decay) for a
// half-life that is not above 0.
float TracerDecayFactor(int delta, float timeStep, int subIntervals, double halfLifeDays) noexcept;

}  // namespace channel
