#pragma once
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "framework/cfile.h"
#include "framework/errorcode.h"
#include "framework/gridtable.h"
#include "framework/memhand.h"
#include "framework/modeldate.h"
#include "framework/records.h"

// Longest file name any object accepts, with its directory in front.
constexpr std::size_t kMaxFileName = 1200;

// Base of every model object: control-file reading, error reports, dates,
// running statistics and the shared model geometry and sets.
class modelobject : public memory_handling {
public:
    modelobject(std::ostream& stream, const std::string& controlFileName, bool writeAsciiGrids,
                const std::string& initialStateDirectory,
                const std::string& defaultOutputDirectory);
    ~modelobject() override;

    virtual void WriteLogFile(int unused, const std::string& message);
    virtual void SetEndDate(int64_t year, int64_t month, int64_t day, int64_t hour);
    virtual void SetOutputInterval(int hours);
    virtual int GetOutputInterval();
    virtual float GetHourShift();

    [[noreturn]] virtual void ControlFileError(const std::string& what, const std::string& where);
    [[noreturn]] virtual void WriteError(const std::string& fileName, int code);
    [[noreturn]] virtual void ReadError(const std::string& fileName, int code);

    // One value with a scanf-style format ("%d", "%ld", "%f", "%lf"), then
    // the rest of the line into `line`. Returns the number converted; a
    // failed read prints the diagnostics and raises 17.
    virtual int ReadValue(std::FILE* stream, const char* format, int* target,
                          const std::string& item, std::string& line);
    virtual int ReadValue(std::FILE* stream, const char* format, long* target,
                          const std::string& item, std::string& line);
    virtual int ReadValue(std::FILE* stream, const char* format, float* target,
                          const std::string& item, std::string& line);
    virtual int ReadValue(std::FILE* stream, const char* format, double* target,
                          const std::string& item, std::string& line);
    // "%s": one word of at most maxLength characters (longer: code 17).
    virtual int ReadValue(std::FILE* stream, const char* format, std::string* target,
                          const std::string& item, std::string& line, std::size_t maxLength = 1199);
    virtual int ReadTwoValues(std::FILE* stream, const char* format, float* first, float* second,
                              const std::string& item, std::string& line);
    virtual int ReadTwoValues(std::FILE* stream, const char* format, int* first, int* second,
                              const std::string& item, std::string& line);
    virtual int ReadTwoValues(std::FILE* stream, const char* format, double* first, double* second,
                              const std::string& item, std::string& line);
    // "%s%d": a word of at most maxLength characters (longer: code 17) and
    // an integer, as for a statistics file name and its code.
    virtual int ReadTwoValues(std::FILE* stream, const char* format, std::string* first,
                              int* second, const std::string& item, std::string& line,
                              std::size_t maxLength = 1199);
    // Positions the control-file stream after the line whose first word is
    // `section`; 1 when found, else 0 (report 0) or code 17 (report not 0).
    virtual int FindSection(const std::string& section, int report);

    virtual void ResetStatistics(double nodata);
    virtual void AddToStatistics(double value, float weight);
    virtual void GetStatistics(float* count, float* minimum, float* maximum, float* sum,
                               float* mean, float* deviation);

    // Grid table: lookups return a position 1..999, 0 when absent.
    virtual int FindGrid(const std::string& internalName);
    virtual int RequireGrid(const std::string& internalName);
    virtual int RequireGridOf3(const std::string& name1, const std::string& name2,
                               const std::string& name3);
    virtual int RequireGridOf4(const std::string& name1, const std::string& name2,
                               const std::string& name3, const std::string& name4);
    virtual void RegisterGrid(int position, const std::string& fileName, float** data,
                              float*** layerData, int layerCount, const std::string& internalName,
                              int writeCode);
    virtual void FreeGrid(int position);
    // The first free position of the grid table, for a grid this object
    // registers (`forWhat` names it in the message); a full table prints
    // "kein freies Grid mehr..." and raises 12.
    int RequireFreeGridPosition(const std::string& forWhat = "");

    // --- grid files and output grids by write code ---
    // Puts `directory` in front of a name that does not begin with '/' or '~'.
    virtual void PrefixDirectory(std::string& name, const std::string& directory);
    // An output file named in the control file is checked when it is named,
    // not when it is first written, perhaps a simulated year later: code 26
    // when the directory it is to be written in (output directory in front)
    // does not exist. `what` tells what the file is, for the message.
    void RequireOutputDirectory(const std::string& fileName, const std::string& what);
    virtual void WriteGrid(const std::string& fileName, float** grid, bool ascii);
    virtual void WriteDoubleGrid(const std::string& fileName, double** grid, bool ascii);
    virtual void Write3DGrid(const std::string& fileName, float*** layerData, int lastLayer);
    virtual void ReadGrid(const std::string& fileName, float**& grid, int fillCode, bool allocate,
                          bool announce);
    // Returns the highest layer index of the grid read into `layerData`.
    virtual int Read3DGrid(const std::string& fileName, float***& layerData);
    virtual void UpdateOutputGrid(int position);
    // For a grid with a vegetation-period output (thousands digit): looks up
    // the VegetationStart, VegetationStop and VegetationDuration grids of its
    // layer (code 33 when one is missing). The object that updates the grid
    // calls it when it is built, so that no step looks them up.
    virtual void RequireVegetationPeriodGrids(int position);
    // The write code of a grid that a step computes in sub-steps, applied
    // for sub-step `subStep` (1..subStepCount) of the current step: every
    // sub-step adds to the sums, means, minima and maxima; a file written per
    // step carries the step's date stamp followed by "_" and the sub-step
    // (two digits at least) when there is more than one sub-step; what falls
    // due at the end of the step or of a period is written after the last
    // sub-step. One sub-step is UpdateOutputGrid.
    void UpdateSubStepOutputGrid(int position, int subStep, int subStepCount);
    virtual void Write3DGridByCode(int position);
    // Writes the outputs due at the last step (ones digit 3, tens 1 and 5,
    // minimum and maximum) that the grids this object updates still owe,
    // for a run that ends before its end date.
    virtual void FlushPendingOutputs();
    bool regionGridSought = false;  // "MPIRegions" is looked up once per object

    virtual double InterpolateLinear(double x1, double y1, double x2, double y2, double x);
    virtual void SetReady(int flag);
    virtual void FreeMemory();

    // Opens controlFile as the control-file stream (code 28 when it cannot
    // be opened) and closes it again (code 11 when closing fails).
    void OpenControlFile();
    void CloseControlFile();

    // --- members shared by every model object ---
    int outputListCount = 0;
    std::vector<int> outputList;  // position 0 holds the count
    float min_to_int_end = 0;
    float hourShift = 0;
    int monthDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::string workName1;
    std::string workName2;  // the section name in brackets while a submodel reads it
    std::string controlFile;
    CFile controlStream;

    // running statistics
    double statWeightSum = 0;
    double statMinimum = 0;
    double statMaximum = 0;
    double statSum = 0;
    double statSumSquares = 0;
    double statNodata = 0;
    bool statSeeded = false;

    int ncols = 0;
    int nrows = 0;
    float xllcorner = 0;
    float yllcorner = 0;
    float cellsize = 0;
    float nodata_value = 0;
    float** relCellArea = nullptr;

    ZoneRecord* zoneTable = nullptr;
    int* zoneIndex = nullptr;
    int zoneCount = 0;
    int maxZoneCode = 0;
    RowRange* rowRanges = nullptr;

    int* regionIndex = nullptr;
    int regionCount = 0;
    int maxRegionCode = 0;
    RegionRecord* regionTable = nullptr;

    ModelDate currentDate;
    ModelDate startDate;
    ModelDate endDate;
    int64_t keyYear = kKeyYear;
    int64_t keyMonth = kKeyMonth;
    int64_t keyDay = kKeyDay;
    int64_t keyHour = kKeyHour;
    int64_t endKey = 0;

    MultilayerLanduseEntry* multilayerTable = nullptr;
    LanduseTableEntry* landuseTable = nullptr;
    SoilTableEntry* soilTable = nullptr;

    bool writeAsciiGrids = false;
    std::string defaultOutputDirectory;
    std::string initialStateDirectory;

    GridTableEntry* gridinfo = nullptr;
    float** mpiRegions = nullptr;
    float** mpiHelper = nullptr;
    int mpiRegion = 0;
    int outputInterval = 0;

    int64_t KeyOf(int64_t year, int64_t month, int64_t day, int64_t hour) const {
        return year * keyYear + month * keyMonth + day * keyDay + hour * keyHour;
    }

protected:
    // Shared tail of the one-value readers: rest of the line, diagnostics
    // and code 17 on failure.
    int FinishRead(std::FILE* stream, int converted, const char* format, const void* target,
                   const std::string& item, std::string& line);
};

// The columns of `row` that the object's cell loops visit (GridRowRange of
// its row ranges and grid width).
inline RowRange GridRowRange(const modelobject& object, int row) {
    return GridRowRange(object.rowRanges, object.ncols, row);
}

// The check of RequireOutputDirectory for a file written under `name` as it
// stands: `code` when its directory does not exist.
void RequireFileDirectory(std::ostream& out, const std::string& name, const std::string& what,
                          int code);

// Whether the lake sections of the submodels apply: false, with the
// warning that lake modelling is off for the object, without a
// "lake_codes" grid.
bool LakeGridPresent(modelobject& object);

// The start of a submodel's lake section: opens the control file ("error
// opening", code 28), finds the section (17) and returns its switch, the
// first value; the file stays open for the rest of the section.
int OpenLakeSection(modelobject& object, const std::string& section, std::string& rest);

// The end of a lake section: closes the control file (code 11).
void CloseLakeSection(modelobject& object, const std::string& section);

// Reads one whitespace-delimited word from the stream; false when none.
// Words longer than maxLength are refused with code 17 on `out`.
bool ReadWord(std::FILE* stream, std::string& word, std::size_t maxLength, std::ostream& out);
// Reads the rest of the current line (without its line end) into `rest`.
void ReadRestOfLine(std::FILE* stream, std::string& rest);
// A count read from the control file is what the run allocates for: one
// above `limit` prints "error in control file, <section>: <item> <count> is
// more than <limit> (<why>)" and raises 17.
void CheckCountLimit(std::ostream& out, long count, long limit, const std::string& section,
                     const std::string& item, const std::string& why);
