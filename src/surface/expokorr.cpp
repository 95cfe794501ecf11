/*
 * Works out, per basin cell, how much clear-sky radiation the sloped and possibly shaded surface
 * gets relative to a horizontal one, and corrects the air temperature with that ratio. Construct
 * looks up the input grids, registers the module's own and precomputes the slope terms. In a
 * computed step RunTimeStep adds up radiation over the sub-steps through AddSubStep, FinishFactors
 * then turns the sums into factors, and CorrectTemperature reads those factors, so this order is
 * fixed. Steps between computed ones reuse the last factors. With the switch at 0 only the night
 * temperature grid is still served.
 */
#include "surface/expokorr.h"

#include <cstdio>

#include "framework/gridfile.h"

namespace {

// The cells of the row ranges, rows in parallel: inside(r, c) for a basin
// cell of the object's region (every basin cell without a region grid),
// outside(r, c) for the others.
template <typename Inside, typename Outside>
void ForRangeCells(const modelobject& o, float** zones, float** regions, Inside inside,
                   Outside outside) {
    const float nodata = o.nodata_value;
    const float own = static_cast<float>(o.mpiRegion);
    const int rows = o.nrows;
#pragma omp parallel for schedule(runtime)
    for (int r = 1; r <= rows; ++r) {
        // Cells of the row outside this range get neither callback and keep their values. Rows run
        // concurrently, so a callback may write only to its own cell.
        const RowRange range = GridRowRange(o, r);
        const float* zone = zones[r];
        const float* region = regions != nullptr ? regions[r] : nullptr;
        for (int c = range.first; c <= range.last; ++c) {
            if (zone[c] != nodata && (region == nullptr || region[c] == own))
                inside(r, c);
            else
                outside(r, c);
        }
    }
}

template <typename Inside>
void ForBasinCells(const modelobject& o, float** zones, float** regions, Inside inside) {
    // Leaves nodata cells and cells of other regions untouched, which the callers rely on to keep
    // their initial values.
    ForRangeCells(o, zones, regions, inside, [](int, int) {});
}

using Method = expokorrklasse::Method;

bool UsesShadow(Method method) {
    return method == Method::shadowOnly || method == Method::shadowAndTemperature;
}

bool CorrectsTemperature(Method method) {
    return method == Method::shadowAndTemperature || method == Method::temperatureOnly;
}

}  // namespace

expokorrklasse::expokorrklasse(int& status, std::ostream& stream, const SubmodelSettings& s)
    : teilmodellklasse(stream, s) {
    GuardConstructor(status, [&] {
        RaiseHeaderStatus();
        Construct();
    });
}

expokorrklasse::~expokorrklasse() {
    // Grids not released through FreeMemory (a run that failed): give back
    // the memory; the grid table may be gone already.
    for (float** g : {radiationCorrection, shadow, correctedTemperature})
        if (g != nullptr) free_matrix(g, 1, nrows, 1, ncols);
    // For steps up to 720 minutes nightTemperature is only another pointer to the air temperature
    // grid, which this object must not free. After FreeMemory the pointers are null and nothing
    // happens here.
    if (nightTemperatureOwned && nightTemperature != nullptr)
        free_matrix(nightTemperature, 1, nrows, 1, ncols);
}

void expokorrklasse::Construct() {
    // Without a zone set the base part has read nothing and set up no grid
    // table: the module stays off.
    if (gridinfo == nullptr) return;
    if (flowControl != 0) {
        msg() << "file expokorr, compiled at " << __DATE__ << ", " << __TIME__ << "\n";
        ReadSection();
        elevation = gridinfo[RequireGrid("[elevation_model]")].data;
        slopeAspect = gridinfo[RequireGrid("slope_aspect")].data;
        slopeAngle = gridinfo[RequireGrid("slope_angle")].data;
        // Unlike the three grids above, sunshine duration is optional. Without it no cell counts
        // as overcast and the corrected temperature is simply the air temperature.
        const int p = FindGrid("sunshine_duration");
        if (p != 0) sunshineDuration = gridinfo[p].data;
    }
    // Looked up even when the switch is 0, because the night temperature below needs it. A
    // position of -1 marks a missing grid, since FindGrid reports that as 0.
    airTemperaturePosition = FindGrid("temperature");
    if (airTemperaturePosition == 0) airTemperaturePosition = FindGrid("temperature_14");
    if (airTemperaturePosition == 0)
        airTemperaturePosition = -1;
    else
        airTemperature = gridinfo[airTemperaturePosition].data;

    // Must follow the temperature lookup: RegisterOwnGrids creates the corrected temperature grid
    // only if the air temperature was found.
    if (flowControl != 0) {
        RegisterOwnGrids();
        ComputeSlopeTerms();
    }
    // Without a region grid every basin cell belongs to region 0.
    const int regions = FindGrid("MPIRegions");
    if (regions != 0) mpiRegions = gridinfo[regions].data;

    // timeStep is in minutes. A daily step of 1440 gets a night grid of its own, an hourly step of
    // 60 shares the air temperature grid. Without an air temperature the long step gets no night
    // grid and its position stays -1.
    if (timeStep > 720) {
        if (airTemperature == nullptr) return;
        const int p = RequireFreeGridPosition(" fuer Tnacht");
        nightTemperature = BasinGrid();
        nightTemperatureOwned = true;
        RegisterGrid(p, "$$temperature_night$$", nightTemperature, nullptr, 0, "temperature_night",
                     0);
        nightTemperaturePosition = p;
    } else {
        // Short steps have no night part of their own: the night
        // temperature is the air temperature.
        nightTemperature = airTemperature;
        nightTemperaturePosition = airTemperaturePosition;
    }
}

void expokorrklasse::ReadSection() {
    // The values are read one after another from the stream, so the order of these calls is the
    // order of the entries in the control file.
    std::FILE* f = controlStream;
    std::string rest;
    int method = 0;
    ReadValue(f, "%d", &method, "methode of correction for ", rest);
    ReadValue(f, "%s", &temperatureFileName, "name of the TKORR-Grid for", rest);
    ReadValue(f, "%d", &temperatureWriteCode, "Writegrid EXKORR for ", rest);
    ReadValue(f, "%f", &spreadingFactor, "spreizfaktor for Tkorr for ", rest);
    ReadValue(f, "%s", &factorFileName, "name of the EXKORR-Grids for", rest);
    ReadValue(f, "%d", &factorWriteCode, "Writegrid EXKORR for ", rest);
    ReadValue(f, "%s", &shadowFileName, "name of the SHAPE-Grid for", rest);
    ReadValue(f, "%d", &shadowWriteCode, "Writegrid SHAPE for ", rest);
    ReadValue(f, "%d", &stepInterval, "number if timesteps for ", rest);
    ReadValue(f, "%d", &splittings, "number of splittings for ", rest);
    // A number outside the methods corrects both.
    correctionMethod = method < static_cast<int>(Method::shadowOnly) ||
                               method > static_cast<int>(Method::temperatureOnly)
                           ? Method::shadowAndTemperature
                           : static_cast<Method>(method);
    // From here on the step uses subStepCount, not the number as read. It is 0 for splittings
    // below 1, which keeps the sub-step loop from running.
    subStepCount = SubStepCount(splittings);
    if (splittings < 1)
        msg() << "WARNING --> number of splittings " << splittings << " for " << objectName
              << " is below 1: no sub-step is computed and every correction factor is 0\n";
    if (!controlStream.Close()) {
        msg() << "error closing control file " << controlFile << "\n";
        RaiseError(11);
    }
}

float** expokorrklasse::BasinGrid() {
    float** g = matrix(1, nrows, 1, ncols);
    // Rows and columns count from 1. Without a zone grid every cell starts at 0. Cells of other
    // regions also start at 0, and in the factor grid they stay so, because all later writes there
    // go through ForBasinCells.
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c)
            g[r][c] = zoneGrid != nullptr && zoneGrid[r][c] == nodata_value ? nodata_value : 0.0f;
    return g;
}

void expokorrklasse::RegisterOwnGrids() {
    const int p = RequireFreeGridPosition();
    radiationCorrection = BasinGrid();
    RegisterGrid(p, factorFileName, radiationCorrection, nullptr, 0, "radiation_correction",
                 factorWriteCode);
    factorPosition = p;
    // The shadow grid follows at the next free position, which is p + 1 in
    // a table without gaps; a full table is reported by RegisterGrid.
    int q = FirstFreeGridPosition(gridinfo);
    if (q == 0) q = gridmaxanzahl;
    shadow = BasinGrid();
    RegisterGrid(q, shadowFileName, shadow, nullptr, 0, "Shadow", shadowWriteCode);
    shadowPosition = q;
    // The first step computes.
    stepCounter = stepInterval;
    // CorrectTemperature later tests only whether this grid exists, not the method, so the
    // decision to correct is made here once.
    if (CorrectsTemperature(correctionMethod) && airTemperature != nullptr) {
        const int t = RequireFreeGridPosition(" fuer Tkorr");
        correctedTemperature = BasinGrid();
        RegisterGrid(t, temperatureFileName, correctedTemperature, nullptr, 0, "corr_temperature",
                     temperatureWriteCode);
        correctedTemperaturePosition = t;
    }
    for (int position : {factorPosition, shadowPosition, correctedTemperaturePosition})
        RequireVegetationPeriodGrids(position);
}

void expokorrklasse::ComputeSlopeTerms() {
    // Row 0 and column 0 stay unused so that the 1-based indices apply directly. With 4 columns
    // the width is 5 and cell (2, 3) lies at 2 * 5 + 3 = 13. AccumulateCells must index with the
    // same width.
    const std::size_t width = static_cast<std::size_t>(ncols) + 1;
    slopeTerms.assign((static_cast<std::size_t>(nrows) + 1) * width, SlopeTerms{});
#pragma omp parallel for schedule(runtime)
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c)
            slopeTerms[std::size_t(r) * width + std::size_t(c)] =
                SlopeTermsOf(slopeAngle[r][c], slopeAspect[r][c]);
}

float** expokorrklasse::GetRadiationCorrectionGrid() {
    // Any other nonzero switch still builds and computes the grid, but it is not handed out here.
    return flowControl == 1 ? radiationCorrection : nullptr;
}

void expokorrklasse::FillBasin(float** grid, float value) {
    ForBasinCells(*this, zoneGrid, mpiRegions, [=](int r, int c) { grid[r][c] = value; });
}

void expokorrklasse::CopyNightTemperature() {
    // A shared night grid is the air temperature itself and needs no copy.
    if (!nightTemperatureOwned || airTemperature == nullptr) return;
    float** night = nightTemperature;
    float** air = airTemperature;
    ForBasinCells(*this, zoneGrid, mpiRegions, [=](int r, int c) { night[r][c] = air[r][c]; });
}

void expokorrklasse::RunTimeStep(int64_t hour, int64_t day, int64_t month, int64_t year) {
    if (gridinfo == nullptr) return;
    // Comes before the switch is tested because the night grid has to start every step from the
    // current air temperature, even with the correction off.
    CopyNightTemperature();
    if (flowControl == 0) return;

    // With a stepInterval of 3 the counter starts at 3, so the first step computes and sets it to
    // 1. The next two steps raise it to 2 and 3 and only correct the temperature, and the fourth
    // computes again.
    if (stepCounter < stepInterval) {
        // Between the computed steps the exposition stays as it was, while
        // the air temperature it corrects is new in every step.
        ++stepCounter;
        // This path does not reach the base class's RunTimeStep, so the date is set by hand.
        currentDate = ModelDate{hour, day, month, year};
        CorrectTemperature();
        UpdateOutputGrid(correctedTemperaturePosition);
        return;
    }
    stepCounter = 1;
    // Has to precede the sub-steps: AddSubStep takes the hour from currentDate, not from an
    // argument.
    teilmodellklasse::RunTimeStep(hour, day, month, year);

    horizontalSum = 0;
    const solar::SunTimes sun =
        solar::SunriseSunset(day, month, latitude, longitude, referenceMeridian, monthDays);
    // During the sub-steps this grid holds radiation sums, not factors, so the previous factors
    // must be cleared first.
    FillBasin(radiationCorrection, 0.0f);
    const float stepEnd = static_cast<float>(hour) + hourShift + timeShift;
    const float stepHours = timeStep / 60.0f;
    // Guards the division for a count of 0. Otherwise an hourly step with 4 sub-steps gives a
    // stepHours of 1 and a subStepLength of 0.25 hours.
    if (subStepCount > 0) {
        subStepLength = stepHours / static_cast<float>(subStepCount);
        firstMidpoint = SubStepMidpoint(stepEnd, stepHours, subStepCount, 0);
    }
    for (int k = 0; k < subStepCount; ++k) AddSubStep(day, month, sun, k);

    // The temperature correction expects ratios in the factor grid, so the sums have to be
    // converted before it runs.
    FinishFactors();
    CorrectTemperature();
    UpdateOutputGrid(factorPosition);
    UpdateOutputGrid(correctedTemperaturePosition);
}

void expokorrklasse::AddSubStep(int64_t day, int64_t month, const solar::SunTimes& sun, int k) {
    const float stepEnd = static_cast<float>(currentDate.hour) + hourShift + timeShift;
    const float t = SubStepMidpoint(stepEnd, timeStep / 60.0f, subStepCount, k);
    subStepMidpoint = t;
    const float d = subStepLength;
    // DaylightOfStep takes the end of the interval and its length in minutes. A midpoint of 10.125
    // with a length of 0.25 hours gives an end of 10.25 and 15 minutes.
    const float end = t + d / 2.0f;
    const solar::DaylightShares shares = solar::DaylightOfStep(sun, end, d * 60.0f);
    sunriseHour = shares.sunriseHour;
    sunsetHour = shares.sunsetHour;
    nightBeforeSunrise = shares.nightBeforeSunrise;
    nightAfterSunset = shares.nightAfterSunset;
    nightFraction = shares.nightFraction;
    dayFraction = shares.dayFraction;
    nightStep = shares.nightStep;

    SubStepSun s = NightSun();
    double azimuth = 0;
    double elevationAngle = 0;
    if (nightStep == 0) {
        // The sun's position is taken at a time that depends on the daylight share, since part of
        // the sub-step can lie before sunrise or after sunset.
        const double time = SunlitMidpoint(t, d, dayFraction, nightBeforeSunrise);
        solar::Position(day, month, latitude, longitude, time, referenceMeridian, monthDays,
                        azimuth, elevationAngle);
        s = SunOfSubStep(d, dayFraction, azimuth, elevationAngle);
    }
    clearSkyRadiation = s.radiation;
    // Summed once per sub-step for the whole model area. It becomes the common denominator of
    // every cell's factor in FinishFactors.
    horizontalSum += HorizontalRadiation(s);

    if (UsesShadow(correctionMethod)) {
        // The grid describes one sub-step only, so the last shadows are cleared even at night.
        // Methods without shadow skip this and keep the zeros from BasinGrid, which count as
        // unshaded.
        FillBasin(shadow, 0.0f);
        if (nightStep == 0) {
            sweep = ShadowSweepOf(azimuth, elevationAngle, nrows, ncols, cellsize);
            CastShadows(sweep, elevation, zoneGrid, nodata_value, nrows, ncols, shadow);
        }
    }
    // A sub-step without radiation adds nothing to any cell.
    if (s.radiation > 0) AccumulateCells(s);
    UpdateSubStepOutputGrid(shadowPosition, k + 1, subStepCount);
}

void expokorrklasse::AccumulateCells(const SubStepSun& sun) {
    float** factor = radiationCorrection;
    float** shade = shadow;
    float** sunshine = sunshineDuration;
    const SlopeTerms* terms = slopeTerms.data();
    const std::size_t width = static_cast<std::size_t>(ncols) + 1;
    ForBasinCells(*this, zoneGrid, mpiRegions, [=, &sun](int r, int c) {
        // A shadow value of exactly 0.5 already counts as shaded in the call below.
        const bool overcast = sunshine != nullptr && sunshine[r][c] < kOvercastSunshine;
        factor[r][c] += ExposedRadiation(terms[std::size_t(r) * width + std::size_t(c)], sun,
                                         shade[r][c] >= 0.5f, overcast);
    });
}

void expokorrklasse::FinishFactors() {
    float** factor = radiationCorrection;
    const float sum = horizontalSum;
    ForBasinCells(*this, zoneGrid, mpiRegions,
                  [=](int r, int c) { factor[r][c] = ExpositionFactor(factor[r][c], sum); });
}

void expokorrklasse::CorrectTemperature() {
    if (correctedTemperature == nullptr || airTemperature == nullptr) return;
    float** corrected = correctedTemperature;
    float** air = airTemperature;
    float** factor = radiationCorrection;
    float** sunshine = sunshineDuration;
    const float nodata = nodata_value;
    const float spreading = spreadingFactor;
    // Between computed steps this and the factors still describe the last computed step, while the
    // air temperature is current.
    const bool hadSun = horizontalSum > 0;
    // Also writes the cells outside: nodata replaces the 0 that BasinGrid gave to cells of other
    // regions.
    ForRangeCells(
        *this, zoneGrid, mpiRegions,
        [=](int r, int c) {
            // Without a sunshine duration the exposition cannot be weighted:
            // the air temperature stands.
            corrected[r][c] = sunshine == nullptr
                                  ? air[r][c]
                                  : CorrectedTemperature(air[r][c], factor[r][c], spreading,
                                                         sunshine[r][c], hadSun);
        },
        [=](int r, int c) { corrected[r][c] = nodata; });
}

// Resetting the pointer and position makes a second call harmless and keeps the destructor from
// freeing the grid again. Positions of 0 and -1 mean there is no table entry to give back.
void expokorrklasse::ReleaseGrid(float**& grid, int& position) {
    if (grid != nullptr) free_matrix(grid, 1, nrows, 1, ncols);
    grid = nullptr;
    if (position > 0) FreeGrid(position);
    position = -1;
}

void expokorrklasse::FreeMemory() {
    if (nightTemperatureOwned) {
        ReleaseGrid(nightTemperature, nightTemperaturePosition);
        nightTemperatureOwned = false;
    }
    // Drops the pointer shared with the air temperature grid without freeing it.
    nightTemperature = nullptr;
    ReleaseGrid(correctedTemperature, correctedTemperaturePosition);
    ReleaseGrid(shadow, shadowPosition);
    ReleaseGrid(radiationCorrection, factorPosition);
    slopeTerms.clear();
    slopeTerms.shrink_to_fit();
    teilmodellklasse::FreeMemory();
}
