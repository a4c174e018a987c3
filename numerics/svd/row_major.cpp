// The row-major decomposition that forms V: the matrix in one block of
// rows, each step's loops split over the pool.
#include "numerics/svd/detail/row_major.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "numerics/parallel/team_policy.h"
#include "numerics/parallel/thread_pool.h"
#include "numerics/svd/detail/column_sums.h"
#include "numerics/svd/detail/kernels.h"
#include "numerics/svd/detail/recorded.h"
#include "numerics/svd/detail/thread_scratch.h"
#include "numerics/svd/sign_and_hypot.h"

using namespace svd_detail;

namespace {

// Applying the rotations is one hand-off per decomposition; it goes to the
// pool once each worker gets this many multiply-adds. Speed only.
const long MIN_APPLY_WORK_PER_WORKER = 32768;

// How a decomposition splits its loops: over how many workers, and the
// fewest items each of them takes.
struct split_plan {
    thread_pool *pool; // null: everything inline
    int workers;
    long step_min_work; // svd_tuning::row_major_step_min_work

    // The fewest of `count` items, `work` multiply-adds each, that a worker
    // takes: at least `at_least`, enough work to pay for the hand-off
    // (`min_work` in all, a step's own by default), and no more pieces than
    // workers (each piece costs a claim and a wait).
    int grain(int count, long work, int at_least) const { return grain(count, work, at_least, step_min_work); }
    int grain(int count, long work, int at_least, long min_work) const
    {
        long items = work > 0 ? (min_work + work - 1) / work : min_work;
        if (items < at_least) items = at_least;
        long even = (static_cast<long>(count) + workers - 1) / workers;
        if (items < even) items = even;
        return items > 1 << 30 ? 1 << 30 : static_cast<int>(items);
    }
};

// Asked once per decomposition, on the calling thread: on a crowded machine
// fewer workers are worth waking, and with one the loops stay inline.
split_plan plan_split(thread_pool *pool, const svd_tuning &tuning)
{
    int workers = thread_pool_workers_worth_using(pool);
    return workers < 2 ? split_plan{nullptr, 1, tuning.row_major_step_min_work}
                       : split_plan{pool, workers, tuning.row_major_step_min_work};
}

// Fewest columns a worker takes in a split by columns: enough to run in
// whole vectors, and few cache lines shared with a neighbour. Speed only.
const int MIN_COLUMNS = 16;

// The column step's factors of columns first..last: acc[j] = (sum over rows
// k = i..m of A[k][i] A[k][j]) / h, each sum accumulated in increasing k.
// Summed in a scratch of the calling thread, so that neighbouring workers
// do not write the same cache lines row after row.
VECTOR_CLONES void column_step_factors(dmat A, int i, int m, int first, int last, double h, double *acc)
{
    std::vector<double> &sums = thread_scratch_here().factor_sums;
    int count = last - first + 1;
    sums.assign(static_cast<size_t>(count), 0.0);
    int k = i;
    // Four rows at a time, added in row order, share the loads and stores
    // of the sums.
    for (; k + 3 <= m; k += 4) {
        const double *rows[4];
        double f[4];
        for (int u = 0; u < 4; u++) {
            rows[u] = A[k + u].data() + (first - 1);
            f[u] = A[k + u].data()[i - 1];
        }
        add_scaled_4(sums.data(), rows, f, count);
    }
    for (; k <= m; k++) {
        const double *row = A[k].data();
        add_multiple(sums.data(), row + (first - 1), row[i - 1], count);
    }
    for (int c = 0; c < count; c++) acc[first + c] = sums[static_cast<size_t>(c)] / h;
}

// What step i does to one row k > i, whose columns l..n start at `rk` and
// whose column i is `rk[-1]`. `column` is the step's column update (null
// when the column step did not run): columns l..n get factor * A[k][i],
// then A[k][i] is multiplied back by the column's scale.
struct column_update {
    const double *factor; // factor[0..len) for columns l..n
    double scale;
};

inline void column_update_row(double *rk, int len, const column_update &column)
{
    double x = rk[-1];
    add_multiple(rk, column.factor, x, len);
    rk[-1] = column.scale * x;
}

// Rows whose row-step sums run side by side: continue_column_sums keeps
// four rows' sums in a vector, each still over the columns in order, and
// up to sixteen in flight. Speed only.
const int ROWS_TOGETHER = 16;

// Rows first..last (all > i) through step i: each row gets the column
// step's update (when `column.factor` is set), then the row step's
// A[k][l..n] += (sum over columns of A[k][.] A[i][.]) e[l..n] (when `ri`,
// row i from column l, is set). Each row is touched while it is in cache.
VECTOR_CLONES void update_rows(dmat A, int l, int len, int first, int last, const column_update &column,
                               const double *ri, const double *ek)
{
    for (int k = first; k <= last; k += ROWS_TOGETHER) {
        int count = last - k + 1 < ROWS_TOGETHER ? last - k + 1 : ROWS_TOGETHER;
        double *rows[ROWS_TOGETHER];
        const double *read[ROWS_TOGETHER];
        for (int u = 0; u < count; u++) {
            rows[u] = A[k + u].data() + (l - 1);
            read[u] = rows[u];
        }
        int u = 0;
        if (column.factor) {
            // Four rows at a time share the loads of the factors.
            for (; u + 4 <= count; u += 4) {
                double x[4];
                for (int v = 0; v < 4; v++) x[v] = rows[u + v][-1];
                add_multiple_4(rows + u, column.factor, x, len);
                for (int v = 0; v < 4; v++) rows[u + v][-1] = column.scale * x[v];
            }
            for (; u < count; u++) column_update_row(rows[u], len, column);
        }
        if (!ri) continue;
        double sums[ROWS_TOGETHER];
        for (u = 0; u < count; u++) sums[u] = 0.0;
        continue_column_sums(ri, read, count, 0, len, sums);
        for (u = 0; u + 4 <= count; u += 4) add_multiple_4(rows + u, ek, sums + u, len);
        for (; u < count; u++) add_multiple(rows[u], ek, sums[u], len);
    }
}

// Householder bidiagonalisation of A (rows 1..m, columns 1..n), in place.
// Step i: the column step's scale, squares and pivot (sums over rows, one
// running sum each, on the calling thread), its factors split by columns;
// row i's column update and the row step's scale, squares and pivot on the
// calling thread; then rows i+1..m through both updates, split by rows.
void bidiagonalise_rows(dmat A, int m, int n, dvec w, dvec e, double &g_out, int &l_out, double &norm_out,
                        const split_plan &split)
{
    double g = 0.0, scale = 0.0, norm = 0.0, s, f, h;
    int l = 1;
    std::vector<double> acc(static_cast<size_t>(n) + 2);
    for (int i = 1; i <= n; i++) {
        l = i + 1;
        int len = n - l + 1;
        e[i] = scale * g;
        g = s = scale = 0.0;
        column_update column{nullptr, 0.0};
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
                parallel_for(split.pool, len, split.grain(len, m - i + 1, MIN_COLUMNS), [&](int, int begin, int end) {
                    column_step_factors(A, i, m, l + begin, l + end - 1, h, acc.data());
                });
                column = column_update{acc.data() + l, scale};
                column_update_row(A[i].data() + (l - 1), len, column);
            }
        }
        w[i] = scale * g;
        g = s = scale = 0.0;
        const double *ri = nullptr;
        if (i <= m && i != n) {
            double *row_i = A[i].data() + (l - 1);
            for (int k = 0; k < len; k++) scale += std::fabs(row_i[k]);
            if (scale != 0.0) {
                for (int k = 0; k < len; k++) {
                    row_i[k] /= scale;
                    s += row_i[k] * row_i[k];
                }
                f = row_i[0];
                g = -transfer_sign(std::sqrt(s), f);
                h = f * g - s;
                row_i[0] = f - g;
                for (int k = 0; k < len; k++) e[l + k] = row_i[k] / h;
                ri = row_i;
            }
        }
        if (column.factor || ri) {
            long work = (column.factor ? len : 0) + (ri ? 2L * len : 0) + 1;
            parallel_for(split.pool, m - i, split.grain(m - i, work, 4), [&](int, int begin, int end) {
                update_rows(A, l, len, i + 1 + begin, i + end, column, ri, ri ? &e[l] : nullptr);
            });
        }
        if (ri) {
            double *row_i = A[i].data() + (l - 1);
            for (int k = 0; k < len; k++) row_i[k] *= scale;
        }
        double size = std::fabs(w[i]) + std::fabs(e[i]);
        norm = norm > size ? norm : size;
    }
    g_out = g;
    l_out = l;
    norm_out = norm;
}

// Step i of the right-hand accumulation for columns first..last of V (all
// >= l): their dot products with row i of A, accumulated over rows k of V
// in increasing k, then the update of their rows l..n. Column j's update
// writes only column j and reads column i, so columns split freely.
VECTOR_CLONES void accumulate_v_columns(dmat V, const double *ri, int i, int l, int n, int first, int last)
{
    std::vector<double> &sums = thread_scratch_here().v_column_sums;
    int count = last - first + 1;
    sums.assign(static_cast<size_t>(count), 0.0);
    int k = l;
    for (; k + 3 <= n; k += 4) {
        const double *rows[4] = {V[k].data() + (first - 1), V[k + 1].data() + (first - 1),
                                 V[k + 2].data() + (first - 1), V[k + 3].data() + (first - 1)};
        add_scaled_4(sums.data(), rows, ri + (k - 1), count);
    }
    for (; k <= n; k++) add_multiple(sums.data(), V[k].data() + (first - 1), ri[k - 1], count);
    for (int k = l; k <= n; k++) {
        double *vk = V[k].data();
        add_multiple(vk + (first - 1), sums.data(), vk[i - 1], count);
    }
}

// The right-hand transformations accumulated in V, split by columns.
void accumulate_v(dmat A, int n, dvec e, dmat V, double g, int l, const split_plan &split)
{
    for (int i = n; i >= 1; i--) {
        if (i < n) {
            if (g != 0.0) {
                // g is nonzero only where the row step ran, so row i exists.
                const double *ri = A[i].data();
                for (int j = l; j <= n; j++) V[j][i] = (ri[j - 1] / ri[l - 1]) / g;
                int columns = n - l + 1;
                parallel_for(split.pool, columns, split.grain(columns, 2L * columns, MIN_COLUMNS), [&](int, int begin, int end) {
                    accumulate_v_columns(V, ri, i, l, n, l + begin, l + end - 1);
                });
            }
            for (int j = l; j <= n; j++) V[i][j] = V[j][i] = 0.0;
        }
        V[i][i] = 1.0;
        g = e[i];
        l = i;
    }
}

// Applies the operations to rows first..last of M (columns 1..cols), panel
// by panel.
void apply_ops_to_row_range(dmat M, int first, int last, int cols, const std::vector<column_op> &ops,
                            const std::vector<op_run> &runs)
{
    panel_store panel = new_panel_store(static_cast<size_t>(cols + 1) * PANEL_ROWS);
    for (int r0 = first; r0 <= last; r0 += PANEL_ROWS) {
        int count = last - r0 + 1 < PANEL_ROWS ? last - r0 + 1 : PANEL_ROWS;
        for (int r = 0; r < count; r++)
            for (int j = 1; j <= cols; j++) panel[static_cast<size_t>(j) * PANEL_ROWS + r] = M[r0 + r][j];
        apply_runs_to_panel(panel.get(), count, ops.data(), runs);
        for (int r = 0; r < count; r++)
            for (int j = 1; j <= cols; j++) M[r0 + r][j] = panel[static_cast<size_t>(j) * PANEL_ROWS + r];
    }
}

// Applies the operations to rows 1..rows of M, whole panels split over the
// pool: every row gets every operation in order wherever it runs.
void apply_ops_to_rows(dmat M, int rows, int cols, const std::vector<column_op> &ops, const split_plan &split)
{
    if (ops.empty()) return;
    int panels = (rows + PANEL_ROWS - 1) / PANEL_ROWS;
    long work = static_cast<long>(ops.size()) * PANEL_ROWS;
    const std::vector<op_run> runs = runs_of(ops.data(), ops.size());
    parallel_for(split.pool, panels, split.grain(panels, work, 1, MIN_APPLY_WORK_PER_WORKER), [&](int, int begin, int end) {
        int last = end * PANEL_ROWS < rows ? end * PANEL_ROWS : rows;
        apply_ops_to_row_range(M, begin * PANEL_ROWS + 1, last, cols, ops, runs);
    });
}

} // namespace

namespace {

// The bidiagonal form (w, e) of A and V accumulated from it; the yardstick
// of negligibility.
double bidiagonal_form_and_v(dmat A, int m, int n, dvec w, dvec e, dmat V, const split_plan &split)
{
    double g, norm;
    int l;
    bidiagonalise_rows(A, m, n, w, e, g, l, norm, split);
    accumulate_v(A, n, e, V, g, l, split);
    return norm;
}

} // namespace

void svd_decompose_v(dmat A, int m, int n, dvec w, dmat V, thread_pool *pool, const svd_tuning &tuning)
{
    dvec e = dvector(1, n);
    const split_plan split = plan_split(pool, tuning);
    double norm = bidiagonal_form_and_v(A, m, n, w, e, V, split);
    // Rotation records are reused across calls on the same thread.
    std::vector<column_op> &v_ops = thread_scratch_here().v_ops;
    ready_record(v_ops, n);
    diagonalise(n, w, e, norm, nullptr, &v_ops);
    apply_ops_to_rows(V, n, n, v_ops, split);
    release_large_record(v_ops);
    dvector_free(e, 1, n);
}

// The batches all go through diagonalise_together.
static_assert(MOST_DECOMPOSED_TOGETHER <= MOST_SWEPT_TOGETHER);

void svd_decompose_v_together(const v_problem *problems, int count)
{
    if (count < 1 || count > MOST_DECOMPOSED_TOGETHER)
        throw std::invalid_argument("svd_decompose_v_together: count out of range");
    const split_plan inline_only = plan_split(nullptr, svd_tuning());
    std::vector<column_op> *ops = thread_scratch_here().together;
    bidiagonal_form forms[MOST_DECOMPOSED_TOGETHER];
    int allocated = 0;
    try {
        for (; allocated < count; allocated++) {
            const v_problem &p = problems[allocated];
            dvec e = dvector(1, p.n);
            forms[allocated] = {p.n, p.w, e, 0.0, nullptr, &ops[allocated]};
        }
        for (int q = 0; q < count; q++) {
            const v_problem &p = problems[q];
            forms[q].norm = bidiagonal_form_and_v(p.A, p.m, p.n, p.w, forms[q].e, p.V, inline_only);
            ops[q].clear();
        }
        diagonalise_together(forms, count);
        for (int q = 0; q < count; q++) apply_ops_to_rows(problems[q].V, problems[q].n, problems[q].n, ops[q], inline_only);
    } catch (...) {
        for (int q = allocated - 1; q >= 0; q--) dvector_free(forms[q].e, 1, problems[q].n);
        throw;
    }
    for (int q = count - 1; q >= 0; q--) dvector_free(forms[q].e, 1, problems[q].n);
}
