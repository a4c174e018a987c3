#include "numerics/svd_fast.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "numerics/svd.h"
#include "numerics/svd_diagonalise.h"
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

// Collects the column operations of the diagonalisation for U, V or both.
struct op_recorder {
    std::vector<column_op> *u_ops, *v_ops;
    void rotate_u(int a, int b, double c, double s)
    {
        if (u_ops) u_ops->push_back({a, b, c, s});
    }
    void rotate_v(int a, int b, double c, double s)
    {
        if (v_ops) v_ops->push_back({a, b, c, s});
    }
    void negate_v(int k)
    {
        if (v_ops) v_ops->push_back({k, -1, 0.0, 0.0});
    }
};

void diagonalise(int n, dvec w, dvec e, double norm, std::vector<column_op> *u_ops, std::vector<column_op> *v_ops)
{
    op_recorder recorder{u_ops, v_ops};
    diagonalise_bidiagonal(n, w, e, norm, recorder);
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

// Operations that form a chain, each rotating the column the one before
// produced second ((a, a+1), (a+1, a+2), ..., as a sweep makes them): that
// column stays in registers from one rotation to the next instead of going
// through memory. Every element still sees the same rotations in order.
VECTOR_CLONES void apply_chain(double *panel, int rows, const column_op *ops, int count)
{
    typedef double v4 __attribute__((vector_size(32), aligned(8)));
    auto column = [panel](int j, int r) { return panel + static_cast<size_t>(j) * PANEL_ROWS + r; };
    int r = 0;
    for (; r + 4 <= rows; r += 4) {
        v4 carry;
        std::memcpy(&carry, column(ops[0].a, r), sizeof carry);
        for (int t = 0; t < count; t++) {
            v4 z;
            std::memcpy(&z, column(ops[t].b, r), sizeof z);
            v4 c = {ops[t].c, ops[t].c, ops[t].c, ops[t].c};
            v4 s = {ops[t].s, ops[t].s, ops[t].s, ops[t].s};
            v4 first = carry * c + z * s;
            carry = z * c - carry * s;
            std::memcpy(column(ops[t].a, r), &first, sizeof first);
        }
        std::memcpy(column(ops[count - 1].b, r), &carry, sizeof carry);
    }
    for (; r < rows; r++) {
        double carry = *column(ops[0].a, r);
        for (int t = 0; t < count; t++) {
            double z = *column(ops[t].b, r);
            *column(ops[t].a, r) = carry * ops[t].c + z * ops[t].s;
            carry = z * ops[t].c - carry * ops[t].s;
        }
        *column(ops[count - 1].b, r) = carry;
    }
}

VECTOR_CLONES void apply_ops_to_panel(double *panel, int rows, const std::vector<column_op> &ops)
{
    size_t total = ops.size();
    for (size_t t = 0; t < total;) {
        const column_op &op = ops[t];
        double *pa = panel + static_cast<size_t>(op.a) * PANEL_ROWS;
        if (op.b < 0) {
            for (int r = 0; r < rows; r++) pa[r] = -pa[r];
            t++;
            continue;
        }
        size_t u = t + 1;
        while (u < total && ops[u].b >= 0 && ops[u].a == ops[u - 1].b) u++;
        if (u - t >= 2) {
            apply_chain(panel, rows, &ops[t], static_cast<int>(u - t));
        } else {
            rotate_pair(pa, panel + static_cast<size_t>(op.b) * PANEL_ROWS, rows, op.c, op.s);
        }
        t = u;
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
            if (g != 0.0) {
                // g is nonzero only where the row step ran, so row i exists.
                const double *ri = A[i].data();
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

int at_least(int value, int floor) { return value > floor ? value : floor; }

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
    // At least four columns a worker, for the four side-by-side sums.
    int per_worker = at_least(WORK_PER_WORKER / at_least(k1 - u0 + 1, 1), 4);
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

// dots[j] = sum over k = k0..k1 of A[k][col] A[k][j] for j = j0..j1, each
// in increasing k. Columns go to the workers in chunks, each worker running
// four dot products side by side. (The same sums as dot_and_update_columns
// forms; that one keeps its four columns' updates in the same loop, which
// is worth the repetition.)
void column_dots(thread_pool *pool, dmat At, int col, int k0, int k1, int j0, int j1, double *dots)
{
    const double *c = At[col].data();
    int length = k1 - k0 + 1;
    parallel_for(pool, j1 - j0 + 1, at_least(WORK_PER_WORKER / at_least(length, 1), 4), [&](int, int begin, int end) {
        int j = j0 + begin, last = j0 + end - 1;
        for (; j + 3 <= last; j += 4) {
            const double *t0 = At[j].data(), *t1 = At[j + 1].data(), *t2 = At[j + 2].data(), *t3 = At[j + 3].data();
            double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
            for (int k = k0 - 1; k < k1; k++) {
                double x = c[k];
                s0 += x * t0[k];
                s1 += x * t1[k];
                s2 += x * t2[k];
                s3 += x * t3[k];
            }
            dots[j] = s0;
            dots[j + 1] = s1;
            dots[j + 2] = s2;
            dots[j + 3] = s3;
        }
        for (; j <= last; j++) {
            const double *t = At[j].data();
            double s = 0.0;
            for (int k = k0 - 1; k < k1; k++) s += c[k] * t[k];
            dots[j] = s;
        }
    });
}

// Rows of A handled together in the fused pass of a bidiagonalisation
// step: their slices of every column stay in the second-level cache across
// the three sweeps.
const int FUSED_ROWS = 256;

// Householder bidiagonalisation on the transposed storage. Step i's column
// update of rows l..m, its row-step sums and its row update all touch the
// same elements, so they run in one pass over blocks of rows; each element
// still sees the column update first, then the row update, and each row's
// sum runs over the columns in increasing order. Row i, which the row step
// needs whole before that pass, gets its column update ahead of the rest.
void bidiagonalise_transposed(thread_pool *pool, dmat At, int m, int n, dvec w, dvec e, double &norm_out)
{
    double g = 0.0, scale = 0.0, norm = 0.0, s, f, h;
    std::vector<double> factor(static_cast<size_t>(n) + 2); // the column step's f for every column
    std::vector<double> row(static_cast<size_t>(n) + 2);    // row i of A
    for (int i = 1; i <= n; i++) {
        int l = i + 1;
        e[i] = scale * g;
        g = s = scale = 0.0;
        double *ci = At[i].data(); // column i of A
        bool column_update = false;
        double column_scale = 0.0;
        if (i <= m) {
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
                column_scale = scale;
                if (l <= n) {
                    column_dots(pool, At, i, i, m, l, n, factor.data());
                    for (int j = l; j <= n; j++) factor[static_cast<size_t>(j)] /= h;
                    column_update = true;
                    for (int j = l; j <= n; j++) At[j][i] += factor[static_cast<size_t>(j)] * ci[i - 1];
                }
            }
        }
        w[i] = scale * g;
        g = s = scale = 0.0;
        bool row_update = false;
        if (i <= m && i != n) {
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
                row_update = true;
            }
        }
        if (column_update || row_update) {
            int width = n - l + 1;
            int rows = m - l + 1;
            int blocks = (rows + FUSED_ROWS - 1) / FUSED_ROWS;
            parallel_for(pool, blocks, at_least(WORK_PER_WORKER / (at_least(width, 1) * FUSED_ROWS), 1),
                         [&](int, int first_block, int end_block) {
                double sums[FUSED_ROWS];
                for (int block = first_block; block < end_block; block++) {
                    int r0 = l - 1 + block * FUSED_ROWS;
                    int count = m - r0 < FUSED_ROWS ? m - r0 : FUSED_ROWS;
                    if (column_update) {
                        const double *x = ci + r0;
                        for (int c = l; c <= n; c++) {
                            double *t = At[c].data() + r0;
                            double fc = factor[static_cast<size_t>(c)];
                            for (int r = 0; r < count; r++) t[r] += fc * x[r];
                        }
                    }
                    if (row_update) {
                        for (int r = 0; r < count; r++) sums[r] = 0.0;
                        for (int c = l; c <= n; c++) {
                            const double *t = At[c].data() + r0;
                            double rc = row[static_cast<size_t>(c)];
                            for (int r = 0; r < count; r++) sums[r] += t[r] * rc;
                        }
                        for (int c = l; c <= n; c++) {
                            double *t = At[c].data() + r0;
                            double ec = e[c];
                            for (int r = 0; r < count; r++) t[r] += sums[r] * ec;
                        }
                    }
                }
            });
        }
        if (column_scale != 0.0)
            for (int k = i - 1; k < m; k++) ci[k] *= column_scale;
        if (row_update)
            for (int k = l; k <= n; k++) At[k][i] = row[static_cast<size_t>(k)] * scale;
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
