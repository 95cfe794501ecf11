#include "framework/modappli.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>

#include "framework/errorcode.h"
#include "meteo/meteoint.h"
#include "meteo/precicorr.h"
#include "meteo/superpos.h"
#include "routing/abfluss.h"
#include "setup/defltuzr.h"
#include "setup/tracerini.h"
#include "soil/infilt.h"
#include "surface/etpetr.h"
#include "surface/expokorr.h"
#include "surface/interzep.h"
#include "surface/snowmod.h"

std::atomic<ModellApplication*> currentApplication{nullptr};
int exitCode = 0;

namespace {

const char kInterruptMessage[] = "\nCntr-C pressed! please wait...\n\n";

void SetInterruptAction(void (*handler)(int)) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

// Raises a non-zero constructor status at once.
void RaiseStatus(int status) {
    if (status != 0) RaiseError(status);
}

}  // namespace

extern "C" void OnInterrupt(int) {
    // Only async-signal-safe work here: the run acts on the state at the
    // start of its next step.
    SetInterruptAction(SIG_IGN);
    ModellApplication* app = currentApplication.load();
    if (app == nullptr || app->ctrlCState != 0) return;
    app->ctrlCState = 1;
    ssize_t written = write(STDOUT_FILENO, kInterruptMessage, sizeof kInterruptMessage - 1);
    (void)written;
}

void InstallInterruptHandler() { SetInterruptAction(OnInterrupt); }

void RestoreDefaultInterrupt() { SetInterruptAction(SIG_DFL); }

int MenuOption(const std::string& word) {
    errno = 0;
    long value = std::strtol(word.c_str(), nullptr, 10);
    if (errno == ERANGE || value < 0 || value > 3) return 0;
    return static_cast<int>(value);
}

ModellApplication::ModellApplication(std::ostream& stream, int argc, char** argv, int index) {
    messageStream = &stream;
    objectName = "ModellApplication";
    try {
        Init(argc, argv, index);
    } catch (const ErrorCode&) {
        stream << "exceptions in ModellApplication::init() caught!" << std::endl;
        DeleteObjects();
        throw;
    } catch (...) {
        DeleteObjects();
        throw;
    }
}

ModellApplication::~ModellApplication() { DeleteObjects(); }

void ModellApplication::Init(int argc, char** argv, int index) {
    std::ostream& out = msg();
    ready = 0;
    out << "file modappli, compiled at " << __DATE__ << ", " << __TIME__ << "\n";
    ctrlCState = 0;
    runFinished = 0;
    if (argc < 2) {
        out << "\nusage: zelbo <1.cntrl-file> [<2.cntrl-file> ... [n.cntrl-file]]\n";
        RaiseError(2);
    }
    controlFileArgument = argv[index];
    if (controlFileArgument.size() > kMaxControlFileArgument) {
        out << "control file name longer than " << kMaxControlFileArgument
            << " characters: " << controlFileArgument << "\n";
        RaiseError(28);
    }

    try {
        gridinfo.assign(kGridTableSize, FreshGridTableEntry());
        gridinfo[0] = GridTableEntry();
    } catch (const std::bad_alloc&) {
        out << "kein Speicher mehr fuer memory-grids (1) \n";
        RaiseError(1);
    }
    statisticDescriptorCount = kStatisticDescriptorCount;
    statisticDescriptors.assign(kStatisticDescriptorCount + 1, StatisticDescriptor());

    int status = 0;
    defaultIni = new defaultini(status, out, controlFileArgument, 1, gridinfo.data());
    RaiseStatus(status);
    bool complete = false;
    while (!complete) defaultIni->InitStep(complete);
    defaultIni->GetInitResults(settings);
    controlFile = settings.controlFile;
    meteoNames = settings.meteoNames;
    meteoCount = settings.meteoCount;
    defaultIni->SetReady(1);

    meteoInterpol.assign(static_cast<std::size_t>(meteoCount) + 1, nullptr);
    for (int i = 1; i <= meteoCount; ++i) {
        const int p = FirstFreeGridPosition(gridinfo.data());
        if (p == 0) {
            out << "no more free grids in memeory, (max. " << gridmaxanzahl << ")!\n";
            RaiseError(12);
        }
        meteoInterpol[i] = new meteointerpol(status, out, statisticDescriptors.data(),
                                             statisticDescriptorCount, meteoNames[i], settings,
                                             gridinfo.data(), p);
        meteoInterpol[i]->SetVerbose(settings.verbose);
        meteoInterpol[i]->SetHourShift(settings.min_to_int_end / 60.0f);
        meteoInterpol[i]->SetReady(1);
    }

    tracerIni = new tracer_ini_class(status, out, controlFile, tracerCount, tracerTable,
                                     settings.writeAsciiGrids, settings.initialStateDirectory,
                                     settings.defaultOutputDirectory);
    RaiseStatus(status);
    tracerCount = 0;
    tracerIni->SetReady(1);

    SubmodelSettings sub = MakeSubmodelSettings(settings, statisticDescriptors.data(),
                                                statisticDescriptorCount, gridinfo.data());
    sub.moduleName = "RegionalSuperposition";
    regionalSuperposition = new RegionalSuperposition(status, out, sub);

    preciCorr = new precicorrclass(status, out, meteoInterpol.data(), meteoNames, settings,
                                   gridinfo.data());
    RaiseStatus(status);
    preciCorr->SetMaxElevation(defaultIni->GetMaxElevation());
    preciCorr->SetReady(1);

    sub.moduleName = "radiation_correction";
    expoKorr = new expokorrklasse(status, out, sub);
    RaiseStatus(status);
    expoKorr->SetReady(1);

    sub.moduleName = "evapotranspiration";
    verdunstungsModell = new verdunstungsmodellklasse(status, out, sub);
    RaiseStatus(status);
    verdunstungsModell->FetchSoilGrids();
    verdunstungsModell->SetRadiationCorrectionGrid(expoKorr->GetRadiationCorrectionGrid());

    sub.moduleName = "snow_model";
    schneeModell = new schneemodellklasse(status, out, sub);
    RaiseStatus(status);
    schneeModell->SetRadiationCorrectionGrid(expoKorr->GetRadiationCorrectionGrid());
    verdunstungsModell->SetSnowStorageGrid(schneeModell->GetSnowStorageGrid());
    verdunstungsModell->SetReady(1);

    sub.moduleName = "interception_model";
    interzeptionsModell = new interzeptionsmodellklasse(status, out, sub);
    RaiseStatus(status);

    sub.moduleName = "infiltration_model";
    bodenModell = new infiltrationsmodellklasse(status, out, sub);
    RaiseStatus(status);

    StatisticDescriptor* d = statisticDescriptors.data();
    schneeModell->InitTracers(status, tracerCount, tracerTable, d, statisticDescriptorCount);
    RaiseStatus(status);
    interzeptionsModell->InitTracers(status, tracerCount, tracerTable, d,
                                     statisticDescriptorCount);
    RaiseStatus(status);
    interzeptionsModell->SetReady(1);
    bodenModell->InitTracers(status, tracerCount, tracerTable, d, statisticDescriptorCount);
    RaiseStatus(status);
    bodenModell->SetReady(1);

    verdunstungsModell->InitLakeModel("[lake_model]");
    schneeModell->InitLakeModel("[lake_model]");

    SubmodelSettings routing = sub;
    routing.moduleName = "routing_model";
    routing.zoneIndex = bodenModell->zoneIndex;
    routing.zoneTable = bodenModell->zoneTable;
    routing.zoneCount = bodenModell->zoneCount;
    routing.maxZoneCode = bodenModell->maxZoneCode;
    routing.date = settings.startDate;
    routing.tracerCount = 0;
    routing.tracerTable = nullptr;
    abflussModell = new abflussmodellklasse(status, out, routing);
    RaiseStatus(status);

    if (abflussModell->flowControl > 0) {
        abflussModell->SetDischargeInput(bodenModell->GetRunoffArray());
        abflussModell->InitRouting();
        abflussModell->SetRiverflowTable(nullptr);
        abflussModell->ReadStorageContent(bodenModell->GetStorageFileName(),
                                          bodenModell->StateReadCode);
        abflussModell->SetReady(1);
    }

    schneeModell->SetGlacierRunoffTarget(bodenModell->GetRunoffArray());
    schneeModell->SetReady(1);
    ready = 1;
}

void ModellApplication::InterruptMenu(std::istream& in) {
    std::ostream& out = msg();
    ctrlCState = 0;
    out << "\n\nCtrl-C: cancel the model? \n0 = no (continue)\n1 = cancel with next interval "
           "(writing all grids and buffers)\n2 = cancel now without saving buffers!\n3 = flush "
           "buffers and go on with simulation\n\nchoose one of the above options: "
        << std::flush;
    std::string word;
    int option = 0;
    if (in >> word) {
        if (word.size() > kMaxMenuAnswer) {
            out << "\nanswer longer than " << kMaxMenuAnswer
                << " characters, the simulation continues\n";
        } else {
            option = MenuOption(word);
        }
    } else {
        in.clear();
    }
    ctrlCState = option;
    if (option == 1) {
        for (int i = 1; i <= meteoCount; ++i) meteoInterpol[i]->StopAtCurrentDate();
        if (meteoCount > 0)
            meteoInterpol[1]->GetCurrentDate(stepDate.hour, stepDate.day, stepDate.month,
                                             stepDate.year);
        const ModelDate& s = stepDate;
        for (modelobject* o : std::initializer_list<modelobject*>{
                 expoKorr, regionalSuperposition, verdunstungsModell, schneeModell,
                 interzeptionsModell, bodenModell, defaultIni})
            o->SetEndDate(s.year, s.month, s.day, s.hour);
        ctrlCState = 99;
    } else if (option == 2) {
        RaiseError(98);
    } else if (option == 3) {
        for (int i = 1; i <= meteoCount; ++i) meteoInterpol[i]->FlushStatistics();
        verdunstungsModell->FlushStatistics();
        schneeModell->FlushStatistics();
        interzeptionsModell->FlushStatistics();
        bodenModell->FlushStatistics();
        abflussModell->FlushStatistics();
        ctrlCState = 0;
    }
    InstallInterruptHandler();
}

void ModellApplication::Step() {
    if (ctrlCState == 1) InterruptMenu(menuInput != nullptr ? *menuInput : std::cin);
    if (meteoCount == 0) {
        stepDate = ModelDate{-9999, -9999, -9999, -9999};
    } else {
        meteoInterpol[1]->GetCurrentDate(stepDate.hour, stepDate.day, stepDate.month,
                                         stepDate.year);
    }
    const int64_t h = stepDate.hour, d = stepDate.day, m = stepDate.month, y = stepDate.year;
    for (int i = 1; i <= meteoCount; ++i)
        if (FitsRegressionPerStep(meteoInterpol[i]->method))
            meteoInterpol[i]->FitElevationRegression(0);
    if (regionalSuperposition->GetFlowControl() == 0) preciCorr->CorrectStationData();
    for (int i = 1; i <= meteoCount; ++i) meteoInterpol[i]->InterpolateStep(h, d, m, y);
    regionalSuperposition->RunTimeStep(h, d, m, y);
    if (regionalSuperposition->GetFlowControl() != 0) preciCorr->CorrectGrid();
    const int stepMinutes = verdunstungsModell->GetFlowControl() != 0
                                ? verdunstungsModell->GetTimeStepMinutes()
                                : 1440;
    defaultIni->UpdateLanduseParameters(h, d, m, y, stepMinutes, bodenModell->soil_storage_old,
                                        bodenModell->saturated_soil_partition,
                                        bodenModell->inaktive_field_capacity,
                                        bodenModell->inaktive_soil_moisture);
    for (int i = 1; i <= meteoCount; ++i) meteoInterpol[i]->WriteResultGrid();
    regionalSuperposition->WriteResults();
    defaultIni->UpdatePeriodicGrids(h, d, m, y);
    expoKorr->RunTimeStep(h, d, m, y);
    verdunstungsModell->CalcPotentialET(h, d, m, y);
    schneeModell->RunTimeStep(h, d, m, y);
    verdunstungsModell->CalcSnowEvaporation(h, d, m, y);
    interzeptionsModell->RunTimeStep(h, d, m, y);
    bodenModell->RunTimeStep(h, d, m, y);
    verdunstungsModell->CalcRealET(h, d, m, y);
    abflussModell->RunTimeStep(h, d, m, y);
    defaultIni->WriteVariableGrids(h, d, m, y);
    for (int i = 1; i <= meteoCount; ++i) meteoInterpol[i]->ReadNextRecord();
    StepCompleted();
    runFinished = 1;
    if (meteoCount == 0) return;
    for (int i = 1; i <= meteoCount; ++i)
        if (!meteoInterpol[i]->IsFinished()) runFinished = 0;
}

int ModellApplication::run() {
    try {
        while (runFinished == 0) Step();
    } catch (const ErrorCode&) {
        msg() << "Exception in Modellapplication::run() caught!" << std::endl;
        throw;
    }
    return ctrlCState;
}

void ModellApplication::ClearMemory() {
    std::ostream& out = msg();
    try {
        out << "end of simulation reached successfully!\n"
            << "free memory ...\n";
        if (ready) {
            for (int i = 1; i <= meteoCount; ++i) meteoInterpol[i]->FlushStatistics();
            if (verdunstungsModell) verdunstungsModell->FlushStatistics();
            if (schneeModell) schneeModell->FlushStatistics();
            if (interzeptionsModell) interzeptionsModell->FlushStatistics();
            if (bodenModell) bodenModell->FlushStatistics();
            if (abflussModell) abflussModell->FlushStatistics();
            if (regionalSuperposition) regionalSuperposition->FlushStatistics();
            // Outputs due at the last step that a run ending before its end
            // date never reached are written now, while the grids exist.
            for (int i = 1; i <= meteoCount; ++i) meteoInterpol[i]->FlushPendingOutputs();
            for (modelobject* o : std::initializer_list<modelobject*>{
                     regionalSuperposition, preciCorr, expoKorr, verdunstungsModell, schneeModell,
                     interzeptionsModell, bodenModell, abflussModell, defaultIni})
                if (o) o->FlushPendingOutputs();
        } else {
            for (int i = 1; i <= meteoCount; ++i)
                if (meteoInterpol[i]) meteoInterpol[i]->SetReady(0);
            for (modelobject* o : std::initializer_list<modelobject*>{
                     verdunstungsModell, schneeModell, interzeptionsModell, bodenModell,
                     abflussModell, expoKorr, regionalSuperposition, preciCorr, defaultIni})
                if (o) o->SetReady(0);
        }
        for (int i = meteoCount; i >= 1; --i) {
            if (meteoInterpol[i]) meteoInterpol[i]->FreeMemory();
            meteoNames[i].clear();
        }
        meteoNames.clear();
        out << "meteointerpolators are freed...\n";
        if (schneeModell) schneeModell->FreeTracers();
        if (interzeptionsModell) interzeptionsModell->FreeTracers();
        if (bodenModell) bodenModell->FreeTracers();
        for (modelobject* o : std::initializer_list<modelobject*>{
                 abflussModell, bodenModell, interzeptionsModell, schneeModell,
                 verdunstungsModell, expoKorr, regionalSuperposition, preciCorr, tracerIni,
                 defaultIni})
            if (o) o->FreeMemory();
        gridinfo.clear();
        gridinfo.shrink_to_fit();
        controlFileArgument.clear();
        controlFile.clear();
        settings.outputList.clear();
        settings.outputListCount = 0;
        out << "o.k.\n"
            << "now removing modules...";
        DeleteObjects();
        ready = 0;
        out << "o.k.\n\nthe end.\n";
    } catch (const ErrorCode&) {
        out << "Exception in Modellapplication::ClearMemory() caught!" << std::endl;
        throw;
    }
}

void ModellApplication::DeleteObjects() {
    for (std::size_t i = meteoInterpol.size(); i-- > 1;) {
        delete meteoInterpol[i];
        meteoInterpol[i] = nullptr;
    }
    meteoInterpol.clear();
    meteoCount = 0;
    delete tracerIni;
    tracerIni = nullptr;
    delete abflussModell;
    abflussModell = nullptr;
    delete bodenModell;
    bodenModell = nullptr;
    delete interzeptionsModell;
    interzeptionsModell = nullptr;
    delete schneeModell;
    schneeModell = nullptr;
    delete verdunstungsModell;
    verdunstungsModell = nullptr;
    delete expoKorr;
    expoKorr = nullptr;
    delete regionalSuperposition;
    regionalSuperposition = nullptr;
    delete preciCorr;
    preciCorr = nullptr;
    delete defaultIni;
    defaultIni = nullptr;
}

namespace {
[[noreturn]] void AbortRun(int code) {
    std::cout << "Execption " << code << " caught at top level!" << std::endl;
    std::cout << "Program aborted with exit code " << code << std::endl;
    std::exit(code);
}
}  // namespace

int ZelboMain(int argc, char** argv) {
    currentApplication = nullptr;
    std::cout << "\n" << std::string(76, '-') << "\n"
              << "Zelbo v. Pendrast 8.05.00, last change: $Date: 11.10.09 21:20 $, $Revision: 102 "
                 "$, compiled at "
              << __DATE__ << " " << __TIME__ << "\n";
    try {
        const int last = argc > 1 ? argc : 1;
        for (int i = argc > 1 ? 1 : 0; i < last; ++i) {
            ModellApplication* app = new ModellApplication(std::cout, argc, argv, i);
            currentApplication = app;
            exitCode = 0;
            InstallInterruptHandler();
            exitCode = app->run();
            app->ClearMemory();
            currentApplication = nullptr;
            delete app;
        }
    } catch (const ErrorCode& e) {
        AbortRun(e.code);
    } catch (const std::bad_alloc&) {
        AbortRun(1);
    } catch (...) {
        AbortRun(103);
    }
    std::cout << "exitcode " << exitCode << std::endl;
    return exitCode;
}
