// The literal decomposition of a copy of a matrix: the truth the fast
// decompositions are held to, bit for bit.
#pragma once

#include "numerics/memory/arrays.h"
#include "numerics/svd/svd.h"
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
