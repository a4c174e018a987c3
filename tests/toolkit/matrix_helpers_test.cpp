// Tests of the matrix product, the transpose and the Cholesky inverse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <random>
#include <string>

#include "numerics/memory/arrays.h"
#include "tests/support/exact_bits.h"
#include "tests/support/test_seed.h"
#include "toolkit/eigen.h"
#include "toolkit/matrix_helpers.h"

namespace {

// The tests here run 1-based matrices through the product, the transpose and the Cholesky inverse,
// then compare the results with hand-worked values or with identities that must hold up to
// rounding. Outputs with hand-worked values are mostly filled with a sentinel first, so a cell the
// routine skips shows up. The random inverse test relies on the product and the transpose to form
// its residuals, so a failure there can start in those routines too. The constant eps, the gap
// between 1.0 and the next double, sets the tolerances.
const double eps = std::numeric_limits<double>::epsilon();

// Writes the leading rows by cols corner, counting from 1. The matrix is passed by value, yet the
// caller sees the writes, because a dmat refers to storage it shares with its copies.
void fill(dmat m, int rows, int cols, double value)
{
    for (int i = 1; i <= rows; i++)
        for (int j = 1; j <= cols; j++) m[i][j] = value;
}


// Largest column sum of absolute values over the leading n by n block. For rows (1, -2) and (3, 4)
// the column sums are 4 and 6, so the result is 6.
double one_norm(dmat m, int n)
{
    double best = 0.0;
    for (int j = 1; j <= n; j++) {
        double col = 0.0;
        for (int i = 1; i <= n; i++) col += std::fabs(m[i][j]);
        best = std::max(best, col);
    }
    return best;
}

// The last three arguments are the rows of a, the columns of b and the shared inner dimension. The
// first cell is 1*7 + 2*9 + 3*11 = 58.
TEST(MatrixMultiply, TwoByThreeTimesThreeByTwo)
{
    dmat a = matrix(1, 2, 1, 3), b = matrix(1, 3, 1, 2), out = matrix(1, 2, 1, 2);
    const double av[2][3] = {{1, 2, 3}, {4, 5, 6}};
    const double bv[3][2] = {{7, 8}, {9, 10}, {11, 12}};
    const double expected[2][2] = {{58, 64}, {139, 154}};
    // The C arrays count from 0 and the matrices from 1, hence the shift by one in each subscript.
    for (int i = 1; i <= 2; i++)
        for (int k = 1; k <= 3; k++) a[i][k] = av[i - 1][k - 1];
    for (int k = 1; k <= 3; k++)
        for (int j = 1; j <= 2; j++) b[k][j] = bv[k - 1][j - 1];
    // No expected value is -1, and a product that added to the old contents instead of replacing
    // them would give 57 in the first cell.
    fill(out, 2, 2, -1.0);
    matrix_multiply(out, a, b, 2, 2, 3);
    for (int i = 1; i <= 2; i++)
        for (int j = 1; j <= 2; j++) EXPECT_EQ(out[i][j], expected[i - 1][j - 1]) << "out[" << i << "][" << j << "]";
    matrix_free(out, 1, 2, 1, 2);
    matrix_free(b, 1, 3, 1, 2);
    matrix_free(a, 1, 2, 1, 3);
}

// An upper bound one below the lower bound makes an empty range, so a has no columns and b has no
// rows. Each output cell is then an empty sum and must be set to 0, not left at 99.
TEST(MatrixMultiply, InnerDimensionZeroClearsTheOutput)
{
    dmat a = matrix(1, 2, 1, 0), b = matrix(1, 0, 1, 3), out = matrix(1, 2, 1, 3);
    fill(out, 2, 3, 99.0);
    matrix_multiply(out, a, b, 2, 3, 0);
    for (int i = 1; i <= 2; i++)
        for (int j = 1; j <= 3; j++) EXPECT_EQ(out[i][j], 0.0) << "out[" << i << "][" << j << "]";
    matrix_free(out, 1, 2, 1, 3);
    matrix_free(b, 1, 0, 1, 3);
    matrix_free(a, 1, 2, 1, 0);
}

// Unlike an inner dimension of zero, a zero row or column count leaves no output cell to set. Both
// calls use the same output, so the 99s have to survive each of them.
TEST(MatrixMultiply, ZeroRowsOrColumnsWriteNothing)
{
    dmat a = matrix(1, 2, 1, 2), b = matrix(1, 2, 1, 2), out = matrix(1, 2, 1, 2);
    fill(a, 2, 2, 1.0);
    fill(b, 2, 2, 1.0);
    fill(out, 2, 2, 99.0);
    matrix_multiply(out, a, b, 0, 2, 2);
    matrix_multiply(out, a, b, 2, 0, 2);
    for (int i = 1; i <= 2; i++)
        for (int j = 1; j <= 2; j++) EXPECT_EQ(out[i][j], 99.0) << "out[" << i << "][" << j << "] untouched";
    matrix_free(out, 1, 2, 1, 2);
    matrix_free(b, 1, 2, 1, 2);
    matrix_free(a, 1, 2, 1, 2);
}

// The sizes passed are those of the input, 2 by 3, while the output is allocated 3 by 2. Unequal
// sizes expose swapped dimensions, which a square matrix could hide.
TEST(MatrixTranspose, TwoByThreeBecomesThreeByTwo)
{
    dmat a = matrix(1, 2, 1, 3), out = matrix(1, 3, 1, 2);
    const double av[2][3] = {{1, 2, 3}, {4, 5, 6}};
    const double expected[3][2] = {{1, 4}, {2, 5}, {3, 6}};
    for (int i = 1; i <= 2; i++)
        for (int j = 1; j <= 3; j++) a[i][j] = av[i - 1][j - 1];
    matrix_transpose(out, a, 2, 3);
    for (int i = 1; i <= 3; i++)
        for (int j = 1; j <= 2; j++) EXPECT_EQ(out[i][j], expected[i - 1][j - 1]) << "out[" << i << "][" << j << "]";
    matrix_free(out, 1, 3, 1, 2);
    matrix_free(a, 1, 2, 1, 3);
}

// Hand-solved Cholesky inverses: the input's upper triangle, then the
// expected determinant, A^-1 and L^-1 (lower triangle of a on return).
struct cholesky_case {
    const char *name;
    int n;
    // The arrays have room for the largest case. A case with n = 2 uses the leading 2 by 2 block
    // and the test never looks at the rest.
    double a[3][3];
    double det;
    double inv[3][3];
    double l_inverse[3][3];
};

// For rows (4, 2) and (2, 3), L has rows (2, 0) and (1, sqrt 2). The determinant is the squared
// product of its diagonal, 4 * 2 = 8, and inverting L gives the last table.
TEST(CholeskyInverse, HandSolvedCases)
{
    const double r2 = std::sqrt(2.0);
    const cholesky_case cases[] = {
        {"diag(4, 9)", 2, {{4, 0}, {0, 9}}, 36.0, {{0.25, 0}, {0, 1.0 / 9.0}}, {{0.5, 0}, {0, 1.0 / 3.0}}},
        {"rows (4, 2), (2, 3): pivots 4 and 2",
         2,
         {{4, 2}, {2, 3}},
         8.0,
         {{3.0 / 8.0, -0.25}, {-0.25, 0.5}},
         {{0.5, 0}, {-1.0 / (2.0 * r2), 1.0 / r2}}},
        {"identity", 3, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1.0, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int n = c.n;
        // Each case needs its own copy of the input, because the call replaces a with L^-1.
        dmat a = matrix(1, n, 1, n), inv = matrix(1, n, 1, n);
        for (int i = 1; i <= n; i++)
            for (int j = 1; j <= n; j++) a[i][j] = c.a[i - 1][j - 1];
        fill(inv, n, n, -99.0);
        double det = cholesky_inverse(a, inv, n);
        EXPECT_DOUBLE_EQ(det, c.det) << "determinant";
        for (int i = 1; i <= n; i++) {
            for (int j = 1; j <= n; j++) {
                EXPECT_NEAR(inv[i][j], c.inv[i - 1][j - 1], 2 * eps) << "inv[" << i << "][" << j << "]";
                // The input's upper triangle must not linger in a: cells above the diagonal are
                // compared exactly with 0, the others with L^-1 within rounding.
                if (j > i) {
                    EXPECT_EQ(a[i][j], 0.0) << "a[" << i << "][" << j << "] above the diagonal cleared";
                } else {
                    EXPECT_NEAR(a[i][j], c.l_inverse[i - 1][j - 1], 2 * eps) << "L^-1 at a[" << i << "][" << j << "]";
                }
            }
        }
        matrix_free(inv, 1, n, 1, n);
        matrix_free(a, 1, n, 1, n);
    }
}

// Random inputs have no hand-worked answer, so the results are checked through identities: A^-1 A
// = I, L^-1 A L^-T = I, and the determinant as the product of the eigenvalues.
TEST(CholeskyInverse, RandomPositiveDefiniteMatrices)
{
    seeded_rng seeded;
    std::mt19937_64 &gen = seeded.engine;
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int n : {1, 2, 5, 12, 30}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        // A = B B^T + I: positive definite, determinant far from 0 and from overflow.
        dmat B = matrix(1, n, 1, n), A = matrix(1, n, 1, n);
        for (int i = 1; i <= n; i++)
            for (int j = 1; j <= n; j++) B[i][j] = u(gen);
        for (int i = 1; i <= n; i++)
            for (int j = 1; j <= n; j++) {
                double s = i == j ? 1.0 : 0.0;
                for (int k = 1; k <= n; k++) s += B[i][k] * B[j][k];
                A[i][j] = s;
            }
        dmat a = matrix(1, n, 1, n), inv = matrix(1, n, 1, n), product = matrix(1, n, 1, n);
        // The routine overwrites its input, so it works on a copy and A stays intact for the
        // residuals below.
        for (int i = 1; i <= n; i++)
            for (int j = 1; j <= n; j++) a[i][j] = A[i][j];
        double det = cholesky_inverse(a, inv, n);

        // ||A^-1 A - I|| / (n ||A|| ||A^-1|| eps)
        matrix_multiply(product, inv, A, n, n, n);
        for (int i = 1; i <= n; i++) product[i][i] -= 1.0;
        // Rounding error in an inverse grows with the size and with ||A|| ||A^-1||. Dividing by
        // this scale lets a single limit of 50 serve for every n.
        double scale = n * one_norm(A, n) * one_norm(inv, n) * eps;
        EXPECT_LT(one_norm(product, n) / scale, 50.0) << "inverse residual";

        // L^-1 A L^-T = I, L^-1 being what a holds on return.
        dmat la = matrix(1, n, 1, n), lt = matrix(1, n, 1, n);
        // A full matrix product is correct here only because the routine has cleared a above the
        // diagonal; leftovers there would enter the sums.
        matrix_multiply(la, a, A, n, n, n);
        matrix_transpose(lt, a, n, n);
        matrix_multiply(product, la, lt, n, n, n);
        for (int i = 1; i <= n; i++) product[i][i] -= 1.0;
        EXPECT_LT(one_norm(product, n) / scale, 50.0) << "L^-1 A L^-T residual";

        for (int i = 1; i <= n; i++)
            for (int j = 1; j <= n; j++) {
                if (j > i) {
                    EXPECT_EQ(a[i][j], 0.0) << "a[" << i << "][" << j << "] above the diagonal cleared";
                }
                // The two halves must agree bit for bit, not just within a tolerance, so callers
                // may read either triangle.
                EXPECT_TRUE(same_bits(inv[i][j], inv[j][i])) << "inv exactly symmetric at " << i << "," << j;
            }

        // det A against the product of the eigenvalues.
        dmat v = matrix(1, n, 1, n);
        dvec d = dvector(1, n);
        for (int i = 1; i <= n; i++)
            for (int j = 1; j <= n; j++) v[i][j] = A[i][j];
        tqli(v, d, n);
        double eigen_product = 1.0;
        for (int i = 1; i <= n; i++) eigen_product *= d[i];
        // The determinant can grow large with n, so the ratio is tested, which makes the tolerance
        // relative.
        EXPECT_NEAR(det / eigen_product, 1.0, 1e-10) << "det " << det << " vs eigenvalue product " << eigen_product;

        dvector_free(d, 1, n);
        matrix_free(v, 1, n, 1, n);
        matrix_free(lt, 1, n, 1, n);
        matrix_free(la, 1, n, 1, n);
        matrix_free(product, 1, n, 1, n);
        matrix_free(inv, 1, n, 1, n);
        matrix_free(a, 1, n, 1, n);
        matrix_free(A, 1, n, 1, n);
        matrix_free(B, 1, n, 1, n);
    }
}

// Two inputs share an upper triangle, one mirrored properly and one with junk below the diagonal.
// Reading any junk value in the arithmetic would be expected to disturb the bits of some result.
TEST(CholeskyInverse, ValuesBelowTheDiagonalAreNotRead)
{
    const int n = 4;
    const double upper[n][n] = {{5, 1, -1, 0.5}, {0, 4, 0.25, 1}, {0, 0, 6, -2}, {0, 0, 0, 3}};
    dmat clean = matrix(1, n, 1, n), dirty = matrix(1, n, 1, n);
    dmat inv1 = matrix(1, n, 1, n), inv2 = matrix(1, n, 1, n);
    const double poison[] = {std::nan(""), 1e300, -std::numeric_limits<double>::infinity()};
    for (int i = 1; i <= n; i++)
        for (int j = 1; j <= n; j++) {
            clean[i][j] = j >= i ? upper[i - 1][j - 1] : upper[j - 1][i - 1];
            // The index (i + j) % 3 spreads the three values around: cell (2, 1) gets NaN, (3, 1)
            // gets 1e300 and (3, 2) gets minus infinity.
            dirty[i][j] = j >= i ? upper[i - 1][j - 1] : poison[(i + j) % 3];
        }
    double det1 = cholesky_inverse(clean, inv1, n);
    double det2 = cholesky_inverse(dirty, inv2, n);
    EXPECT_TRUE(same_bits(det1, det2)) << "determinant";
    for (int i = 1; i <= n; i++)
        for (int j = 1; j <= n; j++) {
            EXPECT_TRUE(same_bits(inv1[i][j], inv2[i][j])) << "inv[" << i << "][" << j << "]";
            // This also shows that the junk is gone afterwards, since L^-1 has to overwrite each
            // cell below the diagonal.
            EXPECT_TRUE(same_bits(clean[i][j], dirty[i][j])) << "a[" << i << "][" << j << "]";
        }
    matrix_free(inv2, 1, n, 1, n);
    matrix_free(inv1, 1, n, 1, n);
    matrix_free(dirty, 1, n, 1, n);
    matrix_free(clean, 1, n, 1, n);
}

TEST(CholeskyInverse, ZeroPivotIsNotReportedAndPoisonsTheResults)
{
    // rows (0, 1), (1, 1): the first pivot is 0, so L[2][1] = 1/0 and the
    // second pivot 1 - inf * inf.
    dmat a = matrix(1, 2, 1, 2), inv = matrix(1, 2, 1, 2);
    a[1][1] = 0.0;
    a[1][2] = a[2][1] = 1.0;
    a[2][2] = 1.0;
    // The matrix is invertible, with determinant 0*1 - 1*1 = -1, but not positive definite. The
    // call still returns normally, so a caller learns of the trouble only by examining the
    // results.
    double det = cholesky_inverse(a, inv, 2);
    EXPECT_TRUE(std::isnan(det)) << "determinant " << det;
    EXPECT_FALSE(std::isfinite(inv[2][2])) << "inv[2][2] " << inv[2][2];
    matrix_free(inv, 1, 2, 1, 2);
    matrix_free(a, 1, 2, 1, 2);
}

} // namespace
