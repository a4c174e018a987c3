// Dot products of one column with several others, continued over a range
// of rows: the relayed sums of the tall decomposition. Internal to
// numerics/svd.
#pragma once

namespace svd_detail {

// s[w] += c[k] * t[w][k] for k = a .. b-1 in increasing k, for the columns
// w < width side by side. Each s[w] is one sum in row order, whichever way
// the columns are grouped into vector registers.
void continue_column_sums(const double *c, const double *const *t, int width, int a, int b, double *s);

// The same one column at a time in scalar code: the form the vector
// kernel is tested against, and the one used where 256-bit vectors are
// missing.
void continue_column_sums_scalar(const double *c, const double *const *t, int width, int a, int b, double *s);

} // namespace svd_detail
