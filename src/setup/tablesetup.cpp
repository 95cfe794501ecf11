// Reading of the multilayer land-use, land-use and soil tables by the set-up
// object.
#include <new>
#include <utility>
#include <vector>

#include "framework/keyedtext.h"
#include "parameters/landuse.h"
#include "parameters/multilayer.h"
#include "parameters/soiltable.h"
#include "setup/defltuzr.h"

using namespace keyedtext;

namespace {

// Allocates `count` + 1 entries so that a type's code is also its index: entry 0 is the header and
// carries the count, so a count of 3 gives the codes 3, 1, 2, 3. The caller owns the array and
// releases it with delete[].
template <typename Entry>
Entry* NewTable(int count, memory_handling& owner) {
    Entry* table = nullptr;
    try {
        table = new Entry[static_cast<std::size_t>(count) + 1];
    } catch (const std::bad_alloc&) {
        owner.memory_error(1);
    }
    table[0].code = count;
    for (int i = 1; i <= count; ++i) table[i].code = i;
    return table;
}

// The entries of a table as they are read, one after the other: a count
// beyond the entries present ends at the first missing one, with the
// reader's code, instead of allocating room for all of them first.
template <typename Entry>
class TableEntries {
public:
    // The entry at `position` (1, 2, ... in order), holding its position as
    // its code until it is read.
    Entry& Add(int position) {
        // Growing the vector may move all entries, so the returned reference holds only until the
        // next call of Add; the table readers finish with an entry within one pass of their loop.
        entries_.emplace_back();
        entries_.back().code = position;
        return entries_.back();
    }
    // Positions start at 1, so position 1 is vector index 0; position 0 is not a valid argument.
    Entry& operator[](int position) { return entries_[static_cast<std::size_t>(position) - 1]; }
    // The table of the entries read, entry 0 its header.
    Entry* Finish(memory_handling& owner) {
        const int count = static_cast<int>(entries_.size());
        Entry* table = NewTable<Entry>(count, owner);
        // The whole entry is moved, code included, so it replaces the code NewTable preset; only
        // the header keeps the one set there.
        for (int i = 1; i <= count; ++i) table[i] = std::move((*this)[i]);
        entries_.clear();
        return table;
    }

private:
    std::vector<Entry> entries_;
};

// Reads the first line of entry `position`; a missing or over-long line
// ends the reading with `code`.
void ReadEntryLine(std::FILE* stream, std::ostream& out, const char* section, int position,
                   int count, int code, std::string& line) {
    if (!ReadLine(stream, line)) {
        out << "end of file in " << section << ": entry " << position << " of " << count
            << " is missing\n";
        RaiseError(code);
    }
    // A line of exactly kMaxLineLength characters is still accepted.
    if (LineLength(line) > kMaxLineLength) {
        out << "line longer than " << kMaxLineLength << " characters in " << section << " (entry "
            << position << ")\n";
        RaiseError(code);
    }
}

// Appends the lines of a block entry up to its "}".
void ReadBlockEntry(std::FILE* stream, std::ostream& out, const char* section, int position,
                    int code, std::string& text) {
    // `text` comes in holding the entry's first line and is extended in place, which lets the
    // end-of-file message show everything gathered so far. The error cases need no break because
    // RaiseError does not return.
    switch (CompleteBlock(stream, text)) {
        case BlockEnd::Closed:
            return;
        case BlockEnd::EndOfFile:
            out << "end of file in " << section << ": no \"}\" closes entry " << position << ":\n"
                << text << "\n";
            RaiseError(code);
        case BlockEnd::LineTooLong:
            out << "line longer than " << kMaxLineLength << " characters in " << section
                << " (entry " << position << ")\n";
            RaiseError(code);
    }
}

}  // namespace

// The section is optional: without it the table stays null and nothing is reported. The finished
// array is stored only after the last entry has passed its checks, so a refused table leaves a
// null pointer and the entries read so far go with the local vector.
void defaultini::ReadMultilayerLanduseTable(int) {
    delete[] multilayerTable;
    // Cleared at once because the reading below can end in an error, and FreeTables would
    // otherwise delete the old array a second time.
    multilayerTable = nullptr;
    const char* section = "[multilayer_landuse]";
    if (FindSection(section, 0) == 0) return;
    std::string rest;
    int n = 0;
    ReadValue(controlStream, "%d", &n, "number of multilayer landuse types in ", rest);
    // A section that is present must hold at least one type, whereas the land-use and soil tables
    // accept 0.
    if (n < 1) {
        msg() << section << " needs at least one multilayer landuse type (here: " << n << ")\n";
        RaiseError(110);
    }
    TableEntries<MultilayerLanduseEntry> entries;
    std::string line;
    for (int i = 1; i <= n; ++i) {
        ReadEntryLine(controlStream, msg(), section, i, n, 110, line);
        MultilayerLanduseEntry& entry = entries.Add(i);
        // An entry whose first line lacks the layer list is still read up to
        // its "}", so that it is refused as a whole and not taken for several.
        std::string text = line;
        ReadBlockEntry(controlStream, msg(), section, i, 110, text);
        // Only the first line is searched, not the gathered block, so a layer list that starts on
        // a later line is refused too.
        if (!HasKey(line, "Landuse_Layers")) {
            msg() << "multiple landuse table: parameter Landuse_Layers not found " << text << "\n";
            RaiseError(110);
        }
        ParseMultilayerLanduseEntry(entry, msg(), text);
        // Comparing with the predecessor alone makes all counts equal by the end: with 3, 3, 2
        // layers the third entry is refused.
        if (i > 1 && entry.layerCount != entries[i - 1].layerCount) {
            msg() << "ERROR: \nThe numbers of landuse layers has to be equal for all "
                     "multilayer-landuse types\n(here: multilayer-landuse type "
                  << entry.code << ": " << entry.layerCount
                  << " layers, but multilayer-landuse type " << entries[i - 1].code << ": "
                  << entries[i - 1].layerCount << " layers)\n\n";
            RaiseError(111);
        }
    }
    multilayerTable = entries.Finish(*this);
}

// Reads entries of two forms side by side: a block in braces that names its method, and a one-line
// entry whose columns depend on `variant`. The form is decided for each entry from its first line.
void defaultini::ReadLanduseTable(int variant) {
    delete[] landuseTable;
    landuseTable = nullptr;
    const char* section = "[landuse_table]";
    FindSection(section, 1);
    std::string rest;
    int n = 0;
    ReadValue(controlStream, "%d", &n, "number of landuse types in ", rest);
    if (n < 0) {
        msg() << "the number of landuse types in " << section
              << " must not be negative (here: " << n << ")\n";
        RaiseError(17);
    }
    TableEntries<LanduseTableEntry> entries;
    // The first word of this list found anywhere in the line wins, and it is handed on to
    // ParseLanduseEntry as the entry's method.
    static const char* const kMethodWords[] = {"VariableDayCount", "DynamicPhenology_1",
                                               "DynamicPhenology_2", "DynamicPhenology_3",
                                               "DynamicPhenology_4"};
    std::string line;
    for (int i = 1; i <= n; ++i) {
        ReadEntryLine(controlStream, msg(), section, i, n, 29, line);
        LanduseTableEntry& entry = entries.Add(i);
        const char* methodWord = nullptr;
        // All three marks must stand on the first line: "method", an opening brace and one of the
        // known words. Otherwise the entry counts as a single line and no further lines are taken
        // for it.
        if (line.find("method") != std::string::npos && line.find('{') != std::string::npos) {
            for (const char* word : kMethodWords) {
                if (line.find(word) != std::string::npos) {
                    methodWord = word;
                    break;
                }
            }
        }
        if (methodWord == nullptr) {
            ReadOldLanduseEntry(entry, msg(), line, variant);
            continue;
        }
        std::string text = line;
        ReadBlockEntry(controlStream, msg(), section, i, 29, text);
        ParseLanduseEntry(entry, msg(), text, methodWord);
    }
    landuseTable = entries.Finish(*this);

    // The table's reset and write days are those of the first entry that
    // names one.
    LanduseTableEntry& header = landuseTable[0];
    // These defaults remain when no entry names a day above 0, also for a table of 0 types.
    header.JDVegetationResetForBalance = 1;
    header.JDVegetationWriteForBalance = 365;
    // Running backwards lets the lowest-numbered entry write last and so win: if type 5 names day
    // 100 and type 2 names day 274, the header ends with 274.
    for (int i = n; i >= 1; --i) {
        if (landuseTable[i].JDVegetationResetForBalance > 0)
            header.JDVegetationResetForBalance = landuseTable[i].JDVegetationResetForBalance;
        if (landuseTable[i].JDVegetationWriteForBalance > 0)
            header.JDVegetationWriteForBalance = landuseTable[i].JDVegetationWriteForBalance;
    }
}

// Same course as ReadLanduseTable, but the layer counts of neighbouring entries must also agree,
// since one number of soil layers holds for all types.
void defaultini::ReadSoilTable(int variant) {
    delete[] soilTable;
    soilTable = nullptr;
    const char* section = "[soil_table]";
    FindSection(section, 1);
    std::string rest;
    int n = 0;
    ReadValue(controlStream, "%d", &n, "number of soil types in ", rest);
    if (n < 0) {
        msg() << "the number of soil types in " << section << " must not be negative (here: " << n
              << ")\n";
        RaiseError(17);
    }
    TableEntries<SoilTableEntry> entries;
    std::string line;
    for (int i = 1; i <= n; ++i) {
        ReadEntryLine(controlStream, msg(), section, i, n, 29, line);
        SoilTableEntry& entry = entries.Add(i);
        // Any one of the three marks is enough here, unlike in the land-use table, where they are
        // needed together.
        const bool block = line.find("MultipleHorizons") != std::string::npos ||
                           line.find("method") != std::string::npos ||
                           line.find('{') != std::string::npos;
        if (block) {
            std::string text = line;
            ReadBlockEntry(controlStream, msg(), section, i, 29, text);
            ParseSoilEntry(entry, msg(), text);
        } else {
            entry.ReadOldSoilEntry(msg(), line, variant);
        }
        // Checked after either reader has run, so both entry forms are held to the same layer
        // count; 20, 20, 18 stops at type 3 with code 30.
        if (i > 1 && entry.layers != entries[i - 1].layers) {
            msg() << "the numbers of soil layers has to be equal for all soil types\n(here: soil "
                     "type "
                  << entry.code << ": " << entry.layers << " layers, but soil type "
                  << entries[i - 1].code << ": " << entries[i - 1].layers << " layers)\n\n";
            RaiseError(30);
        }
    }
    soilTable = entries.Finish(*this);
}

// Setting each pointer to null makes a repeated call harmless and allows a later read, since
// delete[] does nothing on a null pointer.
void defaultini::FreeTables() {
    delete[] multilayerTable;
    multilayerTable = nullptr;
    delete[] landuseTable;
    landuseTable = nullptr;
    delete[] soilTable;
    soilTable = nullptr;
}
