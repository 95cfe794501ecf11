#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "parameters/vegetation.h"
#include "surface/glacier.h"
#include "surface/snowcell.h"

namespace {

constexpr float kTol = 2e-5f;

// Snow parameters of every table: rain-snow transition 0.5 +- 1 degC (all
// snow at or below -0.5, all rain above 1.5), melt above 0 degC, 10 % of the
// solid storage held as liquid water, ordinary cells melting 3 mm/(degC d),
// snow albedo 0.4 (old) to 0.9 (fresh).
SnowParameters Snow() {
    SnowParameters p;
    p.Methode = 1;
    p.transzone = 1;
    p.T0R = 0.5f;
    p.T0 = 0;
    p.CWH = 0.1f;
    p.C0 = 3;
    p.ALBsnow_min = 0.4f;
    p.ALBsnow_max = 0.9f;
    return p;
}

// Glacier degree-day factors: ice 7, firn 5, snow 4 mm/(degC d); method 2
// adds MF 2 mm/(degC d) and the radiation coefficients below.
GlacierParameters Glacier(int method) {
    GlacierParameters g;
    g.method = method;
    g.DDFice = 7;
    g.DDFfirn = 5;
    g.DDFsnow = 4;
    g.MF = 2;
    return g;
}

// Half-day steps; Aice 0.02 and Asnow 0.01 per Wh/m^2.
GlacierStepValues HalfDay() {
    GlacierStepValues s;
    s.spd = 2;
    s.Aice = 0.02f;
    s.Asnow = 0.01f;
    return s;
}

GlacierCellInput Weather(float T, float P, GlacierSurface surface = GlacierSurface::ice,
                         float G = 300) {
    GlacierCellInput in;
    in.T = T;
    in.P = P;
    in.G = G;
    in.surface = surface;
    return in;
}

struct GlacierCase {
    const char* what;
    GlacierCellInput in;
    SnowCellState before;
    float S, L, outflow, meltOutflow, firnMelt, iceMelt;
    float bodyMelt;  // of the above, what came from the ice or firn below the snow
};

// Runs one table: the hand-computed storages and melts, and the water
// balance of every cell (snow cover plus the melted glacier body).
void CheckCells(const GlacierParameters& g, const std::vector<GlacierCase>& cases) {
    for (const GlacierCase& c : cases) {
        SCOPED_TRACE(c.what);
        const GlacierCellResult r = GlacierCellStep(Snow(), g, HalfDay(), c.in, c.before);
        EXPECT_NEAR(r.state.S, c.S, kTol);
        EXPECT_NEAR(r.state.L, c.L, kTol);
        EXPECT_NEAR(r.outflow, c.outflow, kTol);
        EXPECT_NEAR(r.meltOutflow, c.meltOutflow, kTol);
        EXPECT_NEAR(r.firnMelt, c.firnMelt, kTol);
        EXPECT_NEAR(r.iceMelt, c.iceMelt, kTol);
        EXPECT_NEAR(c.before.S + c.before.L + c.in.P + c.bodyMelt,
                    r.state.S + r.state.L + r.outflow + r.firnMelt + r.iceMelt, kTol);
        EXPECT_NEAR(r.snowRate + r.rainRate, c.in.P, kTol);
        EXPECT_FLOAT_EQ(r.total, r.state.S + r.state.L);
    }
}

SnowCellState Cover(float S, float L, float age = 0) { return SnowCellState{S, L, age}; }

}  // namespace

TEST(GlacierSurfaceTest, IceFirnOrNeither) {
    EXPECT_EQ(ClassifyGlacierSurface(1), GlacierSurface::ice);
    EXPECT_EQ(ClassifyGlacierSurface(2), GlacierSurface::firn);
    EXPECT_EQ(ClassifyGlacierSurface(1.5f), GlacierSurface::snowOnly);
}

// Method 1, two steps per day: snow melts 4 (T - 0) / 2, ice 7 (T - 0) / 2,
// firn 5 (T - 0) / 2 mm per step. The global radiation of 300 is ignored.
TEST(GlacierCellStepTest, DegreeDayMelt) {
    CheckCells(
        Glacier(1),
        {
            // No snow at 3 degC: the ice melts at once, 3 x 7 / 2.
            {"bare ice melts", Weather(3, 0), Cover(0, 0), 0, 0, 0, 0, 0, 10.5f, 10.5f},
            // Potential 3 x 4 / 2 = 6 > 2: the last snow goes (L 0.5 + 2,
            // capacity 0, all leaves) and no ice melts in this step.
            {"last snow melts, the ice waits", Weather(3, 0), Cover(2, 0.5f), 0, 0, 2.5f, 2.5f, 0,
             0, 0},
            // Potential 2 x 4 / 2 = 4: S 16, L 4, capacity 1.6: 2.4 leaves.
            {"snow on ice melts down to its capacity", Weather(2, 0), Cover(20, 0), 16, 1.6f, 2.4f,
             2.4f, 0, 0, 0},
            // f = 0.25 at 1 degC: S 0.5, L 1.5; potential 2 takes the 0.5;
            // capacity 0: 2 leave; that snow shields the ice for the step.
            {"new wet snow on bare ice melts first", Weather(1, 2), Cover(0, 0), 0, 0, 2, 2, 0, 0,
             0},
            // f = 0.75 at 0 degC: S 3.5, L 1; at T0 nothing melts, nothing
            // refreezes and the 0.65 above the capacity 0.35 stays.
            {"cold snow keeps its water", Weather(0, 2), Cover(2, 0.5f), 3.5f, 1, 0, 0, 0, 0, 0},
            {"snowfall on bare ice", Weather(-3, 4), Cover(0, 0), 4, 0, 0, 0, 0, 0, 0},
            // Firn: the 2.4 mm leaving the snow is firn melt, not outflow.
            {"snow on firn feeds the firn", Weather(2, 0, GlacierSurface::firn), Cover(20, 0), 16,
             1.6f, 0, 0, 2.4f, 0, 0},
            {"bare firn melts", Weather(3, 0, GlacierSurface::firn), Cover(0, 0), 0, 0, 0, 0, 7.5f,
             0, 7.5f},
            // A surface between ice and firn melts its snow, never itself.
            {"neither ice nor firn: snow melts", Weather(2, 0, GlacierSurface::snowOnly),
             Cover(20, 0), 16, 1.6f, 2.4f, 2.4f, 0, 0, 0},
            {"neither ice nor firn: bare, nothing melts", Weather(3, 0, GlacierSurface::snowOnly),
             Cover(0, 0), 0, 0, 0, 0, 0, 0, 0},
        });
}

// Method 2, two steps per day, G 300: snow (2 / 2 + 0.01 x 300) (T - 0) =
// 4 T, ice (1 + 0.02 x 300) T = 7 T, firn with the snow coefficient 4 T.
TEST(GlacierCellStepTest, RadiationCorrectedMelt) {
    CheckCells(Glacier(2), {
                               // 8 mm: S 12, L 8, capacity 1.2: 6.8 leaves.
                               {"snow", Weather(2, 0), Cover(20, 0), 12, 1.2f, 6.8f, 6.8f, 0, 0, 0},
                               {"bare ice", Weather(3, 0), Cover(0, 0), 0, 0, 0, 0, 0, 21, 21},
                               {"bare firn", Weather(3, 0, GlacierSurface::firn), Cover(0, 0), 0, 0,
                                0, 0, 12, 0, 12},
                               // No radiation: only MF / spd x T = 3.
                               {"bare ice in the dark", Weather(3, 0, GlacierSurface::ice, 0),
                                Cover(0, 0), 0, 0, 0, 0, 0, 3, 3},
                           });
    // The potentials themselves.
    EXPECT_NEAR(GlacierSnowMeltPotential(Glacier(2), HalfDay(), 2, 0, 300), 8, kTol);
    EXPECT_NEAR(GlacierSurfaceMelt(Glacier(2), HalfDay(), GlacierSurface::ice, 3, 0, 300), 21,
                kTol);
    EXPECT_NEAR(GlacierSurfaceMelt(Glacier(2), HalfDay(), GlacierSurface::firn, 3, 0, 300), 12,
                kTol);
    EXPECT_EQ(GlacierSurfaceMelt(Glacier(2), HalfDay(), GlacierSurface::snowOnly, 3, 0, 300), 0);
    // Melt counts from T0: at T0 = 1 and T = 3, method 1 ice melts 2 x 7 / 2.
    EXPECT_NEAR(GlacierSurfaceMelt(Glacier(1), HalfDay(), GlacierSurface::ice, 3, 1, 300), 7, kTol);
}

// Rain on a glacier cell without snow runs off as on any other cell,
// whatever the surface and the temperature.
TEST(GlacierCellStepTest, RainOnBareIceRunsOff) {
    CheckCells(
        Glacier(1),
        {
            // 4 degC: all rain, 3 mm leave; the ice melts 4 x 7 / 2 = 14 too.
            {"warm rain on bare ice", Weather(4, 3), Cover(0, 0), 0, 0, 3, 0, 0, 14, 14},
            // On firn the rain is outflow too, the firn melts 4 x 5 / 2 = 10.
            {"warm rain on bare firn", Weather(4, 3, GlacierSurface::firn), Cover(0, 0), 0, 0, 3, 0,
             10, 0, 10},
            // Liquid water left without snow (the snow evaporated) leaves
            // in a cold step as well; nothing melts.
            {"water left on cold bare ice", Weather(-1, 0), Cover(0, 2), 0, 0, 2, 0, 0, 0, 0},
        });
    // The same outflow as an ordinary cell with the same rain and no snow.
    SnowStepValues ordinary;
    ordinary.spd = 2;
    SnowCellInput in;
    in.T = 4;
    in.Tn = 4;
    in.P = 3;
    const SnowCellResult plain = SnowCellStep(Snow(), ordinary, in, Cover(0, 0));
    const GlacierCellResult glacier =
        GlacierCellStep(Snow(), Glacier(1), HalfDay(), Weather(4, 3), Cover(0, 0));
    EXPECT_FLOAT_EQ(glacier.outflow, plain.outflow);
    EXPECT_FLOAT_EQ(glacier.rainRate, 3);
}

TEST(GlacierCellStepTest, SnowCoverAgeAndAlbedo) {
    // 8 mm of fresh snow at -2 degC (P > 1 at or below 1.5 degC): covered, age
    // 0, albedo 0.9; "days_snow" 1 / 2.
    const GlacierCellResult fresh =
        GlacierCellStep(Snow(), Glacier(1), HalfDay(), Weather(-2, 8), Cover(0, 0, 4));
    EXPECT_TRUE(fresh.covered);
    EXPECT_FLOAT_EQ(fresh.daysSnow, 0.5f);
    EXPECT_FLOAT_EQ(fresh.state.age, 0);
    EXPECT_NEAR(fresh.albedo, 0.9f, 1e-6f);
    EXPECT_FLOAT_EQ(fresh.snowRate, 8);
    EXPECT_FLOAT_EQ(fresh.rainRate, 0);
    // 20 mm at 2 degC, 4 days old: 16 + 1.6 left, covered; the age grows by
    // 1 / 2 to 4.5 and the albedo is 0.4 + 0.5 exp(-0.05 x 4.5) = 0.799258.
    const GlacierCellResult old =
        GlacierCellStep(Snow(), Glacier(1), HalfDay(), Weather(2, 0), Cover(20, 0, 4));
    EXPECT_TRUE(old.covered);
    EXPECT_FLOAT_EQ(old.state.age, 4.5f);
    EXPECT_NEAR(old.albedo, 0.799258f, 1e-6f);
    // Bare ice: no cover, no snow days; the land use's albedo applies.
    const GlacierCellResult bare =
        GlacierCellStep(Snow(), Glacier(1), HalfDay(), Weather(3, 0), Cover(0, 0, 4));
    EXPECT_FALSE(bare.covered);
    EXPECT_FLOAT_EQ(bare.daysSnow, 0);
    EXPECT_FLOAT_EQ(bare.state.age, 4.5f);
}

// --- glacier runoff ----------------------------------------------------------------

TEST(GlacierRunoffTest, MeltIsSpreadOverTheWholeSubbasin) {
    // Ten cells of weight 1, one of them glacier with 20 mm of ice melt and
    // 5 of firn melt; 30 mm of snow-cover outflow over all cells: 2, 0.5 and
    // 3 mm over the subbasin, not 20 and 5 over the glacier cell.
    const GlacierZoneMeans m = GlacierZoneMeansOf({20, 5, 30, 10});
    EXPECT_DOUBLE_EQ(m.ice, 2);
    EXPECT_DOUBLE_EQ(m.firn, 0.5);
    EXPECT_DOUBLE_EQ(m.snow, 3);
    // A subbasin with no weight gives no input instead of a division by 0.
    const GlacierZoneMeans none = GlacierZoneMeansOf({20, 5, 30, 0});
    EXPECT_EQ(none.ice, 0);
    EXPECT_EQ(none.firn, 0);
    EXPECT_EQ(none.snow, 0);
}

TEST(GlacierRunoffTest, LinearStorages) {
    EXPECT_NEAR(StorageRecession(1), 0.36787944, 1e-8);
    EXPECT_NEAR(StorageRecession(2), 0.60653066, 1e-8);
    // Small constants pass the input on at once; 0 and below act as the limit.
    EXPECT_LT(StorageRecession(0.01f), 1e-40);
    EXPECT_EQ(StorageRecession(0), 0);
    EXPECT_EQ(StorageRecession(-3), 0);
    EXPECT_FLOAT_EQ(LinearStorageStep(5, 0.001f, 2.5), 2.5f);
    EXPECT_FLOAT_EQ(LinearStorageStep(5, 0, 2.5), 2.5f);
    // k 2: 4 x 0.60653066 + 0.39346934 x 10 = 6.360816.
    EXPECT_NEAR(LinearStorageStep(4, 2, 10), 6.360816f, kTol);
    // Without input a storage decays by exp(-1 / k) per step.
    EXPECT_NEAR(LinearStorageStep(2, 3, 0), 2 * 0.71653131f, kTol);
}

// Water in, water out: over many steps the inputs equal the outflows plus
// what the storages still hold, a / (1 - a) x Q for each.
TEST(GlacierRunoffTest, StoragesConserveWater) {
    const GlacierStorageConstants k{3, 7, 1.5f};
    GlacierStorages q{1, 2, 0.5f};
    auto held = [&k](const GlacierStorages& s) {
        auto v = [](float Q, float c) {
            const double a = StorageRecession(c);
            return a / (1 - a) * Q;
        };
        return v(s.Qice_els, k.kice_els) + v(s.Qfirn_els, k.kfirn_els) +
               v(s.Qsnow_els, k.ksnow_els);
    };
    const double heldBefore = held(q);
    double in = 0;
    double out = 0;
    for (int step = 0; step < 200; ++step) {
        // Melt in the first 40 steps, then none.
        const GlacierZoneSums sums =
            step < 40 ? GlacierZoneSums{12.0 + step % 5, 3, 20, 4} : GlacierZoneSums{0, 0, 0, 4};
        const GlacierZoneResult r = GlacierZoneStep(k, q, sums);
        in += r.means.ice + r.means.firn + r.means.snow;
        out += r.runoff;
        q = r.storages;
    }
    EXPECT_NEAR(heldBefore + in, out + held(q), 1e-3);
    // By then the storages have run almost dry.
    EXPECT_LT(held(q), 1e-3);
}

// A subbasin of ten cells, one of them glacier (ice), over four days (one
// step a day). Weights: the glacier cell 1.5, the nine others 0.5, six in
// all. One ordinary cell starts with 10 mm of snow, the glacier cell with
// 6 mm; kice_els 1, kfirn_els 3, ksnow_els 2 days, Qfirn_els starting at 2.
//
// Day 1, 2 degC, dry. Glacier: potential 4 x 2 = 8 > 6: 6 mm leave, no ice.
//   Snowy cell: night and day melt 3 + 3 = 6: S 4, L 6, capacity 0.4: 5.6.
//   Ms = (1.5 x 6 + 0.5 x 5.6) / 6 = 11.8 / 6, Mi 0.
// Day 2, 3 degC, dry. Glacier bare: ice 3 x 7 = 21. Snowy cell: 4.5 + 4.5 > 4:
//   its 4 + 0.4 leave. Ms = 0.5 x 4.4 / 6, Mi = 1.5 x 21 / 6 = 5.25.
// Day 3, 4 degC, 10 mm of rain. All ten cells bare: 10 mm leave each; the ice
//   melts 28. Ms = 6 x 10 / 6 = 10, Mi = 1.5 x 28 / 6 = 7.
// Day 4, -2 degC, 8 mm of snow: everything stays. Ms 0, Mi 0.
// Storages: Q = Q exp(-1 / k) + (1 - exp(-1 / k)) M; runoff the sum.
TEST(GlacierRunoffTest, TenCellSubbasinOverFourDays) {
    const SnowParameters snow = Snow();
    const GlacierParameters g = Glacier(1);
    GlacierStepValues glacierStep;
    glacierStep.spd = 1;
    SnowStepValues daily;
    daily.spd = 1;
    daily.dayAndNight = true;
    daily.nightFraction = 0.5f;
    daily.dayFraction = 0.5f;

    struct Day {
        float T, P;
        float glacierOutflow, iceMelt;
        double Ms, Mi;
        float Qice, Qfirn, Qsnow, runoff;
    };
    const Day days[] = {
        {2, 0, 6, 0, 11.8 / 6, 0, 0, 1.433063f, 0.773823f, 2.206886f},
        {3, 0, 0, 21, 2.2 / 6, 5.25, 3.318633f, 1.026834f, 0.613619f, 4.959087f},
        {4, 10, 10, 28, 10, 7, 5.645701f, 0.735759f, 4.306872f, 10.688332f},
        {-2, 8, 0, 0, 0, 0, 2.076937f, 0.527194f, 2.612250f, 5.216382f},
    };

    SnowCellState glacierCell{6, 0, 0};
    std::vector<SnowCellState> cells(9, SnowCellState{0, 0, 0});
    cells[0].S = 10;
    const float glacierWeight = 1.5f;
    const float otherWeight = 0.5f;
    const GlacierStorageConstants k{1, 3, 2};
    GlacierStorages q{0, 2, 0};
    double in = 0;
    double out = 0;

    for (const Day& d : days) {
        SCOPED_TRACE(d.T);
        GlacierCellInput gin;
        gin.T = d.T;
        gin.P = d.P;
        gin.surface = GlacierSurface::ice;
        const GlacierCellResult gr = GlacierCellStep(snow, g, glacierStep, gin, glacierCell);
        glacierCell = gr.state;
        EXPECT_NEAR(gr.outflow, d.glacierOutflow, kTol);
        EXPECT_NEAR(gr.iceMelt, d.iceMelt, kTol);

        GlacierZoneSums sums;
        sums.ice = glacierWeight * gr.iceMelt;
        sums.firn = glacierWeight * gr.firnMelt;
        sums.snow = glacierWeight * gr.outflow;
        sums.weight = glacierWeight;
        SnowCellInput cin;
        cin.T = d.T;
        cin.Tn = d.T;
        cin.P = d.P;
        for (SnowCellState& c : cells) {
            const SnowCellResult r = SnowCellStep(snow, daily, cin, c);
            c = r.state;
            sums.snow += otherWeight * r.outflow;
            sums.weight += otherWeight;
        }
        EXPECT_DOUBLE_EQ(sums.weight, 6);

        const GlacierZoneResult r = GlacierZoneStep(k, q, sums);
        EXPECT_NEAR(r.means.snow, d.Ms, 1e-5);
        EXPECT_NEAR(r.means.ice, d.Mi, 1e-5);
        EXPECT_EQ(r.means.firn, 0);
        EXPECT_NEAR(r.storages.Qice_els, d.Qice, kTol);
        EXPECT_NEAR(r.storages.Qfirn_els, d.Qfirn, kTol);
        EXPECT_NEAR(r.storages.Qsnow_els, d.Qsnow, kTol);
        EXPECT_NEAR(r.runoff, d.runoff, 4e-5f);
        EXPECT_FLOAT_EQ(r.runoff,
                        r.storages.Qice_els + r.storages.Qfirn_els + r.storages.Qsnow_els);
        in += r.means.ice + r.means.firn + r.means.snow;
        out += r.runoff;
        q = r.storages;
    }
    // The fresh snow of day 4 lies on every cell.
    EXPECT_FLOAT_EQ(glacierCell.S, 8);
    // Inputs 11.8 / 6 + 2.2 / 6 + 10 + 5.25 + 7 = 24.583333 = outflow plus
    // the change of what the storages hold, a / (1 - a) x Q each.
    EXPECT_NEAR(in, 24.583333, 1e-5);
    auto held = [](float Q, float c) {
        const double a = StorageRecession(c);
        return a / (1 - a) * Q;
    };
    const double change =
        held(q.Qice_els, 1) + held(q.Qfirn_els, 3) - held(2, 3) + held(q.Qsnow_els, 2);
    EXPECT_NEAR(in, out + change, 1e-4);
}

// --- permafrost ------------------------------------------------------------------------

namespace {

constexpr float kNodata = -9999;

PermafrostParameters Permafrost(float minSnowAge, float maxSwe) {
    PermafrostParameters p;
    p.Min_Snow_Age_Refreeze = minSnowAge;
    p.Max_SWE_SnowFree = maxSwe;
    return p;
}

}  // namespace

// One step a day, a thaw coefficient of 0.1 m per square root of a day, up
// to 5 mm counting as snow free, 3 days of snow freezing the ground again,
// roots of 0.6 m. The soil gets min(0.6, max(D, 0.01)).
TEST(PermafrostTest, ThawSeason) {
    const PermafrostParameters p = Permafrost(3, 5);
    struct Day {
        float W;
        float C, F, D, root;
    };
    std::vector<Day> days = {
        {20, 1, 0, 0, 0.01f},                // snow: one snow day, still frozen
        {3, 0, 1, 0.1f, 0.1f},               // snow free: 0.1 sqrt(1)
        {5, 0, 2, 0.14142136f, 0.14142136f}  // 5 mm is still snow free: 0.1 sqrt(2)
    };
    // Thirty-four dry days: F 36, D = 0.1 sqrt(36) = 0.6, the root depth.
    for (int f = 3; f <= 36; ++f) {
        const float D = 0.1f * std::sqrt(static_cast<float>(f));
        days.push_back({0, 0, static_cast<float>(f), D, std::min(D, 0.6f)});
    }
    // Thawed below the roots: the roots limit.
    days.push_back({0, 0, 37, 0.1f * std::sqrt(37.0f), 0.6f});
    days.push_back({0, 0, 38, 0.1f * std::sqrt(38.0f), 0.6f});
    // Two days of snow keep the thaw depth, the third freezes the ground:
    // the soil gets the floor, not 0.
    days.push_back({12, 1, 38, 0.1f * std::sqrt(38.0f), 0.6f});
    days.push_back({12, 2, 38, 0.1f * std::sqrt(38.0f), 0.6f});
    days.push_back({12, 3, 0, 0, 0.01f});
    days.push_back({30, 4, 0, 0, 0.01f});
    // Snow gone: thawing starts again from the first day.
    days.push_back({0, 0, 1, 0.1f, 0.1f});

    PermafrostCellState state;
    int n = 0;
    for (const Day& d : days) {
        SCOPED_TRACE(++n);
        const PermafrostCellResult r = PermafrostCellStep(p, 1, d.W, 0.1f, 0.6f, kNodata, state);
        EXPECT_TRUE(r.applied);
        EXPECT_FLOAT_EQ(r.state.snowCoverDays, d.C);
        EXPECT_FLOAT_EQ(r.state.snowFreeDays, d.F);
        EXPECT_NEAR(r.state.thawDepth, d.D, 1e-6f);
        EXPECT_NEAR(r.rootDepth, d.root, 1e-6f);
        state = r.state;
    }
}

TEST(PermafrostTest, ShortStepsCountFractionsOfDays) {
    // Six-hour steps: each counts 0.25 days; refreezing after 0.5 days.
    const PermafrostParameters p = Permafrost(0.5f, 5);
    PermafrostCellState s{0, 1, 0.1f};
    s = PermafrostThaw(p, 4, 0, 0.2f, s);  // F 1.25, D = 0.2 sqrt(1.25)
    EXPECT_FLOAT_EQ(s.snowFreeDays, 1.25f);
    EXPECT_NEAR(s.thawDepth, 0.2236068f, 1e-6f);
    s = PermafrostThaw(p, 4, 8, 0.2f, s);  // C 0.25: too short to freeze
    EXPECT_FLOAT_EQ(s.snowCoverDays, 0.25f);
    EXPECT_FLOAT_EQ(s.snowFreeDays, 1.25f);
    EXPECT_NEAR(s.thawDepth, 0.2236068f, 1e-6f);
    s = PermafrostThaw(p, 4, 8, 0.2f, s);  // C 0.5: frozen again
    EXPECT_FLOAT_EQ(s.snowCoverDays, 0.5f);
    EXPECT_EQ(s.snowFreeDays, 0);
    EXPECT_EQ(s.thawDepth, 0);
}

TEST(PermafrostTest, NoMinimumSnowAgeFreezesAtOnce) {
    const PermafrostCellState thawed{0, 16, 0.4f};
    const PermafrostCellState s = PermafrostThaw(Permafrost(0, 5), 1, 5.5f, 0.1f, thawed);
    EXPECT_FLOAT_EQ(s.snowCoverDays, 1);
    EXPECT_EQ(s.snowFreeDays, 0);
    EXPECT_EQ(s.thawDepth, 0);
    // At exactly the snow-free limit it keeps thawing: F 17.
    const PermafrostCellState t = PermafrostThaw(Permafrost(0, 5), 1, 5, 0.1f, thawed);
    EXPECT_FLOAT_EQ(t.snowFreeDays, 17);
    EXPECT_NEAR(t.thawDepth, 0.41231056f, 1e-6f);
}

TEST(PermafrostTest, OnlyWhereBothPermafrostGridsAreValid) {
    const PermafrostParameters p = Permafrost(3, 5);
    const PermafrostCellState before{0, 16, 0.4f};
    // No thaw coefficient at the cell: nothing counted, roots as they are.
    PermafrostCellResult r = PermafrostCellStep(p, 1, 0, kNodata, 0.6f, kNodata, before);
    EXPECT_FALSE(r.applied);
    EXPECT_FLOAT_EQ(r.state.snowFreeDays, 16);
    EXPECT_FLOAT_EQ(r.state.thawDepth, 0.4f);
    EXPECT_FLOAT_EQ(r.rootDepth, 0.6f);
    // No thaw depth at the cell: likewise, and the nodata value stays.
    r = PermafrostCellStep(p, 1, 0, 0.1f, 0.6f, kNodata, PermafrostCellState{0, 16, kNodata});
    EXPECT_FALSE(r.applied);
    EXPECT_FLOAT_EQ(r.state.thawDepth, kNodata);
    EXPECT_FLOAT_EQ(r.rootDepth, 0.6f);
    // Both valid: F 17, D 0.1 sqrt(17) = 0.412311 below the roots.
    r = PermafrostCellStep(p, 1, 0, 0.1f, 0.6f, kNodata, before);
    EXPECT_TRUE(r.applied);
    EXPECT_NEAR(r.rootDepth, 0.41231056f, 1e-6f);
    // A cell without roots keeps its nodata root depth.
    r = PermafrostCellStep(p, 1, 0, 0.1f, kNodata, kNodata, before);
    EXPECT_TRUE(r.applied);
    EXPECT_FLOAT_EQ(r.rootDepth, kNodata);
}

TEST(PermafrostTest, EffectiveRootDepthKeepsTheVegetationFloor) {
    EXPECT_FLOAT_EQ(EffectiveRootDepth(0.6f, 0.3f, kNodata), 0.3f);
    EXPECT_FLOAT_EQ(EffectiveRootDepth(0.6f, 0.9f, kNodata), 0.6f);
    EXPECT_FLOAT_EQ(EffectiveRootDepth(0.6f, 0, kNodata), 0.01f);
    EXPECT_FLOAT_EQ(EffectiveRootDepth(0.6f, 0.004f, kNodata), 0.01f);
    // The floor is the one the vegetation update keeps root depths at.
    vegetation::LayerValues v;
    v.rootDepth = 0;
    vegetation::ApplyLimits(v);
    EXPECT_FLOAT_EQ(kThawDepthFloor, v.rootDepth);
}
