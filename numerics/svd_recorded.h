// What the fast decompositions share: the recorded operations of the
// diagonalisation, their application to panels of rows, and the
// elementwise kernels. Internal to numerics/.
#pragma once

#include <memory>
#include <vector>

#include "numerics/memory/arrays.h"
#include "numerics/parallel/sync_word.h"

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

// Up to MOST_SWEPT_TOGETHER (svd_sweeps.h) independent diagonalisations
// at once, each as diagonalise does it: their recurrences interleaved in one thread, which takes little
// longer than one of them alone.
struct bidiagonal_form {
    int n;
    dvec w, e;
    double norm;
    std::vector<column_op> *u_ops, *v_ops;
};
void diagonalise_together(const bidiagonal_form *forms, int count);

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
// element. The sanitizers instrument the resolver that picks one, which
// runs before they are initialised, so their builds keep the one version,
// as does the build that tests one width of vectors on a processor that
// would pick another.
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
// a time (a double times a vector spreads the double over the lanes as it
// is). Each kernel's loop is written once for W lanes and run at W = 8, 4
// and 1. Always inlined: a helper compiled on its own lowers the eight-wide
// vectors for the baseline processor before it reaches a caller built for
// wider ones, which then runs the narrow code.

// W doubles side by side, named through this trait: a vector type passed
// as a template argument would lose its alignment and aliasing attributes.
template <int W>
struct lanes_of;
template <>
struct lanes_of<8> {
    typedef v8 type;
};
template <>
struct lanes_of<4> {
    typedef v4 type;
};
template <>
struct lanes_of<1> {
    typedef double type;
};
template <int W>
using lanes = typename lanes_of<W>::type;

template <int W>
__attribute__((always_inline)) inline lanes<W> &lanes_at(double *p)
{
    return *reinterpret_cast<lanes<W> *>(p);
}
template <int W>
__attribute__((always_inline)) inline const lanes<W> &lanes_at(const double *p)
{
    return *reinterpret_cast<const lanes<W> *>(p);
}

#define GENESEL_ALWAYS_INLINE __attribute__((always_inline)) inline

// t[r] += f * x[r] for r < count.
template <int W>
GENESEL_ALWAYS_INLINE int add_multiple_from(int r, int count, double *__restrict t, const double *__restrict x, double f)
{
    for (; r + W <= count; r += W) lanes_at<W>(t + r) += f * lanes_at<W>(x + r);
    return r;
}
GENESEL_ALWAYS_INLINE void add_multiple(double *__restrict t, const double *__restrict x, double f, int count)
{
    int r = add_multiple_from<8>(0, count, t, x, f);
    r = add_multiple_from<4>(r, count, t, x, f);
    add_multiple_from<1>(r, count, t, x, f);
}

// sums[r] += t[r] * f for r < count: add_multiple, since a product's
// operands may swap without changing a bit.
GENESEL_ALWAYS_INLINE void add_scaled(double *__restrict sums, const double *__restrict t, double f, int count)
{
    add_multiple(sums, t, f, count);
}

// t[r] += f * x[r], then sums[r] += t[r] * g with the new t[r], for
// r < count: add_multiple(t, x, f) and add_scaled(sums, t, g) in one sweep.
template <int W>
GENESEL_ALWAYS_INLINE int add_multiple_then_scaled_from(int r, int count, double *__restrict t,
                                                        const double *__restrict x, double f,
                                                        double *__restrict sums, double g)
{
    for (; r + W <= count; r += W) {
        lanes<W> v = lanes_at<W>(t + r) + f * lanes_at<W>(x + r);
        lanes_at<W>(t + r) = v;
        lanes_at<W>(sums + r) += v * g;
    }
    return r;
}
GENESEL_ALWAYS_INLINE void add_multiple_then_scaled(double *__restrict t, const double *__restrict x, double f,
                                                    double *__restrict sums, double g, int count)
{
    int r = add_multiple_then_scaled_from<8>(0, count, t, x, f, sums, g);
    r = add_multiple_then_scaled_from<4>(r, count, t, x, f, sums, g);
    add_multiple_then_scaled_from<1>(r, count, t, x, f, sums, g);
}

// The same kernels on four columns t[0..3] at once, with their own
// factors: each vector of x (or of the sums) is loaded once for the four.
// Every element of a column sees the same single operation as before, and
// sums[r] takes the four columns' terms in column order, as four calls one
// after the other would add them.

// The four columns (of T, double or const double) and four factors, as
// the loops take them.
template <class T>
struct four_columns {
    T *__restrict t0, *__restrict t1, *__restrict t2, *__restrict t3;
};
struct four_factors {
    double f0, f1, f2, f3;
    explicit four_factors(const double *f) : f0(f[0]), f1(f[1]), f2(f[2]), f3(f[3]) {}
};

// add_multiple(t[w], x, f[w], count) for w = 0..3.
template <int W>
GENESEL_ALWAYS_INLINE int add_multiple_4_from(int r, int count, four_columns<double> c, const double *__restrict x,
                                              four_factors f)
{
    for (; r + W <= count; r += W) {
        lanes<W> xr = lanes_at<W>(x + r);
        lanes_at<W>(c.t0 + r) += f.f0 * xr;
        lanes_at<W>(c.t1 + r) += f.f1 * xr;
        lanes_at<W>(c.t2 + r) += f.f2 * xr;
        lanes_at<W>(c.t3 + r) += f.f3 * xr;
    }
    return r;
}
GENESEL_ALWAYS_INLINE void add_multiple_4(double *const *t, const double *__restrict x, const double *f, int count)
{
    four_columns<double> c{t[0], t[1], t[2], t[3]};
    four_factors ff(f);
    int r = add_multiple_4_from<8>(0, count, c, x, ff);
    r = add_multiple_4_from<4>(r, count, c, x, ff);
    add_multiple_4_from<1>(r, count, c, x, ff);
}

// add_scaled(sums, t[w], g[w], count) for w = 0, 1, 2, 3 in turn.
template <int W>
GENESEL_ALWAYS_INLINE int add_scaled_4_from(int r, int count, double *__restrict sums, four_columns<const double> c, four_factors g)
{
    for (; r + W <= count; r += W) {
        lanes<W> s = lanes_at<W>(sums + r);
        s += lanes_at<W>(c.t0 + r) * g.f0;
        s += lanes_at<W>(c.t1 + r) * g.f1;
        s += lanes_at<W>(c.t2 + r) * g.f2;
        s += lanes_at<W>(c.t3 + r) * g.f3;
        lanes_at<W>(sums + r) = s;
    }
    return r;
}
GENESEL_ALWAYS_INLINE void add_scaled_4(double *__restrict sums, const double *const *t, const double *g, int count)
{
    four_columns<const double> c{t[0], t[1], t[2], t[3]};
    four_factors gg(g);
    int r = add_scaled_4_from<8>(0, count, sums, c, gg);
    r = add_scaled_4_from<4>(r, count, sums, c, gg);
    add_scaled_4_from<1>(r, count, sums, c, gg);
}

// The row sums of four columns after their column update, without
// storing it: sums[r] += (t[w][r] + f[w] * x[r]) * g[w] for w = 0, 1, 2, 3
// in turn, t left as it is. add_two_multiples_4 later forms the same
// t[w][r] + f[w] * x[r] again, bit for bit, so that each element is
// written once.
template <int W>
GENESEL_ALWAYS_INLINE int add_scaled_after_multiple_4_from(int r, int count, double *__restrict sums, four_columns<const double> c,
                                                           const double *__restrict x, four_factors f, four_factors g)
{
    for (; r + W <= count; r += W) {
        lanes<W> xr = lanes_at<W>(x + r);
        lanes<W> s = lanes_at<W>(sums + r);
        s += (lanes_at<W>(c.t0 + r) + f.f0 * xr) * g.f0;
        s += (lanes_at<W>(c.t1 + r) + f.f1 * xr) * g.f1;
        s += (lanes_at<W>(c.t2 + r) + f.f2 * xr) * g.f2;
        s += (lanes_at<W>(c.t3 + r) + f.f3 * xr) * g.f3;
        lanes_at<W>(sums + r) = s;
    }
    return r;
}
GENESEL_ALWAYS_INLINE void add_scaled_after_multiple_4(double *__restrict sums, const double *const *t,
                                                       const double *__restrict x, const double *f, const double *g,
                                                       int count)
{
    four_columns<const double> c{t[0], t[1], t[2], t[3]};
    four_factors ff(f), gg(g);
    int r = add_scaled_after_multiple_4_from<8>(0, count, sums, c, x, ff, gg);
    r = add_scaled_after_multiple_4_from<4>(r, count, sums, c, x, ff, gg);
    add_scaled_after_multiple_4_from<1>(r, count, sums, c, x, ff, gg);
}

// t[w][r] = (t[w][r] + f[w] * x[r]) + e[w] * y[r] for w = 0..3:
// add_multiple_4(t, x, f) and then add_multiple_4(t, y, e), in one sweep.
template <int W>
GENESEL_ALWAYS_INLINE int add_two_multiples_4_from(int r, int count, four_columns<double> c, const double *__restrict x,
                                                   four_factors f, const double *__restrict y, four_factors e)
{
    for (; r + W <= count; r += W) {
        lanes<W> xr = lanes_at<W>(x + r);
        lanes<W> yr = lanes_at<W>(y + r);
        lanes_at<W>(c.t0 + r) = (lanes_at<W>(c.t0 + r) + f.f0 * xr) + e.f0 * yr;
        lanes_at<W>(c.t1 + r) = (lanes_at<W>(c.t1 + r) + f.f1 * xr) + e.f1 * yr;
        lanes_at<W>(c.t2 + r) = (lanes_at<W>(c.t2 + r) + f.f2 * xr) + e.f2 * yr;
        lanes_at<W>(c.t3 + r) = (lanes_at<W>(c.t3 + r) + f.f3 * xr) + e.f3 * yr;
    }
    return r;
}
GENESEL_ALWAYS_INLINE void add_two_multiples_4(double *const *t, const double *__restrict x, const double *f,
                                               const double *__restrict y, const double *e, int count)
{
    four_columns<double> c{t[0], t[1], t[2], t[3]};
    four_factors ff(f), ee(e);
    int r = add_two_multiples_4_from<8>(0, count, c, x, ff, y, ee);
    r = add_two_multiples_4_from<4>(r, count, c, x, ff, y, ee);
    add_two_multiples_4_from<1>(r, count, c, x, ff, y, ee);
}

#undef GENESEL_ALWAYS_INLINE

} // namespace svd_detail
