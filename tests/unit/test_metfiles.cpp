/*
 * Checks the readers for station tables, regression files and grid lists, from scanning a single
 * number up to reading whole blocks of records. The file tests write a small input into a
 * temporary directory, call a reader, and compare the returned records and the text the reader put
 * into a string stream. Block reading follows a fixed path: a search finds the record of the start
 * date and returns the position behind it, and the caller then hands that offset and line number
 * to the block reader, which moves them forward for its next call. Record buffers and station
 * arrays count from 1, and a refused input is expected to end with code 49.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "framework/errorcode.h"
#include "meteo/metfiles.h"
#include "testutil.h"

namespace {

// Three stations behind two additional columns; hourly records.
const char kThreeStations[] =
    "hourly precipitation, three stations\n"
    "YY\tMM\tDD\tHH\tname\tflag\t500\t800.5\t1200\n"
    "YY\tMM\tDD\tHH\tname\tflag\t3500100\t3500200.25\t3500300\n"
    "YY MM DD HH name flag 5200100 5200200 5200300.5\n"
    "YY MM DD HH name flag st1 st2 st3\n"
    "2003 1 1 0 a x 1.5 -10000 2.5\n"
    "2003 1 1 1 a x 0 0 0\n"
    "2003 1 1 2 a x 10000 9999 -9999\n"
    "2003 1 1 3 a x 0.2 n/a 0.4\n"
    "2003 1 1 4 a x 1 2 3 trailing text 99\n";

// The arguments come year first, but ModelDate is filled hour first. The braces assign by
// position, so changing the order of its fields would silently mix up the dates in these tests.
ModelDate Date(int64_t year, int64_t month, int64_t day, int64_t hour) {
    return ModelDate{hour, day, month, year};
}

// Emits the lowest byte first by shifting 8 bits further for each byte: 2003 = 0x07D3 becomes D3
// 07 and then zeros. Signed values arrive cast to unsigned, which keeps two's complement, so -1
// becomes eight FF bytes.
void PutLittleEndian(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// One record in the byte layout of binary regression files, built byte by
// byte so that it does not depend on how this machine lays out structs.
std::string BinaryRecord(int64_t y, int64_t m, int64_t d, int64_t h, const float (&p)[11]) {
    std::string out;
    // Four dates of 8 bytes and eleven floats of 4 bytes give 32 + 44 = 76 bytes without padding,
    // the record size that the offsets in the tests below are multiples of.
    for (int64_t v : {y, m, d, h}) PutLittleEndian(out, static_cast<uint64_t>(v), 8);
    for (float f : p) {
        // Copies the bit pattern; a cast to an integer would convert the value instead. 1.5f has
        // the bits 0x3FC00000 and is written as 00 00 C0 3F.
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        PutLittleEndian(out, bits, 4);
    }
    return out;
}

// The order of p is a1, b1, h1, a2, b2, h2, a3, b3, c0, cx, cy. The text header and
// ExpectSameRecord use the same order, so all three have to change together.
struct RegressionRow {
    int64_t y, m, d, h;
    float p[11];
};

// Rows 0 to 2 are consecutive hours, row 2 carries missing markers, and row 3 has the year 103,
// which the start search treats as 2003. Tests depend on this order and on the number of rows: a
// start at row 1 leaves exactly two rows for the next block.
const RegressionRow kRegressionRows[] = {
    {2003, 1, 1, 0, {1.5f, -0.0065f, 500, 2, -0.005f, 900, 3, -0.004f, -10000, 0, 0}},
    {2003, 1, 1, 1, {2.5f, -0.006f, 600, 3, -0.004f, 1000, 4, -0.003f, 1, 0.001f, -0.002f}},
    {2003, 1, 1, 2, {-10000, 0, 0, 0, 0, 0, 0, 0, -10000, 0, 0}},
    {103, 2, 1, 0, {0.25f, 0.125f, 100, 0.5f, 0.75f, 200, 1, 1.25f, 5, 6, 7}},
};

std::string TextRegression(const RegressionRow* rows, std::size_t n) {
    std::ostringstream s;
    // Nine significant digits are enough to bring any float back unchanged from its decimal form,
    // which the exact comparison of text and binary records needs.
    s.precision(9);
    // The leading "jr" and "mo" are what the reader recognizes the text form by, so these two
    // labels cannot be renamed freely.
    s << "jr\tmo\tdy\thr\ta1\tb1\th1\ta2\tb2\th2\ta3\tb3\tc0\tcx\tcy\n";
    for (std::size_t k = 0; k < n; ++k) {
        s << rows[k].y << "\t" << rows[k].m << "\t" << rows[k].d << "\t" << rows[k].h;
        for (float f : rows[k].p) s << "\t" << f;
        // Puts text behind the eleven parameters, so that the comparison also shows that the
        // reader ignores the rest of a line.
        s << "  comment\n";
    }
    return s.str();
}

// There is no header: record k begins at byte 76 * k, and reading may start at offset 0.
std::string BinaryRegression(const RegressionRow* rows, std::size_t n) {
    std::string s;
    for (std::size_t k = 0; k < n; ++k)
        s += BinaryRecord(rows[k].y, rows[k].m, rows[k].d, rows[k].h, rows[k].p);
    return s;
}

// Compares exactly, without a tolerance, because both forms have to yield the same floats.
void ExpectSameRecord(const RegressionRecord& a, const RegressionRecord& b) {
    EXPECT_EQ(a.year, b.year);
    EXPECT_EQ(a.month, b.month);
    EXPECT_EQ(a.day, b.day);
    EXPECT_EQ(a.hour, b.hour);
    // Listing the fields in file order lets a failure name the position: parameter 0 is a1,
    // parameter 10 is cy.
    const float pa[11] = {a.a1, a.b1, a.h1, a.a2, a.b2, a.h2, a.a3, a.b3, a.c0, a.cx, a.cy};
    const float pb[11] = {b.a1, b.b1, b.h1, b.a2, b.b2, b.h2, b.a3, b.b3, b.c0, b.cx, b.cy};
    for (int k = 0; k < 11; ++k) EXPECT_EQ(pa[k], pb[k]) << "parameter " << k;
}

}  // namespace

// The scanners return how many characters they used, and 0 means that the text does not begin with
// a number. A number ends at the first character that cannot continue it, so "12abc" uses 2
// characters and "7,5" gives 7.
TEST(MeteoScan, NumbersAreReadAsFormattedInputReadsThem) {
    struct Case {
        const char* token;
        std::size_t used;
        double value;
    } cases[] = {{"12", 2, 12},    {"-1.5e2", 6, -150}, {"+3", 2, 3},  {".5", 2, 0.5},
                 {"12abc", 2, 12}, {"7,5", 1, 7},       {"abc", 0, 0}, {"+-1", 0, 0},
                 {"-", 0, 0},      {"", 0, 0}};
    for (const Case& c : cases) {
        double v = 0;
        EXPECT_EQ(ScanNumber(c.token, v), c.used) << c.token;
        if (c.used > 0) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.token;
        }
    }
    // An overflowing real number still uses all its characters and becomes infinite, so callers
    // that need a finite value have to test for that themselves. The integer scanner differs, see
    // the last check of this test.
    double big = 0;
    EXPECT_EQ(ScanNumber("1e999", big), 5u);
    EXPECT_TRUE(std::isinf(big));
    float single = 0;
    // The float form has to give exactly 0.1f, which is not the same value as the double 0.1.
    EXPECT_EQ(ScanNumber("0.1", single), 3u);
    EXPECT_EQ(single, 0.1f);

    int64_t i = 0;
    EXPECT_EQ(ScanInteger("2003", i), 4u);
    EXPECT_EQ(i, 2003);
    // The integer ends at the decimal point, so 4 of the 6 characters are used.
    EXPECT_EQ(ScanInteger("2003.0", i), 4u);
    EXPECT_EQ(i, 2003);
    EXPECT_EQ(ScanInteger("+7", i), 2u);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(ScanInteger("x1", i), 0u);
    // Twenty nines exceed the int64_t range of about 9.2e18. This counts as no number instead of
    // being cut to the largest value.
    EXPECT_EQ(ScanInteger("99999999999999999999", i), 0u);
}

TEST(MeteoScan, TokensAreSeparatedByBlanksAndTabs) {
    TokenCursor c(" a\t\tbb  c\r");
    std::string_view t;
    ASSERT_TRUE(c.Next(t));
    EXPECT_EQ(t, "a");
    // Skip reports how many tokens it really passed. Only "bb" and "c" are left, so asking for 5
    // gives 2, and the carriage return at the end does not form a token of its own.
    EXPECT_EQ(c.Skip(5), 2);
    EXPECT_FALSE(c.Next(t));
}

// The limit itself is still valid: with 9999, both 9999 and -9999 pass unchanged. Larger
// magnitudes of either sign, NaN and infinity all collapse to one marker, -10000, so later code
// has a single value to compare with.
TEST(MeteoValues, ValuesBeyondTheNodataMagnitudeOrNoNumberBecomeTheMissingMarker) {
    const float n = 9999;
    EXPECT_EQ(MissingMarker(n), -10000.0f);
    struct Case {
        float in, out;
    } cases[] = {{-10000, -10000}, {10000, -10000}, {9999, 9999},
                 {-9999, -9999},   {0, 0},          {-10000.5f, -10000}};
    for (const Case& c : cases) EXPECT_EQ(ApplyValueRule(c.in, n), c.out) << c.in;
    EXPECT_EQ(ApplyValueRule(std::numeric_limits<float>::quiet_NaN(), n), -10000.0f);
    EXPECT_EQ(ApplyValueRule(std::numeric_limits<double>::infinity(), n), -10000.0);
}

// Missing values are left out of the comparison: {2, missing, 2} counts as equal, and a row with
// nothing but missing values does too. Valid values are compared with a small tolerance, which
// accepts a difference of 1e-10 at 1 but not one of 0.001.
TEST(MeteoValues, AllEqualCountsOnlyValidValues) {
    struct Case {
        double v[4];  // position 0 unused
        int expected;
    } cases[] = {
        {{0, 0, 0, 0}, 1},      {{0, -10000, -10000, -10000}, 1}, {{0, 0, 1, 0}, 0},
        {{0, 2, -10000, 2}, 1}, {{0, -9999, -9999, -9999}, 1},    {{0, 1, 1, 1.0000000001}, 1},
        {{0, 1, 1, 1.001}, 0}};
    for (const Case& c : cases) EXPECT_EQ(AllValidEqual(c.v, 3, 9999), c.expected);
}

// The two kinds of file follow different rules. Station years gain 1900 only below 100, so 100
// stays 100, whereas regression years gain it up to a much higher bound: 850 becomes 2750, and
// 1000 is left alone.
TEST(MeteoValues, ShortYearsAreCountedFrom1900) {
    EXPECT_EQ(StationYear(1), 1901);
    EXPECT_EQ(StationYear(0), 1900);
    EXPECT_EQ(StationYear(99), 1999);
    EXPECT_EQ(StationYear(100), 100);
    EXPECT_EQ(StationYear(2003), 2003);
    EXPECT_EQ(RegressionYear(99), 1999);
    EXPECT_EQ(RegressionYear(2005), 2005);
    EXPECT_EQ(RegressionYear(850), 2750);
    EXPECT_EQ(RegressionYear(1000), 1000);
}

// The divisors 76 and 48 fit 36 bytes per record plus 4 per station. For a million stations one
// record is larger than the whole budget and the division would give 0, so the capacity is held at
// 1 to let reading advance.
TEST(MeteoValues, StationBlocksTakeAbout262143Bytes) {
    EXPECT_EQ(StationBufferCapacity(10), 3449);  // 262143 / 76
    EXPECT_EQ(StationBufferCapacity(3), 5461);   // 262143 / 48
    EXPECT_EQ(StationBufferCapacity(1000000), 1);
}

// The 2 tells the reader to pass over name and flag behind the four date labels. The stations
// count from 1, and the header lines may mix tabs and blanks as separators.
TEST(StationHeader, ReadsAltitudesAndCoordinatesBehindTheLabels) {
    TempDir dir;
    std::ostringstream out;
    const StationHeader h = ReadStationHeaderFile(dir.write("p.dat", kThreeStations), 2, out);
    ASSERT_EQ(h.count, 3);
    EXPECT_EQ(h.altitude[1], 500);
    EXPECT_EQ(h.altitude[2], 800.5);
    EXPECT_EQ(h.altitude[3], 1200);
    EXPECT_EQ(h.x[2], 3500200.25);
    EXPECT_EQ(h.y[3], 5200300.5);
}

// The word "end" closes the list, so 700 is not a third station. The altitude line alone sets the
// count, and the two coordinate lines then have to supply that many numbers.
TEST(StationHeader, AltitudesEndAtTheFirstTextThatIsNoNumber) {
    TempDir dir;
    std::ostringstream out;
    const std::string file = dir.write("p.dat",
                                       "x\nYY MM DD HH 500 600 end 700\n"
                                       "YY MM DD HH 1 2\nYY MM DD HH 3 4\nlabels\n");
    const StationHeader h = ReadStationHeaderFile(file, 0, out);
    EXPECT_EQ(h.count, 2);
    EXPECT_EQ(h.y[2], 4);
}

TEST(StationHeader, RefusesFilesItCannotUse) {
    // The message is a fragment that has to occur in the output. In the second case the 500 is
    // taken up by the one additional column, which leaves no station. Column numbers count from 1
    // over the whole line: with one additional column, station 2 stands in column 4 + 1 + 2 = 7.
    struct Case {
        const char* text;
        int additionalColumns;
        const char* message;
    } cases[] = {
        {"x\nYY MM DD HH\nYY MM DD HH\nYY MM DD HH\n", 0, "no station"},
        {"x\nYY MM DD HH 500\nYY MM DD HH 1\nYY MM DD HH 2\n", 1, "no station"},
        {"x\nYY MM DD HH 500 600\nYY MM DD HH 1\nYY MM DD HH 3 4\n", 0,
         ", line 3: 1 of 2 x coordinates found"},
        {"x\nYY MM DD HH 500 600\nYY MM DD HH 1 2\nYY MM DD HH 3 north\n", 0,
         ", line 4: y coordinate of station 2 is no number: north"},
        {"x\nYY MM DD HH 500 600\nYY MM DD HH 1 2\n", 0, "the file ends in line 3"},
        // Not a finite number: refused like a word, naming station and column
        // (4 date labels, then the stations; here with 1 additional column).
        {"x\nYY MM DD HH 500 nan\nYY MM DD HH 1 2\nYY MM DD HH 3 4\n", 0,
         ", line 2: altitude of station 2 (column 6) is not a finite number: nan"},
        {"x\nYY MM DD HH 500 600\nYY MM DD HH inf 2\nYY MM DD HH 3 4\n", 0,
         ", line 3: x coordinate of station 1 (column 5) is not a finite number: inf"},
        {"x\nYY MM DD HH A 500 600\nYY MM DD HH A 1 2\nYY MM DD HH A 3 -INFINITY\n", 1,
         ", line 4: y coordinate of station 2 (column 7) is not a finite number: -INFINITY"},
        {"x\nYY MM DD HH NaN 600\nYY MM DD HH 1 2\nYY MM DD HH 3 4\n", 0,
         ", line 2: altitude of station 1 (column 5) is not a finite number: NaN"},
        // Too large for a double: formatted input makes it infinite.
        {"x\nYY MM DD HH 500 600\nYY MM DD HH 1 1e999\nYY MM DD HH 3 4\n", 0,
         ", line 3: x coordinate of station 2 (column 6) is not a finite number: 1e999"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::ostringstream out;
        const std::string file = dir.write("stations.dat", c.text);
        EXPECT_EQ(CodeOf([&] { ReadStationHeaderFile(file, c.additionalColumns, out); }), 49)
            << c.text;
        EXPECT_NE(out.str().find(c.message), std::string::npos) << out.str();
        // Whatever the reason for the refusal, the message also has to name the file.
        EXPECT_NE(out.str().find(file), std::string::npos) << out.str();
    }
    // A fresh stream, because the message for a file that cannot be opened is compared as a whole
    // and not searched for a fragment.
    std::ostringstream out;
    EXPECT_EQ(CodeOf([&] { ReadStationHeaderFile("/nonexistent/st.dat", 0, out); }), 49);
    EXPECT_EQ(out.str(), "\nerror opening /nonexistent/st.dat\n");
}

// "n/a" still uses up its place in the row, so 0.4 remains the value of station 3 and does not
// slide to station 2.
TEST(StationLine, AMalformedValueIsMissingAndShiftsNothing) {
    std::ostringstream out;
    ModelDate d;
    float v[4] = {0, 0, 0, 0};
    ASSERT_EQ(ParseStationLine<float>("2003 1 1 3 a x 0.2 n/a 0.4", 2, 3, 9999, d, v, "f", 9, out),
              LineParse::kRecord);
    EXPECT_EQ(d.year, 2003);
    EXPECT_EQ(d.hour, 3);
    EXPECT_EQ(v[1], 0.2f);
    EXPECT_EQ(v[2], -10000.0f);
    EXPECT_EQ(v[3], 0.4f);

    double w[4] = {0, 0, 0, 0};
    // Two rules meet here: "12abc" counts as 12 because the number in front is taken, while 10000
    // is readable but beyond the limit 9999 and becomes the marker.
    ASSERT_EQ(ParseStationLine<double>("01 3 15 12 12abc 10000 -7", 0, 3, 9999, d, w, "f", 9, out),
              LineParse::kRecord);
    EXPECT_EQ(d.year, 1);  // as written; the readers apply the year rule
    EXPECT_EQ(d.month, 3);
    EXPECT_EQ(d.day, 15);
    EXPECT_EQ(w[1], 12.0);
    EXPECT_EQ(w[2], -10000.0);
    EXPECT_EQ(w[3], -7.0);

    // A line of nothing but blanks, tabs and a carriage return is reported as blank and is no
    // error, which lets the block reader pass over empty lines.
    EXPECT_EQ(ParseStationLine<float>(" \t\r", 0, 3, 9999, d, v, "f", 9, out), LineParse::kBlank);
}

// A malformed value is tolerated, a lacking one is not, because it would be unclear which station
// it belongs to. In the first case a and x fill the two additional columns, so 2 of 3 values
// remain; in the third, "a" stands where the hour is expected.
TEST(StationLine, ARowWithTooFewValuesOrNoDateIsAnError) {
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {"2003 1 1 3 a x 0.2 0.4", "error in st.dat, line 17: 2 of 3 station values found"},
        {"2003 1 1 3 a", "line 17: 0 of 3 station values found behind 2 additional"},
        {"2003 1 1 a x 1 2 3", "line 17: a record has to begin with four integers"},
        {"2003 1", "line 17: a record has to begin with four integers"}};
    for (const Case& c : cases) {
        std::ostringstream out;
        ModelDate d;
        float v[4];
        EXPECT_EQ(
            CodeOf([&] { ParseStationLine<float>(c.line, 2, 3, 9999, d, v, "st.dat", 17, out); }),
            49)
            << c.line;
        EXPECT_NE(out.str().find(c.message), std::string::npos) << out.str();
    }
}

TEST(StationStart, FindsTheLineOfTheStartDate) {
    TempDir dir;
    std::ostringstream out;
    const std::string file = dir.write("p.dat", kThreeStations);
    const StartSearch s = FindStartLine(file, Date(2003, 1, 1, 2), out);
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.lineNumber, 8);
    EXPECT_EQ(s.line, "2003 1 1 2 a x 10000 9999 -9999");
    // The offset lies behind that line: the next line starts there.
    const std::string text = kThreeStations;
    EXPECT_EQ(text.substr(static_cast<std::size_t>(s.offset), 10), "2003 1 1 3");
    // One dot for the first record of the month (hour 0, day 1).
    EXPECT_EQ(out.str(), ".");

    // The search needs an exact match of the date: neither an hour behind the last record nor an
    // absent day falls back to a neighbouring record.
    EXPECT_FALSE(FindStartLine(file, Date(2003, 1, 1, 5), out).found);
    EXPECT_FALSE(FindStartLine(file, Date(2003, 1, 2, 0), out).found);
}

// The file holds the year as 01. The year rule has to be applied before the comparison, or the
// start date in 1901 would not match.
TEST(StationStart, TwoDigitYearsBelongToThe1900s) {
    TempDir dir;
    std::ostringstream out;
    const std::string file =
        dir.write("p.dat", "t\nYY MM DD HH 1\nYY MM DD HH 1\nYY MM DD HH 1\nt\n01 3 15 12 4\n");
    const StartSearch s = FindStartLine(file, Date(1901, 3, 15, 12), out);
    EXPECT_TRUE(s.found);
}

TEST(StationBlock, BlocksFollowEachOtherAndEndWithAnEmptyRecord) {
    TempDir dir;
    std::ostringstream out;
    const std::string file = dir.write("p.dat", kThreeStations);
    StartSearch s = FindStartLine(file, Date(2003, 1, 1, 0), out);
    ASSERT_TRUE(s.found);
    // These two variables hold the whole reading position. Each call below moves them forward, so
    // the same pair has to be passed on from block to block.
    int64_t offset = s.offset, line = s.lineNumber;
    std::vector<StationRecord> buffer;

    // The search has already used up the record of hour 0, so the first block of two begins with
    // hour 1.
    BlockRead b = ReadStationBlock(file, 2, 3, 9999, offset, line, buffer, 2, out);
    EXPECT_EQ(b.count, 2);
    EXPECT_FALSE(b.ended);
    EXPECT_EQ(buffer[1].hour, 1);
    EXPECT_EQ(buffer[2].hour, 2);
    EXPECT_EQ(buffer[2].values[1], -10000.0f);  // 10000 is beyond the magnitude
    EXPECT_EQ(buffer[2].values[2], 9999.0f);
    EXPECT_EQ(buffer[2].values[3], -9999.0f);

    // Hours 3 and 4 fill the block exactly. The end of the file is not reported yet, because a
    // block that is full of records has no room for the closing empty one.
    b = ReadStationBlock(file, 2, 3, 9999, offset, line, buffer, 2, out);
    EXPECT_EQ(b.count, 2);
    EXPECT_FALSE(b.ended);
    EXPECT_EQ(buffer[1].values[2], -10000.0f);  // "n/a"
    EXPECT_EQ(buffer[2].hour, 4);
    EXPECT_EQ(buffer[2].values[3], 3.0f);  // trailing text ignored

    // The file ended right after a complete block: the next block is one
    // empty record.
    b = ReadStationBlock(file, 2, 3, 9999, offset, line, buffer, 2, out);
    EXPECT_EQ(b.count, 1);
    EXPECT_TRUE(b.ended);
    EXPECT_TRUE(buffer[1].IsEmpty());
}

// The start search uses day 1, which leaves days 2 and 3. The count of 3 includes the closing
// empty record, so a caller that wants the number of real records must not take the count as it
// stands.
TEST(StationBlock, AShortBlockEndsWithTheEmptyRecordBehindTheLastLine) {
    TempDir dir;
    std::ostringstream out;
    // The last line has no line end and blank lines stand in between.
    const std::string file = dir.write("d.dat",
                                       "daily\nYY MM DD HH 1 2 3\nYY MM DD HH 0 10 20\n"
                                       "YY MM DD HH 0 0 0\nlabels\n"
                                       "2003 1 1 24 1 2 3\n\n2003 1 2 24 4 5 6\n   \n"
                                       "2003 1 3 24 7 8 9");
    StartSearch s = FindStartLine(file, Date(2003, 1, 1, 24), out);
    ASSERT_TRUE(s.found);
    int64_t offset = s.offset, line = s.lineNumber;
    std::vector<StationRecord> buffer;
    const BlockRead b = ReadStationBlock(file, 0, 3, 9999, offset, line, buffer, 10, out);
    EXPECT_EQ(b.count, 3);
    EXPECT_TRUE(b.ended);
    EXPECT_EQ(buffer[1].day, 2);
    EXPECT_EQ(buffer[2].day, 3);
    EXPECT_EQ(buffer[2].values[3], 9.0f);
    EXPECT_TRUE(buffer[3].IsEmpty());
}

TEST(StationBlock, AMalformedRowNamesFileAndLine) {
    TempDir dir;
    std::ostringstream out;
    const std::string file = dir.write("p.dat",
                                       "t\nYY MM DD HH 1 2\nYY MM DD HH 0 10\nYY MM DD HH 0 0\n"
                                       "t\n2003 1 1 0 1 2\n2003 1 1 1 3\n");
    StartSearch s = FindStartLine(file, Date(2003, 1, 1, 0), out);
    int64_t offset = s.offset, line = s.lineNumber;
    std::vector<StationRecord> buffer;
    EXPECT_EQ(CodeOf([&] { ReadStationBlock(file, 0, 2, 9999, offset, line, buffer, 5, out); }),
              49);
    EXPECT_NE(out.str().find("error in " + file + ", line 7: 1 of 2 station values found"),
              std::string::npos)
        << out.str();
}

TEST(StationBlock, LongLinesAndManyBlocksCrossTheReadBuffer) {
    // 5000 stations make lines of about 35 kB, so that lines and blocks fall
    // across the reader's 64 kB pieces.
    const int n = 5000;
    std::string text = "t\nYY MM DD HH";
    for (int i = 1; i <= n; ++i) text.append(" ").append(std::to_string(i));
    text += "\nYY MM DD HH";
    for (int i = 1; i <= n; ++i) text += " 0";
    text += "\nYY MM DD HH";
    for (int i = 1; i <= n; ++i) text += " 0";
    text += "\nlabels\n";
    for (int h = 0; h < 24; ++h) {
        text.append("2003 1 1 ").append(std::to_string(h));
        // Encodes hour and station in the value, so a shifted column or row would show. Station
        // 5000 gives 5000 % 1000 = 0, hence 10000 for hour 1.
        for (int i = 1; i <= n; ++i) text.append(" ").append(std::to_string(h * 10000 + i % 1000));
        text += "\n";
    }
    TempDir dir;
    std::ostringstream out;
    const std::string file = dir.write("wide.dat", text);
    EXPECT_EQ(ReadStationHeaderFile(file, 0, out).count, n);
    StartSearch s = FindStartLine(file, Date(2003, 1, 1, 0), out);
    ASSERT_TRUE(s.found);
    int64_t offset = s.offset, line = s.lineNumber;
    std::vector<StationRecord> buffer;
    // Hour 0 was used up by the start search, so the blocks hold the 23 records of hours 1 to 23.
    int expectedHour = 1;
    bool ended = false;
    while (!ended) {
        // The limit of 1e9 keeps the large test values, up to 230999, from being replaced by the
        // missing marker. With blocks of five, four full blocks bring 20 records, and the fifth
        // brings the last three and the empty one.
        const BlockRead b = ReadStationBlock(file, 0, n, 1e9f, offset, line, buffer, 5, out);
        for (int k = 1; k <= b.count; ++k) {
            // The empty record is included in the count but holds no data, so it has to be caught
            // before the values are compared.
            if (buffer[static_cast<std::size_t>(k)].IsEmpty()) break;
            const StationRecord& r = buffer[static_cast<std::size_t>(k)];
            ASSERT_EQ(r.hour, expectedHour);
            // The values stay far below 2^24, up to which a float holds every integer, so exact
            // equality is justified.
            EXPECT_EQ(r.values[1], static_cast<float>(expectedHour * 10000 + 1));
            EXPECT_EQ(r.values[n], static_cast<float>(expectedHour * 10000 + n % 1000));
            ++expectedHour;
        }
        ended = b.ended;
    }
    // The last record is hour 23 and the counter is raised once more behind it, so 24 proves that
    // no record was lost or read twice.
    EXPECT_EQ(expectedHour, 24);
}

TEST(RegressionFile, BinaryRecordsAreDecodedFieldByField) {
    // Year 2003 = 0x07D3, month 2, day 28, hour -1; a1 = 1.0f (0x3F800000),
    // cy = -2.5f (0xC0200000), the rest 0.
    unsigned char bytes[76] = {};
    // The fields begin at bytes 0 (year), 8 (month), 16 (day) and 24 (hour), the floats at 32. a1
    // therefore takes bytes 32 to 35, and cy, the eleventh, bytes 32 + 10 * 4 = 72 to 75; just
    // their nonzero high bytes are set.
    bytes[0] = 0xD3;
    bytes[1] = 0x07;
    bytes[8] = 2;
    bytes[16] = 28;
    for (int i = 24; i < 32; ++i) bytes[i] = 0xFF;
    bytes[34] = 0x80;
    bytes[35] = 0x3F;
    bytes[74] = 0x20;
    bytes[75] = 0xC0;
    const RegressionRecord r = DecodeRegressionRecord(bytes);
    EXPECT_EQ(r.year, 2003);
    EXPECT_EQ(r.month, 2);
    EXPECT_EQ(r.day, 28);
    EXPECT_EQ(r.hour, -1);
    EXPECT_EQ(r.a1, 1.0f);
    EXPECT_EQ(r.b1, 0.0f);
    EXPECT_EQ(r.cy, -2.5f);
    EXPECT_EQ(kRegressionRecordBytes, 76u);
}

// The test looks for "jr" and "mo" with one arbitrary character between them, and it distinguishes
// upper and lower case. Five bytes are needed, so "jr m" is refused.
TEST(RegressionFile, TextIsToldFromBinaryByItsFirstBytes) {
    auto text = [](const char* s) {
        return IsTextRegressionHeader(reinterpret_cast<const unsigned char*>(s), std::strlen(s));
    };
    EXPECT_TRUE(text("jr\tmo dy"));
    EXPECT_TRUE(text("jr mo"));
    EXPECT_TRUE(text("jrXmo"));
    EXPECT_FALSE(text("Jr mo"));
    EXPECT_FALSE(text("jr m"));
    EXPECT_FALSE(text("yr\tmo"));
}

TEST(RegressionFile, BinaryAndTextFormsGiveTheSameRecords) {
    TempDir dir;
    std::ostringstream out;
    const std::size_t n = std::size(kRegressionRows);
    const std::string textFile = dir.write("reg.txt", TextRegression(kRegressionRows, n));
    const std::string binaryFile = dir.write("reg.bin", BinaryRegression(kRegressionRows, n));
    // Confirms that the helper produced unpadded 76-byte records, on which the offsets below rest.
    EXPECT_EQ(ReadFileText(binaryFile).size(), 76 * n);

    const ModelDate start = Date(2003, 1, 1, 1);
    const RegressionStart t = FindRegressionStart(textFile, 9999, start, out);
    const RegressionStart b = FindRegressionStart(binaryFile, 9999, start, out);
    ASSERT_TRUE(t.found);
    ASSERT_TRUE(b.found);
    EXPECT_TRUE(t.textMode);
    EXPECT_FALSE(b.textMode);
    // The start record comes back with the search result, because the returned offset already lies
    // behind it and the next block will not contain it.
    ExpectSameRecord(t.record, b.record);
    EXPECT_EQ(b.record.c0, 1.0f);
    EXPECT_EQ(b.record.cy, -0.002f);
    // The start is the second record, so reading continues at byte 152, where the third begins.
    EXPECT_EQ(b.offset, 2 * 76);

    int64_t to = t.offset, tl = t.lineNumber, bo = b.offset, bl = b.lineNumber;
    std::vector<RegressionRecord> tb, bb;
    const BlockRead tr = ReadRegressionBlock(textFile, true, 9999, to, tl, tb, 10, out);
    const BlockRead br = ReadRegressionBlock(binaryFile, false, 9999, bo, bl, bb, 10, out);
    // Rows 2 and 3 remain, and the closing empty record makes the count 3 in both forms.
    ASSERT_EQ(tr.count, 3);
    ASSERT_EQ(br.count, 3);
    EXPECT_TRUE(tr.ended);
    EXPECT_TRUE(br.ended);
    for (int k = 1; k <= 3; ++k)
        ExpectSameRecord(tb[static_cast<std::size_t>(k)], bb[static_cast<std::size_t>(k)]);
    EXPECT_EQ(bb[1].a1, -10000.0f);
    EXPECT_EQ(bb[2].year, 103);  // as stored; the year rule makes it 2003
    EXPECT_EQ(bb[2].h2, 200.0f);
    EXPECT_TRUE(bb[3].IsEmpty());
}

// Four records make 304 bytes, so two blocks of two end exactly at the end of the file. The third
// call finds nothing left and returns the single empty record, as with station files.
TEST(RegressionFile, BlocksOfABinaryFileContinueAtTheKeptOffset) {
    TempDir dir;
    std::ostringstream out;
    const std::string file = dir.write("reg.bin", BinaryRegression(kRegressionRows, 4));
    int64_t offset = 0, line = 0;
    std::vector<RegressionRecord> buffer;
    BlockRead r = ReadRegressionBlock(file, false, 9999, offset, line, buffer, 2, out);
    EXPECT_EQ(r.count, 2);
    EXPECT_FALSE(r.ended);
    EXPECT_EQ(offset, 152);
    r = ReadRegressionBlock(file, false, 9999, offset, line, buffer, 2, out);
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(buffer[2].year, 103);
    r = ReadRegressionBlock(file, false, 9999, offset, line, buffer, 2, out);
    EXPECT_EQ(r.count, 1);
    EXPECT_TRUE(r.ended);
    EXPECT_TRUE(buffer[1].IsEmpty());
}

TEST(RegressionFile, DamagedFilesAreRefused) {
    TempDir dir;
    {
        std::ostringstream out;
        // Two whole records end at byte 152, and the 40 bytes behind them are too few for a third.
        std::string bytes = BinaryRegression(kRegressionRows, 2) + std::string(40, '\0');
        const std::string file = dir.write("cut.bin", bytes);
        // Reading starts at the second record, yet the message has to give byte 152, counted from
        // the start of the file and not from where this read began.
        int64_t offset = 76, line = 0;
        std::vector<RegressionRecord> buffer;
        EXPECT_EQ(
            CodeOf([&] { ReadRegressionBlock(file, false, 9999, offset, line, buffer, 10, out); }),
            49);
        EXPECT_NE(out.str().find("ends inside the record at byte 152"), std::string::npos)
            << out.str();
    }
    {
        std::ostringstream out;
        const std::string file = dir.write("few.txt",
                                           "jr mo dy hr\n2003 1 1 0 1 2 3 4 5 6 7 8 9 10 11\n"
                                           "2003 1 1 1 1 2 3 4 5 6 7 8 9 10\n");
        EXPECT_EQ(CodeOf([&] { FindRegressionStart(file, 9999, Date(2003, 1, 1, 5), out); }), 49);
        EXPECT_NE(out.str().find(", line 3: 10 of 11 regression parameters"), std::string::npos)
            << out.str();
    }
    {
        std::ostringstream out;
        RegressionRecord r;
        // "x" stands in the place of b1 and "nan" in that of c0. Both become the marker, while h1
        // and cy keep their own values, so nothing shifts.
        ASSERT_EQ(ParseRegressionLine("2003 1 1 0 1 x 3 4 5 6 7 8 nan 10 11", 9999, r, "f", 2, out),
                  LineParse::kRecord);
        EXPECT_EQ(r.b1, -10000.0f);
        EXPECT_EQ(r.h1, 3.0f);
        EXPECT_EQ(r.c0, -10000.0f);
        EXPECT_EQ(r.cy, 11.0f);
    }
    std::ostringstream out;
    int64_t offset = 0, line = 0;
    std::vector<RegressionRecord> buffer;
    EXPECT_EQ(CodeOf([&] {
                  ReadRegressionBlock("/nonexistent/r.bin", false, 9999, offset, line, buffer, 2,
                                      out);
              }),
              49);
    EXPECT_EQ(out.str(), "error opening regression file /nonexistent/r.bin in binary mode\n");
}

TEST(RegressionFile, AStartDateThatIsMissingIsNotFound) {
    TempDir dir;
    std::ostringstream out;
    const std::string file = dir.write("reg.bin", BinaryRegression(kRegressionRows, 4));
    // Rows exist for hours 0 to 2 of that day, and hour 3 is not matched to the nearest one.
    EXPECT_FALSE(FindRegressionStart(file, 9999, Date(2003, 1, 1, 3), out).found);
    // Year 103 counts as 2003.
    const RegressionStart s = FindRegressionStart(file, 9999, Date(2003, 2, 1, 0), out);
    ASSERT_TRUE(s.found);
    // The search returns the year with the rule already applied, unlike the block reader, which
    // leaves 103 as stored. Code that handles both kinds of record has to allow for this.
    EXPECT_EQ(s.record.year, 2003);
    // The match is the last record, so the offset equals the file size of 304 bytes.
    EXPECT_EQ(s.offset, 4 * 76);
}

TEST(GridList, EntriesNameOneGridEach) {
    std::ostringstream out;
    ModelDate d;
    std::string name;
    // With one additional column, c1 is passed over, the next token is the name, and "rest" is
    // ignored.
    ASSERT_EQ(ParseGridListLine("2003 1 2 24 c1 grids/t_0102.asc rest", 1, d, name, "l", 6, out),
              LineParse::kRecord);
    EXPECT_EQ(d.day, 2);
    EXPECT_EQ(d.hour, 24);
    EXPECT_EQ(name, "grids/t_0102.asc");
    EXPECT_EQ(ParseGridListLine("", 1, d, name, "l", 6, out), LineParse::kBlank);
    // Here c1 is used up as the additional column and no token is left for the name.
    EXPECT_EQ(CodeOf([&] { ParseGridListLine("2003 1 2 24 c1", 1, d, name, "l", 6, out); }), 49);
    const std::string longName = "2003 1 2 24 " + std::string(1201, 'g');
    EXPECT_EQ(CodeOf([&] { ParseGridListLine(longName, 0, d, name, "l", 7, out); }), 49);
    EXPECT_NE(out.str().find("line 7: grid file name longer than 1200 characters"),
              std::string::npos);
    // Exactly 1200 characters are still accepted; the limit is exceeded from 1201 on.
    EXPECT_NO_THROW(
        ParseGridListLine("2003 1 2 24 " + std::string(1200, 'g'), 0, d, name, "l", 7, out));
    EXPECT_EQ(name.size(), 1200u);
}

TEST(GridList, TheStartEntryIsFoundBehindFiveHeaderLines) {
    TempDir dir;
    std::ostringstream out;
    const std::string file = dir.write("list.txt",
                                       "1\n2\n3\n4\n5\n2003 1 1 24 a.asc\n2003 1 2 24 b.asc\n"
                                       "2003 1 3 24 c.asc\n");
    const StartSearch s = FindStartLine(file, Date(2003, 1, 2, 24), out);
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.lineNumber, 7);
    ModelDate d;
    std::string name;
    // The search hands back the text of the matching line, so the first grid name comes from it
    // without reading the file again.
    ParseGridListLine(s.line, 0, d, name, file, s.lineNumber, out);
    EXPECT_EQ(name, "b.asc");
    // A hour of 24 on day 1 counts as the first record of a month.
    EXPECT_EQ(out.str(), ".");
}
