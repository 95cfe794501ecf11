#pragma once
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "framework/angles.h"
#include "framework/modelobject.h"
#include "framework/settings.h"
#include "framework/statefiles.h"
#include "framework/statistics.h"

// Solar geometry and small numeric helpers of the submodels. Pure
// functions of their arguments: safe to call from parallel cell loops.
namespace solar {

// Equation of time in minutes on the first day of each month: December of
// the year before, January to December, January of the next year.
constexpr double kEquationOfTimeTable[14] = {11.3, -3.2, -13.6, -12.6, -4.2, 2.8,  2.5,
                                             -3.5, -6.3, -0.3,  10,    16.4, 11.3, -3.2};

// Day of the year counted with the given month lengths (positions 1..12).
int64_t DayOfYear(int64_t day, int64_t month, const int monthDays[13]);
// Declination of the sun in degrees.
double Declination(int64_t day, int64_t month, const int monthDays[13]);
// Equation of time in hours, linear between the first days of the months;
// 0 for a month outside 1..12.
double EquationOfTime(int64_t day, int64_t month, const int monthDays[13]);

enum class SunState { kRisesAndSets, kPolarDay, kPolarNight };

struct SunTimes {
    double sunrise = 0;  // hours, local time of the reference meridian
    double sunset = 0;
    SunState state = SunState::kRisesAndSets;
};

// Sunrise and sunset of the day. In polar day the day runs from solar
// midnight to the next (sunset = sunrise + 24), in polar night sunrise and
// sunset coincide at solar noon.
SunTimes SunriseSunset(int64_t day, int64_t month, double latitude, double longitude,
                       double referenceMeridian, const int monthDays[13]);

// Azimuth (clockwise from north, 0..2 pi) and elevation of the sun in
// radians at the given hour.
void Position(int64_t day, int64_t month, double latitude, double longitude, double hour,
              double referenceMeridian, const int monthDays[13], double& azimuth,
              double& elevation);

// Elevation in degrees; below the horizon the depth as a positive angle.
double Elevation(int64_t day, int64_t month, double latitude, double longitude, double hour,
                 double referenceMeridian, const int monthDays[13]);

// Cosine of the angle between two directions given by azimuth and zenith
// angle in radians.
inline double CosIncidenceAngle(double azimuth1, double zenith1, double azimuth2, double zenith2) {
    return std::cos(zenith1) * std::cos(zenith2) +
           std::sin(zenith1) * std::sin(zenith2) * std::cos(azimuth2 - azimuth1);
}

// Day and night shares of one time step.
struct DaylightShares {
    double sunriseHour = 0;  // 0..24
    double sunsetHour = 0;
    float nightBeforeSunrise = 0;  // hours of the step
    float nightAfterSunset = 0;
    float nightFraction = 0;
    float dayFraction = 0;
    int nightStep = 0;
};

// The step ends at stepEnd (hour of the day plus the hour shift) and lasts
// timeStep minutes.
DaylightShares DaylightOfStep(const SunTimes& sun, float stepEnd, float timeStep);

}  // namespace solar

// (weightA * a + weightB * b) / (weightA + weightB); 0 when the weights sum
// to exactly 0.
inline double WeightedMeanOf(double a, double b, double weightA, double weightB) {
    const double w = weightA + weightB;
    return w == 0 ? 0.0 : (weightA * a + weightB * b) / w;
}

// The outputs of one tracer of a submodel.
struct TracerOutput {
    std::vector<ZoneRecord> zoneValues;  // zone table of the tracer's statistics
    zonalstatistic* statistic = nullptr;
    std::string statFileName;
    std::string concFileName;
    int concPosition = 0;
    int fluxPosition = 0;
    float** concGrid = nullptr;
    float** inputFluxGrid = nullptr;  // set by the derived InitTracers
    float** fluxGrid = nullptr;
};

// Base of every process submodel: the settings of the run, the module
// switch and time step from the first two lines of the module's section,
// solar geometry, tracer outputs and the default time step.
class teilmodellklasse : public modelobject {
public:
    // Reads the switch and the time step of the section named like the
    // module. A failure (codes 28, 17, 63, 11) does not leave the
    // constructor: it is kept in headerStatus, which the derived
    // constructor raises first (RaiseHeaderStatus), and the module stays
    // switched off.
    teilmodellklasse(std::ostream& stream, const SubmodelSettings& settings);
    ~teilmodellklasse() override;

    virtual int GetFlowControl();
    virtual int GetTimeStepMinutes();
    virtual void ReportFpe(int i1, int i2, int i3, int i4, double a1, double a2, double a3,
                           double a4, double a5);
    virtual double SolarDeclination(int64_t day, int64_t month) const;
    virtual double EquationOfTime(int64_t day, int64_t month) const;
    virtual double SolarElevation(int64_t day, int64_t month, double latitude, double longitude,
                                  double hour) const;
    virtual void SolarPosition(int64_t day, int64_t month, double latitude, double longitude,
                               double hour, double& azimuth, double& elevation) const;
    virtual double CosIncidenceAngle(double azimuth1, double zenith1, double azimuth2,
                                     double zenith2) const;
    virtual void SunriseSunset(int64_t day, int64_t month, double latitude, double longitude,
                               double& sunrise, double& sunset) const;
    // Day and night members for the step of currentDate.
    virtual void DaylightFraction();
    // Never raises: a failure is returned in the status.
    virtual void InitTracers(int& status, int tracerCount, TracerRecord* tracerTable,
                             StatisticDescriptor* descriptors, int descriptorCount);
    virtual double MultiplyValues(double a, double b) const;
    virtual double WeightedMean(double a, double b, double weightA, double weightB) const;
    virtual double ScaleByRemainder(double a, double b, double c) const;
    virtual void FreeTracers();
    // Writes the rows the statistics tables still buffer (interrupt menu
    // and end of the run); a submodel without tables has nothing to write.
    virtual void FlushStatistics() {}
    // Keeps the date and prints the progress line; nothing while off.
    virtual void RunTimeStep(int64_t hour, int64_t day, int64_t month, int64_t year);
    // The progress line of `name` for the step, when the output interval
    // asks for one.
    void PrintProgressLine(const std::string& name, int64_t hour, int64_t day, int64_t month,
                           int64_t year);

    // A zonal statistics table of this submodel over its own copy of the
    // zone set (`zones`, counts and sums cleared), its header written; the
    // directory is put in front of `fileName` in place. A copy that cannot
    // be allocated is memory_error 1, a failing table raises its status.
    std::unique_ptr<zonalstatistic> CreateZoneStatistic(std::vector<ZoneRecord>& zones, int code,
                                                        int precision, std::string& fileName,
                                                        const std::string& description);

    // The most zone runs a statistics channel can gather in row r: one per
    // change of zone along the row's basin cells, so that room made for
    // them at set-up spares the step any allocation.
    std::size_t MostZoneRunsOfRow(int r) const;

    // Raises the failure of the section header, if any.
    void RaiseHeaderStatus() const {
        if (headerStatus != 0) RaiseError(headerStatus);
    }

    int tracerCount = 0;
    TracerRecord* tracerTable = nullptr;
    std::vector<TracerOutput> tracerOutputs;  // positions 1..tracerCount
    int flowControl = 0;                      // 0 = module off
    int StateReadCode = 0;
    int fpeReportState = 0;
    float timeStep = 0;  // minutes
    float stepsPerDay = 0;
    double latitude = 0;
    double longitude = 0;
    double referenceMeridian = 0;
    float dayFraction = 0;
    float nightFraction = 0;
    float nightBeforeSunrise = 0;
    float nightAfterSunset = 0;
    int nightStep = 0;
    double sunriseHour = 0;
    double sunsetHour = 0;
    double piConstant = kPi9;
    double degreesPerRadian = kDegreesPerRadian9;
    const double* equationOfTimeTable = solar::kEquationOfTimeTable;
    float** zoneGrid = nullptr;
    float timeShift = 0;

    std::string moduleName;
    StatisticDescriptor* statisticDescriptors = nullptr;
    int statisticDescriptorCount = 0;
    int headerStatus = 0;
    // The run's record of written state files; none outside a run.
    StateFileLog* stateFiles = nullptr;
    // A failure met in FreeMemory while the end state was written (61): the
    // application raises the first of them once every object is released.
    int releaseError = 0;

private:
    void ReadSectionHeader();
};

// Runs a constructor body and turns what it raises into the status: the
// code of an ErrorCode, 103 for anything else.
template <typename Body>
void GuardConstructor(int& status, Body&& body) {
    status = 0;
    try {
        body();
    } catch (const ErrorCode& e) {
        status = e.code;
    } catch (...) {
        status = 103;
    }
}
