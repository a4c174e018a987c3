// Random test matrices, filled from the generator of tests/support/test_seed.h.
#pragma once

#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "numerics/memory/arrays.h"
#include "tests/support/test_seed.h"

inline void fill_uniform(dmat a, int m, int n, std::mt19937_64 &rng, double lo = -1.0, double hi = 1.0)
{
    std::uniform_real_distribution<double> u(lo, hi);
    for (int i = 1; i <= m; i++)
        for (int j = 1; j <= n; j++) a[i][j] = u(rng);
}

inline dmat copy_matrix(dmat a, int m, int n)
{
    dmat c = matrix(1, m, 1, n);
    for (int i = 1; i <= m; i++)
        for (int j = 1; j <= n; j++) c[i][j] = a[i][j];
    return c;
}

// A named kind of test matrix: how to fill an m x n matrix of that kind.
using matrix_fill = std::function<void(dmat, int, int, std::mt19937_64 &)>;

struct matrix_case {
    const char *name;
    int m, n;
    matrix_fill fill;
};

// A = X Y^T with inner dimension r: rank r exactly in exact arithmetic.
inline matrix_fill low_rank(int r)
{
    return [r](dmat a, int m, int n, std::mt19937_64 &rng) {
        dmat x = matrix(1, m, 1, r), y = matrix(1, n, 1, r);
        fill_uniform(x, m, r, rng);
        fill_uniform(y, n, r, rng);
        for (int i = 1; i <= m; i++)
            for (int j = 1; j <= n; j++) {
                double s = 0.0;
                for (int k = 1; k <= r; k++) s += x[i][k] * y[j][k];
                a[i][j] = s;
            }
        matrix_free(y, 1, n, 1, r);
        matrix_free(x, 1, m, 1, r);
    };
}

// The catalogue of hard inputs the decompositions are tested on: random,
// square, tall-skinny (tall enough for the threaded decompositions to split
// the rows), centred like expression data (with duplicated and constant
// rows), rank-deficient, with zero columns, graded and clustered singular
// values, zero, identity, wide, and the tiny cases.
inline std::vector<matrix_case> decomposition_catalogue()
{
    matrix_fill random = [](dmat a, int m, int n, std::mt19937_64 &rng) { fill_uniform(a, m, n, rng); };
    matrix_fill expression_like = [](dmat a, int m, int n, std::mt19937_64 &rng) {
        fill_uniform(a, m, n, rng, 0.0, 12.0);
        for (int i = 2; i <= m; i += 7)
            for (int j = 1; j <= n; j++) a[i][j] = a[i - 1][j];
        for (int j = 1; j <= n; j++) a[m][j] = 3.0;
        for (int i = 1; i <= m; i++) {
            double s = 0.0;
            for (int j = 1; j <= n; j++) s += a[i][j];
            for (int j = 1; j <= n; j++) a[i][j] -= s / n;
        }
    };
    // Columns scaled by 10^-(j-1): singular values over many decades.
    matrix_fill graded = [](dmat a, int m, int n, std::mt19937_64 &rng) {
        fill_uniform(a, m, n, rng);
        for (int i = 1; i <= m; i++)
            for (int j = 1; j <= n; j++) a[i][j] *= std::pow(10.0, -(j - 1));
    };
    // The identity plus 1e-10 noise: nearly equal singular values.
    matrix_fill clustered = [](dmat a, int m, int n, std::mt19937_64 &rng) {
        fill_uniform(a, m, n, rng, -1e-10, 1e-10);
        for (int j = 1; j <= n && j <= m; j++) a[j][j] += 1.0;
    };
    matrix_fill zero = [](dmat a, int m, int n, std::mt19937_64 &) {
        for (int i = 1; i <= m; i++)
            for (int j = 1; j <= n; j++) a[i][j] = 0.0;
    };
    matrix_fill identity = [](dmat a, int m, int n, std::mt19937_64 &) {
        for (int i = 1; i <= m; i++)
            for (int j = 1; j <= n; j++) a[i][j] = i == j ? 1.0 : 0.0;
    };
    // Two columns exactly zero: steps whose column has nothing to reflect.
    matrix_fill zero_columns = [](dmat a, int m, int n, std::mt19937_64 &rng) {
        fill_uniform(a, m, n, rng);
        for (int i = 1; i <= m; i++) a[i][3] = a[i][n - 2] = 0.0;
    };
    return {
        {"random 5 x 3", 5, 3, random},
        {"random square 40 x 40", 40, 40, random},
        // One owner sweeps its rows in three blocks of the fused update.
        {"tall-skinny 4500 x 40", 4500, 40, random},
        {"tall 700 x 129", 700, 129, random},
        // With two threads each takes 280 rows, fewer than the columns.
        {"tall 560 x 300", 560, 300, random},
        {"zero columns in 1300 x 20", 1300, 20, zero_columns},
        // Large enough for the row-major decomposition to split its steps.
        {"zero columns in 600 x 300", 600, 300, zero_columns},
        {"rank 30 of 600 x 300", 600, 300, low_rank(30)},
        {"rank 4 of 1300 x 50", 1300, 50, low_rank(4)},
        {"expression-like 300 x 38", 300, 38, expression_like},
        {"rank 3 of 30 x 12", 30, 12, low_rank(3)},
        {"rank 1 of 8 x 8", 8, 8, low_rank(1)},
        {"graded 20 x 10", 20, 10, graded},
        {"clustered 15 x 15", 15, 15, clustered},
        {"zero 6 x 4", 6, 4, zero},
        {"identity 7 x 7", 7, 7, identity},
        {"wide 3 x 6", 3, 6, random},
        {"1 x 1", 1, 1, random},
        {"2 x 2", 2, 2, random},
        {"2 x 1", 2, 1, random},
    };
}

// Powers of two the catalogue is also tested at: far from 1 but short of
// where the method breaks down. Its shift multiplies two entries, so at
// 2^510 a square overflows, and from about 2^-490 the product of two small
// singular values vanishes and the shift becomes 0 / 0 (rank-deficient
// members end in NaN). In between, where nothing overflows or turns
// subnormal, a power of two scales every operation exactly: w comes out
// scaled by the same power, U and V bit for bit unchanged.
struct catalogue_scale {
    const char *name;
    int exponent; // the entries are multiplied by 2^exponent
};

inline std::vector<catalogue_scale> catalogue_scales()
{
    return {{"", 0}, {" times 2^-400 (about 4e-121)", -400}, {" times 2^500 (about 3e150)", 500}};
}

inline void scale_matrix(dmat a, int m, int n, int exponent)
{
    for (int i = 1; i <= m; i++)
        for (int j = 1; j <= n; j++) a[i][j] = std::ldexp(a[i][j], exponent);
}

// Calls body(name, a, c) for every member c of the catalogue at every scale,
// with a filled from rng and scaled (and freed afterwards).
template <class Body>
void for_each_catalogue_matrix(std::mt19937_64 &rng, Body body)
{
    for (const matrix_case &c : decomposition_catalogue())
        for (const catalogue_scale &scale : catalogue_scales()) {
            std::string name = std::string(c.name) + scale.name;
            dmat a = matrix(1, c.m, 1, c.n);
            c.fill(a, c.m, c.n, rng);
            scale_matrix(a, c.m, c.n, scale.exponent);
            body(name, a, c);
            matrix_free(a, 1, c.m, 1, c.n);
        }
}
