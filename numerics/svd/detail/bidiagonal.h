// The first stage of svd_decompose on its own, so that tests can check the
// bidiagonal factorisation before any sweep: the same code svd_decompose
// runs, not a copy of it.
#pragma once

#include "numerics/memory/arrays.h"

// Householder bidiagonalisation of A (rows 1..m, columns 1..n) and the
// accumulation of both sides' reflectors: on return A holds Q (m x n), V
// holds P (n x n), and A's input equals Q B P^T for the upper bidiagonal B
// with B[i][i] = w[i] and B[i-1][i] = e[i] (e[1] = 0). `norm` is the
// largest |w[i]| + |e[i]|, the yardstick of the diagonalisation.
void svd_bidiagonal_factors(dmat A, int m, int n, dvec w, dvec e, dmat V, double &norm);
