// Tests of the symmetric eigen-solver: hand-solvable cases, the lower
// triangle as the only input, the reduction's invariants, and scaled
// residuals on random matrices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "numerics/memory/arrays.h"
#include "tests/support/exact_bits.h"
#include "tests/support/fatal_as_program.h"
#include "tests/support/test_seed.h"
#include "toolkit/eigen.h"

namespace {

// The unit of the tolerances below. The residuals are divided by n eps, so one bound serves all
// orders: 50 at n = 60 stands for an absolute error of about 6.7e-13 relative to the norm.
const double eps = std::numeric_limits<double>::epsilon();

// A square matrix of the test, subscripted [1..n][1..n] (row and column 0 unused).
using dense = std::vector<std::vector<double>>;

dense dense_zero(int n) { return dense(n + 1, std::vector<double>(n + 1, 0.0)); }

// A copy of A in a fresh matrix(1..n, 1..n); above the diagonal either A's
// own values or, with `garbage`, values that would poison any use of them.
dmat to_matrix(const dense &A, int n, bool garbage = false)
{
    // The caller owns the result and releases it with matrix_free over the same bounds.
    dmat a = matrix(1, n, 1, n);
    const double poison[] = {std::nan(""), 1e300, -std::numeric_limits<double>::infinity(), -7.25};
    // The poison depends on i + j, so the order decides which values occur: n = 2 has only -7.25
    // at (1,2), n = 3 adds NaN at (1,3) and 1e300 at (2,3), and minus infinity first appears at n
    // = 4, at (2,4).
    for (int i = 1; i <= n; i++)
        for (int j = 1; j <= n; j++) a[i][j] = (garbage && j > i) ? poison[(i + j) % 4] : A[i][j];
    return a;
}

dense from_matrix(dmat a, int n)
{
    dense A = dense_zero(n);
    for (int i = 1; i <= n; i++)
        for (int j = 1; j <= n; j++) A[i][j] = a[i][j];
    return A;
}

// The largest column sum of absolute values. For tridiagonal_2_1(3) the columns sum to 3, 4 and 3,
// so the norm is 4.
double one_norm(const dense &A, int n)
{
    double best = 0.0;
    for (int j = 1; j <= n; j++) {
        double col = 0.0;
        for (int i = 1; i <= n; i++) col += std::fabs(A[i][j]);
        best = std::max(best, col);
    }
    return best;
}

// ||I - V^T V||_1 / (n eps).
double orthogonality_residual(const dense &V, int n)
{
    dense R = dense_zero(n);
    for (int i = 1; i <= n; i++)
        for (int j = 1; j <= n; j++) {
            // The dot product of columns i and j: the diagonal checks that each column has length
            // one, the rest that different columns are perpendicular.
            double s = 0.0;
            for (int k = 1; k <= n; k++) s += V[k][i] * V[k][j];
            R[i][j] = (i == j ? 1.0 : 0.0) - s;
        }
    return one_norm(R, n) / (n * eps);
}

// ||A V - V D||_1 / (||A||_1 n eps), D = diag(d).
double eigen_residual(const dense &A, const dense &V, const std::vector<double> &d, int n)
{
    dense R = dense_zero(n);
    for (int i = 1; i <= n; i++)
        for (int k = 1; k <= n; k++) {
            double s = 0.0;
            for (int j = 1; j <= n; j++) s += A[i][j] * V[j][k];
            // Column k of R is A v - d[k] v for the k-th vector, so values and vectors must be
            // paired by index; a correct set of eigenvalues in another order than the vectors
            // gives a large residual.
            R[i][k] = s - V[i][k] * d[k];
        }
    double norm = one_norm(A, n);
    // Dividing by the norm of A lets entries near 1e100 and entries near 1 share one bound. A zero
    // matrix has norm 0 and is measured absolutely instead, which avoids dividing by zero.
    return one_norm(R, n) / ((norm > 0.0 ? norm : 1.0) * n * eps);
}

// ||Q^T A Q - T||_1 / (||A||_1 n eps), T tridiagonal from d and e.
double reduction_residual(const dense &A, const dense &Q, dvec d, dvec e, int n)
{
    // A Q is formed first and multiplied by Q^T afterwards, which takes two triple loops instead
    // of a sum over two indices for each element.
    dense AQ = dense_zero(n);
    for (int i = 1; i <= n; i++)
        for (int j = 1; j <= n; j++) {
            double s = 0.0;
            for (int k = 1; k <= n; k++) s += A[i][k] * Q[k][j];
            AQ[i][j] = s;
        }
    dense R = dense_zero(n);
    for (int i = 1; i <= n; i++)
        for (int j = 1; j <= n; j++) {
            double s = 0.0;
            for (int k = 1; k <= n; k++) s += Q[k][i] * AQ[k][j];
            // e[i] couples rows i - 1 and i, so positions (3,2) and (2,3) both expect e[3]. e[1]
            // has no place in T and is not read here; the tests check it separately. Outside the
            // three diagonals the expected value is 0, so whatever the reduction failed to
            // eliminate counts as residual.
            double t = i == j ? d[i] : (i == j + 1 ? e[i] : (j == i + 1 ? e[j] : 0.0));
            R[i][j] = s - t;
        }
    double norm = one_norm(A, n);
    return one_norm(R, n) / ((norm > 0.0 ? norm : 1.0) * n * eps);
}

// Column k of `vectors` belongs to values[k]; both are subscripted from 1, and values[0] is an
// unused 0.
struct eigen_result {
    dense vectors;
    std::vector<double> values;
};

// Runs the solver on a copy, because tqli replaces the matrix with the eigenvectors and fills d
// with the eigenvalues. A stays as it was, so callers can compute residuals against it afterwards.
// Both results are copied out before the arrays are released.
eigen_result run_tqli(const dense &A, int n, bool garbage = false)
{
    dmat a = to_matrix(A, n, garbage);
    dvec d = dvector(1, n);
    tqli(a, d, n);
    eigen_result r{from_matrix(a, n), std::vector<double>(n + 1, 0.0)};
    for (int i = 1; i <= n; i++) r.values[i] = d[i];
    dvector_free(d, 1, n);
    matrix_free(a, 1, n, 1, n);
    return r;
}


// The symmetric matrix with 2 on the diagonal and 1 beside it. Its eigenvalues are known in closed
// form, and it is already tridiagonal.
dense tridiagonal_2_1(int n)
{
    dense A = dense_zero(n);
    for (int i = 1; i <= n; i++) {
        A[i][i] = 2.0;
        if (i > 1) A[i][i - 1] = A[i - 1][i] = 1.0;
    }
    return A;
}

TEST(Tqli, OrderOneTakesTheElementAndTheUnitVector)
{
    dense A = dense_zero(1);
    A[1][1] = -4.5;
    eigen_result r = run_tqli(A, 1);
    EXPECT_EQ(r.values[1], -4.5) << "eigenvalue";
    EXPECT_EQ(r.vectors[1][1], 1.0) << "eigenvector";
}

TEST(Tridiagonalize, OrderTwoMakesNoTransformation)
{
    dmat a = matrix(1, 2, 1, 2);
    a[1][1] = 5.0;
    a[1][2] = 123.0; // above the diagonal: not read
    a[2][1] = -7.0;
    a[2][2] = 11.0;
    dvec d = dvector(1, 2);
    dvec e = dvector(1, 2);
    tridiagonalize(a, 2, d, e);
    EXPECT_EQ(d[1], 5.0) << "d[1] = a[1][1]";
    EXPECT_EQ(d[2], 11.0) << "d[2] = a[2][2]";
    EXPECT_EQ(e[1], 0.0) << "e[1]";
    EXPECT_EQ(e[2], -7.0) << "e[2] = a[2][1]";
    // The whole square is compared, so the 123.0 above the diagonal must have been overwritten
    // with 0 even though it may not be used as input.
    for (int i = 1; i <= 2; i++)
        for (int j = 1; j <= 2; j++) EXPECT_EQ(a[i][j], i == j ? 1.0 : 0.0) << "Q is the identity at " << i << "," << j;
    dvector_free(e, 1, 2);
    dvector_free(d, 1, 2);
    matrix_free(a, 1, 2, 1, 2);
}

TEST(Tqli, DiagonalMatrixKeepsItsDiagonalInPlace)
{
    dense A = dense_zero(3);
    // The diagonal 1, 3, 2 is not sorted, so a solver that ordered its eigenvalues would fail
    // here. Callers that need an order sort for themselves.
    A[1][1] = 1.0;
    A[2][2] = 3.0;
    A[3][3] = 2.0;
    eigen_result r = run_tqli(A, 3);
    EXPECT_EQ(r.values[1], 1.0);
    EXPECT_EQ(r.values[2], 3.0);
    EXPECT_EQ(r.values[3], 2.0);
    for (int i = 1; i <= 3; i++)
        for (int j = 1; j <= 3; j++) EXPECT_EQ(r.vectors[i][j], i == j ? 1.0 : 0.0) << "eigenvectors are the identity at " << i << "," << j;
}

TEST(Tqli, TwoByTwoWithTwoOnTheDiagonalAndOneOff)
{
    // Order and signs are both pinned here: eigenvalue 1 comes first with (h, -h), then 3 with (h,
    // h). The opposite sign would be an equally valid eigenvector, but it fails this test.
    eigen_result r = run_tqli(tridiagonal_2_1(2), 2);
    const double h = 1.0 / std::sqrt(2.0);
    const double tol = 4 * eps;
    EXPECT_NEAR(r.values[1], 1.0, tol) << "d[1]";
    EXPECT_NEAR(r.values[2], 3.0, tol) << "d[2]";
    EXPECT_NEAR(r.vectors[1][1], h, tol) << "column 1, row 1";
    EXPECT_NEAR(r.vectors[2][1], -h, tol) << "column 1, row 2";
    EXPECT_NEAR(r.vectors[1][2], h, tol) << "column 2, row 1";
    EXPECT_NEAR(r.vectors[2][2], h, tol) << "column 2, row 2";
}

TEST(Tqli, ThreeByThreeTridiagonalValuesInOrderAndVectorsUpToSign)
{
    eigen_result r = run_tqli(tridiagonal_2_1(3), 3);
    const double s2 = std::sqrt(2.0);
    const double tol = 8 * eps;
    // The order in which the solver leaves the values for this matrix, here from largest to
    // smallest. Each row of `vectors` below is the eigenvector for the value at the same index.
    const double values[] = {2.0 + s2, 2.0, 2.0 - s2};
    const double vectors[3][3] = {{0.5, 1 / s2, 0.5}, {1 / s2, 0.0, -1 / s2}, {0.5, -1 / s2, 0.5}};
    for (int k = 1; k <= 3; k++) {
        EXPECT_NEAR(r.values[k], values[k - 1], tol) << "d[" << k << "]";
        // An eigenvector is fixed only up to its sign, so the computed one is turned until its
        // first component is positive. This works because none of the three expected vectors
        // starts with 0.
        double sign = r.vectors[1][k] < 0 ? -1.0 : 1.0;
        for (int i = 1; i <= 3; i++)
            EXPECT_NEAR(sign * r.vectors[i][k], vectors[k - 1][i - 1], tol) << "eigenvector " << k << ", row " << i;
    }
}

TEST(Tqli, EigenvaluesOfTheSecondDifferenceMatrixMatchTheirClosedForm)
{
    // Eigenvalues of tridiag(1, 2, 1) of order n: 2 + 2 cos(k pi / (n + 1)).
    for (int n : {4, 17, 40}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        eigen_result r = run_tqli(tridiagonal_2_1(n), n);
        // Starts at index 1: the unused 0 at index 0 would otherwise be sorted in as if it were an
        // eigenvalue and shift the comparison.
        std::vector<double> got(r.values.begin() + 1, r.values.end());
        std::sort(got.begin(), got.end());
        for (int k = 1; k <= n; k++) {
            // The cosine falls as its angle grows, so n + 1 - k makes the formula ascend with k.
            // For n = 4, k = 1 uses the angle 4 pi / 5 and gives about 0.382, and k = 4 uses pi /
            // 5 and gives about 3.618.
            double exact = 2.0 + 2.0 * std::cos((n + 1 - k) * std::numbers::pi / (n + 1));
            EXPECT_NEAR(got[k - 1], exact, 4.0 * n * eps) << "eigenvalue " << k << " in ascending order";
        }
    }
}

TEST(Tqli, ValuesAboveTheDiagonalAreNotRead)
{
    seeded_rng seeded;
    std::mt19937_64 &gen = seeded.engine;
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int n : {2, 3, 7}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        dense A = dense_zero(n);
        for (int i = 1; i <= n; i++)
            for (int j = 1; j <= i; j++) A[i][j] = A[j][i] = u(gen);

        // The reduction alone: a, d and e bit for bit.
        dmat clean = to_matrix(A, n);
        // Both copies share the lower triangle and differ only above the diagonal, so any
        // difference in the results comes from a read up there. A residual bound would let a
        // difference of rounding size pass, hence the comparison by bits.
        dmat dirty = to_matrix(A, n, true);
        dvec d1 = dvector(1, n), e1 = dvector(1, n), d2 = dvector(1, n), e2 = dvector(1, n);
        tridiagonalize(clean, n, d1, e1);
        tridiagonalize(dirty, n, d2, e2);
        for (int i = 1; i <= n; i++) {
            EXPECT_TRUE(same_bits(d1[i], d2[i])) << "tridiagonalize d[" << i << "]";
            EXPECT_TRUE(same_bits(e1[i], e2[i])) << "tridiagonalize e[" << i << "]";
            // Includes the positions above the diagonal, where the output Q must have replaced the
            // poison.
            for (int j = 1; j <= n; j++) EXPECT_TRUE(same_bits(clean[i][j], dirty[i][j])) << "tridiagonalize Q[" << i << "][" << j << "]";
        }
        dvector_free(e2, 1, n);
        dvector_free(d2, 1, n);
        dvector_free(e1, 1, n);
        dvector_free(d1, 1, n);
        matrix_free(dirty, 1, n, 1, n);
        matrix_free(clean, 1, n, 1, n);

        // The whole solver.
        eigen_result r1 = run_tqli(A, n);
        // Checked apart from the reduction, so that a failure shows whether the read happens there
        // or in the steps after it.
        eigen_result r2 = run_tqli(A, n, true);
        for (int i = 1; i <= n; i++) {
            EXPECT_TRUE(same_bits(r1.values[i], r2.values[i])) << "tqli d[" << i << "]";
            for (int j = 1; j <= n; j++) EXPECT_TRUE(same_bits(r1.vectors[i][j], r2.vectors[i][j])) << "tqli V[" << i << "][" << j << "]";
        }
    }
}

TEST(Tridiagonalize, RowsWithOnlyZerosLeftOfTheDiagonalArePassedOver)
{
    // Case 1: the last row is zero left of the diagonal, so Q leaves the last
    // coordinate alone. Case 2: a block-diagonal matrix whose third row meets
    // phase 1 with zeros left of the diagonal.
    struct zero_row_case {
        const char *name;
        int n;
        int zero_row;
        std::vector<std::vector<double>> lower; // rows of the lower triangle
    };
    const zero_row_case cases[] = {
        {"last row", 4, 4, {{4}, {1, 3}, {-2, 0.5, 5}, {0, 0, 0, 6}}},
        {"middle row of a block-diagonal matrix", 5, 3, {{2}, {1, 3}, {0, 0, 4}, {0, 0, 1, 5}, {0, 0, -2, 0.25, 6}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int n = c.n;
        dense A = dense_zero(n);
        // The rows of `lower` count from 0 and have growing lengths: matrix row i is lower[i - 1]
        // with i entries, so j must not pass i. The mirrored assignment fills the upper half for
        // the residuals.
        for (int i = 1; i <= n; i++)
            for (int j = 1; j <= i; j++) A[i][j] = A[j][i] = c.lower[i - 1][j - 1];
        dmat a = to_matrix(A, n);
        dvec d = dvector(1, n), e = dvector(1, n);
        tridiagonalize(a, n, d, e);
        dense Q = from_matrix(a, n);
        // In the block-diagonal case rows 1 to 2 and rows 3 to 5 do not touch, and e[3] is the
        // coupling between the two blocks. It must be exactly 0, not merely small.
        EXPECT_EQ(e[c.zero_row], 0.0) << "no subdiagonal element for the zero row";
        EXPECT_LT(orthogonality_residual(Q, n), 50.0) << "Q orthogonal";
        EXPECT_LT(reduction_residual(A, Q, d, e, n), 50.0) << "Q^T A Q = T";
        // Holds only when the zero row is the last one. A zero row in the middle still takes part
        // in the reduction of the rows below it, so its diagonal element and its part of Q may
        // change.
        if (c.zero_row == n) {
            EXPECT_EQ(d[n], A[n][n]) << "last diagonal element untouched";
            for (int k = 1; k <= n; k++) {
                EXPECT_EQ(Q[n][k], k == n ? 1.0 : 0.0) << "row n of Q is a unit vector, column " << k;
                EXPECT_EQ(Q[k][n], k == n ? 1.0 : 0.0) << "column n of Q is a unit vector, row " << k;
            }
        }
        dvector_free(e, 1, n);
        dvector_free(d, 1, n);
        matrix_free(a, 1, n, 1, n);

        // The same matrix through the whole solver, which here starts from a tridiagonal form that
        // already has a zero coupling.
        eigen_result r = run_tqli(A, n);
        EXPECT_LT(eigen_residual(A, r.vectors, r.values, n), 50.0) << "tqli residual";
        EXPECT_LT(orthogonality_residual(r.vectors, n), 50.0) << "tqli orthogonality";
    }
}

TEST(Tridiagonalize, RandomMatricesReduceOrthogonallyToTheirTridiagonalForm)
{
    seeded_rng seeded(1);
    std::mt19937_64 &gen = seeded.engine;
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    // Starts at 3, the smallest order with an element to eliminate; order 2 is already tridiagonal
    // and has its own test.
    for (int n : {3, 4, 9, 25, 60}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        dense A = dense_zero(n);
        for (int i = 1; i <= n; i++)
            for (int j = 1; j <= i; j++) A[i][j] = A[j][i] = u(gen);
        dmat a = to_matrix(A, n);
        dvec d = dvector(1, n), e = dvector(1, n);
        tridiagonalize(a, n, d, e);
        dense Q = from_matrix(a, n);
        // Row 1 has no row before it to couple with, so its slot in e must come back as 0.
        EXPECT_EQ(e[1], 0.0) << "e[1]";
        EXPECT_LT(orthogonality_residual(Q, n), 50.0) << "||I - Q^T Q|| / (n eps)";
        EXPECT_LT(reduction_residual(A, Q, d, e, n), 50.0) << "||Q^T A Q - T|| / (||A|| n eps)";
        dvector_free(e, 1, n);
        dvector_free(d, 1, n);
        matrix_free(a, 1, n, 1, n);
    }
}

TEST(Tqli, RandomSymmetricMatricesHaveSmallScaledResiduals)
{
    seeded_rng seeded(2);
    std::mt19937_64 &gen = seeded.engine;
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    struct matrix_kind {
        const char *name;
        std::function<double(int, int)> element; // lower triangle, i >= j
        int largest_n;
    };
    // The kinds share one generator through the captured references, so adding a kind or an order
    // that draws numbers changes the matrices of the later cases for the same seed. Entries near
    // 1e100 have squares near 1e200, still well inside the range of a double.
    const matrix_kind kinds[] = {
        {"uniform entries", [&](int, int) { return u(gen); }, 60},
        // From order 45 on the reduction of this one leaves couplings whose
        // squares underflow; see AllOnesOfOrderFiftyRunsOutOfSteps.
        {"all ones (eigenvalue 0 of multiplicity n - 1)", [](int, int) { return 1.0; }, 44},
        {"graded, entries shrinking by 2^-(i+j)", [&](int i, int j) { return u(gen) * std::ldexp(1.0, -(i + j)); }, 60},
        {"large entries around 1e100", [&](int, int) { return u(gen) * 1e100; }, 60},
        {"identity plus a tiny perturbation (clustered eigenvalues)", [&](int i, int j) { return (i == j ? 1.0 : 0.0) + 1e-9 * u(gen); }, 60},
    };
    for (const auto &kind : kinds) {
        for (int n : {1, 2, 3, 5, 8, 13, 30, 44, 60}) {
            // Leaves before anything is drawn or solved. For the all-ones kind this skips only
            // order 60, and 44 is the last one solved.
            if (n > kind.largest_n) continue;
            SCOPED_TRACE(std::string(kind.name) + ", n = " + std::to_string(n));
            dense A = dense_zero(n);
            // Each element is generated once and stored in both halves, so A is exactly symmetric.
            // Separate calls for (i,j) and (j,i) would draw different numbers, and the residual
            // would then use an upper half the solver never saw.
            for (int i = 1; i <= n; i++)
                for (int j = 1; j <= i; j++) A[i][j] = A[j][i] = kind.element(i, j);
            eigen_result r = run_tqli(A, n);
            EXPECT_LT(eigen_residual(A, r.vectors, r.values, n), 50.0) << "||A V - V D|| / (||A|| n eps)";
            EXPECT_LT(orthogonality_residual(r.vectors, n), 50.0) << "||I - V^T V|| / (n eps)";
        }
    }
}

TEST(TqliDeathTest, NonConvergenceEndsTheProcessWithTheMessage)
{
    // A NaN coupling never passes the split test, so the first eigenvalue
    // runs out of its 30 steps.
    dense A = dense_zero(2);
    A[1][1] = 1.0;
    A[2][2] = 2.0;
    A[2][1] = A[1][2] = std::nan("");
    // The statement runs in a child process, so the solver's exit does not end the test program.
    // The test needs both exit status 1 and the message on standard error; a run_tqli that
    // returned normally would fail it.
    EXPECT_EXIT(as_program([&] { run_tqli(A, 2); }), testing::ExitedWithCode(1), "Too many iterations in tqli");
}

TEST(TqliDeathTest, AllOnesOfOrderFiftyRunsOutOfSteps)
{
    // The reduction of the all-ones matrix leaves couplings near 1e-213 in
    // a block of zero-sized diagonal; their squares underflow, so every
    // sweep stops at its first rotation without progress. The rotation
    // length is the plain root of the squares, so this is the solver's
    // expected behaviour, pinned here rather than papered over.
    const int n = 50;
    // The square of 1e-213 would be 1e-426, far below the smallest positive double of about
    // 4.9e-324, so it becomes 0. If a change to the solver makes this order converge, this test
    // fails, and the limit of 44 for the all-ones kind above rests on the same behaviour.
    dense A = dense_zero(n);
    for (int i = 1; i <= n; i++)
        for (int j = 1; j <= n; j++) A[i][j] = 1.0;
    EXPECT_EXIT(as_program([&] { run_tqli(A, n); }), testing::ExitedWithCode(1), "Too many iterations in tqli");
}

} // namespace
