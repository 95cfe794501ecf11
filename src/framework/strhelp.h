#pragma once
#include <string>
#include <vector>

// Keeps, in place, the characters of text from offset start through offset
// start + count; a negative start or count leaves the text unchanged.
std::string& CutSubstring(std::string& text, long start, long count);

// Offset of the first occurrence of pattern in text; 0 when absent (and
// also when the pattern stands at the start).
long FindSubstring(const std::string& text, const std::string& pattern);

// Appends the parts of text between delimiters to list and returns the
// number of texts the list now holds. Leading delimiters are skipped; two
// delimiters in a row give an empty part; a part starting with a double
// quote (when '"' is no delimiter) runs through the next unescaped quote.
// With keepEmpty a trailing delimiter (or an empty text) adds one empty part.
int SplitString(const std::string& text, const std::string& delimiters,
                std::vector<std::string>& list, bool keepEmpty);

// Appends the printf-formatted text to `text`, however long it is.
__attribute__((format(printf, 2, 3))) void AppendFormat(std::string& text, const char* format, ...);
