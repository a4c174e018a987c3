// Dense matrix product, transpose and the inverse of a symmetric
// positive-definite matrix through its Cholesky factor. All subscripts run
// from 1; outputs come first and must not share storage with an input.
#pragma once

#include "numerics/memory/arrays.h"

// out[1..rows][1..cols] = a[1..rows][1..inner] * b[1..inner][1..cols].
void matrix_multiply(dmat out, dmat a, dmat b, int rows, int cols, int inner);

// out[j][i] = a[i][j] for a[1..rows][1..cols].
void matrix_transpose(dmat out, dmat a, int rows, int cols);

// inv = A^-1 for the symmetric positive-definite A in a[1..n][1..n], of
// which only the upper triangle with the diagonal is read. Leaves L^-1 (with
// A = L L^T) on and below the diagonal of a and zeros above it, and returns
// det A. Positive definiteness is not checked.
double cholesky_inverse(dmat a, dmat inv, int n);
