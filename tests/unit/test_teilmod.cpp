/*
 * Checks what the submodels have in common: reading a control file section, the resulting status
 * codes, progress lines, solar geometry, daylight shares and tracer outputs. A fixture writes a
 * small control file, and each test picks a section by module name. The header read in the
 * constructor decides whether a module is on, off or failed, and the later calls depend on that.
 * The solar functions are free functions checked against hand computations and published values.
 * The tracer tests add a grid table to the fixture and follow grids and table files from
 * InitTracers to FreeTracers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/errorcode.h"
#include "framework/gridtable.h"
#include "framework/teilmod.h"
#include "grid_fixture.h"
#include "meteo/superpos.h"
#include "routing/abfluss.h"
#include "setup/tracerini.h"
#include "surface/etpetr.h"
#include "surface/expokorr.h"
#include "testutil.h"

namespace {

// Place 0 is a filler so that months 1 to 12 index the table directly; February has 28 days.
const int kMonthDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// In each section the first value is the flow control and the second the time step in minutes; the
// words after a value must be skipped. The sections cover on and off, a time step of 0 in both
// states, and a daily step of 1440 minutes.
const char kControlFile[] =
    "[output_interval]\n"
    "24\n"
    "[radiation_correction]\n"
    "0      # module off\n"
    "60     # minutes\n"
    "[snow_model]\n"
    "1      # method\n"
    "60.0   # minutes\n"
    "42     the value after the header\n"
    "[evapotranspiration]\n"
    "1\n"
    "0\n"
    "[interception_model]\n"
    "0\n"
    "0\n"
    "[daily_model]\n"
    "1\n"
    "1440\n";

// Gives each test a fresh control file and settings for two zones, codes 1 and 3, with area shares
// 0.4 and 0.6. The site lies on its reference meridian, so local solar time needs no shift for
// longitude.
class SubmodelBase : public ::testing::Test {
protected:
    void SetUp() override {
        tmp.write("control.txt", kControlFile);
        zones[1] = ZoneRecord{0, 0, 1, 0.4, 0};
        zones[2] = ZoneRecord{0, 0, 3, 0.6, 0};
        settings.controlFile = dir + "control.txt";
        settings.outputInterval = 24;
        settings.min_to_int_end = 0;
        settings.zoneIndex = zoneIndex;
        settings.zoneTable = zones;
        settings.zoneCount = 2;
        settings.ncols = 5;
        settings.nrows = 4;
        settings.nodata_value = -9999;
        settings.latitude = 50;
        settings.longitude = 15;
        settings.referenceMeridian = 15;
    }

    // Returns a copy, so a test can change one module's settings without touching those of the
    // next module it builds.
    SubmodelSettings Module(const std::string& name) {
        SubmodelSettings s = settings;
        s.moduleName = name;
        return s;
    }

    TempDir tmp;
    // Initialised from tmp, so tmp has to be declared before it. Names are simply appended, which
    // is why the closing slash matters.
    std::string dir = tmp.file("");  // with its closing '/'
    // Zone code 1 leads to record 1 and code 3 to record 2; a 0 means that the code does not
    // exist.
    int zoneIndex[8] = {0, 1, 0, 2, 0, 0, 0, 0};
    ZoneRecord zones[3];
    SubmodelSettings settings;
    std::ostringstream out;
};

}  // namespace

TEST_F(SubmodelBase, SwitchedOffModuleReadsBothValuesAndClosesTheFile) {
    teilmodellklasse m(out, Module("radiation_correction"));
    EXPECT_EQ(m.headerStatus, 0);
    EXPECT_EQ(m.GetFlowControl(), 0);
    EXPECT_EQ(m.GetTimeStepMinutes(), 60);
    // 1440 minutes a day divided by the step of 60 gives 24, worked out even for a module that is
    // off.
    EXPECT_FLOAT_EQ(m.stepsPerDay, 24.0f);
    // A module that is off has nothing more to read, so its stream is closed already in the
    // constructor.
    EXPECT_EQ(m.controlStream, nullptr);
    EXPECT_EQ(m.objectName, "radiation_correction");
    EXPECT_EQ(out.str(), "initializing module radiation_correction\n");
    // The step must pass silently: neither the log nor the date changes. The regional
    // superposition behaves differently and keeps the date while off.
    m.RunTimeStep(24, 1, 1, 2000);
    EXPECT_EQ(out.str(), "initializing module radiation_correction\n") << "no progress line";
    EXPECT_EQ(m.currentDate.year, 0) << "the date is kept only while on";
    m.FreeMemory();
}

TEST_F(SubmodelBase, SwitchedOnModuleLeavesTheStreamAfterTheTimeStep) {
    teilmodellklasse m(out, Module("snow_model"));
    EXPECT_EQ(m.headerStatus, 0);
    EXPECT_EQ(m.GetFlowControl(), 1);
    EXPECT_FLOAT_EQ(m.timeStep, 60.0f);
    EXPECT_FLOAT_EQ(m.stepsPerDay, 24.0f);
    // The stream stays open and stands right behind the time step, where a derived module goes on
    // reading its own values. The check is fatal because the next read uses the stream.
    ASSERT_NE(m.controlStream, nullptr);
    int next = 0;
    std::string rest;
    m.ReadValue(m.controlStream, "%d", &next, "next value", rest);
    // Reading 42 proves the position: the two header values were consumed, together with the words
    // behind them, and nothing more.
    EXPECT_EQ(next, 42);
    // The section header is the module name in brackets, the form searched for in the control
    // file.
    EXPECT_EQ(m.workName2, "[snow_model]");
    m.FreeMemory();
}

TEST_F(SubmodelBase, SwitchedOffModuleMayGiveNoTimeStep) {
    teilmodellklasse m(out, Module("interception_model"));
    EXPECT_EQ(m.headerStatus, 0);
    EXPECT_EQ(m.GetFlowControl(), 0);
    // A step of 0 gives 0 steps per day instead of a division by zero. It is accepted here just
    // because the module is off.
    EXPECT_FLOAT_EQ(m.stepsPerDay, 0.0f);
}

TEST_F(SubmodelBase, SwitchedOnModuleWithoutPositiveTimeStepIsRefused) {
    int status = -1;
    // A derived class reports the failed header through its status argument; no exception reaches
    // the caller.
    verdunstungsmodellklasse m(status, out, Module("evapotranspiration"));
    EXPECT_EQ(status, 17);
    EXPECT_EQ(m.GetFlowControl(), 0) << "a module that failed counts as off";
    EXPECT_EQ(m.controlStream, nullptr);
    EXPECT_NE(out.str().find("the time step 0 minutes as given in the section for the module "
                             "evapotranspiration \nmust be greater than 0"),
              std::string::npos);
    // The derived constructor would print its own file line. Its absence shows that the body is
    // skipped after a failed header.
    EXPECT_EQ(out.str().find("file etpetr"), std::string::npos) << "the body does not run";
    m.FreeMemory();
}

TEST_F(SubmodelBase, MissingSectionIsCode17) {
    int status = -1;
    // The control file has no such section, so the search runs to the end of the file.
    abflussmodellklasse m(status, out, Module("routing_model"));
    EXPECT_EQ(status, 17);
    EXPECT_EQ(m.GetFlowControl(), 0);
    EXPECT_EQ(out.str(),
              "initializing module routing_model\n"
              "error in control file, [routing_model](EOF)not found!\n");
    m.FreeMemory();

    // The regional superposition lets the code pass.
    try {
        // The same fault, but this class throws the code instead of returning it in the status, so
        // its callers need a handler.
        RegionalSuperposition r(status, out, Module("RegionalSuperposition"));
        // Reached only when the constructor returns normally, which would be the failure.
        FAIL() << "no error raised";
    } catch (const ErrorCode& e) {
        EXPECT_EQ(e.code, 17);
    }
}

TEST_F(SubmodelBase, ControlFileThatCannotBeOpenedIsCode28) {
    SubmodelSettings s = Module("snow_model");
    s.controlFile = dir + "absent.txt";
    int status = -1;
    // The module name is logged before the file is opened, so that line stands in front of the
    // error even when nothing could be read.
    expokorrklasse m(status, out, s);
    EXPECT_EQ(status, 28);
    EXPECT_EQ(out.str(), "initializing module snow_model\nerror opening " + dir + "absent.txt\n");
    m.FreeMemory();
}

TEST_F(SubmodelBase, DerivedModuleSwitchedOffStaysOff) {
    int status = -1;
    // The section is chosen by the name in the settings, not by the class, so this class can be
    // pointed at a section that is switched off.
    expokorrklasse m(status, out, Module("radiation_correction"));
    EXPECT_EQ(status, 0);
    // With the module off no grid is created, and callers of the getter have to expect a null
    // pointer.
    EXPECT_EQ(m.GetRadiationCorrectionGrid(), nullptr);
    // The banner belongs to a module that is switched on.
    EXPECT_EQ(out.str().find("file expokorr, compiled at "), std::string::npos);
    m.FreeMemory();
}

TEST_F(SubmodelBase, TimeStepShorterThanMinToIntEndIsCode63) {
    SubmodelSettings s = Module("snow_model");
    // The section gives a step of 60 minutes, shorter than the 1440 set here, so the header is
    // refused.
    s.min_to_int_end = 1440;
    teilmodellklasse late(out, s);
    EXPECT_EQ(late.headerStatus, 63);
    // As with the other header faults, the module then counts as off even though the section says
    // 1.
    EXPECT_EQ(late.GetFlowControl(), 0);
    const std::string text = out.str();
    EXPECT_NE(text.find("\n-------- error --------\n\nthe time step 60 minutes as given in the "
                        "section for the module snow_model \nis shorter than the parameter "
                        "min_to_int_end with 1440 minutes\nfrom the [program_output]-section"),
              std::string::npos);
    EXPECT_NE(text.find("e.g. like in \"1984 01 01 00\" for daily time steps -> parameter set to "
                        "1440 or $time\n\n-------- error --------\n"),
              std::string::npos);

    // Equal values are allowed: the step must not be shorter than the parameter, but it may be
    // just as long.
    s.min_to_int_end = 60;
    teilmodellklasse equal(out, s);
    EXPECT_EQ(equal.headerStatus, 0);
    // The parameter is given in minutes and kept in hours: 60 / 60 = 1. The progress lines are
    // shifted by this amount.
    EXPECT_FLOAT_EQ(equal.hourShift, 1.0f);

    s = Module("radiation_correction");  // off, yet checked
    s.min_to_int_end = 1440;
    teilmodellklasse off(out, s);
    EXPECT_EQ(off.headerStatus, 63);

    s = Module("daily_model");
    // The same 1440 that was refused above passes with a daily step, so the check compares the two
    // values and sets no fixed limit.
    s.min_to_int_end = 1440;
    teilmodellklasse daily(out, s);
    EXPECT_EQ(daily.headerStatus, 0);
    EXPECT_FLOAT_EQ(daily.stepsPerDay, 1.0f);
}

TEST_F(SubmodelBase, NoZoneIndexLeavesTheModuleOffUnnamedAndReadsNothing) {
    SubmodelSettings s = Module("snow_model");
    // The file named below does not exist, yet the status stays 0. The missing zone index must
    // therefore end construction before the file is opened, where code 28 would arise.
    s.zoneIndex = nullptr;
    s.controlFile = dir + "absent.txt";
    teilmodellklasse m(out, s);
    EXPECT_EQ(m.headerStatus, 0);
    EXPECT_EQ(m.GetFlowControl(), 0);
    // Even the name stays empty, and nothing is logged, unlike for a module switched off in its
    // section.
    EXPECT_EQ(m.objectName, "");
    EXPECT_EQ(out.str(), "");
}

// A line is due when the hour plus the shift from min_to_int_end is a multiple of the output
// interval in hours.
TEST_F(SubmodelBase, ProgressLinesComeAtTheOutputIntervalLessMinToIntEnd) {
    struct ProgressCase {
        int interval;
        float minToIntEnd;
        std::vector<int64_t> printedHours;
    };
    // With interval 24 and 60 minutes the shift is 1 hour, so hour 23 prints because 23 + 1 = 24,
    // whereas 0 and 24 give 1 and 25 and stay silent. An interval of 1 prints at every hour
    // whatever the shift.
    const ProgressCase cases[] = {
        {24, 0, {0, 24}},
        {24, 60, {23}},
        {6, 0, {0, 6, 12, 18, 24}},
        {1, 60, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
    };
    for (const ProgressCase& c : cases) {
        SCOPED_TRACE(c.interval);
        SubmodelSettings s = Module("snow_model");
        s.outputInterval = c.interval;
        s.min_to_int_end = c.minToIntEnd;
        std::ostringstream lines;
        teilmodellklasse m(lines, s);
        ASSERT_EQ(m.headerStatus, 0);
        // Removes the line logged by the constructor, so that what remains is progress lines.
        lines.str("");
        std::string expected;
        // Runs over both 0 and 24, since either may count as the end of an interval.
        for (int64_t hour = 0; hour <= 24; ++hour) {
            m.RunTimeStep(hour, 5, 6, 2000);
            // The date is taken over at every step, whether or not a line is printed.
            EXPECT_EQ(m.currentDate.hour, hour);
            for (int64_t p : c.printedHours)
                if (p == hour)
                    expected += "          snow_model 5.6.2000 " + std::to_string(hour) +
                                ". h (time of meteo data)\n";
        }
        EXPECT_EQ(lines.str(), expected);
        m.FreeMemory();
    }
}

TEST(SolarGeometry, DeclinationByDate) {
    // day of the year 80: -23.4 cos(90 / 58.09155423)
    EXPECT_NEAR(solar::Declination(21, 3, kMonthDays), -0.5034767, 1e-6);
    // 21 December is day 355. With the same offset of 10 as above, 365 / 58.09155423 is a full
    // turn of 2 pi, so the cosine is 1 and the value is exactly -23.4.
    EXPECT_NEAR(solar::Declination(21, 12, kMonthDays), -23.4, 1e-9);
    // Published declinations: +23.44 and -23.44 at the solstices, 0 at the
    // equinoxes (the cosine form is within a degree there).
    EXPECT_NEAR(solar::Declination(21, 6, kMonthDays), 23.44, 0.1);
    EXPECT_NEAR(solar::Declination(21, 12, kMonthDays), -23.44, 0.1);
    // Near the equinoxes the declination changes fastest, so the simple form may be off by more
    // than at the solstices; hence 1 degree here against 0.1 there.
    EXPECT_NEAR(solar::Declination(20, 3, kMonthDays), 0.0, 1.0);
    EXPECT_NEAR(solar::Declination(23, 9, kMonthDays), 0.0, 1.0);
}

TEST(SolarGeometry, EquationOfTimeByDate) {
    // On the first of a month the table value holds unmixed: -3.2 minutes for January. Dividing by
    // 60 turns it into hours, the unit of the result.
    EXPECT_DOUBLE_EQ(solar::EquationOfTime(1, 1, kMonthDays), -3.2 / 60.0);
    // Between month starts the value is interpolated by day: on 31 January 30 of 31 parts come
    // from February's -13.6 and 1 part from January's -3.2, about -13.26 minutes.
    EXPECT_NEAR(solar::EquationOfTime(31, 1, kMonthDays),
                (1.0 / 31 * -3.2 + 30.0 / 31 * -13.6) / 60, 1e-12);
    EXPECT_DOUBLE_EQ(solar::EquationOfTime(1, 12, kMonthDays), 11.3 / 60.0);
    // December runs towards the value of the next January.
    EXPECT_NEAR(solar::EquationOfTime(31, 12, kMonthDays),
                (1.0 / 31 * 11.3 + 30.0 / 31 * -3.2) / 60, 1e-12);
    // Published values in minutes: about -14.2 on 11 February, +16.4 on
    // 3 November, +3.7 on 14 May (linear between month starts: within a
    // minute).
    EXPECT_NEAR(solar::EquationOfTime(11, 2, kMonthDays) * 60, -14.2, 1.1);
    EXPECT_NEAR(solar::EquationOfTime(3, 11, kMonthDays) * 60, 16.4, 1.1);
    EXPECT_NEAR(solar::EquationOfTime(14, 5, kMonthDays) * 60, 3.7, 1.1);
    EXPECT_EQ(solar::EquationOfTime(1, 13, kMonthDays), 0.0) << "no month: no table entry";
    // A date made of nodata values must not index the table either; it gives 0, meaning no
    // correction.
    EXPECT_EQ(solar::EquationOfTime(-9999, -9999, kMonthDays), 0.0);
}

TEST(SolarGeometry, SunriseAndSunsetAt50NorthInJune) {
    // Hand computation for 50 N on the reference meridian, 21 June:
    // x = tan 50 tan 23.39913 = 0.51658, h = 12 / pi acos x = 3.95040 h,
    // e = (10/30 * 2.5 + 20/30 * -3.5) / 60 = -0.025 h.
    solar::SunTimes sun = solar::SunriseSunset(21, 6, 50, 15, 15, kMonthDays);
    // The state tells an ordinary day from polar day and night, where the two times are not real
    // crossings of the horizon.
    EXPECT_EQ(sun.state, solar::SunState::kRisesAndSets);
    EXPECT_NEAR(sun.sunrise, 3.955399, 1e-5);
    // Sunrise and sunset lie evenly around 12 - e = 12.025 h: (3.955399 + 20.094601) / 2.
    EXPECT_NEAR(sun.sunset, 20.094601, 1e-5);
    // Frankfurt (50.11 N, 8.68 E), 21 June: published sunrise 5:14 and
    // sunset 21:39 summer time, 4.23 and 20.65 h CET; the published times
    // count the upper limb with refraction, some 8 minutes each.
    sun = solar::SunriseSunset(21, 6, 50.11, 8.68, 15, kMonthDays);
    // Frankfurt lies 6.32 degrees west of the 15 degree meridian, which moves the whole day about
    // 0.42 h later by the clock. The tolerance of 12 minutes leaves room for the 8 minutes named
    // above.
    EXPECT_NEAR(sun.sunrise, 4.233, 0.2);
    EXPECT_NEAR(sun.sunset, 20.65, 0.2);
}

TEST(SolarGeometry, PolarDayAndNightAt70North) {
    // At 70 N, tan 70 * tan 23.4 is about 1.19. That is above 1, so the arc cosine of the usual
    // formula has no value and the state must be set separately.
    solar::SunTimes day = solar::SunriseSunset(21, 6, 70, 15, 15, kMonthDays);
    EXPECT_EQ(day.state, solar::SunState::kPolarDay);
    // Polar day is expressed as a span of 24 hours and polar night as a span of 0, so a day length
    // taken as the difference stays right in both.
    EXPECT_NEAR(day.sunset - day.sunrise, 24.0, 1e-12);
    solar::SunTimes night = solar::SunriseSunset(21, 12, 70, 15, 15, kMonthDays);
    EXPECT_EQ(night.state, solar::SunState::kPolarNight);
    EXPECT_NEAR(night.sunset, night.sunrise, 1e-12);
    // Southern hemisphere: the other way round.
    EXPECT_EQ(solar::SunriseSunset(21, 6, -70, 15, 15, kMonthDays).state,
              solar::SunState::kPolarNight);
    // Further north the product only grows, and the result must stay polar day.
    EXPECT_EQ(solar::SunriseSunset(21, 6, 80, 15, 15, kMonthDays).state,
              solar::SunState::kPolarDay);

    // A daily and an hourly step must give the same shares, because in these two states the
    // position of the step within the day does not matter.
    for (float minutes : {1440.0f, 60.0f}) {
        solar::DaylightShares d = solar::DaylightOfStep(day, 24.0f, minutes);
        EXPECT_EQ(d.dayFraction, 1.0f);
        EXPECT_EQ(d.nightFraction, 0.0f);
        EXPECT_EQ(d.nightStep, 0);
        // For polar day the hours are set to the bounds 0 and 24 exactly, whatever times the sun
        // record itself carries.
        EXPECT_EQ(d.sunriseHour, 0.0);
        EXPECT_EQ(d.sunsetHour, 24.0);
        // Even a step ending at noon is full night in polar winter.
        d = solar::DaylightOfStep(night, 12.0f, minutes);
        EXPECT_EQ(d.dayFraction, 0.0f);
        EXPECT_EQ(d.nightFraction, 1.0f);
        EXPECT_EQ(d.nightStep, 1);
    }
}

TEST(SolarGeometry, DaylightSharesOfSteps) {
    struct StepCase {
        float end, minutes;
        // Expected night hours of the step before sunrise and after sunset, followed by the night
        // share of the whole step.
        float before, after, night;
        int nightStep;
    };
    // A made-up sun that rises at 6 and sets at 18, which makes the expected hours easy to count.
    const solar::SunTimes sun{6, 18, solar::SunState::kRisesAndSets};
    // A step is given by its end, so {19, 120} covers 17 to 19 h with one of two hours after
    // sunset: share 0.5. A step wholly in the night books its hours as after sunset even before
    // sunrise, as {5, 60} shows with 0 and 1. The flag is 1 only when the entire step is night.
    const StepCase cases[] = {
        {24, 1440, 6, 6, 0.5f, 0},  // daily step ending at midnight
        {5, 60, 0, 1, 1, 1},        // before sunrise
        {7, 60, 0, 0, 0, 0},        // morning
        {20, 60, 0, 1, 1, 1},       // after sunset
        {19, 120, 0, 1, 0.5f, 0},   // sunset inside the step
        {7, 120, 1, 0, 0.5f, 0},    // sunrise inside the step
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.end);
        solar::DaylightShares d = solar::DaylightOfStep(sun, c.end, c.minutes);
        EXPECT_FLOAT_EQ(d.nightBeforeSunrise, c.before);
        EXPECT_FLOAT_EQ(d.nightAfterSunset, c.after);
        EXPECT_FLOAT_EQ(d.nightFraction, c.night);
        // The two shares have to add up to 1 for each step.
        EXPECT_FLOAT_EQ(d.dayFraction, 1 - c.night);
        EXPECT_EQ(d.nightStep, c.nightStep);
    }
}

TEST(SolarGeometry, PositionAtSolarNoonAndSymmetry) {
    // Solar noon on 21 June at 50 N on the reference meridian: hour 12 - e.
    const double noon = 12.0 + 0.025;
    double azimuth = 0, elevation = 0;
    solar::Position(21, 6, 50, 15, noon, 15, kMonthDays, azimuth, elevation);
    // Published noon elevation 90 - 50 + 23.44 = 63.44 degrees, due south.
    EXPECT_NEAR(elevation * solar::kDegreesPerRadian, 63.44, 0.1);
    // Azimuth counts from north through east in radians, so south is pi.
    EXPECT_NEAR(azimuth, solar::kPi, 1e-3);
    double am = 0, amElevation = 0, pm = 0, pmElevation = 0;
    // Three hours before and after noon the sun must stand equally high, with azimuths mirrored
    // about south, so that their sum is 2 pi.
    solar::Position(21, 6, 50, 15, noon - 3, 15, kMonthDays, am, amElevation);
    solar::Position(21, 6, 50, 15, noon + 3, 15, kMonthDays, pm, pmElevation);
    EXPECT_NEAR(amElevation, pmElevation, 1e-9);
    EXPECT_NEAR(am + pm, 6.28318530718, 1e-6);
    EXPECT_GT(am, solar::kPi / 2) << "the morning sun stands south of east in June at 9 h";
    EXPECT_LT(am, solar::kPi);
    // Sun in the zenith: no value outside the cosine's range.
    const double declination = solar::Declination(21, 6, kMonthDays);
    // Taking the declination as latitude puts the noon sun overhead. Rounding can then push a
    // cosine slightly beyond 1, where acos would give NaN; the check on the azimuth covers this.
    solar::Position(21, 6, declination, 15, noon, 15, kMonthDays, azimuth, elevation);
    EXPECT_NEAR(elevation, solar::kPi / 2, 1e-6);
    EXPECT_FALSE(std::isnan(azimuth));
}

TEST(SolarGeometry, ElevationInDegrees) {
    // Same noon as above, but in degrees: 90 - 50 + 23.399133 = 63.399133.
    EXPECT_NEAR(solar::Elevation(21, 6, 50, 15, 12.025, 15, kMonthDays), 63.399133, 1e-4);
    // At midnight the sun stands 90 - 50 - 23.4 = 16.6 degrees below the
    // horizon, given as a positive depth.
    EXPECT_NEAR(solar::Elevation(21, 6, 50, 15, 0.025, 15, kMonthDays), 16.600867, 1e-4);
}

TEST(SubmodelHelpers, WeightedMeanAndIncidence) {
    // Weights of 0 give 0 rather than a division by zero.
    EXPECT_EQ(WeightedMeanOf(2, 4, 0, 0), 0.0);
    // The weights follow the values: (2 * 1 + 4 * 3) / (1 + 3) = 3.5.
    EXPECT_DOUBLE_EQ(WeightedMeanOf(2, 4, 1, 3), 3.5);
    EXPECT_DOUBLE_EQ(WeightedMeanOf(2, 4, -1, 1), 0.0) << "weights summing to 0";
    // Each direction is a pair of azimuth and angle from the vertical. Equal pairs mean
    // perpendicular incidence, so the cosine is 1.
    EXPECT_NEAR(solar::CosIncidenceAngle(1.0, 0.5, 1.0, 0.5), 1.0, 1e-12);
    // Both directions lie in the horizontal plane, a quarter turn apart, so the cosine is 0.
    EXPECT_NEAR(solar::CosIncidenceAngle(0.0, solar::kPi / 2, solar::kPi / 2, solar::kPi / 2), 0.0,
                1e-9);
    // One direction is vertical, so the azimuths 0.3 and 2.0 drop out and cos(pi / 3) = 0.5
    // remains.
    EXPECT_NEAR(solar::CosIncidenceAngle(0.3, 0.0, 2.0, solar::kPi / 3), 0.5, 1e-9);
}

TEST_F(SubmodelBase, MemberHelpersAndDaylightOfTheCurrentStep) {
    SubmodelSettings s = Module("daily_model");
    // Set to 70 so that the two daylight checks below fall into polar day and polar night.
    s.latitude = 70;
    teilmodellklasse m(out, s);
    ASSERT_EQ(m.headerStatus, 0);
    EXPECT_EQ(m.WeightedMean(2, 4, 0, 0), 0.0);
    EXPECT_DOUBLE_EQ(m.WeightedMean(2, 4, 1, 3), 3.5);
    EXPECT_DOUBLE_EQ(m.MultiplyValues(3, 4), 12.0);
    EXPECT_DOUBLE_EQ(m.ScaleByRemainder(2, 4, 3), 8.0);
    EXPECT_EQ(m.ScaleByRemainder(2, 4, 4), 0.0);
    double rise = 0, set = 0;
    // Latitude and longitude are passed in, so the result matches the 50 N case although the
    // module itself is set to 70.
    m.SunriseSunset(21, 6, 50, 15, rise, set);
    EXPECT_NEAR(rise, 3.955399, 1e-5);
    EXPECT_NEAR(m.SolarDeclination(21, 3), -0.5034767, 1e-6);

    m.RunTimeStep(24, 21, 6, 2000);  // polar summer, daily step
    // Takes no arguments: the date and hour come from the RunTimeStep before it and the latitude
    // from the settings, so the order of the two calls matters.
    m.DaylightFraction();
    EXPECT_EQ(m.dayFraction, 1.0f);
    EXPECT_EQ(m.nightStep, 0);
    // The same object goes from polar day to polar night, so the shares must be computed anew and
    // not kept from the first call.
    m.RunTimeStep(24, 21, 12, 2000);  // polar winter
    m.DaylightFraction();
    EXPECT_EQ(m.nightFraction, 1.0f);
    EXPECT_EQ(m.nightStep, 1);
    m.FreeMemory();
}

TEST_F(SubmodelBase, ReportFpePrintsOnlyWhenAsked) {
    teilmodellklasse m(out, Module("radiation_correction"));
    // Drops the constructor's line so that the comparisons below see just the report.
    out.str("");
    m.ReportFpe(1, 2, 3, 4, 0.5, 1.5, 2.5, 3.5, 4.5);
    EXPECT_EQ(out.str(), "");
    // In state 0 the call neither prints nor changes the state.
    EXPECT_EQ(m.fpeReportState, 0);
    // State 1 asks for a report; printing it moves the state on to 2, so it can be seen that the
    // report was made.
    m.fpeReportState = 1;
    m.ReportFpe(1, 2, 3, 4, 0.5, 1.5, 2.5, 3.5, 4.5);
    EXPECT_EQ(out.str(),
              "fpe in i1: 1, i2: 2, i3: 3, i4: 4\na1: 0.5 a2: 1.5 a3: 2.5 a4: 3.5 a5: 4.5 \n");
    EXPECT_EQ(m.fpeReportState, 2);
}

// ---------------------------------------------------------------------------
// Tracer outputs

namespace {

// Adds to the submodel fixture what tracer outputs need: a grid table with the zone grid,
// statistic descriptors and one tracer record.
class TracerOutputs : public SubmodelBase {
protected:
    void SetUp() override {
        // The base set-up comes first; it writes the control file and fills the settings that are
        // extended here.
        SubmodelBase::SetUp();
        table = gridtest::FreshTable();
        // Marks column 5 as outside the basin; the other cells keep zone code 1 from the matrix's
        // initial value.
        for (int r = 1; r <= 4; ++r) zoneGrid[r][5] = -9999.0f;
        table[1].data = zoneGrid.data();
        table[1].internalName = "[zone_grid]";
        settings.gridinfo = table.data();
        // Tracers count from 1, so one tracer needs two places.
        tracers.resize(2);
        TracerRecord& t = tracers[1];
        t.name = "sul";
        t.radioactive = 1;
        t.half_time = 10;
        // The path ends with a slash because file names are appended to it directly.
        t.path = dir;
        t.statext = "stat";
        t.gridext = "grid";
        t.statcode = 2001;
        t.gridcode = 0;
    }
    std::vector<GridTableEntry> table;
    gridtest::Matrix zoneGrid{4, 5, 1.0f};  // zone 1, column 5 outside the basin
    std::vector<TracerRecord> tracers;
    std::vector<StatisticDescriptor> descriptors =
        std::vector<StatisticDescriptor>(kStatisticDescriptorCount + 1);
};

}  // namespace

TEST_F(TracerOutputs, NoTracersNothingCreated) {
    teilmodellklasse m(out, Module("snow_model"));
    int status = -1;
    // A null tracer array is fine as long as the count is 0, and the status must still be set from
    // -1 to 0.
    m.InitTracers(status, 0, nullptr, descriptors.data(), 100);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(m.tracerCount, 0);
    EXPECT_TRUE(m.tracerOutputs.empty());
    EXPECT_TRUE(table[2].internalName.empty());
    // Freeing has to work even though nothing was created, so callers need not check the count
    // first.
    m.FreeTracers();
    m.FreeMemory();
}

TEST_F(TracerOutputs, OneTracerGetsGridsAndATable) {
    teilmodellklasse m(out, Module("snow_model"));
    int status = -1;
    m.InitTracers(status, 1, tracers.data(), descriptors.data(), 100);
    ASSERT_EQ(status, 0);
    const TracerOutput& o = m.tracerOutputs[1];
    // The name joins the path, the tracer name, the beginning of the module name and the beginning
    // of the extension: sul, snow_, a point and sta.
    EXPECT_EQ(o.statFileName, dir + "sulsnow_.sta");
    EXPECT_EQ(o.concFileName, dir + "sulsnow_.gri");
    // The heading is already in the file after InitTracers. Its third line gives the area shares
    // of zones 1 and 3.
    EXPECT_EQ(ReadFileText(o.statFileName),
              "YY\tMM\tDD\tHH\t\"1\"\t\"3\"\ttot_average\n"
              "tracer concentration for tracer 1 (sul) _submodel:snow_model\n"
              "--\t--\t--\t--\t0.4000000\t0.6000000\t1.0000\n");
    // The descriptor points to the row values of the tracer output, so it must be reset when they
    // are freed, as checked further below.
    EXPECT_NE(descriptors[0].rowValues, nullptr);
    // The zone grid takes position 1, so the two tracer grids get the next free ones,
    // concentration before flux.
    EXPECT_EQ(o.concPosition, 2);
    EXPECT_EQ(o.fluxPosition, 3);
    EXPECT_EQ(table[2].internalName, "concstor_tracer_1_snow_model");
    EXPECT_EQ(table[3].internalName, "concflux_tracer_1_snow_model");
    // The flux grid is entered with the same file name as the concentration grid.
    EXPECT_EQ(table[3].fileName, dir + "sulsnow_.gri");
    // The table refers to the very grid the module works on, not to a copy, so other modules see
    // each change.
    EXPECT_EQ(table[2].data, o.concGrid);
    EXPECT_EQ(o.concGrid[2][4], 0.0f);
    EXPECT_EQ(o.concGrid[2][5], -9999.0f) << "outside the basin";
    // Unlike the concentration grid, the flux grid starts at 0 outside the basin too, so its cells
    // cannot serve as a basin mask.
    EXPECT_EQ(o.fluxGrid[2][5], 0.0f);
    // exp((60 / 60 / -24) / (1.442695041111 * 10))
    EXPECT_NEAR(tracers[1].decayFactor, 0.99711605, 1e-7);
    // The zone values count from 1 like the zone records, so place 2 belongs to zone 3; its cell
    // count n starts at 0.
    EXPECT_EQ(o.zoneValues[2].zonenwert, 3);
    EXPECT_EQ(o.zoneValues[2].n, 0);

    // Comes before FreeMemory and undoes both registrations as well as the link from the
    // descriptor.
    m.FreeTracers();
    EXPECT_TRUE(table[2].internalName.empty());
    EXPECT_TRUE(table[3].internalName.empty());
    EXPECT_EQ(table[2].data, nullptr);
    EXPECT_EQ(descriptors[0].rowValues, nullptr);
    m.FreeMemory();
}

TEST_F(TracerOutputs, FailuresComeBackInTheStatus) {
    teilmodellklasse m(out, Module("snow_model"));
    tracers[1].statcode = 5001;  // the output list names no zone ...
    // Changed on the module and not in the settings, so the second module below does not get this
    // list.
    m.outputList = {1, 9};       // ... code 9 exists nowhere
    m.outputListCount = 1;
    int status = 0;
    m.InitTracers(status, 1, tracers.data(), descriptors.data(), 100);
    EXPECT_EQ(status, 1);
    // Must also work after a failed InitTracers, when just part of the outputs may exist.
    m.FreeTracers();

    // Stored concentrations are read from their grid; a missing file fails
    // like any grid read, and nothing is registered.
    teilmodellklasse stored(out, Module("snow_model"));
    // Asks for stored concentrations, so InitTracers has to read a grid file that was never
    // written here.
    stored.StateReadCode = 1;
    tracers[1].statcode = 1000;
    stored.InitTracers(status, 1, tracers.data(), descriptors.data(), 100);
    // The status still held 1 from the first module; 21 shows that the new failure replaces it.
    EXPECT_EQ(status, 21);
    EXPECT_TRUE(table[2].internalName.empty());
    stored.FreeTracers();
    m.FreeMemory();
    stored.FreeMemory();
}
