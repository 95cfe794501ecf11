/*
 * Runs the model once per control file given on the command line. ZelboMain builds a
 * ModellApplication, whose Init constructs the submodels in dependency order and links their
 * grids; run() then repeats Step() until the meteo series are finished, and ClearMemory() writes
 * pending output and frees the objects. The submodels work on one grid table and one set of
 * statistic descriptors. Ctrl-C merely sets ctrlCState in the signal handler; the next Step()
 * opens the menu that acts on it. Errors travel as ErrorCode exceptions up to ZelboMain, which
 * turns them into the process exit code.
 */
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

// Read by the signal handler, hence atomic; null while no fully built application can take a
// Ctrl-C.
std::atomic<ModellApplication*> currentApplication{nullptr};
int exitCode = 0;

namespace {

const char kInterruptMessage[] = "\nCntr-C pressed! please wait...\n\n";

void SetInterruptAction(void (*handler)(int)) {
    struct sigaction action;
    // Zeroed flags mean no SA_RESETHAND: the action stays in place after a signal until it is set
    // again.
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
    // The state changes from 0 only, so a Ctrl-C after a chosen cancel (99) leaves that cancel in
    // force. Further signals are ignored until the handler is installed again, as InterruptMenu
    // does at its end.
    if (app == nullptr || app->ctrlCState != 0) return;
    app->ctrlCState = 1;
    ssize_t written = write(STDOUT_FILENO, kInterruptMessage, sizeof kInterruptMessage - 1);
    (void)written;
}

void InstallInterruptHandler() { SetInterruptAction(OnInterrupt); }

void RestoreDefaultInterrupt() { SetInterruptAction(SIG_DFL); }

int MenuOption(const std::string& word) {
    // errno is cleared first so that an old ERANGE is not taken for this call's. Text without a
    // number gives 0 and "2x" gives 2; numbers outside 0..3 fall back to 0, which continues the
    // run.
    errno = 0;
    long value = std::strtol(word.c_str(), nullptr, 10);
    if (errno == ERANGE || value < 0 || value > 3) return 0;
    return static_cast<int>(value);
}

ModellApplication::ModellApplication(std::ostream& stream, int argc, char** argv, int index) {
    messageStream = &stream;
    objectName = "ModellApplication";
    // The destructor does not run for an object whose constructor throws, so the submodels built
    // so far are deleted here before the exception goes on.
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
    // Stays 0 until the last check has passed. The order below matters: the set-up fills the
    // settings and meteo names, the meteo variables take grid positions, and later submodels
    // receive grids and zone data from earlier ones.
    ready = 0;
    out << "file modappli, compiled at " << __DATE__ << ", " << __TIME__ << "\n";
    ctrlCState = 0;
    runFinished = 0;
    TakeControlFileArgument(argc, argv, index);
    CreateGridTable();
    RunSetUp();
    BuildMeteoVariables();
    BuildTracerSetUp();
    SubmodelSettings sub = MakeSubmodelSettings(settings, statisticDescriptors.data(),
                                                statisticDescriptorCount, gridinfo.data());
    sub.stateFiles = &stateFiles;
    BuildSuperpositionAndCorrection(sub);
    BuildSurfaceModels(sub);
    BuildSoilModels(sub);
    BuildRouting(sub);
    // The snow model is built before the soil model, so the soil's runoff array and zone set can
    // be handed to it only now. That is also why it becomes ready this late.
    schneeModell->SetGlacierRunoffTarget(bodenModell->GetRunoffArray(),
                                         bodenModell->GetRunoffZoneSet());
    schneeModell->SetReady(1);
    // Every grid a step reads exists now: the set-up object's vegetation
    // update looks up what it takes from other objects before the first step.
    defaultIni->FindVegetationInputs();
    CheckOutputDirectories();
    ready = 1;
}

// Runs before the first step, so that an output path that is refused ends the run during the build
// and not after a long simulation.
void ModellApplication::CheckOutputDirectories() {
    // Every object writes under the one output directory of the run.
    for (int p = 1; p < gridmaxanzahl; ++p) {
        const GridTableEntry& e = gridinfo[static_cast<std::size_t>(p)];
        if (IsFreeGridPosition(e) || !WritesOutputs(e)) continue;
        defaultIni->RequireOutputDirectory(e.fileName, "output grid " + e.internalName);
    }
    // The soil part of the storage content file is written at the end of the
    // run under its name as given (61: a state file that cannot be written).
    if (bodenModell->flowControl > 0) {
        const std::string* storage = bodenModell->GetStorageFileName();
        if (storage != nullptr)
            RequireFileDirectory(msg(), *storage, "storage content file of the soil model", 61);
    }
    // Routing writes its part anew under the output directory.
    if (abflussModell != nullptr && abflussModell->flowControl > 0)
        RequireFileDirectory(msg(),
                             abflussModell->StoragePath(abflussModell->defaultOutputDirectory),
                             "storage content file of the routing model", 61);
}

void ModellApplication::TakeControlFileArgument(int argc, char** argv, int index) {
    std::ostream& out = msg();
    // ZelboMain passes index 0 when there is no argument; this check stops before the program name
    // is taken for a control file.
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
}

void ModellApplication::CreateGridTable() {
    try {
        // The submodels get this vector's data pointer, so it must not be resized while they work
        // with it.
        gridinfo.assign(kGridTableSize, FreshGridTableEntry());
        // Position 0 holds no grid: FirstFreeGridPosition returns 0 to say that nothing is free,
        // and the loops over the table start at 1.
        gridinfo[0] = GridTableEntry();
    } catch (const std::bad_alloc&) {
        msg() << "kein Speicher mehr fuer memory-grids (1) \n";
        RaiseError(1);
    }
    statisticDescriptorCount = kStatisticDescriptorCount;
    // One element more than the count, so that the index equal to statisticDescriptorCount is
    // valid.
    statisticDescriptors.assign(kStatisticDescriptorCount + 1, StatisticDescriptor());
}

void ModellApplication::RunSetUp() {
    int status = 0;
    // The pointer is stored before the status is raised, so DeleteObjects can free an object whose
    // constructor reported an error. Process models are likewise put into processModels before
    // their RaiseStatus call.
    defaultIni = new defaultini(status, msg(), controlFileArgument, 1, gridinfo.data());
    RaiseStatus(status);
    bool complete = false;
    while (!complete) defaultIni->InitStep(complete);
    defaultIni->GetInitResults(settings);
    controlFile = settings.controlFile;
    meteoNames = settings.meteoNames;
    meteoCount = settings.meteoCount;
    defaultIni->SetReady(1);
}

void ModellApplication::BuildMeteoVariables() {
    std::ostream& out = msg();
    int status = 0;
    // Slot 0 stays null so that variable i has the same index here as in meteoNames. The null fill
    // also lets DeleteObjects run after a failure halfway through the loop.
    meteoInterpol.assign(static_cast<std::size_t>(meteoCount) + 1, nullptr);
    for (int i = 1; i <= meteoCount; ++i) {
        // The search starts anew for each variable, so it relies on the constructor of the
        // previous one having occupied its position; otherwise two variables would get the same
        // grid.
        const int p = FirstFreeGridPosition(gridinfo.data());
        if (p == 0) {
            out << "no more free grids in memeory, (max. " << gridmaxanzahl << ")!\n";
            RaiseError(12);
        }
        meteoInterpol[i] =
            new meteointerpol(status, out, statisticDescriptors.data(), statisticDescriptorCount,
                              meteoNames[i], settings, gridinfo.data(), p);
        meteoInterpol[i]->SetVerbose(settings.verbose);
        // Minutes to hours: 30 becomes 0.5. The float divisor keeps the fraction.
        meteoInterpol[i]->SetHourShift(settings.min_to_int_end / 60.0f);
        meteoInterpol[i]->SetReady(1);
    }
}

void ModellApplication::BuildTracerSetUp() {
    int status = 0;
    tracerIni = new tracer_ini_class(status, msg(), controlFile, tracerCount, tracerTable,
                                     settings.writeAsciiGrids, settings.initialStateDirectory,
                                     settings.defaultOutputDirectory);
    RaiseStatus(status);
    // The submodels take no tracers.
    tracerCount = 0;
    tracerIni->SetReady(1);
}

void ModellApplication::BuildSuperpositionAndCorrection(SubmodelSettings& sub) {
    int status = 0;
    // One settings object goes to one constructor after another, so moduleName has to be set
    // before each of them.
    sub.moduleName = "RegionalSuperposition";
    regionalSuperposition = new RegionalSuperposition(status, msg(), sub);

    // Takes the array of interpolators, so BuildMeteoVariables must have run before.
    preciCorr = new precicorrclass(status, msg(), meteoInterpol.data(), meteoNames, settings,
                                   gridinfo.data());
    RaiseStatus(status);
    preciCorr->SetMaxElevation(defaultIni->GetMaxElevation());
    preciCorr->SetReady(1);
}

void ModellApplication::BuildSurfaceModels(SubmodelSettings& sub) {
    int status = 0;
    sub.moduleName = "radiation_correction";
    // Built first because both evapotranspiration and snow take its radiation correction grid
    // below.
    expoKorr = new expokorrklasse(status, msg(), sub);
    RaiseStatus(status);
    expoKorr->SetReady(1);

    sub.moduleName = "evapotranspiration";
    verdunstungsModell = new verdunstungsmodellklasse(status, msg(), sub);
    // The order in processModels counts: FlushAllStatistics walks it forwards, while ClearMemory
    // and DeleteObjects go backwards, releasing later models first.
    processModels.push_back(verdunstungsModell);
    RaiseStatus(status);
    verdunstungsModell->FetchSoilGrids();
    verdunstungsModell->SetRadiationCorrectionGrid(expoKorr->GetRadiationCorrectionGrid());

    sub.moduleName = "snow_model";
    schneeModell = new schneemodellklasse(status, msg(), sub);
    processModels.push_back(schneeModell);
    RaiseStatus(status);
    schneeModell->SetRadiationCorrectionGrid(expoKorr->GetRadiationCorrectionGrid());
    // Evapotranspiration was built before the snow model, so it gets the snow storage grid
    // afterwards and is marked ready only then.
    verdunstungsModell->SetSnowStorageGrid(schneeModell->GetSnowStorageGrid());
    verdunstungsModell->SetReady(1);
}

void ModellApplication::BuildSoilModels(SubmodelSettings& sub) {
    int status = 0;
    sub.moduleName = "interception_model";
    interzeptionsModell = new interzeptionsmodellklasse(status, msg(), sub);
    processModels.push_back(interzeptionsModell);
    RaiseStatus(status);

    sub.moduleName = "infiltration_model";
    bodenModell = new infiltrationsmodellklasse(status, msg(), sub);
    processModels.push_back(bodenModell);
    RaiseStatus(status);
    verdunstungsModell->SetCoveredCells(bodenModell->GetCoveredCells());

    // Tracer outputs of snow, interception and soil; the last two are ready
    // once they have them.
    StatisticDescriptor* d = statisticDescriptors.data();
    for (teilmodellklasse* m :
         std::initializer_list<teilmodellklasse*>{schneeModell, interzeptionsModell, bodenModell}) {
        m->InitTracers(status, tracerCount, tracerTable, d, statisticDescriptorCount);
        tracerModels.push_back(m);
        RaiseStatus(status);
        // Snow is left out; Init marks it ready once its glacier runoff target is set.
        if (m != schneeModell) m->SetReady(1);
    }

    verdunstungsModell->InitLakeModel("[lake_model]");
    schneeModell->InitLakeModel("[lake_model]");
}

void ModellApplication::BuildRouting(const SubmodelSettings& sub) {
    int status = 0;
    // Works on a copy, so the zone data, the start date and the cleared tracers do not reach the
    // settings object of the other submodels.
    SubmodelSettings routing = sub;
    routing.moduleName = "routing_model";
    routing.zoneIndex = bodenModell->zoneIndex;
    routing.zoneTable = bodenModell->zoneTable;
    routing.zoneCount = bodenModell->zoneCount;
    routing.maxZoneCode = bodenModell->maxZoneCode;
    routing.date = settings.startDate;
    routing.tracerCount = 0;
    routing.tracerTable = nullptr;
    // Routing switched on without the soil model's runoff is refused before
    // it builds anything on the soil zone set.
    routing.runoffArray = bodenModell->GetRunoffArray();
    abflussModell = new abflussmodellklasse(status, msg(), routing);
    processModels.push_back(abflussModell);
    RaiseStatus(status);

    // With flowControl at 0 or below the routing object exists but is neither initialised nor
    // marked ready here, although Step still calls its RunTimeStep. When it is on, the discharge
    // input is set before InitRouting, and the stored state is read after it.
    if (abflussModell->flowControl > 0) {
        abflussModell->SetDischargeInput(bodenModell->GetRunoffArray());
        abflussModell->InitRouting();
        abflussModell->SetRiverflowTable(nullptr);
        abflussModell->ReadStorageContent(bodenModell->GetStorageFileName(),
                                          bodenModell->StateReadCode);
        abflussModell->SetReady(1);
    }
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
    // A failed read, such as end of input, clears the stream and leaves option 0, so the run goes
    // on, as it does after an overlong answer.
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
        // The date of the step about to run becomes the end date of the interpolators and, through
        // stepDate, of the submodels. The run then ends along the normal path, with its output
        // written.
        for (int i = 1; i <= meteoCount; ++i) meteoInterpol[i]->StopAtCurrentDate();
        if (meteoCount > 0)
            meteoInterpol[1]->GetCurrentDate(stepDate.hour, stepDate.day, stepDate.month,
                                             stepDate.year);
        const ModelDate& s = stepDate;
        expoKorr->SetEndDate(s.year, s.month, s.day, s.hour);
        regionalSuperposition->SetEndDate(s.year, s.month, s.day, s.hour);
        // Routing was built with the start date in place of the end date and
        // keeps it.
        for (teilmodellklasse* m : processModels)
            if (m != abflussModell) m->SetEndDate(s.year, s.month, s.day, s.hour);
        defaultIni->SetEndDate(s.year, s.month, s.day, s.hour);
        // Step opens the menu for state 1 only, so 99 keeps it from asking again; run() later
        // returns this value.
        ctrlCState = 99;
    } else if (option == 2) {
        // Leaves by exception with Ctrl-C still ignored; run() recognises code 98 and skips
        // writing the statistics.
        RaiseError(98);
    } else if (option == 3) {
        for (int i = 1; i <= meteoCount; ++i) meteoInterpol[i]->FlushStatistics();
        for (teilmodellklasse* m : processModels) m->FlushStatistics();
        ctrlCState = 0;
    }
    InstallInterruptHandler();
}

void ModellApplication::Step() {
    if (ctrlCState == 1) InterruptMenu(menuInput != nullptr ? *menuInput : std::cin);
    if (meteoCount == 0) {
        // Without meteo variables there is no date to read; -9999 stands in for it, and the run
        // ends after this one step.
        stepDate = ModelDate{-9999, -9999, -9999, -9999};
    } else {
        meteoInterpol[1]->GetCurrentDate(stepDate.hour, stepDate.day, stepDate.month,
                                         stepDate.year);
    }
    const int64_t h = stepDate.hour, d = stepDate.day, m = stepDate.month, y = stepDate.year;
    for (int i = 1; i <= meteoCount; ++i)
        if (FitsRegressionPerStep(meteoInterpol[i]->method))
            meteoInterpol[i]->FitElevationRegression(0);
    // Precipitation is corrected in one of two places: on the station data before interpolation
    // when superposition is off, or on the grid after superposition when it is on.
    if (regionalSuperposition->GetFlowControl() == 0) preciCorr->CorrectStationData();
    for (int i = 1; i <= meteoCount; ++i) meteoInterpol[i]->InterpolateStep(h, d, m, y);
    regionalSuperposition->RunTimeStep(h, d, m, y);
    if (regionalSuperposition->GetFlowControl() != 0) preciCorr->CorrectGrid();
    // 1440 minutes are one day, used when the evapotranspiration model is switched off.
    const int stepMinutes =
        verdunstungsModell->GetFlowControl() != 0 ? verdunstungsModell->GetTimeStepMinutes() : 1440;
    defaultIni->UpdateLanduseParameters(h, d, m, y, stepMinutes, bodenModell->GetRootZoneGrids());
    for (int i = 1; i <= meteoCount; ++i) meteoInterpol[i]->WriteResultGrid();
    regionalSuperposition->WriteResults();
    defaultIni->UpdatePeriodicGrids(h, d, m, y);
    expoKorr->RunTimeStep(h, d, m, y);
    // Evapotranspiration is spread over the step: potential values before the snow model, snow
    // evaporation after it, and real evapotranspiration once interception and soil have run.
    // Moving one of these calls changes which state of the grids it works on.
    verdunstungsModell->CalcPotentialET(h, d, m, y);
    schneeModell->RunTimeStep(h, d, m, y);
    verdunstungsModell->CalcSnowEvaporation(h, d, m, y);
    // After the snow evaporation: the snow grids written are the cover the
    // next step starts from.
    schneeModell->WriteStepOutputs();
    interzeptionsModell->RunTimeStep(h, d, m, y);
    bodenModell->RunTimeStep(h, d, m, y);
    verdunstungsModell->CalcRealET(h, d, m, y);
    abflussModell->RunTimeStep(h, d, m, y);
    defaultIni->WriteVariableGrids(h, d, m, y);
    // Reading on comes after the submodels, which still work with the current record; the next
    // step takes its date from the interpolators again.
    for (int i = 1; i <= meteoCount; ++i) meteoInterpol[i]->ReadNextRecord();
    StepCompleted();
    // Assumes the end, then lets an unfinished variable take it back, so the run goes on until the
    // last interpolator is finished.
    runFinished = 1;
    if (meteoCount == 0) return;
    for (int i = 1; i <= meteoCount; ++i)
        if (!meteoInterpol[i]->IsFinished()) runFinished = 0;
}

// Returns 0 after an undisturbed run, 99 after a cancel with the next interval, and 1 if Ctrl-C
// arrived during the last step, when no further step opens the menu.
int ModellApplication::run() {
    try {
        while (runFinished == 0) Step();
    } catch (const ErrorCode& e) {
        // The rows of the steps done so far are written as at the end of a
        // run, unless the menu asked to cancel without saving.
        if (e.code != 98) {
            msg() << "\nwriting the statistics rows of the steps done so far ...\n";
            // Failures while flushing come back as a return value, which is dropped here, so the
            // error that stopped the run is the one rethrown.
            FlushAllStatistics();
        }
        msg() << "Exception in Modellapplication::run() caught!" << std::endl;
        throw;
    }
    return ctrlCState;
}

int ModellApplication::FlushAllStatistics() {
    int first = 0;
    auto flush = [&first](auto* object) {
        if (object == nullptr) return;
        try {
            object->FlushStatistics();
        } catch (const ErrorCode& e) {
            // Keeps the first code and carries on: failures 61 and then 17 return 61, with the
            // remaining objects still flushed.
            if (first == 0) first = e.code;
        }
    };
    for (int i = 1; i < static_cast<int>(meteoInterpol.size()); ++i) flush(meteoInterpol[i]);
    for (teilmodellklasse* m : processModels) flush(m);
    flush(regionalSuperposition);
    return first;
}

void ModellApplication::ClearMemory() {
    std::ostream& out = msg();
    try {
        out << "end of simulation reached successfully!\n"
            << "free memory ...\n";
        // Only a fully built application has output worth flushing; otherwise the objects are
        // marked not ready before their memory is released.
        if (ready) {
            // A table that cannot be written keeps no other from being
            // written; its code ends the run once all were tried.
            const int failed = FlushAllStatistics();
            if (failed != 0) RaiseError(failed);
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
            for (teilmodellklasse* m : processModels) m->SetReady(0);
            for (modelobject* o : std::initializer_list<modelobject*>{
                     expoKorr, regionalSuperposition, preciCorr, defaultIni})
                if (o) o->SetReady(0);
        }
        for (int i = meteoCount; i >= 1; --i) {
            if (meteoInterpol[i]) meteoInterpol[i]->FreeMemory();
            meteoNames[i].clear();
        }
        meteoNames.clear();
        out << "meteointerpolators are freed...\n";
        for (teilmodellklasse* m : tracerModels) m->FreeTracers();
        for (auto m = processModels.rbegin(); m != processModels.rend(); ++m) (*m)->FreeMemory();
        // A state file that could not be written ends the run, once every
        // other output is written.
        int releaseError = 0;
        // Read after the FreeMemory calls that may set it and before DeleteObjects removes the
        // models. The first non-zero code is raised once the clean-up is done.
        for (teilmodellklasse* m : processModels)
            if (releaseError == 0) releaseError = m->releaseError;
        for (modelobject* o : std::initializer_list<modelobject*>{expoKorr, regionalSuperposition,
                                                                  preciCorr, tracerIni, defaultIni})
            if (o) o->FreeMemory();
        // The table goes after the submodels' FreeMemory calls but before their destructors, which
        // therefore must not reach into it.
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
        if (releaseError != 0) RaiseError(releaseError);
        out << "o.k.\n\nthe end.\n";
    } catch (const ErrorCode&) {
        out << "Exception in Modellapplication::ClearMemory() caught!" << std::endl;
        throw;
    }
}

// Called from a failing constructor, from ClearMemory and from the destructor, so it has to stand
// repetition: deleted pointers are nulled and the lists cleared, which makes a second call do
// nothing.
void ModellApplication::DeleteObjects() {
    // Counts down from the last slot to 1: size 3 visits 2 and 1, while sizes 0 and 1 visit
    // nothing.
    for (std::size_t i = meteoInterpol.size(); i-- > 1;) {
        delete meteoInterpol[i];
        meteoInterpol[i] = nullptr;
    }
    meteoInterpol.clear();
    meteoCount = 0;
    delete tracerIni;
    tracerIni = nullptr;
    tracerModels.clear();
    // This list owns the process models. The named pointers below refer to the same objects and
    // are just nulled, since deleting them as well would free them twice.
    for (auto m = processModels.rbegin(); m != processModels.rend(); ++m) delete *m;
    processModels.clear();
    abflussModell = nullptr;
    bodenModell = nullptr;
    interzeptionsModell = nullptr;
    schneeModell = nullptr;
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
// std::exit does not unwind the stack, so an application that is still alive is not destroyed on
// this path.
[[noreturn]] void AbortRun(int code) {
    std::cout << "Execption " << code << " caught at top level!" << std::endl;
    std::cout << "Program aborted with exit code " << code << std::endl;
    std::exit(code);
}
}  // namespace

int ZelboMain(int argc, char** argv) {
    currentApplication = nullptr;
    std::cout << "\n"
              << std::string(76, '-') << "\n"
              << "Zelbo v. Pendrast 8.05.00, last change: $Date: 11.10.09 21:20 $, $Revision: 102 "
                 "$, compiled at "
              << __DATE__ << " " << __TIME__ << "\n";
    try {
        // Without arguments the loop runs once with index 0, so that the constructor prints the
        // usage text and raises code 2. With argc 3 it runs for 1 and 2.
        const int last = argc > 1 ? argc : 1;
        for (int i = argc > 1 ? 1 : 0; i < last; ++i) {
            ModellApplication* app = new ModellApplication(std::cout, argc, argv, i);
            // Published before the handler is installed, so the handler finds an application.
            // While the first one is being built, Ctrl-C still has the action the process started
            // with.
            currentApplication = app;
            // Reset for each control file, so the process returns the result of the last run.
            exitCode = 0;
            InstallInterruptHandler();
            exitCode = app->run();
            app->ClearMemory();
            // Cleared before the delete, so a late Ctrl-C cannot reach a freed object.
            currentApplication = nullptr;
            delete app;
        }
    } catch (const ErrorCode& e) {
        // An error in one control file ends the program, and the control files after it are not
        // run.
        AbortRun(e.code);
    } catch (const std::bad_alloc&) {
        AbortRun(1);
    } catch (...) {
        AbortRun(103);
    }
    std::cout << "exitcode " << exitCode << std::endl;
    return exitCode;
}
