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

namespace {
// A quote is escaped by a backslash that is not itself escaped.
bool IsEscapedQuote(const std::string& text, std::size_t at) {
    if (at == 0 || text[at - 1] != '\\') return false;
    return at < 2 || text[at - 2] != '\\';
}
}  // namespace

int SplitString(const std::string& text, const std::string& delimiters,
                std::vector<std::string>& list, bool keepEmpty) {
    const bool quotesAreParts = delimiters.find('"') == std::string::npos;
    std::size_t pos = text.find_first_not_of(delimiters);
    if (pos == std::string::npos) {
        if (!keepEmpty) return static_cast<int>(list.size());
        pos = 0;
    }
    while (pos < text.size()) {
        std::size_t end;
        if (quotesAreParts && text[pos] == '"') {
            std::size_t close = pos + 1;
            while (close < text.size() && (text[close] != '"' || IsEscapedQuote(text, close)))
                ++close;
            if (close >= text.size()) {
                list.push_back(text.substr(pos));
                pos = text.size();
                break;
            }
            list.push_back(text.substr(pos, close - pos + 1));
            // The character after the closing quote is passed over.
            pos = close + 2;
            continue;
        }
        end = text.find_first_of(delimiters, pos);
        if (end == std::string::npos) end = text.size();
        list.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    if (keepEmpty && (text.empty() || delimiters.find(text.back()) != std::string::npos))
        list.emplace_back();
    return static_cast<int>(list.size());
}
