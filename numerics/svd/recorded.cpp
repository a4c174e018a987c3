// The diagonalisation's column operations recorded, alone, side by side or
// streamed to the workers that apply them, and applied to panels of rows.
#include "numerics/svd/detail/recorded.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>

#include "numerics/svd/detail/kernels.h"
#include "numerics/svd/detail/diagonalise.h"
#include "numerics/svd/detail/sweeps.h"

namespace svd_detail {

namespace {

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

// (a, b) <- (a c + b s, b c - a s) elementwise; a and b never overlap.
inline void rotate_pair(double *__restrict a, double *__restrict b, int rows, double c, double s)
{
    for (int r = 0; r < rows; r++) {
        double y = a[r], z = b[r];
        a[r] = y * c + z * s;
        b[r] = z * c - y * s;
    }
}

// A chain of operations, each rotating the column the one before produced
// second ((a, a+1), (a+1, a+2), ..., as a sweep makes them), on `groups`
// adjacent groups of rows from row r, each group W rows wide (lanes<W>).
// The carried column of every group stays in a register from one rotation
// to the next, and the groups' carries are independent, so several
// rotations' multiplications are in flight at once instead of each waiting
// for the one before. Every element still sees y c + z s, z c - y s for
// each rotation, in order.
template <int W, int groups>
__attribute__((always_inline)) inline void chain_on_groups(double *panel, int r, const column_op *ops, int count)
{
    // The group loops unroll fully, so that the carries live in registers.
    static_assert(groups <= 16, "the unrolling below covers 16 groups");
    lanes<W> carry[groups];
    const double *head = panel + static_cast<size_t>(ops[0].a) * PANEL_ROWS + r;
    #pragma GCC unroll 16
    for (int g = 0; g < groups; g++) carry[g] = lanes_at<W>(head + g * W);
    for (int t = 0; t < count; t++) {
        const double *second = panel + static_cast<size_t>(ops[t].b) * PANEL_ROWS + r;
        double *first = panel + static_cast<size_t>(ops[t].a) * PANEL_ROWS + r;
        const double c = ops[t].c, s = ops[t].s;
        #pragma GCC unroll 16
        for (int g = 0; g < groups; g++) {
            lanes<W> z = lanes_at<W>(second + g * W);
            lanes_at<W>(first + g * W) = carry[g] * c + z * s;
            carry[g] = z * c - carry[g] * s;
        }
    }
    double *tail = panel + static_cast<size_t>(ops[count - 1].b) * PANEL_ROWS + r;
    #pragma GCC unroll 16
    for (int g = 0; g < groups; g++) lanes_at<W>(tail + g * W) = carry[g];
}

// The chain on `groups` (fewer than `most`) groups of W rows from row r,
// by a kernel compiled for that count.
template <int W, int most>
__attribute__((always_inline)) inline void chain_on_fewer_groups(double *panel, int r, int groups, const column_op *ops, int count)
{
    if constexpr (most > 1) {
        if (groups == most - 1) {
            chain_on_groups<W, most - 1>(panel, r, ops, count);
            return;
        }
        chain_on_fewer_groups<W, most - 1>(panel, r, groups, ops, count);
    }
}

// Rows go CHAIN_GROUPS v8 groups at a time; the rows left over take one
// pass with as many v8 groups as fit, one with a v4 if four rows are left,
// then one with a double per remaining row. Speed only. Four groups are a
// whole panel in one pass over the chain; with 512-bit vectors their
// carries take four registers and the multiplications of a rotation fill
// both multipliers, and without them a v8 is two or four registers, as
// eight groups of v4 were.
const int CHAIN_GROUPS = 4;

VECTOR_CLONES void apply_chain(double *panel, int rows, const column_op *ops, int count)
{
    int r = 0;
    for (; r + 8 * CHAIN_GROUPS <= rows; r += 8 * CHAIN_GROUPS) chain_on_groups<8, CHAIN_GROUPS>(panel, r, ops, count);
    chain_on_fewer_groups<8, CHAIN_GROUPS>(panel, r, (rows - r) / 8, ops, count);
    r += (rows - r) / 8 * 8;
    chain_on_fewer_groups<4, 2>(panel, r, (rows - r) / 4, ops, count);
    r += (rows - r) / 4 * 4;
    chain_on_fewer_groups<1, 4>(panel, r, rows - r, ops, count);
}

} // namespace

void free_panels::operator()(double *) const { std::free(block); }

panel_store new_panel_store(size_t doubles)
{
    const size_t line = 64;
    size_t bytes = doubles * sizeof(double);
    void *block = std::malloc(bytes + line);
    if (!block) throw std::bad_alloc();
    auto at = reinterpret_cast<std::uintptr_t>(block);
    auto *p = reinterpret_cast<double *>((at + line - 1) / line * line);
    std::memset(p, 0, bytes);
    return panel_store(p, free_panels{block});
}

void diagonalise(int n, dvec w, dvec e, double norm, std::vector<column_op> *u_ops, std::vector<column_op> *v_ops)
{
    op_recorder recorder{u_ops, v_ops};
    diagonalise_bidiagonal(n, w, e, norm, recorder);
}

void diagonalise_together(const bidiagonal_form *forms, int count)
{
    if (count < 1 || count > MOST_SWEPT_TOGETHER)
        throw std::invalid_argument("diagonalise_together: count out of range");
    std::optional<op_recorder> sinks[MOST_SWEPT_TOGETHER];
    std::optional<bidiagonal_sweeps<op_recorder>> sweeps[MOST_SWEPT_TOGETHER];
    bidiagonal_sweeps<op_recorder> *each[MOST_SWEPT_TOGETHER];
    for (int q = 0; q < count; q++) {
        const bidiagonal_form &f = forms[q];
        sinks[q].emplace(op_recorder{f.u_ops, f.v_ops});
        sweeps[q].emplace(f.n, f.w, f.e, f.norm, *sinks[q]);
        each[q] = &*sweeps[q];
    }
    diagonalise_by_sweeps(each, count);
}

namespace {

// Records U's rotations, or V's rotations and negations, into a stream,
// publishing them every few.
template <bool OF_V>
struct stream_recorder {
    op_stream &out;
    int count = 0;
    void record(int a, int b, double c, double s)
    {
        size_t block = static_cast<size_t>(count / op_stream::BLOCK);
        if (count % op_stream::BLOCK == 0) {
            if (block >= out.blocks.size()) throw std::length_error("more rotations than the diagonalisation can make");
            out.blocks[block].reset(new column_op[op_stream::BLOCK]);
        }
        out.blocks[block][static_cast<size_t>(count % op_stream::BLOCK)] = {a, b, c, s};
        if (++count % op_stream::PUBLISH_EVERY == 0) {
            if (out.before_publish) out.before_publish();
            sync_set(out.published, count);
        }
    }
    void rotate_u(int a, int b, double c, double s)
    {
        if (!OF_V) record(a, b, c, s);
    }
    void rotate_v(int a, int b, double c, double s)
    {
        if (OF_V) record(a, b, c, s);
    }
    void negate_v(int k)
    {
        if (OF_V) record(k, -1, 0.0, 0.0);
    }
};

template <bool OF_V>
void diagonalise_into(int n, dvec w, dvec e, double norm, op_stream &ops)
{
    stream_recorder<OF_V> recorder{ops};
    diagonalise_bidiagonal(n, w, e, norm, recorder);
    sync_set(ops.published, recorder.count + op_stream::ENDED);
}

} // namespace

// At most 30 sweeps for each of the n values, each with fewer than n
// rotations of U and as many again in a cancellation before it (V's have
// no cancellation, and a negation for each value at most).
op_stream::op_stream(int n, std::function<void()> before_publish)
    : blocks(static_cast<size_t>((60L * (n + 1) * (n + 1) + BLOCK - 1) / BLOCK + 1)),
      before_publish(std::move(before_publish))
{
}

void diagonalise_streamed(int n, dvec w, dvec e, double norm, op_stream &u_ops) { diagonalise_into<false>(n, w, e, norm, u_ops); }

void diagonalise_streamed_v(int n, dvec w, dvec e, double norm, op_stream &v_ops) { diagonalise_into<true>(n, w, e, norm, v_ops); }

void apply_stream_as_published(op_stream &ops, double *const *panels, const int *rows, size_t count)
{
    int applied = 0;
    int seen = ops.published.value.load(std::memory_order_acquire);
    for (;;) {
        int published = seen & op_stream::COUNT;
        if (published > applied) {
            const streamed_runs runs = runs_of_stream(ops, applied, published);
            for (size_t q = 0; q < count; q++) apply_streamed_runs_to_panel(panels[q], rows[q], runs);
            applied = published;
        }
        if (seen & op_stream::ENDED) break;
        seen = sync_wait_past(ops.published, seen);
    }
}

streamed_runs runs_of_stream(const op_stream &ops, int from, int to)
{
    streamed_runs runs;
    while (from < to) {
        int end = (from / op_stream::BLOCK + 1) * op_stream::BLOCK;
        if (end > to) end = to;
        runs.pieces.push_back({ops.at(from), runs_of(ops.at(from), static_cast<size_t>(end - from))});
        from = end;
    }
    return runs;
}

void apply_streamed_runs_to_panel(double *panel, int rows, const streamed_runs &runs)
{
    for (const auto &piece : runs.pieces) apply_runs_to_panel(panel, rows, piece.first, piece.second);
}

void apply_streamed_ops_to_panel(double *panel, int rows, const op_stream &ops, int from, int to)
{
    apply_streamed_runs_to_panel(panel, rows, runs_of_stream(ops, from, to));
}

namespace {

// The end of the run that starts at ops[t]: a negation alone, or a
// rotation and every one after it that rotates the column the one before
// produced second.
size_t run_end(const column_op *ops, size_t t, size_t total)
{
    size_t u = t + 1;
    if (ops[t].b < 0) return u;
    while (u < total && ops[u].b >= 0 && ops[u].a == ops[u - 1].b) u++;
    return u;
}

// One run, ops[0, count).
inline void apply_run(double *panel, int rows, const column_op *ops, int count)
{
    const column_op &op = ops[0];
    double *pa = panel + static_cast<size_t>(op.a) * PANEL_ROWS;
    if (op.b < 0) {
        for (int r = 0; r < rows; r++) pa[r] = -pa[r];
    } else if (count >= 2) {
        apply_chain(panel, rows, ops, count);
    } else {
        rotate_pair(pa, panel + static_cast<size_t>(op.b) * PANEL_ROWS, rows, op.c, op.s);
    }
}

} // namespace

VECTOR_CLONES void apply_ops_to_panel(double *panel, int rows, const column_op *ops, size_t total)
{
    for (size_t t = 0; t < total;) {
        size_t u = run_end(ops, t, total);
        apply_run(panel, rows, &ops[t], static_cast<int>(u - t));
        t = u;
    }
}

std::vector<op_run> runs_of(const column_op *ops, size_t total)
{
    std::vector<op_run> runs;
    for (size_t t = 0; t < total;) {
        size_t u = run_end(ops, t, total);
        runs.push_back({t, static_cast<int>(u - t)});
        t = u;
    }
    return runs;
}

VECTOR_CLONES void apply_runs_to_panel(double *panel, int rows, const column_op *ops, const std::vector<op_run> &runs)
{
    for (const op_run &run : runs) apply_run(panel, rows, &ops[run.first], run.count);
}

} // namespace svd_detail
