// Golub-Reinsch singular value decomposition, written step for step in the
// order of operations the rest of the program's results depend on.
#include "numerics/svd/svd.h"

#include "numerics/svd/detail/bidiagonal.h"
#include "numerics/svd/detail/diagonalise.h"
#include "numerics/svd/sign_and_hypot.h"

#include <cmath>

namespace {

// Applies each column operation of the diagonalisation to every row at once.
struct immediate_rotations {
    dmat A;
    int m;
    dmat V;
    int n;
    static void rotate(dmat M, int rows, int a, int b, double c, double s)
    {
        for (int r = 1; r <= rows; r++) {
            double y = M[r][a], z = M[r][b];
            M[r][a] = y * c + z * s;
            M[r][b] = z * c - y * s;
        }
    }
    void rotate_u(int a, int b, double c, double s) { rotate(A, m, a, b, c, s); }
    void rotate_v(int a, int b, double c, double s) { rotate(V, n, a, b, c, s); }
    void negate_v(int k)
    {
        for (int r = 1; r <= n; r++) V[r][k] = -V[r][k];
    }
};

} // namespace

void svd_bidiagonal_factors(dmat A, int m, int n, dvec w, dvec e, dmat V, double &norm_out)
{
    double g = 0.0, scale = 0.0, norm = 0.0;
    double f, h, s;
    int l = 1;

    // Householder reduction to upper bidiagonal form.
    for (int i = 1; i <= n; i++) {
        l = i + 1;
        e[i] = scale * g;
        g = s = scale = 0.0;
        // Column step: the reflector that zeroes column i below the diagonal.
        if (i <= m) {
            for (int k = i; k <= m; k++) scale += std::fabs(A[k][i]);
            if (scale != 0.0) {
                for (int k = i; k <= m; k++) {
                    A[k][i] /= scale;
                    s += A[k][i] * A[k][i];
                }
                f = A[i][i];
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
        // Row step: the reflector that zeroes row i right of the superdiagonal.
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
                for (int k = l; k <= n; k++) e[k] = A[i][k] / h;
                for (int j = l; j <= m; j++) {
                    s = 0.0;
                    for (int k = l; k <= n; k++) s += A[j][k] * A[i][k];
                    for (int k = l; k <= n; k++) A[j][k] += s * e[k];
                }
                for (int k = l; k <= n; k++) A[i][k] *= scale;
            }
        }
        double size = std::fabs(w[i]) + std::fabs(e[i]);
        norm = norm > size ? norm : size;
    }

    // Accumulation of the right-hand transformations.
    for (int i = n; i >= 1; i--) {
        if (i < n) {
            if (g != 0.0) {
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
    norm_out = norm;
}

void svd_decompose(dmat A, int m, int n, dvec w, dmat V)
{
    dvec e = dvector(1, n);
    double norm;
    svd_bidiagonal_factors(A, m, n, w, e, V, norm);

    // Diagonalisation of the bidiagonal form, one singular value at a time,
    // every rotation applied to the columns of A and V as it is made.
    immediate_rotations apply{A, m, V, n};
    diagonalise_bidiagonal(n, w, e, norm, apply);
    dvector_free(e, 1, n);
}
