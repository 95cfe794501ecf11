/*
 * Checks the base class that reads control files, through small files written into a temporary
 * directory. A test wraps its file in a Reader, calls FindSection to place controlStream behind a
 * section line, and then reads values one after another, so the order of the reads must follow the
 * lines of the file. Failures arrive as numeric codes through CodeOf, while their messages collect
 * in the reader's own `out`. Tests of statistics, dates, interpolation and error reports need no
 * control file and pass "none". The lake section functions and the string helpers are checked at
 * the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "framework/errorcode.h"
#include "framework/modelobject.h"
#include "framework/strhelp.h"
#include "testutil.h"

namespace {

struct Reader : modelobject {
    std::ostringstream out;
    explicit Reader(const std::string& file) : modelobject(out, file, false, "", "") {
        SetObjectName("reader");
    }
    // Closes the control stream if a test left it open; the body runs while `out` still exists.
    ~Reader() override { FreeMemory(); }
};

}  // namespace

TEST(FindSection, SectionOnLastLineNeedsALineEnd) {
    TempDir dir;
    struct Case {
        const char* text;
        int found;
    } cases[] = {
        {"a 1\n[sec]\n", 1},
        {"a 1\n[sec]", 0},
        {"[sec] trailing words\nvalue\n", 1},
        {"x [sec]\n", 0},        // not the first word of its line
        {"[SEC]\n", 0},          // case matters
        {"[sec]x\n[sec]\n", 1},  // a longer word is not the section
        {"", 0},
    };
    // A new Reader for each text starts the search with a fresh stream. With 0 as second argument
    // a missing section is only reported by the result 0; with 1 it raises code 17.
    for (const Case& c : cases) {
        Reader r(dir.write("c.txt", c.text));
        EXPECT_EQ(r.FindSection("[sec]", 0), c.found) << c.text;
    }
}

TEST(FindSection, MissingSectionWithReportRaises17WithMessage) {
    TempDir dir;
    Reader r(dir.write("c.txt", "[other]\n1\n"));
    EXPECT_EQ(CodeOf([&] { r.FindSection("[sec]", 1); }), 17);
    EXPECT_EQ(r.out.str(), "error in control file, [sec](EOF)not found!\n");
}

TEST(FindSection, StreamStandsAtTheLineAfterTheSection) {
    TempDir dir;
    Reader r(dir.write("c.txt", "[a]\n1\n[b] text\n\n  42 rest of line\n7\n"));
    ASSERT_EQ(r.FindSection("[b]", 1), 1);
    int v = 0;
    std::string line;
    // The blank line and the indentation before 42 are skipped. The remainder of the line comes
    // back in `line` with its leading blank.
    EXPECT_EQ(r.ReadValue(r.controlStream, "%d", &v, "value", line), 1);
    EXPECT_EQ(v, 42);
    EXPECT_EQ(line, " rest of line");
    // Works only because the read before also consumed " rest of line"; otherwise %d would meet
    // the word "rest" and fail.
    EXPECT_EQ(r.ReadValue(r.controlStream, "%d", &v, "value", line), 1);
    EXPECT_EQ(v, 7);
    // Finding an earlier section rewinds.
    ASSERT_EQ(r.FindSection("[a]", 1), 1);
    EXPECT_EQ(r.ReadValue(r.controlStream, "%d", &v, "value", line), 1);
    EXPECT_EQ(v, 1);
}

TEST(ReadValue, UnreadableValuePrintsDiagnosticsAndRaises17) {
    TempDir dir;
    Reader r(dir.write("c.txt", "[s]\nabc def\nnextword more\n"));
    r.FindSection("[s]", 1);
    int v = 0;
    std::string line;
    // "abc" does not match %d, so the read status is 0. The report then shows the first word of
    // the following line to help locate the place. The label and the object name are joined
    // without a separator, which is why the label ends in a blank.
    EXPECT_EQ(CodeOf([&] { r.ReadValue(r.controlStream, "%d", &v, "count ", line); }), 17);
    const std::string text = r.out.str();
    EXPECT_NE(text.find("--> In .\n Status of read statement: 0\n     Format of input read: %d\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  Next line in Zelbo control file: nextword\n\n\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("error in control file, count readernot found!\n"), std::string::npos);
}

TEST(ReadValue, FloatsWordsAndTwoValues) {
    TempDir dir;
    Reader r(dir.write("c.txt", "[s]\n2.5 mm\nname rest\n3 4 pair\n1.5 x\n"));
    r.FindSection("[s]", 1);
    float f = 0;
    std::string word, line;
    r.ReadValue(r.controlStream, "%f", &f, "f", line);
    EXPECT_FLOAT_EQ(f, 2.5f);
    r.ReadValue(r.controlStream, "%s", &word, "w", line);
    EXPECT_EQ(word, "name");
    int a = 0, b = 0;
    r.ReadTwoValues(r.controlStream, "%d %d", &a, &b, "pair", line);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 4);
    EXPECT_EQ(line, " pair");
    float x = 0, y = 0;
    // On "1.5 x" the first %f succeeds and the second fails; one value out of two counts as an
    // error.
    EXPECT_EQ(CodeOf([&] { r.ReadTwoValues(r.controlStream, "%f %f", &x, &y, "xy ", line); }), 17);
    EXPECT_NE(r.out.str().find("error in control file, xy readernot found!\n"), std::string::npos);
}

TEST(ReadValue, OverlongWordIsRefusedWith17) {
    TempDir dir;
    Reader r(dir.write("c.txt", "[s]\n" + std::string(40, 'w') + "\n"));
    r.FindSection("[s]", 1);
    std::string word, line;
    // The last argument limits the word length: 40 characters against 20 raise the code.
    EXPECT_EQ(CodeOf([&] { r.ReadValue(r.controlStream, "%s", &word, "w", line, 20); }), 17);
}

TEST(RunningStatistics, WeightedValuesAboveNodataGiveCountSumMeanAndDeviation) {
    Reader r("none");
    r.ResetStatistics(-9999);
    // ignored: nodata itself and anything not above nodata + 1
    r.AddToStatistics(-9999, 1);
    r.AddToStatistics(-9998.5, 1);
    r.AddToStatistics(2, 0.5f);
    r.AddToStatistics(4, 0.5f);
    r.AddToStatistics(6, 1);
    r.AddToStatistics(1, 1);
    float n, mn, mx, sum, mean, sd;
    r.GetStatistics(&n, &mn, &mx, &sum, &mean, &sd);
    // The count is the sum of the weights, 0.5 + 0.5 + 1 + 1 = 3, not the number of calls.
    EXPECT_FLOAT_EQ(n, 3.0f);
    // seeded by the first counted value although its weight is 0.5
    EXPECT_FLOAT_EQ(mn, 1.0f);
    EXPECT_FLOAT_EQ(mx, 6.0f);
    // Each value enters times its weight: 0.5 * 2 = 1 and 0.5 * 4 = 2, then 6 and 1, together 10.
    EXPECT_FLOAT_EQ(sum, 1 + 2 + 6 + 1);
    EXPECT_FLOAT_EQ(mean, 10.0f / 3.0f);
    // sum of squares 2 + 8 + 36 + 1 = 47; (47 - 100/3) / 2
    EXPECT_NEAR(sd, std::sqrt((47.0 - 100.0 / 3.0) / 2.0), 1e-5);
}

TEST(RunningStatistics, DeviationIsNodataUpToAWeightOfTwoAndNeverNegative) {
    Reader r("none");
    r.ResetStatistics(-9999);
    float n, mn, mx, sum, mean, sd;
    // With nothing added the weight sum is 0, so mean and deviation give the nodata value instead
    // of a division by zero.
    r.GetStatistics(&n, &mn, &mx, &sum, &mean, &sd);
    EXPECT_EQ(mean, -9999.0f);
    EXPECT_EQ(sd, -9999.0f);
    r.AddToStatistics(5, 1);
    r.AddToStatistics(7, 1);
    r.GetStatistics(&n, &mn, &mx, &sum, &mean, &sd);
    // A weight sum of exactly 2 is still too small for a deviation, though minimum and maximum are
    // already valid.
    EXPECT_EQ(sd, -9999.0f);
    EXPECT_FLOAT_EQ(mn, 5);
    EXPECT_FLOAT_EQ(mx, 7);
    r.ResetStatistics(-9999);
    for (int i = 0; i < 5; ++i) r.AddToStatistics(0.1, 0.1f);
    r.GetStatistics(&n, &mn, &mx, &sum, &mean, &sd);
    EXPECT_EQ(sd, -9999.0f);  // weight sum 0.5 is not above 2
    r.ResetStatistics(-9999);
    // For equal values the sum of squares minus the squared sum over n can round to slightly below
    // zero. Its root would be NaN, which fails the check for >= 0.
    for (int i = 0; i < 30; ++i) r.AddToStatistics(0.1, 1);
    r.GetStatistics(&n, &mn, &mx, &sum, &mean, &sd);
    EXPECT_GE(sd, 0.0f);
    EXPECT_LT(sd, 1e-6f);
}

TEST(Dates, KeysCountHoursAndTheEndDateIsKept) {
    // The expected values fit year * 8928 + month * 744 + day * 24 + hour, where 744 is 31 days of
    // 24 hours and 8928 is twelve such months.
    EXPECT_EQ(DateKey(2000, 1, 1, 0), 2000 * 8928 + 744 + 24);
    EXPECT_EQ(DateKey(2000, 2, 1, 5) - DateKey(2000, 1, 31, 5), 24);
    Reader r("none");
    r.SetEndDate(2004, 3, 1, 12);
    EXPECT_EQ(r.endKey, DateKey(2004, 3, 1, 12));
    EXPECT_EQ(r.endDate.hour, 12);
    EXPECT_EQ(r.endDate.year, 2004);
    // Setting an end date in the leap year 2004 leaves February at 28 days in the table.
    EXPECT_EQ(r.monthDays[2], 28);
}

TEST(InterpolateLinear, FollowsTheLineAlsoBeyondAndEqualAbscissaeGiveTheFirstValue) {
    Reader r("none");
    // Both points have abscissa 1, where a slope would divide by zero; the first ordinate, 5, is
    // returned.
    EXPECT_DOUBLE_EQ(r.InterpolateLinear(1, 5, 1, 9, 3), 5);
    EXPECT_DOUBLE_EQ(r.InterpolateLinear(0, 0, 10, 20, 2.5), 5);
    EXPECT_DOUBLE_EQ(r.InterpolateLinear(0, 0, 10, 20, 12), 24);
}

TEST(ErrorReports, NameTheFileAndRaiseTheirCode) {
    Reader r("none");
    EXPECT_EQ(CodeOf([&] { r.WriteError("out/a.grd", 26); }), 26);
    EXPECT_EQ(CodeOf([&] { r.ReadError("in/b.grd", 22); }), 22);
    EXPECT_EQ(r.out.str(), "write error out/a.grd ! (26)\nread error in/b.grd ! (22)\n");
}

TEST(ControlStream, ClosedByFreeMemory) {
    TempDir dir;
    Reader r(dir.write("c.txt", "[s]\n"));
    r.FindSection("[s]", 1);
    ASSERT_NE(r.controlStream, nullptr);
    // The destructor of Reader calls FreeMemory again, so it must also cope with a stream that is
    // already closed.
    r.FreeMemory();
    EXPECT_EQ(r.controlStream, nullptr);
}

// A submodel's lake section: the switch is its first value, the rest of
// the section is read from the open file, and the end closes it.
TEST(LakeSection, ReadsTheSwitchAndLeavesTheFileAtTheNextValue) {
    TempDir dir;
    Reader r(dir.write("c.txt", "[a]\n1\n[lake_model]\n3 switch\n2 method\n"));
    std::string rest;
    EXPECT_EQ(OpenLakeSection(r, "[lake_model]", rest), 3);
    EXPECT_EQ(rest, " switch");
    int method = 0;
    EXPECT_EQ(r.ReadValue(r.controlStream, "%d", &method, "initialization method for ", rest), 1);
    EXPECT_EQ(method, 2);
    CloseLakeSection(r, "[lake_model]");
    EXPECT_EQ(r.controlStream, nullptr);
    EXPECT_EQ(r.out.str(), "");
}

TEST(LakeSection, MissingFileSectionOrSwitchEndTheSetUp) {
    TempDir dir;
    std::string rest;
    const std::string absent = dir.file("absent.ctl");
    // Constructing a Reader on an absent file raises nothing; the failure, code 28, comes when the
    // section is opened.
    Reader none(absent);
    EXPECT_EQ(CodeOf([&] { OpenLakeSection(none, "[lake_model]", rest); }), 28);
    EXPECT_EQ(none.out.str(), "error opening " + absent + "\n");
    Reader noSection(dir.write("a.txt", "[other]\n1\n"));
    EXPECT_EQ(CodeOf([&] { OpenLakeSection(noSection, "[lake_model]", rest); }), 17);
    Reader noSwitch(dir.write("b.txt", "[lake_model]\nnone\n"));
    EXPECT_EQ(CodeOf([&] { OpenLakeSection(noSwitch, "[lake_model]", rest); }), 17);
}

TEST(ObjectName, LongerThanHundredCharactersIsRefused) {
    Reader r("none");
    EXPECT_EQ(CodeOf([&] { r.SetObjectName(std::string(101, 'n')); }), 17);
    // Exactly 100 characters are still accepted.
    r.SetObjectName(std::string(100, 'n'));
    EXPECT_EQ(r.objectName.size(), 100u);
}

TEST(StringHelpers, CutStopsAtTheEndAndFindGivesZeroForAbsentText) {
    std::string t = "abcdef";
    // The last argument is not a length: 1 and 2 give the three characters at positions 1 to 3.
    EXPECT_EQ(CutSubstring(t, 1, 2), "bcd");
    t = "abcdef";
    EXPECT_EQ(CutSubstring(t, -1, 2), "abcdef");
    EXPECT_EQ(CutSubstring(t, 4, 10), "ef");
    EXPECT_EQ(FindSubstring("abc", "a"), 0);
    // 0 stands for absent text as well as for a match at the start, so the result alone does not
    // tell them apart.
    EXPECT_EQ(FindSubstring("abc", "x"), 0);
    EXPECT_EQ(FindSubstring("abc", "c"), 2);
}
