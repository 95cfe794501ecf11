#pragma once
#include <string>

// Keeps, in place, the characters of text from offset start through offset
// start + count; a negative start or count leaves the text unchanged.
std::string& CutSubstring(std::string& text, long start, long count);

// Offset of the first occurrence of pattern in text; 0 when absent (and
// also when the pattern stands at the start).
long FindSubstring(const std::string& text, const std::string& pattern);
