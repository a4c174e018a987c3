/*
 * Computes singular values into w and the right-hand factor V, without forming U. Householder
 * reflections reduce A to a diagonal w and superdiagonal e, leaving the row reflection vectors in
 * A's upper part, from which V is then built. The diagonalisation works on w and e alone and
 * records its column operations, which are finally replayed on V in panels of rows. V has to be
 * accumulated before the diagonalisation, which overwrites the e it reads. A's contents are lost.
 */
#include "numerics/svd_fast.h"

#include <cmath>
#include <vector>

#include "numerics/sign_and_hypot.h"
#include "numerics/svd_recorded.h"

using namespace svd_detail;

namespace {

// Row-major storage, V formed: the small decompositions.

// Householder bidiagonalisation of A (rows 1..m, columns 1..n), in place.
VECTOR_CLONES void bidiagonalise_rows(dmat A, int m, int n, dvec w, dvec e, double &g_out, int &l_out, double &norm_out)
{
    double g = 0.0, scale = 0.0, norm = 0.0, s, f, h;
    int l = 1;
    std::vector<double> acc(static_cast<size_t>(n) + 2);
    for (int i = 1; i <= n; i++) {
        l = i + 1;
        // The superdiagonal entry comes from the previous pass's row step, so e[1] is 0.
        e[i] = scale * g;
        g = s = scale = 0.0;
        if (i <= m) {
            for (int k = i; k <= m; k++) scale += std::fabs(A[k][i]);
            // A zero column needs no reflection: w[i] becomes 0 and the division by scale is
            // avoided.
            if (scale != 0.0) {
                for (int k = i; k <= m; k++) {
                    A[k][i] /= scale;
                    s += A[k][i] * A[k][i];
                }
                f = A[i][i];
                g = -transfer_sign(std::sqrt(s), f);
                // g takes the sign opposite to f, so f - g cannot cancel and h is negative. For a
                // column (3, 4), scale is 7, g = -5/7, h = -40/49 and w[i] = -5.
                h = f * g - s;
                A[i][i] = f - g;
                // The dot products of all columns j, accumulated row by row.
                for (int j = l; j <= n; j++) acc[static_cast<size_t>(j)] = 0.0;
                for (int k = i; k <= m; k++) {
                    const double *row = A[k].data();
                    // In the last pass l is n + 1 and the count 0; the n + 2 elements of acc keep
                    // the pointer in range.
                    add_multiple(acc.data() + l, row + (l - 1), row[i - 1], n - l + 1);
                }
                for (int j = l; j <= n; j++) acc[static_cast<size_t>(j)] /= h;
                for (int k = i; k <= m; k++) {
                    double *row = A[k].data();
                    double x = row[i - 1];
                    add_multiple(row + (l - 1), acc.data() + l, x, n - l + 1);
                    row[i - 1] = scale * x;
                }
            }
        }
        w[i] = scale * g;
        g = s = scale = 0.0;
        if (i <= m && i != n) {
            double *ri = A[i].data() + (l - 1);
            int len = n - l + 1;
            for (int k = 0; k < len; k++) scale += std::fabs(ri[k]);
            if (scale != 0.0) {
                for (int k = 0; k < len; k++) {
                    ri[k] /= scale;
                    s += ri[k] * ri[k];
                }
                f = ri[0];
                g = -transfer_sign(std::sqrt(s), f);
                h = f * g - s;
                ri[0] = f - g;
                // The part of e not yet final serves as scratch for the vector over h; each later
                // pass sets its own e[i] before reading it.
                for (int k = 0; k < len; k++) e[l + k] = ri[k] / h;
                const double *ek = &e[l];
                int j = l;
                // Four rows at a time: four independent sums, each in its
                // own order, instead of one long dependency chain (speed
                // only).
                for (; j + 3 <= m; j += 4) {
                    double *r0 = A[j].data() + (l - 1), *r1 = A[j + 1].data() + (l - 1);
                    double *r2 = A[j + 2].data() + (l - 1), *r3 = A[j + 3].data() + (l - 1);
                    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
                    for (int k = 0; k < len; k++) {
                        double x = ri[k];
                        s0 += r0[k] * x;
                        s1 += r1[k] * x;
                        s2 += r2[k] * x;
                        s3 += r3[k] * x;
                    }
                    add_multiple(r0, ek, s0, len);
                    add_multiple(r1, ek, s1, len);
                    add_multiple(r2, ek, s2, len);
                    add_multiple(r3, ek, s3, len);
                }
                // The up to three rows left over.
                for (; j <= m; j++) {
                    double *rj = A[j].data() + (l - 1);
                    double sj = 0.0;
                    for (int k = 0; k < len; k++) sj += rj[k] * ri[k];
                    add_multiple(rj, ek, sj, len);
                }
                for (int k = 0; k < len; k++) ri[k] *= scale;
            }
        }
        double size = std::fabs(w[i]) + std::fabs(e[i]);
        norm = norm > size ? norm : size;
    }
    g_out = g;
    l_out = l;
    norm_out = norm;
}

// The right-hand transformations accumulated in V, the dot products of all
// columns accumulated row by row.
VECTOR_CLONES void accumulate_v(dmat A, int n, dvec e, dmat V, double g, int l)
{
    std::vector<double> acc(static_cast<size_t>(n) + 2);
    for (int i = n; i >= 1; i--) {
        if (i < n) {
            if (g != 0.0) {
                // g is nonzero only where the row step ran, so row i exists.
                const double *ri = A[i].data();
                // Here g is e[l]. Dividing twice avoids forming a product that might underflow,
                // and the row's scale cancels in the update below. A row tail (3, 4) was left as
                // (8, 4) with g = -5, giving -0.2 and -0.1.
                for (int j = l; j <= n; j++) V[j][i] = (ri[j - 1] / ri[l - 1]) / g;
                for (int j = l; j <= n; j++) acc[static_cast<size_t>(j)] = 0.0;
                for (int k = l; k <= n; k++) add_multiple(acc.data() + l, V[k].data() + (l - 1), ri[k - 1], n - l + 1);
                for (int k = l; k <= n; k++) {
                    double *vk = V[k].data();
                    add_multiple(vk + (l - 1), acc.data() + l, vk[i - 1], n - l + 1);
                }
            }
            // Column i held the reflection's factors until now; clearing it with row i extends V
            // by an identity row and column, so V needs no initial values.
            for (int j = l; j <= n; j++) V[i][j] = V[j][i] = 0.0;
        }
        V[i][i] = 1.0;
        g = e[i];
        l = i;
    }
}

// Applies the operations to rows 1..rows of M (columns 1..cols).
void apply_ops_to_rows(dmat M, int rows, int cols, const std::vector<column_op> &ops)
{
    if (ops.empty()) return;
    // Columns count from 1, so the panel's column 0 stays unused.
    std::vector<double> panel(static_cast<size_t>(cols + 1) * PANEL_ROWS);
    for (int r0 = 1; r0 <= rows; r0 += PANEL_ROWS) {
        // The last panel may be short: 70 rows go as 32, 32 and 6, with the column stride still
        // PANEL_ROWS.
        int count = rows - r0 + 1 < PANEL_ROWS ? rows - r0 + 1 : PANEL_ROWS;
        for (int r = 0; r < count; r++)
            for (int j = 1; j <= cols; j++) panel[static_cast<size_t>(j) * PANEL_ROWS + r] = M[r0 + r][j];
        apply_ops_to_panel(panel.data(), count, ops);
        for (int r = 0; r < count; r++)
            for (int j = 1; j <= cols; j++) M[r0 + r][j] = panel[static_cast<size_t>(j) * PANEL_ROWS + r];
    }
}

} // namespace

void svd_decompose_v(dmat A, int m, int n, dvec w, dmat V)
{
    dvec e = dvector(1, n);
    double g, norm;
    int l;
    bidiagonalise_rows(A, m, n, w, e, g, l, norm);
    accumulate_v(A, n, e, V, g, l);
    // Rotation records are reused across calls on the same thread.
    thread_local std::vector<column_op> v_ops;
    // The recorder only appends, so the previous call's operations must go first.
    v_ops.clear();
    // The null list drops the rotations of U.
    diagonalise(n, w, e, norm, nullptr, &v_ops);
    apply_ops_to_rows(V, n, n, v_ops);
    dvector_free(e, 1, n);
}
