#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <vector>

#include "framework/modappli.h"
#include "routing/abfluss.h"
#include "setup/defltuzr.h"
#include "soil/infilt.h"
#include "surface/etpetr.h"
#include "surface/interzep.h"
#include "surface/snowmod.h"
#include "testutil.h"

namespace {

// A control file that passes the set-up and runs without meteorological
// variables, so that the run has exactly one step.
std::string MinimalControlFile(const TempDir& dir) { return WriteSmallBasin(dir); }

char* Arg(std::string& s) { return s.data(); }

struct App {
    std::ostringstream out;
    std::string prog = "zelbo";
    std::string file;
    char* argv[3];
    std::unique_ptr<ModellApplication> app;
    explicit App(const std::string& controlFile) : file(controlFile) {
        argv[0] = Arg(prog);
        argv[1] = Arg(file);
        argv[2] = nullptr;
        app = std::make_unique<ModellApplication>(out, 2, argv, 1);
    }
    ~App() {
        if (app->ready) app->ClearMemory();
    }
};

// An application that receives an interrupt while its step runs.
class InterruptedInStep : public ModellApplication {
public:
    using ModellApplication::ModellApplication;

protected:
    void StepCompleted() override { std::raise(SIGINT); }
};

struct HandlerScope {
    explicit HandlerScope(ModellApplication* app) {
        currentApplication = app;
        InstallInterruptHandler();
    }
    ~HandlerScope() {
        currentApplication = nullptr;
        RestoreDefaultInterrupt();
    }
};

// The small basin with two variables over three daily records, each with a
// daily statistics table, "temperature" in a/ and "precipitation" in b/ of
// the output directory; `temperatureRows` are its data lines.
std::string TwoVariableBasin(const TempDir& dir, const std::string& temperatureRows) {
    std::string text = ReadFileText(WriteSmallBasin(dir));
    const std::string head =
        "stations\nYY MM DD HH 500 520\nYY MM DD HH 1050 1350\nYY MM DD HH 2150 2250\nlabels\n";
    dir.write("t.dat", head + temperatureRows);
    dir.write("p.dat", head + "2000 1 1 24 1 2\n2000 1 2 24 3 4\n2000 1 3 24 5 6\n");
    auto replace = [&text](const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replace("[meteo_data_count]\n0\n\n[meteo_names]\n",
            "[meteo_data_count]\n2\n\n[meteo_names]\ntemperature\nprecipitation\n");
    replace("[model_time]\n0\n1\n1\n2000\n24\n2\n1\n2000\n",
            "[model_time]\n24\n1\n1\n2000\n24\n3\n1\n2000\n");
    // Inverse distance; result grid not written; a daily table of means.
    for (const std::string name : {"temperature", "precipitation"}) {
        const std::string table = name == "temperature" ? "a/t.tab" : "b/p.tab";
        const std::string file = name == "temperature" ? "t.dat" : "p.dat";
        text += "\n[" + name + "]\n1\n" + dir.file(file) + "\nnone\n" + name + ".grd\n0\n1.0\n" +
                table + " 2001\n9999\n2\n0\n25000\n0\n1\n0\n0\n60\n60\n0\n";
    }
    std::filesystem::create_directory(dir.file("a"));
    std::filesystem::create_directory(dir.file("b"));
    return dir.write("basin.ctl", text);
}

// An application whose table directory a/ vanishes after the first step,
// as when its disk fails: its table can no longer be written.
class LosesATableDirectory : public ModellApplication {
public:
    LosesATableDirectory(const TempDir& dir, std::ostream& out, int argc, char** argv)
        : ModellApplication(out, argc, argv, 1), dir_(dir) {}

protected:
    void StepCompleted() override {
        std::error_code ec;
        std::filesystem::rename(dir_.file("a"), dir_.file("gone"), ec);
    }

private:
    const TempDir& dir_;
};

// An interrupt pending after the first step (the menu opens before the
// second).
class InterruptedAfterFirstStep : public ModellApplication {
public:
    using ModellApplication::ModellApplication;

protected:
    void StepCompleted() override {
        if (steps++ == 0) ctrlCState = 1;
    }

private:
    int steps = 0;
};

// The two-variable basin over three complete days, and the command line
// that names its control file.
struct ThreeDayRun {
    TempDir dir;
    std::ostringstream out;
    std::string prog = "zelbo";
    std::string file = TwoVariableBasin(dir, "2000 1 1 24 1 2\n2000 1 2 24 3 4\n2000 1 3 24 5 6\n");
    char* argv[3] = {Arg(prog), Arg(file), nullptr};
};

int LinesOf(const std::string& path) {
    const std::string text = ReadFileText(path);
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

// A run that fails after its first step writes the rows buffered so far:
// the duplicate of 2 January ends it after two steps, and both tables hold
// their three header lines and two rows.
TEST(ApplicationTables, AnErrorInTheRunWritesTheBufferedRowsFirst) {
    TempDir dir;
    const std::string control =
        TwoVariableBasin(dir, "2000 1 1 24 1 2\n2000 1 2 24 3 4\n2000 1 2 24 3 4\n");
    App a(control);
    EXPECT_EQ(LinesOf(dir.file("a/t.tab")), 3);
    EXPECT_EQ(CodeOf([&] { a.app->run(); }), 52);
    EXPECT_EQ(LinesOf(dir.file("a/t.tab")), 5) << a.out.str();
    EXPECT_EQ(LinesOf(dir.file("b/p.tab")), 5) << a.out.str();
    EXPECT_NE(a.out.str().find("writing the statistics rows of the steps done so far ...\n"),
              std::string::npos);
    EXPECT_NE(a.out.str().find("Exception in Modellapplication::run() caught!"), std::string::npos);
}

// A table that cannot be written at the end of a run keeps no other from
// being written; the run then ends with its code.
TEST(ApplicationTables, ATableThatCannotBeWrittenKeepsNoOtherFromBeingWritten) {
    ThreeDayRun r;
    const TempDir& dir = r.dir;
    const std::ostringstream& out = r.out;
    LosesATableDirectory app(dir, r.out, 2, r.argv);
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(CodeOf([&] { app.ClearMemory(); }), 15);
    // 3 header lines and the 3 daily rows of precipitation.
    EXPECT_EQ(LinesOf(dir.file("b/p.tab")), 6) << out.str();
    EXPECT_EQ(LinesOf(dir.file("gone/t.tab")), 3) << out.str();
    EXPECT_NE(out.str().find("Exception in Modellapplication::ClearMemory() caught!"),
              std::string::npos);
    // The rows that could not be written are still held.
    std::filesystem::rename(dir.file("gone"), dir.file("a"));
    app.ClearMemory();
    EXPECT_EQ(LinesOf(dir.file("a/t.tab")), 6);
}

// The option "cancel now without saving buffers", chosen before the second
// step, writes nothing.
TEST(ApplicationTables, CancellingFromTheMenuWritesNoBufferedRow) {
    ThreeDayRun r;
    const TempDir& dir = r.dir;
    const std::ostringstream& out = r.out;
    InterruptedAfterFirstStep app(r.out, 2, r.argv, 1);
    std::istringstream answer("2\n");
    app.menuInput = &answer;
    EXPECT_EQ(CodeOf([&] { app.run(); }), 98);
    RestoreDefaultInterrupt();  // the menu installed the handler again
    EXPECT_EQ(LinesOf(dir.file("a/t.tab")), 3);
    EXPECT_EQ(LinesOf(dir.file("b/p.tab")), 3);
    EXPECT_EQ(out.str().find("writing the statistics rows"), std::string::npos);
    app.ClearMemory();
}

TEST(MenuOption, LeadingDecimalNumberOfTheAnswer) {
    struct Case {
        const char* word;
        int option;
    } cases[] = {{"0", 0},   {"1", 1},  {"2", 2},    {"3", 3},
                 {"7", 0},   {"-1", 0}, {"2abc", 2}, {"1.5", 1},
                 {"abc", 0}, {"", 0},   {"+3", 3},   {"99999999999999999999999", 0}};
    for (const Case& c : cases) EXPECT_EQ(MenuOption(c.word), c.option) << c.word;
}

TEST(Application, SetsUpAndRunsOneStepWithoutVariables) {
    TempDir dir;
    App a(MinimalControlFile(dir));
    EXPECT_EQ(a.app->ready, 1);
    EXPECT_EQ(a.app->run(), 0);
    EXPECT_EQ(a.app->stepDate.hour, -9999);
    EXPECT_EQ(a.app->stepDate.year, -9999);
    a.app->ClearMemory();
    const std::string text = a.out.str();
    EXPECT_NE(text.find("file modappli, compiled at "), std::string::npos);
    EXPECT_NE(text.find("end of simulation reached successfully!\nfree memory ...\n"
                        "meteointerpolators are freed...\no.k.\nnow removing modules...o.k.\n\n"
                        "the end.\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(a.app->ready, 0);
}

TEST(Application, OverlongControlFileNameIsRefusedWith28) {
    std::ostringstream out;
    std::string prog = "zelbo", name(1197, 'c');
    char* argv[] = {Arg(prog), Arg(name), nullptr};
    EXPECT_EQ(CodeOf([&] { ModellApplication app(out, 2, argv, 1); }), 28);
    EXPECT_NE(out.str().find("exceptions in ModellApplication::init() caught!"), std::string::npos);
}

TEST(Application, WithoutArgumentsRaisesTwoWithTheUsage) {
    std::ostringstream out;
    std::string prog = "zelbo";
    char* argv[] = {Arg(prog), nullptr};
    EXPECT_EQ(CodeOf([&] { ModellApplication app(out, 1, argv, 0); }), 2);
    EXPECT_NE(out.str().find("\nusage: zelbo <1.cntrl-file> [<2.cntrl-file> ... [n.cntrl-file]]\n"
                             "exceptions in ModellApplication::init() caught!\n"),
              std::string::npos)
        << out.str();
}

TEST(Application, WalksTheWaterBalanceSubmodelsInTheOrderOfTheStep) {
    TempDir dir;
    App a(MinimalControlFile(dir));
    ModellApplication& m = *a.app;
    const std::vector<teilmodellklasse*> step{m.verdunstungsModell, m.schneeModell,
                                              m.interzeptionsModell, m.bodenModell,
                                              m.abflussModell};
    EXPECT_EQ(m.processModels, step);
    const std::vector<teilmodellklasse*> tracers{m.schneeModell, m.interzeptionsModell,
                                                 m.bodenModell};
    EXPECT_EQ(m.tracerModels, tracers);
    // The soil model is off: it hands out neither runoff nor grids.
    EXPECT_EQ(m.bodenModell->GetRunoffArray(), nullptr);
    const RootZoneGrids soil = m.bodenModell->GetRootZoneGrids();
    EXPECT_FALSE(soil.Complete());
    EXPECT_EQ(soil.soilStorageOld, nullptr);
    EXPECT_EQ(soil.inactiveSoilMoisture, nullptr);
}

TEST(InterruptMenu, EveryOtherAnswerContinuesTheRun) {
    TempDir dir;
    App a(MinimalControlFile(dir));
    for (const char* answer : {"0", "7", "-1", "word", "3"}) {
        std::istringstream in(answer);
        a.app->ctrlCState = 1;
        a.app->InterruptMenu(in);
        EXPECT_EQ(a.app->ctrlCState, 0) << answer;
    }
    std::istringstream empty("");
    a.app->ctrlCState = 1;
    a.app->InterruptMenu(empty);
    EXPECT_EQ(a.app->ctrlCState, 0);
    std::istringstream longWord(std::string(301, '1'));
    a.app->InterruptMenu(longWord);
    EXPECT_EQ(a.app->ctrlCState, 0);
    EXPECT_NE(a.out.str().find("choose one of the above options: "), std::string::npos);
    RestoreDefaultInterrupt();
}

TEST(InterruptMenu, OptionOneStopsAtTheCurrentStep) {
    TempDir dir;
    App a(MinimalControlFile(dir));
    a.app->stepDate = ModelDate{6, 29, 2, 2004};
    for (const char* answer : {"1", "1.5"}) {
        std::istringstream in(answer);
        a.app->ctrlCState = 1;
        a.app->InterruptMenu(in);
        EXPECT_EQ(a.app->ctrlCState, 99);
        EXPECT_EQ(a.app->defaultIni->endKey, DateKey(2004, 2, 29, 6));
        EXPECT_EQ(a.app->verdunstungsModell->endKey, DateKey(2004, 2, 29, 6));
    }
    RestoreDefaultInterrupt();
}

TEST(InterruptMenu, OptionTwoCancelsWith98) {
    TempDir dir;
    App a(MinimalControlFile(dir));
    std::istringstream in("2abc");
    a.app->menuInput = &in;
    a.app->ctrlCState = 1;
    EXPECT_EQ(CodeOf([&] { a.app->run(); }), 98);
    EXPECT_NE(a.out.str().find("Exception in Modellapplication::run() caught!\n"),
              std::string::npos);
}

TEST(InterruptMenu, OptionOneMakesRunReturn99) {
    TempDir dir;
    App a(MinimalControlFile(dir));
    std::istringstream in("1");
    a.app->menuInput = &in;
    a.app->ctrlCState = 1;
    EXPECT_EQ(a.app->run(), 99);
    RestoreDefaultInterrupt();
}

TEST(Interrupt, AnInterruptInTheLastStepMakesRunReturnOne) {
    TempDir dir;
    std::ostringstream out;
    std::string prog = "zelbo", file = MinimalControlFile(dir);
    char* argv[] = {Arg(prog), Arg(file), nullptr};
    InterruptedInStep app(out, 2, argv, 1);
    HandlerScope scope(&app);
    EXPECT_EQ(app.run(), 1);
    // A second interrupt while the state is not 0 changes nothing.
    InstallInterruptHandler();
    app.ctrlCState = 99;
    std::raise(SIGINT);
    EXPECT_EQ(app.ctrlCState, 99);
    app.ClearMemory();
}

TEST(Interrupt, WithoutApplicationIsIgnored) {
    EXPECT_EXIT(
        {
            currentApplication = nullptr;
            InstallInterruptHandler();
            std::raise(SIGINT);
            std::exit(7);
        },
        testing::ExitedWithCode(7), "");
}

TEST(ZelboMain, WithoutArgumentsEndsWithStatusTwo) {
    std::string prog = "zelbo";
    char* argv[] = {Arg(prog), nullptr};
    EXPECT_EXIT(ZelboMain(1, argv), testing::ExitedWithCode(2), "");
}
