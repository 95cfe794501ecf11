/*
 * Computes the potential evapotranspiration of a cell, together with the sun, radiation and
 * temperature values it rests on. The sunlit part of a step is cut into sub-steps, whose zenith
 * cosines are summed into clear-sky radiation; with this, measured radiation or sunshine becomes
 * slope-corrected shortwave input. The Penman-Monteith part then walks the vegetation layers from
 * the top down, night and day separately, and passes the remaining energy on in a carry. The
 * Hamon, Wendling and Haude functions are simpler alternatives that need no layers. Nothing is
 * remembered here between calls: the sunshine day state and the sunshine sum belong to the caller.
 */
#include "surface/etcell.h"

#include <algorithm>
#include <cmath>

#include "framework/teilmod.h"  // solar::Position

namespace et {

namespace {

constexpr double kTwoPi = 2 * 3.14159265359;
constexpr float kKelvin = 273.15f;
constexpr float kStefanBoltzmann = 5.67e-8f;  // W/(m^2 K^4)
constexpr float kDayEnergyShare = 0.9f;       // share of the net radiation available by day
// Night or day parts with a smaller share of the step are left out by PotentialEtCell and
// contribute nothing.
constexpr float kSmallestPartShare = 0.01f;
constexpr float kSmallestRoughness = 0.01f;  // m, as the vegetation parameters keep it

// The straight line through (x1, y1) and (x2, y2) at x; y1 when x1 = x2.
double Line(double x1, double y1, double x2, double y2, double x) {
    if (x1 == x2) return y1;
    // The two weights add up to 1. Through (1, 10) and (31, 40), x = 16 gives 10 * 15/30 + 40 *
    // 15/30 = 25. x is not limited to the interval, so points outside it are extrapolated.
    return y1 * (x2 - x) / (x2 - x1) + y2 * (x - x1) / (x2 - x1);
}

// December is followed by January, whose length stands at index 1; month + 1 would ask for a
// thirteenth month.
int DaysOfNextMonth(int64_t month, const int* monthDays) {
    return month >= 12 ? monthDays[1] : monthDays[month + 1];
}

float Cubic(const std::array<float, 4>& c, float x) {
    return c[0] + (c[1] * x + c[2] * x * x + c[3] * x * x * x);
}

}  // namespace

// --- physical helpers ----------------------------------------------------------

float SaturationVaporPressure(float t) noexcept {
    // Takes degrees Celsius and gives hPa: 6.1078 at 0 degrees and about 23.4 at 20 degrees.
    return 6.1078f * std::exp(17.269f * t / (t + 237.3f));
}

float SaturationVaporPressureSlope(float t) noexcept {
    const float d = t + 237.3f;
    // The leading factor comes from differentiating the saturation curve: 6.1078 * 17.269 * 237.3
    // is about 25029.
    return 25029.0f * std::exp(17.26f * t / d) / (d * d);
}

// In Wh/kg: the 2500.8 - 2.372 t kJ/kg used in PsychrometricConstant, divided by 3.6. Energy in
// Wh/m^2 divided by this gives kg/m^2, which is mm of water.
float LatentHeat(float t) noexcept { return 694.67f - 0.6589f * t; }

float PsychrometricConstant(float p, float t) noexcept {
    return 1.6158f * p / (2500.8f - 2.372f * t);
}

float AirPressureAtElevation(float z, float t) noexcept {
    // Pressure falls exponentially with height, more slowly in warm air: 1000 m at 10 degrees give
    // about 898 hPa.
    return 1013.0f * std::exp(-z / (7991.0f + 29.33f * t));
}

// Solves x^2 + p x + q = 0 with the smaller root in x1. For p = -3 and q = 2, d is 0.25 and the
// roots are 1 and 2. With a negative d no field is set and the defaults go back.
QuadraticRoots SolveQuadratic(double p, double q) noexcept {
    QuadraticRoots r;
    const double d = p * p / 4 - q;
    if (d > 0) {
        const double w = std::sqrt(d);
        r.count = 2;
        r.x1 = -p / 2 - w;
        r.x2 = -p / 2 + w;
    } else if (d == 0) {
        r.count = 1;
        r.x1 = r.x2 = -p / 2;
    }
    return r;
}

// Finds the relative radiation x0 below which DeriveCellRadiation takes the sunshine as 0. x0 can
// hold a value outside 0..1 when the status is kNoZeroInRange, so the status has to be checked
// first.
SunshineThresholdResult SunshineThreshold(const std::array<float, 4>& cs) noexcept {
    SunshineThresholdResult r;
    auto inRange = [](float x) { return x >= 0 && x <= 1; };
    if (cs[3] == 0 && cs[2] == 0) {
        if (cs[1] == 0) {
            r.status = ThresholdStatus::kNoRelation;
            return r;
        }
        r.x0 = -cs[0] / cs[1];
        if (!inRange(r.x0)) r.status = ThresholdStatus::kNoZeroInRange;
        return r;
    }
    // A cubic turns where its derivative is 0; a quadratic is 0 itself.
    float p, q;
    if (cs[3] != 0) {
        // The derivative c1 + 2 c2 x + 3 c3 x^2 divided by 3 c3, which brings it to the form x^2 +
        // p x + q.
        p = 2 * cs[2] / (3 * cs[3]);
        q = cs[1] / (3 * cs[3]);
    } else {
        p = cs[1] / cs[2];
        q = cs[0] / cs[2];
    }
    const float d = p * p / 4 - q;
    // Lies outside 0..1 on purpose, so that a negative d, which leaves it unchanged, ends as no
    // zero in range.
    float x = -1;
    if (d > 0) {
        x = -p / 2 + std::sqrt(d);
        // The larger root has precedence; the smaller one is tried only when the larger falls
        // outside 0..1.
        if (!inRange(x)) x = -p / 2 - std::sqrt(d);
    } else if (d == 0) {
        x = -p / 2;
    }
    r.x0 = x;
    if (d < 0 || !inRange(x)) r.status = ThresholdStatus::kNoZeroInRange;
    return r;
}

// --- per step ------------------------------------------------------------------

SunSubsteps SunUpSubsteps(const SubstepRequest& q) noexcept {
    SunSubsteps s;
    // Longer steps are refused at set-up; the store is never overrun.
    const float minutes = std::min(q.stepMinutes, kLongestStepMinutes);
    const float hours = minutes / 60.0f * q.dayShare;
    // The negated test also catches NaN, which a plain comparison with <= 0 would let through.
    if (!(hours > 0)) return s;
    // A sliver of daylight still gets one sub-step, so that its length
    // stays defined.
    const int m = static_cast<int>(std::ceil(hours - 0.001f));
    // The 0.001 h taken off above keeps rounding noise from adding a sub-step: 2.0005 h still give
    // 2. A daylight of 2.5 h gives 3 sub-steps of about 0.83 h.
    s.count = std::clamp(m, 1, kMaxSunSubsteps);
    s.length = hours / static_cast<float>(s.count);
    // The step's begin, moved by the hours before sunrise. A step of 180 minutes that ends at hour
    // 9 with 0.5 h before sunrise starts at 9 - 3 + 0.5 = 6.5.
    const double start = static_cast<double>(q.stepEndHour) - minutes / 60.0 + q.hoursBeforeSunrise;
    for (int i = 1; i <= s.count; ++i) {
        // The sun is taken at the middle of each sub-step. Sub-steps count from 1, and
        // ClearSkyRadiation reads them the same way.
        const double t = start + (i - 0.5) * s.length;
        double azimuth = 0, elevation = 0;
        solar::Position(q.day, q.month, q.latitude, q.longitude, t, q.referenceMeridian,
                        q.monthDays, azimuth, elevation);
        s.cosZenith[i] = std::sin(elevation);  // cos(pi/2 - elevation)
    }
    return s;
}

float DayTransmissivity(float mean, float amplitude, int64_t day, int64_t month) noexcept {
    // Approximates the day of the year with months of 30.5 days. The shift of 10 puts the peak of
    // the cosine near 21 December: 335.5 + 10 + 21 = 366.5, about one full turn.
    const double x = ((month - 1) * 30.5 + 10 + day) * kTwoPi / 365;
    return static_cast<float>(mean + amplitude * std::cos(x));
}

float ClearSkyRadiation(const SunSubsteps& sun, float transmissivity) noexcept {
    if (sun.count < 1) return 0;
    // Looks at the middle sub-step, or the one just after the middle for an even count: number 2
    // of 3, number 3 of 4. If the sun stands lower than about 1 degree there, the whole step
    // receives nothing.
    if (sun.cosZenith[sun.count / 2 + 1] <= 0.017) return 0;
    // Relative optical air mass at the pressure ratio 970/1013.
    constexpr double kPressureRatio = 970.0 / 1013.0;
    double sum = 0;
    for (int i = 1; i <= sun.count; ++i) {
        const double c = sun.cosZenith[i];
        // A sub-step with the sun at the horizon receives nothing; below it
        // the power would grow without bound.
        if (c <= 0) continue;
        // The solar constant times the sun's height and the hours gives Wh/m^2. The exponent
        // lengthens the path through the air as the sun sinks: about 0.96 at c = 1 and 1.92 at c =
        // 0.5.
        sum += 1367.0 * c * sun.length *
               std::pow(static_cast<double>(transmissivity), kPressureRatio / c);
    }
    return static_cast<float>(sum);
}

// Interpolates between monthly values placed around the middle of the months. January reaches back
// to index 0 and December forward to index 13, so both outer entries must be filled as well.
float DayAmplitude(const float amplitudes[14], int64_t day, int64_t month,
                   const int* monthDays) noexcept {
    const double d = static_cast<double>(day);
    if (day <= 15)
        return static_cast<float>(Line(-15.5, amplitudes[month - 1], 15, amplitudes[month], d));
    return static_cast<float>(
        Line(16, amplitudes[month], monthDays[month] + 15.0, amplitudes[month + 1], d));
}

float AnnualShareTerm(float dtj, int64_t dayOfYear) noexcept {
    return static_cast<float>(dtj * std::cos(static_cast<double>(dayOfYear) / 365 * kTwoPi));
}

float HamonFactorOfDay(const float pec[14], int64_t day, int64_t month,
                       const int* monthDays) noexcept {
    // Days 1..15 count from the middle of the month before (x = 1) to the
    // middle of this one (x = its length); days 16..31 continue from this
    // month's middle to the next month's, so that the last day of a month
    // and the first of the next give the same factor.
    if (day <= 15)
        return static_cast<float>(
            Line(1, pec[month - 1], monthDays[month], pec[month], static_cast<double>(day + 15)));
    return static_cast<float>(Line(1, pec[month], DaysOfNextMonth(month, monthDays), pec[month + 1],
                                   static_cast<double>(day - 15)));
}

// Follows the daylight from step to step: the first step with more than 0.05 of daylight opens a
// day, further ones are counted, and the next darker step closes it. It must be called once per
// step in time order, with the same state object.
SunshineDayUpdate AdvanceSunshineDay(SunshineDayState& state, float dayShare,
                                     float stepMinutes) noexcept {
    SunshineDayUpdate u;
    // For steps this long the state is left untouched and the default action goes back.
    if (stepMinutes >= kLongestStepMinutes) return u;
    if (dayShare > 0.05f) {
        if (!state.dayInProgress) {
            u.action = SunshineDayAction::kStartDay;
            state.dayInProgress = true;
            state.dayStepCount = 0;
        }
        ++state.dayStepCount;
    } else if (state.dayInProgress) {
        u.action = SunshineDayAction::kCloseDay;
        state.dayInProgress = false;
    }
    // The count survives the closing of a day, so the closing update still carries the divisor for
    // ClosedDaySunshine. It returns to 0 only when the next day starts.
    u.dayStepCount = state.dayStepCount;
    return u;
}

float ClosedDaySunshine(float sum, int dayStepCount) noexcept {
    // The fixed 0.5 avoids a division by 0 when no daylight step was counted. A sum of 4.2 over 6
    // steps gives 0.7.
    return dayStepCount < 1 ? 0.5f : sum / static_cast<float>(dayStepCount);
}

// --- the radiation of a cell -----------------------------------------------------

CellRadiation DeriveCellRadiation(const CellRadiationInput& in, const RadiationCoefficients& k,
                                  const EtStep& step) noexcept {
    CellRadiation out;
    out.radiationInput = in.radiation;
    // By day the step's sunshine is added to this sum. By night it is read as a mean, so the
    // caller has to close it with ClosedDaySunshine before the first night step.
    out.sunshineSum = in.sunshineSum;
    if (step.night) {
        // The day's mean sunshine; a sum never closed is no fraction.
        out.sunshine = std::clamp(in.sunshineSum, 0.0f, 1.0f);
        return out;
    }
    const auto& a = k.a;
    const float g0 = step.clearSky;
    float r = 0, s = 0;
    // Measured sunshine has precedence over sunshine derived from radiation. Without either, or
    // without clear-sky radiation for the ratio, r and s stay 0.
    if (in.hasSunshine) {
        s = in.sunshine;
        r = Cubic(a, s);
    } else if (in.hasRadiation && g0 > 0) {
        r = in.radiation / g0;
        s = r > k.x0 ? std::clamp(Cubic(k.cs, r), 0.0f, 1.0f) : 0.0f;
    }
    const float c = in.correction;
    float corrected;
    if (!in.hasRadiation) {
        // Only the direct part a1 s + a2 s^2 + a3 s^3 follows the slope.
        corrected = g0 * (a[0] + c * (a[1] * s + a[2] * s * s + a[3] * s * s * s));
    } else {
        // Only the direct share of the measured radiation follows the slope; c = 1 leaves the
        // measurement unchanged. With a[0] = 0.2, s = 0.5 and c = 1.5 the factor is 0.8 * 0.5 *
        // 0.5 + 1 = 1.2.
        corrected = in.radiation * ((1 - a[0]) * s * (c - 1) + 1);
        out.radiationInput = corrected;
    }
    out.sunshineSum += s;
    // Corresponds to 1260 W/m^2 over the sunlit hours of the step. It limits the value behind the
    // shortwave radiation, while radiationInput keeps the uncapped one.
    const float cap = step.stepMinutes * 1260.0f / 60.0f * step.dayShare;
    out.relativeRadiation = r;
    out.sunshine = s;
    out.corrected = std::min(corrected, cap);
    out.shortwave = (1 - in.albedo) * out.corrected;
    return out;
}

// --- day and night temperatures of long steps ---------------------------------------

PartTemperatures SplitDailyTemperature(float temperature, float nightTemperature,
                                       float relativeRadiation, float elevation, float dayAmplitude,
                                       float annualTerm, float dayShare,
                                       float heightScale) noexcept {
    // The amplitude falls to 1/e for each heightScale of elevation; a scale of 0 or less switches
    // the damping off.
    const float damping = heightScale > 0 ? std::exp(-elevation / heightScale) : 1.0f;
    const float b = relativeRadiation * dayAmplitude * damping;
    PartTemperatures t;
    // Day and night are moved apart by b in total. With b = 8, dayShare = 0.5 and annualTerm = 0.1
    // the day gains 4.8 and the night loses 3.2.
    t.day = temperature + (dayShare + annualTerm) * b;
    t.night = nightTemperature - ((1 - dayShare) - annualTerm) * b;
    return t;
}

// --- Penman-Monteith ----------------------------------------------------------------

float AerodynamicResistance(float roughnessLength, float windSpeed) noexcept {
    const float wind = 1 + 0.54f * windSpeed;
    // Continues the logarithmic formula, which gives about 25 at 2 m. Beyond that it would keep
    // falling and reach 0 at 20 m, and ra is used as a divisor.
    if (roughnessLength > 2) return 25 / wind;
    const float z0 = roughnessLength > 0 ? roughnessLength : kSmallestRoughness;
    const float l = std::log(20 / z0);
    return 4.72f * l * l / wind;
}

float SurfaceResistance(float canopyResistance, float leafAreaIndex, float coverage,
                        bool day) noexcept {
    // Tested before the leaf area, so that a resistance of 0 wins: with all three values 0 the
    // result is 0 and not 2500.
    if (canopyResistance <= 0) return 0;
    if (leafAreaIndex <= 0 || coverage <= 0) return 2500;
    const float x = leafAreaIndex * coverage;
    // By day the resistance grows as the foliage gets thinner: x = 1 gives canopyResistance / 0.4.
    // By night the canopy resistance plays no part, and x = 1 gives 2500.
    if (day) return canopyResistance / (1 - std::pow(0.6f, x));
    return 1 / (4e-4f * x);
}

PartResult PenmanMonteithLayer(const PenmanMonteithCell& cell, const EtLayerInput& layer,
                               const EtPart& part, const LayerPlace& place,
                               PenmanMonteithCarry& carry) noexcept {
    // In a lake cell only the lowest present layer is water; layers above it keep their own
    // parameters.
    const bool openWater = cell.lake && place.lowest;
    const float lai = openWater ? 0.0f : layer.leafAreaIndex;
    const float v = openWater ? 0.0f : layer.coverage;
    const float rsc = openWater ? 0.0f : layer.canopyResistance;
    const float z0 = openWater ? cell.openWaterRoughness : layer.roughnessLength;
    const float t = part.temperature;
    const float f = part.share;

    const float p =
        cell.hasAirPressure ? cell.airPressure : AirPressureAtElevation(cell.elevation, t);
    const float es = SaturationVaporPressure(t);
    const float e = cell.hasVaporPressure ? cell.vaporPressure : cell.humidity * es;
    const float lambda = LatentHeat(t);
    // The share of the energy the layer keeps. Coverage 0.8, extinction 0.5 and leaf area index 4
    // give 0.8 * (1 - exp(-2)), about 0.69. For open water it is 0, so all the energy stays
    // available below.
    const float absorbedShare = v * (1 - std::exp(-cell.extinction * lai));

    // A reference into the carry, so the remainder written below is what the next lower layer
    // finds. Day and night have separate stores and do not mix.
    float& energy = part.day ? carry.energyDay : carry.energyNight;
    float absorbed;
    if (place.top) {
        float h;
        if (cell.netRadiationUsed) {
            // Each part receives its share of the step's net radiation.
            h = f * cell.netRadiation / lambda;
        } else {
            const float tk = t + kKelvin;
            const float longwave = (0.48f - 0.065f * std::sqrt(e)) *
                                   (cell.diffuseShare + (1 - cell.diffuseShare) * cell.sunshine) *
                                   kStefanBoltzmann * (cell.stepMinutes / 60) * f * tk * tk * tk *
                                   tk;
            h = part.day ? (cell.shortwave - longwave) * kDayEnergyShare / lambda
                         : -longwave / lambda;
        }
        absorbed = h * absorbedShare;
        // A night loss makes h negative; the layer keeps its share of it, but nothing negative is
        // handed down.
        energy = std::max(h - absorbed, 0.0f);
        // Set from the roughness of the top layer and reused by the lower ones, which add only the
        // term for the leaves above them. The top layer therefore has to be computed first.
        carry.ra = AerodynamicResistance(z0, cell.windSpeed);
    } else {
        absorbed = energy * absorbedShare;
        energy = std::max(energy - absorbed, 0.0f);
    }

    const float rdg = SaturationVaporPressureSlope(t) / PsychrometricConstant(p, t);
    const float ra = carry.ra + cell.laiScale * place.leafAreaAbove;
    const float rs = SurfaceResistance(rsc, lai, v, part.day);
    // Air at or above saturation adds no drying power, hence the lower limit of 0 for the deficit.
    const float w =
        cell.stepMinutes * f * 60 * 0.216876f * std::max(es - e, 0.0f) / ((t + kKelvin) * ra);

    PartResult r;
    if (openWater) {
        // Open water takes the energy that reaches it, without a surface
        // resistance; it neither intercepts nor has a soil below.
        r.transpiration = (energy * rdg + w) / (rdg + 1);
        return r;
    }
    const float q = absorbed * rdg + w;
    r.transpiration = q / (rdg + 1 + rs / ra);
    // The same supply as for transpiration, but held back by the resistance of wet leaves instead
    // of rs.
    r.interception = q / (rdg + 1 + layer.interceptionResistance / ra);
    if (place.lowest)
        r.soilEvaporation = (energy * rdg + w) / (rdg + 1 + cell.evaporationResistance / ra);
    return r;
}

EtCellTotals PotentialEtCell(const PenmanMonteithCell& cell, std::span<const EtLayerInput> layers,
                             std::span<EtLayerResult> results) noexcept {
    // n doubles as the mark for no present layer: top then stays n, the second loop does not run
    // and the totals keep their defaults.
    const std::size_t n = std::min(layers.size(), results.size());
    std::size_t top = n, lowest = n;
    for (std::size_t k = 0; k < n; ++k) {
        // Also resets the results of absent layers, so values from an earlier cell cannot remain
        // there.
        results[k] = EtLayerResult{};
        if (!layers[k].present) continue;
        if (top == n) top = k;
        lowest = k;
    }
    EtCellTotals totals;
    PenmanMonteithCarry carry;
    LayerPlace place;
    const EtPart night{false, cell.nightTemperature, cell.nightShare};
    const EtPart day{true, cell.dayTemperature, cell.dayShare};
    for (std::size_t k = top; k < n; ++k) {
        const EtLayerInput& layer = layers[k];
        if (!layer.present) continue;
        place.top = k == top;
        place.lowest = k == lowest;
        PartResult nr, dr;
        if (night.share >= kSmallestPartShare)
            nr = PenmanMonteithLayer(cell, layer, night, place, carry);
        if (day.share >= kSmallestPartShare)
            dr = PenmanMonteithLayer(cell, layer, day, place, carry);
        EtLayerResult& out = results[k];
        // Limited only after adding, so a negative night part first reduces the day's value.
        out.transpiration = std::max(dr.transpiration + nr.transpiration, 0.0f);
        out.interception = std::max(dr.interception + nr.interception, 0.0f);
        totals.soilEvaporation += dr.soilEvaporation + nr.soilEvaporation;
        totals.transpiration += out.transpiration;
        totals.interception += out.interception;
        // Added after the layer is done, so each layer sees only the leaf area above itself.
        place.leafAreaAbove += layer.leafAreaIndex;
    }
    // The cell's transpiration includes the soil evaporation and so can differ from the sum of the
    // layers' values.
    totals.transpiration += totals.soilEvaporation;
    return totals;
}

// --- daily methods --------------------------------------------------------------------

float HamonEt(float temperature, float factorOfDay, float dayShare) noexcept {
    // 2 * dayShare is the day length in units of 12 hours, so it is 1 for a day share of 0.5.
    const float et = 0.1651f * factorOfDay * 2 * dayShare * 216.7f *
                     SaturationVaporPressure(temperature) / (temperature + 273.3f);
    return std::max(et, 0.0f);
}

float WendlingEt(float corrected, float albedo, float temperature, float coastFactor) noexcept {
    // The temperature term changes sign at -22 degrees; the limit below turns the negative values
    // just under it into 0.
    const float et = (corrected * 0.36f * (1.1f - albedo) + 93 * coastFactor) * (temperature + 22) /
                     (150 * (temperature + 123));
    return std::max(et, 0.0f);
}

float HaudeEt(float temperature14, bool hasHumidity, float humidity, float vaporPressure,
              float monthFactor) noexcept {
    const float t = temperature14;
    // Separate curves for water and ice, which meet at 6.11 hPa at 0 degrees.
    const float saturation = t >= 0 ? 6.11f * std::exp(17.62f * t / (t + 243.12f))
                                    : 6.11f * std::exp(22.46f * t / (t + 272.46f));
    float deficit;
    if (hasHumidity) {
        deficit = 1 - humidity;
    } else {
        const float x = vaporPressure / saturation;
        deficit = x < 0 ? 1.0f : (x > 1 ? 0.0f : 1 - x);
    }
    // Also covers a humidity above 1, whose negative deficit ends as 0. A factor of 0.4, a
    // saturation of 20 and a deficit of 0.5 give 4; results above 7 are cut.
    return std::clamp(monthFactor * saturation * deficit, 0.0f, 7.0f);
}

}  // namespace et
