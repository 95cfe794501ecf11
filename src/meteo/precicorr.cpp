/*
 * Multiplies precipitation by a factor linear in wind speed, with one line for rain and one for
 * snow, chosen by temperature. The constructor reads the parameters and decides where
 * precipitation, temperature and wind come from: a meteorological variable, a plain grid or
 * nowhere. Two routes then share CorrectionFactor. CorrectStationData changes the station values
 * and elevation bands of the precipitation variable, so it must run before that variable is
 * interpolated, while CorrectGrid changes the finished grid cell by cell. Both multiply in place,
 * so running both for one step, or one of them twice, would apply the factor twice.
 */
#include "meteo/precicorr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

#include "framework/cfile.h"
#include "framework/errorcode.h"
#include "meteo/meteoint.h"
#include "meteo/metfiles.h"

// ---------------------------------------------------------------------------
// Cell arithmetic
// ---------------------------------------------------------------------------

double CorrectionFactor(const PrecipitationCorrection& p, double temperature, double wind) {
    // A temperature exactly at the limit counts as snow. With limit 0.5, rain slope 0.01 and rain
    // constant 1.02, a temperature of 4 and a wind of 3 give 1.05.
    if (temperature > p.limitTemperature) return p.rainSlope * wind + p.rainConstant;
    return p.snowSlope * wind + p.snowConstant;
}

double CorrectedStationValue(const PrecipitationCorrection& p, double value, double validFrom,
                             double temperature, double wind) {
    // The negated comparison also sends a value that is no number down this path, so missing
    // markers come back unscaled.
    if (!(value >= validFrom)) return value;
    return value * CorrectionFactor(p, temperature, wind);
}

// Tells two kinds of absence apart. An input missing as a whole is replaced by a default and the
// cell is still corrected; an input that exists but has no valid value in this cell leaves the
// precipitation as it is.
float CorrectedGridCell(const PrecipitationCorrection& p, const GridCellValidity& v,
                        float precipitation, float temperature, float wind) {
    if (!(precipitation >= v.precipitationFrom)) return precipitation;
    if (!v.temperatureMissing && !(temperature >= v.temperatureFrom)) return precipitation;
    if (!v.windMissing && !(wind >= v.windFrom)) return precipitation;
    // One degree above the limit passes the strict comparison in CorrectionFactor, so the rain
    // line is used; a wind of 0 then reduces the factor to its constant.
    const double t = v.temperatureMissing ? p.limitTemperature + 1.0 : temperature;
    const double u = v.windMissing ? 0.0 : wind;
    return static_cast<float>(precipitation * CorrectionFactor(p, t, u));
}

namespace {

// Least-squares line through 11 samples of the corrected band between z0
// and z1; false (band kept) when the range holds no two elevations.
bool RefitBand(double z0, double z1, float& a, float& b,
               const std::function<double(double)>& factorAt) {
    // Written so that bounds that are no numbers are refused as well.
    if (!(z1 > z0)) return false;
    constexpr int n = 11;
    double sz = 0, sg = 0, szz = 0, sgz = 0;
    for (int k = 0; k < n; ++k) {
        // The last sample takes z1 itself, so rounding cannot move the end of the range. From 0 to
        // 1000 the samples lie at 0, 100, ... 1000.
        const double z = k == n - 1 ? z1 : z0 + (z1 - z0) * k / (n - 1);
        // Reads a and b while both still hold the uncorrected band; they are references into the
        // caller's bands and may only be overwritten after the loop.
        const double g = (static_cast<double>(b) * z + a) * factorAt(z);
        sz += z;
        sg += g;
        szz += z * z;
        sgz += g * z;
    }
    // For the samples 0, 100, ... 1000 this is 11 * 3850000 - 5500 * 5500 = 12100000. It
    // approaches 0 when the elevations nearly coincide, and the slope would then be meaningless.
    const double denominator = n * szz - sz * sz;
    if (!(denominator > 0)) return false;
    const float slope = static_cast<float>((n * sgz - sz * sg) / denominator);
    b = slope;
    // Uses the slope already rounded to float, so the intercept fits the slope that is stored. A
    // constant factor of 1.1 turns a = 1, b = 0.002 into a = 1.1, b = 0.0022.
    a = static_cast<float>((sg - static_cast<double>(slope) * sz) / n);
    return true;
}

}  // namespace

// Works in two passes: first the outer bands are refitted, then band 2 or the boundary h2 is
// adjusted so that the corrected lines meet. An h1 of 0 or less means that band 1 is not in use
// and band 2 starts at elevation 0. The second pass needs the results of the first.
void RefitElevationBands(ElevationBands& s, float maxElevation, float validFrom,
                         const std::function<double(double)>& factorAt) {
    if (!(s.a[1] >= validFrom)) return;  // no regression this step
    auto valid = [&](int k) { return s.a[k] >= validFrom && s.b[k] >= validFrom; };
    // Local copies keep the old boundaries in use throughout, although s.h2 may be replaced at the
    // end.
    const double h1 = s.h1;
    const double h2 = s.h2;
    // Every band the elevations of the model reach is corrected, whatever
    // its gradient: a constant band (one station) needs it as much.
    if (h1 > 0) {
        if (valid(1)) RefitBand(0, h1, s.a[1], s.b[1], factorAt);
    } else if (h2 > 0 && valid(2)) {
        RefitBand(0, h2, s.a[2], s.b[2], factorAt);
    }
    if (maxElevation > h2 && valid(3)) RefitBand(h2, maxElevation, s.a[3], s.b[3], factorAt);

    if (h1 > 0) {
        if (valid(1) && valid(3) && h2 != h1) {
            // Band 2 becomes the line from band 1 at h1 to band 3 at h2.
            const double at1 = h1 * s.b[1] + s.a[1];
            const double at2 = h2 * s.b[3] + s.a[3];
            // With a1 = 4, b1 = 0.004, h1 = 500, the lower end is 6; with a3 = 6.5, b3 = 0.001, h2
            // = 1500, the upper end is 8. Band 2 gets b = 0.002 and then a = 5, which gives 6 and
            // 8 at the two boundaries.
            s.b[2] = static_cast<float>((at2 - at1) / (h2 - h1));
            // Needs the new s.b[2] from the line before; it solves a2 + b2 * h1 = a1 + b1 * h1 for
            // a2.
            s.a[2] = static_cast<float>((static_cast<double>(s.b[1]) - s.b[2]) * h1 + s.a[1]);
        } else if (valid(1) && h2 == h1) {
            // An empty band 2 holds only the point h1, which band 1 reaches.
            s.a[2] = s.a[1];
            s.b[2] = s.b[1];
        } else if (valid(2)) {
            // Without both neighbours band 2 is corrected by itself.
            RefitBand(h1, h2, s.a[2], s.b[2], factorAt);
        }
    } else if (valid(2) && valid(3) && std::fabs(s.b[3] - s.b[2]) > 0.0001) {
        // Moves the boundary to where both corrected lines give the same value. For a2 = 2, b2 =
        // 0.004, a3 = 5, b3 = 0.001 that is -3 / -0.003 = 1000. Nearly parallel lines are excluded
        // above, as their crossing would lie far away or nowhere, and h2 then stays.
        s.h2 = static_cast<float>((static_cast<double>(s.a[2]) - s.a[3]) /
                                  (static_cast<double>(s.b[3]) - s.b[2]));
    }
}

// ---------------------------------------------------------------------------
// The correction object
// ---------------------------------------------------------------------------

precicorrclass::precicorrclass(int& status, std::ostream& stream, meteointerpol** variables,
                               const std::vector<std::string>& meteoNames, const ModelSettings& s,
                               GridTableEntry* table)
    : modelobject(stream, s.controlFile, s.writeAsciiGrids, s.initialStateDirectory,
                  s.defaultOutputDirectory),
      meteoInterpol(variables),
      meteoCount(s.meteoCount) {
    status = 0;
    do_it = 1;
    try {
        SetObjectName("precipitation_correction");
        gridinfo = table;
        xllcorner = s.xllcorner;
        yllcorner = s.yllcorner;
        cellsize = s.cellsize;
        nodata_value = s.nodata_value;
        ncols = s.ncols;
        nrows = s.nrows;
        rowRanges = s.rowRanges;
        regionCount = s.regionCount;
        landuseTable = s.landuseTable;
        multilayerTable = s.multilayerTable;
        zoneGrid = gridinfo != nullptr ? gridinfo[1].data : nullptr;
        Construct(meteoNames);
    } catch (const ErrorCode& e) {
        // Failures leave the constructor as a status code, not as an exception, so the caller has
        // to test status before using the object.
        status = e.code;
    } catch (...) {
        status = 103;
    }
    // Reached after success and failure alike; an exception may have left Construct before
    // CloseControlFile.
    controlStream.Reset();
}

int precicorrclass::VariableIndex(const std::vector<std::string>& meteoNames,
                                  const std::string& name) const {
    // Positions count from 1, which leaves 0 free to mean "not found". A name whose variable
    // pointer is null is treated as not found too.
    for (int i = 1; i <= meteoCount && i < static_cast<int>(meteoNames.size()); ++i)
        if (meteoNames[static_cast<std::size_t>(i)] == name && meteoInterpol != nullptr &&
            meteoInterpol[i] != nullptr)
            return i;
    return 0;
}

void precicorrclass::Construct(const std::vector<std::string>& meteoNames) {
    OpenControlFile();
    FindSection("[precipitation_correction]", 1);
    std::string rest;
    ReadValue(controlStream, "%d", &do_it, "do_it fuer ", rest);
    ReadValue(controlStream, "%lf", &Grenztemperatur, "Grenztemperatur fuer ", rest);
    ReadValue(controlStream, "%lf", &KonstanteRegen, "Konstante Regen fuer ", rest);
    ReadValue(controlStream, "%lf", &AnstiegRegen, "Anstieg Regen fuer ", rest);
    ReadValue(controlStream, "%lf", &KonstanteSchnee, "Konstante Schnee fuer ", rest);
    ReadValue(controlStream, "%lf", &AnstiegSchnee, "Anstieg Schnee fuer ", rest);
    CloseControlFile();
    // Switched off: no input is looked up, and both correction methods return at once because they
    // test do_it first.
    if (do_it == 0) return;

    precipitationIndex = VariableIndex(meteoNames, "precipitation");
    if (precipitationIndex == 0) {
        // Without a precipitation variable there are no station values to change, so only the grid
        // route remains.
        gridInputs = 1;
        if (FindGrid("precipitation") == 0) {
            // A precipitation that is found nowhere turns the correction off and is logged, but is
            // not raised as an error.
            do_it = 0;
            CFile log = CFile::Open("modell.log", "a");
            if (!log) {
                msg() << "error opening log-file modell.log";
                RaiseError(61);
            }
            std::fprintf(log,
                         "Es erfolgt keine Niederschlagskorrektur, da [Niederschlag] in %s nicht "
                         "gefunden wurde!\n\n",
                         controlFile.c_str());
            return;
        }
    }
    precipitationGrid = gridinfo[RequireGrid("precipitation")].data;

    // Settles one input in three ways: a variable gives a positive index and its grid; a grid
    // without a variable gives index -1 and sets gridInputs; neither gives index -1 and the
    // missing flag. A missing input does not set gridInputs, so station data can still be
    // corrected with the defaults.
    auto input = [&](const std::string& name, int& index, float**& grid, int& missing) {
        index = VariableIndex(meteoNames, name);
        if (index != 0) {
            grid = gridinfo[RequireGrid(name)].data;
        } else if (FindGrid(name) != 0) {
            grid = gridinfo[RequireGrid(name)].data;
            index = -1;
            gridInputs = 1;
        } else {
            index = -1;
            missing = 1;
        }
    };
    input("temperature", temperatureIndex, temperatureGrid, temperatureMissing);
    input("wind_speed", windIndex, windGrid, windMissing);
    if (gridInputs == 1) return;

    // The index is positive here, since an index of 0 has set gridInputs and returned above.
    const meteointerpol& p = *meteoInterpol[precipitationIndex];
    precipitationMethod = p.method;
    // Methods without station values still get one slot, which takes the temperature and wind
    // sampled for the elevation bands.
    correctionStations = UsesRegressionAlone(precipitationMethod) ? 1 : p.stationCount[0];
    try {
        stationTemperature.assign(static_cast<std::size_t>(std::max(correctionStations, 0)) + 1, 0);
        stationWind.assign(static_cast<std::size_t>(std::max(correctionStations, 0)) + 1, 0);
    } catch (const std::bad_alloc&) {
        memory_error(1);
    }
}

PrecipitationCorrection precicorrclass::Parameters() const {
    // The values are matched by position, constant before slope for rain and then for snow;
    // reordering the structure's fields would silently swap them.
    return PrecipitationCorrection{Grenztemperatur, KonstanteRegen, AnstiegRegen, KonstanteSchnee,
                                   AnstiegSchnee};
}

float precicorrclass::ValidFrom(int variableIndex) const {
    // The lower bound itself is valid here: with magnitude 9999, -9999 passes and the marker
    // -10000 does not.
    if (variableIndex > 0) return -meteoInterpol[variableIndex]->nodataValue;
    // A grid of no variable: valid above the model's nodata value.
    return std::nextafter(nodata_value, std::numeric_limits<float>::infinity());
}

// Sets the upper end of band 3 for the refit, so it has to be called before CorrectStationData
// when a regression is in use.
void precicorrclass::SetMaxElevation(float elevation) { maxElevation = elevation; }

void precicorrclass::CorrectStationData() {
    if (do_it == 0 || gridInputs == 1 || precipitationIndex <= 0) return;
    meteointerpol& prec = *meteoInterpol[precipitationIndex];
    meteointerpol* temp =
        temperatureMissing == 0 && temperatureIndex > 0 ? meteoInterpol[temperatureIndex] : nullptr;
    meteointerpol* wind = windMissing == 0 && windIndex > 0 ? meteoInterpol[windIndex] : nullptr;
    // One scratch array for the point values of both variables.
    std::size_t workSize = 1;
    // Covers both station files of each variable, plus the unused position 0. Sized too small, the
    // array would not hold one value per station.
    for (const meteointerpol* v : {temp, wind})
        if (v != nullptr)
            for (int j = 0; j < 2; ++j)
                workSize = std::max(workSize,
                                    static_cast<std::size_t>(std::max(v->stationCount[j], 0)) + 1);
    // Shared by temperatureAt and windAt, so these must not run in parallel with each other or
    // themselves.
    std::vector<double> work(workSize, 0.0);
    // A temperature that cannot be had counts as rain, a wind speed as calm.
    const double rainTemperature = Grenztemperatur + 1.0;
    auto temperatureAt = [&](float x, float y, float z) -> double {
        if (temp == nullptr) return rainTemperature;
        const float t = temp->InterpolateAtPoint(work.data(), x, y, z);
        // Results below the valid range are missing values and must not reach the comparison with
        // the limit, where the large negative marker would count as snow.
        return t < -temp->nodataValue ? rainTemperature : t;
    };
    auto windAt = [&](float x, float y, float z) -> double {
        if (wind == nullptr) return 0.0;
        const float u = wind->InterpolateAtPoint(work.data(), x, y, z);
        return u < -wind->nodataValue ? 0.0 : u;
    };
    const PrecipitationCorrection p = Parameters();
    const InterpolationMethod method = precipitationMethod;

    if (!UsesRegressionAlone(method) && correctionStations > 0) {
        std::vector<double>& values = prec.stationValue[0];
        // Takes the smallest of all the array sizes. They are cast to int before the 1 is
        // subtracted, so an empty array gives -1 and the loop does not run.
        const int n =
            std::min({correctionStations, prec.stationCount[0], static_cast<int>(values.size()) - 1,
                      static_cast<int>(prec.stationX[0].size()) - 1,
                      static_cast<int>(prec.stationY[0].size()) - 1,
                      static_cast<int>(prec.stationAltitude[0].size()) - 1,
                      static_cast<int>(stationTemperature.size()) - 1});
        const double validFrom = -static_cast<double>(prec.nodataValue);
        for (int i = 1; i <= n; ++i) {
            const float x = static_cast<float>(prec.stationX[0][std::size_t(i)]);
            const float y = static_cast<float>(prec.stationY[0][std::size_t(i)]);
            const float z = static_cast<float>(prec.stationAltitude[0][std::size_t(i)]);
            stationTemperature[std::size_t(i)] = temperatureAt(x, y, z);
            stationWind[std::size_t(i)] = windAt(x, y, z);
            values[std::size_t(i)] = CorrectedStationValue(p, values[std::size_t(i)], validFrom,
                                                           stationTemperature[std::size_t(i)],
                                                           stationWind[std::size_t(i)]);
        }
        // The values differ now where they were equal: a flag left from the
        // record would give the whole grid the first station's value.
        prec.allEqual[0] = AllValidEqual(values.data(), prec.stationCount[0], prec.nodataValue);
    }

    // Not an alternative to the branch above: methods that combine stations with a regression pass
    // through both.
    if (UsesRegressionSet(method)) {
        ElevationBands bands;
        prec.GetRegressionParameters(1, &bands.h1, &bands.h2, bands.a, bands.b);
        // The samples are taken at the centre of the model grid.
        const float xc =
            static_cast<float>(xllcorner + ncols * static_cast<double>(cellsize) * 0.5);
        const float yc =
            static_cast<float>(yllcorner + nrows * static_cast<double>(cellsize) * 0.5);
        // Calls the function 11 times for each band it refits, at differing elevations but one
        // fixed point, so the horizontal variation of temperature and wind does not enter the
        // bands.
        RefitElevationBands(bands, maxElevation, -prec.nodataValue, [&](double z) {
            const float zf = static_cast<float>(z);
            const double t = temperatureAt(xc, yc, zf);
            const double u = windAt(xc, yc, zf);
            // Position 0 is unused, so a size of 1 means that there is no slot to record the
            // sample in.
            if (stationTemperature.size() > 1) {
                stationTemperature[1] = t;
                stationWind[1] = u;
            }
            return CorrectionFactor(p, t, u);
        });
        std::copy(bands.a, bands.a + 4, bandA);
        std::copy(bands.b, bands.b + 4, bandB);
        bandH1 = bands.h1;
        bandH2 = bands.h2;
        // Only h2 is handed back besides the bands, because the refit never changes h1.
        prec.SetRegressionParameters(1, bandA, bandB, bandH2);
    }
}

void precicorrclass::CorrectGrid() {
    if (do_it == 0 || precipitationGrid == nullptr || zoneGrid == nullptr || rowRanges == nullptr)
        return;
    const PrecipitationCorrection p = Parameters();
    GridCellValidity v;
    v.precipitationFrom = ValidFrom(precipitationIndex);
    // A null grid is treated like a missing input, which keeps the loop below from reading through
    // it.
    v.temperatureMissing = temperatureMissing != 0 || temperatureGrid == nullptr;
    v.windMissing = windMissing != 0 || windGrid == nullptr;
    if (!v.temperatureMissing) v.temperatureFrom = ValidFrom(temperatureIndex);
    if (!v.windMissing) v.windFrom = ValidFrom(windIndex);
    float** prec = precipitationGrid;
    float** temp = temperatureGrid;
    float** wind = windGrid;
    float** zones = zoneGrid;
    const float nodata = nodata_value;
#pragma omp parallel for schedule(runtime)
    // Rows can be shared among threads because each iteration writes only to its own row of the
    // precipitation grid.
    for (int r = 1; r <= nrows; ++r) {
        const RowRange range = GridRowRange(*this, r);
        for (int c = range.first; c <= range.last; ++c) {
            if (zones[r][c] == nodata) continue;
            // The 0 is a mere filler that avoids reading an absent grid; CorrectedGridCell sees
            // the missing flag and puts its own default in its place.
            const float t = v.temperatureMissing ? 0.0f : temp[r][c];
            const float u = v.windMissing ? 0.0f : wind[r][c];
            prec[r][c] = CorrectedGridCell(p, v, prec[r][c], t, u);
        }
    }
}

void precicorrclass::FreeMemory() {
    if (do_it > 0) {
        stationTemperature.clear();
        // clear() alone would keep the capacity; this asks for the memory to be given back.
        stationTemperature.shrink_to_fit();
        stationWind.clear();
        stationWind.shrink_to_fit();
    }
    modelobject::FreeMemory();
}
