#pragma once
// Readers of the meteorological input files: station files, regression
// files (text or binary) and grid lists. They know nothing of the variable
// that owns them; `meteointerpol` keeps their positions between steps.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "framework/cfile.h"
#include "framework/modeldate.h"
#include "meteo/missingvalue.h"

// One record of a station file. A record whose year, month and day are all
// 0 is empty and marks the end of the data.
struct StationRecord {
    int64_t year = 0;
    int64_t month = 0;
    int64_t day = 0;
    int64_t hour = 0;
    std::vector<float> values;  // stations 1..N; position 0 unused
    int64_t line = 0;           // its line in the file

    bool IsEmpty() const { return year == 0 && month == 0 && day == 0; }
};

// One record of a regression file: the date and the band parameters.
struct RegressionRecord {
    int64_t year = 0;
    int64_t month = 0;
    int64_t day = 0;
    int64_t hour = 0;
    float a1 = 0, b1 = 0, h1 = 0;
    float a2 = 0, b2 = 0, h2 = 0;
    float a3 = 0, b3 = 0;
    float c0 = 0, cx = 0, cy = 0;
    int64_t line = 0;  // its line in a text file, its number in a binary one

    bool IsEmpty() const { return year == 0 && month == 0 && day == 0; }
};

// Size of one record of a binary regression file (no padding).
constexpr std::size_t kRegressionRecordBytes = 76;
// Records per block of a regression file.
constexpr int kRegressionBlockRecords = 3276;
// Memory one block of station records is sized to.
constexpr int kStationBlockBytes = 262143;
// Number of lines before the first record of station files and grid lists.
constexpr int kStationHeaderLines = 5;
// Longest grid file name a grid list may name.
constexpr std::size_t kMaxGridListName = 1200;

// Records per block of a station file of `stationCount` stations (at least 1).
int StationBufferCapacity(int stationCount);

// 1 when values[1..count] hold no valid value or all valid values are the
// same (compared in single precision), else 0.
int AllValidEqual(const double* values, int count, float nodataValue);

// Two-digit years of station files and grid lists belong to the 1900s.
inline int64_t StationYear(int64_t year) { return (year >= 0 && year <= 99) ? year + 1900 : year; }
// Regression files count every year up to 999 from 1900.
inline int64_t RegressionYear(int64_t year) {
    return (year >= 0 && year <= 999) ? year + 1900 : year;
}

// A regression file is text when its first bytes read "jr?mo".
bool IsTextRegressionHeader(const unsigned char* bytes, std::size_t count);

// Decodes one 76-byte little-endian record of a binary regression file.
RegressionRecord DecodeRegressionRecord(const unsigned char* bytes);

// ---- text scanning ----

// Walks the tokens of one line; tokens are separated by blanks and tabs
// (and the carriage return of a DOS line end).
class TokenCursor {
public:
    explicit TokenCursor(std::string_view text) : rest_(text) {}
    // The next token; false when the line holds no further token.
    bool Next(std::string_view& token);
    // Drops up to `count` tokens; returns how many were there.
    int Skip(int count);

private:
    std::string_view rest_;
};

// Scan a number at the start of a token by the rules of formatted input:
// the number is read up to the first character that does not belong to it.
// They return the number of characters used, 0 when the token does not
// begin with a number.
std::size_t ScanInteger(std::string_view token, int64_t& value);
std::size_t ScanNumber(std::string_view token, double& value);
std::size_t ScanNumber(std::string_view token, float& value);

// Reads a file line by line through a large buffer, keeping the byte offset
// behind the last line taken and that line's number, so that a later reader
// can go on from there.
class LineReader {
public:
    LineReader() = default;
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Opens the file at a byte offset; `lineNumber` is the number of the
    // line before that offset. False when the file cannot be opened there.
    bool Open(const std::string& fileName, int64_t offset = 0, int64_t lineNumber = 0);
    bool IsOpen() const { return file_.get() != nullptr; }
    // The next line without its line end; valid until the next call. False
    // at the end of the file (a last line without line end is still given).
    bool NextLine(std::string_view& line);
    // True when the end was a read error rather than the end of the file.
    bool ReadFailed() const { return failed_; }
    int64_t Offset() const { return offset_; }
    int64_t LineNumber() const { return line_; }
    // Closes the file; false when closing fails.
    bool Close();

private:
    CFile file_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
    bool failed_ = false;
    int64_t offset_ = 0;
    int64_t line_ = 0;
};

// Prints "\nerror in <file>, line <line>: <what>\n" and raises 49: an input
// line that cannot be used.
[[noreturn]] void InputLineError(std::ostream& out, const std::string& fileName, int64_t line,
                                 const std::string& what);

// ---- station files ----

// Station count and the altitude, x and y of every station (positions 1..N).
struct StationHeader {
    int count = 0;
    std::vector<double> altitude;
    std::vector<double> x;
    std::vector<double> y;
};

// Reads lines 1 to 4 of a station file. Raises 49 when the file cannot be
// opened, ends inside its header, holds no station or lacks a coordinate,
// and 50 when it cannot be closed.
StationHeader ReadStationHeaderFile(const std::string& fileName, int additionalColumns,
                                    std::ostream& out);

// Result of parsing one data line.
enum class LineParse { kRecord, kBlank };

// Parses a data line of a station file: year, month, day, hour, the
// additional columns and `stationCount` values into values[1..N] by the
// value rule (a token that is no number is missing). The date is given as
// read. A line without a date or with too few values raises 49.
template <typename T>
LineParse ParseStationLine(std::string_view line, int additionalColumns, int stationCount,
                           float nodataValue, ModelDate& date, T* values,
                           const std::string& fileName, int64_t lineNumber, std::ostream& out);

// Where the search for the start date ended.
struct StartSearch {
    bool found = false;
    std::string line;    // the line of the start date
    int64_t offset = 0;  // byte offset behind it
    int64_t lineNumber = 0;
};

// Skips the header of a station file or grid list and finds the data line
// of `start` (years by the station rule, printing a dot at the first record
// of each month). Raises 49 when the file cannot be opened or a line has no
// date, 50 when it cannot be closed.
StartSearch FindStartLine(const std::string& fileName, const ModelDate& start, std::ostream& out);

// Outcome of a block read.
struct BlockRead {
    int count = 0;       // records stored, the last one empty when ended
    bool ended = false;  // the file ended inside this block
};

// Reads up to `capacity` records into buffer[1..] from `offset` (the line
// before it is `lineNumber`); both advance behind the last record read.
// Raises 49 (open, malformed line) and 50 (close).
BlockRead ReadStationBlock(const std::string& fileName, int additionalColumns, int stationCount,
                           float nodataValue, int64_t& offset, int64_t& lineNumber,
                           std::vector<StationRecord>& buffer, int capacity, std::ostream& out);

// ---- regression files ----

// Parses a record line of a text regression file: four date integers and
// eleven numbers (a token that is no number is missing). Raises 49 for a
// line without date or with too few numbers.
LineParse ParseRegressionLine(std::string_view line, float nodataValue, RegressionRecord& record,
                              const std::string& fileName, int64_t lineNumber, std::ostream& out);

struct RegressionStart {
    bool found = false;
    bool textMode = false;
    RegressionRecord record;  // the start record (year rule applied)
    int64_t offset = 0;       // byte offset behind it
    int64_t lineNumber = 0;   // its line (text files), its number (binary files)
};

// Finds the record of `start` in a regression file, telling text from binary
// by the first five bytes. Raises 49 (open, malformed record) and 50.
RegressionStart FindRegressionStart(const std::string& fileName, float nodataValue,
                                    const ModelDate& start, std::ostream& out);

// Reads up to `capacity` records into buffer[1..] as ReadStationBlock does.
BlockRead ReadRegressionBlock(const std::string& fileName, bool textMode, float nodataValue,
                              int64_t& offset, int64_t& lineNumber,
                              std::vector<RegressionRecord>& buffer, int capacity,
                              std::ostream& out);

// ---- grid lists ----

// Parses an entry of a grid list: date, additional columns, grid file name
// (at most 1200 characters). Raises 49 for an entry without date or name.
LineParse ParseGridListLine(std::string_view line, int additionalColumns, ModelDate& date,
                            std::string& gridFile, const std::string& fileName, int64_t lineNumber,
                            std::ostream& out);
