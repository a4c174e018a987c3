// Dense matrix helpers of the toolkit. Sums accumulate in the order written.
#include "toolkit/matrix_helpers.h"

#include <cmath>

/*
 * matrix_multiply(out, a, b, rows, cols, inner): out = a b, each element
 * cleared and then accumulated over k = 1..inner in place. With inner = 0
 * out becomes all zeros; with rows or cols 0 nothing is written.
 */
void matrix_multiply(dmat out, dmat a, dmat b, int rows, int cols, int inner)
{
    for (int i = 1; i <= rows; i++) {
        for (int j = 1; j <= cols; j++) {
            out[i][j] = 0.0;
            for (int k = 1; k <= inner; k++) out[i][j] += a[i][k] * b[k][j];
        }
    }
}

/*
 * matrix_transpose(out, a, rows, cols): out[j][i] = a[i][j], out being
 * cols x rows.
 */
void matrix_transpose(dmat out, dmat a, int rows, int cols)
{
    for (int i = 1; i <= rows; i++)
        for (int j = 1; j <= cols; j++) out[j][i] = a[i][j];
}

/*
 * cholesky_inverse(a, inv, n): for symmetric positive-definite A given by
 * the upper triangle of a, sets inv = A^-1, leaves L^-1 in the lower
 * triangle of a (zeros above) and returns det A, the product of the pivots
 * before their square roots. A pivot that is zero or negative is not
 * reported; infinities and NaNs then spread into the results.
 */
double cholesky_inverse(dmat a, dmat inv, int n)
{
    double det = 1.0;
    dvec q = dvector(1, n); // the diagonal of L

    // A = L L^T, L built below the diagonal so that the upper triangle,
    // the input, stays readable until each of its elements has been used.
    for (int i = 1; i <= n; i++) {
        for (int j = i; j <= n; j++) {
            double sum = a[i][j];
            for (int k = i - 1; k >= 1; k--) sum -= a[i][k] * a[j][k];
            if (j == i) {
                det *= sum;
                q[i] = std::sqrt(sum);
            } else {
                a[j][i] = sum / q[i];
            }
        }
    }

    // L^-1 in place, column by column.
    for (int i = 1; i <= n; i++) {
        a[i][i] = 1.0 / q[i];
        for (int j = i + 1; j <= n; j++) {
            double sum = 0.0;
            for (int k = i; k <= j - 1; k++) sum -= a[j][k] * a[k][i];
            a[j][i] = sum / q[j];
        }
    }

    // Zeros above the diagonal let the product below run over 1..n.
    for (int i = 1; i <= n; i++)
        for (int j = i + 1; j <= n; j++) a[i][j] = 0.0;

    // A^-1 = (L^-1)^T L^-1, every element on its own: inv is exactly symmetric.
    for (int i = 1; i <= n; i++) {
        for (int j = 1; j <= n; j++) {
            inv[i][j] = 0.0;
            for (int k = 1; k <= n; k++) inv[i][j] += a[k][i] * a[k][j];
        }
    }

    dvector_free(q, 1, n);
    return det;
}
