#pragma once
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

// Number of rows in each block of a matrix of rows 0..lastRow and columns
// 0..lastColumn with elements of elementSize bytes. Allocation and release
// follow the same split. Raises nothing; the caller checks the row length.
std::vector<long> MatrixBlockRows(long lastRow, long lastColumn, std::size_t elementSize);

// Root of every model class: ready flag, message stream, object name and
// the allocation family of the grids.
class memory_handling {
public:
    static constexpr std::size_t kMaxObjectName = 100;

    virtual ~memory_handling() = default;

    virtual float*** matrix3d(long firstRow, long lastRow, long firstColumn, long lastColumn,
                              long lastLayer);
    virtual void free_matrix3d(float*** m, long firstRow, long lastRow, long firstColumn,
                               long lastColumn, long lastLayer);
    virtual double** dmatrix(long firstRow, long lastRow, long firstColumn, long lastColumn);
    virtual void free_dmatrix(double** m, long firstRow, long lastRow, long firstColumn,
                              long lastColumn);
    virtual float** matrix(long firstRow, long lastRow, long firstColumn, long lastColumn);
    virtual void free_matrix(float** m, long firstRow, long lastRow, long firstColumn,
                             long lastColumn);
    virtual char* alloc_buffer(std::size_t size, int code);
    [[noreturn]] virtual void memory_error(int code);
    virtual double log2_ceil(double x);

    // Sets the object name; longer names than kMaxObjectName are refused
    // with code 17.
    void SetObjectName(const std::string& name);

    int ready = 0;
    std::ostream* messageStream = nullptr;
    std::string objectName;

protected:
    std::ostream& msg() const;
};
