// What the fast decompositions share: the recorded operations of the
// diagonalisation, their application to panels of rows, and the
// elementwise kernels. Internal to numerics/.
#pragma once

#include <memory>
#include <vector>

#include "numerics/arrays.h"
#include "numerics/thread_pool.h"

namespace svd_detail {

// Rows of U transposed into one panel while the recorded rotations are
// applied: 32 rows of a few hundred columns (128 KB at 500) stay in the
// second-level cache; 64 rows measured slower.
// Speed only: each row gets the same rotations in the same order whatever
// the panel height.
const int PANEL_ROWS = 32;

// Zeroed storage for panels, aligned to a cache line: a panel's column is
// PANEL_ROWS doubles, four lines, so no vector of it straddles two lines
// (the heap gives large blocks 16 bytes past a page, where every 64-byte
// vector would). Taken from malloc and aligned by hand: aligned blocks
// from the heap's own calls stayed in the workers' heaps after they were
// freed, 45 MB more at the peak of 20,000 x 1,000.
struct free_panels {
    void *block = nullptr;
    void operator()(double *) const;
};
typedef std::unique_ptr<double[], free_panels> panel_store;
panel_store new_panel_store(size_t doubles);

// One recorded operation on a pair of columns: the rotation
// (a, b) <- (a c + b s, b c - a s), or with b < 0 the negation of column a.
struct column_op {
    int a, b;
    double c, s;
};

// Diagonalises the bidiagonal matrix (w, e) as the literal decomposition
// does, recording the operations on U's and V's columns (either may be
// null) instead of applying them.
void diagonalise(int n, dvec w, dvec e, double norm, std::vector<column_op> *u_ops, std::vector<column_op> *v_ops);

// Two independent diagonalisations at once, each as diagonalise does it:
// their recurrences interleaved in one thread, which takes little longer
// than one of them alone.
struct bidiagonal_form {
    int n;
    dvec w, e;
    double norm;
    std::vector<column_op> *u_ops, *v_ops;
};
void diagonalise_two(const bidiagonal_form &a, const bidiagonal_form &b);

// Applies the operations, in order, to the columns of `panel`, which holds
// `rows` rows side by side: column j of all rows at panel[j * PANEL_ROWS].
// Each operation runs along contiguous memory across the rows.
void apply_ops_to_panel(double *panel, int rows, const column_op *ops, size_t count);
inline void apply_ops_to_panel(double *panel, int rows, const std::vector<column_op> &ops)
{
    apply_ops_to_panel(panel, rows, ops.data(), ops.size());
}

// The operations cut into the pieces apply_ops_to_panel takes one at a
// time (ops[first, first + count): a negation, a lone rotation or a chain),
// found once for a list that many panels take: finding them took a sixth
// of the time of applying a thousand columns' rotations to a panel.
struct op_run {
    size_t first;
    int count;
};
std::vector<op_run> runs_of(const column_op *ops, size_t total);
// As apply_ops_to_panel, with the runs found before.
void apply_runs_to_panel(double *panel, int rows, const column_op *ops, const std::vector<op_run> &runs);

// A factor's rotations as one thread of a job records them and others
// apply them meanwhile. They are kept in blocks that never move once written, and
// `published` counts those recorded so far (bits COUNT), with ENDED set
// once the last is in, so a reader may use every operation below the count
// it has seen. The pool marks a failed job on the higher bits of the words
// its bodies sleep on, which leaves these two fields as they were.
struct op_stream {
    static constexpr int BLOCK = 1024;
    static constexpr int PUBLISH_EVERY = 64; // about 3 us of recording
    static constexpr int ENDED = 1 << 28;
    static constexpr int COUNT = ENDED - 1;
    std::vector<std::unique_ptr<column_op[]>> blocks; // sized before the job
    sync_word published;
    explicit op_stream(int n);
    const column_op *at(int index) const { return blocks[static_cast<size_t>(index / BLOCK)].get() + index % BLOCK; }
};

// As diagonalise for U alone, or for V alone, into the stream.
void diagonalise_streamed(int n, dvec w, dvec e, double norm, op_stream &u_ops);
void diagonalise_streamed_v(int n, dvec w, dvec e, double norm, op_stream &v_ops);

// Applies the stream's operations in order to each of `count` panels
// (panel q of rows[q] rows), batch by batch as they are published, all
// panels taking one batch before the next, until the stream has ended.
void apply_stream_as_published(op_stream &ops, double *const *panels, const int *rows, size_t count);

// The stream's operations [from, to) applied to a panel, in order.
void apply_streamed_ops_to_panel(double *panel, int rows, const op_stream &ops, int from, int to);
// The same in two halves, for several panels: the runs of [from, to),
// block by block (a chain cut at a block's end is two chains), found once,
// then applied to each panel.
struct streamed_runs {
    std::vector<std::pair<const column_op *, std::vector<op_run>>> pieces;
};
streamed_runs runs_of_stream(const op_stream &ops, int from, int to);
void apply_streamed_runs_to_panel(double *panel, int rows, const streamed_runs &runs);

// Built three times, for processors with 512-bit, 256-bit and 128-bit
// vectors; all perform the same multiplications and additions on every
// element. The
// sanitizers instrument the resolver that picks one, which runs before they
// are initialised, so their builds keep the one version, as does the build
// that tests one width of vectors on a processor that would pick another.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(GENESEL_ONE_VECTOR_WIDTH)
#define VECTOR_CLONES
#else
#define VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#endif

// Four doubles side by side; unaligned, and allowed to alias the doubles
// it is loaded from.
typedef double v4 __attribute__((vector_size(32), aligned(8), may_alias));
// Eight: one register with 512-bit vectors, two or four without.
typedef double v8 __attribute__((vector_size(64), aligned(8), may_alias));

// Eight elements at a time, then four, then one, for the long elementwise
// loops; each element sees the same multiplication and addition as one at
// a time. Always inlined: a helper compiled on its own lowers the eight-wide
// vectors for the baseline processor before it reaches a caller built for
// wider ones, which then runs the narrow code.

// t[r] += f * x[r] for r < count.
__attribute__((always_inline)) inline void add_multiple(double *__restrict t, const double *__restrict x, double f, int count)
{
    v4 f4 = {f, f, f, f};
    int r = 0;
    for (; r + 8 <= count; r += 8) *reinterpret_cast<v8 *>(t + r) += f * *reinterpret_cast<const v8 *>(x + r);
    for (; r + 4 <= count; r += 4) *reinterpret_cast<v4 *>(t + r) += f4 * *reinterpret_cast<const v4 *>(x + r);
    for (; r < count; r++) t[r] += f * x[r];
}

// sums[r] += t[r] * f for r < count.
__attribute__((always_inline)) inline void add_scaled(double *__restrict sums, const double *__restrict t, double f, int count)
{
    v4 f4 = {f, f, f, f};
    int r = 0;
    for (; r + 8 <= count; r += 8) *reinterpret_cast<v8 *>(sums + r) += *reinterpret_cast<const v8 *>(t + r) * f;
    for (; r + 4 <= count; r += 4) *reinterpret_cast<v4 *>(sums + r) += *reinterpret_cast<const v4 *>(t + r) * f4;
    for (; r < count; r++) sums[r] += t[r] * f;
}

// t[r] += f * x[r], then sums[r] += t[r] * g with the new t[r], for
// r < count: add_multiple(t, x, f) and add_scaled(sums, t, g) in one sweep.
__attribute__((always_inline)) inline void add_multiple_then_scaled(double *__restrict t, const double *__restrict x, double f,
                                     double *__restrict sums, double g, int count)
{
    v4 f4 = {f, f, f, f}, g4 = {g, g, g, g};
    int r = 0;
    for (; r + 8 <= count; r += 8) {
        v8 v = *reinterpret_cast<v8 *>(t + r) + f * *reinterpret_cast<const v8 *>(x + r);
        *reinterpret_cast<v8 *>(t + r) = v;
        *reinterpret_cast<v8 *>(sums + r) += v * g;
    }
    for (; r + 4 <= count; r += 4) {
        v4 v = *reinterpret_cast<v4 *>(t + r) + f4 * *reinterpret_cast<const v4 *>(x + r);
        *reinterpret_cast<v4 *>(t + r) = v;
        *reinterpret_cast<v4 *>(sums + r) += v * g4;
    }
    for (; r < count; r++) {
        t[r] += f * x[r];
        sums[r] += t[r] * g;
    }
}

// The same kernels on four columns t[0..3] at once, with their own
// factors: each vector of x (or of the sums) is loaded once for the four.
// Every element of a column sees the same single operation as before, and
// sums[r] takes the four columns' terms in column order, as four calls one
// after the other would add them.

// add_multiple(t[w], x, f[w], count) for w = 0..3.
__attribute__((always_inline)) inline void add_multiple_4(double *const *t, const double *__restrict x, const double *f, int count)
{
    double *__restrict t0 = t[0], *__restrict t1 = t[1], *__restrict t2 = t[2], *__restrict t3 = t[3];
    v4 f0 = {f[0], f[0], f[0], f[0]}, f1 = {f[1], f[1], f[1], f[1]};
    v4 f2 = {f[2], f[2], f[2], f[2]}, f3 = {f[3], f[3], f[3], f[3]};
    int r = 0;
    const double F0 = f[0], F1 = f[1], F2 = f[2], F3 = f[3];
    for (; r + 8 <= count; r += 8) {
        v8 xr = *reinterpret_cast<const v8 *>(x + r);
        *reinterpret_cast<v8 *>(t0 + r) += F0 * xr;
        *reinterpret_cast<v8 *>(t1 + r) += F1 * xr;
        *reinterpret_cast<v8 *>(t2 + r) += F2 * xr;
        *reinterpret_cast<v8 *>(t3 + r) += F3 * xr;
    }
    for (; r + 4 <= count; r += 4) {
        v4 xr = *reinterpret_cast<const v4 *>(x + r);
        *reinterpret_cast<v4 *>(t0 + r) += f0 * xr;
        *reinterpret_cast<v4 *>(t1 + r) += f1 * xr;
        *reinterpret_cast<v4 *>(t2 + r) += f2 * xr;
        *reinterpret_cast<v4 *>(t3 + r) += f3 * xr;
    }
    for (; r < count; r++) {
        t0[r] += f[0] * x[r];
        t1[r] += f[1] * x[r];
        t2[r] += f[2] * x[r];
        t3[r] += f[3] * x[r];
    }
}

// add_scaled(sums, t[w], g[w], count) for w = 0, 1, 2, 3 in turn.
__attribute__((always_inline)) inline void add_scaled_4(double *__restrict sums, const double *const *t, const double *g, int count)
{
    const double *__restrict t0 = t[0], *__restrict t1 = t[1], *__restrict t2 = t[2], *__restrict t3 = t[3];
    v4 g0 = {g[0], g[0], g[0], g[0]}, g1 = {g[1], g[1], g[1], g[1]};
    v4 g2 = {g[2], g[2], g[2], g[2]}, g3 = {g[3], g[3], g[3], g[3]};
    int r = 0;
    const double G0 = g[0], G1 = g[1], G2 = g[2], G3 = g[3];
    for (; r + 8 <= count; r += 8) {
        v8 s = *reinterpret_cast<v8 *>(sums + r);
        s += *reinterpret_cast<const v8 *>(t0 + r) * G0;
        s += *reinterpret_cast<const v8 *>(t1 + r) * G1;
        s += *reinterpret_cast<const v8 *>(t2 + r) * G2;
        s += *reinterpret_cast<const v8 *>(t3 + r) * G3;
        *reinterpret_cast<v8 *>(sums + r) = s;
    }
    for (; r + 4 <= count; r += 4) {
        v4 s = *reinterpret_cast<v4 *>(sums + r);
        s += *reinterpret_cast<const v4 *>(t0 + r) * g0;
        s += *reinterpret_cast<const v4 *>(t1 + r) * g1;
        s += *reinterpret_cast<const v4 *>(t2 + r) * g2;
        s += *reinterpret_cast<const v4 *>(t3 + r) * g3;
        *reinterpret_cast<v4 *>(sums + r) = s;
    }
    for (; r < count; r++) {
        sums[r] += t0[r] * g[0];
        sums[r] += t1[r] * g[1];
        sums[r] += t2[r] * g[2];
        sums[r] += t3[r] * g[3];
    }
}

// The row sums of four columns after their column update, without
// storing it: sums[r] += (t[w][r] + f[w] * x[r]) * g[w] for w = 0, 1, 2, 3
// in turn, t left as it is. add_two_multiples_4 later forms the same
// t[w][r] + f[w] * x[r] again, bit for bit, so that each element is
// written once.
__attribute__((always_inline)) inline void add_scaled_after_multiple_4(double *__restrict sums, const double *const *t, const double *__restrict x,
                                        const double *f, const double *g, int count)
{
    const double *__restrict t0 = t[0], *__restrict t1 = t[1], *__restrict t2 = t[2], *__restrict t3 = t[3];
    v4 f0 = {f[0], f[0], f[0], f[0]}, f1 = {f[1], f[1], f[1], f[1]};
    v4 f2 = {f[2], f[2], f[2], f[2]}, f3 = {f[3], f[3], f[3], f[3]};
    v4 g0 = {g[0], g[0], g[0], g[0]}, g1 = {g[1], g[1], g[1], g[1]};
    v4 g2 = {g[2], g[2], g[2], g[2]}, g3 = {g[3], g[3], g[3], g[3]};
    int r = 0;
    const double F0 = f[0], F1 = f[1], F2 = f[2], F3 = f[3], G0 = g[0], G1 = g[1], G2 = g[2], G3 = g[3];
    for (; r + 8 <= count; r += 8) {
        v8 xr = *reinterpret_cast<const v8 *>(x + r);
        v8 s = *reinterpret_cast<v8 *>(sums + r);
        s += (*reinterpret_cast<const v8 *>(t0 + r) + F0 * xr) * G0;
        s += (*reinterpret_cast<const v8 *>(t1 + r) + F1 * xr) * G1;
        s += (*reinterpret_cast<const v8 *>(t2 + r) + F2 * xr) * G2;
        s += (*reinterpret_cast<const v8 *>(t3 + r) + F3 * xr) * G3;
        *reinterpret_cast<v8 *>(sums + r) = s;
    }
    for (; r + 4 <= count; r += 4) {
        v4 xr = *reinterpret_cast<const v4 *>(x + r);
        v4 s = *reinterpret_cast<v4 *>(sums + r);
        s += (*reinterpret_cast<const v4 *>(t0 + r) + f0 * xr) * g0;
        s += (*reinterpret_cast<const v4 *>(t1 + r) + f1 * xr) * g1;
        s += (*reinterpret_cast<const v4 *>(t2 + r) + f2 * xr) * g2;
        s += (*reinterpret_cast<const v4 *>(t3 + r) + f3 * xr) * g3;
        *reinterpret_cast<v4 *>(sums + r) = s;
    }
    for (; r < count; r++) {
        sums[r] += (t0[r] + f[0] * x[r]) * g[0];
        sums[r] += (t1[r] + f[1] * x[r]) * g[1];
        sums[r] += (t2[r] + f[2] * x[r]) * g[2];
        sums[r] += (t3[r] + f[3] * x[r]) * g[3];
    }
}

// t[w][r] = (t[w][r] + f[w] * x[r]) + e[w] * y[r] for w = 0..3:
// add_multiple_4(t, x, f) and then add_multiple_4(t, y, e), in one sweep.
__attribute__((always_inline)) inline void add_two_multiples_4(double *const *t, const double *__restrict x, const double *f,
                                const double *__restrict y, const double *e, int count)
{
    double *__restrict t0 = t[0], *__restrict t1 = t[1], *__restrict t2 = t[2], *__restrict t3 = t[3];
    v4 f0 = {f[0], f[0], f[0], f[0]}, f1 = {f[1], f[1], f[1], f[1]};
    v4 f2 = {f[2], f[2], f[2], f[2]}, f3 = {f[3], f[3], f[3], f[3]};
    v4 e0 = {e[0], e[0], e[0], e[0]}, e1 = {e[1], e[1], e[1], e[1]};
    v4 e2 = {e[2], e[2], e[2], e[2]}, e3 = {e[3], e[3], e[3], e[3]};
    int r = 0;
    const double F0 = f[0], F1 = f[1], F2 = f[2], F3 = f[3], E0 = e[0], E1 = e[1], E2 = e[2], E3 = e[3];
    for (; r + 8 <= count; r += 8) {
        v8 xr = *reinterpret_cast<const v8 *>(x + r);
        v8 yr = *reinterpret_cast<const v8 *>(y + r);
        *reinterpret_cast<v8 *>(t0 + r) = (*reinterpret_cast<v8 *>(t0 + r) + F0 * xr) + E0 * yr;
        *reinterpret_cast<v8 *>(t1 + r) = (*reinterpret_cast<v8 *>(t1 + r) + F1 * xr) + E1 * yr;
        *reinterpret_cast<v8 *>(t2 + r) = (*reinterpret_cast<v8 *>(t2 + r) + F2 * xr) + E2 * yr;
        *reinterpret_cast<v8 *>(t3 + r) = (*reinterpret_cast<v8 *>(t3 + r) + F3 * xr) + E3 * yr;
    }
    for (; r + 4 <= count; r += 4) {
        v4 xr = *reinterpret_cast<const v4 *>(x + r);
        v4 yr = *reinterpret_cast<const v4 *>(y + r);
        *reinterpret_cast<v4 *>(t0 + r) = (*reinterpret_cast<v4 *>(t0 + r) + f0 * xr) + e0 * yr;
        *reinterpret_cast<v4 *>(t1 + r) = (*reinterpret_cast<v4 *>(t1 + r) + f1 * xr) + e1 * yr;
        *reinterpret_cast<v4 *>(t2 + r) = (*reinterpret_cast<v4 *>(t2 + r) + f2 * xr) + e2 * yr;
        *reinterpret_cast<v4 *>(t3 + r) = (*reinterpret_cast<v4 *>(t3 + r) + f3 * xr) + e3 * yr;
    }
    for (; r < count; r++) {
        t0[r] = (t0[r] + f[0] * x[r]) + e[0] * y[r];
        t1[r] = (t1[r] + f[1] * x[r]) + e[1] * y[r];
        t2[r] = (t2[r] + f[2] * x[r]) + e[2] * y[r];
        t3[r] = (t3[r] + f[3] * x[r]) + e[3] * y[r];
    }
}

} // namespace svd_detail
