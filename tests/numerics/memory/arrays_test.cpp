/*
 * Checks the array allocators by the bounds and element addresses they hand back and by the way
 * they fail. The layout tests allocate, write through the caller's subscripts, compare with the
 * raw storage, and free with the bounds they allocated with. One table of bad requests,
 * failure_cases, drives two tests: the first expects each request to end a process with a printed
 * error, the second calls it under an allocation ledger and catches the exception. The last test
 * depends on the build and is skipped where subscripts are not checked.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "numerics/memory/allocation_ledger.h"
#include "numerics/memory/arrays.h"
#include "tests/support/fatal_as_program.h"

TEST(Arrays, VectorBoundsAreTheCallers)
{
    // Subscript i lies at offset i - first, so with first = 0 the last element is data()[5],
    // holding 5 * 1.5 = 7.5.
    dvec v = dvector(0, 5);
    for (int i = 0; i <= 5; i++) v[i] = i * 1.5;
    EXPECT_EQ(v.data()[0], 0.0) << "subscript 0 is the first element";
    EXPECT_EQ(v.data()[5], 7.5) << "subscript 5 is the sixth element";
    dvector_free(v, 0, 5);

    // Bounds may be negative: -3 is offset 0 and -1 is offset 2 of three elements.
    ivec w = intvector(-3, -1);
    w[-3] = 7;
    w[-1] = 9;
    EXPECT_EQ(w.data()[0], 7);
    EXPECT_EQ(w.data()[2], 9);
    intvector_free(w, -3, -1);

    // Empty means last = first - 1. One step lower, as in (1, -1), is a reversed range and fails;
    // see failure_cases.
    dvec empty = dvector(1, 0);
    EXPECT_TRUE(static_cast<bool>(empty)) << "an empty range is a valid allocation";
    dvector_free(empty, 1, 0);
    cvec c = cvector(1, 0);
    cvector_free(c, 1, 0);
}

TEST(Arrays, MatrixRowServesAsVectorOverTheColumns)
{
    dmat m = matrix(1, 3, 1, 4);
    // Each value tells its own row and column, row 2 column 3 being 23, so an element reached
    // through the wrong subscript shows.
    for (int i = 1; i <= 3; i++)
        for (int j = 1; j <= 4; j++) m[i][j] = 10 * i + j;
    // The row is a view that carries the column bounds 1..4 with it. It has no storage of its own,
    // so only the matrix is freed.
    dvec row = m[2];
    EXPECT_EQ(row.first(), 1);
    EXPECT_EQ(row.last(), 4);
    for (int j = 1; j <= 4; j++) EXPECT_EQ(row[j], 20 + j) << "column " << j;
    row[3] = -1;
    EXPECT_EQ(m[2][3], -1) << "writes through the row reach the matrix";
    matrix_free(m, 1, 3, 1, 4);

    // Zero-based rows and columns work the same way.
    imat z = intmatrix(0, 1, 0, 2);
    z[0][0] = 1;
    z[1][2] = 6;
    EXPECT_EQ(z[1].data()[2], 6);
    intmatrix_free(z, 0, 1, 0, 2);
    cmat names = charmatrix(1, 2, 1, 30);
    names[2][1] = 'x';
    charmatrix_free(names, 1, 2, 1, 30);
    // No rows is valid even when the column range is not empty.
    dmat no_rows = matrix(1, 0, 1, 5);
    matrix_free(no_rows, 1, 0, 1, 5);
}

// Long rows start on a cache line, whether each has a block of its own or
// all share one. In one block the rows follow each other at the row's
// length (rounded up to a cache line when long), and writes to one row
// reach no other.
TEST(Arrays, LongRowsStartOnACacheLineAndOneBlockHoldsItsRowsInOrder)
{
    dmat m = matrix(1, 3, 1, 1000);
    for (int i = 1; i <= 3; i++) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(m[i].data()) % 64, 0u) << "row " << i;
    matrix_free(m, 1, 3, 1, 1000);

    struct shape {
        int first_row, last_row, first_col, last_col;
        // Expected distance between the starts of neighbouring rows, counted in doubles.
        std::ptrdiff_t stride;
    };
    // The shapes sit around the length where rounding begins. 512 doubles are 4096 bytes and
    // already fill whole 64-byte lines, so the stride stays 512; 513 doubles are rounded up to
    // 520, which is 65 lines of 8. The short row of 37 keeps its length. The last two shapes have
    // no rows and no columns.
    for (const shape &c : {shape{1, 5, 1, 37, 37}, shape{0, 2, 0, 511, 512}, shape{1, 4, 1, 513, 520},
                           shape{-1, 1, 1, 1, 1}, shape{1, 0, 1, 9, 9}, shape{1, 3, 1, 0, 0}}) {
        const std::string what = "rows " + std::to_string(c.first_row) + ".." + std::to_string(c.last_row) +
                                 ", columns " + std::to_string(c.first_col) + ".." + std::to_string(c.last_col);
        dmat b = matrix_in_one_block(c.first_row, c.last_row, c.first_col, c.last_col);
        // With rows 1..0 the body never runs, so b[first_row], which would not exist, is not
        // touched. With columns 1..0 the stride is 0 and the rows all start at the same address.
        for (int i = c.first_row; i <= c.last_row; i++) {
            EXPECT_EQ(b[i].first(), c.first_col) << what;
            EXPECT_EQ(b[i].last(), c.last_col) << what;
            EXPECT_EQ(b[i].data() - b[c.first_row].data(), (i - c.first_row) * c.stride) << what << ", row " << i;
            if (c.stride * sizeof(double) >= 4096) {
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b[i].data()) % 64, 0u) << what << ", row " << i;
            }
            for (int j = c.first_col; j <= c.last_col; j++) b[i][j] = 1000.0 * i + j;
        }
        // Read back only after every row is written: if two rows overlapped, the later one would
        // have overwritten values of the earlier.
        for (int i = c.first_row; i <= c.last_row; i++)
            for (int j = c.first_col; j <= c.last_col; j++) ASSERT_EQ(b[i][j], 1000.0 * i + j) << what;
        matrix_in_one_block_free(b, c.first_row, c.last_row, c.first_col, c.last_col);
    }
}

TEST(Arrays, RaggedRowsTakeTheirLengthsFromSubscriptOne)
{
    ivec lengths = intvector(1, 3);
    lengths[1] = 5;
    lengths[2] = 2;
    lengths[3] = 1;
    // The lengths are read from subscript 1 whatever the first row is: row first + k takes
    // lengths[k + 1], so with first = 2, row 2 has 5 elements and row 4 has 1.
    for (int first : {1, 2}) {
        imat r = raggedmatrix(first, first + 2, lengths);
        for (int k = 0; k < 3; k++) {
            ivec row = r[first + k];
            EXPECT_EQ(row.first(), 1) << "first row " << first << ", row " << first + k;
            EXPECT_EQ(row.last(), lengths[k + 1]) << "first row " << first << ", row " << first + k;
            for (int j = 1; j <= row.last(); j++) row[j] = j;
        }
        raggedmatrix_free(r, first, first + 2);
    }
    // A length of 0 gives an empty row 1..0, whereas a negative length is a failure.
    lengths[2] = 0;
    imat with_empty_row = raggedmatrix(1, 3, lengths);
    EXPECT_EQ(with_empty_row[2].last(), 0);
    raggedmatrix_free(with_empty_row, 1, 3);
    intvector_free(lengths, 1, 3);
}

TEST(Arrays, TensorElementsAreContiguousDepthFastest)
{
    // 2 by 3 by 4 elements: a step in i moves 12, in j 4, in k 1. Element [2][3][4] is therefore
    // at 12 + 8 + 3 = 23, the last of 24.
    dtensor t = d3tensor(1, 2, 1, 3, 1, 4);
    const double *base = &t[1][1][1];
    for (int i = 1; i <= 2; i++)
        for (int j = 1; j <= 3; j++)
            for (int k = 1; k <= 4; k++)
                EXPECT_EQ(&t[i][j][k] - base, (i - 1) * 12 + (j - 1) * 4 + (k - 1)) << i << "," << j << "," << k;
    // The first element of a row or layer directly follows the last of the one before.
    EXPECT_EQ(&t[1][2][1], &t[1][1][4] + 1);
    EXPECT_EQ(&t[2][1][1], &t[1][3][4] + 1);
    d3tensor_free(t, 1, 2, 1, 3, 1, 4);

    itensor zero_based = inttensor(0, 1, 0, 1, 0, 1);
    zero_based[1][1][1] = 3;
    EXPECT_EQ(&zero_based[1][1][1] - &zero_based[0][0][0], 7);
    inttensor_free(zero_based, 0, 1, 0, 1, 0, 1);
    ctensor c = chartensor(1, 1, 1, 1, 1, 1);
    chartensor_free(c, 1, 1, 1, 1, 1, 1);
}

// Each failure prints the three-line fatal error with the message of the
// allocation that failed and ends the process with status 1.
struct failure_case {
    const char *what;
    // A plain function pointer, so the lambdas in the table can capture nothing and must build
    // their own arguments.
    void (*allocate)();
    const char *message;
};

// The reversed ranges all end at least two below their start, because one below is merely empty.
// The number in a message tells which allocation failed, and an int vector reports under the name
// of dvector().
const failure_case failure_cases[] = {
    {"int vector, reversed range", [] { intvector(1, -1); }, "allocation failure in dvector()"},
    {"double vector, reversed range", [] { dvector(5, 2); }, "allocation failure in dvector()"},
    {"char vector, reversed range", [] { cvector(0, -2); }, "allocation failure in cvector()"},
    {"matrix, reversed rows", [] { matrix(1, -1, 1, 2); }, "allocation failure 1 in matrix()"},
    {"matrix, reversed columns", [] { matrix(1, 2, 3, 1); }, "allocation failure 2 in matrix()"},
    {"one-block matrix, reversed rows", [] { matrix_in_one_block(1, -1, 1, 2); }, "allocation failure 1 in matrix()"},
    {"one-block matrix, reversed columns", [] { matrix_in_one_block(1, 2, 3, 1); }, "allocation failure 2 in matrix()"},
    {"one-block matrix whose element count overflows", [] { matrix_in_one_block(1, 1 << 30, 1, 1 << 30); },
     "allocation failure 2 in matrix()"},
    {"char matrix, reversed columns", [] { charmatrix(1, 2, 1, -1); }, "allocation failure 2 in matrix()"},
    {"ragged row of negative length",
     [] {
         ivec lengths = intvector(1, 1);
         lengths[1] = -2;
         raggedmatrix(1, 1, lengths);
     },
     "allocation failure 2 in matrix()"},
    {"int tensor whose element count overflows", [] { inttensor(1, 1 << 10, 1, 1 << 10, 1, 1 << 30); },
     "allocation failure 3 in d3tensor()"},
    {"double tensor, reversed rows", [] { d3tensor(2, 0, 1, 1, 1, 1); }, "allocation failure in 1 in d3tensor()"},
};

TEST(ArraysDeathTest, FailedAllocationEndsWithTheThreeLineError)
{
    // In this style the child runs the test binary afresh instead of going on from a bare fork,
    // which matters when the process may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const failure_case &c : failure_cases) {
        // The anchors make the pattern cover the whole error output, so an extra line before or
        // after the three fails the test.
        std::string expected = std::string("^Kelvane run-time error\\.\\.\\.\n") + c.message +
                               "\n\\.\\.\\.now exiting to system\\.\\.\\.\n$";
        // The parentheses of the messages are regex syntax; escape them.
        std::string pattern;
        // Only the message contains parentheses, so "dvector()" becomes "dvector\(\)" and the
        // fixed text stays as it is.
        for (char ch : expected) {
            if (ch == '(' || ch == ')') pattern += '\\';
            pattern += ch;
        }
        EXPECT_EXIT(as_program(c.allocate), ::testing::ExitedWithCode(1), pattern) << c.what;
    }
}

TEST(Arrays, FailedAllocationIsAnAllocationFailureTheCallerCanCatch)
{
    for (const failure_case &c : failure_cases) {
        // The ledger gives back what a matrix allocated before its failing row.
        allocation_ledger ledger;
        // Declared after the ledger, so the scope ends before the ledger is destroyed, also when
        // an exception leaves the block.
        ledger_scope scope(ledger);
        try {
            c.allocate();
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const allocation_failure &e) {
            // Compared as plain text, so the table has to hold the messages unescaped.
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
    }
}

// Only the Debug build checks every subscript (GENESEL_BOUNDS_CHECK); the
// others compile the check away.
TEST(ArraysDeathTest, CheckedBuildStopsAtAnOutOfRangeSubscript)
{
#ifndef GENESEL_BOUNDS_CHECK
    GTEST_SKIP() << "subscripts are checked in the Debug build only";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            dvec v = dvector(1, 3);
            v[4] = 1.0;
        },
        "subscript 4 outside the bounds 1\\.\\.3");
    // Column 1 is within bounds, so the message about subscript 0 can only come from the row.
    EXPECT_DEATH(
        {
            dmat m = matrix(1, 2, 1, 2);
            m[0][1] = 1.0;
        },
        "subscript 0 outside the bounds 1\\.\\.2");
#endif
}
