// Golub-Reinsch singular value decomposition, written step for step in the
// order of operations the rest of the program's results depend on.
#include "numerics/svd.h"

#include <cmath>

// A negative zero passes the comparison, so (3, -0.0) gives 3.
double transfer_sign(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// For 3e200 and 4e200 the squares would overflow; here r = 0.75 and the result is 4e200 * 1.25 =
// 5e200.
double safe_hypot(double a, double b)
{
    double p = std::fabs(a);
    double q = std::fabs(b);
    if (p > q) {
        double r = q / p;
        return p * std::sqrt(1.0 + r * r);
    }
    // For ordinary numbers q is the larger magnitude here, so both are zero and the ratio would be
    // 0/0.
    if (q == 0.0) return 0.0;
    double r = p / q;
    return q * std::sqrt(1.0 + r * r);
}

// Factors the m by n matrix A into U * diag(w) * transpose(V), all arrays 1-based. A is
// overwritten by U, V itself is returned rather than its transpose, and the values in w are
// non-negative but not sorted.
void svd_decompose(dmat A, int m, int n, dvec w, dmat V)
{
    dvec e = dvector(1, n);
    double g = 0.0, scale = 0.0, norm = 0.0;
    double f, h, s, c, x, y, z;
    int l = 1;

    // Householder reduction to upper bidiagonal form.
    for (int i = 1; i <= n; i++) {
        l = i + 1;
        // g and scale still hold the result of the previous row step, so e[i] is the element above
        // w[i]. Both start at zero, which makes e[1] zero.
        e[i] = scale * g;
        g = s = scale = 0.0;
        if (i <= m) {
            // Dividing by the column's absolute sum keeps the squares in range; the reflection
            // vector is scaled back afterwards.
            for (int k = i; k <= m; k++) scale += std::fabs(A[k][i]);
            if (scale != 0.0) {
                for (int k = i; k <= m; k++) {
                    A[k][i] /= scale;
                    s += A[k][i] * A[k][i];
                }
                f = A[i][i];
                // g takes the sign opposite to f, so f - g adds magnitudes and loses no digits. A
                // column (3, 4) has scale 7, f = 3/7 and g = -5/7, so w[i] becomes -5; signs are
                // put right at the end.
                g = -transfer_sign(std::sqrt(s), f);
                h = f * g - s;
                A[i][i] = f - g;
                for (int j = l; j <= n; j++) {
                    s = 0.0;
                    for (int k = i; k <= m; k++) s += A[k][i] * A[k][j];
                    f = s / h;
                    for (int k = i; k <= m; k++) A[k][j] += f * A[k][i];
                }
                for (int k = i; k <= m; k++) A[k][i] *= scale;
            }
        }
        w[i] = scale * g;
        g = s = scale = 0.0;
        // The last column has nothing to its right to eliminate.
        if (i <= m && i != n) {
            for (int k = l; k <= n; k++) scale += std::fabs(A[i][k]);
            if (scale != 0.0) {
                for (int k = l; k <= n; k++) {
                    A[i][k] /= scale;
                    s += A[i][k] * A[i][k];
                }
                f = A[i][l];
                g = -transfer_sign(std::sqrt(s), f);
                h = f * g - s;
                A[i][l] = f - g;
                // The part of e from l on serves as scratch space; later turns of the loop
                // overwrite it with the real elements.
                for (int k = l; k <= n; k++) e[k] = A[i][k] / h;
                for (int j = l; j <= m; j++) {
                    s = 0.0;
                    for (int k = l; k <= n; k++) s += A[j][k] * A[i][k];
                    for (int k = l; k <= n; k++) A[j][k] += s * e[k];
                }
                for (int k = l; k <= n; k++) A[i][k] *= scale;
            }
        }
        // The largest such sum is the yardstick by which elements are later judged negligible.
        double size = std::fabs(w[i]) + std::fabs(e[i]);
        norm = norm > size ? norm : size;
    }

    // Accumulation of the right-hand transformations.
    for (int i = n; i >= 1; i--) {
        if (i < n) {
            // g and l come from the previous turn, so g is e[i + 1]. Zero means that row had no
            // reflection, and only the identity's row and column are set.
            if (g != 0.0) {
                // Two divisions instead of one by the product, which could underflow.
                for (int j = l; j <= n; j++) V[j][i] = (A[i][j] / A[i][l]) / g;
                for (int j = l; j <= n; j++) {
                    s = 0.0;
                    for (int k = l; k <= n; k++) s += A[i][k] * V[k][j];
                    for (int k = l; k <= n; k++) V[k][j] += s * V[k][i];
                }
            }
            for (int j = l; j <= n; j++) V[i][j] = V[j][i] = 0.0;
        }
        V[i][i] = 1.0;
        g = e[i];
        l = i;
    }

    // Accumulation of the left-hand transformations: A becomes U.
    for (int i = m < n ? m : n; i >= 1; i--) {
        l = i + 1;
        g = w[i];
        // This clears the row vectors that the loop for V has just read, so the two accumulations
        // cannot change places.
        for (int j = l; j <= n; j++) A[i][j] = 0.0;
        if (g != 0.0) {
            g = 1.0 / g;
            for (int j = l; j <= n; j++) {
                s = 0.0;
                for (int k = l; k <= m; k++) s += A[k][i] * A[k][j];
                f = (s / A[i][i]) * g;
                for (int k = i; k <= m; k++) A[k][j] += f * A[k][i];
            }
            for (int j = i; j <= m; j++) A[j][i] *= g;
        } else {
            for (int j = i; j <= m; j++) A[j][i] = 0.0;
        }
        A[i][i] += 1.0;
    }

    // Diagonalisation of the bidiagonal form, one singular value at a time.
    for (int k = n; k >= 1; k--) {
        for (int pass = 1; pass <= 30; pass++) {
            bool cancel = true;
            // e[1] is always zero here, so the search ends at l = 1; the
            // explicit test keeps it there even when norm is not a number.
            for (l = k; l >= 1; l--) {
                // An element is negligible when adding it leaves norm unchanged, as 1e-17 does
                // beside 1.
                if (l == 1 || std::fabs(e[l]) + norm == norm) {
                    cancel = false;
                    break;
                }
                if (std::fabs(w[l - 1]) + norm == norm) break;
            }
            // w[l - 1] is negligible but e[l] is not: rotations of column l - 1 of A with columns
            // l to k remove e[l], so that the block from l to k stands alone.
            if (cancel) {
                int nm = l - 1;
                c = 0.0;
                s = 1.0;
                for (int i = l; i <= k; i++) {
                    f = s * e[i];
                    e[i] = c * e[i];
                    if (std::fabs(f) + norm == norm) break;
                    g = w[i];
                    h = safe_hypot(f, g);
                    w[i] = h;
                    h = 1.0 / h;
                    c = g * h;
                    s = -f * h;
                    for (int r = 1; r <= m; r++) {
                        y = A[r][nm];
                        z = A[r][i];
                        A[r][nm] = y * c + z * s;
                        A[r][i] = z * c - y * s;
                    }
                }
            }
            z = w[k];
            // The block has shrunk to one element, so w[k] has converged. Flipping the sign of
            // both w[k] and its column of V leaves the product unchanged.
            if (l == k) {
                if (z < 0.0) {
                    w[k] = -z;
                    for (int r = 1; r <= n; r++) V[r][k] = -V[r][k];
                }
                break;
            }
            x = w[l];
            y = w[k - 1];
            g = e[k - 1];
            h = e[k];
            // The shift is taken from the trailing 2 by 2 corner of the block; differences of
            // squares are written as products to limit overflow and cancellation.
            f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = safe_hypot(f, 1.0);
            f = ((x - z) * (x + z) + h * ((y / (f + transfer_sign(g, f))) - h)) / x;
            c = s = 1.0;
            // One QR sweep: each turn rotates columns j and i of V, then the same columns of A,
            // pushing the unwanted element down until it leaves the block.
            for (int j = l; j <= k - 1; j++) {
                int i = j + 1;
                g = e[i];
                y = w[i];
                h = s * g;
                g = c * g;
                z = safe_hypot(f, h);
                e[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                for (int r = 1; r <= n; r++) {
                    double p = V[r][j], q = V[r][i];
                    V[r][j] = p * c + q * s;
                    V[r][i] = q * c - p * s;
                }
                z = safe_hypot(f, h);
                w[j] = z;
                // With z zero any rotation will do, so the previous c and s are kept and the
                // division is avoided.
                if (z != 0.0) {
                    z = 1.0 / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                for (int r = 1; r <= m; r++) {
                    double p = A[r][j], q = A[r][i];
                    A[r][j] = p * c + q * s;
                    A[r][i] = q * c - p * s;
                }
            }
            // The sweep stored a value in e[l], which must be zero at the top of the block; f and
            // x carry the last elements into the next pass.
            e[l] = 0.0;
            e[k] = f;
            w[k] = x;
        }
    }
    dvector_free(e, 1, n);
}
