/*
 * Finds whole keys in a text, cuts out their values, converts words to numbers and gathers lines
 * from a stream up to a closing brace. KeyValueText joins FindKey and ValueTextAt, and its result
 * can go straight to the number readers, which skip leading white space. Nothing is shared between
 * calls: results come back through reference arguments, and failure is told by the return value,
 * so reporting is left to the caller.
 */
#include "framework/keyedtext.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "framework/modelobject.h"
#include "framework/strhelp.h"

namespace keyedtext {

namespace {

// The cast matters for characters above 127: where char is signed they are negative, and isalnum
// is undefined for such values.
bool IsKeyChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// strchr also matches the terminating null of its string, so '\0' has to be excluded explicitly.
bool IsWhite(char c) { return std::strchr(kWhiteSpace, c) != nullptr && c != '\0'; }

// Both ends of the text count as borders. Example: "depth" is refused in "max_depth" and in
// "depth2", but accepted in "depth=2".
bool IsWholeAt(const std::string& text, std::size_t at, std::size_t length) {
    if (at > 0 && IsKeyChar(text[at - 1])) return false;
    std::size_t after = at + length;
    return after >= text.size() || !IsKeyChar(text[after]);
}

// After a number: white space or the end of the text.
bool EndsCleanly(const char* end) { return *end == '\0' || IsWhite(*end); }

}  // namespace

std::size_t FindKey(const std::string& text, const std::string& key, bool last) {
    if (key.empty()) return std::string::npos;
    if (!last) {
        for (std::size_t at = text.find(key); at != std::string::npos;
             at = text.find(key, at + 1)) {
            if (IsWholeAt(text, at, key.size())) return at;
        }
        return std::string::npos;
    }
    std::size_t at = text.rfind(key);
    while (at != std::string::npos) {
        if (IsWholeAt(text, at, key.size())) return at;
        // At offset 0, at - 1 would wrap to npos and rfind would start again from the end, looping
        // forever.
        if (at == 0) break;
        at = text.rfind(key, at - 1);
    }
    return std::string::npos;
}

// Example: for key "a" at 0 in "a = 5; b", the '=' is at 2 and the ';' at 5, so the result is "
// 5", with its blank kept.
std::string ValueTextAt(const std::string& text, std::size_t at, const std::string& key) {
    const std::size_t after = at + key.size();
    const std::size_t equals = text.find('=', after);
    const std::size_t semicolon = text.find(';', after);
    const std::size_t begin = equals != std::string::npos ? equals + 1 : at;
    std::size_t end = text.size();
    if (semicolon != std::string::npos && (equals == std::string::npos || semicolon > equals))
        end = semicolon;
    // An offset past the end of the text with no '=' found puts begin behind end, and substr would
    // throw.
    if (end < begin) return std::string();
    return text.substr(begin, end - begin);
}

bool KeyValueText(const std::string& text, const std::string& key, std::string& value, bool last) {
    std::size_t at = FindKey(text, key, last);
    if (at == std::string::npos) {
        // Cleared so that no value of an earlier key remains; the single-number converters instead
        // leave their output unchanged on failure.
        value.clear();
        return false;
    }
    value = ValueTextAt(text, at, key);
    return true;
}

bool LeadingDouble(const std::string& text, double& value) {
    const char* start = text.c_str();
    char* end = nullptr;
    double v = std::strtod(start, &end);
    if (end == start) return false;
    value = v;
    return true;
}

bool LeadingInteger(const std::string& text, long& value) {
    const char* start = text.c_str();
    char* end = nullptr;
    // strtol sets errno only on overflow and does not reset it, so an old ERANGE would spoil a
    // good number. The INT limits matter where long is wider than int.
    errno = 0;
    long v = std::strtol(start, &end, 10);
    if (end == start || errno == ERANGE || v > INT_MAX || v < INT_MIN) return false;
    value = v;
    return true;
}

// On failure, values keeps the numbers read so far. Example: "1 2x 3" with count 3 stores 1, stops
// at the x and returns false.
bool ReadDoubles(const std::string& text, int count, std::vector<double>& values) {
    values.clear();
    const char* p = text.c_str();
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        double v = std::strtod(p, &end);
        if (end == p || !EndsCleanly(end)) return false;
        values.push_back(v);
        p = end;
    }
    return true;
}

bool ReadIntegers(const std::string& text, int count, std::vector<long>& values) {
    values.clear();
    const char* p = text.c_str();
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        errno = 0;
        long v = std::strtol(p, &end, 10);
        // "1.5" is refused here because the '.' follows the 1 directly, whereas LeadingInteger
        // would accept it as 1.
        if (end == p || !EndsCleanly(end) || errno == ERANGE || v > INT_MAX || v < INT_MIN)
            return false;
        values.push_back(v);
        p = end;
    }
    return true;
}

bool ParseWholeInteger(const std::string& word, long& value) {
    // strtol would skip leading white space by itself and would leave end on the terminating null
    // for an empty word, so both cases are refused beforehand.
    if (word.empty() || IsWhite(word[0])) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(word.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || v > INT_MAX || v < INT_MIN) return false;
    value = v;
    return true;
}

bool ParseWholeDouble(const std::string& word, double& value) {
    if (word.empty() || IsWhite(word[0])) return false;
    char* end = nullptr;
    double v = std::strtod(word.c_str(), &end);
    if (*end != '\0') return false;
    value = v;
    return true;
}

int CountWords(const std::string& text, const std::string& delimiters) {
    std::vector<std::string> parts;
    SplitString(text, delimiters, parts, false);
    int count = 0;
    for (const std::string& part : parts)
        if (!part.empty()) ++count;
    return count;
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> parts;
    SplitString(text, kWhiteSpace, parts, false);
    std::vector<std::string> words;
    for (std::string& part : parts)
        if (!part.empty()) words.push_back(std::move(part));
    return words;
}

bool ReadLine(std::FILE* stream, std::string& line) {
    line.clear();
    if (stream == nullptr) return false;
    // Reading one character and putting it back tells the end of the file from an empty line,
    // which still returns true.
    int c = std::getc(stream);
    if (c == EOF) return false;
    std::ungetc(c, stream);
    ReadRestOfLine(stream, line);
    // A last line without a line end is a line all the same.
    line.push_back('\n');
    return true;
}

BlockEnd CompleteBlock(std::FILE* stream, std::string& text) {
    std::string line;
    // A text that already holds a '}' reads nothing. An overlong line has been consumed from the
    // stream but is not appended; whatever follows the '}' on its line stays in text.
    while (text.find('}') == std::string::npos) {
        if (!ReadLine(stream, line)) return BlockEnd::EndOfFile;
        if (LineLength(line) > kMaxLineLength) return BlockEnd::LineTooLong;
        text += line;
    }
    return BlockEnd::Closed;
}

std::size_t LineLength(const std::string& line) {
    std::size_t n = line.size();
    // The '\n' goes before the '\r', so "ab\r\n" and "ab\n" both give 2.
    if (n > 0 && line[n - 1] == '\n') --n;
    if (n > 0 && line[n - 1] == '\r') --n;
    return n;
}

bool ReadCodeAndName(const std::vector<std::string>& words, int32_t& code, std::string& name) {
    long c = 0;
    if (words.empty() || !ParseWholeInteger(words[0], c)) return false;
    // The cast loses nothing, as ParseWholeInteger admits only the int range. The code is stored
    // before the name is checked, so it is set even if the name is then refused.
    code = static_cast<int32_t>(c);
    if (words.size() < 2 || words[1].size() > kMaxTableName) return false;
    name = words[1];
    return true;
}

}  // namespace keyedtext
