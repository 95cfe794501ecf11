#include "routing/datedtable.h"

#include <sys/types.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <string_view>

#include "framework/cfile.h"
#include "framework/errorcode.h"

namespace {

bool IsSeparator(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

enum class Got { kNumber, kEnd, kNoNumber };

// The number at the start of a token as formatted input reads it: up to the
// first character that does not belong to it. Returns the characters used,
// 0 when the token does not begin with a number.
std::size_t Scan(std::string_view token, int64_t& value) {
    std::size_t start = 0;
    if (!token.empty() && token[0] == '+') {
        if (token.size() > 1 && token[1] == '-') return 0;
        start = 1;
    }
    const auto [ptr, ec] =
        std::from_chars(token.data() + start, token.data() + token.size(), value);
    if (ec != std::errc()) return 0;
    return static_cast<std::size_t>(ptr - token.data());
}

std::size_t Scan(std::string_view token, float& value) {
    std::size_t start = 0;
    if (!token.empty() && token[0] == '+') {
        if (token.size() > 1 && token[1] == '-') return 0;
        start = 1;
    }
    const char* first = token.data() + start;
    const auto [ptr, ec] =
        std::from_chars(first, token.data() + token.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Beyond the range of a float: what the C library makes of it.
        value = static_cast<float>(std::strtod(std::string(first, ptr).c_str(), nullptr));
    } else if (ec != std::errc()) {
        return 0;
    }
    return static_cast<std::size_t>(ptr - token.data());
}

// The bytes of a table file from an offset on, read in large pieces, with
// the number of the line the reading position stands in.
class TableBytes {
public:
    TableBytes() = default;
    TableBytes(const TableBytes&) = delete;
    TableBytes& operator=(const TableBytes&) = delete;
    ~TableBytes() { Close(); }

    bool Open(const std::string& name, int64_t offset, int64_t line) {
        file_ = CFile::Open(name, "rb");
        if (!file_) return false;
        if (offset > 0 && fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) {
            Close();
            return false;
        }
        buffer_.resize(kChunk);
        begin_ = end_ = 0;
        base_ = offset;
        line_ = line;
        return true;
    }
    void Close() { file_.Reset(); }
    bool Failed() const { return failed_; }
    int64_t Offset() const { return base_ + static_cast<int64_t>(begin_); }
    int64_t Line() const { return line_; }

    // The next character, not taken; -1 at the end of the file.
    int Peek() {
        if (begin_ == end_ && !Fill()) return -1;
        return static_cast<unsigned char>(buffer_[begin_]);
    }
    // Takes the rest of the line with its line end; false when the file
    // ends before a line end.
    bool SkipLine() {
        for (int c = Peek(); c != -1; c = Peek()) {
            Take();
            if (c == '\n') return true;
        }
        return false;
    }
    // Moves to the next character that is no blank (nor, across lines, a
    // line end); false at the end of the file or, not across lines, at a
    // line end.
    bool SkipBlanks(bool acrossLines) {
        for (int c = Peek(); c != -1; c = Peek()) {
            if (c == '\n' ? !acrossLines : !IsSeparator(c)) return c != '\n';
            Take();
        }
        return false;
    }
    template <typename T>
    Got Read(T& value, bool acrossLines = true) {
        if (!SkipBlanks(acrossLines)) return Got::kEnd;
        const std::size_t used = Scan(Token(), value);
        if (used == 0) return Got::kNoNumber;
        begin_ += used;  // a token holds no line end
        return Got::kNumber;
    }

private:
    static constexpr std::size_t kChunk = 1 << 16;

    void Take() {
        if (buffer_[begin_] == '\n') ++line_;
        ++begin_;
    }
    // Reads on behind what is left; false when nothing more comes.
    bool Fill() {
        if (atEnd_) return false;
        if (begin_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
            base_ += static_cast<int64_t>(begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
        const std::size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
        end_ += got;
        if (got == 0) {
            atEnd_ = true;
            failed_ = std::ferror(file_) != 0;
        }
        return got > 0;
    }
    // The word at the reading position, whole even where it crosses the
    // end of a piece.
    std::string_view Token() {
        std::size_t length = 0;
        while (true) {
            while (begin_ + length < end_ && !IsSeparator(buffer_[begin_ + length]) &&
                   buffer_[begin_ + length] != '\n')
                ++length;
            if (begin_ + length < end_ || !Fill()) break;
        }
        return std::string_view(buffer_.data() + begin_, length);
    }

    CFile file_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    int64_t base_ = 0;  // file offset of buffer_[0]
    int64_t line_ = 1;
    bool atEnd_ = false;
    bool failed_ = false;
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
    TableBytes in;
    if (!in.Open(fileName, 0, 1)) {
        readerState = kCannotOpen;
        return 3;
    }

    // Header lines: every line up to the first that begins with a digit.
    headerLines = 0;
    while (true) {
        const int c = in.Peek();
        if (c == -1) break;
        if (IsDigit(c)) break;
        ++headerLines;
        if (!in.SkipLine()) break;
    }
    if (in.Failed()) MalformedRow(out(), fileName, in.Line(), 1, "the file cannot be read");
    if (!IsDigit(in.Peek())) RaiseError(202);  // no data row
    filePosition = in.Offset();
    lineAtPosition = in.Line();

    // The value columns: the numbers after the date on the first data row,
    // up to its end or to the first word that is no number.
    int64_t date = 0;
    for (int k = 0; k < 4; ++k)
        if (in.Read(date, false) != Got::kNumber)
            MalformedRow(out(), fileName, lineAtPosition, 1,
                         "the first data row has to begin with the four integers year, month, "
                         "day and hour");
    columnCount = 0;
    float value = 0;
    while (in.Read(value, false) == Got::kNumber) ++columnCount;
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
    TableBytes in;
    if (!in.Open(fileName, filePosition, lineAtPosition)) {
        out() << "\nerror reopening the dated table " << fileName << " for its rows after row "
              << rowsBefore << "\n";
        RaiseError(201);
    }
    const int64_t capacity = static_cast<int64_t>(rowBuffer.size());
    int64_t got = 0;
    bool endMet = false;
    while (got < capacity) {
        DatedRow& row = rowBuffer[static_cast<std::size_t>(got)];
        const int64_t rowNumber = rowsBefore + got + 1;
        // A row may begin only where the file has more to read; its first
        // number missing is the clean end of the table.
        const Got first = in.Read(row.year);
        if (first == Got::kEnd && !in.Failed()) {
            endMet = true;
            break;
        }
        const int64_t rowLine = in.Line();
        auto need = [&](Got result) {
            if (result == Got::kNumber) return;
            if (in.Failed())
                MalformedRow(out(), fileName, in.Line(), rowNumber, "the file cannot be read");
            if (result == Got::kEnd)
                MalformedRow(out(), fileName, rowLine, rowNumber,
                             "the file ends inside the row; " + RowShape(columnCount));
            MalformedRow(out(), fileName, in.Line(), rowNumber,
                         "a word that is no number; " + RowShape(columnCount));
        };
        need(first);
        need(in.Read(row.month));
        need(in.Read(row.day));
        need(in.Read(row.hour));
        for (float& v : row.values) need(in.Read(v));
        ++got;
    }
    filePosition = in.Offset();
    lineAtPosition = in.Line();
    // A block that ends with the last row of the file is the last block,
    // so that stepping past its last row ends the data.
    if (!endMet) endMet = !in.SkipBlanks(true);
    if (in.Failed())
        MalformedRow(out(), fileName, in.Line(), rowsBefore + got + 1, "the file cannot be read");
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
