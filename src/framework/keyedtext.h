#pragma once
// Keyed text of the control-file tables: entries of a code, a name and,
// between braces, assignments "key = value;". Whole-key look-up in an entry
// text, value texts, number lists, the code and name of an entry and the
// line and block reader of the control file. Every table reader (land use,
// multilayer land use, soil, and the tables of the later submodels) reads
// through these.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace keyedtext {

// White space of an entry text; line ends count as white space, so a value
// list broken across lines keeps every value.
inline constexpr const char* kWhiteSpace = " \t\r\n\v\f";

// Longest line (without its line end) a table reader accepts.
inline constexpr std::size_t kMaxLineLength = 1199;

// Offset of the first (or, with last, the last) occurrence of key in text
// that stands as a whole key: neither preceded nor followed by a letter,
// digit or '_'. std::string::npos when there is none.
std::size_t FindKey(const std::string& text, const std::string& key, bool last = false);
inline bool HasKey(const std::string& text, const std::string& key) {
    return FindKey(text, key) != std::string::npos;
}

// The value text of the key occurrence at offset `at`: from after the first
// '=' that follows it up to the first ';' that follows it. Without such a
// ';', or with the ';' before the '=', it runs to the end of the text;
// without an '=' it starts at the occurrence itself.
std::string ValueTextAt(const std::string& text, std::size_t at, const std::string& key);

// Value text of the key (first or last whole occurrence); false when the key
// does not occur.
bool KeyValueText(const std::string& text, const std::string& key, std::string& value,
                  bool last = false);

// The leading number (integer) of a text, leading white space skipped;
// false when the text does not begin with one.
bool LeadingDouble(const std::string& text, double& value);
bool LeadingInteger(const std::string& text, long& value);

// Reads count numbers (integers) in order, each followed by white space or
// the end of the text; further text is ignored. False when fewer than count
// numbers stand there, or when a number runs into another character.
bool ReadDoubles(const std::string& text, int count, std::vector<double>& values);
bool ReadIntegers(const std::string& text, int count, std::vector<long>& values);

// Whole-text conversions of one word.
bool ParseWholeInteger(const std::string& word, long& value);
bool ParseWholeDouble(const std::string& word, double& value);

// Longest name of a table entry.
inline constexpr std::size_t kMaxTableName = 199;

// The code (a whole integer) and the name (at most kMaxTableName characters)
// of an entry from its first two words; false when either is unusable.
bool ReadCodeAndName(const std::vector<std::string>& words, int32_t& code, std::string& name);

// Number of non-empty words of text between the delimiters.
int CountWords(const std::string& text, const std::string& delimiters);

// Splits text at white space into words.
std::vector<std::string> Words(const std::string& text);

// Reads the next line of the stream with its line end kept; false at the end
// of the file when nothing is left to read.
bool ReadLine(std::FILE* stream, std::string& line);

// Appends further lines to text (line ends kept) until it contains '}'.
enum class BlockEnd { Closed, EndOfFile, LineTooLong };
BlockEnd CompleteBlock(std::FILE* stream, std::string& text);

// Length of a line without its line end.
std::size_t LineLength(const std::string& line);

}  // namespace keyedtext
