// Seeded random test matrices. The seed is printed by the tests that use it
// and may be set with GENESEL_TEST_SEED to replay a failure.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <random>

#include "numerics/arrays.h"

inline std::uint64_t test_seed()
{
    const char *s = std::getenv("GENESEL_TEST_SEED");
    return s && *s ? std::strtoull(s, nullptr, 10) : 20261222u;
}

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
