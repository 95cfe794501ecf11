// The keyed text of the control-file tables: whole keys, value texts,
// numbers, entry heads and the line and block reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "framework/keyedtext.h"

using namespace keyedtext;

namespace {

constexpr std::size_t npos = std::string::npos;

// An unnamed temporary file holding `text`, positioned at its start.
std::unique_ptr<std::FILE, int (*)(std::FILE*)> StreamOf(const std::string& text) {
    // The deleter closes the stream when the pointer goes out of scope, and closing a std::tmpfile
    // stream also removes the file, so a test leaves nothing behind even when an assertion ends it
    // early.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::tmpfile(), &std::fclose);
    std::fputs(text.c_str(), f.get());
    // The stream was just written, and C allows reading from it only after a repositioning call.
    // Without the rewind a read would also start behind the text.
    std::rewind(f.get());
    return f;
}

}  // namespace

TEST(KeyedText, KeysAreFoundOnlyAsWholeKeys) {
    struct Case {
        const char* text;
        const char* key;
        bool last;
        std::size_t at;
    } cases[] = {
        // "xLAI" and "LAI_scale" contain the key but are other keys.
        {"xLAI = 1; LAI = 2;", "LAI", false, 10},
        {"LAI_scale = 3; LAI = 4;", "LAI", false, 15},
        {"LAI=1; LAI=2;", "LAI", false, 0},
        {"LAI=1; LAI=2;", "LAI", true, 7},
        // A key at the end of the text, after a digit-free neighbour.
        {"a;LAI", "LAI", false, 2},
        {"F* = 3;", "F*", false, 0},
        {"LAI2 = 1;", "LAI", false, npos},
        {"rsc = 1;", "", false, npos},
        {"", "rsc", true, npos},
    };
    // Offsets count from 0. In "LAI_scale = 3; LAI = 4;" the first key fills 0 to 8 and its value
    // ends with the ';' at 13, so the whole key LAI begins at 15.
    for (const Case& c : cases) {
        EXPECT_EQ(FindKey(c.text, c.key, c.last), c.at) << c.text << " / " << c.key;
    }
    EXPECT_FALSE(HasKey("xLAI = 1; LAI2 = 2;", "LAI"));
    EXPECT_TRUE(HasKey("LAI_scale = 1; LAI = 2;", "LAI"));
}

TEST(KeyedText, ValueTextRunsFromTheEqualsSignToTheSemicolon) {
    struct Case {
        const char* text;
        const char* key;
        const char* value;
    } cases[] = {
        {"a = 1 2;", "a", " 1 2"}, {"a = 1 2", "a", " 1 2"},  // no ';': to the end of the text
        {"a; = 5", "a", " 5"},                                // ';' before '=': to the end as well
        {"a 5; b", "a", "a 5"},                               // no '=': from the key itself
        {"a = ;", "a", " "},       {"b = 7; a = 8;", "a", " 8"},
    };
    for (const Case& c : cases) {
        // The old content shows that the value text replaces what the string held and is not
        // appended to it.
        std::string value = "stale";
        EXPECT_TRUE(KeyValueText(c.text, c.key, value)) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    std::string value = "stale";
    EXPECT_FALSE(KeyValueText("b = 1;", "a", value));
    EXPECT_EQ(value, "") << "an absent key leaves no old value";
    // The last occurrence: "a = 1; a = 2;" gives the second value.
    EXPECT_TRUE(KeyValueText("a = 1; a = 2;", "a", value, true));
    EXPECT_EQ(value, " 2");
}

TEST(KeyedText, LeadingNumbersAndWholeWords) {
    double d = -1;
    EXPECT_TRUE(LeadingDouble(" 2.5x", d));
    EXPECT_DOUBLE_EQ(d, 2.5);
    d = -1;
    EXPECT_FALSE(LeadingDouble("x2", d));
    EXPECT_DOUBLE_EQ(d, -1) << "unchanged when there is no number";

    long i = -1;
    EXPECT_TRUE(LeadingInteger(" -12;", i));
    EXPECT_EQ(i, -12);
    // 2147483648 is 2^31, one more than a 32-bit integer holds. Where long has 64 bits the
    // conversion itself would succeed, so the range has to be checked separately.
    EXPECT_FALSE(LeadingInteger("2147483648", i)) << "beyond a 32-bit integer";
    EXPECT_TRUE(LeadingInteger("2147483647", i));
    EXPECT_EQ(i, 2147483647);

    struct WordCase {
        const char* word;
        bool integer;
        bool number;
        double value;
    } words[] = {
        {"5", true, true, 5},        {"-7", true, true, -7},  {"1e3", false, true, 1000},
        {"5x", false, false, 0},     {" 5", false, false, 0}, {"", false, false, 0},
        {"0.25", false, true, 0.25},
    };
    // Here the number must fill the word from its first character to its last: "5x" and " 5" are
    // refused, although the Leading functions above accept both a following 'x' and a leading
    // blank.
    for (const WordCase& w : words) {
        long n = 0;
        double x = 0;
        EXPECT_EQ(ParseWholeInteger(w.word, n), w.integer) << w.word;
        EXPECT_EQ(ParseWholeDouble(w.word, x), w.number) << w.word;
        // A refused word promises nothing about x, so the value is compared only where a number is
        // expected.
        if (w.number) {
            EXPECT_DOUBLE_EQ(x, w.value) << w.word;
        }
    }
}

TEST(KeyedText, NumberListsMustStandApartByWhiteSpace) {
    std::vector<double> d;
    EXPECT_TRUE(ReadDoubles(" 1 2\n3 rest", 3, d)) << "line ends separate, further text is ignored";
    EXPECT_EQ(d, (std::vector<double>{1, 2, 3}));
    EXPECT_FALSE(ReadDoubles("1,2", 2, d)) << "a number running into ','";
    EXPECT_FALSE(ReadDoubles("1 2", 3, d)) << "fewer numbers than asked for";
    // A request for 0 numbers succeeds even on empty text, and the vector must come back empty
    // whatever the earlier calls left in it.
    EXPECT_TRUE(ReadDoubles("", 0, d));
    EXPECT_TRUE(d.empty());

    std::vector<long> n;
    EXPECT_TRUE(ReadIntegers("4 -5\t6", 3, n));
    EXPECT_EQ(n, (std::vector<long>{4, -5, 6}));
    // The 2 of "2.5" would read as an integer, but the '.' behind it is no white space, so the
    // list is refused rather than cut to 1 and 2.
    EXPECT_FALSE(ReadIntegers("1 2.5", 2, n)) << "2.5 is no whole number";
    EXPECT_FALSE(ReadIntegers("3000000000", 1, n)) << "beyond a 32-bit integer";
}

TEST(KeyedText, EntryHeadGivesCodeAndName) {
    int32_t code = 0;
    std::string name;
    EXPECT_TRUE(ReadCodeAndName({"12", "forest", "{"}, code, name));
    EXPECT_EQ(code, 12);
    EXPECT_EQ(name, "forest");

    EXPECT_FALSE(ReadCodeAndName({"x12", "forest"}, code, name)) << "no whole code";
    EXPECT_FALSE(ReadCodeAndName({}, code, name));
    // Reset so that the 3 checked below can only come from this call, which sets the code before
    // it fails on the missing name.
    code = 0;
    EXPECT_FALSE(ReadCodeAndName({"3"}, code, name)) << "no name";
    EXPECT_EQ(code, 3) << "the code is kept for the message";
    // The longest allowed name passes and one character more fails, which fixes kMaxTableName as
    // an inclusive limit.
    EXPECT_TRUE(ReadCodeAndName({"4", std::string(kMaxTableName, 'n')}, code, name));
    EXPECT_FALSE(ReadCodeAndName({"4", std::string(kMaxTableName + 1, 'n')}, code, name));
}

TEST(KeyedText, WordsAndWordCounts) {
    EXPECT_EQ(Words(" a\tb\nc  "), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(Words(" \t\n").empty());
    // A run of separators counts as one gap: ", " and ";;" each part two words, and the blank at
    // the end opens no fourth.
    EXPECT_EQ(CountWords("1, 2;;3 ", " ,;"), 3);
    EXPECT_EQ(CountWords("", " ,;"), 0);
}

TEST(KeyedText, LinesKeepTheirLineEnd) {
    auto f = StreamOf("ab\r\ncd");
    std::string line;
    ASSERT_TRUE(ReadLine(f.get(), line));
    EXPECT_EQ(line, "ab\r\n");
    // The line has four characters, but neither '\r' nor '\n' counts towards its length.
    EXPECT_EQ(LineLength(line), 2u);
    ASSERT_TRUE(ReadLine(f.get(), line)) << "a last line without a line end";
    // The missing line end is added, so callers can rely on a final '\n' in every line that was
    // read.
    EXPECT_EQ(line, "cd\n");
    EXPECT_FALSE(ReadLine(f.get(), line));
    EXPECT_EQ(line, "");
    EXPECT_FALSE(ReadLine(nullptr, line));
}

TEST(KeyedText, BlockIsReadUpToItsClosingBrace) {
    {
        auto f = StreamOf("a = 1;\n} after\nnext\n");
        // The caller has already read the first line of the entry. CompleteBlock appends whole
        // lines to it, which is why " after" behind the brace ends up in the text too.
        std::string text = "1 grass {\n";
        EXPECT_EQ(CompleteBlock(f.get(), text), BlockEnd::Closed);
        EXPECT_EQ(text, "1 grass {\na = 1;\n} after\n");
        std::string line;
        ASSERT_TRUE(ReadLine(f.get(), line));
        EXPECT_EQ(line, "next\n") << "the stream stands after the closing line";
    }
    {
        auto f = StreamOf("more\n");
        std::string text = "1 grass { a = 1; }\n";
        EXPECT_EQ(CompleteBlock(f.get(), text), BlockEnd::Closed) << "closed on its first line";
        // The brace is already in the text, so nothing is read and "more" stays in the stream for
        // the next entry.
        EXPECT_EQ(text, "1 grass { a = 1; }\n");
    }
    {
        auto f = StreamOf("a = 1;\n");
        std::string text = "1 grass {\n";
        EXPECT_EQ(CompleteBlock(f.get(), text), BlockEnd::EndOfFile);
    }
    {
        auto f = StreamOf(std::string(kMaxLineLength, 'x') + "\n" +
                          std::string(kMaxLineLength + 1, 'y') + "}\n");
        // With a limit of 1199 the second line has 1200 'y' and the brace, 1201 characters. Its
        // brace would close the block, so the length has to be judged before the brace is looked
        // for.
        std::string text = "1 grass {\n";
        EXPECT_EQ(CompleteBlock(f.get(), text), BlockEnd::LineTooLong)
            << "a line of 1199 characters passes, one of 1201 does not";
    }
}
