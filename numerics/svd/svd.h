// Singular value decomposition by Householder bidiagonalisation and
// implicitly shifted QR sweeps.
#pragma once

#include "numerics/memory/arrays.h"

// A = U W V^T for A with rows 1..m and columns 1..n.
// On return A holds U (m x n), w[1..n] the singular values, V[1..n][1..n]
// the right singular vectors as columns (V itself, not its transpose).
// The values are not sorted; a value still unconverged after 30 sweeps is
// left as the last sweep made it, with no message and no sign correction.
void svd_decompose(dmat A, int m, int n, dvec w, dmat V);
