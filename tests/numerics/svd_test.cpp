// The decomposition is checked by scaled residuals that are O(1) when it is
// right: ||A - U W V^T|| / (||A|| max(m,n) eps), ||I - U^T U|| / (n eps),
// ||I - V^T V|| / (n eps), over a catalogue of hard inputs; and on small
// cases whose exact factors are known.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

#include "numerics/svd.h"
#include "tests/support/random_matrices.h"

namespace {

// The residuals are already divided by eps and the dimension, so one bound serves every shape: at
// n = 4 it allows ||I - V^T V|| up to 50 * 4 * 2.2e-16, about 4.4e-14.
const double RESIDUAL_THRESHOLD = 50.0;
const double eps = DBL_EPSILON;

// Squares are summed without scaling, so entries must stay below about 1e154 in magnitude for the
// norm to be finite.
double frobenius(dmat a, int m, int n)
{
    double s = 0.0;
    for (int i = 1; i <= m; i++)
        for (int j = 1; j <= n; j++) s += a[i][j] * a[i][j];
    return std::sqrt(s);
}

struct svd_residuals {
    double reconstruction, u_orthogonality, v_orthogonality;
    double smallest_w;
};

// Leaves a untouched: the decomposition overwrites its input with U, so it works on a copy and a
// remains for the comparison.
svd_residuals decompose_and_measure(dmat a, int m, int n)
{
    dmat u = copy_matrix(a, m, n);
    dvec w = dvector(1, n);
    dmat v = matrix(1, n, 1, n);
    svd_decompose(u, m, n, w, v);

    double norm = frobenius(a, m, n);
    double diff = 0.0;
    for (int i = 1; i <= m; i++)
        for (int j = 1; j <= n; j++) {
            double s = 0.0;
            // v holds V itself, not its transpose, hence v[j][k] for column j of the product.
            for (int k = 1; k <= n; k++) s += u[i][k] * w[k] * v[j][k];
            diff += (a[i][j] - s) * (a[i][j] - s);
        }
    int big = m > n ? m : n;
    svd_residuals r{};
    // A zero matrix has no norm to divide by, so its residual is measured absolutely, in units of
    // eps.
    r.reconstruction = norm == 0.0 ? std::sqrt(diff) / eps : std::sqrt(diff) / (norm * big * eps);
    // Compares the columns of q, not its rows, with an orthonormal set; n comes from the enclosing
    // call, and only the row count differs between U and V.
    auto orthogonality = [&](dmat q, int rows) {
        double d = 0.0;
        for (int i = 1; i <= n; i++)
            for (int j = 1; j <= n; j++) {
                double s = 0.0;
                for (int k = 1; k <= rows; k++) s += q[k][i] * q[k][j];
                double e = (i == j ? 1.0 : 0.0) - s;
                d += e * e;
            }
        return std::sqrt(d) / (n * eps);
    };
    // With m < n, the n columns of U have only m dimensions and cannot all be orthonormal, so the
    // check is skipped and 0 passes the bound.
    r.u_orthogonality = m >= n ? orthogonality(u, m) : 0.0;
    r.v_orthogonality = orthogonality(v, n);
    r.smallest_w = std::numeric_limits<double>::infinity();
    // fmin passes over a NaN in w, but such a value also makes the reconstruction ratio NaN, which
    // fails EXPECT_LT.
    for (int k = 1; k <= n; k++) r.smallest_w = std::fmin(r.smallest_w, w[k]);
    matrix_free(v, 1, n, 1, n);
    dvector_free(w, 1, n);
    matrix_free(u, 1, m, 1, n);
    return r;
}

} // namespace

TEST(SvdDecompose, ResidualsStaySmallOverTheCatalogue)
{
    // One generator serves all the cases in turn, so adding or reordering cases can change the
    // matrices that later ones get.
    seeded_rng seeded;
    std::mt19937_64 &rng = seeded.engine;
    const std::vector<matrix_case> cases = decomposition_catalogue();
    for (const matrix_case &c : cases) {
        dmat a = matrix(1, c.m, 1, c.n);
        c.fill(a, c.m, c.n, rng);
        svd_residuals r = decompose_and_measure(a, c.m, c.n);
        EXPECT_LT(r.reconstruction, RESIDUAL_THRESHOLD) << c.name << ": ||A - U W V^T|| ratio";
        EXPECT_LT(r.u_orthogonality, RESIDUAL_THRESHOLD) << c.name << ": ||I - U^T U|| ratio";
        EXPECT_LT(r.v_orthogonality, RESIDUAL_THRESHOLD) << c.name << ": ||I - V^T V|| ratio";
        // The residuals cannot see a wrong sign here: negating w[k] together with column k of V
        // leaves both the product and the orthogonality unchanged.
        EXPECT_GE(r.smallest_w, 0.0) << c.name << ": every converged singular value is non-negative";
        matrix_free(a, 1, c.m, 1, c.n);
    }
}

TEST(SvdDecompose, SmallCasesWithKnownFactors)
{
    struct small_case {
        const char *name;
        int m, n;
        std::vector<double> a, u, w, v; // row-major
    };
    // Factors are unique only up to order and paired column signs, so these tables also pin the
    // routine's choice of both. For -2 the product is -1 * 2 * 1; for the column (3, 4) it is -0.6
    // * 5 * -1 = 3 and -0.8 * 5 * -1 = 4.
    const small_case cases[] = {
        {"1 x 1 holding 2", 1, 1, {2}, {-1}, {2}, {-1}},
        {"1 x 1 holding -2", 1, 1, {-2}, {-1}, {2}, {1}},
        {"column (3, 4)", 2, 1, {3, 4}, {-0.6, -0.8}, {5}, {-1}},
        {"diag(1, 3) keeps its order", 2, 2, {1, 0, 0, 3}, {-1, 0, 0, -1}, {1, 3}, {-1, 0, 0, -1}},
        {"diag(3, 1) keeps its order", 2, 2, {3, 0, 0, 1}, {-1, 0, 0, -1}, {3, 1}, {-1, 0, 0, -1}},
        {"zero 3 x 2", 3, 2, {0, 0, 0, 0, 0, 0}, {1, 0, 0, 1, 0, 0}, {0, 0}, {1, 0, 0, 1}},
    };
    for (const small_case &c : cases) {
        dmat a = matrix(1, c.m, 1, c.n);
        // Maps 1-based indices to the 0-based list: in a 3 x 2 case, row 2, column 1 is element 2.
        for (int i = 1; i <= c.m; i++)
            for (int j = 1; j <= c.n; j++) a[i][j] = c.a[(i - 1) * c.n + j - 1];
        dvec w = dvector(1, c.n);
        dmat v = matrix(1, c.n, 1, c.n);
        svd_decompose(a, c.m, c.n, w, v);
        // From here a holds U, not the input.
        for (int i = 1; i <= c.m; i++)
            for (int j = 1; j <= c.n; j++)
                EXPECT_NEAR(a[i][j], c.u[(i - 1) * c.n + j - 1], 4 * eps) << c.name << ": U[" << i << "][" << j << "]";
        // Neighbouring doubles near 5 lie 4 eps apart, so 8 eps allows the largest value here two
        // steps of rounding.
        for (int j = 1; j <= c.n; j++) EXPECT_NEAR(w[j], c.w[j - 1], 8 * eps) << c.name << ": w[" << j << "]";
        for (int i = 1; i <= c.n; i++)
            for (int j = 1; j <= c.n; j++)
                EXPECT_NEAR(v[i][j], c.v[(i - 1) * c.n + j - 1], 4 * eps) << c.name << ": V[" << i << "][" << j << "]";
        matrix_free(v, 1, c.n, 1, c.n);
        dvector_free(w, 1, c.n);
        matrix_free(a, 1, c.m, 1, c.n);
    }
}

TEST(SvdDecompose, NonFiniteInputStaysInBounds)
{
    // Outside the contract; the values are meaningless, but the routine must
    // end without reading or writing outside its arrays (the checked build
    // and the sanitizers watch that).
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (double value : bad) {
        for (int where = 1; where <= 3; where++) {
            // Seeding by position gives each bad value the same surrounding entries at a given
            // place.
            seeded_rng seeded(static_cast<std::uint64_t>(where));
            std::mt19937_64 &rng = seeded.engine;
            dmat a = matrix(1, 6, 1, 4);
            fill_uniform(a, 6, 4, rng);
            a[where][where] = value;
            dvec w = dvector(1, 4);
            dmat v = matrix(1, 4, 1, 4);
            svd_decompose(a, 6, 4, w, v);
            matrix_free(v, 1, 4, 1, 4);
            dvector_free(w, 1, 4);
            matrix_free(a, 1, 6, 1, 4);
        }
    }
}

TEST(TransferSign, MagnitudeWithTheSignOfTheSecond)
{
    EXPECT_EQ(transfer_sign(3.0, -0.0), 3.0) << "negative zero counts as non-negative";
    EXPECT_EQ(transfer_sign(-3.0, 0.0), 3.0);
    // Even the smallest negative number must count as negative, so the sign test may not round it
    // to zero.
    EXPECT_EQ(transfer_sign(3.0, -std::numeric_limits<double>::denorm_min()), -3.0);
    EXPECT_EQ(transfer_sign(-2.5, -1.0), -2.5);
}

TEST(SafeHypot, NoDestructiveOverflowOrUnderflow)
{
    // Exact equality is reasonable here: scaled by the larger side, 1 + 0.75^2 = 1.5625 has the
    // exact root 1.25, and 4 * 1.25 = 5.
    EXPECT_EQ(safe_hypot(3.0, 4.0), 5.0);
    EXPECT_EQ(safe_hypot(4.0, -3.0), 5.0);
    EXPECT_EQ(safe_hypot(0.0, 0.0), 0.0);
    // Their squares, 1e600 and 1e-600, lie outside the range of double, while the true results do
    // not.
    const double huge = 1e300, tiny = 1e-300;
    EXPECT_DOUBLE_EQ(safe_hypot(huge, huge), huge * std::sqrt(2.0)) << "squares would overflow";
    EXPECT_DOUBLE_EQ(safe_hypot(tiny, -tiny), tiny * std::sqrt(2.0)) << "squares would vanish";
    // The true result is about 0.71 * DBL_MAX, so it must come out finite although the squares
    // overflow.
    EXPECT_TRUE(std::isfinite(safe_hypot(DBL_MAX / 2, DBL_MAX / 2)));
}
