// The arithmetic of one routing channel, checked against hand computation:
// parameter defaults, Manning-Strickler velocity, table rows with and
// without flood plains, sub-channels, translation steps, table rows of a
// discharge, recession factors and the translation of a sub-channel in its
// delay buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "routing/channel.h"

using namespace channel;

namespace {
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
}  // namespace

TEST(ChannelParameters, ValuesNotAboveZeroTakeTheirDefaults) {
    ChannelParameters given{2.5f, 12, 10, 100, 1.5f, 30, 10, 0.001f, 5000, 80};
    ChannelParameters kept = WithDefaults(given);
    EXPECT_FLOAT_EQ(kept.kMain, 2.5f);
    EXPECT_FLOAT_EQ(kept.floodWidth, 100);
    EXPECT_FLOAT_EQ(kept.area, 80);

    for (float bad : {0.0f, -3.0f, kNaN}) {
        SCOPED_TRACE(bad);
        ChannelParameters p = WithDefaults({bad, bad, bad, bad, bad, bad, bad, bad, bad, bad});
        EXPECT_FLOAT_EQ(p.kMain, 0.01f);
        EXPECT_FLOAT_EQ(p.kFlood, 0.01f);
        EXPECT_FLOAT_EQ(p.mainWidth, 0.1f);
        EXPECT_FLOAT_EQ(p.floodWidth, 0.1f);
        EXPECT_FLOAT_EQ(p.bankfullDepth, 0.1f);
        EXPECT_FLOAT_EQ(p.mainManning, 1.0f);
        EXPECT_FLOAT_EQ(p.floodManning, 1.0f);
        EXPECT_FLOAT_EQ(p.length, 1.0f);
        EXPECT_FLOAT_EQ(p.area, 0.000001f);
        EXPECT_FLOAT_EQ(SqrtSlope(bad), 0.0316f);
    }
    EXPECT_FLOAT_EQ(SqrtSlope(0.0004f), 0.02f);
}

// One pass from the guess 1 m/s for 10 m^3/s in a 10 m channel, Strickler
// 30, slope 0.0004: area 10 m^2, depth 1 m, perimeter 12 m, radius
// 0.833333 m, v = 30 * 0.833333^0.66667 * 0.02 = 30 * 0.885549 * 0.02 =
// 0.531329 m/s.
TEST(ManningStrickler, OnePassByHand) {
    const ManningResult r = ManningStrickler(10, 10, 1.0f, 30, 0.02f, 0.005f, 1);
    EXPECT_NEAR(r.depth, 1.0f, 1e-6);
    EXPECT_NEAR(r.radius, 0.833333f, 1e-6);
    EXPECT_NEAR(r.velocity, 0.531329f, 2e-6);
}

// The fixed point of the same channel at depth 1 m carries 10 * 1 *
// 0.531329 = 5.31329 m^3/s; iterated from 1 m/s the velocity settles
// within the tolerance (the map contracts by about -0.56 there, so the
// last velocity lies within 0.36 * 0.005 of the fixed point) and the depth
// with it.
TEST(ManningStrickler, IterationSettlesAtTheFixedPoint) {
    const ManningResult r = ManningStrickler(5.31329f, 10, 1.0f, 30, 0.02f, 0.005f, 50);
    EXPECT_NEAR(r.velocity, 0.531329f, 0.002);
    EXPECT_NEAR(r.depth, 1.0f, 0.006);
    EXPECT_NEAR(r.radius, r.depth / (2 * r.depth / 10 + 1), 1e-6);

    const ManningResult still = ManningStrickler(5, 10, 0.0f, 30, 0.02f, 0.005f, 50);
    EXPECT_EQ(still.depth, 0.0f);
    EXPECT_EQ(still.velocity, 0.0f);
}

// Without flood plain (bankfull depth above every depth) the whole
// discharge stays in the main channel: q = 53.1329 l/s/km^2 over 100 km^2
// is Q = 5.31329 m^3/s, the channel above at depth 1 m; in mm per step of
// 60 min q * 0.0036 = 0.191278; the travel time through 1912.78 m is
// 1912.78 / 0.531329 / 3600 = 1.0 h.
TEST(TableRow, MainChannelOnly) {
    const ChannelGeometry g{10, 100, 5, 30, 10, 0.02f, 1912.78f, 100};
    float vm = 1.0f;
    const TableRow row = ComputeTableRow(53.1329f, g, 60, vm);
    EXPECT_FLOAT_EQ(row.q, 53.1329f);
    EXPECT_NEAR(row.qmm, 0.191278f, 1e-6);
    EXPECT_NEAR(row.Q, 5.31329f, 1e-5);
    EXPECT_NEAR(row.dm, 1.0f, 0.006);
    EXPECT_NEAR(row.vm, 0.531329f, 0.002);
    EXPECT_EQ(row.floodShare, 0.0f);
    EXPECT_EQ(row.vf, 0.0f);
    EXPECT_EQ(row.df, 0.0f);
    EXPECT_FLOAT_EQ(row.v, row.vm);
    EXPECT_NEAR(row.t, 1.0f, 0.004);
    EXPECT_FLOAT_EQ(vm, row.vm);  // carried to the next row
}

// The same discharge with a bankfull depth of 0.5 m spreads onto a 100 m
// flood plain of Strickler 10: both sections end at one water level (the
// main channel 0.5 m deeper, within 0.01 m and the velocity tolerance),
// the discharge is shared between them, each part flows at its
// Manning-Strickler velocity, and the mean velocity is the
// discharge-weighted mean.
TEST(TableRow, FloodPlainsTakeTheirShareAtOneLevel) {
    const ChannelGeometry g{10, 100, 0.5f, 30, 10, 0.02f, 1912.78f, 100};
    float vm = 1.0f;
    const TableRow row = ComputeTableRow(53.1329f, g, 60, vm);
    EXPECT_GT(row.dm, 0.5f);
    EXPECT_GT(row.df, 0.0f);
    EXPECT_NEAR(row.dm - row.df, 0.5f, 0.03);
    EXPECT_GT(row.floodShare, 0.0f);
    EXPECT_LT(row.floodShare, 1.0f);
    const double qf = row.floodShare * row.Q;
    const double qm = row.Q - qf;
    // Each part: v = k R^0.66667 sqrt(slope), R of its own rectangle, and
    // Q = v * depth * width, within the iteration tolerance.
    EXPECT_NEAR(row.vm, 30 * std::pow(row.rm, 0.66667) * 0.02, 0.006);
    EXPECT_NEAR(row.vf, 10 * std::pow(row.rf, 0.66667) * 0.02, 0.006);
    EXPECT_NEAR(row.rm, row.dm * 10 / (2 * row.dm + 10), 0.01);
    EXPECT_NEAR(row.rf, row.df * 100 / (2 * row.df + 100), 0.01);
    // (the depths come from the velocities before the last, within 0.005)
    EXPECT_NEAR(qm, row.vm * row.dm * 10, 0.005 * row.dm * 10 + 1e-5);
    EXPECT_NEAR(qf, row.vf * row.df * 100, 0.005 * row.df * 100 + 1e-5);
    EXPECT_NEAR(row.v, (qm * row.vm + qf * row.vf) / row.Q, 1e-5);
    EXPECT_LT(row.v, row.vm);  // the flood plain is slower
    EXPECT_NEAR(row.t, 1912.78 / row.v / 3600, 1e-4);
}

TEST(TableLimits, LogStepAndTheLimitsATableIsBuiltFrom) {
    // ln(1000 / 1) / 10 = 0.690776: 10^0.3 from row to row.
    EXPECT_NEAR(LogStep(1, 1000, 10), 0.6907755f, 1e-6);
    EXPECT_TRUE(TableLimitsValid(1, 1000, 10));
    EXPECT_TRUE(TableLimitsValid(5, 5, 1));
    for (auto [lo, hi, n] : {std::tuple{0.0f, 1000.0f, 10.0f}, std::tuple{1.0f, -1.0f, 10.0f},
                             std::tuple{1.0f, 1000.0f, 0.5f}, std::tuple{kNaN, 1000.0f, 10.0f},
                             std::tuple{1.0f, kInf, 10.0f}, std::tuple{1.0f, 1000.0f, kNaN},
                             std::tuple{1.0f, 1000.0f, 1e10f}}) {
        SCOPED_TRACE(testing::Message() << lo << " " << hi << " " << n);
        EXPECT_FALSE(TableLimitsValid(lo, hi, n));
    }
}

// The smallest K with (t1 - t(n+1)) / K at most one time step.
TEST(SubChannels, SmallestCountThatKeepsTheSpreadWithinAStep) {
    struct Case {
        float slowest, fastest, timeStep;
        int expected;
    };
    const Case cases[] = {
        {3.5f, 1.0f, 60, 3},  // 2.5 h: 1.25 h with 2, 0.83 h with 3
        {3.0f, 1.0f, 60, 2},  // exactly one step each with 2
        {1.5f, 1.0f, 60, 1},  // within one step
        {1.0f, 5.0f, 60, 1},  // slower at the largest discharge
        {2.1f, 0.5f, 15, 7},  // 1.6 h of 0.25 h steps: 6.4
        {1000.0f, 0.0f, 60, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slowest << " " << c.fastest << " " << c.timeStep);
        EXPECT_EQ(SubChannelCount(c.slowest, c.fastest, c.timeStep), c.expected);
    }
    // A channel through which the water does not move, or whose count
    // would be unbounded, is refused instead of counted up forever.
    EXPECT_EQ(SubChannelCount(kInf, 1.0f, 60), -1);
    EXPECT_EQ(SubChannelCount(kNaN, 1.0f, 60), -1);
    EXPECT_EQ(SubChannelCount(1.0f, kNaN, 60), -1);
    EXPECT_EQ(SubChannelCount(1e12f, 0.0f, 1), -1);
}

// t / K / timeStep * 60 * S, truncated.
TEST(TranslationSteps, ClosedFormTruncated) {
    EXPECT_EQ(TranslationSteps(1.9f, 1, 60, 4), 7);   // 7.6
    EXPECT_EQ(TranslationSteps(3.6f, 2, 60, 4), 7);   // 1.8 h per sub-channel: 7.2
    EXPECT_EQ(TranslationSteps(1.1f, 1, 15, 3), 13);  // 4.4 steps of 3: 13.2
    EXPECT_EQ(TranslationSteps(0.2f, 1, 60, 4), 0);   // 0.8
    EXPECT_EQ(TranslationSteps(kInf, 1, 60, 4), -1);
    EXPECT_EQ(TranslationSteps(kNaN, 1, 60, 4), -1);
    EXPECT_EQ(TranslationSteps(1e10f, 1, 1, 10), -1);  // 6e11 sub-steps
}

// qMin 1, qMax 1000, 10 intervals, 60 min: x mm per step is x * 277.7778
// l/s/km^2; row i holds 10^(0.3 (i - 1)).
TEST(FindTableRow, HighestRowBelowTheDischarge) {
    const float ls = LogStep(1, 1000, 10);
    auto rowOf = [&](double specific) {
        return TableRowOf(static_cast<float>(specific / 277.77780), 60, 1, ls, 10);
    };
    EXPECT_EQ(rowOf(1.5), 1);   // between q1 = 1 and q2 = 1.995
    EXPECT_EQ(rowOf(2.5), 2);   // between q2 and q3 = 3.98
    EXPECT_EQ(rowOf(600), 10);  // between q10 = 501 and q11 = 1000
    EXPECT_EQ(rowOf(0.5), 1);   // at or below qMin
    EXPECT_EQ(rowOf(2000), 11);
    EXPECT_EQ(TableRowOf(0.0f, 60, 1, ls, 10), 1);  // taken as 1e-7 l/s/km^2
    EXPECT_EQ(TableRowOf(-4.0f, 60, 1, ls, 10), 1);
    EXPECT_EQ(TableRowOf(kNaN, 60, 1, ls, 10), 1);
    EXPECT_EQ(TableRowOf(kInf, 60, 1, ls, 10), 11);
    EXPECT_EQ(TableRowOf(1.0f, 60, 1, 0.0f, 10), 1);  // rows of one discharge
}

TEST(Storages, RecessionFactorAndItsStorageConstant) {
    EXPECT_NEAR(RecessionFactor(1), 0.36787944f, 1e-7);     // e^-1
    EXPECT_NEAR(RecessionFactor(24), 0.95918946f, 1e-7);    // e^(-1/24), k as read
    EXPECT_NEAR(RecessionFactor(0.01f), 3.72e-44f, 1e-45);  // e^-100: passes on
    EXPECT_DOUBLE_EQ(StorageConstantOf(1.0f), 0.0);
    EXPECT_DOUBLE_EQ(StorageConstantOf(0.0f), -9999.0);
    EXPECT_DOUBLE_EQ(StorageConstantOf(-0.5f), -9999.0);
    EXPECT_NEAR(StorageConstantOf(0.36787944f), 1.0, 1e-6);
    EXPECT_NEAR(StorageConstantOf(0.60653066f), 2.0, 1e-5);  // e^-0.5
    EXPECT_NEAR(StorageConstantOf(RecessionFactor(0.01f)), 0.01, 1e-4);
}

// ---- translation of one sub-channel ----

namespace {

// A delay buffer of K segments of L entries and a tail of S, entry 0
// unused, every entry `value`.
std::vector<float> Buffer(int k, int segment, int s, float value) {
    return std::vector<float>(static_cast<std::size_t>(k * segment + s + 1), value);
}

}  // namespace

// S = 2, segments of 5 (largest translation 3), a steady 5 with delay 3:
// the new values are written behind the three entries still on their way;
// 7 entering in sub-step 1 leaves three sub-steps later, in sub-step 2 of
// the next step.
TEST(Translation, ConstantDelayDelaysByItsSubSteps) {
    std::vector<float> b = Buffer(1, 5, 2, 5.0f);
    int last = 2 + 3;  // as set up for delay 3
    float transit = 0;
    const float first[] = {0, 7, 8};
    TranslateSubChannel(b.data(), 1, 5, 2, 3, first, last, transit);
    EXPECT_FLOAT_EQ(b[1], 5);
    EXPECT_FLOAT_EQ(b[2], 5);
    EXPECT_EQ(last, 5);
    const float none[] = {0, 0, 0};
    TranslateSubChannel(b.data(), 1, 5, 2, 3, none, last, transit);
    EXPECT_FLOAT_EQ(b[1], 5);
    EXPECT_FLOAT_EQ(b[2], 7);
    TranslateSubChannel(b.data(), 1, 5, 2, 3, none, last, transit);
    EXPECT_FLOAT_EQ(b[1], 8);
    EXPECT_FLOAT_EQ(b[2], 0);
    EXPECT_FLOAT_EQ(transit, 0);
}

// The delay grows from 1 to 3 in a steady 5 with new values 4: the two
// entries it skips take the smaller of the last value written (5) and the
// first new one (4), and those 2 * 4 are taken from the transit amount.
TEST(Translation, GrowingDelayFillsTheSkippedEntries) {
    std::vector<float> b = Buffer(1, 5, 2, 5.0f);
    int last = 2 + 1;
    float transit = 0;
    const float in[] = {0, 4, 4};
    TranslateSubChannel(b.data(), 1, 5, 2, 3, in, last, transit);
    EXPECT_FLOAT_EQ(b[1], 5);
    EXPECT_FLOAT_EQ(b[2], 4);
    for (int l = 3; l <= 5; ++l) EXPECT_FLOAT_EQ(b[static_cast<std::size_t>(l)], 4) << l;
    EXPECT_EQ(last, 5);
    EXPECT_FLOAT_EQ(transit, -8);
}

// The delay shrinks from 3 to 1: the two new values 2 overwrite entries
// still holding 5, and the smaller of each pair (2 + 2) is added to the
// transit amount.
TEST(Translation, ShrinkingDelayBooksTheOverwrittenEntries) {
    std::vector<float> b = Buffer(1, 5, 2, 5.0f);
    int last = 2 + 3;
    float transit = 0;
    const float in[] = {0, 2, 2};
    TranslateSubChannel(b.data(), 1, 5, 2, 1, in, last, transit);
    const float expected[] = {0, 5, 2, 2, 5, 5};
    for (int l = 1; l <= 5; ++l) EXPECT_FLOAT_EQ(b[static_cast<std::size_t>(l)], expected[l]) << l;
    EXPECT_EQ(last, 3);
    EXPECT_FLOAT_EQ(transit, 4);
}

// Sub-channel 2 of two works in its own segment (entries 6..10 with S = 2,
// L = 5) and writes into the tail; sub-channel 1's segment is untouched.
TEST(Translation, SecondSubChannelWorksInItsOwnSegment) {
    std::vector<float> b = Buffer(2, 5, 2, 0.0f);
    for (int l = 1; l <= 5; ++l) b[static_cast<std::size_t>(l)] = 9;
    int last = 2 + 1 + 5;  // set up for delay 1
    float transit = 0;
    const float in[] = {0, 7, 0};
    TranslateSubChannel(b.data(), 2, 5, 2, 3, in, last, transit);
    for (int l = 1; l <= 5; ++l) EXPECT_FLOAT_EQ(b[static_cast<std::size_t>(l)], 9) << l;
    const float expected[] = {0, 0, 0, 7, 0};  // entries 6..10
    for (int l = 0; l < 5; ++l)
        EXPECT_FLOAT_EQ(b[static_cast<std::size_t>(6 + l)], expected[l]) << 6 + l;
    EXPECT_EQ(last, 10);
    EXPECT_FLOAT_EQ(transit, 0);
}

// A row of two sub-channels with S = 4 whose translation is 1 sub-step at
// zero flow and 4 while water flows: segments of S + 4 = 8 entries. A
// pulse 2, 3, 1 followed by 1 in the next step grows each sub-channel's
// delay from 1 to 4 and shrinks it back: every sub-channel passes the
// water on one step later (4 sub-steps), so it leaves the row in steps 3
// and 4, all 7 of it, and no amount is booked in transit.
TEST(Translation, PulseDelayedBeyondTheSmallestTranslationLeavesWhole) {
    const int s = 4;
    const int k = 2;
    const int segment = s + 4;
    std::vector<float> b = Buffer(k, segment, s, 0.0f);
    int last[3] = {0, s + 1, s + 1 + segment};  // set up at zero flow
    float transit[3] = {0, 0, 0};
    const std::vector<std::vector<float>> inflow = {
        {0, 2, 3, 1, 0}, {0, 1, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}};
    const std::vector<std::vector<float>> expected = {
        {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 2, 3, 1, 0}, {0, 1, 0, 0, 0}, {0, 0, 0, 0, 0}};
    double total = 0;
    for (std::size_t step = 0; step < inflow.size(); ++step) {
        std::vector<float> in = inflow[step];
        for (int c = k; c >= 1; --c) {
            float peak = 0;
            for (int i = 1; i <= s; ++i) peak = std::max(peak, in[static_cast<std::size_t>(i)]);
            const int delta = peak > 0 ? 4 : 1;
            TranslateSubChannel(b.data(), c, segment, s, delta, in.data(), last[c], transit[c]);
            for (int i = 1; i <= s; ++i)
                in[static_cast<std::size_t>(i)] =
                    b[static_cast<std::size_t>((c - 1) * segment + i)];
        }
        for (int i = 1; i <= s; ++i) {
            EXPECT_FLOAT_EQ(in[static_cast<std::size_t>(i)],
                            expected[step][static_cast<std::size_t>(i)])
                << "step " << step + 1 << ", sub-step " << i;
            total += in[static_cast<std::size_t>(i)];
        }
    }
    EXPECT_DOUBLE_EQ(total, 7.0);
    EXPECT_FLOAT_EQ(transit[1], 0);
    EXPECT_FLOAT_EQ(transit[2], 0);
}

// ---- the concentrations of a tracer in the translation ----

// The same steady translation as ConstantDelayDelaysByItsSubSteps with
// concentrations: 0.5 everywhere, 3 and 4 entering with the 7 and 8. They
// travel with the water, three sub-steps; the decay 0.5 halves every
// concentration of the segment once per step.
TEST(TracerTranslation, ConcentrationsTravelWithTheWaterAndDecay) {
    std::vector<float> water = Buffer(1, 5, 2, 5.0f);
    std::vector<float> c = Buffer(1, 5, 2, 0.5f);
    int last = 2 + 3;
    float transit = 0;
    float transitTracer = 0;
    const float first[] = {0, 7, 8};
    const float firstC[] = {0, 3, 4};
    TranslateTracer(c.data(), water.data(), 1, 5, 2, 3, first, firstC, last, transit, transitTracer,
                    0.5f);
    TranslateSubChannel(water.data(), 1, 5, 2, 3, first, last, transit);
    // Entries 1..5 after the move: 0.5, 0.5, 0.5 (the old ones), 3, 4, all
    // halved.
    const float afterOne[] = {0, 0.25f, 0.25f, 0.25f, 1.5f, 2.0f};
    for (int l = 1; l <= 5; ++l) EXPECT_FLOAT_EQ(c[std::size_t(l)], afterOne[l]) << l;
    const float none[] = {0, 0, 0};
    TranslateTracer(c.data(), water.data(), 1, 5, 2, 3, none, none, last, transit, transitTracer,
                    1.0f);
    TranslateSubChannel(water.data(), 1, 5, 2, 3, none, last, transit);
    // 7 leaves in sub-step 2 with its concentration 3 halved once.
    EXPECT_FLOAT_EQ(water[2], 7);
    EXPECT_FLOAT_EQ(c[2], 1.5f);
    EXPECT_FLOAT_EQ(transitTracer, 0);
}

// The delay grows from 1 to 3 (GrowingDelayFillsTheSkippedEntries): the
// skipped entries take the fill value 4 of the new water, so its
// concentration 2; when it shrinks from 3 to 1 (ShrinkingDelay...), the
// overwritten 5s meet new 2s: the smaller amount, 2 each, is the new
// water, and its concentration 6 is mixed into the transit concentration
// 1 held with 0 water: (0 * 1 + 2 * 6) / 2 = 6, then (2 * 6 + 2 * 6) / 4.
TEST(TracerTranslation, FillAndOverwriteTakeTheConcentrationOfTheirWater) {
    {
        std::vector<float> water = Buffer(1, 5, 2, 5.0f);
        std::vector<float> c = Buffer(1, 5, 2, 1.0f);
        int last = 2 + 1;
        float transitTracer = 0;
        const float in[] = {0, 4, 4};
        const float inC[] = {0, 2, 2};
        TranslateTracer(c.data(), water.data(), 1, 5, 2, 3, in, inC, last, 0, transitTracer, 1);
        for (int l = 2; l <= 5; ++l) EXPECT_FLOAT_EQ(c[std::size_t(l)], 2) << l;
        EXPECT_FLOAT_EQ(c[1], 1);
    }
    {
        std::vector<float> water = Buffer(1, 5, 2, 5.0f);
        std::vector<float> c = Buffer(1, 5, 2, 1.0f);
        int last = 2 + 3;
        float transitTracer = 1;
        const float in[] = {0, 2, 2};
        const float inC[] = {0, 6, 6};
        TranslateTracer(c.data(), water.data(), 1, 5, 2, 1, in, inC, last, 0, transitTracer, 1);
        EXPECT_FLOAT_EQ(transitTracer, 6);
        const float expected[] = {0, 1, 6, 6, 1, 1};
        for (int l = 1; l <= 5; ++l) EXPECT_FLOAT_EQ(c[std::size_t(l)], expected[l]) << l;
    }
}

// ---- the two linear storages of a sub-channel ----

// out = x (1 - f)(1 - Xm) + Xm o (1 - fOld) + x f (1 - Xf) + Xf o fOld.
TEST(LinearStorages, OutflowOfMainChannelAndFloodPlains) {
    struct Case {
        float x, o, f, fOld, Xm, Xf, out;
    };
    const Case cases[] = {
        // main channel only, empty storage, k = 1 h: 10 (1 - e^-1)
        {10, 0, 0, 0, 0.36787944f, 0.5f, 6.3212056f},
        // 6 * 0.5 + 0.5 * 3 + 2 * 0.2 + 1 * 0.8 = 5.7
        {8, 4, 0.25f, 0.25f, 0.5f, 0.8f, 5.7f},
        // the flood share changes: 8 (0.5) 0.5 + 0.5 * 4 + 8 (0.5)(0.2) + 0 = 2 + 2 + 0.8
        {8, 4, 0.5f, 0, 0.5f, 0.8f, 4.8f},
        // recession factor ~0 (k = 0.01 h): the inflow passes on
        {3, 9, 0.3f, 0.3f, 0, 0, 3},
        // equilibrium: x = o gives x whatever the factors
        {2.5f, 2.5f, 0.4f, 0.4f, 0.9f, 0.7f, 2.5f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(LinearStoragesOutflow(c.x, c.o, c.f, c.fOld, c.Xm, c.Xf), c.out, 2e-6)
            << c.x << " " << c.o << " " << c.f;
}

// Translation of 12 sub-steps of a 60-minute step in 4 sub-steps: 12 * 15
// minutes = 0.125 days; with a half-life of 0.125 days the factor is 0.5,
// with 0.25 days 2^-0.5. A tracer without half-life (not above 0) keeps
// its concentration: factor 1, not 0.
TEST(TracerDecay, HalfLifeOverTheTranslation) {
    EXPECT_NEAR(TracerDecayFactor(12, 60, 4, 0.125), 0.5f, 1e-6);
    EXPECT_NEAR(TracerDecayFactor(12, 60, 4, 0.25), 0.70710678f, 1e-6);
    EXPECT_FLOAT_EQ(TracerDecayFactor(0, 60, 4, 0.125), 1.0f);
    for (double none : {0.0, -9999.0}) EXPECT_FLOAT_EQ(TracerDecayFactor(12, 60, 4, none), 1.0f);
}
