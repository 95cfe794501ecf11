/*
 * Tests how a control file is turned into its compiled copy: "$" symbols are replaced, "#"
 * comments cut, "//" joins closed up and "$set" lines taken as definitions. Some tests hand single
 * lines to SubstituteSymbols with their own symbol lists; the others write a whole basin.ctl, run
 * CompileSymbols on it and compare the text of the ".$$$" file beside it. Failures are checked by
 * their code, 17 for bad content and 28 for a file that cannot be opened, and often by the message
 * collected in a shared string stream. That stream keeps growing within a test, so it is emptied
 * wherever an older message could satisfy or spoil a check.
 */
#include <filesystem>

#include "setup_fixture.h"

using namespace setup_test;

namespace {

// Each test gets its own directory, grid table and preprocessor object. The order of the members
// matters: ini is declared after the table and the stream handed to its constructor, so it is
// destroyed before them.
class Preprocessing : public ::testing::Test {
protected:
    void SetUp() override {
        // Starts at a value other than 0, so the check below passes only if the constructor really
        // reports success.
        int status = -1;
        ini = std::make_unique<defaultini>(status, out, dir.file("basin.ctl"), 1, table.data());
        ASSERT_EQ(status, 0);
        // Drops whatever the constructor printed; some tests expect the stream to be empty or
        // count warnings in it.
        out.str("");
    }
    void TearDown() override { ini->FreeMemory(); }

    // Compiles `content` written as "basin.ctl"; returns the code raised.
    int Compile(const std::string& content) {
        // Remembers the path for Compiled(), which therefore reads the output of the latest
        // Compile. Calling it again in one test overwrites basin.ctl but leaves an earlier
        // compiled file in place.
        control = dir.write("basin.ctl", content);
        return CodeOf([&] { ini->CompileSymbols(control, compiledName); });
    }
    std::string Compiled() const { return ReadFileText(control + ".$$$"); }
    // Files in the directory besides the control file.
    std::vector<std::string> OtherFiles() const {
        // A successful run leaves its compiled file in this list, so a test expecting an empty
        // list must not have compiled anything successfully before.
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.path().filename() != "basin.ctl") names.push_back(e.path().filename());
        return names;
    }

    TempDir dir;
    std::vector<GridTableEntry> table = FreshTable();
    std::ostringstream out;
    std::unique_ptr<defaultini> ini;
    std::string control;
    std::string compiledName;
};

// One line to substitute, with names[i] defined as values[i]. The meaning of expected depends on
// the test: the complete resulting line where substitution succeeds, a part of the printed message
// where it is refused.
struct SubstitutionCase {
    const char* what;
    const char* line;
    std::vector<std::string> names;
    std::vector<std::string> values;
    const char* expected;
};

TEST_F(Preprocessing, SubstitutesCutsAndJoinsLines) {
    const std::vector<SubstitutionCase> cases = {
        {"join after a symbol", " file $dir//grid.asc", {"$dir"}, {"/data"}, " file /datagrid.asc"},
        {"triple slash keeps one",
         " file $dir///grid.asc",
         {"$dir"},
         {"/data"},
         " file /data/grid.asc"},
        {"semicolon ends the name and stays", " x = $a;", {"$a"}, {"1"}, " x = 1;"},
        {"underscore belongs to the name", " $a_x", {"$a", "$a_x"}, {"1", "2"}, " 2"},
        {"first definition wins", " v $a", {"$a", "$a"}, {"1", "2"}, " v 1"},
        {"a value holding a symbol is substituted in turn",
         " v $b",
         {"$b", "$a"},
         {"$a", "7"},
         " v 7"},
        {"two symbols", " $a $b", {"$a", "$b"}, {"1", "2"}, " 1 2"},
        {"symbol before a join", " $a//x", {"$a"}, {"1"}, " 1x"},
        {"comment after a value", " value 5 # note", {}, {}, " value 5 "},
        {"comment right after a value keeps the value", " 24#hours", {}, {}, " 24"},
        {"comment inside a word", " abc#def", {}, {}, " abc"},
        {"a symbol inside a comment is no symbol", " x # $undefined", {}, {}, " x "},
        {"joins without symbols", " a//b//c", {}, {}, " abc"},
        {"a definition line is left as it is", " $set $a = $zz//y", {}, {}, " $set $a = $zz//y"},
    };
    for (const auto& c : cases) {
        std::string text = c.line;
        ini->SubstituteSymbols(text, 1, c.names, c.values, static_cast<int>(c.names.size()));
        EXPECT_EQ(text, c.expected) << c.what;
    }
    // None of the accepted cases may print anything, not even the repeated definition of $a.
    EXPECT_EQ(out.str(), "");
}

TEST_F(Preprocessing, OnlyTheGivenNumberOfSymbolsIsSearched) {
    // Both symbols are in the lists, but the count of 1 ends the search after $a, so $b is
    // undefined.
    std::string text = " $b";
    EXPECT_EQ(CodeOf([&] { ini->SubstituteSymbols(text, 1, {"$a", "$b"}, {"1", "2"}, 1); }), 17);
}

TEST_F(Preprocessing, RefusesUndefinedEndlessAndOverlongSubstitutions) {
    // 299 is the longest value a definition may have. Five times a blank and this value gives 5 x
    // 300 = 1500 characters, over the limit of 1200.
    const std::string v299(299, 'v');
    const std::vector<SubstitutionCase> cases = {
        {"undefined symbol", " x $b", {"$a"}, {"1"}, "undefied symbol at line 12:\n x $b\n"},
        {"name longer than a defined one", " $a_x", {"$a"}, {"1"}, "undefied symbol"},
        {"a symbol defined by itself", " $a", {"$a"}, {"$a"}, "does not end at line 12"},
        {"a symbol that grows by itself", " $a", {"$a"}, {"x $a"}, "line 12"},
        {"longer than 1200 characters",
         " $v $v $v $v $v",
         {"$v"},
         {v299},
         "line 12 is longer than 1200 characters"},
    };
    for (const auto& c : cases) {
        // Without this, the message of an earlier case could satisfy the search for a later one.
        out.str("");
        std::string text = c.line;
        EXPECT_EQ(CodeOf([&] {
                      ini->SubstituteSymbols(text, 12, c.names, c.values,
                                             static_cast<int>(c.names.size()));
                  }),
                  17)
            << c.what;
        EXPECT_NE(out.str().find(c.expected), std::string::npos) << c.what << "\n" << out.str();
    }
    // Exactly 1200 characters are accepted: the blank and 4 x (blank + 299).
    std::string text = " $v $v $v $v";
    ini->SubstituteSymbols(text, 1, {"$v"}, {v299}, 1);
    EXPECT_EQ(text.size(), 1200u);
}

TEST_F(Preprocessing, FileWithoutSymbolsLosesOnlyCommentsAndJoins) {
    // The empty second line survives, while the line holding only a comment disappears together
    // with its line break. The last line has no line break and must not gain one.
    ASSERT_EQ(Compile("a 1\n\n# note\nvalue 5 # c\nabc#def\nx//y\n  indented # c\nlast"), 0);
    EXPECT_EQ(compiledName, control + ".$$$");
    EXPECT_EQ(Compiled(), "a 1\n\nvalue 5 \nabc\nxy\n  indented \nlast");
    EXPECT_NE(out.str().find("compiling symbols in control file " + control + "\n"),
              std::string::npos);
}

TEST_F(Preprocessing, DollarWithoutDefinitionsIsUndefined) {
    EXPECT_EQ(Compile("a\n# c $x\nq $x\n"), 17);
    EXPECT_NE(out.str().find("undefied symbol at line 3:"), std::string::npos) << out.str();
    EXPECT_TRUE(OtherFiles().empty()) << "a failed preprocessing leaves no file";
}

TEST_F(Preprocessing, DefinitionsUseEarlierSymbolsAndAreNotWritten) {
    // $b takes the value $a has at that point, 1, and the second definition of $a changes nothing,
    // hence "v 1 1". The indented "$set" is copied to the output and still defines $c, as "w 3;"
    // shows.
    ASSERT_EQ(Compile("$set $a = 1\n$set $b = $a\n$set $a = 2\nv $b $a\n"
                      " $set $c = 3\nw $c;\n"),
              0);
    EXPECT_EQ(Compiled(), "v 1 1\n $set $c = 3\nw 3;\n");
}

// Equal values are compared after substitution, so $y = $x counts as a duplicate of $x. Plain
// numbers and "information" are exempt, but "5abc" is not. Three equal values give 3 warnings: one
// for the second symbol and two for the third.
TEST_F(Preprocessing, DuplicateValuesWarnOncePerEarlierSymbol) {
    struct Case {
        const char* file;
        int warnings;
    } cases[] = {
        {"$set $x = abc\n$set $y = abc\n", 1},
        {"$set $x = abc\n$set $y = abc\n$set $z = abc\n", 3},
        {"$set $x = 5\n$set $y = 5\n", 0},
        {"$set $x = 2.5e3\n$set $y = 2.5e3\n", 0},
        {"$set $x = information\n$set $y = information\n", 0},
        {"$set $x = 5abc\n$set $y = 5abc\n", 1},
        {"$set $x = abc\n$set $y = abd\n", 0},
        {"$set $x = /d\n$set $y = $x\n", 1},
    };
    for (const auto& c : cases) {
        out.str("");
        // A duplicate is only warned about; the run still succeeds.
        ASSERT_EQ(Compile(c.file), 0) << c.file;
        EXPECT_EQ(CountOf(out.str(), "WARNING"), c.warnings) << c.file;
    }
    out.str("");
    ASSERT_EQ(Compile("$set $x = abc\n$set $y = abc\n"), 0);
    EXPECT_NE(out.str().find("\n------------------------ WARNING --------------------------\n"
                             "\npossible error in control file!\n\ncontent of symbol $x is the "
                             "same as symbol $y, \n (what is: abc).\nthis may leed to "
                             "collusions!\n"),
              std::string::npos)
        << out.str();
}

TEST_F(Preprocessing, RefusesTooManyAndTooLongSymbols) {
    std::string thousand;
    // Exactly 1000 definitions, the most that are accepted; using $s1000 below proves that the
    // last one is stored too.
    for (int i = 1; i <= 1000; ++i) thousand += "$set $s" + std::to_string(i) + " = 1\n";
    EXPECT_EQ(Compile(thousand + "x $s1000\n"), 0);
    EXPECT_EQ(Compiled(), "x 1\n");
    EXPECT_EQ(Compile(thousand + "$set $s1001 = 1\n"), 17);
    EXPECT_NE(out.str().find("more than 1000 symbols"), std::string::npos);

    EXPECT_EQ(Compile("$set $v = " + std::string(299, 'v') + "\nx $v\n"), 0);
    // With its "$" this name has 300 characters, one more than the longest value accepted above.
    EXPECT_EQ(Compile("$set $" + std::string(299, 'n') + " = 1\n"), 17);
    EXPECT_EQ(Compile("$set $v = " + std::string(300, 'v') + "\n"), 17);
    // Growing beyond 299 through an earlier symbol.
    EXPECT_EQ(Compile("$set $v = " + std::string(200, 'v') + "\n$set $w = $v//$v\n"), 17);
}

TEST_F(Preprocessing, RefusesUndefinedAndEndlessDefinitions) {
    EXPECT_EQ(Compile("x\n$set $a = $b\n"), 17);
    EXPECT_NE(out.str().find("undefied symbol at line 2:"), std::string::npos) << out.str();
    EXPECT_EQ(Compile("$set $a = $a\nx $a\n"), 17);
    EXPECT_TRUE(OtherFiles().empty());
}

TEST_F(Preprocessing, MissingControlFileIsCodeTwentyEight) {
    const std::string missing = dir.file("none.ctl");
    // Called directly because Compile would create the file first.
    EXPECT_EQ(CodeOf([&] { ini->CompileSymbols(missing, compiledName); }), 28);
    EXPECT_NE(out.str().find("error opening " + missing + "\n"), std::string::npos);
}

TEST_F(Preprocessing, ReplacesALinkAtTheCompiledNameInsteadOfWritingThroughIt) {
    const std::string victim = dir.write("victim", "keep\n");
    control = dir.write("basin.ctl", "a 1\n");
    // The link must exist before the run, otherwise the test would pass without testing anything.
    ASSERT_EQ(::symlink(victim.c_str(), (control + ".$$$").c_str()), 0);
    ASSERT_EQ(CodeOf([&] { ini->CompileSymbols(control, compiledName); }), 0);
    EXPECT_EQ(ReadFileText(victim), "keep\n");
    // symlink_status looks at the entry itself. Following the link would report the regular file
    // victim and hide a link left in place.
    EXPECT_TRUE(
        std::filesystem::is_regular_file(std::filesystem::symlink_status(control + ".$$$")));
    EXPECT_EQ(Compiled(), "a 1\n");
}

TEST_F(Preprocessing, AFailedRunKeepsTheEarlierCompiledFileWhole) {
    ASSERT_EQ(Compile("a 1\nb 2\n"), 0);
    EXPECT_EQ(Compile("a 1\nb $x\n"), 17);
    EXPECT_EQ(Compiled(), "a 1\nb 2\n");
    // The one file left is the earlier compiled one, so the failed run leaves no partial output
    // beside it.
    EXPECT_EQ(OtherFiles().size(), 1u);
}

TEST_F(Preprocessing, LinesUpToTheLimitStayWholeAndLongCommentsVanish) {
    const std::string longLine(1200, 'x');
    ASSERT_EQ(Compile(longLine + "\nnext\n"), 0);
    EXPECT_EQ(Compiled(), longLine + "\nnext\n");

    // The raw line is over 1500 characters long, but the comment is cut before the length is
    // judged.
    ASSERT_EQ(Compile("x 1 # " + std::string(1500, 'c') + "\ny 2\n"), 0);
    EXPECT_EQ(Compiled(), "x 1 \ny 2\n");

    ASSERT_EQ(Compile("# " + std::string(1500, 'c') + "\ny 2\n"), 0);
    EXPECT_EQ(Compiled(), "y 2\n");
}

TEST_F(Preprocessing, ALineLongerThanTheLimitIsRefusedWhetherSymbolsMadeItSoOrNot) {
    EXPECT_EQ(Compile("a\n" + std::string(1201, 'x') + "\n"), 17);
    EXPECT_NE(out.str().find("line 2 is longer than 1200 characters"), std::string::npos)
        << out.str();
    out.str("");
    EXPECT_EQ(Compile(std::string(2021, 'x') + "\n"), 17);
    // Joins shorten a line before it is judged: 1202 characters less one "//".
    EXPECT_EQ(Compile(std::string(600, 'x') + "//" + std::string(600, 'y') + "\n"), 0);
    EXPECT_EQ(Compiled(), std::string(600, 'x') + std::string(600, 'y') + "\n");
    // A line holding "$set" that is written as it is obeys the same limit.
    EXPECT_EQ(Compile(" $set $a = 1 " + std::string(1200, 'x') + "\n"), 17);
}

// A "$" near column 1200 once fell between two pieces of a line and gave a
// false undefined symbol; the symbol stands anywhere in a line read whole.
TEST_F(Preprocessing, ASymbolNearTheEndOfALongLineIsFound) {
    // "24 ", 1192 x "z", "$data" becoming "data/": 1200 characters.
    const std::string zs(1192, 'z');
    ASSERT_EQ(Compile("$set $data = data/\n[output_interval]\n24 " + zs + "$data\n"), 0)
        << out.str();
    EXPECT_EQ(Compiled(), "[output_interval]\n24 " + zs + "data/\n");
    // "$d" (becoming "x") with its "$" in columns 1196 to 1200.
    for (int column = 1196; column <= 1200; ++column) {
        // "24 " and the padding fill column - 1 characters, which puts the "$" in the wanted
        // column. At 1200 the raw line has 3 + 1196 + 2 = 1201 characters and still passes,
        // because "$d" shrinks to "x" before the length is judged.
        out.str("");
        const std::string pad(static_cast<std::size_t>(column - 4), 'z');
        ASSERT_EQ(Compile("$set $d = x\n24 " + pad + "$d\n"), 0) << column << "\n" << out.str();
        EXPECT_EQ(Compiled(), "24 " + pad + "x\n") << column;
    }
    // 1196 "z": 3 + 1196 + 5 = 1204 characters, over the limit.
    out.str("");
    EXPECT_EQ(
        Compile("$set $data = data/\n[output_interval]\n24 " + std::string(1196, 'z') + "$data\n"),
        17);
    // The "$set" line is counted although it is not written, so the number refers to the control
    // file.
    EXPECT_NE(out.str().find("line 3 is longer than 1200 characters"), std::string::npos)
        << out.str();
}

}  // namespace
