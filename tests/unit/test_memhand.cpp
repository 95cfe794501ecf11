/*
 * Checks how matrices are split into blocks of rows, zeroed and released, and how failures are
 * reported. The split that MatrixBlockRows returns is also what the matrix tests assume when they
 * compare neighbouring row pointers. Upper bounds are inclusive and index 0 is stored too, so
 * bounds 1..10 give 11 rows of 11 values. Errors print a message to the handler's stream and throw
 * an ErrorCode, so the tests read both.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "framework/errorcode.h"
#include "framework/memhand.h"

namespace {
struct Handler : memory_handling {
    std::ostringstream out;
    Handler() { messageStream = &out; }
};
}  // namespace

TEST(MatrixBlocks, ThousandByThousandSplitsAlikeForFloatsAndDoubles) {
    // The blocks add up to 1001 rows, since row 0 is counted: 523 + 261 + 130 + 65 + 22.
    std::vector<long> expected{523, 261, 130, 65, 22};
    EXPECT_EQ(MatrixBlockRows(1000, 1000, 4), expected);
    EXPECT_EQ(MatrixBlockRows(1000, 1000, 8), expected);
}

TEST(MatrixBlocks, TenByTenFloatsSplitIntoFiveFiveAndOneRows) {
    std::vector<long> expected{5, 5, 1};
    EXPECT_EQ(MatrixBlockRows(10, 10, 4), expected);
}

TEST(MatrixBlocks, TinyRowsFollowTheSameRule) {
    // 3 rows of 8 bytes: 24 bytes, 5 % of it is 1 byte; half of 64 (the
    // power of two holding 24 + 24) less 24 holds one row, twice, and the
    // last row is left for a last block because 16 < 8 + 24.
    std::vector<long> expected{1, 1, 1};
    EXPECT_EQ(MatrixBlockRows(2, 1, 4), expected);
}

TEST(Matrix, RowsAreZeroedContiguousWithinBlocksAndReleasable) {
    Handler h;
    float** m = h.matrix(1, 10, 1, 10);
    // rows 0..4 lie in the first block, 5..9 in the second, 10 alone
    for (int r = 0; r < 4; ++r) EXPECT_EQ(m[r + 1], m[r] + 11);
    // The step from row 4 to row 5 crosses a block boundary, where adjacency is not promised, so r
    // = 4 is left out.
    for (int r = 5; r < 9; ++r) EXPECT_EQ(m[r + 1], m[r] + 11);
    for (int r = 0; r <= 10; ++r)
        for (int c = 0; c <= 10; ++c) EXPECT_EQ(m[r][c], 0.0f);
    m[10][10] = 3.5f;
    h.free_matrix(m, 1, 10, 1, 10);

    double** d = h.dmatrix(1, 1000, 1, 1000);
    d[1000][1000] = 1.0;
    // The first block holds rows 0..522, so the last pair compared is 521 and 522.
    for (int r = 0; r < 522; ++r) ASSERT_EQ(d[r + 1], d[r] + 1001);
    EXPECT_EQ(d[1000][1000], 1.0);
    h.free_dmatrix(d, 1, 1000, 1, 1000);
}

TEST(Matrix, TooLongRowsRaiseOneBeforeAllocating) {
    Handler h;
    long columns = 2147480000L / 4;  // (columns + 1) * 4 + 24 exceeds the limit
    try {
        h.matrix(1, 1, 1, columns);
        FAIL() << "no error raised";
    } catch (const ErrorCode& e) {
        EXPECT_EQ(e.code, 1);
    }
    EXPECT_EQ(h.out.str(), "too long matrix rows\n");
    // The stream keeps earlier text, so it is emptied before the second message is compared whole.
    h.out.str("");
    try {
        h.dmatrix(1, 1, 1, 2147480000L / 8);
        FAIL() << "no error raised";
    } catch (const ErrorCode& e) {
        EXPECT_EQ(e.code, 1);
    }
    EXPECT_EQ(h.out.str(), "too long grid rows\n");
}

TEST(Matrix, ReleasingNullDoesNothing) {
    Handler h;
    h.free_matrix(nullptr, 1, 5, 1, 5);
    h.free_dmatrix(nullptr, 1, 5, 1, 5);
    h.free_matrix3d(nullptr, 1, 5, 1, 5, 3);
    EXPECT_TRUE(h.out.str().empty());
}

TEST(Matrix, ThreeDimensionalMatricesAreZeroedUpToTheirLastLayer) {
    Handler h;
    float*** m = h.matrix3d(1, 4, 1, 5, 2);
    m[4][5][2] = 7.0f;
    EXPECT_EQ(m[4][5][2], 7.0f);
    EXPECT_EQ(m[1][1][0], 0.0f);
    h.free_matrix3d(m, 1, 4, 1, 5, 2);
}

TEST(Log2Ceil, RoundsTheBinaryExponentUpAndNeverBelowZero) {
    Handler h;
    EXPECT_EQ(h.log2_ceil(0.5), 0);
    EXPECT_EQ(h.log2_ceil(1), 0);
    EXPECT_EQ(h.log2_ceil(2), 1);
    EXPECT_EQ(h.log2_ceil(3), 2);
    // 2^9 = 512 is too small and 2^10 = 1024 holds 1000, hence 10.
    EXPECT_EQ(h.log2_ceil(1000), 10);
}

TEST(MemoryError, PrintsNameAndRaisesCode) {
    Handler h;
    h.objectName = "";
    try {
        h.memory_error(5);
        FAIL();
    } catch (const ErrorCode& e) {
        EXPECT_EQ(e.code, 5);
    }
    EXPECT_EQ(h.out.str(), "Speicherbelegungsfehler in  (5\n");
}
