/*
 * Checks how a control file is read: output control, coordinates, meteorological names and model
 * time, and also how a string is split. The control file tests build a small file as text, write
 * it to a temporary directory and let a defaultini object read it. The outcome shows in three
 * places: a code that is 0 on success, values in the caller's variables or the object's fields,
 * and message text in a stream. Object and stream live through a whole test, so loops clear or
 * rebuild them where an earlier pass could mask a failure. The splitter test uses plain strings
 * and no file.
 */
#include "setup_fixture.h"

using namespace setup_test;

namespace {

// Receives what one call of ReadBasicParameters delivers. The -1 start values lie outside the
// results the tests expect, so a field the reader never set shows up as a mismatch.
struct Basic {
    int outputInterval = -1;
    int verbose = -1;
    int outputUnit = -1;
    float minToIntEnd = -1;
    int meteoCount = -1;
    float latitude = 0, longitude = 0, referenceMeridian = 0, timeShift = 0;
    // Filled from index 1; index 0 stays an empty string, so three names make a vector of four.
    std::vector<std::string> meteoNames;
    int outputListCount = -1;
    std::vector<int> outputList;
};

// The smallest set of further sections with which a read succeeds: no output list, four
// coordinates, no meteorological variables. Tests put their own interval section before it, or
// after it when that section has to reach the end of the file.
const char kRest[] =
    "[output_list]\n0\n\n[coordinates]\n50.5\n12.25\n15\n-1\n\n"
    "[meteo_data_count]\n0\n\n[meteo_names]\n\n";

class GeneralSections : public ::testing::Test {
protected:
    // Builds a fresh object for each test. The stream is emptied afterwards, so message checks see
    // only what the test's own reads wrote.
    void SetUp() override {
        int status = -1;
        ini = std::make_unique<defaultini>(status, out, "unused.ctl", 1, table.data());
        ASSERT_EQ(status, 0);
        out.str("");
    }
    // Runs even when the assertion in SetUp fails; ini is already assigned by then, so the call
    // has an object to work on.
    void TearDown() override { ini->FreeMemory(); }

    // Writes the content as a control file, reads it into b and returns the code. Tests may call
    // it repeatedly on the same object: b starts anew each time, but the option fields kept in ini
    // do not.
    int Read(const std::string& content) {
        b = Basic();
        const std::string file = dir.write("basin.ctl.$$$", content);
        return CodeOf([&] {
            ini->ReadBasicParameters(file, b.outputInterval, b.verbose, b.outputUnit, b.minToIntEnd,
                                     b.meteoCount, b.latitude, b.longitude, b.referenceMeridian,
                                     b.timeShift, b.meteoNames, b.outputListCount, b.outputList);
        });
    }
    // Adds only the heading. The caller supplies the four value lines and the option block,
    // including the empty line that ends that block before the next section.
    static std::string Interval(const std::string& lines) { return "[output_interval]\n" + lines; }

    TempDir dir;
    std::vector<GridTableEntry> table = FreshTable();
    std::ostringstream out;
    // Declared after the table and the stream that its constructor receives, so it is destroyed
    // before them.
    std::unique_ptr<defaultini> ini;
    Basic b;
};

TEST_F(GeneralSections, OutputControlIsCorrected) {
    struct Case {
        const char* lines;
        int interval, verbose, unit;
        float minutes;
    } cases[] = {
        {"24\n2\n5\n-30\n\n", 24, 1, 0, 0},
        {"1\n-1\n1\n60\n\n", 1, 1, 1, 60},
        {"6\n0\n0\n15.5\n\n", 6, 0, 0, 15.5f},
        {"3\n1\n-1\n0\n\n", 3, 1, 0, 0},
        // Lines 2 to 4 that hold no number leave 0.
        {"12 hours\nyes\nno\nnone\n\n", 12, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Stops at the first failed read, since b would then hold start values and the checks
        // below would only add noise.
        ASSERT_EQ(Read(Interval(c.lines) + kRest), 0) << c.lines << out.str();
        EXPECT_EQ(b.outputInterval, c.interval) << c.lines;
        EXPECT_EQ(b.verbose, c.verbose) << c.lines;
        EXPECT_EQ(b.outputUnit, c.unit) << c.lines;
        EXPECT_FLOAT_EQ(b.minToIntEnd, c.minutes) << c.lines;
    }
}

// Unlike the three lines after it, the interval has no fallback: zero, a negative number and plain
// text all end with code 17.
TEST_F(GeneralSections, OutputIntervalMustBeAPositiveNumber) {
    for (const char* first : {"0\n", "-24\n", "hourly\n"}) {
        out.str("");
        EXPECT_EQ(Read(Interval(std::string(first) + "0\n0\n0\n\n") + kRest), 17) << first;
        EXPECT_EQ(ini->controlStream, nullptr) << "the file is closed on failure";
    }
    // The stream is cleared at the start of each pass, so this text comes from the last one,
    // "hourly".
    EXPECT_NE(out.str().find("error in control file, output controlnot found!\n"),
              std::string::npos)
        << out.str();
}

// The cases fix the option syntax: the equals sign may be missing or stand without blanks, a value
// ends at the next blank, the last of repeated options wins, and unknown lines are passed over. A
// line of blanks does not end the block, an empty one does.
TEST_F(GeneralSections, OptionBlockSetsSwitchAndDirectories) {
    struct Case {
        const char* options;
        bool ascii;
        const char* input;
        const char* output;
    } cases[] = {
        {"WriteAsciiGrids = 1\nInitialStateDirectory = /in/\nDefaultOutputDirectory = /out/\n\n",
         true, "/in/", "/out/"},
        {"InitialStateDirectory = /in/ extra\n\n", false, "/in/", ""},
        {"InitialStateDirectory /in/\nDefaultOutputDirectory\t/out/ x\n\n", false, "/in/", "/out/"},
        {"WriteAsciiGrids 1\n\n", true, "", ""},
        {"WriteAsciiGrids = 1\nWriteAsciiGrids = 0\n\n", false, "", ""},
        {"InitialStateDirectory = /a/\nInitialStateDirectory = /b/\n\n", false, "/b/", ""},
        {"   \nWriteAsciiGrids = 1\n\n", true, "", ""},
        {"some note\nDefaultOutputDirectory=/o/\n\n", false, "", "/o/"},
        // An empty line ends the block: later option lines are not options.
        {"\nWriteAsciiGrids = 1\nInitialStateDirectory = /in/\n", false, "", ""},
        // No option lines: binary grids, no directories.
        {"\n", false, "", ""},
    };
    for (const auto& c : cases) {
        int status = -1;
        // Options are stored in the object and not in b, so a new object keeps the directories of
        // one case from showing up in the next.
        ini = std::make_unique<defaultini>(status, out, "unused.ctl", 1, table.data());
        ASSERT_EQ(Read(Interval(std::string("24\n0\n0\n0\n") + c.options) + kRest), 0)
            << c.options << out.str();
        EXPECT_EQ(ini->writeAsciiGrids, c.ascii) << c.options;
        EXPECT_EQ(ini->initialStateDirectory, c.input) << c.options;
        EXPECT_EQ(ini->defaultOutputDirectory, c.output) << c.options;
    }
}

TEST_F(GeneralSections, EndOfFileEndsTheOptionBlock) {
    // The sections the reader still needs come first in this file.
    const std::string file = std::string(kRest) + Interval("24\n0\n0\n0\nWriteAsciiGrids = 1\n");
    ASSERT_EQ(Read(file), 0) << out.str();
    EXPECT_TRUE(ini->writeAsciiGrids);
    // Here the last line has no line break either, and its value must still be taken.
    ASSERT_EQ(Read(std::string(kRest) + Interval("24\n0\n0\n0\nInitialStateDirectory = /x/")), 0);
    EXPECT_EQ(ini->initialStateDirectory, "/x/");
}

// A directory name of 1201 characters ends the read with code 17 instead of being cut short. The
// longest accepted length is not pinned down here.
TEST_F(GeneralSections, OverlongDirectoryIsRefused) {
    const std::string options = "InitialStateDirectory = " + std::string(1201, 'd') + "\n\n";
    EXPECT_EQ(Read(Interval("24\n0\n0\n0\n" + options) + kRest), 17);
}

// Code 97 means that the codes are readable but out of order, equal neighbours such as 7, 7
// included. Code 17 means that a number is missing or the count is negative; in "3, 1, 2" the
// count promises three codes and only two follow.
TEST_F(GeneralSections, OutputListMustAscendStrictly) {
    struct Case {
        const char* list;
        int code;
        std::vector<int> expected;
    } cases[] = {
        {"0\n", 0, {0}},          {"1\n42\n", 0, {1, 42}},   {"3\n3\n7\n9\n", 0, {3, 3, 7, 9}},
        {"3\n3\n7\n7\n", 97, {}}, {"2\n9\n3\n", 97, {}},     {"-1\n", 17, {}},
        {"many\n", 17, {}},       {"2\n3\nseven\n", 17, {}}, {"3\n1\n2\n", 17, {}},
    };
    const std::string head = Interval("24\n0\n0\n0\n\n");
    const std::string tail = "\n[coordinates]\n1\n2\n3\n4\n[meteo_data_count]\n0\n[meteo_names]\n";
    for (const auto& c : cases) {
        out.str("");
        ASSERT_EQ(Read(head + "[output_list]\n" + c.list + tail), c.code) << c.list;
        // After a refused list the contents of b are not part of what is checked.
        if (c.code != 0) continue;
        EXPECT_EQ(b.outputListCount, c.expected[0]) << c.list;
        EXPECT_EQ(b.outputList, c.expected) << c.list;
    }
    // The loop cleared the stream before every case, so both failures are repeated here for their
    // messages. The stream may hold both texts at once because they differ.
    ASSERT_EQ(Read(head + "[output_list]\n3\n3\n7\n7\n" + tail), 97);
    EXPECT_NE(out.str().find("\nError in control file: order of subbasin codes in output_list!\n"),
              std::string::npos);
    ASSERT_EQ(Read(head + "[output_list]\nmany\n" + tail), 17);
    EXPECT_NE(out.str().find("error in control file, number of subbasins in output listnot "
                             "found!\n"),
              std::string::npos);
}

// Text after a number or after the first word of a name is ignored, leading blanks are dropped,
// and an empty line between names does not use up one of the three places.
TEST_F(GeneralSections, CoordinatesAndMeteorologicalNames) {
    const std::string head = Interval("24\n0\n0\n0\n\n") + "[output_list]\n0\n";
    ASSERT_EQ(
        Read(head + "[coordinates]\n50.5 latitude\n12.25\n15\n-1\n"
                    "[meteo_data_count]\n3\n"
                    "[meteo_names]\ntemperature extra words\n\n  precipitation\nwind_speed\n"),
        0)
        << out.str();
    EXPECT_FLOAT_EQ(b.latitude, 50.5f);
    EXPECT_FLOAT_EQ(b.longitude, 12.25f);
    EXPECT_FLOAT_EQ(b.referenceMeridian, 15.0f);
    EXPECT_FLOAT_EQ(b.timeShift, -1.0f);
    EXPECT_EQ(b.meteoCount, 3);
    EXPECT_EQ(b.meteoNames,
              (std::vector<std::string>{"", "temperature", "precipitation", "wind_speed"}));

    // Each case breaks one thing: a longitude that is text, a heading where the time shift
    // belongs, a count that is text or negative, or a section that is absent. An absent section is
    // reported with "(EOF)" after its heading.
    struct Case {
        const char* sections;
        const char* message;
    } failures[] = {
        {"[coordinates]\n50\nx\n15\n0\n[meteo_data_count]\n0\n[meteo_names]\n",
         "error in control file, geographic longitudenot found!\n"},
        {"[coordinates]\n50\n1\n15\n[meteo_data_count]\n0\n[meteo_names]\n",
         "error in control file, time shift of data time to lokal timenot found!\n"},
        {"[coordinates]\n1\n2\n3\n4\n[meteo_data_count]\nnone\n[meteo_names]\n",
         "error in control file, number of meteorological variablesnot found!\n"},
        {"[coordinates]\n1\n2\n3\n4\n[meteo_data_count]\n-1\n[meteo_names]\n",
         "negative number of meteorological variables"},
        {"[coordinates]\n1\n2\n3\n4\n[meteo_data_count]\n0\n",
         "error in control file, [meteo_names](EOF)not found!\n"},
        {"[meteo_data_count]\n0\n[meteo_names]\n",
         "error in control file, [coordinates](EOF)not found!\n"},
    };
    for (const auto& c : failures) {
        // Without this, a message left by an earlier case could satisfy the search.
        out.str("");
        EXPECT_EQ(Read(head + c.sections), 17) << c.sections;
        EXPECT_NE(out.str().find(c.message), std::string::npos) << out.str();
    }
}

// A count is what the set-up allocates for: one beyond what a run can hold
// (16000 subbasins; 997 grid positions besides the zone grid and the
// elevation model) is refused before anything is allocated for it.
TEST_F(GeneralSections, CountsBeyondWhatARunHoldsAreRefusedNamingTheItem) {
    // The interval section is valid, so a refusal can only come from the sections each case adds.
    const std::string head = Interval("24\n0\n0\n0\n\n");
    const std::string coordinates = "[coordinates]\n1\n2\n3\n4\n";
    struct Case {
        std::string sections;
        int code;
        const char* message;
    } cases[] = {
        {"[output_list]\n1000000000\n" + coordinates + "[meteo_data_count]\n0\n[meteo_names]\n", 17,
         "error in control file, [output_list]: the number of subbasins 1000000000 is more "
         "than 16000"},
        {"[output_list]\n16001\n" + coordinates + "[meteo_data_count]\n0\n[meteo_names]\n", 17,
         "the number of subbasins 16001 is more than 16000"},
        {"[output_list]\n0\n" + coordinates + "[meteo_data_count]\n2000000000\n[meteo_names]\n", 17,
         "error in control file, [meteo_data_count]: the number of meteorological variables "
         "2000000000 is more than 997"},
        {"[output_list]\n0\n" + coordinates + "[meteo_data_count]\n998\n[meteo_names]\n", 17,
         "the number of meteorological variables 998 is more than 997"},
        // At the limit the count passes; the names that follow are read
        // without a check (they stay empty).
        {"[output_list]\n0\n" + coordinates + "[meteo_data_count]\n997\n[meteo_names]\n", 0, ""},
    };
    // The huge counts still fit a 32-bit int, so it is the limit that refuses them and not the
    // number conversion. 16001 and 998 lie just one above their limits.
    for (const auto& c : cases) {
        out.str("");
        EXPECT_EQ(Read(head + c.sections), c.code) << c.sections;
        EXPECT_NE(out.str().find(c.message), std::string::npos) << out.str();
    }
    // Read starts b anew on every call, so this looks at the last case only; the accepted count of
    // 997 has to stay at the end of the table.
    EXPECT_EQ(b.meteoCount, 997);
}

TEST_F(GeneralSections, MeteorologicalNameLongerThan200IsRefused) {
    const std::string head = Interval("24\n0\n0\n0\n\n") +
                             "[output_list]\n0\n[coordinates]\n1\n2\n3\n4\n[meteo_data_count]\n1\n"
                             "[meteo_names]\n";
    // Must succeed before the next line may index the name at position 1.
    ASSERT_EQ(Read(head + std::string(200, 'n') + "\n"), 0);
    EXPECT_EQ(b.meteoNames[1].size(), 200u);
    EXPECT_EQ(Read(head + std::string(201, 'n') + "\n"), 17);
}

TEST_F(GeneralSections, UnreadableFileIsCodeTwentyEight) {
    const std::string missing = dir.file("none.$$$");
    // Calls the reader directly because Read would create the file first.
    EXPECT_EQ(CodeOf([&] {
                  ini->ReadBasicParameters(missing, b.outputInterval, b.verbose, b.outputUnit,
                                           b.minToIntEnd, b.meteoCount, b.latitude, b.longitude,
                                           b.referenceMeridian, b.timeShift, b.meteoNames,
                                           b.outputListCount, b.outputList);
              }),
              28);
    EXPECT_NE(out.str().find("Fehler beim Oeffnen " + missing + "\n"), std::string::npos);
}

class ModelTime : public GeneralSections {
protected:
    // Reads only the time section. ReadModelTime takes no path and works on the control file
    // opened beforehand, so controlFile must be set and OpenControlFile called first. The returned
    // code covers ReadModelTime alone.
    int ReadTime(const std::string& values) {
        ini->controlFile = dir.write("time.$$$", "[model_time]\n" + values);
        ini->OpenControlFile();
        return CodeOf([&] { ini->ReadModelTime(); });
    }
};

// Years below 1000 get 1900 added: 95 gives 1995, 5 gives 1905 and 999 gives 2899, while 1000
// stays. Months are limited to 1 to 12 and days to the length of the month, so 31 April becomes 30
// April. Hours pass through unchanged, even -3 and 99.
TEST_F(ModelTime, YearsMonthsAndDaysAreCorrected) {
    struct Case {
        const char* what;
        const char* values;  // start h d m y, end h d m y
        ModelDate start, end;
        int february;
    } cases[] = {
        {"two-digit years",
         "0\n1\n1\n95\n24\n31\n12\n99\n",
         {0, 1, 1, 1995},
         {24, 31, 12, 1999},
         28},
        {"one-digit year", "0\n1\n1\n5\n0\n2\n1\n5\n", {0, 1, 1, 1905}, {0, 2, 1, 1905}, 28},
        {"year 999 and year 1000",
         "0\n1\n1\n999\n0\n1\n1\n1000\n",
         {0, 1, 1, 2899},
         {0, 1, 1, 1000},
         28},
        {"30 February 2000",
         "0\n1\n1\n2000\n0\n30\n2\n2000\n",
         {0, 1, 1, 2000},
         {0, 28, 2, 2000},
         28},
        {"29 February 2004 stays",
         "0\n1\n1\n2004\n0\n29\n2\n2004\n",
         {0, 1, 1, 2004},
         {0, 29, 2, 2004},
         29},
        {"February follows the end year",
         "0\n29\n2\n2004\n0\n1\n3\n2005\n",
         {0, 28, 2, 2004},
         {0, 1, 3, 2005},
         28},
        {"months below 1 and above 12",
         "0\n1\n0\n2001\n0\n31\n13\n2001\n",
         {0, 1, 1, 2001},
         {0, 31, 12, 2001},
         28},
        {"days below 1 and beyond the month",
         "0\n0\n4\n2001\n0\n31\n4\n2001\n",
         {0, 1, 4, 2001},
         {0, 30, 4, 2001},
         28},
        {"hours are kept",
         "-3\n1\n1\n2001\n99\n2\n1\n2001\n",
         {-3, 1, 1, 2001},
         {99, 2, 1, 2001},
         28},
    };
    for (const auto& c : cases) {
        // Wiped before each read so that the February length checked below must have been set by
        // this case and not left by the one before.
        ini->monthDays[2] = 0;
        ASSERT_EQ(ReadTime(c.values), 0) << c.what << out.str();
        const ModelDate& s = ini->startDate;
        const ModelDate& e = ini->endDate;
        EXPECT_EQ((std::vector<int64_t>{s.hour, s.day, s.month, s.year}),
                  (std::vector<int64_t>{c.start.hour, c.start.day, c.start.month, c.start.year}))
            << c.what;
        EXPECT_EQ((std::vector<int64_t>{e.hour, e.day, e.month, e.year}),
                  (std::vector<int64_t>{c.end.hour, c.end.day, c.end.month, c.end.year}))
            << c.what;
        EXPECT_EQ(ini->monthDays[2], c.february) << c.what;
    }
}

// The message names the value that failed. In the second read only seven of the eight lines exist,
// so the end year is the one reported.
TEST_F(ModelTime, UnreadableValueNamesIt) {
    EXPECT_EQ(ReadTime("0\nfirst\n1\n2000\n0\n1\n1\n2000\n"), 17);
    EXPECT_NE(out.str().find("error in control file, starting day in defaultsnot found!\n"),
              std::string::npos)
        << out.str();
    out.str("");
    EXPECT_EQ(ReadTime("0\n1\n1\n2000\n0\n1\n1\n"), 17);
    EXPECT_NE(out.str().find("end year in "), std::string::npos);
}

// An empty part in the middle survives with either switch, but in "a,b," the one at the end
// appears only when empty parts are kept. Quotes stay in the part, a backslash keeps the next
// quote from closing it, and an unclosed quote runs to the end of the text. The character after a
// closing quote is consumed whatever it is, so the x in "a"xb vanishes.
TEST(SplitString, QuotedTextStaysWholeAndEmptyPartsFollowTheKeepSwitch) {
    struct Case {
        std::string text;
        std::string delimiters;
        bool keepEmpty;
        std::vector<std::string> parts;
    } cases[] = {
        {"a,,b", ",", false, {"a", "", "b"}},
        {"a,,b", ",", true, {"a", "", "b"}},
        {"a,b,", ",", false, {"a", "b"}},
        {"a,b,", ",", true, {"a", "b", ""}},
        {",a", ",", false, {"a"}},
        {",a", ",", true, {"a"}},
        {"", ",", false, {}},
        {"", ",", true, {""}},
        {",,", ",", false, {}},
        {",,", ",", true, {"", "", ""}},
        {"a,\"b,c\",d", ",", false, {"a", "\"b,c\"", "d"}},
        {"\"b\\\"c\",d", ",", false, {"\"b\\\"c\"", "d"}},
        {"\"b\\\\\",d", ",", false, {"\"b\\\\\"", "d"}},
        {"\"open,end", ",", false, {"\"open,end"}},
        {"\"a\"xb", ",", false, {"\"a\"", "b"}},
        {"a\"b,c\"", ",\"", false, {"a", "b", "c"}},
        {"x y\tz", " \t", false, {"x", "y", "z"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> list;
        EXPECT_EQ(SplitString(c.text, c.delimiters, list, c.keepEmpty),
                  static_cast<int>(c.parts.size()))
            << c.text;
        EXPECT_EQ(list, c.parts) << c.text << " keep " << c.keepEmpty;
    }
    std::vector<std::string> list{"before"};
    // The list is appended to, not cleared: one old entry plus "p" and "q" gives 3. Callers who
    // want only the new parts must pass an empty list.
    EXPECT_EQ(SplitString("p q", " ", list, false), 3) << "counts what the list held";
}

}  // namespace
