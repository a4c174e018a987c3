#include "numerics/svd_fast.h"

#include <cmath>
#include <vector>

#include "numerics/svd.h"
#include "numerics/thread_pool.h"

namespace {

// Rows of U transposed into one panel while the recorded rotations are
// applied: 32 rows of a few hundred columns stay in the first-level cache.
const int PANEL_ROWS = 32;

// One recorded operation on a pair of columns: the rotation
// (a, b) <- (a c + b s, b c - a s), or with b < 0 the negation of column a.
struct column_op {
    int a, b;
    double c, s;
};

// The diagonalisation's scalar recurrence exactly as in svd_decompose,
// with the column operations on U and V recorded instead of applied.
void diagonalise(int n, dvec w, dvec e, double norm, std::vector<column_op> *u_ops, std::vector<column_op> *v_ops)
{
    double c, s, f, g, h, x, y, z;
    int l;
    for (int k = n; k >= 1; k--) {
        for (int pass = 1; pass <= 30; pass++) {
            bool cancel = true;
            for (l = k; l >= 1; l--) {
                if (l == 1 || std::fabs(e[l]) + norm == norm) {
                    cancel = false;
                    break;
                }
                if (std::fabs(w[l - 1]) + norm == norm) break;
            }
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
                    if (u_ops) u_ops->push_back({nm, i, c, s});
                }
            }
            z = w[k];
            if (l == k) {
                if (z < 0.0) {
                    w[k] = -z;
                    if (v_ops) v_ops->push_back({k, -1, 0.0, 0.0});
                }
                break;
            }
            x = w[l];
            y = w[k - 1];
            g = e[k - 1];
            h = e[k];
            f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = safe_hypot(f, 1.0);
            f = ((x - z) * (x + z) + h * ((y / (f + transfer_sign(g, f))) - h)) / x;
            c = s = 1.0;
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
                if (v_ops) v_ops->push_back({j, i, c, s});
                z = safe_hypot(f, h);
                w[j] = z;
                if (z != 0.0) {
                    z = 1.0 / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                if (u_ops) u_ops->push_back({j, i, c, s});
            }
            e[l] = 0.0;
            e[k] = f;
            w[k] = x;
        }
    }
}

// (a, b) <- (a c + b s, b c - a s) elementwise; a and b never overlap.
inline void rotate_pair(double *__restrict a, double *__restrict b, int rows, double c, double s)
{
    for (int r = 0; r < rows; r++) {
        double y = a[r], z = b[r];
        a[r] = y * c + z * s;
        b[r] = z * c - y * s;
    }
}

// Applies the operations, in order, to the columns of `panel`, which holds
// `rows` rows side by side: column j of all rows at panel[j * PANEL_ROWS].
// Each operation runs along contiguous memory across the rows.
// Built twice, for processors with and without 256-bit vectors; both
// perform the same multiplications and additions on every element. The
// sanitizers instrument the resolver that picks one, which runs before they
// are initialised, so their builds keep the one version.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VECTOR_CLONES
#else
#define VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif

VECTOR_CLONES void apply_ops_to_panel(double *panel, int rows, const std::vector<column_op> &ops)
{
    for (const column_op &op : ops) {
        double *pa = panel + static_cast<size_t>(op.a) * PANEL_ROWS;
        if (op.b < 0) {
            for (int r = 0; r < rows; r++) pa[r] = -pa[r];
            continue;
        }
        rotate_pair(pa, panel + static_cast<size_t>(op.b) * PANEL_ROWS, rows, op.c, op.s);
    }
}

// ---- Row-major storage, V formed: small decompositions ----

// Householder bidiagonalisation of A (rows 1..m, columns 1..n), in place.
void bidiagonalise_rows(dmat A, int m, int n, dvec w, dvec e, double &g_out, int &l_out, double &norm_out)
{
    double g = 0.0, scale = 0.0, norm = 0.0, s, f, h;
    int l = 1;
    std::vector<double> acc(static_cast<size_t>(n) + 2);
    for (int i = 1; i <= n; i++) {
        l = i + 1;
        e[i] = scale * g;
        g = s = scale = 0.0;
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
                // The dot products of all columns j, accumulated row by row.
                for (int j = l; j <= n; j++) acc[static_cast<size_t>(j)] = 0.0;
                for (int k = i; k <= m; k++) {
                    const double *row = A[k].data();
                    double x = row[i - 1];
                    for (int j = l; j <= n; j++) acc[static_cast<size_t>(j)] += x * row[j - 1];
                }
                for (int j = l; j <= n; j++) acc[static_cast<size_t>(j)] /= h;
                for (int k = i; k <= m; k++) {
                    double *row = A[k].data();
                    double x = row[i - 1];
                    for (int j = l; j <= n; j++) row[j - 1] += acc[static_cast<size_t>(j)] * x;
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
                for (int k = 0; k < len; k++) e[l + k] = ri[k] / h;
                const double *ek = &e[l];
                int j = l;
                // Four rows at a time: four independent sums, each in its
                // own order, instead of one long dependency chain.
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
                    for (int k = 0; k < len; k++) {
                        double y = ek[k];
                        r0[k] += s0 * y;
                        r1[k] += s1 * y;
                        r2[k] += s2 * y;
                        r3[k] += s3 * y;
                    }
                }
                for (; j <= m; j++) {
                    double *rj = A[j].data() + (l - 1);
                    double sj = 0.0;
                    for (int k = 0; k < len; k++) sj += rj[k] * ri[k];
                    for (int k = 0; k < len; k++) rj[k] += sj * ek[k];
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
void accumulate_v(dmat A, int n, dvec e, dmat V, double g, int l)
{
    std::vector<double> acc(static_cast<size_t>(n) + 2);
    for (int i = n; i >= 1; i--) {
        if (i < n) {
            const double *ri = A[i].data();
            if (g != 0.0) {
                for (int j = l; j <= n; j++) V[j][i] = (ri[j - 1] / ri[l - 1]) / g;
                for (int j = l; j <= n; j++) acc[static_cast<size_t>(j)] = 0.0;
                for (int k = l; k <= n; k++) {
                    const double *vk = V[k].data();
                    double x = ri[k - 1];
                    for (int j = l; j <= n; j++) acc[static_cast<size_t>(j)] += x * vk[j - 1];
                }
                for (int k = l; k <= n; k++) {
                    double *vk = V[k].data();
                    double x = vk[i - 1];
                    for (int j = l; j <= n; j++) vk[j - 1] += acc[static_cast<size_t>(j)] * x;
                }
            }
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
    std::vector<double> panel(static_cast<size_t>(cols + 1) * PANEL_ROWS);
    for (int r0 = 1; r0 <= rows; r0 += PANEL_ROWS) {
        int count = rows - r0 + 1 < PANEL_ROWS ? rows - r0 + 1 : PANEL_ROWS;
        for (int r = 0; r < count; r++)
            for (int j = 1; j <= cols; j++) panel[static_cast<size_t>(j) * PANEL_ROWS + r] = M[r0 + r][j];
        apply_ops_to_panel(panel.data(), count, ops);
        for (int r = 0; r < count; r++)
            for (int j = 1; j <= cols; j++) M[r0 + r][j] = panel[static_cast<size_t>(j) * PANEL_ROWS + r];
    }
}

// ---- Transposed storage, U formed: tall decompositions ----

// Work of at least this many element updates per worker is worth a
// handshake with the pool; below it a step runs on the calling thread.
const int WORK_PER_WORKER = 32768;
const int ROWS_PER_WORKER = 256;

int at_least(int value, int floor) { return value > floor ? value : floor; }

// Rows of A whose row-step sums are formed together: their slices of all
// columns stay in the second-level cache until the update reads them again.
const int ROW_STEP_BLOCK = 256;

// For every column j of A in [j0, j1] (row j of At): the dot product of
// A's column `col` with column j over rows k0..k1, in increasing k, then
// column j += f(dot) times column `col` over rows u0..k1. The columns are
// independent, so they go to the workers in chunks, each worker running
// several dot products side by side.
template <class Factor>
void dot_and_update_columns(thread_pool *pool, dmat At, int col, int k0, int u0, int k1, int j0, int j1,
                            Factor factor)
{
    const double *c = At[col].data();
    int per_worker = at_least(WORK_PER_WORKER / at_least(k1 - u0 + 1, 1), 1);
    parallel_for(pool, j1 - j0 + 1, per_worker, [&](int, int begin, int end) {
        int j = j0 + begin, last = j0 + end - 1;
        for (; j + 3 <= last; j += 4) {
            double *t0 = At[j].data(), *t1 = At[j + 1].data(), *t2 = At[j + 2].data(), *t3 = At[j + 3].data();
            double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
            for (int k = k0 - 1; k < k1; k++) {
                double x = c[k];
                s0 += x * t0[k];
                s1 += x * t1[k];
                s2 += x * t2[k];
                s3 += x * t3[k];
            }
            double f0 = factor(s0), f1 = factor(s1), f2 = factor(s2), f3 = factor(s3);
            for (int k = u0 - 1; k < k1; k++) {
                double x = c[k];
                t0[k] += f0 * x;
                t1[k] += f1 * x;
                t2[k] += f2 * x;
                t3[k] += f3 * x;
            }
        }
        for (; j <= last; j++) {
            double *t = At[j].data();
            double s = 0.0;
            for (int k = k0 - 1; k < k1; k++) s += c[k] * t[k];
            double f = factor(s);
            for (int k = u0 - 1; k < k1; k++) t[k] += f * c[k];
        }
    });
}

void bidiagonalise_transposed(thread_pool *pool, dmat At, int m, int n, dvec w, dvec e, double &norm_out)
{
    double g = 0.0, scale = 0.0, norm = 0.0, s, f, h;
    std::vector<double> row(static_cast<size_t>(n) + 2);
    std::vector<double> sums(static_cast<size_t>(m) + 2);
    for (int i = 1; i <= n; i++) {
        int l = i + 1;
        e[i] = scale * g;
        g = s = scale = 0.0;
        if (i <= m) {
            double *ci = At[i].data(); // column i of A
            for (int k = i - 1; k < m; k++) scale += std::fabs(ci[k]);
            if (scale != 0.0) {
                for (int k = i - 1; k < m; k++) {
                    ci[k] /= scale;
                    s += ci[k] * ci[k];
                }
                f = ci[i - 1];
                g = -transfer_sign(std::sqrt(s), f);
                h = f * g - s;
                ci[i - 1] = f - g;
                if (l <= n) dot_and_update_columns(pool, At, i, i, i, m, l, n, [h](double dot) { return dot / h; });
                for (int k = i - 1; k < m; k++) ci[k] *= scale;
            }
        }
        w[i] = scale * g;
        g = s = scale = 0.0;
        if (i <= m && i != n) {
            // Row i of A, gathered from the columns: row[k] = A[i][k].
            for (int k = l; k <= n; k++) row[static_cast<size_t>(k)] = At[k][i];
            for (int k = l; k <= n; k++) scale += std::fabs(row[static_cast<size_t>(k)]);
            if (scale != 0.0) {
                for (int k = l; k <= n; k++) {
                    row[static_cast<size_t>(k)] /= scale;
                    s += row[static_cast<size_t>(k)] * row[static_cast<size_t>(k)];
                }
                f = row[static_cast<size_t>(l)];
                g = -transfer_sign(std::sqrt(s), f);
                h = f * g - s;
                row[static_cast<size_t>(l)] = f - g;
                for (int k = l; k <= n; k++) e[k] = row[static_cast<size_t>(k)] / h;
                // Rows j = l..m of A: first every row's sum over k in
                // increasing k, accumulated column by column, then the
                // update; the rows go to the workers in chunks.
                int per_worker = at_least(WORK_PER_WORKER / at_least(n - l + 1, 1), ROWS_PER_WORKER);
                parallel_for(pool, m - l + 1, per_worker, [&](int, int begin, int end) {
                    double *sj = sums.data();
                    for (int a = l - 1 + begin; a < l - 1 + end; a += ROW_STEP_BLOCK) {
                        int b = a + ROW_STEP_BLOCK < l - 1 + end ? a + ROW_STEP_BLOCK : l - 1 + end;
                        for (int j = a; j < b; j++) sj[j] = 0.0;
                        for (int k = l; k <= n; k++) {
                            const double *tk = At[k].data();
                            double x = row[static_cast<size_t>(k)];
                            for (int j = a; j < b; j++) sj[j] += tk[j] * x;
                        }
                        for (int k = l; k <= n; k++) {
                            double *tk = At[k].data();
                            double y = e[k];
                            for (int j = a; j < b; j++) tk[j] += sj[j] * y;
                        }
                    }
                });
                for (int k = l; k <= n; k++) At[k][i] = row[static_cast<size_t>(k)] * scale;
            } else {
                for (int k = l; k <= n; k++) At[k][i] = row[static_cast<size_t>(k)];
            }
        }
        double size = std::fabs(w[i]) + std::fabs(e[i]);
        norm = norm > size ? norm : size;
    }
    norm_out = norm;
}

void accumulate_u_transposed(thread_pool *pool, dmat At, int m, int n, dvec w)
{
    for (int i = m < n ? m : n; i >= 1; i--) {
        int l = i + 1;
        double g = w[i];
        double *ci = At[i].data();
        for (int j = l; j <= n; j++) At[j][i] = 0.0;
        if (g != 0.0) {
            g = 1.0 / g;
            if (l <= n) {
                double pivot = ci[i - 1];
                dot_and_update_columns(pool, At, i, l, i, m, l, n, [pivot, g](double dot) { return (dot / pivot) * g; });
            }
            for (int k = i - 1; k < m; k++) ci[k] *= g;
        } else {
            for (int k = i - 1; k < m; k++) ci[k] = 0.0;
        }
        ci[i - 1] += 1.0;
    }
}

// The recorded operations on U's columns are operations on At's rows; each
// block of U's rows is a block of At's columns.
void apply_ops_transposed(thread_pool *pool, dmat At, int m, int n, const std::vector<column_op> &ops)
{
    if (ops.empty() || m < 1) return;
    int blocks = (m + PANEL_ROWS - 1) / PANEL_ROWS;
    int per_block = at_least(static_cast<int>(ops.size()) * PANEL_ROWS, 1);
    parallel_for(pool, blocks, at_least(WORK_PER_WORKER / per_block, 1), [&](int, int begin, int end) {
        std::vector<double> panel(static_cast<size_t>(n + 1) * PANEL_ROWS);
        for (int block = begin; block < end; block++) {
            int r0 = block * PANEL_ROWS;
            int count = m - r0 < PANEL_ROWS ? m - r0 : PANEL_ROWS;
            for (int j = 1; j <= n; j++) {
                const double *t = At[j].data() + r0;
                double *p = panel.data() + static_cast<size_t>(j) * PANEL_ROWS;
                for (int r = 0; r < count; r++) p[r] = t[r];
            }
            apply_ops_to_panel(panel.data(), count, ops);
            for (int j = 1; j <= n; j++) {
                double *t = At[j].data() + r0;
                const double *p = panel.data() + static_cast<size_t>(j) * PANEL_ROWS;
                for (int r = 0; r < count; r++) t[r] = p[r];
            }
        }
    });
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
    v_ops.clear();
    diagonalise(n, w, e, norm, nullptr, &v_ops);
    apply_ops_to_rows(V, n, n, v_ops);
    dvector_free(e, 1, n);
}

void svd_decompose_u_transposed(dmat At, int m, int n, dvec w, thread_pool *pool)
{
    dvec e = dvector(1, n);
    double norm;
    bidiagonalise_transposed(pool, At, m, n, w, e, norm);
    accumulate_u_transposed(pool, At, m, n, w);
    thread_local std::vector<column_op> u_ops;
    u_ops.clear();
    diagonalise(n, w, e, norm, &u_ops, nullptr);
    apply_ops_transposed(pool, At, m, n, u_ops);
    dvector_free(e, 1, n);
}
