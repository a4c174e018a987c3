// Symmetric eigen-solver. Every sum runs in the order written here: the
// results are meant to be reproducible to the last bit, so loops are not to
// be reordered, fused or split.
#include "toolkit/eigen.h"

#include <cmath>

#include "numerics/svd/sign_and_hypot.h"

/*
 * tridiagonalize(a, n, d, e): Householder reduction of the symmetric matrix
 * a (lower triangle read) to T = Q^T A Q. Returns Q in a, diag(T) in d and
 * the subdiagonal in e[2..n], e[1] = 0. While row i is reduced, row i left of
 * the diagonal keeps the scaled Householder vector u, column i above the
 * diagonal keeps u / h and d[i] keeps h (0 for a row left alone); the
 * accumulation at the end consumes them.
 */
void tridiagonalize(dmat a, int n, dvec d, dvec e)
{
    for (int i = n; i >= 2; i--) {
        int l = i - 1;
        double h = 0.0;
        double scale = 0.0;
        if (l == 1) {
            e[i] = a[i][1];
        } else {
            for (int k = 1; k <= l; k++) scale += std::fabs(a[i][k]);
            if (scale == 0.0) {
                // Nothing left of the diagonal to annihilate.
                e[i] = a[i][l];
            } else {
                for (int k = 1; k <= l; k++) {
                    a[i][k] /= scale;
                    h += a[i][k] * a[i][k];
                }
                double f = a[i][l];
                double g = f >= 0.0 ? -std::sqrt(h) : std::sqrt(h);
                e[i] = scale * g;
                h -= f * g;
                a[i][l] = f - g;
                f = 0.0;
                for (int j = 1; j <= l; j++) {
                    a[j][i] = a[i][j] / h;
                    // (A u)_j from the lower triangle only: one running total
                    // along row j, then on down column j.
                    g = 0.0;
                    for (int k = 1; k <= j; k++) g += a[j][k] * a[i][k];
                    for (int k = j + 1; k <= l; k++) g += a[k][j] * a[i][k];
                    e[j] = g / h;
                    f += e[j] * a[i][j];
                }
                double w = f / (h + h);
                for (int j = 1; j <= l; j++) {
                    f = a[i][j];
                    g = e[j] - w * f;
                    e[j] = g;
                    for (int k = 1; k <= j; k++) a[j][k] -= (f * e[k] + g * a[i][k]);
                }
            }
        }
        d[i] = h;
    }

    d[1] = 0.0;
    e[1] = 0.0;

    for (int i = 1; i <= n; i++) {
        int l = i - 1;
        if (d[i] != 0.0) {
            for (int j = 1; j <= l; j++) {
                double g = 0.0;
                for (int k = 1; k <= l; k++) g += a[i][k] * a[k][j];
                for (int k = 1; k <= l; k++) a[k][j] -= g * a[k][i];
            }
        }
        d[i] = a[i][i];
        a[i][i] = 1.0;
        for (int j = 1; j <= l; j++) {
            a[i][j] = 0.0;
            a[j][i] = 0.0;
        }
    }
}

/*
 * tqli(a, d, n): eigenvalues d[1..n] (unsorted) and orthonormal eigenvectors,
 * column k of a belonging to d[k], of the symmetric matrix a (lower triangle
 * read). Reduces a with tridiagonalize, then runs implicit-shift QL sweeps,
 * rotating the accumulated Q along. At most 30 sweeps per eigenvalue, else
 * the process ends through run_time_error.
 */
void tqli(dmat a, dvec d, int n)
{
    dvec e = dvector(1, n);
    tridiagonalize(a, n, d, e);

    // From here on e[i] couples d[i] and d[i+1].
    for (int i = 2; i <= n; i++) e[i - 1] = e[i];
    e[n] = 0.0;

    for (int l = 1; l <= n; l++) {
        int iterations = 0;
        for (;;) {
            // An off-diagonal element is negligible when it does not change
            // the sum of its neighbours' magnitudes: no tolerance constant.
            int m;
            for (m = l; m <= n - 1; m++) {
                double t = std::fabs(d[m]) + std::fabs(d[m + 1]);
                if (std::fabs(e[m]) + t == t) break;
            }
            if (m == l) break;
            if (iterations == 30) run_time_error("Too many iterations in tqli");
            iterations++;

            // Wilkinson shift from the leading 2 x 2 block; g becomes d[m] - shift.
            double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
            double r = std::sqrt(g * g + 1.0);
            g = (d[m] - d[l]) + e[l] / (g + transfer_sign(r, g));

            double s = 1.0;
            double c = 1.0;
            double p = 0.0;
            bool ended_early = false;
            for (int i = m - 1; i >= l; i--) {
                double f = s * e[i];
                double b = c * e[i];
                // A plain square root of the squares, deliberately: when it
                // underflows to 0 the sweep stops and the split search resumes.
                r = std::sqrt(f * f + g * g);
                e[i + 1] = r;
                if (r == 0.0) {
                    d[i + 1] -= p;
                    e[m] = 0.0;
                    ended_early = true;
                    break;
                }
                s = f / r;
                c = g / r;
                g = d[i + 1] - p;
                r = (d[i] - g) * s + 2.0 * c * b;
                p = s * r;
                d[i + 1] = g + p;
                g = c * r - b;
                for (int k = 1; k <= n; k++) {
                    f = a[k][i + 1];
                    a[k][i + 1] = s * a[k][i] + c * f;
                    a[k][i] = c * a[k][i] - s * f;
                }
            }
            if (ended_early) continue;
            d[l] -= p;
            e[l] = g;
            e[m] = 0.0;
        }
    }

    dvector_free(e, 1, n);
}
