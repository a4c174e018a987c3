// The elementwise kernels of the fast decompositions, each element seeing
// the same multiplication and addition as the literal loop gives it.
// Internal to numerics/svd.
#pragma once

namespace svd_detail {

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
