#include "framework/gridfile.h"

#include <omp.h>
#include <signal.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "framework/cfile.h"
#include "framework/errorcode.h"
#include "framework/sigguard.h"

namespace {

constexpr int kOpenRetries = 5;
constexpr int kFillRings = 10;
constexpr std::size_t kHeaderFloats = kGridHeaderFloats;
constexpr long kHeaderBytes = 48;

uint32_t SwapBytes(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}

void SwapFloats(float* v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        uint32_t u;
        std::memcpy(&u, v + i, 4);
        u = SwapBytes(u);
        std::memcpy(v + i, &u, 4);
    }
}

// Grid files hold little-endian floats.
std::size_t WriteFloats(std::FILE* f, const float* v, std::size_t n, std::vector<float>& scratch) {
    if constexpr (std::endian::native == std::endian::little) {
        (void)scratch;
        return std::fwrite(v, sizeof(float), n, f);
    } else {
        scratch.assign(v, v + n);
        SwapFloats(scratch.data(), n);
        return std::fwrite(scratch.data(), sizeof(float), n, f);
    }
}

std::size_t ReadFloats(std::FILE* f, float* v, std::size_t n) {
    std::size_t got = std::fread(v, sizeof(float), n, f);
    if constexpr (std::endian::native != std::endian::little) SwapFloats(v, got);
    return got;
}

}  // namespace

// Whitespace-delimited words of a file, read through one buffer; each word
// is handed out NUL-terminated. The cells of a grid are taken a large piece
// of the file at a time and parsed by several threads.
class GridFileWords {
public:
    explicit GridFileWords(std::FILE* f) : file_(f), buffer_(1 << 16) {}

    // The next word, or nullptr at the end of the file.
    const char* Next(std::size_t& length) {
        while (true) {
            while (pos_ < end_ && IsSpace(buffer_[pos_])) ++pos_;
            if (pos_ < end_) break;
            if (!Refill()) return nullptr;
        }
        std::size_t stop = pos_;
        while (true) {
            while (stop < end_ && !IsSpace(buffer_[stop])) ++stop;
            if (stop < end_ || atEnd_) break;
            const std::size_t done = stop - pos_;
            if (!Refill()) break;
            stop = pos_ + done;
        }
        const char* word = buffer_.data() + pos_;
        length = stop - pos_;
        buffer_[stop] = '\0';  // the buffer always keeps one spare byte
        pos_ = stop < end_ ? stop + 1 : stop;
        return word;
    }

    // The next word as a float; false when there is none or it is no number.
    bool NextFloat(float& value) {
        std::size_t length = 0;
        const char* word = Next(length);
        return word != nullptr && WordToFloat(word, length, value);
    }

    // Where cells go: cell i in row i / width at column i % width, each row
    // `width` floats side by side from rows[row].
    struct CellRows {
        float* const* rows = nullptr;
        std::size_t width = 1;
    };

    // The next n words as floats into the cells 0..n-1 of `cells`. Returns
    // the number stored before the first word that is no number or the end
    // of the file; words behind the n-th are not looked at.
    std::size_t NextFloats(std::size_t n, const CellRows& cells);

    // A word read as strtof reads it, taken whole; false when it is no
    // number. The character behind the word must end a number (a space or
    // the NUL the buffer keeps behind its data).
    static bool WordToFloat(const char* word, std::size_t length, float& value) {
        if (length == 0) return false;
        const char* end = word + length;
        // Plain decimals (the common case) take the faster exact parser,
        // every other form (signs, hexadecimal, inf, nan, out of range)
        // the C library's.
        const char lead = word[0] == '-' && length > 1 ? word[1] : word[0];
        if ((lead >= '0' && lead <= '9') || lead == '.') {
            const auto result = std::from_chars(word, end, value);
            if (result.ec == std::errc() && result.ptr == end) return true;
        }
        char* stop = nullptr;
        value = std::strtof(word, &stop);
        return stop == end;
    }

private:
    static bool IsSpace(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }

    // Moves the unread rest to the front and reads more; false at the end.
    bool Refill() {
        if (atEnd_) return false;
        const std::size_t rest = end_ - pos_;
        std::memmove(buffer_.data(), buffer_.data() + pos_, rest);
        pos_ = 0;
        end_ = rest;
        if (end_ + 1 >= buffer_.size()) buffer_.resize(buffer_.size() * 2);
        const std::size_t room = buffer_.size() - 1 - end_;
        const std::size_t got = std::fread(buffer_.data() + end_, 1, room, file_);
        end_ += got;
        if (got < room) atEnd_ = true;
        return got > 0;
    }

    // The words of buffer_[begin, end) (whole words only), word i of them
    // stored in cell first + i while i is below `limit`; a large piece is
    // shared among the threads, each taking a stretch of the text that
    // begins at a space.
    struct PieceResult {
        std::size_t stored = 0;  // words stored, at most `limit`
        bool failed = false;     // a word that is no number stopped the piece
        std::size_t next = 0;    // where reading goes on: behind the last word taken
    };
    PieceResult ParsePiece(std::size_t begin, std::size_t end, std::size_t limit,
                           const CellRows& cells, std::size_t first);

    std::FILE* file_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
    // Per part of a piece: its first byte, its word count and the index of
    // its first word that is no number (kept to be reused).
    std::vector<std::size_t> partBegin_, partWords_, partFailure_;
};

namespace {

// Bytes of a grid file parsed in one piece, and the least a piece must have
// before it is shared among threads.
constexpr std::size_t kParsePieceBytes = std::size_t(8) << 20;
constexpr std::size_t kParallelParseBytes = std::size_t(256) << 10;

}  // namespace

GridFileWords::PieceResult GridFileWords::ParsePiece(std::size_t begin, std::size_t end,
                                                     std::size_t limit, const CellRows& cells,
                                                     std::size_t first) {
    const char* text = buffer_.data();
    const std::size_t bytes = end - begin;
    const int parts =
        bytes >= kParallelParseBytes ? std::max(1, std::min(omp_get_max_threads(), 64)) : 1;
    const std::size_t P = static_cast<std::size_t>(parts);
    partBegin_.assign(P + 1, end);
    partWords_.assign(P + 1, 0);
    partFailure_.assign(P, SIZE_MAX);
    // A part begins at a space (or at the piece's start), so every word
    // lies in the part that holds its first character.
    partBegin_[0] = begin;
    for (std::size_t p = 1; p < P; ++p) {
        std::size_t at = std::max(begin + bytes * p / P, partBegin_[p - 1]);
        while (at < end && !IsSpace(text[at])) ++at;
        partBegin_[p] = at;
    }
    auto forWords = [&](std::size_t p, auto body) {
        std::size_t at = partBegin_[p];
        const std::size_t stop = partBegin_[p + 1];
        while (true) {
            while (at < stop && IsSpace(text[at])) ++at;
            if (at >= stop) return;
            const std::size_t first = at;
            while (at < end && !IsSpace(text[at])) ++at;
            if (!body(text + first, at - first)) return;
        }
    };
#pragma omp parallel for schedule(runtime) if (parts > 1)
    for (int p = 0; p < parts; ++p) {
        std::size_t count = 0;
        forWords(std::size_t(p), [&](const char*, std::size_t) {
            ++count;
            return true;
        });
        partWords_[std::size_t(p) + 1] = count;
    }
    for (std::size_t p = 1; p <= P; ++p) partWords_[p] += partWords_[p - 1];
#pragma omp parallel for schedule(runtime) if (parts > 1)
    for (int p = 0; p < parts; ++p) {
        std::size_t index = partWords_[std::size_t(p)];
        // The part's first cell; the others follow it along the rows.
        std::size_t row = (first + index) / cells.width;
        std::size_t column = (first + index) % cells.width;
        forWords(std::size_t(p), [&](const char* word, std::size_t length) {
            if (index >= limit) return false;
            float value = 0;
            if (!WordToFloat(word, length, value)) {
                partFailure_[std::size_t(p)] = index;
                return false;
            }
            cells.rows[row][column] = value;
            ++index;
            if (++column == cells.width) {
                column = 0;
                ++row;
            }
            return true;
        });
    }
    PieceResult result;
    result.stored = std::min(partWords_[P], limit);
    result.next = end;
    const std::size_t failure = *std::min_element(partFailure_.begin(), partFailure_.end());
    if (failure < result.stored) {
        result.stored = failure;
        result.failed = true;
    } else if (partWords_[P] > limit) {
        // The words behind the limit stay unread: find the end of the last one taken.
        std::size_t p = 0;
        while (partWords_[p + 1] < limit) ++p;
        std::size_t index = partWords_[p];
        forWords(p, [&](const char* word, std::size_t length) {
            result.next = static_cast<std::size_t>(word - text) + length;
            return ++index < limit;
        });
    }
    return result;
}

std::size_t GridFileWords::NextFloats(std::size_t n, const CellRows& cells) {
    // A piece, or the rest of a smaller file.
    std::size_t piece = kParsePieceBytes;
    const long here = std::ftell(file_);
    if (here >= 0 && std::fseek(file_, 0, SEEK_END) == 0) {
        const long size = std::ftell(file_);
        if (std::fseek(file_, here, SEEK_SET) != 0) return 0;
        if (size >= here)
            piece = std::min(piece, static_cast<std::size_t>(size - here) + (end_ - pos_) + 1);
    }
    std::size_t done = 0;
    while (done < n) {
        // Fill the buffer to a whole piece.
        if (!atEnd_) {
            const std::size_t rest = end_ - pos_;
            std::memmove(buffer_.data(), buffer_.data() + pos_, rest);
            pos_ = 0;
            end_ = rest;
            if (buffer_.size() < piece + 1) buffer_.resize(piece + 1);
            const std::size_t room = buffer_.size() - 1 - end_;
            const std::size_t got = std::fread(buffer_.data() + end_, 1, room, file_);
            end_ += got;
            if (got < room) atEnd_ = true;
        }
        buffer_[end_] = '\0';
        // Whole words only: up to the last space, unless the file has ended.
        std::size_t cut = end_;
        if (!atEnd_) {
            while (cut > pos_ && !IsSpace(buffer_[cut - 1])) --cut;
            if (cut == pos_) {
                // One word fills the buffer: make room for more of it.
                buffer_.resize(buffer_.size() * 2);
                continue;
            }
        }
        if (cut == pos_) break;  // the end of the file
        const PieceResult piece = ParsePiece(pos_, cut, n - done, cells, done);
        pos_ = piece.next;
        done += piece.stored;
        if (piece.failed) break;
    }
    return done;
}

GridFileReader::GridFileReader(std::FILE* file) : file_(file) {
    char probe[4] = {0, 0, 0, 0};
    ascii_ = std::fread(probe, 1, 4, file_) == 4 && std::memcmp(probe, "ncol", 4) == 0;
    std::rewind(file_);
    if (ascii_) words_ = std::make_unique<GridFileWords>(file_);
}

GridFileReader::~GridFileReader() = default;

bool GridFileReader::ReadHeader(float (&header)[kGridHeaderFloats]) {
    for (float& h : header) h = 0.0f;
    if (!ascii_) return ReadFloats(file_, header, kGridHeaderFloats) == kGridHeaderFloats;
    for (int i = 0; i < 6; ++i) {
        std::size_t length = 0;
        if (words_->Next(length) == nullptr || !words_->NextFloat(header[i])) return false;
    }
    return true;
}

std::size_t GridFileReader::ReadCells(float* cells, std::size_t n) {
    if (!ascii_) return ReadFloats(file_, cells, n);
    float* const rows[1] = {cells};
    return words_->NextFloats(n, GridFileWords::CellRows{rows, std::max<std::size_t>(n, 1)});
}

std::size_t GridFileReader::ReadRows(float** grid, int nrows, int ncols) {
    const std::size_t n = static_cast<std::size_t>(std::max(ncols, 0));
    if (!ascii_) {
        std::size_t read = 0;
        for (int r = 1; r <= nrows; ++r) {
            const std::size_t got = ReadFloats(file_, grid[r] + 1, n);
            read += got;
            if (got < n) break;
        }
        return read;
    }
    if (n == 0 || nrows < 1) return 0;
    // Row r - 1 of the cells is grid[r] from column 1.
    std::vector<float*> rows(static_cast<std::size_t>(nrows));
    for (int r = 1; r <= nrows; ++r) rows[static_cast<std::size_t>(r - 1)] = grid[r] + 1;
    return words_->NextFloats(n * rows.size(), GridFileWords::CellRows{rows.data(), n});
}

namespace {

// The last 35 characters of a name (the whole name when shorter).
std::string Tail35(const std::string& name) {
    return name.size() > 35 ? name.substr(name.size() - 35) : name;
}

bool FloorsEqual(double a, double b) {
    return std::isfinite(a) && std::isfinite(b) && std::floor(a) == std::floor(b);
}

// The file's header against the model grid. `header` holds the file's
// corners rounded down; rawX and rawY are the corners as read.
bool GeometryMatches(const modelobject& o, const float* header, float rawX, float rawY,
                     bool& cornerShifted) {
    cornerShifted = false;
    if (!FloorsEqual(header[0], o.ncols) || !FloorsEqual(header[1], o.nrows)) return false;
    if (!FloorsEqual(o.xllcorner, header[2]) || !FloorsEqual(o.yllcorner, header[3])) return false;
    if (!(header[4] == o.cellsize) || !(header[5] <= o.nodata_value)) return false;
    // Whole units alone let a grid with small cells shift by many cells.
    const double half = 0.5 * static_cast<double>(o.cellsize);
    if (!(std::fabs(static_cast<double>(rawX) - o.xllcorner) < half) ||
        !(std::fabs(static_cast<double>(rawY) - o.yllcorner) < half)) {
        cornerShifted = true;
        return false;
    }
    return true;
}

void GeometryLines(const modelobject& o, std::ostream& out, const std::string& name,
                   const float* header) {
    const std::string zoneName = o.gridinfo != nullptr ? o.gridinfo[1].fileName : std::string();
    out << Tail35(zoneName) << " " << Tail35(name) << "\n";
    out << o.ncols << " " << header[0] << "\n";
    out << o.nrows << " " << header[1] << "\n";
    out << o.xllcorner << " " << header[2] << "\n";
    out << o.yllcorner << " " << header[3] << "\n";
    out << o.cellsize << " " << header[4] << "\n";
    out << o.nodata_value << " " << header[5] << "\n";
}

// "modell.log", opened for appending at its first line only.
class FillLog {
public:
    explicit FillLog(std::ostream& out) : out_(out) {}
    template <typename... Args>
    void Write(const char* format, Args... args) {
        if (!file_) {
            file_ = CFile::Open("modell.log", "a");
            if (!file_) {
                out_ << "error opening log file modell.log\n";
                RaiseError(61);
            }
        }
        std::fprintf(file_.get(), format, args...);
    }

private:
    std::ostream& out_;
    CFile file_;
};

// Fills the nodata holes of a grid just read: cells of the model domain
// (zone grid value not nodata) that hold the nodata value take the value
// of the first valid cell of their search.
void FillNodataHoles(const modelobject& o, std::ostream& out, const std::string& name, float** grid,
                     float fileNodata, bool announce) {
    if (announce) out << "... " << name << " checking nodata values and replace\n";
    const float nodata = o.nodata_value;
    const int nrows = o.nrows;
    const int ncols = o.ncols;
    // Without a zone grid the whole grid counts as the model domain.
    float** zone = o.gridinfo != nullptr ? o.gridinfo[1].data : nullptr;
    auto inDomain = [&](int r, int c) { return zone == nullptr || zone[r][c] != nodata; };
    bool anyHole = false;
#pragma omp parallel for schedule(runtime) reduction(|| : anyHole)
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c) {
            if (grid[r][c] == fileNodata) grid[r][c] = nodata;
            if (inDomain(r, c) && grid[r][c] == nodata) anyHole = true;
        }
    if (!anyHole) return;

    FillLog log(out);
    std::vector<float> copy(static_cast<std::size_t>(nrows) * static_cast<std::size_t>(ncols));
    auto at = [&](int r, int c) -> float& {
        return copy[static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(ncols) +
                    static_cast<std::size_t>(c - 1)];
    };
    long filled = 0;
    for (int r = 1; r <= nrows; ++r) {
        for (int c = 1; c <= ncols; ++c) {
            float& cell = at(r, c);
            cell = grid[r][c];
            if (!inDomain(r, c)) {
                cell = nodata;
            } else if (grid[r][c] == nodata) {
                float value = 0;
                if (!FindFillValue(grid, nrows, ncols, nodata, r, c, value)) {
                    out << "In " << name << " is a too big hole at x/y = " << c << "/" << r
                        << "\n!\n";
                    log.Write("In %s is a too big hole at x/y = %d/%d\n!\n", name.c_str(), c, r);
                    RaiseError(25);
                }
                cell = value;
                log.Write("y: %d x: %d  in %s %f replaced by %f!\n", r, c, name.c_str(),
                          static_cast<double>(nodata), static_cast<double>(value));
                ++filled;
            }
        }
    }
    log.Write("in %s: %ld nodata values replaced!\n\n", name.c_str(), filled);
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c) grid[r][c] = at(r, c);
}

// Refuses a name longer than the longest file name (code `code`).
void RefuseLongName(std::ostream& out, const std::string& name, int code) {
    if (name.size() <= kMaxFileName) return;
    out << "file name longer than " << kMaxFileName << " characters: " << name << "\n";
    RaiseError(code);
}

// Formats one value as "%g" does, appended to `line`.
template <typename T>
void AppendValue(std::string& line, T value) {
    char text[48];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    line.append(text, result.ptr);
}

// One row of an ASCII grid: the values separated by tabs, then a line end.
template <typename T>
void FormatAsciiRow(std::string& line, const T* row, int ncols) {
    line.clear();
    for (int c = 1; c <= ncols; ++c) {
        if (c > 1) line.push_back('\t');
        AppendValue(line, row[c]);
    }
    line.push_back('\n');
}

// Rows formatted at a time: several per thread, and few enough that the
// text of a block stays small beside the grid.
constexpr int kAsciiBlockRows = 256;

// The rows are formatted by several threads into one text per row, a block
// at a time, and written in row order: one thread writes a block while the
// others format the next.
template <typename T>
void WriteAsciiRows(modelobject& o, std::FILE* f, const std::string& name, T** grid) {
    const std::string header = "ncols\t" + std::to_string(o.ncols) + "\nnrows\t" +
                               std::to_string(o.nrows) + "\nxllcorner\t" +
                               FormatHeaderNumber(o.xllcorner) + "\nyllcorner\t" +
                               FormatHeaderNumber(o.yllcorner) + "\ncellsize\t" +
                               FormatHeaderNumber(o.cellsize) + "\nnodata_value\t";
    if (std::fprintf(f, "%s%g\n", header.c_str(), static_cast<double>(o.nodata_value)) < 0)
        o.WriteError(name, 18);
    const int nrows = o.nrows;
    const int ncols = o.ncols;
    const int block = std::max(1, std::min(nrows, kAsciiBlockRows));
    std::vector<std::string> formatted(static_cast<std::size_t>(block));
    std::vector<std::string> writing(static_cast<std::size_t>(block));
    // Room for the longest row ("%g" takes at most 13 characters with its
    // separator), so that formatting never allocates.
    const std::size_t longestRow = static_cast<std::size_t>(std::max(ncols, 0)) * 16 + 1;
    for (std::vector<std::string>* lines : {&formatted, &writing})
        for (std::string& line : *lines) line.reserve(longestRow);
    int writingRows = 0;
    bool failed = false;
    auto writeBlock = [&] {
        for (int i = 0; i < writingRows && !failed; ++i) {
            const std::string& line = writing[static_cast<std::size_t>(i)];
            failed = std::fwrite(line.data(), 1, line.size(), f) != line.size();
        }
        writingRows = 0;
    };
    for (int first = 1; first <= nrows && !failed; first += block) {
        const int last = std::min(nrows, first + block - 1);
#pragma omp parallel
        {
#pragma omp single nowait
            writeBlock();
            // Dynamic, so that the rows of the writing thread go to the others.
#pragma omp for schedule(dynamic, 4)
            for (int r = first; r <= last; ++r)
                FormatAsciiRow(formatted[static_cast<std::size_t>(r - first)], grid[r], ncols);
        }
        formatted.swap(writing);
        writingRows = last - first + 1;
    }
    writeBlock();
    if (failed) o.WriteError(name, 18);
}

float CellWeight(const modelobject& o, int r, int c) {
    return o.relCellArea != nullptr ? o.relCellArea[r][c] : 1.0f;
}

// The twelve header floats with the six statistics fields 0.
void FillHeader(const modelobject& o, float* header) {
    header[0] = static_cast<float>(o.ncols);
    header[1] = static_cast<float>(o.nrows);
    header[2] = o.xllcorner;
    header[3] = o.yllcorner;
    header[4] = o.cellsize;
    header[5] = o.nodata_value;
    for (std::size_t i = 6; i < kHeaderFloats; ++i) header[i] = 0.0f;
}

// Writes the statistics into the header at offset 24.
void WriteHeaderStatistics(modelobject& o, std::FILE* f, const std::string& name,
                           std::vector<float>& scratch) {
    float s[6];
    o.GetStatistics(&s[0], &s[1], &s[2], &s[3], &s[4], &s[5]);
    if (std::fseek(f, 24, SEEK_SET) != 0 || WriteFloats(f, s, 6, scratch) != 6)
        o.WriteError(name, 18);
}

// The name an output grid is written under: the output directory in front
// of a relative name, refused with 26 when it grows beyond the limit.
std::string OutputGridName(modelobject& o, std::ostream& out, const std::string& fileName) {
    std::string name = fileName;
    RefuseLongName(out, name, 26);
    o.PrefixDirectory(name, o.defaultOutputDirectory);
    RefuseLongName(out, name, 26);
    return name;
}

// The header of a binary 2-D grid with its statistics still zero (they are
// written once the rows are out), and the accumulator made ready for them.
void WriteBinaryHeader(modelobject& o, std::FILE* f, const std::string& name,
                       std::vector<float>& scratch) {
    float header[kHeaderFloats];
    FillHeader(o, header);
    if (WriteFloats(f, header, kHeaderFloats, scratch) != kHeaderFloats) o.WriteError(name, 18);
    o.ResetStatistics(o.nodata_value);
}

CFile CreateFile(std::ostream& out, const std::string& name, bool ascii) {
    CFile f = CFile::Open(name, ascii ? "w" : "wb");
    if (!f) {
        out << "error creating " << name
            << (ascii ? " for writing in text mode." : " for writing in binary mode.") << "\n";
        RaiseError(26);
    }
    return f;
}

void RefuseNullGrid(std::ostream& out, const std::string& name, const void* grid) {
    if (grid != nullptr) return;
    out << "error writing " << name << ": no grid data given\n";
    RaiseError(18);
}

}  // namespace

std::string FormatHeaderNumber(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    if (!std::isfinite(value) || std::strtof(text, nullptr) == value) return text;
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

bool FindFillValue(float** grid, int nrows, int ncols, float nodata, int row, int col,
                   float& value) {
    for (int k = 1; k <= kFillRings; ++k) {
        for (int i = 0; i <= 2 * k; ++i) {
            const int r = row - k + i;
            if (r < 1 || r > nrows) continue;
            const int first = std::max(col - i, 1);
            const int last = std::min(col + i, ncols);
            for (int c = first; c <= last; ++c) {
                if (grid[r][c] != nodata) {
                    value = grid[r][c];
                    return true;
                }
            }
        }
    }
    return false;
}

void modelobject::PrefixDirectory(std::string& name, const std::string& directory) {
    PrefixFileName(name, directory);
}

void modelobject::RequireOutputDirectory(const std::string& fileName, const std::string& what) {
    std::ostream& out = msg();
    RequireFileDirectory(out, OutputGridName(*this, out, fileName), what, 26);
}

void RequireFileDirectory(std::ostream& out, const std::string& name, const std::string& what,
                          int code) {
    if (DirectoryOfFileExists(name)) return;
    out << "error creating " << name << " (" << what << "): the directory " << DirectoryOf(name)
        << " does not exist; zelbo creates no directories\n";
    RaiseError(code);
}

void modelobject::WriteGrid(const std::string& fileName, float** grid, bool ascii) {
    InterruptGuard guard;
    std::ostream& out = msg();
    const std::string name = OutputGridName(*this, out, fileName);
    RefuseNullGrid(out, name, grid);
    CFile f = CreateFile(out, name, ascii);
    if (ascii) {
        WriteAsciiRows(*this, f.get(), name, grid);
    } else {
        std::vector<float> scratch;
        WriteBinaryHeader(*this, f.get(), name, scratch);
        const std::size_t n = static_cast<std::size_t>(std::max(ncols, 0));
        for (int r = 1; r <= nrows; ++r) {
            const RowRange range = GridRowRange(*this, r);
            if (range.last < 1) {
                // A row without basin cells is nodata in the file and in memory.
                for (int c = 1; c <= ncols; ++c) grid[r][c] = nodata_value;
            } else {
                for (int c = range.first; c <= range.last; ++c)
                    AddToStatistics(grid[r][c], CellWeight(*this, r, c));
            }
            if (WriteFloats(f.get(), grid[r] + 1, n, scratch) != n) WriteError(name, 18);
        }
        WriteHeaderStatistics(*this, f.get(), name, scratch);
    }
    if (!f.Close()) {
        out << "error closing " << name << "\n";
        RaiseError(27);
    }
}

void modelobject::WriteDoubleGrid(const std::string& fileName, double** grid, bool ascii) {
    InterruptGuard guard;
    std::ostream& out = msg();
    const std::string name = OutputGridName(*this, out, fileName);
    RefuseNullGrid(out, name, grid);
    CFile f = CreateFile(out, name, ascii);
    // Cells outside the row ranges are nodata in the file and in memory.
#pragma omp parallel for schedule(runtime)
    for (int r = 1; r <= nrows; ++r) {
        const RowRange range = GridRowRange(*this, r);
        for (int c = 1; c <= ncols; ++c)
            if (c < range.first || c > range.last) grid[r][c] = nodata_value;
    }
    if (ascii) {
        WriteAsciiRows(*this, f.get(), name, grid);
    } else {
        std::vector<float> scratch;
        WriteBinaryHeader(*this, f.get(), name, scratch);
        const std::size_t n = static_cast<std::size_t>(std::max(ncols, 0));
        std::vector<float> row(n + 1);
        for (int r = 1; r <= nrows; ++r) {
            const RowRange range = GridRowRange(*this, r);
            for (int c = 1; c <= ncols; ++c) row[c] = static_cast<float>(grid[r][c]);
            for (int c = range.first; c <= range.last; ++c)
                AddToStatistics(row[c], CellWeight(*this, r, c));
            if (WriteFloats(f.get(), row.data() + 1, n, scratch) != n) WriteError(name, 18);
        }
        WriteHeaderStatistics(*this, f.get(), name, scratch);
    }
    if (!f.Close()) {
        out << "error closing " << name << (ascii ? "\n" : "");
        RaiseError(27);
    }
}

void modelobject::Write3DGrid(const std::string& fileName, float*** layerData, int lastLayer) {
    InterruptGuard guard;
    std::ostream& out = msg();
    const std::string name = OutputGridName(*this, out, fileName);
    RefuseNullGrid(out, name, layerData);
    CFile f = CFile::Open(name, "wb");
    if (!f) {
        out << "error opening " << name;
        RaiseError(26);
    }
    std::vector<float> scratch;
    float header[kHeaderFloats];
    FillHeader(*this, header);
    header[11] = static_cast<float>(lastLayer);
    if (WriteFloats(f.get(), header, kHeaderFloats, scratch) != kHeaderFloats) WriteError(name, 18);
    const std::size_t layers = static_cast<std::size_t>(std::max(lastLayer + 1, 0));
    const std::size_t n = static_cast<std::size_t>(std::max(ncols, 0)) * layers;
    std::vector<float> row(n);
    for (int r = 1; r <= nrows; ++r) {
        for (int c = 1; c <= ncols; ++c)
            std::copy(layerData[r][c], layerData[r][c] + layers,
                      row.begin() + static_cast<std::ptrdiff_t>((c - 1) * layers));
        if (WriteFloats(f.get(), row.data(), n, scratch) != n) WriteError(name, 18);
    }
    if (!f.Close()) {
        out << "error closing " << name;
        RaiseError(27);
    }
}

void modelobject::ReadGrid(const std::string& fileName, float**& grid, int fillCode, bool allocate,
                           bool announce) {
    InterruptGuard guard;
    std::ostream& out = msg();
    std::string name = fileName;
    RefuseLongName(out, name, 21);
    PrefixDirectory(name, initialStateDirectory);
    RefuseLongName(out, name, 21);

    CFile f = CFile::Open(name, "rb");
    for (int left = kOpenRetries; !f; --left) {
        if (left == 0) {
            out << "still error opening " << name << " - no retry." << std::endl;
            RaiseError(21);
        }
        out << "error opening " << name << ". Will try again in 200ms... (retriesleft = " << left
            << ")" << std::endl;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        f = CFile::Open(name, "rb");
    }

    GridFileReader reader(f);
    const bool ascii = reader.Ascii();
    if (announce) out << "reading " << name << " for " << objectName << "...\n";

    float header[kHeaderFloats] = {};
    if (!reader.ReadHeader(header)) {
        out << "error reading " << name << (ascii ? " \n" : "\n");
        RaiseError(22);
    }
    const float fileNodata = header[5];
    const float rawX = header[2];
    const float rawY = header[3];
    header[2] = std::floor(header[2]);
    header[3] = std::floor(header[3]);
    bool cornerShifted = false;
    if (!GeometryMatches(*this, header, rawX, rawY, cornerShifted)) {
        out << name << " has not the specified grid measures (in " << objectName << ")!\n";
        GeometryLines(*this, out, name, header);
        if (cornerShifted)
            out << "the lower-left corner lies half a cell or more away from the model grid's\n";
        if (!f.Close()) {
            out << "error closing grid " << name << "\n";
            RaiseError(23);
        }
        RaiseError(24);
    }

    float** target = grid;
    // A matrix made here goes to the caller only when the whole read succeeds.
    auto release = [this](float** m) { free_matrix(m, 1, nrows, 1, ncols); };
    std::unique_ptr<float*, decltype(release)> fresh(nullptr, release);
    if (allocate) {
        fresh.reset(matrix(1, nrows, 1, ncols));
        target = fresh.get();
    } else if (target == nullptr) {
        out << "error reading grid " << name
            << " no memory allocated (pointer given to function is NULL)";
        RaiseError(22);
    }

    const std::size_t n = static_cast<std::size_t>(ncols);
    const std::size_t got = reader.ReadRows(target, nrows, ncols);
    if (got < n * static_cast<std::size_t>(nrows)) {
        out << "error reading grid " << name;
        if (ascii) out << " in ASCII-Format in row " << got / n + 1 << ", col " << got % n + 1;
        out << "\n";
        RaiseError(22);
    }
    if (!f.Close()) {
        out << "error closing grid " << name << "\n";
        RaiseError(23);
    }
    if (fillCode == 1) FillNodataHoles(*this, out, name, target, fileNodata, announce);
    if (allocate) grid = fresh.release();
}

int modelobject::Read3DGrid(const std::string& fileName, float***& layerData) {
    InterruptGuard guard;
    std::ostream& out = msg();
    std::string name = fileName;
    RefuseLongName(out, name, 21);
    PrefixDirectory(name, initialStateDirectory);
    RefuseLongName(out, name, 21);
    CFile f = CFile::Open(name, "rb");
    if (!f) {
        out << "error opening " << name;
        RaiseError(26);
    }
    out << "reading " << name << " for " << objectName << "...\n";
    float header[kHeaderFloats];
    if (ReadFloats(f.get(), header, kHeaderFloats) != kHeaderFloats) {
        out << "error reading from " << name;
        RaiseError(22);
    }
    const bool matches = FloorsEqual(header[0], ncols) && FloorsEqual(header[1], nrows) &&
                         header[2] == xllcorner && header[3] == yllcorner &&
                         header[4] == cellsize && header[5] == nodata_value;
    if (!matches) {
        out << name << " has not the specified grid measures (in " << objectName << ")"
            << "\n";
        GeometryLines(*this, out, name, header);
        if (!f.Close()) {
            out << "erro closing grid grid " << name << "\n";
            RaiseError(23);
        }
        RaiseError(24);
    }

    // The layer count must be sound and fit the file before anything is made.
    const std::size_t cells = static_cast<std::size_t>(nrows) * static_cast<std::size_t>(ncols);
    long fileSize = -1;
    if (std::fseek(f.get(), 0, SEEK_END) == 0) fileSize = std::ftell(f.get());
    const bool seekBack = std::fseek(f.get(), kHeaderBytes, SEEK_SET) == 0;
    const double top = std::floor(static_cast<double>(header[11]));
    bool fits = seekBack && fileSize >= kHeaderBytes && std::isfinite(top) && top >= 0 &&
                top < 2147483647.0;
    int lastLayer = fits ? static_cast<int>(top) : -1;
    if (fits) {
        const std::size_t payload = static_cast<std::size_t>(fileSize - kHeaderBytes);
        const std::size_t perLayer = cells * sizeof(float);
        fits = perLayer == 0 ? payload == 0
                             : payload % perLayer == 0 &&
                                   payload / perLayer == static_cast<std::size_t>(lastLayer) + 1;
    }
    if (!fits) {
        out << "error reading from " << name << ": highest layer index " << header[11]
            << " does not fit the file size\n";
        RaiseError(22);
    }

    const std::size_t layers = static_cast<std::size_t>(lastLayer) + 1;
    auto release = [this, lastLayer](float*** m) {
        free_matrix3d(m, 1, nrows, 1, ncols, lastLayer);
    };
    std::unique_ptr<float**, decltype(release)> fresh(matrix3d(1, nrows, 1, ncols, lastLayer),
                                                      release);
    float*** m = fresh.get();
    const std::size_t n = static_cast<std::size_t>(ncols) * layers;
    std::vector<float> row(n);
    for (int r = 1; r <= nrows; ++r) {
        const std::size_t got = ReadFloats(f.get(), row.data(), n);
        if (got != n) {
            out << "error reading grid " << name << "at row " << r << ", column "
                << got / layers + 1 << "\n";
            RaiseError(22);
        }
        for (int c = 1; c <= ncols; ++c)
            std::copy(row.begin() + static_cast<std::ptrdiff_t>((c - 1) * layers),
                      row.begin() + static_cast<std::ptrdiff_t>(c * layers), m[r][c]);
    }
    if (!f.Close()) {
        out << "error closing grid " << name;
        RaiseError(23);
    }
    layerData = fresh.release();
    return lastLayer;
}
