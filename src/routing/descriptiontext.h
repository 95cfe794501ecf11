#pragma once
// The text of the routing descriptions of "[routing_model]": which lines
// belong to the list, how many elements a text holds, and the values of one
// description joined into one text ("TG" with its area and area factor,
// the channels "OL" and "SUMTRIB", the inflows "ZL").
//
// The keywords TG, OL, SUMTRIB, ZL, AL and SP count only as words of their
// own: neither preceded nor followed by a letter, a digit or a character of
// a file name ('_', '.', '-', '/', '\', '~'), except that the code may
// follow the keyword directly ("OL3"). So "TOTAL", "SPILL.txt", "q_SP.dat"
// or "SP1.dat" hold no keyword. "&" counts wherever it stands.
//
// Pure functions over text; none prints or throws.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "routing/channel.h"

namespace routing {

// Offset of the first whole-word occurrence of keyword at or after `from`;
// std::string::npos when there is none.
std::size_t FindKeyword(std::string_view text, std::string_view keyword, std::size_t from = 0);
int CountKeyword(std::string_view text, std::string_view keyword);
bool HasKeyword(std::string_view text, std::string_view keyword);

// Whether a line holds any of TG, OL, SUMTRIB, ZL, AL and SP: a line of
// the list of routing descriptions.
bool IsDescriptionLine(std::string_view line);

// Number of places at which pattern starts in text, overlapping places
// included ("&&" holds two "&").
int CountOccurrences(std::string_view text, std::string_view pattern);

// The element counts of a text: OL, SUMTRIB, "&", ZL, AL, SP.
struct ElementCounts {
    int ol = 0;
    int sumtrib = 0;
    int members = 0;  // "&" signs
    int zl = 0;
    int al = 0;
    int sp = 0;
};
ElementCounts CountElements(std::string_view text);

// A channel fed by one subbasin (OL) or by the sum of several (SUMTRIB).
struct TributaryEntry {
    int code = 0;              // the (first) subbasin code
    std::vector<int> members;  // SUMTRIB: the codes after each "&"
    channel::ChannelParameters values;
};

// An inflow (ZL) with its mode word and what follows it.
struct InflowEntry {
    int number = 0;
    std::string modeWord;
    float constant = 0;    // "constant": m^3/s
    std::string fileName;  // "extern": the dated table, its start row and column
    int64_t startRow = 0;
    int startColumn = 0;
    channel::ChannelParameters values;
};

// An abstraction (AL) or a reservoir (SP) with the text of its entry: what
// follows its number up to the next keyword. Its keys are read from that
// text alone (routing/elemententries.h).
struct ElementEntry {
    int number = 0;
    std::string text;
};

// One routing description as written.
struct DescriptionText {
    int subbasinCode = 0;
    float area = 0;  // km^2
    float areaFactor = 0;
    ElementCounts counts;
    std::vector<TributaryEntry> tributaries;  // OL, in text order
    std::vector<TributaryEntry> summed;       // SUMTRIB
    std::vector<InflowEntry> inflows;         // ZL
    std::vector<ElementEntry> abstractions;   // AL
    std::vector<ElementEntry> reservoirs;     // SP
};

// Reads the values of a joined description text: the subbasin code after
// "TG" and the two numbers after the next two "=" signs; for every OL and
// SUMTRIB entry its code (SUMTRIB: and the codes after "&" up to the first
// "(") and the ten channel values, each the number after the next "="; for
// every ZL entry its number, the mode word after the next "=" with the
// value ("constant") or the file name, start row and start column
// ("extern") after it, then the ten channel values (none after an unknown
// mode word, which the caller refuses); for every AL and SP entry its
// number and the text of the entry. Every value of an entry stands before
// the next keyword of the text. False with the reason in `error` (no line end) when a code
// or value is missing or no number.
bool ParseDescriptionText(std::string_view text, DescriptionText& description, std::string& error);

}  // namespace routing
