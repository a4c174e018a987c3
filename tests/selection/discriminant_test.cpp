// The discriminant weights against an independent computation of
// (A A^T)^+ d, and the invariances the method promises.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "selection/discriminant.h"
#include "selection/rank_genes.h"
#include "tests/support/exact_bits.h"
#include "tests/support/random_matrices.h"

namespace {

// One-based throughout: rows 1..n are genes, columns 1..m samples, and labels runs 1..m. The
// struct has no destructor of its own, so each table made by random_table is handed to release
// once.
struct labelled_table {
    int n, m;
    dmat table;
    ivec labels;
};

// Class 1 gets sample 1 and each sample whose number divides by three, the rest get class 0. With
// m = 12 that is samples 1, 3, 6, 9 and 12 against seven others. From m = 2 up both classes have a
// member, which the class means need as divisors.
labelled_table random_table(int n, int m, std::uint64_t seed, double scale = 1.0)
{
    std::mt19937_64 rng(seed);
    labelled_table t{n, m, matrix(1, n, 1, m), intvector(1, m)};
    fill_uniform(t.table, n, m, rng, 0.0, scale);
    for (int j = 1; j <= m; j++) t.labels[j] = j % 3 == 0 ? 1 : 0;
    t.labels[1] = 1;
    return t;
}

// The bounds passed here must be those of the allocation, so n and m may not change during a
// table's life.
void release(labelled_table &t)
{
    matrix_free(t.table, 1, t.n, 1, t.m);
    intvector_free(t.labels, 1, t.m);
}

std::vector<double> weights_of(const labelled_table &t, layout chosen)
{
    dvec w = dvector(1, t.n);
    discriminant_in_layout(t.n, t.m, t.labels, t.table, w, chosen);
    // The weights are copied into a zero-based vector before the one-based array is freed, so gene
    // i ends up at index i - 1.
    std::vector<double> out(w.data(), w.data() + t.n);
    dvector_free(w, 1, t.n);
    return out;
}

// (A A^T) x = d by Gaussian elimination with partial pivoting: the scatter
// of a table with fewer genes than samples is invertible.
std::vector<double> solve_scatter(const labelled_table &t)
{
    // k1 counts the samples of class 1. It must lie strictly between 0 and m, since both k1 and m
    // - k1 divide below.
    int n = t.n, m = t.m, k1 = 0;
    for (int j = 1; j <= m; j++) k1 += t.labels[j] != 0;
    std::vector<std::vector<double>> a(n, std::vector<double>(m));
    std::vector<double> d(n);
    for (int i = 0; i < n; i++) {
        double mean = 0, s1 = 0, s0 = 0;
        for (int j = 1; j <= m; j++) {
            mean += t.table[i + 1][j] / m;
            (t.labels[j] ? s1 : s0) += t.table[i + 1][j];
        }
        // Centring each gene makes its row sum to zero up to rounding, so the products of rows
        // formed below are the scatter.
        for (int j = 0; j < m; j++) a[i][j] = t.table[i + 1][j + 1] - mean;
        d[i] = s1 / k1 - s0 / (m - k1);
    }
    // The extra last column holds d, so row swaps and eliminations carry the right-hand side along
    // with the matrix.
    std::vector<std::vector<double>> s(n, std::vector<double>(n + 1));
    for (int i = 0; i < n; i++) {
        for (int k = 0; k < n; k++)
            for (int j = 0; j < m; j++) s[i][k] += a[i][j] * a[k][j];
        s[i][n] = d[i];
    }
    for (int c = 0; c < n; c++) {
        int p = c;
        for (int r = c + 1; r < n; r++)
            if (std::fabs(s[r][c]) > std::fabs(s[p][c])) p = r;
        std::swap(s[c], s[p]);
        for (int r = c + 1; r < n; r++) {
            // The factor is taken before the inner loop, because its first step, k = c, overwrites
            // s[r][c]. Columns left of c were eliminated in earlier rounds and need no work.
            double f = s[r][c] / s[c][c];
            for (int k = c; k <= n; k++) s[r][k] -= f * s[c][k];
        }
    }
    std::vector<double> x(n);
    // Back substitution runs from the last unknown up, as row i needs x[i + 1] to x[n - 1] already
    // solved.
    for (int i = n - 1; i >= 0; i--) {
        double v = s[i][n];
        for (int k = i + 1; k < n; k++) v -= s[i][k] * x[k];
        x[i] = v / s[i][i];
    }
    return x;
}

// The Euclidean norm of a - b over that of b, so the second argument is the reference and must not
// be all zeros. For a = {3, 4.5} and b = {3, 4} it is 0.5 / 5 = 0.1.
double relative_difference(const std::vector<double> &a, const std::vector<double> &b)
{
    double num = 0, den = 0;
    for (size_t i = 0; i < a.size(); i++) {
        num += (a[i] - b[i]) * (a[i] - b[i]);
        den += b[i] * b[i];
    }
    return std::sqrt(num / den);
}

} // namespace

TEST(DiscriminantWeights, EqualThePseudoInverseOfTheScatterAppliedToTheMeanDifference)
{
    // With 5 genes and 12 samples the pseudo-inverse is the plain inverse, which is what makes
    // elimination a valid reference.
    labelled_table t = random_table(5, 12, 1);
    std::vector<double> expected = solve_scatter(t);
    dvec w = dvector(1, t.n);
    discriminant_weights(t.n, t.m, t.labels, t.table, w);
    std::vector<double> got(w.data(), w.data() + t.n);
    EXPECT_LT(relative_difference(got, expected), 1e-10) << "sample-major weights vs Gaussian elimination";
    dvector_free(w, 1, t.n);
    release(t);
}

TEST(DiscriminantWeights, BothLayoutsGiveTheSameMathematics)
{
    // Square tables are where the two callers choose different layouts.
    for (int n : {4, 9}) {
        // Centred rows sum to zero, so an n x n table has rank at most n - 1 and its scatter is
        // singular. Elimination cannot serve as reference here, so the layouts are compared with
        // each other.
        labelled_table t = random_table(n, n, 10 + n);
        std::vector<double> by_gene = weights_of(t, layout::gene_major);
        std::vector<double> by_sample = weights_of(t, layout::sample_major);
        EXPECT_LT(relative_difference(by_gene, by_sample), 1e-8) << n << " x " << n;
        release(t);
    }
}

TEST(DiscriminantWeights, ShiftingOneGeneLeavesTheWeightsUnchanged)
{
    for (auto [n, m] : {std::pair{4, 10}, std::pair{20, 8}}) {
        labelled_table t = random_table(n, m, 5);
        std::vector<double> before = weights_of(t, n <= m ? layout::sample_major : layout::gene_major);
        // The shift moves the gene's mean and both its class means by 3.25, so it cancels in the
        // centred values and in the mean difference. Only rounding remains, hence a tolerance
        // rather than equal bits.
        for (int j = 1; j <= m; j++) t.table[2][j] += 3.25;
        std::vector<double> after = weights_of(t, n <= m ? layout::sample_major : layout::gene_major);
        EXPECT_LT(relative_difference(after, before), 1e-9) << n << " genes x " << m << " samples";
        release(t);
    }
}

TEST(DiscriminantWeights, SingularValuesBelowTheCutOffContributeNothing)
{
    EXPECT_EQ(inverse_square_or_zero(0.001), 1.0 / (0.001 * 0.001)) << "a value equal to the cut-off passes";
    EXPECT_EQ(inverse_square_or_zero(std::nextafter(0.001, 0.0)), 0.0) << "the next value below is dropped";
    EXPECT_EQ(inverse_square_or_zero(0.0), 0.0);

    // Every centred value below 1e-5: every singular value is under 0.001.
    for (auto [n, m] : {std::pair{3, 10}, std::pair{30, 6}}) {
        // The largest singular value is at most the root of the sum of squares: for 30 x 6 below
        // sqrt(180) * 1e-5, about 1.3e-4. With each term dropped the weights are exactly zero, so
        // no tolerance is needed.
        labelled_table t = random_table(n, m, 9, 1e-5);
        for (double w : weights_of(t, n <= m ? layout::sample_major : layout::gene_major))
            EXPECT_EQ(w, 0.0) << n << " genes x " << m << " samples";
        release(t);
    }
}

TEST(Correlation, PearsonWithZeroForAConstantVector)
{
    dvec x = dvector(1, 4), y = dvector(1, 4), c = dvector(1, 4);
    // The last y is 8.5 rather than 8, which keeps the vectors from being exactly proportional and
    // the expected value below 1.
    const double xs[] = {1, 2, 3, 4}, ys[] = {2, 4, 6, 8.5};
    for (int j = 1; j <= 4; j++) {
        x[j] = xs[j - 1];
        y[j] = ys[j - 1];
        c[j] = 7.0;
    }
    // Closed form for these values: sum ab / sqrt(sum aa sum bb).
    double mx = 2.5, my = 5.125, sab = 0, saa = 0, sbb = 0;
    // These deviations are exact in binary: sab comes to 10.75 and the sums of squares to 23.1875
    // and 5, so the expected correlation is about 0.9984.
    for (int j = 0; j < 4; j++) {
        sab += (xs[j] - mx) * (ys[j] - my);
        saa += (ys[j] - my) * (ys[j] - my);
        sbb += (xs[j] - mx) * (xs[j] - mx);
    }
    EXPECT_NEAR(correlation(x, y, 4), sab / std::sqrt(saa * sbb), 1e-15);
    EXPECT_NEAR(correlation(x, x, 4), 1.0, 1e-15);
    // A constant vector has no spread, so the plain formula would be 0 / 0. Zero is expected
    // whichever argument is the constant one.
    EXPECT_EQ(correlation(c, y, 4), 0.0) << "constant gene";
    EXPECT_EQ(correlation(x, c, 4), 0.0) << "constant scores";
    dvector_free(x, 1, 4);
    dvector_free(y, 1, 4);
    dvector_free(c, 1, 4);
}

// The ranking's correlations, several genes at a time, against correlation()
// one gene at a time, bit for bit: every range of genes (so that groups
// start anywhere and leave every tail), a constant gene among them, and
// constant scores. The values span many magnitudes, so a sum taken in
// another order would round differently.
TEST(Correlation, GenesTogetherMatchOneAtATimeBitForBit)
{
    std::mt19937_64 rng(29);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-20, 20);
    for (int m : {2, 5, 33}) {
        const int n = 11;
        dmat table = matrix(1, n, 1, m);
        dvec scores = dvector(1, m), flat = dvector(1, m), r = dvector(1, n);
        for (int i = 1; i <= n; i++)
            for (int j = 1; j <= m; j++) table[i][j] = i == 6 ? 3.0 : std::ldexp(mantissa(rng), exponent(rng));
        for (int j = 1; j <= m; j++) {
            scores[j] = std::ldexp(mantissa(rng), exponent(rng));
            // The mean of equal values of -0.5 is exact, so the deviations are true zeros and the
            // constant case is reached without rounding noise.
            flat[j] = -0.5;
        }
        for (dvec y : {scores, flat})
            for (int first = 1; first <= n; first++)
                for (int last = first; last <= n; last++) {
                    // An absolute correlation is never negative, so -1 marks entries not written.
                    // For genes 3..7, entries 1, 2 and 8 to 11 must still hold it afterwards,
                    // which catches a group writing past its range.
                    for (int i = 1; i <= n; i++) r[i] = -1.0;
                    absolute_correlations_fast(table, first, last, y, m, r);
                    for (int i = 1; i <= n; i++) {
                        // table[i] hands correlation() one gene's row. The sign is dropped here
                        // because the grouped routine returns magnitudes.
                        double expected = i < first || i > last ? -1.0 : std::fabs(correlation(table[i], y, m));
                        EXPECT_TRUE(same_bits(r[i], expected))
                            << m << " samples, genes " << first << ".." << last << ", gene " << i << ": " << r[i]
                            << " for " << expected;
                    }
                }
        dvector_free(r, 1, n);
        dvector_free(flat, 1, m);
        dvector_free(scores, 1, m);
        matrix_free(table, 1, n, 1, m);
    }
}
