// The inflows of a routing description: the three modes, the external
// inflow tables positioned on the start date and read step by step with
// their date check, and the codes of their faults.
#include <gtest/gtest.h>

#include <string>

#include "routing/routingdesc.h"
#include "routing_fixture.h"
#include "testutil.h"

using namespace routingtest;

namespace {

// The description of subbasin 5 (60 km^2) with one inflow, ZL 1, through
// a channel of 10 km^2: 1 m^3/s is 1 * 0.06 * 60 / 10 = 0.36 mm per step.
struct OneInflow {
    TempDir dir;
    Basin basin{{3, 5}, {0.4f, 0.6f}};
    int status = -1;
    routingclass d;
    SharedArrays arrays{4, 4};

    OneInflow() : d(status, basin.out, basin.Settings(5, 0, 0, 0, 1, 60)) {}

    std::string Table(const std::string& text) { return dir.write("q.txt", text); }
    // SetInflowMode for mode 4 with the run starting at the given date;
    // returns the code raised, 0 for none.
    int Extern(const std::string& file, int64_t startRow, int startColumn, int64_t year = 2000,
               int64_t month = 1, int64_t day = 1, int64_t hour = 0) {
        basin.out.str("");
        const int code = CodeOf([&] {
            d.SetInflowMode(1, 1, routingclass::kInflowExtern, file, startRow, 0, startColumn, year,
                            month, day, hour);
        });
        if (code == 0) {
            Channel c;
            c.area = 10;
            Add(d, 1, 1, c);
        }
        return code;
    }
    int Read(int64_t year, int64_t month, int64_t day, int64_t hour) {
        basin.out.str("");
        return CodeOf([&] { d.ReadExternalInflows(arrays.flow(), year, month, day, hour); });
    }
    float Inflow() const { return arrays.flowData[0][3]; }
};

const char kThreeHours[] =
    "year month day hour Q\n"
    "2000 1 1 0 1.5\n"
    "2000 1 1 1 3.0\n"
    "2000 1 1 2 4.5\n";

}  // namespace

// A constant inflow keeps its value; an internal inflow starts with 0.
TEST(Inflows, ConstantAndInternalModes) {
    OneInflow t;
    ASSERT_EQ(t.status, 0);
    t.d.SetInflowMode(1, 1, routingclass::kInflowConstant, "", 0, 2.5f, 0, 2000, 1, 1, 0);
    EXPECT_EQ(t.d.zlNumber[1], 1);
    EXPECT_EQ(t.d.zlMode[1], 1);
    EXPECT_FLOAT_EQ(t.d.zlValue[0][1], 2.5f);
    t.d.SetInflowMode(1, 1, routingclass::kInflowIntern, "", 0, 2.5f, 0, 2000, 1, 1, 0);
    EXPECT_EQ(t.d.zlMode[1], 3);
    EXPECT_FLOAT_EQ(t.d.zlValue[0][1], 0);
    // Reading the external inflows leaves the other modes alone.
    t.arrays.flowData[0][3] = 7;
    EXPECT_EQ(t.Read(2000, 1, 1, 0), 0);
    EXPECT_FLOAT_EQ(t.Inflow(), 7);
}

// Positioned on the start date, the table gives the discharge of the step
// in the start column (5: the first value after the date) as mm over the
// inflow's channel area, one row per step.
TEST(Inflows, ExternalTableIsReadStepByStep) {
    OneInflow t;
    ASSERT_EQ(t.Extern(t.Table(kThreeHours), 1, 5, 2000, 1, 1, 1), 0) << t.basin.out.str();
    EXPECT_FLOAT_EQ(t.d.zlValue[0][1], 3.0f);  // the row of the start date
    EXPECT_EQ(t.Read(2000, 1, 1, 1), 0);
    EXPECT_NEAR(t.Inflow(), 3.0f * 0.36f, 1e-6);
    EXPECT_EQ(t.Read(2000, 1, 1, 2), 0);
    EXPECT_NEAR(t.Inflow(), 4.5f * 0.36f, 1e-6);
    // The start date on the last row is accepted; the next step finds no row.
    EXPECT_EQ(t.Read(2000, 1, 1, 3), 35);
    EXPECT_EQ(t.basin.out.str(), "error reading from " + t.dir.file("q.txt") +
                                     " (or from its buffer) for inflow 1\nreached end of file!\n");
}

TEST(Inflows, RowOfAnotherDateIsCode36) {
    OneInflow t;
    ASSERT_EQ(t.Extern(t.Table(kThreeHours), 1, 5), 0);
    EXPECT_EQ(t.Read(2000, 1, 1, 0), 0);
    EXPECT_EQ(t.Read(2000, 1, 1, 5), 36);
    EXPECT_EQ(t.basin.out.str(), "error comparing dates in " + t.dir.file("q.txt") +
                                     ":\n     read: 2000.1.1, 1. h,\nshould be: 2000.1.1, 5. h.\n");
}

// Two-digit years are years of the 1900s, at set-up and in every step.
TEST(Inflows, TwoDigitYears) {
    OneInflow t;
    ASSERT_EQ(t.Extern(t.Table("84 12 31 24 2.0 0.5\n85 1 1 24 4.0 0.7\n"), 1, 6, 1984, 12, 31, 24),
              0)
        << t.basin.out.str();
    EXPECT_FLOAT_EQ(t.d.zlValue[0][1], 0.5f);  // column 6: the second value
    EXPECT_EQ(t.Read(1984, 12, 31, 24), 0);
    EXPECT_EQ(t.Read(1985, 1, 1, 24), 0);
    EXPECT_NEAR(t.Inflow(), 0.7f * 0.36f, 1e-6);
}

// The start row counts the lines of the file with its header: line 3 is
// the second data row, so a start date in the first one is not found.
// A start row within the header starts at the first data row.
TEST(Inflows, StartRowCountsTheLinesOfTheFile) {
    {
        OneInflow t;
        const std::string file = t.Table(kThreeHours);
        EXPECT_EQ(t.Extern(file, 3, 5, 2000, 1, 1, 1), 0);
        EXPECT_FLOAT_EQ(t.d.zlValue[0][1], 3.0f);
    }
    {
        OneInflow t;
        const std::string file = t.Table(kThreeHours);
        EXPECT_EQ(t.Extern(file, 3, 5, 2000, 1, 1, 0), 38);
        EXPECT_EQ(t.basin.out.str(), "starting date 1.1.2000, 0. h in " + file +
                                         " not found (search started at row 3)\n");
    }
    {
        OneInflow t;
        EXPECT_EQ(t.Extern(t.Table(kThreeHours), 1, 5, 2000, 1, 1, 0), 0);
        EXPECT_FLOAT_EQ(t.d.zlValue[0][1], 1.5f);
    }
}

TEST(Inflows, TableFaultsAndTheirCodes) {
    {
        OneInflow t;
        const std::string file = t.dir.file("absent.txt");
        EXPECT_EQ(t.Extern(file, 1, 5), 37);
        EXPECT_EQ(t.basin.out.str(), "error opening " + file + " for inflow 1\n");
    }
    {
        // One header line and three rows: from line 1 the reader gets to
        // line 3 of the rows counted (header + 2 steps) before it runs out.
        OneInflow t;
        const std::string file = t.Table(kThreeHours);
        EXPECT_EQ(t.Extern(file, 10, 5), 38);
        EXPECT_EQ(t.basin.out.str(),
                  "error searching in " + file + " for row 10\nactual reached row: 3\n");
    }
    {
        OneInflow t;
        const std::string file = t.Table(kThreeHours);
        EXPECT_EQ(t.Extern(file, 1, 6), 38);
        EXPECT_EQ(t.basin.out.str(), " there is not the required number of columns in " + file +
                                         " for reading ZL[1] and the follwoing 0 tracer values "
                                         "starting from column 6\n");
    }
    {
        // Column 4 is the hour of the date, no discharge.
        OneInflow t;
        const std::string file = t.Table(kThreeHours);
        EXPECT_EQ(t.Extern(file, 1, 4), 38);
        EXPECT_EQ(t.basin.out.str(),
                  " the start column 4 in " + file +
                      " for reading ZL[1] addresses no value column (the date takes columns 1 "
                      "to 4, the first value stands in column 5)\n");
    }
    {
        OneInflow t;
        const std::string file = t.Table("only a header\n");
        EXPECT_EQ(t.Extern(file, 1, 5), 202);
        EXPECT_EQ(t.basin.out.str(),
                  "error reading " + file + " for inflow 1: the file holds no data row\n");
    }
}

// The inflow's row must be an inflow row of the description.
TEST(Inflows, RowThatIsNoInflowRowIsRefused) {
    Basin b{{3, 5}, {0.4f, 0.6f}};
    int status = -1;
    routingclass d(status, b.out, b.Settings(5, 1, 0, 0, 1));
    ASSERT_EQ(status, 0);
    EXPECT_EQ(CodeOf([&] {
                  d.SetInflowMode(1, 1, routingclass::kInflowConstant, "", 0, 1, 0, 2000, 1, 1, 0);
              }),
              17);
    EXPECT_EQ(CodeOf([&] {
                  d.SetInflowMode(2, 1, routingclass::kInflowConstant, "", 0, 1, 0, 2000, 1, 1, 0);
              }),
              0);
}
