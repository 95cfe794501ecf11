/*
 * Turns station files, regression files and grid lists into dated records for the time loop. Text
 * flows from LineReader, which hands out one line at a time, through TokenCursor to the number
 * scanners and the line parsers; binary regression files are decoded byte by byte instead. A start
 * search scans a file from its beginning and returns the byte offset and line number behind the
 * record found. The block readers reopen the file at such a position, fill their buffer from index
 * 1 on and move the position forward, so no file stays open between blocks. A record dated with
 * four zeros marks the end of the data. Damaged input ends in RaiseError with code 49 and a failed
 * close with code 50.
 */
#include "meteo/metfiles.h"

#include <sys/types.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/errorcode.h"

namespace {

// Starting size of the line buffer in bytes (65536); NextLine also derives from it how much free
// room a read needs.
constexpr std::size_t kReadChunk = 1 << 16;

// The carriage return counts as a separator so that lines ending in CR LF leave nothing stuck to
// their last token. A line feed cannot turn up here because NextLine has already cut it off.
bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Compares field by field without normalising: hour 24 of one day and hour 0 of the next are
// different dates. Both sides need the same year rule applied beforehand.
bool SameDate(const ModelDate& a, const ModelDate& b) {
    return a.hour == b.hour && a.day == b.day && a.month == b.month && a.year == b.year;
}

// Paces the progress dots of the start searches. Hours above 23 count as well as 0, so files that
// write midnight as 24 also get their dot.
bool IsMonthStart(const ModelDate& d) { return (d.hour == 0 || d.hour > 23) && d.day == 1; }

const char kDateNeeded[] = "a record has to begin with four integers (year, month, day, hour)";

// Reads the date of a data line whose first token is `first`; the date is
// kept as written (no year rule).
ModelDate ParseLineDate(TokenCursor& cursor, std::string_view first, const std::string& fileName,
                        int64_t lineNumber, std::ostream& out) {
    int64_t d[4] = {0, 0, 0, 0};
    std::string_view token = first;
    for (int k = 0; k < 4; ++k) {
        if (k > 0 && !cursor.Next(token)) InputLineError(out, fileName, lineNumber, kDateNeeded);
        // A token only has to begin with an integer: "06.00" is taken as 6, while text without
        // leading digits is an error.
        if (ScanInteger(token, d[k]) == 0) InputLineError(out, fileName, lineNumber, kDateNeeded);
    }
    // The file has year, month, day, hour but ModelDate starts with the hour, hence the reversed
    // order: "1984 1 2 6" becomes {6, 2, 1, 1984}. The cursor is left behind the hour, where the
    // caller reads on.
    return ModelDate{d[3], d[2], d[1], d[0]};
}

// Returns how many characters of the token form the number, 0 when it does not begin with one.
// std::from_chars ignores the locale and needs no terminating zero, but it refuses a leading plus
// sign, which is therefore stepped over first.
template <typename T>
std::size_t ScanFloating(std::string_view token, T& value) {
    std::size_t start = 0;
    if (!token.empty() && token[0] == '+') {
        // "+-1" is no number for formatted input either.
        if (token.size() > 1 && token[1] == '-') return 0;
        start = 1;
    }
    const char* first = token.data() + start;
    const char* last = token.data() + token.size();
    auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Overflow and underflow give what the C library gives: an
        // infinite value (missing by the value rule) or a tiny one.
        std::string copy(first, ptr);
        // On a range error from_chars leaves `value` unchanged, so the number is converted again.
        // strtod needs a terminated string, hence the copy; "1e400" read as a double becomes
        // infinity.
        value = static_cast<T>(std::strtod(copy.c_str(), nullptr));
    } else if (ec != std::errc()) {
        return 0;
    }
    // Counted from the start of the token, so a plus sign is included: "+2.5mm" gives 4.
    return static_cast<std::size_t>(ptr - token.data());
}

// The scanners accept words such as "nan" and "inf", and binary files can hold such bit patterns;
// here they become the missing marker before any calculation sees them.
float ValueOrMissing(float v, float nodataValue) {
    return std::isfinite(v) ? v : MissingMarker(nodataValue);
}

// Sets only the date. The other fields keep what an earlier block left in them, so a reader of the
// buffer has to test the date before using the values.
void FillEmpty(StationRecord& r) { r.year = r.month = r.day = r.hour = 0; }
void FillEmpty(RegressionRecord& r) { r.year = r.month = r.day = r.hour = 0; }

void CloseOrRaise(LineReader& reader, const std::string& fileName, std::ostream& out) {
    if (!reader.Close()) {
        out << "error closing " << fileName << "\n";
        RaiseError(50);
    }
}

void CloseOrRaise(CFile& file, const std::string& fileName, std::ostream& out) {
    if (!file.Close()) {
        out << "error closing " << fileName << "\n";
        RaiseError(50);
    }
}

// A station's altitude or coordinate places it in the basin: a value that is
// not a finite number would change every interpolated value of the run.
[[noreturn]] void NotFiniteError(std::ostream& out, const std::string& fileName, int64_t line,
                                 const char* what, int station, int column,
                                 std::string_view token) {
    InputLineError(out, fileName, line,
                   std::string(what) + " of station " + std::to_string(station) + " (column " +
                       std::to_string(column) + ") is not a finite number: " + std::string(token));
}

// For reads that failed, as opposed to reads that met the end of the file; without the distinction
// a disk error would look like a shorter series.
[[noreturn]] void ReadFailure(const std::string& fileName, std::ostream& out) {
    out << "\nerror reading " << fileName << "\n";
    RaiseError(49);
}

// Gives decoded binary records the treatment that ParseRegressionLine gives to text, so both
// formats deliver the same markers. The date is not touched.
RegressionRecord WithRegressionRules(RegressionRecord r, float nodataValue) {
    for (float* p : {&r.a1, &r.b1, &r.h1, &r.a2, &r.b2, &r.h2, &r.a3, &r.b3, &r.c0, &r.cx, &r.cy})
        *p = ValueOrMissing(*p, nodataValue);
    return r;
}

// Reads whole binary records from the current position into `bytes`;
// returns how many. A trailing piece of a record is a damaged file.
std::size_t ReadBinaryRecords(std::FILE* file, std::size_t wanted,
                              std::vector<unsigned char>& bytes, int64_t offset,
                              const std::string& fileName, std::ostream& out) {
    bytes.resize(wanted * kRegressionRecordBytes);
    // Reads in units of one byte so that an incomplete last record shows up in the count instead
    // of being dropped by fread.
    std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    if (got < bytes.size() && std::ferror(file)) ReadFailure(fileName, out);
    // The message names the start of the incomplete record. With records of 76 bytes, 200 bytes
    // read leave 48 over, and the position reported is `offset` + 152.
    if (got % kRegressionRecordBytes != 0) {
        out << "\nerror in binary regression file " << fileName << ": the file ends inside the "
            << "record at byte "
            << offset + static_cast<int64_t>(got - got % kRegressionRecordBytes)
            << " (records have " << kRegressionRecordBytes << " bytes)\n";
        RaiseError(49);
    }
    return got / kRegressionRecordBytes;
}

}  // namespace

// Number of records that fit into one block, reckoned as four bytes for each value and for the
// unused position 0 plus 32 bytes for the date: 10 stations give 11 * 4 + 32 = 76 bytes. At least
// 1 is returned, because with a capacity of 0 ReadStationBlock would never advance.
int StationBufferCapacity(int stationCount) {
    const long perRecord = (static_cast<long>(stationCount) + 1) * 4 + 32;
    const long capacity = kStationBlockBytes / perRecord;
    return capacity < 1 ? 1 : static_cast<int>(capacity);
}

// Tracks the lowest and highest valid value of positions 1..count; position 0 is not looked at.
// The result is also 1 when no value is valid.
int AllValidEqual(const double* values, int count, float nodataValue) {
    bool any = false;
    float lowest = 0;
    float highest = 0;
    for (int i = 1; i <= count; ++i) {
        // Written as a negated comparison so that a NaN is skipped too, since every comparison
        // with it is false.
        if (!(values[i] >= -nodataValue)) continue;
        // Equality is judged in single precision: 1.0 and 1.00000001 count as equal.
        const float v = static_cast<float>(values[i]);
        if (!any) {
            lowest = highest = v;
            any = true;
        } else if (v < lowest) {
            lowest = v;
        } else if (v > highest) {
            highest = v;
        }
    }
    return (!any || lowest == highest) ? 1 : 0;
}

// The byte at index 2 is left out of the test, so a blank and a tab there both pass. A binary file
// starts with its year as a little-endian integer (1984 is the bytes C0 07 and zeros), which does
// not match. Fewer than five bytes count as binary.
bool IsTextRegressionHeader(const unsigned char* bytes, std::size_t count) {
    return count >= 5 && bytes[0] == 'j' && bytes[1] == 'r' && bytes[3] == 'm' && bytes[4] == 'o';
}

// Layout of a record: four 8-byte integers (year, month, day, hour), then eleven 4-byte floats
// from byte 32 on. The record number `line` is not stored in the bytes; ReadRegressionBlock fills
// it in.
RegressionRecord DecodeRegressionRecord(const unsigned char* bytes) {
    auto int64At = [bytes](std::size_t at) {
        uint64_t v = 0;
        // Starts with the highest byte and shifts it up, which reads little-endian data correctly
        // on any host and needs no alignment of `bytes`.
        for (int i = 7; i >= 0; --i) v = (v << 8) | bytes[at + static_cast<std::size_t>(i)];
        return static_cast<int64_t>(v);
    };
    auto floatAt = [bytes](std::size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | bytes[at + static_cast<std::size_t>(i)];
        return std::bit_cast<float>(v);
    };
    RegressionRecord r;
    r.year = int64At(0);
    r.month = int64At(8);
    r.day = int64At(16);
    r.hour = int64At(24);
    float* fields[11] = {&r.a1, &r.b1, &r.h1, &r.a2, &r.b2, &r.h2,
                         &r.a3, &r.b3, &r.c0, &r.cx, &r.cy};
    // The order of `fields` is the order in the file; the last one, cy, has k = 10 and starts at
    // byte 72.
    for (std::size_t k = 0; k < 11; ++k) *fields[k] = floatAt(32 + 4 * k);
    return r;
}

// ---- text scanning ----

bool TokenCursor::Next(std::string_view& token) {
    // The token is a view into the line and not a copy, so it lives only as long as the text
    // behind it. When nothing but separators is left, `token` keeps its old content and the result
    // is false.
    std::size_t i = 0;
    while (i < rest_.size() && IsSeparator(rest_[i])) ++i;
    if (i == rest_.size()) {
        rest_ = {};
        return false;
    }
    std::size_t j = i;
    while (j < rest_.size() && !IsSeparator(rest_[j])) ++j;
    token = rest_.substr(i, j - i);
    rest_ = rest_.substr(j);
    return true;
}

// Returns fewer than `count` when the line ends early; callers compare the two to detect missing
// columns.
int TokenCursor::Skip(int count) {
    std::string_view token;
    int skipped = 0;
    while (skipped < count && Next(token)) ++skipped;
    return skipped;
}

// Returns the characters used, so "12abc" gives 2 and the value 12. Unlike the floating-point
// scan, a number too large for 64 bits gives 0, the same as no number.
std::size_t ScanInteger(std::string_view token, int64_t& value) {
    std::size_t start = 0;
    if (!token.empty() && token[0] == '+') {
        if (token.size() > 1 && token[1] == '-') return 0;
        start = 1;
    }
    const char* first = token.data() + start;
    auto [ptr, ec] = std::from_chars(first, token.data() + token.size(), value);
    if (ec != std::errc()) return 0;
    return static_cast<std::size_t>(ptr - token.data());
}

std::size_t ScanNumber(std::string_view token, double& value) { return ScanFloating(token, value); }
// Converts straight to float, which avoids rounding twice by way of a double.
std::size_t ScanNumber(std::string_view token, float& value) { return ScanFloating(token, value); }

LineReader::~LineReader() = default;

// `offset` and `lineNumber` have to belong together: the byte behind a line and the number of that
// line, as Offset() and LineNumber() return them. Otherwise error messages name wrong lines.
bool LineReader::Open(const std::string& fileName, int64_t offset, int64_t lineNumber) {
    file_ = CFile::Open(fileName, "rb");
    if (!file_) return false;
    if (offset > 0 && fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) {
        file_.Reset();
        return false;
    }
    if (buffer_.size() < kReadChunk) buffer_.resize(kReadChunk);
    // A reader can be opened again; without this reset, bytes left from the previous file would be
    // handed out as lines of the new one.
    begin_ = end_ = 0;
    atEnd_ = failed_ = false;
    offset_ = offset;
    line_ = lineNumber;
    return true;
}

bool LineReader::NextLine(std::string_view& line) {
    if (!file_) return false;
    // The line returned points into the buffer, which the next call may move or enlarge, so it
    // must be used or copied before that. `scanned` marks how far the search for a line feed has
    // come, so a long line is not searched again from its start after each read.
    std::size_t scanned = begin_;
    while (true) {
        const void* found = std::memchr(buffer_.data() + scanned, '\n', end_ - scanned);
        // At the end of the file, remaining text without a line feed still counts as a line; an
        // empty remainder does not.
        if (found != nullptr || (atEnd_ && end_ > begin_)) {
            const char* lineEnd =
                found != nullptr ? static_cast<const char*>(found) : buffer_.data() + end_;
            const std::size_t length =
                static_cast<std::size_t>(lineEnd - (buffer_.data() + begin_));
            // The line feed is counted here but not in `length`, so that offset_ lands on the
            // start of the next line: "ab" with its line feed has length 2 and uses 3 bytes.
            const std::size_t used = length + (found != nullptr ? 1 : 0);
            line = std::string_view(buffer_.data() + begin_, length);
            begin_ += used;
            offset_ += static_cast<int64_t>(used);
            ++line_;
            return true;
        }
        // False means the end of the data or a failed read; callers tell them apart with
        // ReadFailed().
        if (atEnd_) return false;
        // Keep the unfinished line and read on behind it.
        const std::size_t pending = end_ - begin_;
        if (begin_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + begin_, pending);
            begin_ = 0;
            end_ = pending;
        }
        scanned = end_;
        // Doubling makes room for a line longer than the buffer. It also ensures that fread is
        // never asked for zero bytes, whose result 0 would be taken for the end of the file.
        if (buffer_.size() - end_ < kReadChunk / 2) buffer_.resize(buffer_.size() * 2);
        const std::size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
        end_ += got;
        if (got == 0) {
            // The loop runs once more after this, so that an unfinished last line is still
            // delivered.
            atEnd_ = true;
            failed_ = std::ferror(file_) != 0;
        }
    }
}

bool LineReader::Close() { return file_.Close(); }

// Does not return, because RaiseError does not. The parsers rely on this and go on to use the
// token or value without an else branch.
void InputLineError(std::ostream& out, const std::string& fileName, int64_t line,
                    const std::string& what) {
    out << "\nerror in " << fileName << ", line " << line << ": " << what << "\n";
    RaiseError(49);
}

// ---- station files ----

StationHeader ReadStationHeaderFile(const std::string& fileName, int additionalColumns,
                                    std::ostream& out) {
    LineReader reader;
    if (!reader.Open(fileName)) {
        out << "\nerror opening " << fileName << "\n";
        RaiseError(49);
    }
    std::string_view line;
    // Fetches the next header line into `line` or ends the run, so the code behind each call can
    // take the line as present.
    auto headerLine = [&] {
        if (reader.NextLine(line)) return;
        if (reader.ReadFailed()) ReadFailure(fileName, out);
        out << "\nerror in meteorological station file " << fileName << ": the file ends in line "
            << reader.LineNumber()
            << ", inside its header (altitudes, x and y of the stations in lines 2 to 4)\n";
        RaiseError(49);
    };
    // The four date columns and the additional ones stand before the first station: with 2
    // additional columns, station 1 is in column 7.
    const int labels = 4 + additionalColumns;

    StationHeader h;
    headerLine();  // free text
    headerLine();
    // Fills the unused position 0, so that stations are numbered from 1 as in the value arrays.
    h.altitude.push_back(0.0);
    {
        TokenCursor cursor(line);
        std::string_view token;
        // With too few labels no altitude is taken, and the check for zero stations below reports
        // it.
        if (cursor.Skip(labels) == labels) {
            // The altitudes end at the first text that is no number.
            while (cursor.Next(token)) {
                double v = 0;
                const std::size_t used = ScanNumber(token, v);
                if (used == 0) break;
                // The size includes position 0, so before the push it equals the number of the
                // station being read: after two altitudes it is 3.
                const int station = static_cast<int>(h.altitude.size());
                if (!std::isfinite(v))
                    NotFiniteError(out, fileName, reader.LineNumber(), "altitude", station,
                                   labels + station, token);
                h.altitude.push_back(v);
                // A number with text stuck to it is kept but ends the list: "412m" gives the
                // altitude 412 and no further station.
                if (used < token.size()) break;
            }
        }
    }
    // The altitude line alone decides the number of stations; the two coordinate lines have to
    // supply at least as many numbers, and extra tokens there are ignored.
    h.count = static_cast<int>(h.altitude.size()) - 1;
    if (h.count == 0) {
        out << "\nerror in meteorological station file " << fileName
            << ": no station (line 2 holds no altitude behind its " << labels << " labels)\n";
        RaiseError(49);
    }

    for (std::vector<double>* row : {&h.x, &h.y}) {
        const char* what = row == &h.x ? "x coordinate" : "y coordinate";
        headerLine();
        TokenCursor cursor(line);
        std::string_view token;
        const int labelsFound = cursor.Skip(labels);
        row->assign(static_cast<std::size_t>(h.count) + 1, 0.0);
        for (int i = 1; i <= h.count; ++i) {
            if (labelsFound < labels || !cursor.Next(token))
                InputLineError(out, fileName, reader.LineNumber(),
                               std::to_string(i - 1) + " of " + std::to_string(h.count) + " " +
                                   what + "s found behind " + std::to_string(labels) + " labels");
            double& v = (*row)[static_cast<std::size_t>(i)];
            // Text cannot end the list here as it does for the altitudes, because the number of
            // stations is already fixed.
            if (ScanNumber(token, v) == 0)
                InputLineError(out, fileName, reader.LineNumber(),
                               std::string(what) + " of station " + std::to_string(i) +
                                   " is no number: " + std::string(token));
            if (!std::isfinite(v))
                NotFiniteError(out, fileName, reader.LineNumber(), what, i, labels + i, token);
        }
    }
    CloseOrRaise(reader, fileName, out);
    return h;
}

template <typename T>
LineParse ParseStationLine(std::string_view line, int additionalColumns, int stationCount,
                           float nodataValue, ModelDate& date, T* values,
                           const std::string& fileName, int64_t lineNumber, std::ostream& out) {
    // Fills values[1..stationCount], so the array needs stationCount + 1 elements. A blank line
    // leaves both the date and the values as they were. The year is returned as written.
    TokenCursor cursor(line);
    std::string_view token;
    if (!cursor.Next(token)) return LineParse::kBlank;
    date = ParseLineDate(cursor, token, fileName, lineNumber, out);
    auto tooFew = [&](int found) {
        InputLineError(out, fileName, lineNumber,
                       std::to_string(found) + " of " + std::to_string(stationCount) +
                           " station values found" +
                           (additionalColumns > 0 ? " behind " + std::to_string(additionalColumns) +
                                                        " additional columns"
                                                  : std::string()));
    };
    if (cursor.Skip(additionalColumns) < additionalColumns) tooFew(0);
    const T missing = static_cast<T>(MissingMarker(nodataValue));
    for (int i = 1; i <= stationCount; ++i) {
        if (!cursor.Next(token)) tooFew(i - 1);
        T v = 0;
        // Text that is no number counts as a missing value and does not stop the run; only an
        // absent column is an error.
        values[i] = ScanNumber(token, v) != 0 ? ApplyValueRule(v, nodataValue) : missing;
    }
    return LineParse::kRecord;
}

// The template body is visible only in this source file, so the two types in use are instantiated
// here for callers elsewhere to link.
template LineParse ParseStationLine<float>(std::string_view, int, int, float, ModelDate&, float*,
                                           const std::string&, int64_t, std::ostream&);
template LineParse ParseStationLine<double>(std::string_view, int, int, float, ModelDate&, double*,
                                            const std::string&, int64_t, std::ostream&);

StartSearch FindStartLine(const std::string& fileName, const ModelDate& start, std::ostream& out) {
    LineReader reader;
    if (!reader.Open(fileName)) {
        out << "\nerror opening file " << fileName << "\n";
        RaiseError(49);
    }
    StartSearch result;
    std::string_view line;
    // A file with fewer lines than the header falls through to the end and returns `found` as
    // false, without a message.
    int skipped = 0;
    while (skipped < kStationHeaderLines && reader.NextLine(line)) ++skipped;
    if (skipped == kStationHeaderLines) {
        while (reader.NextLine(line)) {
            TokenCursor cursor(line);
            std::string_view token;
            if (!cursor.Next(token)) continue;
            ModelDate d = ParseLineDate(cursor, token, fileName, reader.LineNumber(), out);
            // The year rule is applied only to this copy for the comparison. The caller receives
            // the raw line and gets the year as written when it parses it.
            d.year = StationYear(d.year);
            if (IsMonthStart(d)) out << ".";
            if (SameDate(d, start)) {
                result.found = true;
                // A copy is needed because `line` points into the buffer of the local reader.
                result.line.assign(line);
                // The reader already stands behind the line found, so the first block read from
                // this offset starts with the record after the start record.
                result.offset = reader.Offset();
                result.lineNumber = reader.LineNumber();
                break;
            }
        }
    }
    if (reader.ReadFailed()) ReadFailure(fileName, out);
    CloseOrRaise(reader, fileName, out);
    return result;
}

BlockRead ReadStationBlock(const std::string& fileName, int additionalColumns, int stationCount,
                           float nodataValue, int64_t& offset, int64_t& lineNumber,
                           std::vector<StationRecord>& buffer, int capacity, std::ostream& out) {
    LineReader reader;
    if (!reader.Open(fileName, offset, lineNumber)) {
        out << "\nerror opening file " << fileName << "\n";
        RaiseError(49);
    }
    if (buffer.size() < static_cast<std::size_t>(capacity) + 1)
        buffer.resize(static_cast<std::size_t>(capacity) + 1);
    BlockRead result;
    std::string_view line;
    while (result.count < capacity) {
        StationRecord& record = buffer[static_cast<std::size_t>(result.count) + 1];
        // The value arrays are kept from block to block and grow only when needed.
        if (record.values.size() < static_cast<std::size_t>(stationCount) + 1)
            record.values.resize(static_cast<std::size_t>(stationCount) + 1);
        bool got = false;
        // Blank lines are passed over here, so they take no place in the buffer.
        while (!got && reader.NextLine(line)) {
            ModelDate d;
            got = ParseStationLine(line, additionalColumns, stationCount, nodataValue, d,
                                   record.values.data(), fileName, reader.LineNumber(),
                                   out) == LineParse::kRecord;
            if (got) {
                record.year = d.year;
                record.month = d.month;
                record.day = d.day;
                record.hour = d.hour;
                record.line = reader.LineNumber();
            }
        }
        // The end record is counted too: with three records left and a capacity of 10 the count is
        // 4, record 4 has a zero date and `ended` is set. If the remaining records just fill the
        // buffer, `ended` stays false and the next call returns the end record alone.
        ++result.count;
        if (!got) {
            if (reader.ReadFailed()) ReadFailure(fileName, out);
            FillEmpty(record);
            result.ended = true;
            break;
        }
    }
    // This is the position behind the last line handed out, not behind the bytes already buffered,
    // so the next block neither skips nor repeats a record.
    offset = reader.Offset();
    lineNumber = reader.LineNumber();
    CloseOrRaise(reader, fileName, out);
    return result;
}

// ---- regression files ----

LineParse ParseRegressionLine(std::string_view line, float nodataValue, RegressionRecord& record,
                              const std::string& fileName, int64_t lineNumber, std::ostream& out) {
    TokenCursor cursor(line);
    std::string_view token;
    if (!cursor.Next(token)) return LineParse::kBlank;
    const ModelDate d = ParseLineDate(cursor, token, fileName, lineNumber, out);
    record.year = d.year;
    record.month = d.month;
    record.day = d.day;
    record.hour = d.hour;
    float* fields[11] = {&record.a1, &record.b1, &record.h1, &record.a2, &record.b2, &record.h2,
                         &record.a3, &record.b3, &record.c0, &record.cx, &record.cy};
    for (int k = 0; k < 11; ++k) {
        if (!cursor.Next(token))
            InputLineError(out, fileName, lineNumber,
                           std::to_string(k) +
                               " of 11 regression parameters (a1 b1 h1 a2 b2 h2 a3 b3 c0 cx cy) "
                               "found");
        // As in station files, unreadable text becomes the missing marker, while fewer than 11
        // tokens are an error.
        float v = 0;
        *fields[k] =
            ScanNumber(token, v) != 0 ? ValueOrMissing(v, nodataValue) : MissingMarker(nodataValue);
    }
    return LineParse::kRecord;
}

RegressionStart FindRegressionStart(const std::string& fileName, float nodataValue,
                                    const ModelDate& start, std::ostream& out) {
    RegressionStart result;
    CFile file = CFile::Open(fileName, "rb");
    if (!file) {
        out << "\nerror opening file " << fileName;
        RaiseError(49);
    }
    // The format is recognised by the first bytes, so the file is opened in binary mode whatever
    // it holds.
    unsigned char head[5] = {0, 0, 0, 0, 0};
    const std::size_t headBytes = std::fread(head, 1, sizeof head, file);
    result.textMode = IsTextRegressionHeader(head, headBytes);

    auto check = [&](RegressionRecord r, int64_t offset, int64_t lineNumber) {
        // Works on its own copy of the record. The record stored in the result therefore has the
        // year rule applied, unlike those from ReadRegressionBlock, which keep the year as
        // written.
        r.year = RegressionYear(r.year);
        const ModelDate d{r.hour, r.day, r.month, r.year};
        if (IsMonthStart(d)) out << ".";
        if (!SameDate(d, start)) return false;
        result.found = true;
        result.record = r;
        result.offset = offset;
        result.lineNumber = lineNumber;
        return true;
    };

    if (result.textMode) {
        // A text file is opened afresh through LineReader, which starts at byte 0 again and so
        // meets the header line first.
        CloseOrRaise(file, fileName, out);
        LineReader reader;
        if (!reader.Open(fileName)) {
            out << "\nerror opening file " << fileName;
            RaiseError(49);
        }
        std::string_view line;
        if (reader.NextLine(line)) {  // the header
            RegressionRecord r;
            while (reader.NextLine(line)) {
                if (ParseRegressionLine(line, nodataValue, r, fileName, reader.LineNumber(), out) ==
                    LineParse::kBlank)
                    continue;
                if (check(r, reader.Offset(), reader.LineNumber())) break;
            }
        }
        if (reader.ReadFailed()) ReadFailure(fileName, out);
        CloseOrRaise(reader, fileName, out);
        return result;
    }

    // Goes back over the bytes read for the format test, which belong to the first record.
    if (std::fseek(file, 0, SEEK_SET) != 0) ReadFailure(fileName, out);
    std::vector<unsigned char> bytes;
    int64_t offset = 0;
    while (!result.found) {
        const std::size_t n = ReadBinaryRecords(
            file, static_cast<std::size_t>(kRegressionBlockRecords), bytes, offset, fileName, out);
        for (std::size_t k = 0; k < n && !result.found; ++k) {
            const RegressionRecord r = WithRegressionRules(
                DecodeRegressionRecord(bytes.data() + k * kRegressionRecordBytes), nodataValue);
            // Passes the offset behind the record and its number counted from 1. With 76-byte
            // records, k = 2 in the first block gives offset 228 and record 3.
            check(r, offset + static_cast<int64_t>((k + 1) * kRegressionRecordBytes),
                  offset / static_cast<int64_t>(kRegressionRecordBytes) + static_cast<int64_t>(k) +
                      1);
        }
        offset += static_cast<int64_t>(n * kRegressionRecordBytes);
        // A block that is not full means the end of the file was reached; without this exit a
        // missing start date would loop forever.
        if (n < static_cast<std::size_t>(kRegressionBlockRecords)) break;
    }
    CloseOrRaise(file, fileName, out);
    return result;
}

BlockRead ReadRegressionBlock(const std::string& fileName, bool textMode, float nodataValue,
                              int64_t& offset, int64_t& lineNumber,
                              std::vector<RegressionRecord>& buffer, int capacity,
                              std::ostream& out) {
    if (buffer.size() < static_cast<std::size_t>(capacity) + 1)
        buffer.resize(static_cast<std::size_t>(capacity) + 1);
    BlockRead result;
    if (textMode) {
        LineReader reader;
        if (!reader.Open(fileName, offset, lineNumber)) {
            out << "\nerror opening file " << fileName << "\n";
            RaiseError(49);
        }
        std::string_view line;
        while (result.count < capacity) {
            RegressionRecord& record = buffer[static_cast<std::size_t>(result.count) + 1];
            bool got = false;
            while (!got && reader.NextLine(line))
                got = ParseRegressionLine(line, nodataValue, record, fileName, reader.LineNumber(),
                                          out) == LineParse::kRecord;
            if (got) record.line = reader.LineNumber();
            ++result.count;
            if (!got) {
                if (reader.ReadFailed()) ReadFailure(fileName, out);
                FillEmpty(record);
                result.ended = true;
                break;
            }
        }
        offset = reader.Offset();
        lineNumber = reader.LineNumber();
        CloseOrRaise(reader, fileName, out);
        return result;
    }

    CFile file = CFile::Open(fileName, "rb");
    if (!file) {
        out << "error opening regression file " << fileName << " in binary mode\n";
        RaiseError(49);
    }
    // The offset has to lie on a record boundary, since the decoding and the record numbers both
    // depend on it. In binary mode `lineNumber` is neither used nor changed.
    if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) ReadFailure(fileName, out);
    std::vector<unsigned char> bytes;
    const std::size_t n =
        ReadBinaryRecords(file, static_cast<std::size_t>(capacity), bytes, offset, fileName, out);
    for (std::size_t k = 0; k < n; ++k) {
        buffer[k + 1] = WithRegressionRules(
            DecodeRegressionRecord(bytes.data() + k * kRegressionRecordBytes), nodataValue);
        // Set after the assignment above, which overwrites the whole record including this field.
        buffer[k + 1].line =
            offset / static_cast<int64_t>(kRegressionRecordBytes) + static_cast<int64_t>(k) + 1;
    }
    result.count = static_cast<int>(n);
    // As n is below the capacity, position n + 1 still lies within the buffer. The end record is
    // included in the count as in the text branch.
    if (n < static_cast<std::size_t>(capacity)) {
        FillEmpty(buffer[n + 1]);
        result.count = static_cast<int>(n) + 1;
        result.ended = true;
    }
    offset += static_cast<int64_t>(n * kRegressionRecordBytes);
    CloseOrRaise(file, fileName, out);
    return result;
}

// ---- grid lists ----

LineParse ParseGridListLine(std::string_view line, int additionalColumns, ModelDate& date,
                            std::string& gridFile, const std::string& fileName, int64_t lineNumber,
                            std::ostream& out) {
    TokenCursor cursor(line);
    std::string_view token;
    if (!cursor.Next(token)) return LineParse::kBlank;
    date = ParseLineDate(cursor, token, fileName, lineNumber, out);
    // The name is a single token, so it cannot contain blanks, and whatever follows it on the line
    // is ignored.
    if (cursor.Skip(additionalColumns) < additionalColumns || !cursor.Next(token))
        InputLineError(out, fileName, lineNumber,
                       "no grid file name behind the date" +
                           (additionalColumns > 0 ? " and " + std::to_string(additionalColumns) +
                                                        " additional columns"
                                                  : std::string()));
    if (token.size() > kMaxGridListName)
        InputLineError(
            out, fileName, lineNumber,
            "grid file name longer than " + std::to_string(kMaxGridListName) + " characters");
    // Copied because the token points into the text of the line, which the caller's reader may
    // overwrite with its next one.
    gridFile.assign(token);
    return LineParse::kRecord;
}
