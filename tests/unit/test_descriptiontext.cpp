// The text of the routing descriptions: keywords as words of their own,
// the element counts and the values of one joined description.
#include <gtest/gtest.h>

#include <string>

#include "routing/descriptiontext.h"

using namespace routing;

namespace {

// Ten channel values, each after an "=".
const std::string kTen =
    " (kh= 2.0 kv= 6 Bm= 10 Bv= 100 Tm= 5 Mm= 30 Mv= 10 I= 0.0004 L= 2150 A= 80)";

}  // namespace

// A letter or an underscore before the keyword, or a letter after it, makes it part of another
// word. A digit may follow at once, as in OL3, but SP1.dat is a file name and does not count.
TEST(RoutingKeywords, CountOnlyAsWordsOfTheirOwn) {
    struct Case {
        const char* text;
        const char* keyword;
        int count;
    };
    // The negative cases are words and file names that really occur in descriptions. Counting one
    // of them would announce an entry that the text does not hold.
    const Case cases[] = {
        {"TG 5 (area = 1, factor = 1)", "TG", 1},
        {"OL 3 (...) OL 4 (...)", "OL", 2},
        {"OL3 (a code right after the keyword)", "OL", 1},
        {"the TOTAL of the basin", "AL", 0},  // TOTAL holds "AL" and "TA"
        {"the TOTAL of the basin", "TG", 0},
        {"file = SPILL.txt", "SP", 0},
        {"file = q_SP.dat", "SP", 0},
        {"file = SP1.dat", "SP", 0},
        {"file = data/AL.txt", "AL", 0},
        {"OLOL", "OL", 0},
        {"(SP 1 ) SP 2", "SP", 2},
        {"SUMTRIB 3 & 4", "SUMTRIB", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountKeyword(c.text, c.keyword), c.count) << c.text << " / " << c.keyword;
}

// Leading blanks do not matter. A section heading, an empty line or a plain word such as TOTAL is
// no description line, even where it holds the letters of a keyword.
TEST(RoutingKeywords, ListLinesHoldAKeyword) {
    EXPECT_TRUE(IsDescriptionLine("TG 5 (area = 120.5, factor = 1.0)"));
    EXPECT_TRUE(IsDescriptionLine("   ZL 1 (inflow) = constant 1.5"));
    EXPECT_FALSE(IsDescriptionLine("TOTAL runoff of the basin"));
    EXPECT_FALSE(IsDescriptionLine("[lake_model]"));
    EXPECT_FALSE(IsDescriptionLine(""));
}

// Substrings are counted with their overlapping places.
TEST(RoutingKeywords, OccurrencesOverlap) {
    // Two signs side by side are two hits: this count looks at characters and knows nothing of
    // words.
    EXPECT_EQ(CountOccurrences("3 && 4 & 5", "&"), 3);
    // The same text gives 0 with CountKeyword, so the two functions cannot stand in for each
    // other.
    EXPECT_EQ(CountOccurrences("OLOL", "OL"), 2);
    // The search moves on by one character after a hit, which finds "aa" at positions 0 and 1.
    EXPECT_EQ(CountOccurrences("aaa", "aa"), 2);
    EXPECT_EQ(CountOccurrences("none", "&"), 0);
    // An empty search text would match at every place; it is defined to give 0.
    EXPECT_EQ(CountOccurrences("x", ""), 0);
}

// A description of two lines: TG 5 (area 120.5, factor 1.0) and OL 3.
TEST(DescriptionText, SubbasinWithOneTributary) {
    DescriptionText d;
    std::string error;
    // The text is one joined line, and each number is found by the '=' before it. The parser goes
    // by the order of the values: other tests write "A=" and "F=" for the same two.
    ASSERT_TRUE(ParseDescriptionText(" TG 5 (area = 120.5, factor = 1.0) OL 3" + kTen, d, error))
        << error;
    EXPECT_EQ(d.subbasinCode, 5);
    EXPECT_FLOAT_EQ(d.area, 120.5f);
    EXPECT_FLOAT_EQ(d.areaFactor, 1.0f);
    EXPECT_EQ(d.counts.ol, 1);
    // An assert, because the next line takes the first element.
    ASSERT_EQ(d.tributaries.size(), 1u);
    const TributaryEntry& e = d.tributaries[0];
    EXPECT_EQ(e.code, 3);
    // A plain OL entry has one code and no '&', so its member list stays empty.
    EXPECT_TRUE(e.members.empty());
    // The ten values are assigned in the order of the text: kh goes to kMain, kv to kFlood, and so
    // on to the last, A, which goes to area. Swapping two of them in the text would swap the
    // fields.
    EXPECT_FLOAT_EQ(e.values.kMain, 2.0f);
    EXPECT_FLOAT_EQ(e.values.kFlood, 6);
    EXPECT_FLOAT_EQ(e.values.mainWidth, 10);
    EXPECT_FLOAT_EQ(e.values.floodWidth, 100);
    EXPECT_FLOAT_EQ(e.values.bankfullDepth, 5);
    EXPECT_FLOAT_EQ(e.values.mainManning, 30);
    EXPECT_FLOAT_EQ(e.values.floodManning, 10);
    EXPECT_FLOAT_EQ(e.values.slope, 0.0004f);
    EXPECT_FLOAT_EQ(e.values.length, 2150);
    EXPECT_FLOAT_EQ(e.values.area, 80);
}

TEST(DescriptionText, SummedTributariesReadTheirMembersUpToTheParenthesis) {
    DescriptionText d;
    std::string error;
    ASSERT_TRUE(ParseDescriptionText(" TG 9 (A= 10, F= 1) SUMTRIB 3 & 4 & 5" + kTen, d, error))
        << error;
    EXPECT_EQ(d.counts.sumtrib, 1);
    // The first code is the entry's own; the ones after an '&' are members. "3 & 4 & 5" thus gives
    // code 3 and two members, with one set of channel values for the whole sum.
    EXPECT_EQ(d.counts.members, 2);
    ASSERT_EQ(d.summed.size(), 1u);
    EXPECT_EQ(d.summed[0].code, 3);
    EXPECT_EQ(d.summed[0].members, (std::vector<int>{4, 5}));
    EXPECT_FLOAT_EQ(d.summed[0].values.area, 80);
}

// The entries of one kind follow one another; the kinds are read apart.
TEST(DescriptionText, EntriesOfEveryKindInTextOrder) {
    DescriptionText d;
    std::string error;
    // The kinds are mixed on purpose. Each entry ends where the next keyword starts, so the ten
    // values after ZL 2 must not slip into OL 3 or OL 4. Remarks in parentheses, such as
    // "(inflow)", are passed over.
    const std::string text = " TG 9 (A= 10, F= 2) OL 3" + kTen + " ZL 2 (inflow) = constant 1.5" +
                             kTen + " OL 4" + kTen + " ZL 1 = extern q.txt 3 6 (from a file)" +
                             kTen + " ZL 3 = intern" + kTen;
    ASSERT_TRUE(ParseDescriptionText(text, d, error)) << error;
    EXPECT_FLOAT_EQ(d.areaFactor, 2);
    ASSERT_EQ(d.tributaries.size(), 2u);
    EXPECT_EQ(d.tributaries[0].code, 3);
    EXPECT_EQ(d.tributaries[1].code, 4);
    ASSERT_EQ(d.inflows.size(), 3u);
    // The inflows keep the order of the text, 2, 1, 3, and are not sorted by number.
    EXPECT_EQ(d.inflows[0].number, 2);
    EXPECT_EQ(d.inflows[0].modeWord, "constant");
    EXPECT_FLOAT_EQ(d.inflows[0].constant, 1.5f);
    // The '=' before the mode word is not one of the ten, so the first channel value is still the
    // 2.0 of kh.
    EXPECT_FLOAT_EQ(d.inflows[0].values.kMain, 2.0f);
    EXPECT_EQ(d.inflows[1].number, 1);
    EXPECT_EQ(d.inflows[1].modeWord, "extern");
    EXPECT_EQ(d.inflows[1].fileName, "q.txt");
    // After the file name come the start row and then the start column.
    EXPECT_EQ(d.inflows[1].startRow, 3);
    EXPECT_EQ(d.inflows[1].startColumn, 6);
    EXPECT_FLOAT_EQ(d.inflows[1].values.length, 2150);
    EXPECT_EQ(d.inflows[2].modeWord, "intern");
    EXPECT_FLOAT_EQ(d.inflows[2].values.area, 80);
}

// A file name that holds a keyword inside a word is no entry.
TEST(DescriptionText, FileNamesHoldNoEntries) {
    DescriptionText d;
    std::string error;
    ASSERT_TRUE(ParseDescriptionText(" TG 9 (A= 10, F= 1) TOTAL ZL 1 = extern SPILL.txt 1 5" + kTen,
                                     d, error))
        << error;
    // TOTAL would count as an AL entry and SPILL.txt as an SP entry if parts of words were
    // accepted.
    EXPECT_EQ(d.counts.al, 0);
    EXPECT_EQ(d.counts.sp, 0);
    EXPECT_EQ(d.counts.zl, 1);
    EXPECT_EQ(d.inflows[0].fileName, "SPILL.txt");
}

// An unknown mode is kept for the caller to refuse; its values are not read.
TEST(DescriptionText, UnknownInflowModeIsKept) {
    DescriptionText d;
    std::string error;
    // The parse succeeds although the ten channel values are missing, since an unknown mode does
    // not tell what should follow it.
    ASSERT_TRUE(ParseDescriptionText(" TG 9 (A= 10, F= 1) ZL 1 = daily 3", d, error)) << error;
    ASSERT_EQ(d.inflows.size(), 1u);
    EXPECT_EQ(d.inflows[0].modeWord, "daily");
}

TEST(DescriptionText, MissingCodesAndValuesAreNamed) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Each message names the entry by keyword and code and tells what is missing, so that a user
    // can find the place in a long description. Values are counted up to the next entry: OL 3 is
    // reported with 3 of its ten, even though OL 4 behind it has a full set.
    const Case cases[] = {
        {" TG (A= 10, F= 1)", "no subbasin code after TG"},
        {" TG 5 (A= 10)",
         "entry TG 5 needs the catchment area and the area factor, each after "
         "an '='"},
        // The second value of TG would be the first of OL 3.
        {" TG 5 (A= 10) OL 3" + kTen,
         "entry TG 5 needs the catchment area and the area factor, each after an '='"},
        {" TG 5 (A= 10, F= 1) OL (kh= 1)", "no subbasin code after OL"},
        {" TG 5 (A= 10, F= 1) OL 3 (kh= 1 kv= 2 Bm= 3) OL 4" + kTen,
         "entry OL 3 holds 3 of its ten channel values (each after an '=' before the next "
         "entry)"},
        {" TG 5 (A= 10, F= 1) OL 3 (kh= 1 kv= x Bm= 3)",
         "value 2 of the ten channel values of entry OL 3 is no number"},
        {" TG 5 (A= 10, F= 1) SUMTRIB 3 & (" + kTen,
         "no subbasin code after an '&' of entry SUMTRIB 3"},
        {" TG 5 (A= 10, F= 1) ZL 1 (no mode)" + kTen.substr(0, 0),
         "entry ZL 1 has no mode (constant, intern or extern) after an '='"},
        {" TG 5 (A= 10, F= 1) ZL 1 = constant" + kTen,
         "entry ZL 1 has no inflow value after \"constant\""},
        {" TG 5 (A= 10, F= 1) ZL 1 = extern q.txt 3" + kTen,
         "entry ZL 1 needs a file name, a start row and a start column after \"extern\""},
    };
    for (const Case& c : cases) {
        // New objects for each case, so that an error text from the case before cannot pass for
        // this one.
        DescriptionText d;
        std::string error;
        EXPECT_FALSE(ParseDescriptionText(c.text, d, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}
