/*
 * Advances the snow cover of one cell by one time step and supplies the seasonal curve for its
 * melt factor. SnowCellStep runs SplitAndMeltPart once, or for night and then day with the
 * storages handed on, and each part adds precipitation and either refreezes water or returns a
 * melt potential. The potentials are only summed there; MeltAndRelease applies them once at the
 * end, and SnowCoverAfterStep judges the cover from what is left. State passes through arguments
 * and results alone.
 */
#include "surface/snowcell.h"

#include <algorithm>
#include <cmath>

// With T0R = 0.5 and a transzone of 1, a temperature of 0 gives (1.5 - 0) / 2 = 0.75 snow.
float SnowFraction(float t, float T0R, float transzone) noexcept {
    if (t > T0R + transzone) return 0;
    if (t <= T0R - transzone) return 1;
    // Reached only with a transzone above 0.
    return (T0R + transzone - t) / (2 * transzone);
}

float SaturationVaporPressureOverIce(float t) noexcept {
    const double T = t;
    return static_cast<float>(6.1078 * std::exp(21.874 * T / (T + 265.5)));
}

float MeltPotential(const SnowParameters& p, const SnowStepValues& s, const SnowCellInput& in,
                    float t) noexcept {
    const float spd = s.spd;
    if (p.Methode < 1) return 0;
    // The coefficients are per day, and dividing by the steps per day scales them to the step: 3
    // degrees above T0 with C0 = 4 and hourly steps give 3 x 4 / 24 = 0.5 mm.
    if (p.Methode == 1) return (t - p.T0) * p.C0 / spd;
    if (p.Methode == 2) return (p.C2 * in.u + p.C1) * (t - p.T0) / spd;

    // Methods 3 and 4 (and above): an energy balance with rain, else a
    // temperature index scaled by the seasonal factor and the radiation
    // correction.
    if (static_cast<double>(in.P) > 2.4 / static_cast<double>(spd)) {
        const float Cw = p.C2 * in.u + p.C1;
        const float ea = p.Methode == 3 ? SaturationVaporPressureOverIce(t) : in.e;
        const double T = t;
        const double d = spd;
        const float radiative = static_cast<float>(1.2 * T / d);
        const float sensible = t * Cw / spd;
        // The sign follows the vapour pressure against 6.11 hPa: drier air lowers the melt,
        // moister air raises it. Method 3 takes the pressure from the temperature, the others use
        // the cell's input.
        const float latent =
            static_cast<float>(Cw * (static_cast<double>(ea) - 6.11) / (d * 0.662));
        // Not divided by the steps per day, because P is already the amount of this step.
        const float rainHeat = static_cast<float>(0.0125 * static_cast<double>(in.P) * T);
        return radiative + sensible + latent + rainHeat;
    }
    // Only half of the radiation correction's departure from 1 takes effect: K = 2 gives 1.5, K =
    // 1 leaves the factor unchanged.
    const float c = static_cast<float>((static_cast<double>(in.K) + 1.0) * 0.5);
    return (t - p.T0) * (c * s.RMF) / spd;
}

float RefreezingPotential(const SnowParameters& p, const SnowStepValues& s, float t) noexcept {
    if (p.Methode < 3) return 0;
    // Refreezing happens at or below T0, where the difference is negative; fabs turns it into an
    // amount.
    return std::fabs(p.CRFR * s.RMF * (t - p.T0) / s.spd);
}

SnowPart SplitAndMeltPart(const SnowParameters& p, const SnowStepValues& s, const SnowCellInput& in,
                          float S, float L, float t, float w) noexcept {
    SnowPart r;
    r.f = in.onLakeWater ? 0.0f : SnowFraction(t, p.T0R, p.transzone);
    // P is the whole step's precipitation, so the weight keeps a night and a day part from
    // counting it twice.
    r.snow = r.f * in.P * w;
    r.rain = (1 - r.f) * in.P * w;
    S = S + r.snow;
    L = L + r.rain;
    if (!(t > p.T0)) {
        const float R = RefreezingPotential(p, s, t) * w;
        // L already includes this part's rain, so fresh rain can refreeze too. When the potential
        // exceeds L, all of L freezes and none is left.
        if (L >= R) {
            L = L - R;
            S = S + R;
        } else {
            S = S + L;
            L = 0;
        }
    } else if (S > 0) {
        // Stays a potential: S is not reduced here, so the limit to the available snow applies to
        // the sum of both parts.
        r.melt = MeltPotential(p, s, in, t) * w;
    }
    r.S = S;
    r.L = L;
    return r;
}

SnowRelease MeltAndRelease(float S, float L, float M, float CWH) noexcept {
    SnowRelease r;
    // The rain-on-snow balance can be negative and the potential can exceed
    // the snow there is: melt takes only what the cover holds and never
    // turns liquid water back into snow.
    const float m = std::max(0.0f, std::min(S, M));
    L = L + m;
    S = S - m;
    // Capacity follows from the snow left after melting. With S = 10, L = 0.5, M = 2 and CWH =
    // 0.1, S becomes 8 and L 2.5; 0.8 is held and 1.7 flows out. Without snow the capacity is 0,
    // so rain on bare ground runs off at once.
    const float capacity = S * CWH;
    if (L > capacity) {
        r.outflow = L - capacity;
        // Once anything has melted the whole outflow counts here, including its share of rain.
        if (m > 0) r.meltOutflow = r.outflow;
        L = capacity;
    }
    r.S = S;
    r.L = L;
    r.melt = m;
    return r;
}

float SnowAlbedo(float ALBsnow_min, float ALBsnow_max, float age, float t) noexcept {
    // The current temperature sets the rate for the entire age. With limits 0.4 and 0.9 and an age
    // of 10 days, t above 0 gives 0.4 + 0.5 x exp(-0.5), about 0.70.
    const double k = t > 0 ? -0.05 : -0.12;
    const double lo = ALBsnow_min;
    return static_cast<float>(lo + (static_cast<double>(ALBsnow_max) - lo) *
                                       std::exp(k * static_cast<double>(age)));
}

SnowCover SnowCoverAfterStep(const SnowParameters& p, float spd, float T, float P, float W,
                             float ageBefore) noexcept {
    SnowCover c;
    c.covered = W > 5;
    c.daysSnow = c.covered ? 1 / spd : 0.0f;
    const bool freshSnow = T <= p.T0R + p.transzone && P > 1;
    // The age also grows while there is no cover; only fresh snow on a covered cell resets it. It
    // is set before the albedo, so a reset gives ALBsnow_max.
    c.age = c.covered && freshSnow ? 0.0f : ageBefore + 1 / spd;
    if (c.covered) c.albedo = SnowAlbedo(p.ALBsnow_min, p.ALBsnow_max, c.age, T);
    return c;
}

SnowCellResult SnowCellStep(const SnowParameters& p, const SnowStepValues& s,
                            const SnowCellInput& in, const SnowCellState& before) noexcept {
    float S = before.S;
    float L = before.L;
    float M = 0;
    SnowCellResult r;
    if (s.dayAndNight) {
        const SnowPart night = SplitAndMeltPart(p, s, in, S, L, in.Tn, s.nightFraction);
        const SnowPart day = SplitAndMeltPart(p, s, in, night.S, night.L, in.T, s.dayFraction);
        S = day.S;
        L = day.L;
        M = night.melt + day.melt;
        // What entered the storages, not the day part's split of the whole
        // precipitation.
        r.snowRate = night.snow + day.snow;
        r.rainRate = night.rain + day.rain;
    } else {
        const SnowPart whole = SplitAndMeltPart(p, s, in, S, L, in.T, 1.0f);
        S = whole.S;
        L = whole.L;
        M = whole.melt;
        r.snowRate = whole.snow;
        r.rainRate = whole.rain;
    }

    const SnowRelease release = MeltAndRelease(S, L, M, p.CWH);
    r.melt = release.melt;
    r.outflow = release.outflow;
    r.meltOutflow = release.meltOutflow;

    // Summed after the release, so water that has flowed out does not count towards the cover.
    const float W = release.S + release.L;
    const SnowCover cover = SnowCoverAfterStep(p, s.spd, in.T, in.P, W, before.age);
    r.daysSnow = cover.daysSnow;
    r.covered = cover.covered;
    r.albedo = cover.albedo;
    r.state = SnowCellState{release.S, release.L, cover.age};
    r.total = W;
    return r;
}

SnowCellKind ClassifySnowCell(float iceFirn) noexcept {
    return iceFirn >= 1 && iceFirn <= 2 ? SnowCellKind::glacier : SnowCellKind::ordinary;
}

SeasonalCurve MakeSeasonalCurve(float minimum, float maximum) noexcept {
    SeasonalCurve c;
    // Extremes of 2 and 6 give an amplitude of 2 and a mean of 4, so the sine swings exactly
    // between them.
    c.amplitude = (maximum - minimum) * 0.5f;
    c.mean = c.amplitude + minimum;
    return c;
}

int64_t SeasonalDayOfYear(int64_t day, int64_t month, int monthLength) noexcept {
    if (month == 1) return day;
    // 10 April gives 10 + 3 x 30 = 100, and 10 May gives 10 + 4 x 31 = 134.
    return day + (month - 1) * monthLength;
}

float SeasonalValue(const SeasonalCurve& curve, int64_t dayOfYear) noexcept {
    // 2 pi / 365 in single precision; the phase puts the mean at day 80.
    constexpr float kRadiansPerDay = 0.017214205f;
    constexpr float kPhaseDays = -80.0f;
    // The sine peaks a quarter period after day 80, near day 171, and is lowest near day 354. Day
    // numbers above 365 simply run on into the next period.
    const float x = (static_cast<float>(dayOfYear) + kPhaseDays) * kRadiansPerDay;
    return curve.mean + curve.amplitude * std::sin(x);
}
