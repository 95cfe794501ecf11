/*
 * Cuts, searches, splits and formats strings in independent functions without shared state;
 * splitting and formatting append to the caller's list or text and keep what it already held.
 */
#include "framework/strhelp.h"

#include <cstdarg>
#include <cstdio>

std::string& CutSubstring(std::string& text, long start, long count) {
    if (start < 0 || count < 0) return text;
    const std::size_t s = static_cast<std::size_t>(start);
    if (s >= text.size()) {
        text.clear();
        return text;
    }
    // The + 1 keeps the characters at both end offsets: "abcdef" with start 1 and count 2 becomes
    // "bcd".
    text = text.substr(s, static_cast<std::size_t>(count) + 1);
    return text;
}

long FindSubstring(const std::string& text, const std::string& pattern) {
    std::size_t at = text.find(pattern);
    return at == std::string::npos ? 0 : static_cast<long>(at);
}

int SplitString(const std::string& text, const std::string& delimiters,
                std::vector<std::string>& list, bool keepEmpty) {
    const std::size_t length = text.size();
    const bool quotesAreDelimiters = delimiters.find('"') != std::string::npos;
    auto isDelimiter = [&](char c) { return delimiters.find(c) != std::string::npos; };

    std::size_t pos = text.find_first_not_of(delimiters);
    if (pos == std::string::npos) {
        if (!keepEmpty) return static_cast<int>(list.size());
        // A text of delimiters alone is read from its start, so that each one yields an empty
        // part: ";;" gives two in the loop and a third from the trailing check.
        pos = 0;
    }
    while (pos < length) {
        std::size_t end;  // one past the part
        std::size_t next;
        if (text[pos] == '"' && !quotesAreDelimiters) {
            // A quote is escaped by a backslash that is not itself escaped.
            auto escaped = [&](std::size_t i) {
                return i >= 1 && text[i - 1] == '\\' && !(i >= 2 && text[i - 2] == '\\');
            };
            std::size_t close = pos + 1;
            while (close < length && !(text[close] == '"' && !escaped(close))) ++close;
            if (close < length) {
                end = close + 1;
                // Skips the closing quote and the one character after it, whatever it is, so that
                // the delimiter behind a quoted part does not yield an empty part.
                next = close + 2;
            } else {
                end = length;
                next = length;
            }
        } else {
            end = pos;
            while (end < length && !isDelimiter(text[end])) ++end;
            next = end + 1;
        }
        list.push_back(text.substr(pos, end - pos));
        pos = next;
    }
    if (keepEmpty && (length == 0 || isDelimiter(text[length - 1]))) list.emplace_back();
    return static_cast<int>(list.size());
}

void AppendFormat(std::string& text, const char* format, ...) {
    char piece[64];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    if (n < 0) return;
    if (static_cast<std::size_t>(n) < sizeof piece) {
        text.append(piece, static_cast<std::size_t>(n));
        return;
    }
    std::string wide(static_cast<std::size_t>(n) + 1, '\0');
    // The first vsnprintf used up args, so the list must be started again. A text of exactly 64
    // characters also comes here, because the terminator needs a byte.
    va_start(args, format);
    std::vsnprintf(wide.data(), wide.size(), format, args);
    va_end(args);
    text.append(wide.data(), static_cast<std::size_t>(n));
}
