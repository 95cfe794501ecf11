#include "routing/datedtable.h"

#include <iostream>
#include <new>
#include <string_view>

#include "framework/errorcode.h"
#include "meteo/metfiles.h"  // LineReader, ScanInteger, ScanNumber

namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

enum class Got { kNumber, kEnd, kNoNumber };

std::size_t Scan(std::string_view token, int64_t& v) { return ScanInteger(token, v); }
std::size_t Scan(std::string_view token, float& v) { return ScanNumber(token, v); }

// The numbers of one line, read as formatted input reads them: a number
// ends at the first character that does not belong to it, where the next
// one has to begin.
class LineNumbers {
public:
    LineNumbers() = default;
    explicit LineNumbers(std::string_view line) : line_(line) {}

    template <typename T>
    Got Read(T& value) {
        if (!SkipSpace()) return Got::kEnd;
        std::size_t tokenEnd = pos_;
        while (tokenEnd < line_.size() && !IsSeparator(line_[tokenEnd])) ++tokenEnd;
        const std::size_t used = Scan(line_.substr(pos_, tokenEnd - pos_), value);
        if (used == 0) return Got::kNoNumber;
        pos_ += used;
        return Got::kNumber;
    }
    // Moves to the next non-blank character; false at the end of the line.
    bool SkipSpace() {
        while (pos_ < line_.size() && IsSeparator(line_[pos_])) ++pos_;
        return pos_ < line_.size();
    }
    std::size_t Position() const { return pos_; }

private:
    std::string_view line_;
    std::size_t pos_ = 0;
};

// The numbers of a table from a position on, line ends between them not
// mattering.
class NumberStream {
public:
    explicit NumberStream(LineReader& in) : in_(in) {}

    template <typename T>
    Got Read(T& value) {
        if (!SkipSpace()) return Got::kEnd;
        return line_.Read(value);
    }
    // Moves to the start of the next number; false at the end of the file.
    bool SkipSpace() {
        while (!haveLine_ || !line_.SkipSpace()) {
            lineStart_ = in_.Offset();
            std::string_view text;
            haveLine_ = in_.NextLine(text);
            if (!haveLine_) return false;
            line_ = LineNumbers(text);
        }
        return true;
    }
    // Byte offset of the reading position and the number of the line
    // before it, for a later reader to go on from there.
    int64_t Offset() const {
        return haveLine_ ? lineStart_ + static_cast<int64_t>(line_.Position()) : in_.Offset();
    }
    int64_t LineBefore() const { return haveLine_ ? in_.LineNumber() - 1 : in_.LineNumber(); }
    int64_t Line() const { return in_.LineNumber(); }

private:
    LineReader& in_;
    LineNumbers line_;
    int64_t lineStart_ = 0;
    bool haveLine_ = false;
};

[[noreturn]] void MalformedRow(std::ostream& out, const std::string& fileName, int64_t line,
                               int64_t row, const std::string& what) {
    out << "\nerror reading the dated table " << fileName << ", line " << line << " (data row "
        << row << "): " << what << "\n";
    RaiseError(201);
}

std::string RowShape(int64_t columns) {
    return "a row holds the four integers year, month, day, hour and " + std::to_string(columns) +
           " value(s)";
}

}  // namespace

TimeSeriesReader::TimeSeriesReader(const std::string& name, uint64_t budget) {
    OpenAndScan(name, budget);
}

std::ostream& TimeSeriesReader::out() const {
    return messageStream != nullptr ? *messageStream : std::cout;
}

int TimeSeriesReader::OpenAndScan(const std::string& name, uint64_t budget) {
    if (readerState != kNotOpened) return readerState == kCannotOpen ? 3 : headerLines;
    fileName = name;
    byteBudget = budget;
    LineReader in;
    if (!in.Open(fileName)) {
        readerState = kCannotOpen;
        return 3;
    }

    // Header lines: every line up to the first that begins with a digit.
    headerLines = 0;
    std::string_view line;
    while (true) {
        const int64_t start = in.Offset();
        if (!in.NextLine(line)) {
            if (in.ReadFailed())
                MalformedRow(out(), fileName, in.LineNumber() + 1, 1, "the file cannot be read");
            RaiseError(202);  // no data row
        }
        if (!line.empty() && IsDigit(line[0])) {
            filePosition = start;
            lineBefore = in.LineNumber() - 1;
            break;
        }
        ++headerLines;
    }

    // The value columns: the numbers after the date on the first data row,
    // up to its end or to the first word that is no number.
    {
        LineNumbers numbers(line);
        int64_t date = 0;
        for (int k = 0; k < 4; ++k)
            if (numbers.Read(date) != Got::kNumber)
                MalformedRow(out(), fileName, in.LineNumber(), 1,
                             "the first data row has to begin with the four integers year, "
                             "month, day and hour");
        columnCount = 0;
        float value = 0;
        while (numbers.Read(value) == Got::kNumber) ++columnCount;
    }
    in.Close();

    const uint64_t perRow = 4 * static_cast<uint64_t>(columnCount) + 16;
    uint64_t capacity = byteBudget / perRow;
    if (capacity < 1) capacity = 1;  // a budget too small for one row still reads row by row
    try {
        rowBuffer.assign(static_cast<std::size_t>(capacity), DatedRow{});
        for (DatedRow& r : rowBuffer) r.values.assign(static_cast<std::size_t>(columnCount), 0.0f);
    } catch (const std::bad_alloc&) {
        out() << "memory allocation error for the rows of " << fileName << "\n";
        RaiseError(1);
    }
    rowCount = static_cast<int64_t>(capacity);
    rowsBefore = 0;
    readerState = kMoreRows;
    RefillBuffer();
    return headerLines;
}

void TimeSeriesReader::RefillBuffer() {
    if (readerState != kMoreRows) return;
    LineReader in;
    if (!in.Open(fileName, filePosition, lineBefore)) {
        out() << "\nerror reopening the dated table " << fileName << " for its rows after row "
              << rowsBefore << "\n";
        RaiseError(201);
    }
    NumberStream numbers(in);
    const int64_t capacity = static_cast<int64_t>(rowBuffer.size());
    int64_t got = 0;
    bool endMet = false;
    while (got < capacity) {
        DatedRow& row = rowBuffer[static_cast<std::size_t>(got)];
        const int64_t rowNumber = rowsBefore + got + 1;
        // A row may begin only where the file has more to read; its first
        // number missing is the clean end of the table.
        Got g = numbers.Read(row.year);
        if (g == Got::kEnd) {
            endMet = true;
            break;
        }
        auto need = [&](Got result) {
            if (result == Got::kNumber) return;
            if (result == Got::kEnd)
                MalformedRow(out(), fileName, numbers.Line(), rowNumber,
                             "the file ends inside the row; " + RowShape(columnCount));
            MalformedRow(out(), fileName, numbers.Line(), rowNumber,
                         "a word that is no number; " + RowShape(columnCount));
        };
        need(g);
        need(numbers.Read(row.month));
        need(numbers.Read(row.day));
        need(numbers.Read(row.hour));
        for (float& v : row.values) need(numbers.Read(v));
        ++got;
    }
    if (in.ReadFailed())
        MalformedRow(out(), fileName, numbers.Line(), rowsBefore + got + 1,
                     "the file cannot be read");
    filePosition = numbers.Offset();
    lineBefore = numbers.LineBefore();
    // A block that ends with the last row of the file is the last block,
    // so that stepping past its last row ends the data.
    if (!endMet && !numbers.SkipSpace()) endMet = !in.ReadFailed();
    in.Close();

    rowsBefore += got;
    rowCount = got;
    cursor = 0;
    if (endMet) readerState = kLastBlock;
}

void TimeSeriesReader::NextRow() {
    if (cursor < rowCount - 1) {
        ++cursor;
        return;
    }
    if (readerState == kMoreRows) {
        RefillBuffer();
        // A file that lost its rows since the last block offers no row.
        if (rowCount == 0) readerState = kPastLastRow;
        return;
    }
    readerState = kPastLastRow;
}

void TimeSeriesReader::SetRow(int64_t row) {
    if (row >= -1 && row <= rowCount) cursor = row;
}

void TimeSeriesReader::MoveRow(int64_t offset) { SetRow(cursor + offset); }

void TimeSeriesReader::GetRowDate(int64_t& year, int64_t& month, int64_t& day,
                                  int64_t& hour) const {
    if (!CursorOnRow()) {
        year = month = day = hour = 0;
        return;
    }
    const DatedRow& r = rowBuffer[static_cast<std::size_t>(cursor)];
    year = r.year;
    month = r.month;
    day = r.day;
    hour = r.hour;
}

float TimeSeriesReader::GetColumnValue(int64_t column) const {
    if (column < 0 || column >= columnCount || !CursorOnRow()) return kNoColumnValue;
    return rowBuffer[static_cast<std::size_t>(cursor)].values[static_cast<std::size_t>(column)];
}
