// The text of reservoir and abstraction entries and of their rule lines:
// keys are read from the entry's own text, missing ones are refused with
// their codes, and the five abstraction modes read what follows their word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routing/abstraction.h"
#include "routing/descriptiontext.h"
#include "routing/elemententries.h"

using namespace routing;

TEST(ElementEntries, ReservoirKeysAreReadFromTheEntry) {
    ReservoirEntry e;
    std::string message;
    // C0 takes a list of numbers that ends at the first word that is none, here dTmin. The 0.5 and
    // 1.5 are therefore both concentrations.
    EXPECT_EQ(ParseReservoirEntry(1, " (file = res1.txt) V0 = 2.5e6 C0 = 0.5 1.5 dTmin = 900", e,
                                  message),
              0);
    EXPECT_EQ(e.outputFile, "res1.txt");  // cut before the ')'
    EXPECT_DOUBLE_EQ(e.initialVolume, 2.5e6);
    EXPECT_EQ(e.concentrations, (std::vector<double>{0.5, 1.5}));
    EXPECT_DOUBLE_EQ(e.dTmin, 900);
    // The same entry object is used again. Its dTmin must fall back to the default of 60 instead
    // of keeping the 900 read before.
    EXPECT_EQ(ParseReservoirEntry(1, "file = r.txt V0 = 0 C0 = 0", e, message), 0);
    EXPECT_DOUBLE_EQ(e.dTmin, 60);
}

// The description text hands every entry only its own text: a key missing
// from the first entry is not taken from the second.
TEST(ElementEntries, AKeyMissingFromAnEntryIsNotTakenFromTheNext) {
    DescriptionText d;
    std::string error;
    ASSERT_TRUE(
        ParseDescriptionText(" TG 5 (area = 60, factor = 1) SP 1 (file = a.txt C0 = 0) "
                             "SP 2 (file = b.txt V0 = 7 C0 = 0 dTmin = 30)",
                             d, error))
        << error;
    ASSERT_EQ(d.reservoirs.size(), 2u);
    EXPECT_EQ(d.reservoirs[0].number, 1);
    // The text of an entry starts right after its number and ends before the next keyword, blanks
    // included.
    EXPECT_EQ(d.reservoirs[0].text, " (file = a.txt C0 = 0) ");
    ReservoirEntry e;
    std::string message;
    // Reservoir 1 has no V0, while the 7 stands further on in the text of reservoir 2. Reading the
    // joined description would have returned 7 here instead of code 35.
    EXPECT_EQ(ParseReservoirEntry(1, d.reservoirs[0].text, e, message), 35);
    EXPECT_EQ(message, "for reservoir 1: no \"V0 =\" found!\n");
    EXPECT_EQ(ParseReservoirEntry(2, d.reservoirs[1].text, e, message), 0);
    EXPECT_DOUBLE_EQ(e.initialVolume, 7);
    EXPECT_DOUBLE_EQ(e.dTmin, 30);
}

// The first key that is missing gives the message. A key with no readable number, such as "V0 =
// x", is treated like a missing one.
TEST(ElementEntries, MissingReservoirKeysAreCode35) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"V0 = 1 C0 = 0", "for reservoir 4: no \"file =\" found!\n"},
        {"file = r.txt C0 = 0", "for reservoir 4: no \"V0 =\" found!\n"},
        {"file = r.txt V0 = x C0 = 0", "for reservoir 4: no \"V0 =\" found!\n"},
        {"file = r.txt V0 = 1", "for reservoir 4: no \"C0 =\" found!\n"},
        // "outfile" holds no key "file".
        {"outfile = r.txt V0 = 1 C0 = 0", "for reservoir 4: no \"file =\" found!\n"},
    };
    for (const auto& c : cases) {
        ReservoirEntry e;
        std::string message;
        EXPECT_EQ(ParseReservoirEntry(4, c.text, e, message), 35) << c.text;
        EXPECT_EQ(message, c.message) << c.text;
    }
    ReservoirEntry e;
    std::string message;
    // Here the key is present but its file name has 257 characters, which is refused with a code
    // of its own, 40.
    EXPECT_EQ(
        ParseReservoirEntry(4, "file = " + std::string(257, 'r') + " V0 = 1 C0 = 0", e, message),
        40);
}

// One entry object serves all five modes, so each parse has to set the mode anew. The whole mode
// word must be compared: "intern" is also the start of "intern_with_rule".
TEST(ElementEntries, EachAbstractionModeReadsWhatFollowsItsWord) {
    AbstractionEntry e;
    std::string message;
    ASSERT_EQ(ParseAbstractionEntry(1, " = intern 2 0.5 10 mm)", e, message), 0) << message;
    EXPECT_EQ(e.mode, kAbstractionIntern);
    EXPECT_FLOAT_EQ(e.residualFlow, 2);
    EXPECT_FLOAT_EQ(e.fraction, 0.5f);
    EXPECT_FLOAT_EQ(e.maxAbstraction, 10);
    // The closing parenthesis is cut from the unit, as it is from a file name.
    EXPECT_EQ(e.unitWord, "mm");

    // Commas may separate the numbers as well.
    ASSERT_EQ(ParseAbstractionEntry(2, " = extern out2.txt 1.5, 0.25, 3 m3/s", e, message), 0);
    EXPECT_EQ(e.mode, kAbstractionExtern);
    EXPECT_EQ(e.outputFile, "out2.txt");
    EXPECT_FLOAT_EQ(e.residualFlow, 1.5f);
    EXPECT_FLOAT_EQ(e.fraction, 0.25f);
    EXPECT_FLOAT_EQ(e.maxAbstraction, 3);
    EXPECT_TRUE(UnitWordIsM3s(e.unitWord));

    // This mode reads named keys, where the others take their values by position.
    ASSERT_EQ(ParseAbstractionEntry(
                  3, " = from_file input_file = q.txt column = 1 output_file = o.txt)", e, message),
              0);
    EXPECT_EQ(e.mode, kAbstractionFromFile);
    EXPECT_EQ(e.inputFile, "q.txt");
    EXPECT_EQ(e.column, 1);
    EXPECT_EQ(e.outputFile, "o.txt");

    // Nothing needs to follow this word, while the extern form with a rule still needs its output
    // file.
    ASSERT_EQ(ParseAbstractionEntry(4, " = intern_with_rule", e, message), 0);
    EXPECT_EQ(e.mode, kAbstractionInternWithRule);
    ASSERT_EQ(ParseAbstractionEntry(5, " = extern_with_rule r5.txt", e, message), 0);
    EXPECT_EQ(e.mode, kAbstractionExternWithRule);
    EXPECT_EQ(e.outputFile, "r5.txt");
}

TEST(ElementEntries, FaultyAbstractionEntriesAndTheirCodes) {
    // An unknown mode or incomplete numbers give code 44; a missing file name or key gives 35. A
    // negative column counts as missing, but column 0 is accepted: the last case gets past it and
    // fails at the output file.
    const struct {
        const char* text;
        int code;
        const char* message;
    } cases[] = {
        {" = daily 1 2 3", 44, "the modus \"daily\" is not supported for abstraction 6\n"},
        {" = intern 2 0.5", 44,
         "for abstraction 6 (\"intern\"): residual flow, fraction and maximum are needed\n"},
        {" = extern", 35, "for abstraction 6: no output file name after \"extern\" found!\n"},
        {" = from_file column = 1 output_file = o.txt", 35,
         "for abstraction 6: no \"input_file =\" found!\n"},
        {" = from_file input_file = q.txt output_file = o.txt", 35,
         "for abstraction 6: no \"column =\" found!\n"},
        {" = from_file input_file = q.txt column = -1 output_file = o.txt", 35,
         "for abstraction 6: no \"column =\" found!\n"},
        // The keys are taken in their order.
        {" = from_file output_file = o.txt input_file = q.txt column = 0", 35,
         "for abstraction 6: no \"output_file =\" found!\n"},
    };
    for (const auto& c : cases) {
        AbstractionEntry e;
        std::string message;
        EXPECT_EQ(ParseAbstractionEntry(6, c.text, e, message), c.code) << c.text;
        EXPECT_EQ(message, c.message) << c.text;
    }
}

TEST(ElementEntries, RuleLines) {
    RuleHeader h;
    // The first number is the count of rows, and the rest are the last days of the periods. The
    // four ends here are independent of the 3 rows.
    ASSERT_TRUE(ParseRuleHeader("3 90 181 273 365\n", h));
    EXPECT_EQ(h.rows, 3);
    EXPECT_EQ(h.periodEnds, (std::vector<int>{90, 181, 273, 365}));
    // A single number after N is not read: one period for the year.
    ASSERT_TRUE(ParseRuleHeader("2\t180", h));
    EXPECT_EQ(h.periodEnds, (std::vector<int>{365}));
    // The row count has to be a whole number above zero, so 0, 2.5 and an empty line are refused.
    EXPECT_FALSE(ParseRuleHeader("0 90 180", h));
    EXPECT_FALSE(ParseRuleHeader("2.5", h));
    EXPECT_FALSE(ParseRuleHeader("", h));

    std::vector<double> n;
    ASSERT_TRUE(RuleLineNumbers("1e6\t2.5 -3\n", n));
    EXPECT_EQ(n, (std::vector<double>{1e6, 2.5, -3}));
    // A single word among the numbers refuses the whole line, so a rule is not read with a column
    // missing.
    EXPECT_FALSE(RuleLineNumbers("100 m3 2", n));

    std::vector<float> caps;
    EXPECT_TRUE(ParseTargetCaps("TargetCap = 5 7.5", 2, caps));
    // The caps are counted from 1, so two targets give three elements and the first stays at -1.
    EXPECT_EQ(caps, (std::vector<float>{-1, 5, 7.5f}));
    EXPECT_FALSE(ParseTargetCaps("[next_section]", 2, caps));
    // A line without the key returns false but still fills the list with -1, which clears the 5
    // and 7.5 of the call before.
    EXPECT_EQ(caps, (std::vector<float>{-1, -1, -1}));
}
