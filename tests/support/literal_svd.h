// The literal decomposition of a copy of a matrix: the truth the fast
// decompositions are held to, bit for bit.
#pragma once

#include "numerics/memory/arrays.h"
#include "numerics/svd/svd.h"
#include "tests/support/exact_bits.h"
#include "tests/support/random_matrices.h"

struct literal_svd {
    int m, n;
    dmat u; // the copy, holding U once decomposed
    dvec w;
    dmat v;
    literal_svd(dmat a, int rows, int columns)
        : m(rows), n(columns), u(copy_matrix(a, rows, columns)), w(dvector(1, columns)), v(matrix(1, columns, 1, columns))
    {
        svd_decompose(u, m, n, w, v);
    }
    ~literal_svd()
    {
        matrix_free(v, 1, n, 1, n);
        dvector_free(w, 1, n);
        matrix_free(u, 1, m, 1, n);
    }
    literal_svd(const literal_svd &) = delete;
    literal_svd &operator=(const literal_svd &) = delete;
};

// The elements of w and of the factor (U of `rows` rows, or V) that differ
// from the literal decomposition's.
inline int differing_from_literal(const literal_svd &truth, dvec w, dmat factor, int rows, int n, bool is_u)
{
    int differing = 0;
    for (int j = 1; j <= n; j++) {
        differing += !same_bits(truth.w[j], w[j]);
        for (int i = 1; i <= rows; i++) differing += !same_bits((is_u ? truth.u : truth.v)[i][j], factor[i][j]);
    }
    return differing;
}
