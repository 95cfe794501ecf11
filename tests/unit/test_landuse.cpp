/*
 * Checks how land-use entries are read from control-file text, first entry by entry and then as
 * whole sections. Block entries go through ParseCode and multilayer entries through
 * ParseMultilayer, which turn a raised ErrorCode into a return value and collect the printed
 * messages; one-line entries are passed straight to ReadOldLanduseEntry. The section tests build a
 * control file in a string, let the reader fill the table and look at its slots, where slot 0 is a
 * header and the entries start at 1. The series inside an entry are 1-based as well, and their
 * slot 0 repeats the last value, or for days the last day less 366. Refusals are checked by both
 * code and message text.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "framework/strhelp.h"
#include "parameters/landuse.h"
#include "parameters/multilayer.h"
#include "tables_support.h"

using tables_test::SetupUnderTest;

namespace {

// The keys every block entry needs, four sample days.
const std::string kRequired =
    " RootDist = 1.0; TReduWet = 0.95; HReduDry = 3.45;\n"
    " JulDays = 1 100 200 300;\n"
    " Albedo = 0.2 0.25 0.3 0.2; rsc = 80 60 60 80; LAI = 1 2 4 1;\n"
    " Z0 = 0.02 0.05 0.1 0.02; VCF = 0.5 0.8 0.9 0.5; RootDepth = 0.2 0.3 0.4 0.2;\n"
    " AltDep = 0.025 0.025 -0.025 -0.025;\n";

// The required keys with a negative sample day, which marks the dynamic start
// that methods DynamicPhenology_2 and _4 need.
std::string WithDynamicStart(std::string keys) {
    // 13 is the length of "1 100 200 300". The keys must still contain exactly this list:
    // otherwise find gives npos and replace throws std::out_of_range.
    return keys.replace(keys.find("1 100 200 300"), 13, "1 -1 200 300");
}

// The code is 3 and the name "grass" in each entry built here, which is why the expected messages
// below speak of land use 3. The brace stands on the first line, as the section reader requires.
std::string Entry(const std::string& method, const std::string& keys) {
    return "3 grass method = " + method + " {\n" + keys + "}\n";
}

// Returns the raised code, or 0 when the entry is accepted. The method word is passed beside the
// text, so callers have to give the same word to Entry and to this function.
int ParseCode(LanduseTableEntry& r, const std::string& text, const std::string& method,
              std::string* messages = nullptr) {
    std::ostringstream out;
    int code = 0;
    try {
        ParseLanduseEntry(r, out, text, method);
    } catch (const ErrorCode& e) {
        code = e.code;
    }
    // The output is assigned, not appended, and also after a failure, so one string can serve
    // several calls and holds just the messages of the last one.
    if (messages != nullptr) *messages = out.str();
    return code;
}

// Gives float lists a form that fits inside the EXPECT macros: the preprocessor splits a bare
// braced list at its commas, but not one within the parentheses of a call.
std::vector<float> V(std::initializer_list<float> v) { return v; }

// Whole-pass checks of the one-line form: code, name, albedo, 12 monthly
// canopy resistances, 4 days, 4 values each of LAI, Z0, VCF, RootDepth.
const std::string kOneLine =
    "5 forest 0.15 91 92 93 94 95 96 97 98 99 100 101 102 1 120 240 366 "
    "4 5 6 4.5 1 1.1 1.2 1.3 0.8 0.9 0.95 0.85 1.0 1.2 1.25 1.1\n";

}  // namespace

TEST(LanduseBlockEntry, VariableDayCountFillsEveryFieldWithItsDefaults) {
    // The 7 is only a starting code. The 3 read from the text has to replace it; it would remain,
    // and appear in messages, if the code could not be read.
    LanduseTableEntry r(7);
    ASSERT_EQ(ParseCode(r, Entry("VariableDayCount", kRequired + " LimitReduWet = 0.5;\n"),
                        "VariableDayCount"),
              0);
    EXPECT_EQ(r.GetCode(), 3);
    EXPECT_EQ(r.GetName(), "grass");
    EXPECT_EQ(r.GetMethod(), 2);
    EXPECT_FLOAT_EQ(r.GetRootDist(), 1.0f);
    EXPECT_FLOAT_EQ(r.GetTReduWet(), 0.95f);
    EXPECT_FLOAT_EQ(r.GetLimitReduWet(), 0.5f);
    EXPECT_FLOAT_EQ(r.GetHReduDry(), 3.45f);
    EXPECT_EQ(r.GetJulDaysCount(), 4);
    // Slot 0 is the last sample day moved back by one year: 300 - 366 = -66. It gives the days
    // before the first sample day a predecessor.
    EXPECT_EQ(r.JulDays, (std::vector<int32_t>{-66, 1, 100, 200, 300}));
    EXPECT_EQ(r.fixpointDays, r.JulDays);
    // The value belonging to slot 0 is that of the last day, so day -66 carries the 0.2 of day
    // 300. The other series follow the same rule.
    EXPECT_EQ(r.Albedo, V({0.2f, 0.2f, 0.25f, 0.3f, 0.2f}));
    EXPECT_EQ(r.rsc, V({80, 80, 60, 60, 80}));
    EXPECT_EQ(r.LAI, V({1, 1, 2, 4, 1}));
    EXPECT_EQ(r.AltDep, V({-0.025f, 0.025f, 0.025f, -0.025f, -0.025f}));
    // keys left out
    EXPECT_EQ(r.rs_interception, V({20, 20, 20, 20, 20}));
    EXPECT_EQ(r.rs_evaporation, V({200, 200, 200, 200, 200}));
    EXPECT_EQ(r.SR_StemDiameter, V({0.01f, 0.01f, 0.01f, 0.01f, 0.01f}));
    EXPECT_EQ(r.SR_ResidCovrg, V({0.01f, 0.01f, 0.01f, 0.01f, 0.01f}));
    EXPECT_FLOAT_EQ(r.GetIntercepCap(), -1.0f);
    EXPECT_EQ(r.GetStartVegetationPeriodForBalance(), 0);
    EXPECT_EQ(r.GetStopVegetationPeriodForBalance(), 0);
    // -1 marks the balance days as not given. The section reader relies on it when it picks the
    // days for the header, so it must differ from any real day.
    EXPECT_EQ(r.GetJDVegetationResetForBalance(), -1);
    EXPECT_EQ(r.GetJDVegetationWriteForBalance(), -1);
    EXPECT_FLOAT_EQ(r.GetStressFactorDynPhen(), 0.0f);
    int32_t tillageCount = -1;
    const std::vector<int32_t>* tillage = nullptr;
    r.GetSoilTillage(tillageCount, tillage);
    EXPECT_EQ(tillageCount, 0);
    // Without the key the count is 0, yet the vector is not empty: it holds -9999 in slot 0. Code
    // walking the tillage days must go by the count, not by the vector's size.
    EXPECT_EQ(*tillage, (std::vector<int32_t>{-9999}));
    EXPECT_EQ(r.GetSR_cultivation(), 3);
    EXPECT_FLOAT_EQ(r.GetSR_CropDistX(), 0.3f);
    EXPECT_FLOAT_EQ(r.GetSR_CropDistY(), 0.3f);
    EXPECT_FLOAT_EQ(r.GetSR_K_ST(), 10.0f);
    EXPECT_FLOAT_EQ(r.GetSR_C_WR(), 1.5f);
    // The three coefficients sit in slots 1 to 3. With the defaults slot 0 is 0, whereas a given
    // list puts its last value there, as the next test shows.
    EXPECT_EQ(r.SR_rough_coeff1, V({0, 0.0198f, 0.712f, 0.142f}));
    EXPECT_EQ(r.SR_rough_coeff2, V({0, 0.0198f, 0.712f, 0.142f}));
    EXPECT_EQ(r.GetTStart(), -1);
    // The index stays 0 because this method does not search for a dynamic start. A search without
    // a result gives -1 instead.
    EXPECT_EQ(r.GetTStartIndex(), 0);
    EXPECT_EQ(r.GetPhenologyActive(), 0);
    EXPECT_TRUE(r.ForcingThreshold.empty());
}

TEST(LanduseBlockEntry, GivenOptionalKeysAreRead) {
    LanduseTableEntry r;
    const std::string keys = kRequired +
                             " StartVegetationPeriodForBalance = 2; "
                             "StopVegetationPeriodForBalance = 4;\n"
                             " JDVegetationResetForBalance = 60; JDVegetationWriteForBalance = "
                             "330.8;\n IntercepCap = 0.35; StressFactorDynPhen = 0.7;\n"
                             " rs_interception = 1 2 3 4; rs_evaporation = 150 160 170 180;\n"
                             " SoilTillage = 100 250; SR_cultivation = nonconserving;\n"
                             " SR_CropDistX = 0.75; SR_CropDistY = 0.25; SR_K_ST = 8; SR_C_WR = "
                             "2;\n SR_rough_coeff1 = 0.1 0.2 0.3; SR_rough_coeff2 = 1 2 3;\n"
                             " SR_StemDiameter = 0.1 0.2 0.3 0.4; SR_ResidCovrg = 0 0 0.5 1;\n";
    ASSERT_EQ(ParseCode(r, Entry("VariableDayCount", keys), "VariableDayCount"), 0);
    EXPECT_EQ(r.GetStartVegetationPeriodForBalance(), 2);
    EXPECT_EQ(r.GetStopVegetationPeriodForBalance(), 4);
    EXPECT_EQ(r.GetJDVegetationResetForBalance(), 60);
    EXPECT_EQ(r.GetJDVegetationWriteForBalance(), 330) << "integer keys cut the decimals";
    EXPECT_FLOAT_EQ(r.GetIntercepCap(), 0.35f);
    EXPECT_FLOAT_EQ(r.GetStressFactorDynPhen(), 0.7f);
    EXPECT_EQ(r.rs_interception, V({4, 1, 2, 3, 4}));
    EXPECT_EQ(r.rs_evaporation, V({180, 150, 160, 170, 180}));
    EXPECT_EQ(r.SoilTillageCount, 2);
    // Tillage days wrap like sample days: 250 - 366 = -116 in slot 0. The count of 2 leaves that
    // slot out.
    EXPECT_EQ(r.SoilTillage, (std::vector<int32_t>{-116, 100, 250}));
    EXPECT_EQ(r.GetSR_cultivation(), 2);
    EXPECT_FLOAT_EQ(r.GetSR_CropDistX(), 0.75f);
    EXPECT_FLOAT_EQ(r.GetSR_CropDistY(), 0.25f);
    EXPECT_FLOAT_EQ(r.GetSR_K_ST(), 8.0f);
    EXPECT_FLOAT_EQ(r.GetSR_C_WR(), 2.0f);
    EXPECT_EQ(r.SR_rough_coeff1, V({0.3f, 0.1f, 0.2f, 0.3f}));
    float c1 = 0, c2 = 0, c3 = 0;
    // The accessor hands out slots 1 to 3, so the repeated last value in slot 0 does not show up
    // here.
    r.GetSR_rough_coeff2(c1, c2, c3);
    EXPECT_EQ(V({c1, c2, c3}), V({1, 2, 3}));
    EXPECT_EQ(r.SR_StemDiameter, V({0.4f, 0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(r.SR_ResidCovrg, V({1, 0, 0, 0.5f, 1}));
}

TEST(LanduseBlockEntry, LineEndsInsideListsAreWhiteSpace) {
    LanduseTableEntry r;
    // The lists are broken by '\n', a tab and "\r\n". Each list ends at its ';' and not at the
    // line end, so the results must equal those of the same lists on one line.
    const std::string keys =
        " RootDist = 1; TReduWet = 0.9; HReduDry = 3;\n JulDays = 1 100\n 200\t300;\n"
        " Albedo = 0.2 0.25\n 0.3 0.2; rsc = 80 60 60 80; LAI = 1\r\n 2 4 1;\n"
        " Z0 = 1 1 1 1; VCF = 1 1 1 1; RootDepth = 1 1 1 1; AltDep = 0 0 0 0;\n";
    ASSERT_EQ(ParseCode(r, Entry("VariableDayCount", keys), "VariableDayCount"), 0);
    EXPECT_EQ(r.JulDays, (std::vector<int32_t>{-66, 1, 100, 200, 300}));
    EXPECT_EQ(r.Albedo, V({0.2f, 0.2f, 0.25f, 0.3f, 0.2f}));
    EXPECT_EQ(r.LAI, V({1, 1, 2, 4, 1}));
}

TEST(LanduseBlockEntry, KeysMatchOnlyAsWholeKeys) {
    LanduseTableEntry r;
    // Longer words that begin with a key stand first; the keys themselves
    // must still be found.
    const std::string keys =
        " RootDistance = 9; RootDist = 1; LAI_max = 9 9 9 9; IntercepCapacity = 7;\n" + kRequired +
        " (note: IntercepCap = 0.7; from the old table)\n";
    ASSERT_EQ(ParseCode(r, Entry("VariableDayCount", keys), "VariableDayCount"), 0);
    EXPECT_FLOAT_EQ(r.GetRootDist(), 1.0f);
    EXPECT_EQ(r.LAI, V({1, 1, 2, 4, 1}));
    EXPECT_FLOAT_EQ(r.GetIntercepCap(), 0.7f) << "a key in free text is found there";
}

TEST(LanduseBlockEntry, KeysBeforeTheBraceAreNotSearched) {
    LanduseTableEntry r;
    std::string messages;
    // The substr cuts the RootDist key out of the block, and the same word stands as the entry's
    // name. The entry must be refused: the word in the head does not count as the key.
    const std::string text = "3 RootDist method = VariableDayCount {\n" +
                             kRequired.substr(kRequired.find("TReduWet")) + "}\n";
    EXPECT_EQ(ParseCode(r, text, "VariableDayCount", &messages), 29);
    // Comparing the position with 0 demands that the output begins with this message. The echoed
    // text starts at the brace, so the head of the entry is not printed.
    EXPECT_EQ(messages.find("landuse table code 3: some values couldn't be read\n{"), 0u)
        << messages;
}

TEST(LanduseBlockEntry, SoilCultivationWords) {
    struct Case {
        std::string value;
        int expected;
    };
    // With a ';' behind it, "other" gives 3, the same value as leaving the key out. A word outside
    // the known ones is refused, as the case "cultivation word" further down shows.
    for (const Case& c : std::vector<Case>{{"SR_cultivation = nonconserving;", 2},
                                           {"SR_cultivation = conserving;", 1},
                                           {"SR_cultivation = other;", 3},
                                           {"", 3}}) {
        LanduseTableEntry r;
        ASSERT_EQ(ParseCode(r, Entry("VariableDayCount", kRequired + c.value), "VariableDayCount"),
                  0)
            << c.value;
        EXPECT_EQ(r.GetSR_cultivation(), c.expected) << c.value;
    }
}

TEST(LanduseBlockEntry, DynamicStartIndexOfThePhenologyMethods) {
    const std::string dp1 =
        " F* = 250; DP1_t1_dorm = 32; DP1_T_Bf = 5; JDReset_TStart = 300; maxStartJDforDP1 = "
        "160;\n";
    struct Case {
        std::string days;
        int expected;
    };
    // The index is the 1-based position of the first negative day, with the last day left out. "1
    // -5 30 366" gives 2, and "-1 5 -30 366" gives 1 although a second negative day follows. This
    // method accepts a list without a start and reports -1.
    for (const Case& c :
         std::vector<Case>{{"1 -5 30 366", 2},
                           {"1 5 30 366", -1},
                           {"1 5 30 -366", -1},  // the last position is not searched
                           {"-1 5 -30 366", 1}}) {
        std::string keys = kRequired;
        keys.replace(keys.find("1 100 200 300"), 13, c.days);
        LanduseTableEntry r;
        ASSERT_EQ(ParseCode(r, Entry("DynamicPhenology_1", keys + dp1), "DynamicPhenology_1"), 0);
        EXPECT_EQ(r.GetMethod(), 3);
        EXPECT_EQ(r.GetTStartIndex(), c.expected) << c.days;
        // Parsing sets only the index of the start. The start day itself keeps -1.
        EXPECT_EQ(r.GetTStart(), -1);
        EXPECT_FLOAT_EQ(r.GetFStar(), 250.0f);
        EXPECT_EQ(r.GetDP1_t1_dorm(), 32);
        EXPECT_FLOAT_EQ(r.GetDP1_T_Bf(), 5.0f);
        EXPECT_EQ(r.GetJDReset_TStart(), 300);
        EXPECT_EQ(r.GetMaxStartJDforDP1(), 160);
    }
}

TEST(LanduseBlockEntry, DynamicPhenology2ReportsItsDefaultOffsets) {
    // The two offsets are the only keys of this method missing here. They have defaults, so their
    // absence is reported but does not refuse the entry, unlike a missing F* or maxStartJDforDP1.
    const std::string keys = WithDynamicStart(kRequired) +
                             " F* = 250; DP1_t1_dorm = 32; DP1_T_Bf = 5; JDReset_TStart = 300;"
                             " maxStartJDforDP1 = 160;\n DP2_t0_dorm = 1; DP2_t1_dorm = 2; "
                             "DP2_T_Bf = 3; DP2_T_Bc = 4; DP2_Par_a = 5; DP2_Par_b = 6;\n";
    LanduseTableEntry r;
    std::string messages;
    ASSERT_EQ(ParseCode(r, Entry("DynamicPhenology_2", keys), "DynamicPhenology_2", &messages), 0);
    EXPECT_EQ(r.GetMethod(), 4);
    EXPECT_EQ(messages,
              "parameter \"DP2_Offset_1\" not found for land use 3; Using default of -3.4\n"
              "parameter \"DP2_Offset_2\" not found for land use 3; Using default of 12\n");
    EXPECT_FLOAT_EQ(r.GetDP2_Offset_1(), -3.4f);
    EXPECT_FLOAT_EQ(r.GetDP2_Offset_2(), 12.0f);
    EXPECT_EQ(r.GetDP2_t0_dorm(), 1);
    EXPECT_EQ(r.GetDP2_t1_dorm(), 2);
    EXPECT_FLOAT_EQ(r.GetDP2_T_Bf(), 3.0f);
    EXPECT_FLOAT_EQ(r.GetDP2_T_Bc(), 4.0f);
    EXPECT_FLOAT_EQ(r.GetDP2_Par_a(), 5.0f);
    EXPECT_FLOAT_EQ(r.GetDP2_Par_b(), 6.0f);

    // A fresh entry is used so that the offsets cannot be left over from the first parse. Empty
    // messages show that given offsets suppress the notes about defaults.
    LanduseTableEntry given;
    ASSERT_EQ(
        ParseCode(given,
                  Entry("DynamicPhenology_2", keys + " DP2_Offset_1 = -2; DP2_Offset_2 = 10;\n"),
                  "DynamicPhenology_2", &messages),
        0);
    EXPECT_EQ(messages, "");
    EXPECT_FLOAT_EQ(given.GetDP2_Offset_1(), -2.0f);
    EXPECT_FLOAT_EQ(given.GetDP2_Offset_2(), 10.0f);
}

TEST(LanduseBlockEntry, DynamicPhenology3And4ReadTheirKeys) {
    std::string days5 = kRequired;
    // DynamicPhenology_3 insists on day 1 as the first sample day and 366 as the last, so the
    // usual list ending at 300 would be refused.
    days5.replace(days5.find("1 100 200 300"), 13, "1 100 200 366");
    // F* is left out on purpose: DynamicPhenology_3 must be accepted without it. The entry for
    // DynamicPhenology_4 below adds it through dp4.
    const std::string dp =
        " DP1_t1_dorm = 32; DP1_T_Bf = 5; JDReset_TStart = 300;"
        " maxStartJDforDP1 = 160;\n";
    LanduseTableEntry r5;
    ASSERT_EQ(
        ParseCode(r5,
                  Entry("DynamicPhenology_3", days5 + dp + " ForcingThreshold = 10 20 30 40;\n"),
                  "DynamicPhenology_3"),
        0);
    EXPECT_EQ(r5.GetMethod(), 5);
    EXPECT_EQ(r5.ForcingThreshold, V({40, 10, 20, 30, 40}));
    // Thresholds are addressed by the 1-based sample day: 2 gives the second value of the key, 20.
    // Index 5 lies behind the four days and gives -1 instead of reading past the series.
    EXPECT_FLOAT_EQ(r5.GetForcingThreshold(2), 20.0f);
    EXPECT_FLOAT_EQ(r5.GetForcingThreshold(5), -1.0f);
    EXPECT_EQ(r5.GetTStartIndex(), 0);

    LanduseTableEntry r6;
    const std::string dp4 =
        " F* = 1; DP4_t0_dorm = 11; DP4_t1_dorm = 12; DP4_T0 = 13;"
        " DP4_T1 = 14; DP4_Par_a = 15; DP4_Par_b = 16; DP4_T_xylstop = 17;"
        " DP4_t_xs1 = 18; DP4_SPSLF = 19;\n";
    ASSERT_EQ(ParseCode(r6, Entry("DynamicPhenology_4", WithDynamicStart(kRequired) + dp + dp4),
                        "DynamicPhenology_4"),
              0);
    EXPECT_EQ(r6.GetMethod(), 6);
    // WithDynamicStart puts -1 in the second position of the list, hence index 2.
    EXPECT_EQ(r6.GetTStartIndex(), 2);
    EXPECT_EQ(r6.GetDP4_t0_dorm(), 11);
    EXPECT_EQ(r6.GetDP4_t1_dorm(), 12);
    EXPECT_FLOAT_EQ(r6.GetDP4_T0(), 13.0f);
    EXPECT_FLOAT_EQ(r6.GetDP4_T1(), 14.0f);
    EXPECT_FLOAT_EQ(r6.GetDP4_Par_a(), 15.0f);
    EXPECT_FLOAT_EQ(r6.GetDP4_Par_b(), 16.0f);
    EXPECT_FLOAT_EQ(r6.GetDP4_T_xylstop(), 17.0f);
    EXPECT_EQ(r6.GetDP4_t_xs1(), 18);
    EXPECT_EQ(r6.GetDP4_SPSLF(), 19);
    EXPECT_FLOAT_EQ(r6.GetForcingThreshold(1), -1.0f) << "only method 5 has thresholds";
}

TEST(LanduseBlockEntry, RefusedEntriesPrintTheirMessagesAndRaise29) {
    const std::string general = "landuse table code 3: some values couldn't be read\n";
    const std::string dp1 =
        " F* = 250; DP1_t1_dorm = 32; DP1_T_Bf = 5; JDReset_TStart = 300; maxStartJDforDP1 = "
        "160;\n";
    // Removes a key from the blank before it up to and including its ';'. Searching for the blank
    // and " =" as well keeps a short key from matching inside a longer one. The key must be
    // present, as erase throws for npos.
    auto without = [](std::string keys, const std::string& key) {
        const std::size_t at = keys.find(" " + key + " =");
        const std::size_t end = keys.find(';', at);
        keys.erase(at, end - at + 1);
        return keys;
    };
    auto days = [](const std::string& list) {
        std::string keys = kRequired;
        keys.replace(keys.find("1 100 200 300"), 13, list);
        return keys;
    };
    struct Case {
        std::string name;
        std::string method;
        std::string keys;
        std::string specific;  // message before the general one
    };
    // A missing general key prints only the general message, while a missing method key, a wrong
    // sample day or a malformed list adds a line of its own before it. The 4 in the list messages
    // is the number of sample days, which each series has to match. "1 100 200 -300" is refused
    // because a negative day in the last position is no dynamic start.
    const std::vector<Case> cases{
        {"no RootDist", "VariableDayCount", without(kRequired, "RootDist"), ""},
        {"no HReduDry", "VariableDayCount", without(kRequired, "HReduDry"), ""},
        {"no JulDays", "VariableDayCount", without(kRequired, "JulDays"), ""},
        {"no LAI", "VariableDayCount", without(kRequired, "LAI"), ""},
        {"no AltDep", "VariableDayCount", without(kRequired, "AltDep"), ""},
        {"no F*", "DynamicPhenology_1", kRequired + without(dp1, "F*"),
         "parameter \"F*\" not found for land use 3\n"},
        {"no maxStartJDforDP1", "DynamicPhenology_1", kRequired + without(dp1, "maxStartJDforDP1"),
         "parameter \"maxStartJDforDP1\" not found for land use 3\n"},
        {"method 5 first day", "DynamicPhenology_3",
         days("5 100 200 366") + without(dp1, "F*") + " ForcingThreshold = 1 2 3 4;",
         "Error in Landuse Table (Code: 3): for Method DynamicPhenology_3 the first sample day "
         "(JulDay) must be 1 and not 5\n"},
        {"method 5 last day", "DynamicPhenology_3",
         days("1 100 200 365") + without(dp1, "F*") + " ForcingThreshold = 1 2 3 4;",
         "Error in Landuse Table (Code: 3): for Method DynamicPhenology_3 the last sample day "
         "(JulDay) must be 366 and not 365\n"},
        {"method 5 without thresholds", "DynamicPhenology_3",
         days("1 100 200 366") + without(dp1, "F*"), ""},
        {"method 4 without a dynamic start", "DynamicPhenology_2",
         kRequired + dp1 +
             " DP2_t0_dorm = 1; DP2_t1_dorm = 2; DP2_T_Bf = 3; DP2_T_Bc = 4; DP2_Par_a = 5;"
             " DP2_Par_b = 6;",
         "Error in Landuse Table (Code: 3): for Method DynamicPhenology_2 one sample day "
         "(JulDay) before the last must be negative: it marks the start of vegetation found by "
         "the dynamic phenology\n"},
        {"method 6 with its negative day last", "DynamicPhenology_4",
         days("1 100 200 -300") + dp1 +
             " DP4_t0_dorm = 11; DP4_t1_dorm = 12; DP4_T0 = 13; DP4_T1 = 14; DP4_Par_a = 15;"
             " DP4_Par_b = 16; DP4_T_xylstop = 17; DP4_t_xs1 = 18; DP4_SPSLF = 19;",
         "Error in Landuse Table (Code: 3): for Method DynamicPhenology_4 one sample day "
         "(JulDay) before the last must be negative: it marks the start of vegetation found by "
         "the dynamic phenology\n"},
        {"cultivation word", "VariableDayCount", kRequired + " SR_cultivation = tilled;",
         "no valid value for parameter \"SR_cultivation\" for land use 3\n"},
        {"commas between days", "VariableDayCount", days("1,100,200,300"),
         "parameter \"JulDays\" of land use 3: 4 whole days separated by white space expected\n"},
        {"short series", "VariableDayCount", kRequired + " rs_evaporation = 1 2 3;",
         "parameter \"rs_evaporation\" of land use 3: 4 values separated by white space "
         "expected\n"},
        {"decimal day", "VariableDayCount", days("1 100.5 200 300"),
         "parameter \"JulDays\" of land use 3: 4 whole days separated by white space expected\n"},
    };
    for (const Case& c : cases) {
        LanduseTableEntry r;
        std::string messages;
        const std::string text = Entry(c.method, c.keys);
        EXPECT_EQ(ParseCode(r, text, c.method, &messages), 29) << c.name;
        // The echo begins at the brace and includes the line end that Entry put after '}'. The
        // parser adds a further one, hence the "\n" in the comparison.
        const std::string body = text.substr(text.find('{'));
        EXPECT_EQ(messages, c.specific + general + body + "\n") << c.name;
    }
}

TEST(LanduseBlockEntry, UnknownMethodWordAndUnreadableCode) {
    LanduseTableEntry r;
    std::string messages;
    const std::string text = Entry("Monthly", kRequired);
    EXPECT_EQ(ParseCode(r, text, "Monthly", &messages), 29);
    // For an unknown method the whole entry is echoed with its head, and the general message does
    // not follow.
    EXPECT_EQ(messages, "landuse table method unknown " + text + "\n");

    // "x" is no code, so the message falls back on the 6 given to the constructor.
    LanduseTableEntry unread(6);
    const std::string noCode = "x grass method = VariableDayCount {" + kRequired + "}";
    EXPECT_EQ(ParseCode(unread, noCode, "VariableDayCount", &messages), 29);
    // rfind with start position 0 can match only at the very beginning, so this tests for a
    // prefix.
    EXPECT_EQ(messages.rfind("landuse table code 6: some values couldn't be read\n", 0), 0u);

    // The code 4 is read before the name of 200 characters is refused, so the message names 4 and
    // not the initial 2.
    LanduseTableEntry longName(2);
    const std::string named =
        "4 " + std::string(200, 'n') + " method = VariableDayCount {" + kRequired + "}";
    EXPECT_EQ(ParseCode(longName, named, "VariableDayCount", &messages), 29);
    EXPECT_EQ(messages.rfind("landuse table code 4: some values couldn't be read\n", 0), 0u)
        << "a name longer than 199 characters is refused";
}

TEST(LanduseOneLineEntry, FillsTheMonthlyRecord) {
    LanduseTableEntry r(1);
    std::ostringstream out;
    // The last argument selects the form of the line. Form 1 ends with the RootDepth values; form
    // 2, tested below, adds RootDist and HReduDry.
    ReadOldLanduseEntry(r, out, kOneLine, 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(r.GetCode(), 5);
    EXPECT_EQ(r.GetName(), "forest");
    EXPECT_EQ(r.GetMethod(), 1);
    EXPECT_EQ(r.GetJulDaysCount(), 4);
    EXPECT_EQ(r.JulDays, (std::vector<int32_t>{0, 1, 120, 240, 366}));
    EXPECT_EQ(r.fixpointDays, r.JulDays);
    // The line has a single albedo, which is spread over all five day slots.
    EXPECT_EQ(r.Albedo, V({0.15f, 0.15f, 0.15f, 0.15f, 0.15f}));
    // The monthly series have 14 slots: January to December in 1 to 12, December's 102 again in
    // slot 0 and January's 91 in slot 13. Each month thus has a neighbour on both sides without
    // any index arithmetic at the turn of the year.
    EXPECT_EQ(r.rsc, V({102, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 101, 102, 91}));
    EXPECT_EQ(r.rs_evaporation, std::vector<float>(14, 200.0f));
    EXPECT_EQ(r.rs_interception, std::vector<float>(14, 20.0f));
    EXPECT_EQ(r.LAI, V({4.5f, 4, 5, 6, 4.5f}));
    EXPECT_EQ(r.Z0, V({1.3f, 1, 1.1f, 1.2f, 1.3f}));
    EXPECT_EQ(r.VCF, V({0.85f, 0.8f, 0.9f, 0.95f, 0.85f}));
    EXPECT_EQ(r.RootDepth, V({1.1f, 1.0f, 1.2f, 1.25f, 1.1f}));
    EXPECT_EQ(r.AltDep, V({-0.025f, 0.025f, 0.025f, -0.025f, -0.025f}));
    EXPECT_FLOAT_EQ(r.GetTReduWet(), 0.95f);
    EXPECT_FLOAT_EQ(r.GetLimitReduWet(), 0.0f);
    // RootDist and HReduDry are 0 in form 1 because the line does not carry them.
    EXPECT_FLOAT_EQ(r.GetRootDist(), 0.0f);
    EXPECT_FLOAT_EQ(r.GetHReduDry(), 0.0f);
    EXPECT_FLOAT_EQ(r.GetIntercepCap(), -1.0f);
    // Here the reset day is 1 and the write day 0, not the -1 of a block entry. The header of the
    // table depends on this difference, see OneLineEntriesCarryResetDayOne.
    EXPECT_EQ(r.GetJDVegetationResetForBalance(), 1);
    EXPECT_EQ(r.GetJDVegetationWriteForBalance(), 0);
    EXPECT_EQ(r.GetStopVegetationPeriodForBalance(), 1000);
    // Series known only to block entries stay empty, without the defaults a block entry fills in.
    // Indexing them for a one-line entry would go out of bounds.
    EXPECT_TRUE(r.SoilTillage.empty());
    EXPECT_TRUE(r.SR_rough_coeff1.empty());

    LanduseTableEntry v2(1);
    // The line end is cut off before the two extra numbers are added, so that they stay on the
    // same line.
    ReadOldLanduseEntry(v2, out, kOneLine.substr(0, kOneLine.size() - 1) + " 0.7 2.5\n", 2);
    EXPECT_FLOAT_EQ(v2.GetRootDist(), 0.7f);
    EXPECT_FLOAT_EQ(v2.GetHReduDry(), 2.5f);
}

TEST(LanduseOneLineEntry, UnreadableLinesRaise29) {
    struct Case {
        std::string line;
        std::string code;
    };
    // Cuts the line at its last blank and so drops the final RootDepth value. A single missing
    // number must be enough to refuse the line.
    const std::string shortLine = kOneLine.substr(0, kOneLine.rfind(' ')) + "\n";
    // Where the code can be read the message names it, here 5. The empty line and "five" have
    // none, so the 4 from the constructor appears.
    for (const Case& c : std::vector<Case>{
             {"5 forest x 91\n", "5"}, {"\n", "4"}, {"five forest 0.1\n", "4"}, {shortLine, "5"}}) {
        LanduseTableEntry r(4);
        std::ostringstream out;
        int code = 0;
        try {
            ReadOldLanduseEntry(r, out, c.line, 1);
        } catch (const ErrorCode& e) {
            code = e.code;
        }
        EXPECT_EQ(code, 29) << c.line;
        EXPECT_EQ(out.str(), "landuse table code " + c.code + ": some values couldn't be read\n" +
                                 c.line + "\n");
    }
}

TEST(LanduseRecord, AccessorsStayInsideTheSeries) {
    LanduseTableEntry r;
    std::ostringstream out;
    ReadOldLanduseEntry(r, out, kOneLine, 1);
    EXPECT_EQ(r.GetJulDay(0), 0);
    EXPECT_EQ(r.GetJulDay(4), 366);
    // Slot 4 is the last one for four sample days. An index outside the series gives -1 for days
    // and 0 for AltDep instead of an access out of bounds.
    EXPECT_EQ(r.GetJulDay(5), -1);
    EXPECT_EQ(r.GetJulDay(-1), -1);
    EXPECT_FLOAT_EQ(r.GetAltDep(1), 0.025f);
    EXPECT_FLOAT_EQ(r.GetAltDep(5), 0.0f);
    // From (10, 1) to (20, 3) the value at 12.5 is 1 + 2 x 2.5 / 10 = 1.5. When both positions are
    // equal, as in the next line, the first value is returned and there is no division by 0.
    EXPECT_FLOAT_EQ(LanduseTableEntry::InterpolateLinear(10, 1, 20, 3, 12.5), 1.5f);
    EXPECT_FLOAT_EQ(LanduseTableEntry::InterpolateLinear(10, 1, 10, 3, 12.5), 1.0f);
    // Slot 0 holds December's length again, so the month before January can be looked up directly.
    EXPECT_EQ(r.monthDays[0], 31);
    EXPECT_EQ(r.monthDays[2], 28);
    EXPECT_EQ(r.monthDays[12], 31);
}

// --- the section ---

namespace {
// Puts a section before and one after the table, so the reader has to find its start and stop by
// the count. The entries must end with a line end, or "[soil_table]" would be joined to the last
// of them. The words behind the count have to be ignored.
std::string LanduseSection(const std::string& entries, int count) {
    return "[other]\n1\n[landuse_table]\n" + std::to_string(count) + "  land use types\n" +
           entries + "[soil_table]\n";
}
}  // namespace

TEST(LanduseTable, CountZeroGivesTheHeaderOnly) {
    SetupUnderTest s(LanduseSection("", 0));
    s.ini->ReadLanduseTable(1);
    ASSERT_NE(s.ini->landuseTable, nullptr);
    // The code of the header slot is the number of entries, here 0. Its balance days fall back to
    // 1 and 365.
    EXPECT_EQ(s.ini->landuseTable[0].GetCode(), 0);
    EXPECT_EQ(s.ini->landuseTable[0].GetJDVegetationResetForBalance(), 1);
    EXPECT_EQ(s.ini->landuseTable[0].GetJDVegetationWriteForBalance(), 365);
}

TEST(LanduseTable, BothEntryFormsAndTheHeaderDays) {
    // The first block has keys right behind the opening brace and '}' right behind the last key,
    // the second has both braces at line ends, and a one-line entry follows. The three forms may
    // be mixed in one section.
    const std::string entries =
        "3 grass method = VariableDayCount {" + kRequired +
        " JDVegetationWriteForBalance = 200;}\n8 crop method = VariableDayCount {\n" + kRequired +
        " JDVegetationWriteForBalance = 250;\n JDVegetationResetForBalance = 90;\n}\n" + kOneLine;
    SetupUnderTest s(LanduseSection(entries, 3));
    s.ini->ReadLanduseTable(1);
    const LanduseTableEntry* t = s.ini->landuseTable;
    EXPECT_EQ(t[0].GetCode(), 3);
    EXPECT_EQ(t[1].GetCode(), 3);
    EXPECT_EQ(t[1].GetMethod(), 2);
    EXPECT_EQ(t[2].GetCode(), 8);
    EXPECT_EQ(t[2].GetName(), "crop");
    EXPECT_EQ(t[3].GetCode(), 5);
    EXPECT_EQ(t[3].GetMethod(), 1);
    // The header takes each day from the first entry that gives it, separately for the two days.
    // The write day is the 200 of entry 1, not the 250 of entry 2. Entry 1 gives no reset day, so
    // the 90 of entry 2 counts, ahead of the 1 of the one-line entry.
    EXPECT_EQ(t[0].GetJDVegetationWriteForBalance(), 200);
    EXPECT_EQ(t[0].GetJDVegetationResetForBalance(), 90);
}

TEST(LanduseTable, OneLineEntriesCarryResetDayOne) {
    // A one-line entry keeps its initial reset day 1, which counts as given.
    SetupUnderTest s(LanduseSection(
        kOneLine + Entry("VariableDayCount", kRequired + " JDVegetationResetForBalance = "
                                                         "90;"),
        2));
    s.ini->ReadLanduseTable(1);
    EXPECT_EQ(s.ini->landuseTable[0].GetJDVegetationResetForBalance(), 1);
    // The write day of a one-line entry is 0, which does not count as given, and the block entry
    // has none either. The default 365 remains.
    EXPECT_EQ(s.ini->landuseTable[0].GetJDVegetationWriteForBalance(), 365);
}

TEST(LanduseTable, HeaderWithoutGivenDays) {
    SetupUnderTest s(LanduseSection(Entry("VariableDayCount", kRequired), 1));
    s.ini->ReadLanduseTable(1);
    // Both days of the entry are -1, so neither may reach the header.
    EXPECT_EQ(s.ini->landuseTable[0].GetJDVegetationResetForBalance(), 1);
    EXPECT_EQ(s.ini->landuseTable[0].GetJDVegetationWriteForBalance(), 365);
}

TEST(LanduseTable, RefusedSections) {
    struct Case {
        std::string name;
        std::string control;
        int code;
        std::string message;  // found in the output
    };
    // Trouble with the section or its count raises 17, trouble with an entry 29. A blank line is
    // not skipped but taken as entry 1, and having no code of its own it is reported under that
    // number. In the last case the 1200 added blanks alone exceed the limit, so trailing blanks
    // count towards the length of a line.
    const std::vector<Case> cases{
        {"brace on the second line",
         LanduseSection("3 grass method = VariableDayCount\n{" + kRequired + "}\n", 1), 29,
         "landuse table code 3: some values couldn't be read\n"},
        {"blank line as entry", LanduseSection("\n" + kOneLine, 2), 29,
         "landuse table code 1: some values couldn't be read\n"},
        {"no closing brace",
         "[landuse_table]\n1\n3 grass method = VariableDayCount {\n" + kRequired, 29,
         "end of file in [landuse_table]: no \"}\" closes entry 1"},
        {"too few entries", "[landuse_table]\n2\n" + kOneLine, 29,
         "end of file in [landuse_table]: entry 2 of 2 is missing\n"},
        // Room is made entry by entry: a count far beyond the entries present
        // ends at the first missing one, not in an allocation for all.
        {"count far beyond the entries", "[landuse_table]\n1000000000\n" + kOneLine, 29,
         "end of file in [landuse_table]: entry 2 of 1000000000 is missing\n"},
        {"negative count", LanduseSection("", -1), 17, "must not be negative"},
        {"unreadable count", "[landuse_table]\nmany\n", 17, "error in control file, "},
        {"no section", "[soil_table]\n0\n", 17,
         "error in control file, [landuse_table](EOF)not found!\n"},
        {"line too long",
         LanduseSection(kOneLine.substr(0, kOneLine.size() - 1) + std::string(1200, ' ') + "\n", 1),
         29, "line longer than 1199 characters in [landuse_table] (entry 1)\n"},
    };
    for (const Case& c : cases) {
        SetupUnderTest s(c.control);
        EXPECT_EQ(CodeOf([&] { s.ini->ReadLanduseTable(1); }), c.code) << c.name;
        // The message is searched for anywhere in the output, because other text may stand around
        // it.
        EXPECT_NE(s.out.str().find(c.message), std::string::npos) << c.name << "\n" << s.out.str();
    }
}

TEST(LanduseTable, BlockEntryClosedOnItsFirstLine) {
    // The whole block on one line: the following line is the next entry.
    std::string flat = "3 grass method = VariableDayCount {" + kRequired + "}";
    // Replacing the line ends by blanks keeps the keys and lists valid, since both are white space
    // to the parser.
    for (char& ch : flat)
        if (ch == '\n') ch = ' ';
    SetupUnderTest s(LanduseSection(flat + "\n" + kOneLine, 2));
    s.ini->ReadLanduseTable(1);
    // If the reader went on looking for a closing brace after the first line, it would swallow the
    // one-line entry, and slot 2 could not hold code 5.
    EXPECT_EQ(s.ini->landuseTable[1].GetMethod(), 2);
    EXPECT_EQ(s.ini->landuseTable[1].GetJulDaysCount(), 4);
    EXPECT_EQ(s.ini->landuseTable[2].GetCode(), 5);
    EXPECT_EQ(s.ini->landuseTable[2].GetMethod(), 1);
}

// --- multilayer land-use table ---

namespace {
// Works like ParseCode for multilayer entries, but messages is written without a check and must
// not be null.
int ParseMultilayer(MultilayerLanduseEntry& r, const std::string& text, std::string* messages) {
    std::ostringstream out;
    int code = 0;
    try {
        ParseMultilayerLanduseEntry(r, out, text);
    } catch (const ErrorCode& e) {
        code = e.code;
    }
    *messages = out.str();
    return code;
}
}  // namespace

TEST(MultilayerEntry, LayerCodesAndDefaults) {
    struct Case {
        std::string text;
        std::vector<int32_t> layers;
        double kExtinct;
        double laiScale;
    };
    // The expected lists begin with the number of layers: "3, 5" gives {2, 3, 5}. A part that is
    // no number, such as x, is skipped and not counted. LAI_scale_max must not be taken for
    // LAI_scale, and the defaults are 0.3 for k_extinct and 10 for LAI_scale.
    const std::vector<Case> cases{
        {"1 mixed { Landuse_Layers = 3, 5; k_extinct = 0.5; }", {2, 3, 5}, 0.5, 10.0},
        {"2 wood { Landuse_Layers = 3,\n 5 ,7; LAI_scale = 4; }", {3, 3, 5, 7}, 0.3, 4.0},
        {"3 gap { Landuse_Layers = 3, x, 5; }", {2, 3, 5}, 0.3, 10.0},
        {"4 wholekey { LAI_scale_max = 9; Landuse_Layers = 8; LAI_scale = 2; }", {1, 8}, 0.3, 2.0},
    };
    for (const Case& c : cases) {
        MultilayerLanduseEntry r(9);
        std::string messages;
        ASSERT_EQ(ParseMultilayer(r, c.text, &messages), 0) << c.text << messages;
        EXPECT_EQ(r.layerCount, c.layers[0]) << c.text;
        // Both members must hold the same list, with the count in slot 0.
        EXPECT_EQ(r.Landuse_Layers, c.layers) << c.text;
        EXPECT_EQ(r.layerCodes, c.layers) << c.text;
        EXPECT_DOUBLE_EQ(r.k_extinct, c.kExtinct) << c.text;
        EXPECT_DOUBLE_EQ(r.LAI_scale, c.laiScale) << c.text;
    }
    MultilayerLanduseEntry r;
    std::string messages;
    ASSERT_EQ(ParseMultilayer(r, "12 mixed { Landuse_Layers = 3, 5; }", &messages), 0);
    EXPECT_EQ(r.code, 12);
    EXPECT_EQ(r.name, "mixed");
}

TEST(MultilayerEntry, RefusedEntriesRaise110) {
    struct Case {
        std::string text;
        std::string message;
    };
    // Only commas separate layer codes, so "3 5" is one part with two numbers and is refused,
    // whereas a lone x merely contributes nothing until no code is left at all. A missing
    // Landuse_Layers prints its own message without the general one. The 9 in the last case is the
    // constructor's code.
    const std::vector<Case> cases{
        {"1 mixed { Landuse_Layers = 3 5; }",
         "multilayer_landuse_table code 1: \"3 5\" in Landuse_Layers is not one land use code; "
         "the layer codes have to be separated by \",\"\n"
         "multilayer_landuse_table code 1: some parameters couldn't be read\n"
         "1 mixed { Landuse_Layers = 3 5; }\n"},
        {"1 mixed { Layers = 3, 5; }",
         "multiple landuse table: parameter Landuse_Layers not found 1 mixed { Layers = 3, 5; }\n"},
        {"1 mixed { Landuse_Layers = x; }",
         "multilayer_landuse_table code 1: no land use code found in Landuse_Layers\n"
         "multilayer_landuse_table code 1: some parameters couldn't be read\n"
         "1 mixed { Landuse_Layers = x; }\n"},
        {"one mixed { Landuse_Layers = 3; }",
         "multilayer_landuse_table code 9: some parameters couldn't be read\n"
         "one mixed { Landuse_Layers = 3; }\n"},
    };
    for (const Case& c : cases) {
        MultilayerLanduseEntry r(9);
        std::string messages;
        EXPECT_EQ(ParseMultilayer(r, c.text, &messages), 110) << c.text;
        EXPECT_EQ(messages, c.message);
    }
}

TEST(MultilayerTable, AbsentSectionLeavesNoTable) {
    SetupUnderTest s("[landuse_table]\n0\n");
    s.ini->ReadMultilayerLanduseTable(1);
    // This section is optional: its absence raises nothing and leaves the pointer null, so users
    // of the table have to test it. A missing [landuse_table] raises 17.
    EXPECT_EQ(s.ini->multilayerTable, nullptr);
}

TEST(MultilayerTable, EntriesSpanningLines) {
    // Landuse_Layers stands on the first line of each entry, where it is required. Other keys such
    // as k_extinct may follow on later lines.
    SetupUnderTest s(
        "[multilayer_landuse]\n2 types\n7 forest { Landuse_Layers = 11, 12;\n k_extinct = 0.4;\n"
        "}\n8 orchard { Landuse_Layers = 11, 13; }\n[landuse_table]\n");
    s.ini->ReadMultilayerLanduseTable(1);
    const MultilayerLanduseEntry* t = s.ini->multilayerTable;
    ASSERT_NE(t, nullptr);
    // As in the land-use table, slot 0 carries the number of entries in its code.
    EXPECT_EQ(t[0].code, 2);
    EXPECT_EQ(t[1].code, 7);
    EXPECT_DOUBLE_EQ(t[1].k_extinct, 0.4);
    EXPECT_EQ(t[2].code, 8);
    EXPECT_EQ(t[2].Landuse_Layers, (std::vector<int32_t>{2, 11, 13}));
}

TEST(MultilayerTable, RefusedSections) {
    struct Case {
        std::string name;
        std::string control;
        int code;
        std::string message;
    };
    // Each type must have the same number of layers; 3 against 2 raises 111, the other faults here
    // 110. In the second case the layers are present but on the second line of the block, which is
    // too late. A count of 0 is refused here, while [landuse_table] accepts it.
    const std::vector<Case> cases{
        {"unequal layer counts",
         "[multilayer_landuse]\n2\n7 a { Landuse_Layers = 1, 2; }\n8 b { Landuse_Layers = 1, 2, "
         "3; }\n",
         111,
         "ERROR: \nThe numbers of landuse layers has to be equal for all multilayer-landuse "
         "types\n(here: multilayer-landuse type 8: 3 layers, but multilayer-landuse type 7: 2 "
         "layers)\n\n"},
        {"first line without the layers",
         "[multilayer_landuse]\n2\n7 a {\n Landuse_Layers = 1, 2; }\n8 b { Landuse_Layers = 1, 2; "
         "}\n",
         110,
         "multiple landuse table: parameter Landuse_Layers not found 7 a {\n Landuse_Layers = 1, "
         "2; }\n\n"},
        {"count 0", "[multilayer_landuse]\n0\n", 110,
         "[multilayer_landuse] needs at least one multilayer landuse type (here: 0)\n"},
        {"no closing brace", "[multilayer_landuse]\n1\n7 a { Landuse_Layers = 1, 2;\n", 110,
         "end of file in [multilayer_landuse]: no \"}\" closes entry 1"},
        {"too few entries", "[multilayer_landuse]\n2\n7 a { Landuse_Layers = 1, 2; }\n", 110,
         "end of file in [multilayer_landuse]: entry 2 of 2 is missing\n"},
        {"count far beyond the entries",
         "[multilayer_landuse]\n2000000000\n7 a { Landuse_Layers = 1, 2; }\n", 110,
         "end of file in [multilayer_landuse]: entry 2 of 2000000000 is missing\n"},
    };
    for (const Case& c : cases) {
        SetupUnderTest s(c.control);
        EXPECT_EQ(CodeOf([&] { s.ini->ReadMultilayerLanduseTable(1); }), c.code) << c.name;
        EXPECT_NE(s.out.str().find(c.message), std::string::npos) << c.name << "\n" << s.out.str();
    }
}

// --- the splitter the table readers share ---

TEST(SplitStringTables, PartsWithAndWithoutEmptyOnes) {
    struct Case {
        std::string text;
        bool keepEmpty;
        std::vector<std::string> parts;
    };
    // keepEmpty matters only at the end of the text: "a,b," yields a third, empty part with it and
    // two parts without it. An empty part in the middle is kept either way and one at the start
    // dropped either way. A separator inside double quotes does not split, and the quotes remain
    // in the part.
    const std::vector<Case> cases{
        {"a,,b", false, {"a", "", "b"}},
        {"a,,b", true, {"a", "", "b"}},
        {"a,b,", false, {"a", "b"}},
        {"a,b,", true, {"a", "b", ""}},
        {",a", false, {"a"}},
        {",a", true, {"a"}},
        {"", false, {}},
        {"", true, {""}},
        {"a,\"b,c\",d", false, {"a", "\"b,c\"", "d"}},
    };
    for (const Case& c : cases) {
        // The list already holds one element to show that parts are appended and old content
        // stays.
        std::vector<std::string> list{"kept"};
        const int n = SplitString(c.text, ",", list, c.keepEmpty);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.parts.begin(), c.parts.end());
        EXPECT_EQ(list, expected) << c.text;
        // The return value is the size of the whole list, not the number of parts added: "a,,b"
        // gives 3 parts but returns 4.
        EXPECT_EQ(n, static_cast<int>(expected.size())) << c.text;
    }
}
