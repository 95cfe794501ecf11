#pragma once
// Helpers of the grid files and of the output grids by write code. The file
// operations themselves are members of modelobject.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "framework/modelobject.h"
#include "framework/records.h"

// Floats in the header of a binary grid file: ncols, nrows, xllcorner,
// yllcorner, cellsize, nodata_value, six statistics fields (the last one the
// highest layer index of a multi-layer grid).
constexpr std::size_t kGridHeaderFloats = 12;

class GridFileWords;

// The header and the cells of a grid file in either form: ASCII when the
// file begins with "ncol" (six lines of a keyword and its value, then the
// cells), binary otherwise (the twelve header floats, then the cells, all
// little-endian). Every reader of grid files takes them through it and
// reports its own failures.
class GridFileReader {
public:
    // Finds the form from the first bytes and goes back to the start. The
    // stream stays the caller's.
    explicit GridFileReader(std::FILE* file);
    ~GridFileReader();
    GridFileReader(const GridFileReader&) = delete;
    GridFileReader& operator=(const GridFileReader&) = delete;

    bool Ascii() const { return ascii_; }
    // The header; an ASCII file gives the six values and 0 for the others.
    // False when the file ends first or an ASCII value is no number.
    bool ReadHeader(float (&header)[kGridHeaderFloats]);
    // The next n cells into cells[0..n-1], row after row; the number read,
    // less than n when the file ends first or an ASCII value is no number.
    std::size_t ReadCells(float* cells, std::size_t n);
    // The cells of rows 1..nrows into grid[r][1..ncols], row after row (an
    // ASCII file is parsed by several threads); the number read, less than
    // nrows * ncols when the file ends first or an ASCII value is no number.
    std::size_t ReadRows(float** grid, int nrows, int ncols);

private:
    std::FILE* file_;
    bool ascii_ = false;
    std::unique_ptr<GridFileWords> words_;  // ASCII only
};

// A header coordinate or cell size as "%g" prints it, unless that text
// would read back as another float: then the shortest text that does.
std::string FormatHeaderNumber(float value);

// The nodata search for the hole at (row, col): rings 1 to 10, each a
// triangle with its tip above the hole, rows top to bottom and columns left
// to right. Stores the first value that differs from `nodata`; false when
// none lies within ring 10.
bool FindFillValue(float** grid, int nrows, int ncols, float nodata, int row, int col,
                   float& value);

// Length of a month for the write codes: February by the Gregorian rule of
// the year, every other month from `monthDays`; 0 for no month.
int WriteCodeMonthLength(int64_t month, int64_t year, const int monthDays[13]);

// The directory part of an output file name (up to and including its last
// '/') followed by its stem (the rest up to its first '.') and `suffix`.
std::string DerivedFileName(const std::string& fileName, const std::string& suffix);
