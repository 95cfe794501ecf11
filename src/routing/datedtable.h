#pragma once
// Reader of dated text tables: observed discharges, external inflows and
// the input series of abstractions. A table is any number of header lines
// (lines that do not begin with a decimal digit), then rows of year, month,
// day, hour and a fixed number of values. The reader holds one block of
// rows at a time and opens the file only while it reads a block, so that
// many tables can be read side by side without holding open files.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

// One row of a dated table; the year is kept as written.
struct DatedRow {
    int64_t year = 0;
    int64_t month = 0;
    int64_t day = 0;
    int64_t hour = 0;
    std::vector<float> values;  // columnCount values, column 0 first
};

// Value returned for a column that the table does not have.
constexpr float kNoColumnValue = -9999.0f;

class TimeSeriesReader {
public:
    // State of the reader (readerState).
    static constexpr int kNotOpened = 0;
    static constexpr int kMoreRows = 1;     // more rows may follow in the file
    static constexpr int kLastBlock = 2;    // the block holds the last rows
    static constexpr int kCannotOpen = 3;   // final
    static constexpr int kPastLastRow = 4;  // final: stepped past the last row

    TimeSeriesReader() = default;
    // Opens the table at once (OpenAndScan); failures as there.
    TimeSeriesReader(const std::string& fileName, uint64_t byteBudget);

    // Opens the table (the name as given, no directory put in front),
    // counts its header lines and value columns and reads the first block;
    // the cursor then stands on the first data row. Returns the number of
    // header lines, or 3 when the file cannot be opened (state 3, no
    // message). Raises 202 when the file holds no data row, 201 when a row
    // is malformed (message naming the file, line and row). Does nothing
    // unless the reader is in state 0.
    int OpenAndScan(const std::string& fileName, uint64_t byteBudget);
    // Reads the next block from where the last one ended; only in state 1.
    // A block that reaches the last row of the file leads to state 2.
    void RefillBuffer();
    // One row on; past the last row of the block it reads the next block
    // (state 1) or sets state 4 and leaves the cursor where it is.
    void NextRow();
    // Sets the cursor to `row` when -1 <= row <= rowCount, else nothing.
    void SetRow(int64_t row);
    // SetRow(cursor + offset).
    void MoveRow(int64_t offset);
    // The date of the current row as written; all 0 when the cursor stands
    // on no row of the block.
    void GetRowDate(int64_t& year, int64_t& month, int64_t& day, int64_t& hour) const;
    // Value of column `column` (0 = the first after the date) of the
    // current row; -9999 for a column the table does not have and when the
    // cursor stands on no row of the block.
    float GetColumnValue(int64_t column) const;
    // Rows one block holds: byteBudget / (4 columnCount + 16), at least 1.
    int64_t BlockCapacity() const { return static_cast<int64_t>(rowBuffer.size()); }

    std::string fileName;
    uint64_t byteBudget = 0;
    std::vector<DatedRow> rowBuffer;
    int64_t cursor = 0;
    int64_t rowCount = 0;
    int64_t columnCount = 0;
    int64_t filePosition = 0;  // byte offset where the next block starts
    int readerState = kNotOpened;
    int headerLines = 0;
    // Messages of a malformed table go here (standard output by default).
    std::ostream* messageStream = nullptr;

private:
    bool CursorOnRow() const { return cursor >= 0 && cursor < rowCount; }
    std::ostream& out() const;

    int64_t lineAtPosition = 1;  // number of the line filePosition stands in
    int64_t rowsBefore = 0;      // data rows of the blocks already read
};
