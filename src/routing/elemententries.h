#pragma once
// The text of reservoir (SP) and abstraction (AL) entries of a routing
// description and the lines of their rule sections
// "[abstraction_rule_reservoir_%d]" and "[abstraction_rule_abstraction_%d]".
//
// An entry's keys are searched in the entry's own text only (what follows
// its number up to the next keyword of the description), so a key missing
// from one entry is never taken from the next.
//
// Pure functions over text; none prints or throws. A fault is returned as
// the code the element raises with the message to print (line end
// included).
#include <string>
#include <vector>

namespace routing {

// Longest file name of an entry.
constexpr std::size_t kMaxEntryFileName = 256;

struct ReservoirEntry {
    std::string outputFile;              // "file"
    double initialVolume = 0;            // "V0", m³
    std::vector<double> concentrations;  // "C0", up to nine
    double dTmin = 60;                   // "dTmin", s (60 when not given)
};

// Code 0, or 35 (a required key "file", "V0" or "C0" is missing or has no
// value), 40 (a file name longer than kMaxEntryFileName).
int ParseReservoirEntry(int number, const std::string& text, ReservoirEntry& entry,
                        std::string& message);

struct AbstractionEntry {
    std::string modeWord;
    int mode = 0;  // the mode constants of routing/abstraction.h
    std::string outputFile;
    std::string inputFile;
    int column = 0;  // "from_file": value column from 0
    float residualFlow = 0;
    float fraction = 0;
    float maxAbstraction = 0;
    std::string unitWord;
};

// Code 0, or 44 (unknown mode word, or the fixed rule lacks one of its three
// numbers), 35 (a "from_file" key or an output file name is missing), 40 (a
// file name longer than kMaxEntryFileName). Commas may separate the three
// numbers of a fixed rule as well as blanks.
int ParseAbstractionEntry(int number, const std::string& text, AbstractionEntry& entry,
                          std::string& message);

// --- rule sections ---------------------------------------------------------------

// The numbers of a rule line, separated by blanks and tabs; false when a
// word of the line is no number.
bool RuleLineNumbers(const std::string& line, std::vector<double>& numbers);

// First line of a rule section: the row count N and the period ends. With
// none or one number after N there is one period (ending on day 365).
struct RuleHeader {
    int rows = 0;
    std::vector<int> periodEnds;  // [0..P-1]
};
// False when the line holds no whole row count above 0, a period end that
// is no whole day, or no number at all.
bool ParseRuleHeader(const std::string& line, RuleHeader& header);

// The caps of a "TargetCap" line: the numbers after its first '='; false
// when the line holds no "TargetCap".
bool ParseTargetCaps(const std::string& line, int periods, std::vector<float>& caps);

}  // namespace routing
