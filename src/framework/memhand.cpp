/*
 * Allocates and frees zero-filled float and double grids as row-pointer tables over larger blocks.
 * MatrixBlockRows computes the split from the dimensions alone; allocation and release both call
 * it, so no block list is stored and a matrix must be freed with the dimensions it was made with.
 * The class methods wrap the two templates, and failures print to the message stream and go to
 * RaiseError.
 */
#include "framework/memhand.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

#include "framework/errorcode.h"

namespace {

constexpr double kMaxBlockBytes = 2147480000.0;
constexpr double kBlockOverhead = 24.0;

// Halves x until it is at most 1 and counts the halvings: 4024 gives 12, 1024 gives exactly 10,
// and values up to 1 give 0.
double Log2Ceil(double x) {
    double k = 0;
    while (x > 1.0) {
        x /= 2.0;
        k += 1.0;
    }
    return k;
}

// Computed in double, so the byte product cannot overflow an integer. The limit itself still fits:
// 536869994 floats plus the 24 overhead bytes make exactly 2147480000.
bool RowTooLong(long lastColumn, std::size_t elementSize) {
    double rowBytes = static_cast<double>(lastColumn + 1) * static_cast<double>(elementSize);
    return rowBytes + kBlockOverhead > kMaxBlockBytes;
}

template <typename T>
T** AllocateMatrix(std::ostream& out, long lastRow, long lastColumn, const char* tooLong) {
    if (lastColumn >= 0 && RowTooLong(lastColumn, sizeof(T))) {
        out << tooLong;
        RaiseError(1);
    }
    if (lastRow < 0 || lastColumn < 0) {
        out << "memory allocation error 1 in matrix()\n";
        RaiseError(1);
    }
    const long columns = lastColumn + 1;
    T** rows = static_cast<T**>(std::calloc(static_cast<std::size_t>(lastRow + 1), sizeof(T*)));
    if (rows == nullptr) {
        out << "memory allocation error 1 in matrix()\n";
        RaiseError(1);
    }
    long k = 0;
    for (long n : MatrixBlockRows(lastRow, lastColumn, sizeof(T))) {
        T* block = static_cast<T*>(
            std::calloc(static_cast<std::size_t>(n) * static_cast<std::size_t>(columns), sizeof(T)));
        if (block == nullptr) {
            out << "memory allocation error 2 in matrix()\n";
            RaiseError(1);
        }
        // The first row of a block points at the block itself, which is why ReleaseMatrix can free
        // m[k] at the block starts and nothing in between.
        for (long r = 0; r < n; ++r) rows[k + r] = block + r * columns;
        k += n;
    }
    return rows;
}

template <typename T>
void ReleaseMatrix(std::ostream& out, T** m, long lastRow, long lastColumn) {
    if (m == nullptr) return;
    if (RowTooLong(lastColumn, sizeof(T))) {
        out << "too long matrix rows\n";
        RaiseError(1);
    }
    long k = 0;
    for (long n : MatrixBlockRows(lastRow, lastColumn, sizeof(T))) {
        std::free(m[k]);
        k += n;
    }
    std::free(m);
}

}  // namespace

// Rounds before the last fill half of the power of two that covers the rest, less 24 bytes. 100
// rows of 10 floats (40 bytes a row) give 50, 25, 12, 12 and then 1, as the remaining 40 bytes are
// within 5% of 4000.
std::vector<long> MatrixBlockRows(long lastRow, long lastColumn, std::size_t elementSize) {
    std::vector<long> blocks;
    const double e = static_cast<double>(elementSize);
    const double R = static_cast<double>(lastRow + 1);
    const double C = static_cast<double>(lastColumn + 1);
    const double B = C * e;
    const double T = R * C * e;
    const double small = static_cast<double>(static_cast<long long>(0.05 * T));
    double remaining = T;
    long k = 0;
    while (true) {
        double p = Log2Ceil(remaining + kBlockOverhead);
        double full = std::ldexp(1.0, static_cast<int>(p));
        double half = std::ldexp(1.0, static_cast<int>(p) - 1);
        // The rest goes into one last block when it is small, or when half the power of two could
        // not hold one row. Otherwise n is at least 1, given a row length that passed RowTooLong,
        // so the loop advances.
        if ((remaining <= small && full < kMaxBlockBytes) || half < B + kBlockOverhead) {
            blocks.push_back(lastRow + 1 - k);
            break;
        }
        double S = half - kBlockOverhead;
        if (S > kMaxBlockBytes) S = kMaxBlockBytes;
        long n = static_cast<long>(S / B);
        if (n > lastRow + 1 - k) n = lastRow + 1 - k;
        blocks.push_back(n);
        remaining = (R - static_cast<double>(n) - static_cast<double>(k)) * e * C;
        if (remaining <= 0) break;
        k += n;
    }
    return blocks;
}

std::ostream& memory_handling::msg() const { return messageStream ? *messageStream : std::cout; }

void memory_handling::SetObjectName(const std::string& name) {
    if (name.size() > kMaxObjectName) {
        msg() << "object name longer than " << kMaxObjectName << " characters: " << name << "\n";
        RaiseError(17);
    }
    objectName = name;
}

// Indexed as m[row][column][layer]; the first-row and first-column arguments are ignored and
// counting starts at 0. Rows come from the virtual matrix(), so an override there takes effect
// here too.
float*** memory_handling::matrix3d(long, long lastRow, long, long lastColumn, long lastLayer) {
    float*** m = static_cast<float***>(
        std::calloc(static_cast<std::size_t>(lastRow < 0 ? 0 : lastRow + 1), sizeof(float**)));
    if (m == nullptr) {
        msg() << "memory allocation error (1) in 3_d_matrix()\n";
        RaiseError(1);
    }
    for (long i = 0; i <= lastRow; ++i) m[i] = matrix(0, lastColumn, 0, lastLayer);
    return m;
}

void memory_handling::free_matrix3d(float*** m, long, long lastRow, long, long lastColumn,
                                    long lastLayer) {
    if (m == nullptr) return;
    for (long i = 0; i <= lastRow; ++i) free_matrix(m[i], 0, lastColumn, 0, lastLayer);
    std::free(m);
}

double** memory_handling::dmatrix(long, long lastRow, long, long lastColumn) {
    return AllocateMatrix<double>(msg(), lastRow, lastColumn, "too long grid rows\n");
}

void memory_handling::free_dmatrix(double** m, long, long lastRow, long, long lastColumn) {
    ReleaseMatrix<double>(msg(), m, lastRow, lastColumn);
}

float** memory_handling::matrix(long, long lastRow, long, long lastColumn) {
    return AllocateMatrix<float>(msg(), lastRow, lastColumn, "too long matrix rows\n");
}

void memory_handling::free_matrix(float** m, long, long lastRow, long, long lastColumn) {
    ReleaseMatrix<float>(msg(), m, lastRow, lastColumn);
}

char* memory_handling::alloc_buffer(std::size_t size, int code) {
    // A zero size still asks for one byte, so null can only mean failure.
    char* b = static_cast<char*>(std::calloc(size == 0 ? 1 : size, 1));
    if (b == nullptr) memory_error(code);
    return b;
}

void memory_handling::memory_error(int code) {
    msg() << "Speicherbelegungsfehler in " << objectName << " (" << code << "\n";
    RaiseError(code);
}

double memory_handling::log2_ceil(double x) { return Log2Ceil(x); }
