// Eigen-decomposition of dense real symmetric matrices: Householder reduction
// to tridiagonal form, then QL sweeps with implicit shifts. Matrices and
// vectors are subscripted 1..n.
#pragma once

#include "numerics/memory/arrays.h"

// Reduces the symmetric matrix a[1..n][1..n] to tridiagonal form T = Q^T A Q.
// Only the lower triangle with the diagonal is read. On return a holds the
// orthogonal Q, d[1..n] the diagonal of T and e[2..n] its subdiagonal
// (e[i] = T[i][i-1]), with e[1] = 0. Needs n >= 1.
void tridiagonalize(dmat a, int n, dvec d, dvec e);

// All eigenvalues and eigenvectors of the symmetric matrix a[1..n][1..n],
// of which only the lower triangle with the diagonal is read. On return d[k]
// is an eigenvalue (unsorted) and column k of a its unit eigenvector; the
// columns are orthonormal. An eigenvalue that needs more than 30 QL steps
// ends the process with "Too many iterations in tqli". Needs n >= 1.
void tqli(dmat a, dvec d, int n);
