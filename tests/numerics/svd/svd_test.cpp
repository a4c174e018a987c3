// The decomposition is checked by scaled residuals that are O(1) when it is
// right: ||A - U W V^T|| / (||A|| max(m,n) eps), ||I - U^T U|| / (n eps),
// ||I - V^T V|| / (n eps), over a catalogue of hard inputs, also scaled
// towards underflow and overflow; its first stage alike by
// ||A - Q B P^T|| / (||A|| max(m,n) eps) and the orthogonality of Q and P;
// and on small cases whose exact factors are known.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "numerics/svd/detail/bidiagonal.h"
#include "numerics/svd/sign_and_hypot.h"
#include "numerics/svd/svd.h"
#include "tests/support/random_matrices.h"

namespace {

const double RESIDUAL_THRESHOLD = 50.0;
const double eps = DBL_EPSILON;

// The Frobenius norm of rows 1..m, columns 1..n, scaled by the largest
// magnitude so that it neither overflows nor loses the squares of tiny
// entries.
double frobenius(dmat a, int m, int n)
{
    double largest = 0.0;
    for (int i = 1; i <= m; i++)
        for (int j = 1; j <= n; j++) largest = std::fmax(largest, std::fabs(a[i][j]));
    if (largest == 0.0) return 0.0;
    double s = 0.0;
    for (int i = 1; i <= m; i++)
        for (int j = 1; j <= n; j++) s += (a[i][j] / largest) * (a[i][j] / largest);
    return largest * std::sqrt(s);
}

// ||A - L D R^T|| / (||A|| max(m,n) eps) for the m x n matrix L, the n x n
// matrices D and R (the absolute residual over eps for a zero A).
double reconstruction_ratio(dmat a, int m, int n, dmat l, dmat d, dmat r)
{
    dmat ld = matrix(1, m, 1, n), diff = matrix(1, m, 1, n);
    for (int i = 1; i <= m; i++)
        for (int q = 1; q <= n; q++) {
            double s = 0.0;
            for (int p = 1; p <= n; p++) s += l[i][p] * d[p][q];
            ld[i][q] = s;
        }
    for (int i = 1; i <= m; i++)
        for (int j = 1; j <= n; j++) {
            double s = 0.0;
            for (int q = 1; q <= n; q++) s += ld[i][q] * r[j][q];
            diff[i][j] = a[i][j] - s;
        }
    double norm = frobenius(a, m, n), residual = frobenius(diff, m, n);
    matrix_free(diff, 1, m, 1, n);
    matrix_free(ld, 1, m, 1, n);
    int big = m > n ? m : n;
    return norm == 0.0 ? residual / eps : residual / (norm * big * eps);
}

// ||I - Q^T Q|| / (n eps) for the n columns of Q, rows 1..rows.
double orthogonality_ratio(dmat q, int rows, int n)
{
    dmat diff = matrix(1, n, 1, n);
    for (int i = 1; i <= n; i++)
        for (int j = 1; j <= n; j++) {
            double s = 0.0;
            for (int k = 1; k <= rows; k++) s += q[k][i] * q[k][j];
            diff[i][j] = (i == j ? 1.0 : 0.0) - s;
        }
    double d = frobenius(diff, n, n);
    matrix_free(diff, 1, n, 1, n);
    return d / (n * eps);
}

struct svd_residuals {
    double reconstruction, u_orthogonality, v_orthogonality;
    double smallest_w;
};

svd_residuals measure(dmat a, int m, int n, dmat u, dvec w, dmat v)
{
    dmat d = matrix(1, n, 1, n);
    for (int i = 1; i <= n; i++)
        for (int j = 1; j <= n; j++) d[i][j] = i == j ? w[i] : 0.0;
    svd_residuals r{};
    r.reconstruction = reconstruction_ratio(a, m, n, u, d, v);
    r.u_orthogonality = m >= n ? orthogonality_ratio(u, m, n) : 0.0;
    r.v_orthogonality = orthogonality_ratio(v, n, n);
    r.smallest_w = std::numeric_limits<double>::infinity();
    for (int k = 1; k <= n; k++) r.smallest_w = std::fmin(r.smallest_w, w[k]);
    matrix_free(d, 1, n, 1, n);
    return r;
}

void expect_small_residuals(const svd_residuals &r, const std::string &name)
{
    EXPECT_LT(r.reconstruction, RESIDUAL_THRESHOLD) << name << ": ||A - U W V^T|| ratio";
    EXPECT_LT(r.u_orthogonality, RESIDUAL_THRESHOLD) << name << ": ||I - U^T U|| ratio";
    EXPECT_LT(r.v_orthogonality, RESIDUAL_THRESHOLD) << name << ": ||I - V^T V|| ratio";
    EXPECT_GE(r.smallest_w, 0.0) << name << ": every converged singular value is non-negative";
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

TEST(SvdDecompose, ResidualsStaySmallOverTheCatalogue)
{
    seeded_rng seeded;
    std::mt19937_64 &rng = seeded.engine;
    const std::vector<matrix_case> cases = decomposition_catalogue();
    for (const matrix_case &c : cases) {
        dmat a = matrix(1, c.m, 1, c.n);
        c.fill(a, c.m, c.n, rng);
        dmat u = copy_matrix(a, c.m, c.n);
        dvec w = dvector(1, c.n);
        dmat v = matrix(1, c.n, 1, c.n);
        svd_decompose(u, c.m, c.n, w, v);
        expect_small_residuals(measure(a, c.m, c.n, u, w, v), c.name);
        matrix_free(v, 1, c.n, 1, c.n);
        dvector_free(w, 1, c.n);
        matrix_free(u, 1, c.m, 1, c.n);
        matrix_free(a, 1, c.m, 1, c.n);
    }
}

// Scaled by a power of two the residuals stay small, and since every
// operation then sees exactly scaled operands, w is the unscaled w times
// that power and U and V are the unscaled ones, bit for bit.
TEST(SvdDecompose, ScaledTowardsUnderflowAndOverflowTheFactorsScaleExactly)
{
    std::uint64_t seed = test_seed();
    std::mt19937_64 rng(seed + 2);
    for (const matrix_case &c : decomposition_catalogue()) {
        dmat a = matrix(1, c.m, 1, c.n);
        c.fill(a, c.m, c.n, rng);
        dmat u1 = copy_matrix(a, c.m, c.n);
        dvec w1 = dvector(1, c.n);
        dmat v1 = matrix(1, c.n, 1, c.n);
        svd_decompose(u1, c.m, c.n, w1, v1);
        for (const catalogue_scale &scale : catalogue_scales()) {
            if (scale.exponent == 0) continue;
            std::string name = std::string(c.name) + scale.name;
            dmat scaled = copy_matrix(a, c.m, c.n);
            scale_matrix(scaled, c.m, c.n, scale.exponent);
            dmat u = copy_matrix(scaled, c.m, c.n);
            dvec w = dvector(1, c.n);
            dmat v = matrix(1, c.n, 1, c.n);
            svd_decompose(u, c.m, c.n, w, v);
            expect_small_residuals(measure(scaled, c.m, c.n, u, w, v), name);
            int differing = 0;
            for (int j = 1; j <= c.n; j++) {
                differing += !same_bits(w[j], std::ldexp(w1[j], scale.exponent));
                for (int i = 1; i <= c.n; i++) differing += !same_bits(v[i][j], v1[i][j]);
                for (int i = 1; i <= c.m; i++) differing += !same_bits(u[i][j], u1[i][j]);
            }
            EXPECT_EQ(differing, 0) << name << ": elements of w, U and V that do not scale exactly";
            matrix_free(v, 1, c.n, 1, c.n);
            dvector_free(w, 1, c.n);
            matrix_free(u, 1, c.m, 1, c.n);
            matrix_free(scaled, 1, c.m, 1, c.n);
        }
        matrix_free(v1, 1, c.n, 1, c.n);
        dvector_free(w1, 1, c.n);
        matrix_free(u1, 1, c.m, 1, c.n);
        matrix_free(a, 1, c.m, 1, c.n);
    }
}

// The first stage on its own, before any sweep: A = Q B P^T with B upper
// bidiagonal (w on the diagonal, e above it), Q with orthonormal columns
// when m >= n, P orthogonal, and the yardstick the largest |w[i]| + |e[i]|.
TEST(SvdBidiagonalFactors, QBPTransposedReproducesAOverTheCatalogue)
{
    std::uint64_t seed = test_seed();
    std::mt19937_64 rng(seed + 3);
    for_each_catalogue_matrix(rng, [&](const std::string &name, dmat a, const matrix_case &c) {
        dmat q = copy_matrix(a, c.m, c.n);
        dvec w = dvector(1, c.n), e = dvector(1, c.n);
        dmat p = matrix(1, c.n, 1, c.n);
        double norm = -1.0;
        svd_bidiagonal_factors(q, c.m, c.n, w, e, p, norm);
        dmat b = matrix(1, c.n, 1, c.n);
        double largest = 0.0;
        for (int i = 1; i <= c.n; i++) {
            for (int j = 1; j <= c.n; j++) b[i][j] = 0.0;
            b[i][i] = w[i];
            if (i > 1) b[i - 1][i] = e[i];
            largest = std::fmax(largest, std::fabs(w[i]) + std::fabs(e[i]));
        }
        EXPECT_EQ(e[1], 0.0) << name << ": e[1] couples nothing";
        EXPECT_EQ(norm, largest) << name << ": the yardstick";
        EXPECT_LT(reconstruction_ratio(a, c.m, c.n, q, b, p), RESIDUAL_THRESHOLD) << name << ": ||A - Q B P^T|| ratio";
        if (c.m >= c.n) {
            EXPECT_LT(orthogonality_ratio(q, c.m, c.n), RESIDUAL_THRESHOLD) << name << ": ||I - Q^T Q|| ratio";
        }
        EXPECT_LT(orthogonality_ratio(p, c.n, c.n), RESIDUAL_THRESHOLD) << name << ": ||I - P^T P|| ratio";
        matrix_free(b, 1, c.n, 1, c.n);
        matrix_free(p, 1, c.n, 1, c.n);
        dvector_free(e, 1, c.n);
        dvector_free(w, 1, c.n);
        matrix_free(q, 1, c.m, 1, c.n);
    });
}

TEST(SvdDecompose, SmallCasesWithKnownFactors)
{
    struct small_case {
        const char *name;
        int m, n;
        std::vector<double> a, u, w, v; // row-major
    };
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
        for (int i = 1; i <= c.m; i++)
            for (int j = 1; j <= c.n; j++) a[i][j] = c.a[(i - 1) * c.n + j - 1];
        dvec w = dvector(1, c.n);
        dmat v = matrix(1, c.n, 1, c.n);
        svd_decompose(a, c.m, c.n, w, v);
        for (int i = 1; i <= c.m; i++)
            for (int j = 1; j <= c.n; j++)
                EXPECT_NEAR(a[i][j], c.u[(i - 1) * c.n + j - 1], 4 * eps) << c.name << ": U[" << i << "][" << j << "]";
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
    EXPECT_EQ(transfer_sign(3.0, -std::numeric_limits<double>::denorm_min()), -3.0);
    EXPECT_EQ(transfer_sign(-2.5, -1.0), -2.5);
}

TEST(SafeHypot, NoDestructiveOverflowOrUnderflow)
{
    EXPECT_EQ(safe_hypot(3.0, 4.0), 5.0);
    EXPECT_EQ(safe_hypot(4.0, -3.0), 5.0);
    EXPECT_EQ(safe_hypot(0.0, 0.0), 0.0);
    const double huge = 1e300, tiny = 1e-300;
    EXPECT_DOUBLE_EQ(safe_hypot(huge, huge), huge * std::sqrt(2.0)) << "squares would overflow";
    EXPECT_DOUBLE_EQ(safe_hypot(tiny, -tiny), tiny * std::sqrt(2.0)) << "squares would vanish";
    EXPECT_TRUE(std::isfinite(safe_hypot(DBL_MAX / 2, DBL_MAX / 2)));
}
