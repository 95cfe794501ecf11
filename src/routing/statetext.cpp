/*
 * Reads numbers and searches labels in a text held in memory, moving one shared offset forward.
 * The number readers advance it just past the characters they took, the line functions move it
 * behind a line end, and the const tests look ahead without moving it. The offset stays between 0
 * and the text's length, so the number readers can start at the very end, where they fail.
 */
#include "routing/statetext.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

bool StateText::Int(int& value) {
    const char* begin = text_.c_str() + at_;
    char* stop = nullptr;
    // strtol sets errno on overflow but does not clear it, so an old ERANGE would otherwise fail a
    // good number.
    errno = 0;
    const long v = std::strtol(begin, &stop, 10);
    if (stop == begin || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    at_ += static_cast<std::size_t>(stop - begin);
    return true;
}

bool StateText::Float(float& value) {
    const char* begin = text_.c_str() + at_;
    char* stop = nullptr;
    const float v = std::strtof(begin, &stop);
    if (stop == begin) return false;
    value = v;
    at_ += static_cast<std::size_t>(stop - begin);
    return true;
}

bool StateText::Double(double& value) {
    const char* begin = text_.c_str() + at_;
    char* stop = nullptr;
    const double v = std::strtod(begin, &stop);
    if (stop == begin) return false;
    value = v;
    at_ += static_cast<std::size_t>(stop - begin);
    return true;
}

void StateText::SkipLine() {
    const std::size_t end = text_.find('\n', at_);
    at_ = end == std::string::npos ? text_.size() : end + 1;
}

bool StateText::RestBeginsWith(const std::string& text) const {
    std::size_t p = at_;
    while (p < text_.size() && (text_[p] == ' ' || text_[p] == '\t')) ++p;
    return text_.compare(p, text.size(), text) == 0;
}

bool StateText::LineHolds(const std::string& text) const {
    std::size_t end = text_.find('\n', at_);
    if (end == std::string::npos) end = text_.size();
    // The search runs through the whole remaining text, so a hit counts only if it starts before
    // the line end.
    const std::size_t found = text_.find(text, at_);
    return found != std::string::npos && found < end;
}

bool StateText::NextLineHolds(const std::string& text) const {
    std::size_t begin = text_.find('\n', at_);
    if (begin == std::string::npos) return false;
    ++begin;
    std::size_t end = text_.find('\n', begin);
    if (end == std::string::npos) end = text_.size();
    const std::size_t found = text_.find(text, begin);
    return found != std::string::npos && found < end;
}

bool StateText::SkipPastLineHolding(const std::string& text) {
    const std::size_t found = text_.find(text, at_);
    if (found == std::string::npos) return false;
    // Moving to the hit first makes SkipLine pass the line that holds it, not the current one.
    at_ = found;
    SkipLine();
    return true;
}
