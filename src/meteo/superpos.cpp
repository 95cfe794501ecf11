/*
 * Blends several input grids into one output grid per entity, weighting each input by the regions
 * a cell belongs to. RegionalSuperposition reads the entity blocks from the control stream at
 * construction and builds one cSuperposition from each; that constructor parses the text, checks
 * codes and weights, claims a grid table slot and sets up zonal statistics. In a time step
 * RunTimeStep fills the output grids and statistics, then WriteResults hands them on with the date
 * RunTimeStep left in the entities. Entities use the submodel's zone grid, region index and row
 * ranges and return their memory through it, so they must be released first.
 */
#include "meteo/superpos.h"

#include <omp.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <sstream>

#include "framework/errorcode.h"
#include "framework/gridtable.h"

// ---------------------------------------------------------------------------
// Texts of the section
// ---------------------------------------------------------------------------

int SplitWords(const std::string& text, const std::string& delimiters,
               std::vector<std::string>& list, bool keepEmpty) {
    // Words are appended to whatever the list already holds, and the return value is the list's
    // total size, not the number of words added by this call.
    const std::size_t size = text.size();
    auto isDelimiter = [&](char ch) { return delimiters.find(ch) != std::string::npos; };
    std::size_t pos = text.find_first_not_of(delimiters);
    // A text of delimiters only adds nothing unless keepEmpty is set; then the scan starts on the
    // first delimiter and yields an empty word there. An empty text adds nothing in either mode.
    if (pos == std::string::npos) {
        if (!keepEmpty) return static_cast<int>(list.size());
        pos = text.find_first_of(delimiters);
    }
    // Quoting is switched off when the quote itself is a delimiter. Otherwise a word starting with
    // a quote runs to its closing quote and keeps both: with a blank as delimiter, "a b" c gives
    // the words "a b" and c.
    const bool quotes = delimiters.find('"') == std::string::npos;
    while (pos != std::string::npos && pos < size) {
        std::size_t end = std::string::npos;
        if (quotes && text[pos] == '"') {
            // Through the next quote not escaped by a single backslash.
            for (std::size_t q = text.find('"', pos + 1); q != std::string::npos;
                 q = text.find('"', q + 1)) {
                const bool escaped = text[q - 1] == '\\' && !(q >= 2 && text[q - 2] == '\\');
                if (!escaped) {
                    end = q + 1;
                    break;
                }
            }
            // An unclosed quote takes the rest of the text as one word.
            if (end == std::string::npos) end = size;
        } else {
            end = text.find_first_of(delimiters, pos);
            if (end == std::string::npos) end = size;
        }
        list.push_back(text.substr(pos, end - pos));
        // The character after the word is passed over, then every delimiter.
        pos = end + 1 < size ? text.find_first_not_of(delimiters, end + 1) : std::string::npos;
    }
    // Runs of delimiters inside the text count as one even with keepEmpty; only a delimiter at the
    // very end adds an empty word. With ";" the text a;;b gives a and b, while a;b; gives a, b and
    // an empty word.
    if (keepEmpty && size > 0 && isDelimiter(text[size - 1])) list.emplace_back();
    return static_cast<int>(list.size());
}

// Reads as far as the digits go: " 2 x" gives 2, and a word without a leading number gives 0,
// which the caller cannot tell from a written 0. Values outside the 32-bit range are clamped to
// its ends, which matters where long is wider than int.
int LeadingInteger(const std::string& word) {
    const long v = std::strtol(word.c_str(), nullptr, 10);
    if (v > 2147483647L) return 2147483647;
    if (v < -2147483647L - 1) return -2147483647 - 1;
    return static_cast<int>(v);
}

// As with LeadingInteger, trailing text is ignored and a word without a number gives 0.
double LeadingNumber(const std::string& word) { return std::strtod(word.c_str(), nullptr); }

namespace {

// The first whitespace-delimited word of a text, empty when none.
std::string FirstWord(const std::string& text) {
    std::istringstream in(text);
    std::string word;
    in >> word;
    return word;
}

// The value of a key whose search begins at `from` in `text`: the text
// between the next "=" and the next ";" after it. False when either is
// missing.
bool ValueFrom(const std::string& text, std::size_t from, std::string& value) {
    if (from > text.size()) return false;
    const std::size_t equals = text.find('=', from);
    if (equals == std::string::npos) return false;
    const std::size_t semicolon = text.find(';', equals + 1);
    if (semicolon == std::string::npos) return false;
    // The value keeps its surrounding blanks and may span lines; callers reduce it with FirstWord,
    // SplitWords or LeadingInteger. On failure the caller's string is left as it was.
    value = text.substr(equals + 1, semicolon - equals - 1);
    return true;
}

// The rest of `text` from one character beyond the next `key`; false when
// the key is missing.
bool RestAfterKey(std::string& text, const std::string& key) {
    const std::size_t at = text.find(key);
    if (at == std::string::npos) return false;
    // When the key ends the text, this position is one past the size, where substr would throw;
    // the test below turns that case into an empty rest.
    const std::size_t from = at + key.size() + 1;
    text = from <= text.size() ? text.substr(from) : std::string();
    return true;
}

// Line ends and tabs are delimiters too, so a list of codes or weights may run over several lines
// of the control file.
const char kListDelimiters[] = "\n\t ;,";

}  // namespace

// Returns an empty string on success and otherwise the fault text, which the caller prints. On a
// fault the entity may be partly filled, so it must not be used then. Text after the first "}" is
// ignored.
std::string ParseEntityBlock(const std::string& block, EntityText& entity) {
    entity = EntityText{};
    const std::size_t open = block.find('{');
    if (open == std::string::npos) return "no \"{\" after the entity name";
    entity.name = FirstWord(block.substr(0, open));
    if (entity.name.empty()) return "no entity name before \"{\"";
    const std::size_t close = block.find('}', open);
    if (close == std::string::npos) return "no \"}\" at the end of the entity";
    // The length close - open, counted from behind the "{", takes in the closing "}" as well.
    std::string rest = block.substr(open + 1, close - open);

    const std::string inputKey = "entityinputgrid";
    // Each pass cuts the text forward past the input's name, regions and weights, so the next
    // search finds the following input. The three parts must therefore stand in this order. When
    // the loop ends, rest begins behind the last "weights" key, and the output keys are looked for
    // only from there on.
    for (std::size_t at = rest.find(inputKey); at != std::string::npos; at = rest.find(inputKey)) {
        EntityInputText input;
        rest = rest.substr(at + inputKey.size());
        std::string value;
        if (!ValueFrom(rest, 0, value)) return "no \"= <grid name>;\" after \"entityinputgrid\"";
        input.gridName = FirstWord(value);
        if (input.gridName.empty()) return "no grid name after \"entityinputgrid\"";
        if (!RestAfterKey(rest, "regions") || !ValueFrom(rest, 0, value))
            return "no \"regions = <codes>;\" for the input grid " + input.gridName;
        SplitWords(value, kListDelimiters, input.regionWords, false);
        if (!RestAfterKey(rest, "weights") || !ValueFrom(rest, 0, value))
            return "no \"weights = <weights>;\" for the input grid " + input.gridName;
        SplitWords(value, kListDelimiters, input.weightWords, false);
        entity.inputs.push_back(std::move(input));
    }

    // Works on a copy of rest, so the four output keys may come in any order among themselves.
    auto outputValue = [&](const char* key, std::string& value) {
        std::string text = rest;
        return RestAfterKey(text, key) && ValueFrom(text, 0, value);
    };
    std::string value;
    if (!outputValue("outputgrid", value) || FirstWord(value).empty())
        return "no \"outputgrid = <file name>;\"";
    entity.outputGridFile = FirstWord(value);
    if (!outputValue("writecode", value)) return "no \"writecode = <code>;\"";
    entity.writeCode = LeadingInteger(value);
    if (!outputValue("outputtable", value) || FirstWord(value).empty())
        return "no \"outputtable = <file name>;\"";
    entity.statisticsFile = FirstWord(value);
    if (!outputValue("statcode", value)) return "no \"statcode = <code>;\"";
    entity.statCode = LeadingInteger(value);
    return std::string();
}

// ---------------------------------------------------------------------------
// Cell arithmetic
// ---------------------------------------------------------------------------

int RegionPositionOf(float codeValue, const int* regionIndex, int maxRegionCode) {
    // Three results: a positive position in the region set, 0 for no region (any value below 1),
    // and -1 for a code that is not in the set. SuperposeCell skips a level at 0 but gives up the
    // whole cell at -1.
    if (codeValue < 1.0f) return 0;
    // NaN and codes beyond the set fall through to "not in the set".
    if (!(codeValue < static_cast<float>(maxRegionCode) + 1.0f) || regionIndex == nullptr)
        return -1;
    // The cast drops the fraction, so 3.7 counts as code 3. The range test above must come first,
    // as it keeps the index within 1..maxRegionCode.
    const int position = regionIndex[static_cast<int>(codeValue)];
    return position > 0 ? position : -1;
}

float SuperposeCell(const float* values, const float* const* regionWeights, int inputCount,
                    const CellRegionLevel* levels, int levelCount, float nodata) {
    // Sums value * region weight * transition weight over levels and inputs. Example: inputs 10
    // and 20, level 1 with weights 0.6 and 0.4 and transition weight 0.7, level 2 with weights 0.1
    // and 0.9 and transition weight 0.3, give 14 * 0.7 + 19 * 0.3 = 15.5.
    float out = 0;
    bool anyValid = false;
    for (int l = 0; l < levelCount; ++l) {
        const CellRegionLevel& level = levels[l];
        // An unknown region at any level voids the cell, even if earlier levels have already added
        // to the sum.
        if (level.position < 0) return nodata;
        if (level.position == 0) continue;
        for (int i = 0; i < inputCount; ++i) {
            const float v = values[i];
            // Written as a negated comparison so that NaN is skipped along with nodata. A skipped
            // input adds nothing and the remaining weights are not rescaled.
            if (!(v > nodata)) continue;
            anyValid = true;
            out = out + v * regionWeights[i][level.position] * level.transitionWeight;
        }
    }
    // Tells a true sum of 0 from a cell where no input had a value or no level applied.
    return anyValid ? out : nodata;
}

// ---------------------------------------------------------------------------
// One entity
// ---------------------------------------------------------------------------

cSuperposition::cSuperposition(RegionalSuperposition& o, const std::string& text)
    : ncols(o.ncols),
      nrows(o.nrows),
      xllcorner(o.xllcorner),
      yllcorner(o.yllcorner),
      cellsize(o.cellsize),
      nodata_value(o.nodata_value),
      zoneIndex(o.zoneIndex),
      regionIndex(o.regionIndex),
      rowRanges(o.rowRanges),
      zoneGrid(o.zoneGrid),
      regionLevels(o.regionIndex != nullptr ? o.regionCount : 0),
      maxRegionCode(o.maxRegionCode),
      owner(o) {
    std::ostream& out = *owner.messageStream;
    EntityText parsed;
    const std::string fault = ParseEntityBlock(text, parsed);
    if (!fault.empty()) {
        out << "\nerror reading an entity in " << owner.objectName << ": " << fault
            << "\nin the entity text:\n"
            << text << "\n";
        RaiseError(134);
    }
    // The name must be set before ReadInputs and CheckWeightSums, whose error messages print it.
    entityName = parsed.name;
    ReadInputs(parsed);
    CheckWeightSums();
    outputGridFile = parsed.outputGridFile;
    writeCode = parsed.writeCode;
    statisticsFile = parsed.statisticsFile;
    statCode = parsed.statCode;

    GridTableEntry* table = owner.gridinfo;
    // Takes the first slot without an internal name. Slot 0 is never tried, so position 0 can
    // stand for "none found".
    for (int p = 1; p < gridmaxanzahl && outputGridPosition == 0; ++p)
        if (table[p].internalName.empty()) outputGridPosition = p;
    if (outputGridPosition == 0) {
        out << "no free grid anymore, allowed number of grids is " << gridmaxanzahl << "!\n";
        RaiseError(12);
    }
    outputGrid = owner.matrix(1, nrows, 1, ncols);
    // From here the entity owns a matrix. A constructor that throws does not get its destructor
    // run, so the handler at the end has to give the memory and the slot back itself.
    try {
        owner.RegisterGrid(outputGridPosition, outputGridFile, outputGrid, nullptr, 0, entityName,
                           writeCode);
        owner.RequireVegetationPeriodGrids(outputGridPosition);
        // Cells outside the basin get nodata here once and are not written by the time steps,
        // which skip them; basin cells start at 0.
        for (int r = 1; r <= nrows; ++r)
            for (int c = 1; c <= ncols; ++c)
                outputGrid[r][c] = zoneGrid[r][c] == nodata_value ? nodata_value : 0.0f;

        try {
            // Each entity sums into its own copy of the zone records, so that several entities do
            // not mix their counts and sums. Entry 0 is copied as well, which keeps the positions
            // the same as in the owner's table. The statistics object is handed the copy's
            // address, so the vector must not be resized while that object lives.
            zoneTableCopy.assign(owner.zoneTable, owner.zoneTable + owner.zoneCount + 1);
        } catch (const std::bad_alloc&) {
            owner.memory_error(1);
        }
        for (ZoneRecord& z : zoneTableCopy) z.n = z.sx = 0;
        int status = 0;
        statistics = std::make_unique<zonalstatistic>(
            status, out, owner.relCellArea, nrows, ncols, zoneTableCopy.data(), owner.zoneCount,
            statCode, 4, statisticsFile, owner.defaultOutputDirectory, owner.outputListCount,
            owner.outputList.data());
        if (status != 0) RaiseError(status);
        statistics->WriteHeader(entityName, owner.objectName, owner.statisticDescriptors,
                                owner.statisticDescriptorCount);

        // regionLevels is the number of regions in the set. A cell can lie in at most three
        // levels, and in no more than there are regions: with two regions only the first two pairs
        // of grids are required. The empty entry 0 lets the level number serve as index.
        if (regionLevels > 0) {
            const char* regionNames[4] = {"", "regression_regions", "regression_regions2",
                                          "regression_regions3"};
            const char* weightNames[4] = {"", "regression_weights1", "regression_weights2",
                                          "regression_weights3"};
            // Every level the region set has must have its grids.
            for (int level = 1; level <= std::min(regionLevels, 3); ++level) {
                regionCodePositions[level] = owner.RequireGrid(regionNames[level]);
                transitionWeightPositions[level] = owner.RequireGrid(weightNames[level]);
                // The data pointers are taken once and read in each step, so these grids must keep
                // their storage as long as the entity is in use.
                regionCodeGrids[level] = table[regionCodePositions[level]].data;
                transitionWeightGrids[level] = table[transitionWeightPositions[level]].data;
            }
        }
    } catch (...) {
        ReleaseOutput();
        throw;
    }
}

cSuperposition::~cSuperposition() { ReleaseOutput(); }

// Reached from the destructor, from FreeMemory and from the failing constructor, and may run more
// than once: each resource is reset after release. The slot is freed only together with the
// matrix, so a second call cannot free a slot that has since been given to another grid. The
// statistics go before the zone records they were given.
void cSuperposition::ReleaseOutput() {
    if (statistics) {
        statistics->FreeMemory();
        statistics.reset();
    }
    if (outputGrid != nullptr) {
        owner.free_matrix(outputGrid, 1, nrows, 1, ncols);
        outputGrid = nullptr;
        owner.FreeGrid(outputGridPosition);
    }
    zoneTableCopy.clear();
    zoneTableCopy.shrink_to_fit();
}

// Each input must list every region code of the set, in the order of their positions, even where
// its weight is 0. If codes 2, 5 and 7 have positions 1, 2 and 3, the list has to read 2 5 7.
// Without a region set both lists must be present but empty.
void cSuperposition::ReadInputs(const EntityText& text) {
    std::ostream& out = *owner.messageStream;
    for (const EntityInputText& in : text.inputs) {
        SuperpositionInput input;
        input.gridName = in.gridName;
        input.gridPosition = owner.RequireGrid(in.gridName);
        input.data = owner.gridinfo[input.gridPosition].data;
        const int regionWords = static_cast<int>(in.regionWords.size());
        const std::string head = "\nerror reading regions in " + owner.objectName +
                                 " entity: " + entityName + ", inputgrid " + in.gridName;
        if (regionWords != regionLevels) {
            out << head << "\nThe number of regions here (" << regionWords
                << ") does not equal the number of"
                << "\nregions in the regiongrid (" << regionLevels << ")\n"
                << "\n";
            RaiseError(134);
        }
        // A dummy entry 0 here and in regionWeights lets both be addressed by region position,
        // which starts at 1.
        input.regionCodes.assign(1, 0);
        for (int p = 1; p <= regionLevels; ++p) {
            const int code = LeadingInteger(in.regionWords[static_cast<std::size_t>(p - 1)]);
            // The range checks must stay in front of the lookup, since the code comes straight
            // from the control file and is used as an index.
            const bool known = code >= 0 && code <= maxRegionCode && regionIndex[code] != 0;
            if (!known || regionIndex[code] != p) {
                out << head;
                if (known) {
                    // The code of the region at position p.
                    int expected = 0;
                    for (int c = 1; c <= maxRegionCode && expected == 0; ++c)
                        if (regionIndex[c] == p) expected = c;
                    out << "\nregion on position " << p << " in the region list should have value "
                        << expected << "\nbut was read as " << code
                        << "\nAll regions must be listet in ascending order here\n";
                } else {
                    out << "\nregion on position " << p << " was read as " << code
                        << "\nThere is now region with this code in the region grid\n"
                        << "\nOnly the region codes from the region grid must be listet in "
                           "ascending order here\n";
                }
                out << "regardless of their actual weight for this superposition instance\n"
                    << "\n";
                RaiseError(134);
            }
            input.regionCodes.push_back(code);
        }
        const int weightWords = static_cast<int>(in.weightWords.size());
        if (weightWords != regionLevels) {
            out << "\nerror reading weights for regions in " << owner.objectName
                << " entity: " << entityName << ", inputgrid " << in.gridName
                << "\nThe number of regions (" << regionWords
                << ") does not equal the number of weights (" << weightWords << ")\n"
                << "\n";
            RaiseError(134);
        }
        input.regionWeights.assign(1, 0.0f);
        for (const std::string& w : in.weightWords)
            input.regionWeights.push_back(static_cast<float>(LeadingNumber(w)));
        inputs.push_back(std::move(input));
    }
}

// The sum runs over the inputs for one region, not over the regions of one input. Three weights of
// 0.33333 pass (0.99999), three of 0.333 do not (0.999). An entity without inputs has the sum 0
// and is rejected as soon as there are regions.
void cSuperposition::CheckWeightSums() const {
    if (regionLevels <= 0) return;
    for (int p = 1; p <= regionLevels; ++p) {
        float sum = 0;
        for (const SuperpositionInput& in : inputs) sum += in.regionWeights[std::size_t(p)];
        if (std::fabs(sum - 1.0f) > 1e-4f) {
            *owner.messageStream << "\nerror reading weights for regions in " << owner.objectName
                                 << "\nentity: " << entityName << "\nregion " << p
                                 << ": The sum of all weights is not 1.0 but " << sum << " \n"
                                 << "\n";
            RaiseError(134);
        }
    }
}

void cSuperposition::ComputeSuperposition(int64_t h, int64_t d, int64_t m, int64_t y) {
    // Kept for WriteResults, which closes the statistics of this step with them.
    hour = h;
    day = d;
    month = m;
    year = y;
    statistics->BeginStep();
    ComputeSuperpositionRows();
    // Statistics of the basin cells that hold a value.
    for (int r = 1; r <= nrows; ++r) {
        for (int c = rowRanges[r].first; c <= rowRanges[r].last; ++c) {
            // The zone test has to come first, because the zone value is used as an index just
            // below. This loop runs after the parallel one has ended, so AddCell is called from
            // one thread only.
            if (zoneGrid[r][c] == nodata_value || !(outputGrid[r][c] > nodata_value)) continue;
            statistics->AddCell(r, c, zoneIndex[static_cast<int>(zoneGrid[r][c])],
                                outputGrid[r][c]);
        }
    }
}

void cSuperposition::ComputeSuperpositionRows() {
    const int inputCount = static_cast<int>(inputs.size());
    const int levelCount = std::min(regionLevels, 3);
    std::vector<const float*> weights(static_cast<std::size_t>(inputCount));
    for (int i = 0; i < inputCount; ++i)
        weights[std::size_t(i)] = inputs[std::size_t(i)].regionWeights.data();
    // One row of input values per thread, taken before the loop.
    const int threads = std::max(1, omp_get_max_threads());
    // Each thread works in its own slice: with 3 inputs, thread 2 uses elements 6 to 8. Allocating
    // here also keeps a failed allocation outside the parallel loop, which an exception must not
    // leave.
    std::vector<float> buffers(static_cast<std::size_t>(threads) * std::max(inputCount, 1));
    const float nodata = nodata_value;

#pragma omp parallel for schedule(runtime)
    // Rows are independent of each other, since a thread writes only the output cells of its own
    // rows and the inputs and weights are just read.
    for (int r = 1; r <= nrows; ++r) {
        const int thread = omp_get_thread_num() < threads ? omp_get_thread_num() : 0;
        float* values = buffers.data() + static_cast<std::size_t>(thread) * std::max(inputCount, 1);
        for (int c = rowRanges[r].first; c <= rowRanges[r].last; ++c) {
            if (zoneGrid[r][c] == nodata) continue;
            if (levelCount == 0) {
                // Without a region set there is nothing to weight by.
                outputGrid[r][c] = 0;
                continue;
            }
            CellRegionLevel levels[3];
            levels[0].position =
                RegionPositionOf(regionCodeGrids[1][r][c], regionIndex, maxRegionCode);
            if (levels[0].position == 0)
                levels[0].position = -1;  // every cell needs its own region
            levels[0].transitionWeight = transitionWeightGrids[1][r][c];
            // On levels 2 and 3 position 0 is allowed and means that the cell has no further
            // region; SuperposeCell then skips that level.
            for (int l = 2; l <= levelCount; ++l) {
                levels[l - 1].position =
                    RegionPositionOf(regionCodeGrids[l][r][c], regionIndex, maxRegionCode);
                levels[l - 1].transitionWeight = transitionWeightGrids[l][r][c];
            }
            for (int i = 0; i < inputCount; ++i) values[i] = inputs[std::size_t(i)].data[r][c];
            outputGrid[r][c] =
                SuperposeCell(values, weights.data(), inputCount, levels, levelCount, nodata);
        }
    }
}

void cSuperposition::WriteResults() {
    owner.UpdateOutputGrid(outputGridPosition);
    statistics->EndStep(year, month, day, hour);
}

void cSuperposition::FlushStatistics() {
    // The statistics are gone after FreeMemory, so this call does nothing then.
    // ComputeSuperposition and WriteResults have no such test and need the entity unreleased.
    if (statistics) statistics->FlushBuffer();
}

void cSuperposition::FreeMemory() { ReleaseOutput(); }

// ---------------------------------------------------------------------------
// The submodel
// ---------------------------------------------------------------------------

namespace {

// Reads one line with its line end; false at the end of the file.
bool ReadLine(std::FILE* stream, std::string& line) {
    line.clear();
    // An int, so that EOF stays distinct from a byte of value 255.
    int ch;
    while ((ch = std::getc(stream)) != EOF) {
        line.push_back(static_cast<char>(ch));
        if (ch == '\n') break;
    }
    // A last line without a line end still counts as read; a blank line also returns true, since
    // it holds its line end.
    return !line.empty();
}

}  // namespace

RegionalSuperposition::RegionalSuperposition(int& status, std::ostream& stream,
                                             const SubmodelSettings& s)
    : teilmodellklasse(stream, s) {
    status = 0;
    // Its failures pass to the application as they are.
    RaiseHeaderStatus();
    // With the flow control at 0 no entities are read, and the step methods below return early as
    // well.
    if (flowControl == 0) return;
    try {
        ReadEntities();
        const int rc = std::fclose(controlStream);
        // Cleared before the result is checked: fclose ends the stream even when it fails, and the
        // handler below must not close it a second time.
        controlStream = nullptr;
        if (rc != 0) {
            stream << "error closing " << controlFile << "\n";
            RaiseError(11);
        }
    } catch (...) {
        if (controlStream != nullptr) {
            std::fclose(controlStream);
            controlStream = nullptr;
        }
        entities.clear();
        throw;
    }
}

// Releasing an entity calls back into this object for its matrix and grid slot, so the entities
// are dropped here, while all members still exist.
RegionalSuperposition::~RegionalSuperposition() { entities.clear(); }

void RegionalSuperposition::ReadEntities() {
    std::ostream& out = msg();
    std::string line;
    if (!ReadLine(controlStream, line) || line.find("NumberOfEntities") == std::string::npos) {
        out << "Error: could not read \"NumberOfEntities\" keyword in section [" << objectName
            << "]\n\n"
            << "\n";
        RaiseError(133);
    }
    entityCount = 0;
    const std::size_t equals = line.find('=');
    const std::size_t semicolon = line.find(';');
    // "NumberOfEntities = 2;" gives 2. Without "=" followed by ";" the count stays 0 and the
    // section simply has no entities.
    if (equals != std::string::npos && semicolon != std::string::npos && equals < semicolon)
        entityCount = LeadingInteger(line.substr(equals + 1, semicolon - equals - 1));

    for (int k = 1; k <= entityCount; ++k) {
        std::string text;
        bool more = true;
        // The "}" is looked for before another line is read, so an entity closed on the last line
        // of the file is accepted. Whole lines are taken: anything behind the "}" on its line is
        // lost to the next entity, which must start on a new line.
        while (text.find('}') == std::string::npos && (more = ReadLine(controlStream, line)))
            text += line;
        if (!more) {
            out << "\nerror reading entity " << k << " of " << entityCount << " in section ["
                << objectName << "]:\nthe control file ends before the \"}\" of the entity\n\n";
            RaiseError(134);
        }
        // Built at once, in file order, so each entity has claimed its grid slot before the next
        // one searches for a free one.
        entities.push_back(std::make_unique<cSuperposition>(*this, text));
    }
}

void RegionalSuperposition::RunTimeStep(int64_t hour, int64_t day, int64_t month, int64_t year) {
    // The date is updated even when the submodel is switched off.
    currentDate = ModelDate{hour, day, month, year};
    if (flowControl == 0) return;
    for (auto& e : entities) e->ComputeSuperposition(hour, day, month, year);
}

void RegionalSuperposition::WriteResults() {
    if (flowControl == 0) return;
    for (auto& e : entities) e->WriteResults();
}

void RegionalSuperposition::FlushStatistics() {
    if (flowControl == 0) return;
    for (auto& e : entities) e->FlushStatistics();
}

void RegionalSuperposition::FreeMemory() {
    if (flowControl != 0) {
        for (auto& e : entities) e->FreeMemory();
        // With the list empty, later step calls and the destructor find nothing left to do. The
        // base class comes last because the entities return their grids through it.
        entities.clear();
    }
    teilmodellklasse::FreeMemory();
}
