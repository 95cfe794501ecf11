#include <gtest/gtest.h>

#include <csignal>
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

}  // namespace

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
