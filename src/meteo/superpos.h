#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/statistics.h"
#include "framework/teilmod.h"

// Appends the words of text between delimiters to list and returns the
// number of texts the list now holds. A run of delimiters separates two
// words and yields no empty word; a word starting with a double quote (when
// '"' is no delimiter) runs through the next unescaped quote. With keepEmpty
// a trailing delimiter adds one empty word.
int SplitWords(const std::string& text, const std::string& delimiters,
               std::vector<std::string>& list, bool keepEmpty);

// The texts of one entity block of "[RegionalSuperposition]", as written.
struct EntityInputText {
    std::string gridName;
    std::vector<std::string> regionWords;
    std::vector<std::string> weightWords;
};

struct EntityText {
    std::string name;
    std::vector<EntityInputText> inputs;
    std::string outputGridFile;
    int writeCode = 0;
    std::string statisticsFile;
    int statCode = 0;
};

// Parses an entity block: its name before "{", then the input blocks
// ("entityinputgrid", "regions", "weights") and the output keys up to the
// "}". The value of a key is the text between the next "=" and the next ";",
// searched from one character beyond the key. Returns what is wrong with the
// block, empty when it could be read.
std::string ParseEntityBlock(const std::string& block, EntityText& entity);

// The leading integer and the leading decimal number of a word, as the C
// library reads them (0 without one).
int LeadingInteger(const std::string& word);
double LeadingNumber(const std::string& word);

// One region level of a cell: the position of its region in the region list
// (1..regionLevels), 0 when the level holds no region, -1 when its code is
// not in the region set; and its transition weight.
struct CellRegionLevel {
    int position = 0;
    float transitionWeight = 0;
};

// Position of a region code value in the region set: -1 for a code not in
// it, 0 for a value below 1 (no region).
int RegionPositionOf(float codeValue, const int* regionIndex, int maxRegionCode);

// The superposed value of one cell: over its region levels, every valid
// input value (above nodata) times its weight for the level's region times
// the level's transition weight, summed in single precision in that order.
// Missing inputs are skipped; nodata when no input is valid or a level's
// code is not in the region set. regionWeights[i] holds input i's weights
// at positions 1..regionLevels.
float SuperposeCell(const float* values, const float* const* regionWeights, int inputCount,
                    const CellRegionLevel* levels, int levelCount, float nodata);

class RegionalSuperposition;

// One input grid of an entity with its weight per region.
struct SuperpositionInput {
    std::string gridName;
    int gridPosition = 0;
    float** data = nullptr;
    std::vector<int> regionCodes;      // positions 1..regionLevels
    std::vector<float> regionWeights;  // positions 1..regionLevels
};

// One entity of the regional superposition: its output grid, registered
// under the entity's name, and the statistics table of that grid.
class cSuperposition {
public:
    cSuperposition(RegionalSuperposition& owner, const std::string& text);
    virtual ~cSuperposition();
    cSuperposition(const cSuperposition&) = delete;
    cSuperposition& operator=(const cSuperposition&) = delete;

    virtual void WriteResults();
    virtual void FlushStatistics();
    virtual void ComputeSuperposition(int64_t hour, int64_t day, int64_t month, int64_t year);
    virtual void FreeMemory();

    int64_t year = 0;
    int64_t month = 0;
    int64_t day = 0;
    int64_t hour = 0;
    int ncols = 0;
    int nrows = 0;
    float xllcorner = 0;
    float yllcorner = 0;
    float cellsize = 0;
    float nodata_value = 0;
    int* zoneIndex = nullptr;
    int* regionIndex = nullptr;
    RowRange* rowRanges = nullptr;
    float** zoneGrid = nullptr;
    int regionLevels = 0;
    int maxRegionCode = 0;
    RegionalSuperposition& owner;

    std::string entityName;
    std::vector<SuperpositionInput> inputs;
    float** outputGrid = nullptr;
    int outputGridPosition = 0;
    std::string outputGridFile;
    int writeCode = 0;
    std::string statisticsFile;
    int statCode = 0;
    std::unique_ptr<zonalstatistic> statistics;
    std::vector<ZoneRecord> zoneTableCopy;
    float** regionCodeGrids[4] = {nullptr, nullptr, nullptr, nullptr};
    float** transitionWeightGrids[4] = {nullptr, nullptr, nullptr, nullptr};
    int regionCodePositions[4] = {0, 0, 0, 0};
    int transitionWeightPositions[4] = {0, 0, 0, 0};

private:
    void ReadInputs(const EntityText& text);
    void CheckWeightSums() const;
    void ComputeSuperpositionRows();
    void ReleaseOutput();
};

// Builds new grids as region-dependent weighted sums of existing grids, one
// per entity of its section.
class RegionalSuperposition : public teilmodellklasse {
public:
    // Lets every failure pass to the caller; the status stays 0.
    RegionalSuperposition(int& status, std::ostream& stream, const SubmodelSettings& settings);
    ~RegionalSuperposition() override;

    void FreeMemory() override;
    // Keeps the date (also while off) and computes every entity in order;
    // prints no progress line.
    void RunTimeStep(int64_t hour, int64_t day, int64_t month, int64_t year) override;
    virtual void WriteResults();
    void FlushStatistics() override;

    int entityCount = 0;
    std::vector<std::unique_ptr<cSuperposition>> entities;

private:
    void ReadEntities();
};
