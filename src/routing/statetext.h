#pragma once
// A cursor over the text of the storage content file, for the reader of the
// routing part: numbers in the order written, the labels behind them
// skipped line by line.
#include <cstddef>
#include <string>

class StateText {
public:
    explicit StateText(std::string text) : text_(std::move(text)) {}

    // The next number after white space; false (the cursor unmoved) when
    // none stands there.
    bool Int(int& value);
    bool Float(float& value);
    bool Double(double& value);
    // Passes the rest of the current line with its line end.
    void SkipLine();
    // Whether the rest of the current line, after blanks, begins with `text`.
    bool RestBeginsWith(const std::string& text) const;
    // Whether the rest of the current line holds `text`.
    bool LineHolds(const std::string& text) const;
    // Whether the next line holds `text` (the current line's rest passed).
    bool NextLineHolds(const std::string& text) const;
    // Moves to the line after the first that holds `text`; false when none does.
    bool SkipPastLineHolding(const std::string& text);

private:
    std::string text_;
    std::size_t at_ = 0;
};
