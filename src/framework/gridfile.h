#pragma once
// Helpers of the grid files and of the output grids by write code. The file
// operations themselves are members of modelobject.
#include <cstdint>
#include <string>

#include "framework/modelobject.h"
#include "framework/records.h"

// The row range of a row, clamped to the columns of the grid; a whole row
// when the object has no row ranges.
RowRange GridRowRange(const modelobject& object, int row);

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
