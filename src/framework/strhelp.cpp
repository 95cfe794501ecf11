#include "framework/strhelp.h"

std::string& CutSubstring(std::string& text, long start, long count) {
    if (start < 0 || count < 0) return text;
    const std::size_t s = static_cast<std::size_t>(start);
    if (s >= text.size()) {
        text.clear();
        return text;
    }
    text = text.substr(s, static_cast<std::size_t>(count) + 1);
    return text;
}

long FindSubstring(const std::string& text, const std::string& pattern) {
    std::size_t at = text.find(pattern);
    return at == std::string::npos ? 0 : static_cast<long>(at);
}
