/*
 * Computes sun position and daylight for a time step and gives submodels their common base of
 * settings, control file section, tracer outputs and zone statistics. The constructor copies the
 * settings, reads the module's section and, if that fails, keeps the code in headerStatus and
 * switches the module off. RunTimeStep then records the date from which DaylightFraction derives
 * the night share of the step. InitTracers builds a statistics table and two grids per tracer, all
 * owned by tracerOutputs. FreeTracers has to run before destruction if rows still buffered are to
 * be written, since the destructor only gives back memory.
 */
#include "framework/teilmod.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "framework/tracerrecord.h"

namespace solar {

// Adds the lengths of the months before the given one to the day: 1 March with months of 31 and 28
// days gives 60. The cap at 12 keeps the index inside monthDays for a month above 13, and a month
// of 1 or less adds nothing.
int64_t DayOfYear(int64_t day, int64_t month, const int monthDays[13]) {
    int64_t d = day;
    const int64_t last = std::min<int64_t>(month - 1, 12);
    for (int64_t m = 1; m <= last; ++m) d += monthDays[m];
    return d;
}

// Gives degrees, which the callers in this namespace convert to radians. The cosine has a period
// of 365 days and its lowest value at day 355, where d + 10 is 365 and the result is -23.4.
double Declination(int64_t day, int64_t month, const int monthDays[13]) {
    const double d = static_cast<double>(DayOfYear(day, month, monthDays));
    return -23.4 * std::cos((d + 10.0) / 58.09155423);
}

// Interpolates linearly between the table entries of this month and the next and divides by 60 to
// get hours. Day 1 gives the month's own entry; day 16 of a 31-day month weights the two by 16/31
// and 15/31. December reads entry 13, so the table must reach that far.
double EquationOfTime(int64_t day, int64_t month, const int monthDays[13]) {
    if (month < 1 || month > 12) return 0.0;
    const double D = monthDays[month];
    const double t = static_cast<double>(day);
    return (D - t + 1.0) / D * kEquationOfTimeTable[month] / 60.0 +
           (t - 1.0) / D * kEquationOfTimeTable[month + 1] / 60.0;
}

// Finds sunrise in local solar time, mirrors it at noon for sunset and then moves both to the
// clock of the reference meridian. The results are not wrapped into 0 to 24, so a large longitude
// difference can give negative hours or hours above 24; DaylightOfStep does the wrapping.
SunTimes SunriseSunset(int64_t day, int64_t month, double latitude, double longitude,
                       double referenceMeridian, const int monthDays[13]) {
    const double e = EquationOfTime(day, month, monthDays);
    const double delta = Declination(day, month, monthDays) * kPi9 / 180.0;
    const double phi = std::fmod(latitude, 360.0) * kPi9 / 180.0;
    const double lambda = std::fmod(longitude, 360.0);
    // The product of the tangents of latitude and declination. Beyond 1 or -1 the sun does not
    // cross the horizon that day and acos would have no value, hence the two polar cases below.
    const double x = std::sin(phi) / std::cos(phi) * (std::sin(delta) / std::cos(delta));
    SunTimes sun;
    double h;  // hour of sunrise in local solar time
    if (x > 1.0) {
        sun.state = SunState::kPolarDay;
        h = 0.0;
    } else if (x < -1.0) {
        sun.state = SunState::kPolarNight;
        // Sunrise and sunset both fall on solar noon, which makes a day of length zero; the polar
        // day above gets 0 and 24 in the same way.
        h = 12.0;
    } else {
        // With x = 0, at the equator or at zero declination, sunrise is at 6. With x = 0.5 the arc
        // cosine is a third of pi, so the sun rises at 4 and sets at 20.
        h = x == 0.0 ? 6.0 : 12.0 / kPi9 * std::acos(x);
    }
    // The sun needs one hour for 15 degrees: a place 15 degrees below the reference meridian sees
    // each event one clock hour later.
    const double shift = (referenceMeridian - lambda) / 15.0;
    sun.sunrise = shift + h - e;
    sun.sunset = shift + (24.0 - h) - e;
    return sun;
}

namespace {
// Rounding can carry a cosine just beyond [-1, 1], where acos has no value.
inline double ClampCosine(double s) { return std::max(-1.0, std::min(1.0, s)); }
}  // namespace

// Returns both angles in radians, unlike Elevation, which returns degrees. The clock hour is first
// turned into solar time, the reverse of the shift in SunriseSunset.
void Position(int64_t day, int64_t month, double latitude, double longitude, double hour,
              double referenceMeridian, const int monthDays[13], double& azimuth,
              double& elevation) {
    const double phi = std::fmod(latitude, 360.0) * kPi9 / 180.0;
    const double lambda = std::fmod(longitude, 360.0);
    const double e = EquationOfTime(day, month, monthDays);
    const double delta = Declination(day, month, monthDays) * kPi9 / 180.0;
    // Adding 24 before fmod keeps the solar time from going negative shortly after midnight: an
    // hour of 0.5 with a shift of -1 becomes 23.5. The afternoon test below relies on a value in 0
    // to 24.
    const double t = std::fmod(hour + (lambda - referenceMeridian) / 15.0 + e + 24.0, 24.0);
    const double cosHour = std::cos((12.0 - t) / 12.0 * kPi9);
    const double s =
        ClampCosine(std::sin(phi) * std::sin(delta) + std::cos(phi) * std::cos(delta) * cosHour);
    elevation = kPi9 / 2.0 - std::acos(s);
    const double c = (std::sin(delta) * std::cos(phi) - cosHour * std::sin(phi) * std::cos(delta)) /
                     std::sqrt(1.0 - s * s);
    // With the sun in the zenith s is 1 and the division by zero gives no usable cosine; the
    // comparisons then fail and the azimuth becomes kPi11 instead of NaN.
    azimuth = (c > -1.0 && c < 1.0) ? std::acos(c) : kPi11;
    // The arc cosine covers only half the circle, so it cannot tell morning from afternoon; after
    // solar noon the angle is mirrored.
    if (t > 12.0) azimuth = kTwoPi11 - azimuth;
}

double Elevation(int64_t day, int64_t month, double latitude, double longitude, double hour,
                 double referenceMeridian, const int monthDays[13]) {
    const double e = EquationOfTime(day, month, monthDays);
    const double delta = Declination(day, month, monthDays) * kPi9 / 180.0;
    const double phi = latitude * kPi9 / 180.0;
    // Needs no wrapping into 0 to 24, because t is used only inside a cosine with a period of 24
    // hours.
    const double t = hour + (longitude - referenceMeridian) / 15.0 + e;
    const double s =
        ClampCosine(std::sin(phi) * std::sin(delta) +
                    std::cos(phi) * std::cos(delta) * std::cos((12.0 - t) * 15.0 / 180.0 * kPi9));
    const double w = 180.0 * std::acos(s) / kPi9;
    return s >= 0 ? 90.0 - w : w - 90.0;
}

// Measures how much of the step from a to b lies before sunrise and after sunset, in hours, and
// derives the day and night shares. stepEnd is in hours and timeStep in minutes. A daily step
// ending at 24 with sunrise 6 and sunset 18 has 6 + 6 night hours and a night fraction of 0.5.
DaylightShares DaylightOfStep(const SunTimes& sun, float stepEnd, float timeStep) {
    DaylightShares r;
    const float b = stepEnd;
    const float a = timeStep > 1440 ? b - 24.0f : b - timeStep / 60.0f;
    const float stepHours = timeStep > 1440 ? 24.0f : timeStep / 60.0f;
    if (sun.state == SunState::kPolarDay) {
        r.sunriseHour = 0.0;
        r.sunsetHour = 24.0;
        r.dayFraction = 1.0f;
        return r;
    }
    if (sun.state == SunState::kPolarNight) {
        r.sunriseHour = r.sunsetHour = std::fmod(24.0 + sun.sunrise, 24.0);
        r.nightAfterSunset = stepHours;
        r.nightFraction = 1.0f;
        r.nightStep = 1;
        return r;
    }
    // SunriseSunset may give hours outside the day. Wrapping makes them comparable with the step,
    // but can put the sunset before the sunrise, which the second branch below handles.
    const double S = std::fmod(24.0 + sun.sunrise, 24.0);
    const double E = std::fmod(24.0 + sun.sunset, 24.0);
    r.sunriseHour = S;
    r.sunsetHour = E;
    // Counts only when the sunrise falls inside the step; a step that lies wholly in the night
    // gets its hours through nightAfterSunset.
    r.nightBeforeSunrise = (a <= S && S < b) ? static_cast<float>(S - a) : 0.0f;
    if (E > S) {
        if (S < b && b < E)
            r.nightAfterSunset = 0.0f;
        else if (a < E && E < b)
            r.nightAfterSunset = static_cast<float>(b - E);
        else
            r.nightAfterSunset = timeStep / 60.0f;
    } else {
        // The wrapped sunset comes first, so the night runs from E to S. With E = 2 and S = 10, a
        // step from 1 to 3 has one night hour after sunset, and a step from 4 to 5 is all night.
        if (E > b)
            r.nightAfterSunset = 0.0f;
        else if (E > a)
            r.nightAfterSunset = static_cast<float>(b - E);
        else if (S > b)
            r.nightAfterSunset = timeStep / 60.0f;
        else
            r.nightAfterSunset = 0.0f;
    }
    r.nightFraction = (r.nightBeforeSunrise + r.nightAfterSunset) / stepHours;
    // When sunset precedes sunrise within one step, the two night parts overlap and together count
    // the whole step once too often. For S = 10, E = 2 and a daily step they are 10 and 22 hours,
    // 32/24 in all; taking off 1 leaves 8/24, the night from 2 to 10.
    if (r.nightFraction > 1.0f) r.nightFraction -= 1.0f;
    // A remainder of less than 5 percent daylight is dropped, so that such a step counts as pure
    // night with a day fraction of exactly 0.
    if (r.nightFraction > 0.95f) {
        r.nightFraction = 1.0f;
        r.dayFraction = 0.0f;
        r.nightStep = 1;
    } else {
        r.dayFraction = 1.0f - r.nightFraction;
        r.nightStep = r.dayFraction < 0.05f ? 1 : 0;
    }
    return r;
}

}  // namespace solar

namespace {

// Joins the path, the first three characters of the tracer name, the first five of the object name
// and three of the extension: path "out/", "chloride", "unsatzon" and "stat" give
// "out/chlunsat.sta". The path must bring its own separator; shorter names are not padded.
std::string TracerFileName(const TracerRecord& t, const std::string& objectName,
                           const std::string& extension) {
    char buffer[1300];
    std::snprintf(buffer, sizeof buffer, "%s%.3s%.5s.%.3s", t.path.c_str(), t.name.c_str(),
                  objectName.c_str(), extension.c_str());
    return buffer;
}

}  // namespace

teilmodellklasse::teilmodellklasse(std::ostream& stream, const SubmodelSettings& s)
    : modelobject(stream, s.controlFile, s.writeAsciiGrids, s.initialStateDirectory,
                  s.defaultOutputDirectory),
      moduleName(s.moduleName),
      statisticDescriptors(s.statisticDescriptors),
      statisticDescriptorCount(s.statisticDescriptorCount),
      stateFiles(s.stateFiles) {
    // Without a zone set the object stays switched off, unnamed and reads
    // nothing.
    if (s.zoneIndex == nullptr) return;
    // Exceptions from here on become a status instead of leaving the constructor, so the owner has
    // to look at headerStatus after construction.
    try {
        outputInterval = s.outputInterval;
        min_to_int_end = s.min_to_int_end;
        if (s.outputList != nullptr) outputList = *s.outputList;
        // Position 0 holds the count and the codes start at 1, so the list needs at least one
        // element even when no codes are given.
        if (outputList.empty()) outputList.push_back(0);
        // Never more codes than the list holds.
        outputListCount =
            std::max(0, std::min(s.outputListCount, static_cast<int>(outputList.size()) - 1));
        // Stores the limited count, not the requested one: a list of three elements with a
        // requested count of 4 gets 2 here.
        outputList[0] = outputListCount;
        gridinfo = s.gridinfo;
        zoneGrid = gridinfo != nullptr ? gridinfo[1].data : nullptr;
        zoneIndex = s.zoneIndex;
        zoneTable = s.zoneTable;
        rowRanges = s.rowRanges;
        zoneCount = s.zoneCount;
        maxZoneCode = s.maxZoneCode;
        regionIndex = s.regionIndex;
        regionCount = s.regionCount;
        maxRegionCode = s.maxRegionCode;
        ncols = s.ncols;
        nrows = s.nrows;
        xllcorner = s.xllcorner;
        yllcorner = s.yllcorner;
        cellsize = s.cellsize;
        nodata_value = s.nodata_value;
        SetEndDate(s.date.year, s.date.month, s.date.day, s.date.hour);
        timeShift = s.timeShift;
        landuseTable = s.landuseTable;
        soilTable = s.soilTable;
        multilayerTable = s.multilayerTable;
        // Comes after gridinfo is set, which the line itself indexes. Where relCellArea is null,
        // the statistics tables weight each cell with 1.
        if (FindGrid("RelCellArea") != 0) relCellArea = gridinfo[RequireGrid("RelCellArea")].data;
        latitude = s.latitude;
        longitude = s.longitude;
        referenceMeridian = s.referenceMeridian;
        // Must precede ReadSectionHeader, which builds the section name from objectName.
        SetObjectName(s.moduleName);
        msg() << "initializing module " << objectName << "\n";
        ReadSectionHeader();
    } catch (const ErrorCode& e) {
        headerStatus = e.code;
    } catch (...) {
        headerStatus = 103;
    }
    if (headerStatus != 0) {
        // A module whose header could not be read counts as switched off.
        flowControl = 0;
        controlStream.Reset();
    }
}

// A tracer output owns its grids and its table through raw pointers. FreeTracers empties the list,
// so after it the loop finds nothing to release twice.
teilmodellklasse::~teilmodellklasse() {
    // Outputs not released through FreeTracers (a run that failed): give
    // back the memory without writing anything.
    for (TracerOutput& o : tracerOutputs) {
        if (o.concGrid != nullptr) free_matrix(o.concGrid, 1, nrows, 1, ncols);
        if (o.fluxGrid != nullptr) free_matrix(o.fluxGrid, 1, nrows, 1, ncols);
        delete o.statistic;
    }
}

// Reads the flow control parameter and the time step, in this order, from the section named after
// the object, then checks them and derives hourShift and stepsPerDay. For a module that is
// switched on the stream stays open behind these two values, so that reading can go on from there.
void teilmodellklasse::ReadSectionHeader() {
    std::ostream& out = msg();
    controlStream = CFile::Open(controlFile, "r");
    if (!controlStream) {
        out << "error opening " << controlFile << "\n";
        RaiseError(28);
    }
    workName2 = "[" + objectName + "]";
    FindSection(workName2, 1);
    std::string line;
    ReadValue(controlStream, "%d", &flowControl, "flow control parameter for ", line);
    ReadValue(controlStream, "%f", &timeStep, "time interval for ", line);
    // Written as a negation so that NaN is refused as well as zero and negative steps.
    if (flowControl != 0 && !(timeStep > 0)) {
        out << "\n-------- error --------\n\nthe time step " << static_cast<double>(timeStep)
            << " minutes as given in the section for the module " << objectName
            << " \nmust be greater than 0 minutes for a module that is switched on\n\n"
               "-------- error --------\n";
        RaiseError(17);
    }
    // Turns minutes into the hours between the date entry and the end of the step;
    // DaylightFraction and PrintProgressLine add it to the hour.
    hourShift = min_to_int_end / 60.0f;
    // The small tolerance absorbs float rounding when shift and step are equal. A shift of 1440
    // minutes is 24 hours and passes with a daily step, but not with a step of 60 minutes.
    if (static_cast<double>(hourShift) > static_cast<double>(timeStep) / 60.0 + 0.00001) {
        out << "\n-------- error --------\n\nthe time step " << static_cast<double>(timeStep)
            << " minutes as given in the section for the module " << objectName
            << " \nis shorter than the parameter min_to_int_end with "
            << static_cast<double>(min_to_int_end)
            << " minutes\nfrom the [program_output]-section which gives the shift from \nthe "
               "hour entry of meteo-data to the time step end\nthis parameter (the 4-th in the "
               "section [program_output])\nshould be set to 0 if the hour markes the end of the "
               "time step\ne.g. like in "
            << '"' << "1984 01 01 24" << '"'
            << " for daily time steps -> parameter set to 0\nand it should set to the variable "
               "$time, if the hour marks the time step start\ne.g. like in "
            << '"' << "1984 01 01 00" << '"'
            << " for daily time steps -> parameter set to 1440 or $time\n\n-------- error "
               "--------\n";
        RaiseError(63);
    }
    // A switched-off module may give no usable step; it is never divided by.
    stepsPerDay = timeStep > 0 ? 1440.0f / timeStep : 0.0f;
    if (flowControl == 0 && !controlStream.Close()) {
        out << "error closing " << controlFile << "\n";
        RaiseError(11);
    }
}

int teilmodellklasse::GetFlowControl() { return flowControl; }

int teilmodellklasse::GetTimeStepMinutes() { return static_cast<int>(timeStep); }

// Prints only in state 1 and moves on to 2; a call in another state sets 0. After one report the
// method therefore stays silent until the state is set to 1 again.
void teilmodellklasse::ReportFpe(int i1, int i2, int i3, int i4, double a1, double a2, double a3,
                                 double a4, double a5) {
    if (fpeReportState == 1) {
        msg() << "fpe in i1: " << i1 << ", i2: " << i2 << ", i3: " << i3 << ", i4: " << i4
              << "\na1: " << a1 << " a2: " << a2 << " a3: " << a3 << " a4: " << a4 << " a5: " << a5
              << " \n";
        fpeReportState = 2;
    } else {
        fpeReportState = 0;
    }
}

double teilmodellklasse::SolarDeclination(int64_t day, int64_t month) const {
    return solar::Declination(day, month, monthDays);
}

double teilmodellklasse::EquationOfTime(int64_t day, int64_t month) const {
    return solar::EquationOfTime(day, month, monthDays);
}

double teilmodellklasse::SolarElevation(int64_t day, int64_t month, double lat, double lon,
                                        double hour) const {
    return solar::Elevation(day, month, lat, lon, hour, referenceMeridian, monthDays);
}

void teilmodellklasse::SolarPosition(int64_t day, int64_t month, double lat, double lon,
                                     double hour, double& azimuth, double& elevation) const {
    solar::Position(day, month, lat, lon, hour, referenceMeridian, monthDays, azimuth, elevation);
}

double teilmodellklasse::CosIncidenceAngle(double a1, double z1, double a2, double z2) const {
    return solar::CosIncidenceAngle(a1, z1, a2, z2);
}

// The polar state is not passed on. Callers can tell it from the times: they are equal in polar
// night and 24 hours apart in polar day.
void teilmodellklasse::SunriseSunset(int64_t day, int64_t month, double lat, double lon,
                                     double& sunrise, double& sunset) const {
    const solar::SunTimes sun =
        solar::SunriseSunset(day, month, lat, lon, referenceMeridian, monthDays);
    sunrise = sun.sunrise;
    sunset = sun.sunset;
}

// Works on the date stored by RunTimeStep, so that must run first for the step. With a shift of 24
// hours an entry at hour 0 gives a step end of 24.
void teilmodellklasse::DaylightFraction() {
    const solar::SunTimes sun = solar::SunriseSunset(currentDate.day, currentDate.month, latitude,
                                                     longitude, referenceMeridian, monthDays);
    const float stepEnd = static_cast<float>(currentDate.hour) + hourShift;
    const solar::DaylightShares d = solar::DaylightOfStep(sun, stepEnd, timeStep);
    sunriseHour = d.sunriseHour;
    sunsetHour = d.sunsetHour;
    nightBeforeSunrise = d.nightBeforeSunrise;
    nightAfterSunset = d.nightAfterSunset;
    nightFraction = d.nightFraction;
    dayFraction = d.dayFraction;
    nightStep = d.nightStep;
}

double teilmodellklasse::MultiplyValues(double a, double b) const { return a * b; }

double teilmodellklasse::WeightedMean(double a, double b, double weightA, double weightB) const {
    return WeightedMeanOf(a, b, weightA, weightB);
}

// Multiplies a by b / (b - c): a = 6, b = 4 and c = 1 give 8. Only an exact difference of zero is
// caught and gives 0.
double teilmodellklasse::ScaleByRemainder(double a, double b, double c) const {
    return b - c == 0 ? 0.0 : b * a / (b - c);
}

// Reports failure through status and lets no exception out. Outputs built before a failure stay in
// tracerOutputs, where FreeTracers or the destructor finds them.
void teilmodellklasse::InitTracers(int& status, int count, TracerRecord* table,
                                   StatisticDescriptor* descriptors, int descriptorCount) {
    status = 0;
    tracerCount = std::max(count, 0);
    if (tracerCount == 0) return;
    try {
        if (table == nullptr) {
            msg() << "no tracer table for " << tracerCount << " tracers in " << objectName << "\n";
            RaiseError(103);
        }
        tracerTable = table;
        // One element more than there are tracers, so that positions match the tracer table, which
        // is read from 1 upward.
        tracerOutputs.assign(static_cast<std::size_t>(tracerCount) + 1, TracerOutput{});
        for (int i = 1; i <= tracerCount; ++i) {
            TracerRecord& t = table[i];
            TracerOutput& o = tracerOutputs[std::size_t(i)];
            if (t.radioactive == 1) {
                // The step length in days with a negative sign: 1440 minutes give -1. The constant
                // below is 1 / ln 2, so a half_time of 1 then yields a decay factor of 0.5, and a
                // half_time of 2 about 0.707.
                const float perDay = timeStep / 60.0f / -24.0f;
                t.decayFactor = std::exp(perDay / (1.442695041111 * t.half_time));
            }
            // Each tracer gets zone records of its own, including position 0, which the table
            // receives by pointer; they have to outlive the table.
            o.zoneValues.assign(static_cast<std::size_t>(std::max(zoneCount, 0)) + 1, ZoneRecord{});
            for (int p = 0; p <= zoneCount && zoneTable != nullptr; ++p) {
                o.zoneValues[std::size_t(p)].zonenwert = zoneTable[p].zonenwert;
                o.zoneValues[std::size_t(p)].rel = zoneTable[p].rel;
            }
            o.statFileName = TracerFileName(t, objectName, t.statext);
            int statStatus = 0;
            o.statistic =
                new zonalstatistic(statStatus, msg(), relCellArea, nrows, ncols,
                                   o.zoneValues.data(), zoneCount, t.statcode, 99, o.statFileName,
                                   defaultOutputDirectory, outputListCount, outputList.data());
            // The new table is already stored in o.statistic, so it is released with the other
            // outputs when this error ends the setup.
            if (statStatus != 0) RaiseError(statStatus);
            char title[300];
            std::snprintf(title, sizeof title, "tracer concentration for tracer %d (%s) ", i,
                          t.name.c_str());
            o.statistic->WriteHeader(title, objectName, descriptors, descriptorCount);

            const int p = RequireFreeGridPosition();
            o.concFileName = TracerFileName(t, objectName, t.gridext);
            char gridName[200];
            std::snprintf(gridName, sizeof gridName, "concstor_tracer_%d_%s", i,
                          objectName.c_str());
            if (StateReadCode == 1) {
                o.concGrid = nullptr;
                ReadGrid(o.concFileName, o.concGrid, 1, true, true);
                RegisterGrid(p, o.concFileName, o.concGrid, nullptr, 0, gridName, t.gridcode);
            } else {
                o.concGrid = matrix(1, nrows, 1, ncols);
                RegisterGrid(p, o.concFileName, o.concGrid, nullptr, 0, gridName, t.gridcode);
                for (int r = 1; r <= nrows && zoneGrid != nullptr; ++r)
                    for (int c = 1; c <= ncols; ++c)
                        o.concGrid[r][c] = zoneGrid[r][c] == nodata_value ? nodata_value : 0.0f;
            }
            o.concPosition = p;
            for (int r = 1; r <= nrows && zoneGrid != nullptr; ++r)
                for (int c = 1; c <= ncols; ++c)
                    o.concGrid[r][c] = zoneGrid[r][c] == nodata_value ? nodata_value : 0.0f;

            // The next free position, which is p + 1 in a table without gaps.
            const int q = RequireFreeGridPosition();
            std::snprintf(gridName, sizeof gridName, "concflux_tracer_%d_%s", i,
                          objectName.c_str());
            o.fluxGrid = matrix(1, nrows, 1, ncols);
            RegisterGrid(q, o.concFileName, o.fluxGrid, nullptr, 0, gridName, 0);
            o.fluxPosition = q;
        }
    } catch (const ErrorCode& e) {
        status = e.code;
    } catch (...) {
        status = 103;
    }
}

// Releases the outputs of all tracers and writes the table rows that still wait. Pointers and
// positions are reset as they are released, and the emptied list makes a second call do nothing.
void teilmodellklasse::FreeTracers() {
    for (std::size_t i = 1; i < tracerOutputs.size(); ++i) {
        TracerOutput& o = tracerOutputs[i];
        if (o.concGrid != nullptr) {
            free_matrix(o.concGrid, 1, nrows, 1, ncols);
            o.concGrid = nullptr;
        }
        // Position 0 means that the grid was never registered, as after a setup that stopped
        // halfway.
        if (o.concPosition != 0) FreeGrid(o.concPosition);
        o.concPosition = 0;
        if (o.fluxGrid != nullptr) {
            free_matrix(o.fluxGrid, 1, nrows, 1, ncols);
            o.fluxGrid = nullptr;
        }
        if (o.fluxPosition != 0) FreeGrid(o.fluxPosition);
        o.fluxPosition = 0;
        o.concFileName.clear();
        // Takes ownership before FreeMemory, which writes to the file, so that the table is
        // deleted even if an exception leaves that call.
        std::unique_ptr<zonalstatistic> statistic(o.statistic);
        o.statistic = nullptr;
        if (statistic) statistic->FreeMemory();
    }
    // Only now do the zone records go that the tables point to; they must last until the last
    // FreeMemory has returned.
    tracerOutputs.clear();
    tracerCount = 0;
}

// Stores the date of the step before anything depends on it; a switched-off module keeps its old
// date and prints nothing.
void teilmodellklasse::RunTimeStep(int64_t hour, int64_t day, int64_t month, int64_t year) {
    if (flowControl == 0) return;
    currentDate = ModelDate{hour, day, month, year};
    PrintProgressLine(objectName, hour, day, month, year);
}

void teilmodellklasse::PrintProgressLine(const std::string& label, int64_t hour, int64_t day,
                                         int64_t month, int64_t year) {
    // An interval of zero or less counts as 1, which also keeps the modulo below from dividing by
    // zero.
    const int interval = outputInterval >= 1 ? outputInterval : 1;
    // The line is chosen by the end of the step, with the shift cut to whole hours. With interval
    // 6 and shift 1, hour 5 is printed and hour 6 is not; the text still shows the unshifted hour.
    const int64_t shifted = hour + static_cast<int64_t>(hourShift);
    if (interval == 1 || shifted % interval == 0) {
        char name[128];
        std::snprintf(name, sizeof name, "%20s", label.c_str());
        msg() << name << " " << day << "." << month << "." << year << " " << hour << ". h "
              << "(time of meteo data)\n";
    }
}

// Builds a table over a private copy of the zone records, held in the caller's `zones`. The table
// gets a pointer to them, so the caller must neither resize nor destroy the vector while the table
// is in use. Unlike InitTracers, a failure is raised and not returned as a status.
std::unique_ptr<zonalstatistic> teilmodellklasse::CreateZoneStatistic(
    std::vector<ZoneRecord>& zones, int code, int precision, std::string& fileName,
    const std::string& description) {
    try {
        zones.assign(static_cast<std::size_t>(std::max(zoneCount, 0)) + 1, ZoneRecord{});
    } catch (const std::bad_alloc&) {
        memory_error(1);
    }
    for (int p = 0; p <= zoneCount && zoneTable != nullptr; ++p) {
        ZoneRecord& z = zones[std::size_t(p)];
        z.zonenwert = zoneTable[p].zonenwert;
        z.rel = zoneTable[p].rel;
        z.RelCellSum = zoneTable[p].RelCellSum;
    }
    int status = 0;
    auto table = std::make_unique<zonalstatistic>(
        status, msg(), relCellArea, nrows, ncols, zones.data(), zoneCount, code, precision,
        fileName, defaultOutputDirectory, outputListCount, outputList.data());
    // The constructor of the table reports failure only through status, so this must be checked
    // before WriteHeader uses the table.
    if (status != 0) RaiseError(status);
    table->WriteHeader(description, objectName, statisticDescriptors, statisticDescriptorCount);
    return table;
}

// Counts the runs that AddToZoneRuns forms when the row's cells are added in column order, an
// upper bound if some are left out. It can serve to reserve space before a parallel loop.
std::size_t teilmodellklasse::MostZoneRunsOfRow(int r) const {
    const RowRange range = GridRowRange(*this, r);
    std::size_t runs = 0;
    float last = nodata_value;
    for (int c = range.first; c <= range.last; ++c) {
        const float z = zoneGrid[r][c];
        // Skipped cells leave `last` as it is, since AddToZoneRuns does not see them either: zones
        // 3, 3, nodata, 3, 5 make two runs.
        if (z == nodata_value) continue;
        if (runs == 0 || z != last) ++runs;
        last = z;
    }
    return runs;
}
