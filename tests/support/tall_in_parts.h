// The decompositions held by row owners, for tests: the owners copy their
// parts of the matrix in, and U or V comes back out.
#pragma once

#include "numerics/svd/detail/tall_v.h"
#include "numerics/svd/svd_fast.h"

// Decomposes a (rows 1..m, columns 1..n); U goes to u (m x n).
inline void decompose_in_parts(dmat a, int m, int n, dvec w, dmat u, thread_pool *pool,
                               const svd_tuning &tuning = svd_tuning())
{
    svd_decompose_u_in_parts(
        m, n, w, pool,
        [&](const tall_columns &A, int t) {
            for (int j = 1; j <= n; j++)
                for (int k = A.begin(t); k < A.end(t); k++) A.part(t, j)[k - A.begin(t)] = a[k + 1][j];
        },
        [&](const tall_columns &U) {
            for (int t = 0; t < U.owners; t++)
                for (int j = 1; j <= n; j++)
                    for (int k = U.begin(t); k < U.end(t); k++) u[k + 1][j] = U.part(t, j)[k - U.begin(t)];
        },
        tuning);
}

// Decomposes a (rows 1..m, columns 1..n, m >= n) through
// svd_decompose_v_in_parts; V goes to v (n x n).
inline void decompose_v_in_parts(dmat a, int m, int n, dvec w, dmat v, thread_pool *pool,
                                 const svd_tuning &tuning = svd_tuning())
{
    svd_decompose_v_in_parts(
        m, n, w, v, pool,
        [&](const tall_columns &A, int t) {
            for (int j = 1; j <= n; j++)
                for (int k = A.begin(t); k < A.end(t); k++) A.part(t, j)[k - A.begin(t)] = a[k + 1][j];
        },
        tuning);
}
