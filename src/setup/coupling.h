#pragma once
// Entries of "[ExternalCoupling]": the grids exchanged with an external
// model running beside this one, and the statistics written for it.
#include <cstddef>
#include <string>
#include <vector>

struct StatisticDescriptor;

// Longest file name, entity and write code of a coupling entry.
constexpr std::size_t kMaxCouplingText = 1200;
constexpr std::size_t kMaxCouplingWriteCode = 49;

// A grid the external model writes and this model reads into an internal grid.
struct ExternalReadGrid {
    std::string fileName;
    std::string entity;  // internal name of the target grid
    int fillCode = 0;    // as for ReadGrid
    int renameCode = 0;  // 1 rename after reading, 0 remove, other keep
    float** target = nullptr;
};

// A grid this model writes for the external model.
struct ExternalWriteGrid {
    std::string fileName;
    std::string entity;  // internal name of the source grid
    std::string writeCode;
    float** source = nullptr;
    // Rows 1..nrows, columns 1..ncols; only for "Mean", "Sum" and "SumTotal...".
    float** accumulator = nullptr;
};

// A statistics table whose latest values this model writes for the
// external model.
struct ExternalStatEntry {
    std::string fileName;
    std::string entity;  // contained in the description text of the table
    std::string writeCode;
    StatisticDescriptor* descriptor = nullptr;
    std::size_t valueCount = 0;  // zone positions written: 1..valueCount
    std::vector<double> sums;    // positions 1..valueCount, for "Sum" and "Mean"
};

// Write codes of the exchange.
bool IsSumTotalCode(const std::string& code);
bool HasCouplingAccumulator(const std::string& code);
