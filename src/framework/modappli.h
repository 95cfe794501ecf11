#pragma once
#include <atomic>
#include <csignal>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "framework/gridtable.h"
#include "framework/memhand.h"
#include "framework/modeldate.h"
#include "framework/settings.h"
#include "framework/statefiles.h"
#include "framework/statistics.h"

class defaultini;
class meteointerpol;
class tracer_ini_class;
class RegionalSuperposition;
class precicorrclass;
class expokorrklasse;
class verdunstungsmodellklasse;
class schneemodellklasse;
class interzeptionsmodellklasse;
class infiltrationsmodellklasse;
class abflussmodellklasse;
class teilmodellklasse;

// Longest control-file name: the compiled file appends ".$$$" and every
// file name holds at most 1200 characters.
constexpr std::size_t kMaxControlFileArgument = 1196;
constexpr std::size_t kMaxMenuAnswer = 300;

// One complete model run for one control file.
class ModellApplication : public memory_handling {
public:
    // The set-up ("init"): builds and wires every model object.
    ModellApplication(std::ostream& stream, int argc, char** argv, int index);
    ~ModellApplication() override;

    virtual int run();
    virtual void ClearMemory();

    // Shows the interrupt menu and acts on the answer read from `in`.
    void InterruptMenu(std::istream& in);
    // Writes the buffered rows of every statistics table of the variables,
    // the water-balance submodels and the regional superposition, each
    // table whatever became of the others; returns the code of the first
    // that failed (its message printed), 0 when all were written.
    int FlushAllStatistics();

    volatile std::sig_atomic_t ctrlCState = 0;
    std::vector<std::string> meteoNames;
    ModelSettings settings;
    int meteoCount = 0;
    short runFinished = 0;
    std::string controlFileArgument;
    std::string controlFile;
    std::vector<StatisticDescriptor> statisticDescriptors;
    int statisticDescriptorCount = 0;
    ModelDate stepDate;
    std::vector<GridTableEntry> gridinfo;
    // The state files the submodels write in this run.
    StateFileLog stateFiles;
    int tracerCount = 0;
    TracerRecord* tracerTable = nullptr;
    defaultini* defaultIni = nullptr;
    std::vector<meteointerpol*> meteoInterpol;  // positions 1..meteoCount
    precicorrclass* preciCorr = nullptr;
    schneemodellklasse* schneeModell = nullptr;
    interzeptionsmodellklasse* interzeptionsModell = nullptr;
    infiltrationsmodellklasse* bodenModell = nullptr;
    abflussmodellklasse* abflussModell = nullptr;
    verdunstungsmodellklasse* verdunstungsModell = nullptr;
    expokorrklasse* expoKorr = nullptr;
    RegionalSuperposition* regionalSuperposition = nullptr;
    tracer_ini_class* tracerIni = nullptr;
    // The submodels of the water balance in the order of the step:
    // evapotranspiration, snow, interception, soil, routing. The walks of
    // the interrupt menu and of the release go through them in this order
    // (the release backwards); the radiation correction and the regional
    // superposition take part in only some walks and are named there.
    std::vector<teilmodellklasse*> processModels;
    // The submodels whose tracer outputs were set up: snow, interception, soil.
    std::vector<teilmodellklasse*> tracerModels;

    std::istream* menuInput = nullptr;  // standard input unless set

protected:
    // Called at the end of every step; a place for tests to act mid-run.
    virtual void StepCompleted() {}

private:
    // The set-up, one operation per stage in the order of the run.
    void Init(int argc, char** argv, int index);
    void TakeControlFileArgument(int argc, char** argv, int index);
    void CreateGridTable();
    void RunSetUp();
    void BuildMeteoVariables();
    void BuildTracerSetUp();
    void BuildSuperpositionAndCorrection(SubmodelSettings& sub);
    void BuildSurfaceModels(SubmodelSettings& sub);
    void BuildSoilModels(SubmodelSettings& sub);
    void BuildRouting(const SubmodelSettings& sub);
    // An output grid named into a directory that does not exist ends the
    // set-up with 26, the soil model's storage content file with 61, not the
    // run when the file is first due.
    void CheckOutputDirectories();
    void Step();
    void DeleteObjects();
};

// The leading decimal integer of a menu answer, as a C-library conversion
// reads it (no digits give 0); values outside 0..3 become 0.
int MenuOption(const std::string& word);

extern std::atomic<ModellApplication*> currentApplication;
extern int exitCode;

extern "C" void OnInterrupt(int);
void InstallInterruptHandler();
void RestoreDefaultInterrupt();

// The body of `main`: runs every control file named on the command line.
int ZelboMain(int argc, char** argv);
