// The relayed column sums. Each column's sum runs over the rows in order,
// so a vector can only hold different columns of one row; but each
// column's rows lie one after the other in memory, so four columns'
// products of four rows are transposed in registers before they are added.
#include "numerics/svd/detail/column_sums.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace svd_detail {
namespace {

// Scalar: W sums side by side, enough independent additions to keep the
// adders busy.
template <int W>
inline void continue_sums(const double *c, const double *const *t, int a, int b, double *s)
{
    double acc[W];
#pragma GCC unroll 8
    for (int w = 0; w < W; w++) acc[w] = s[w];
    for (int k = a; k < b; k++) {
        double x = c[k];
#pragma GCC unroll 8
        for (int w = 0; w < W; w++) acc[w] += x * t[w][k];
    }
#pragma GCC unroll 8
    for (int w = 0; w < W; w++) s[w] = acc[w];
}

void continue_up_to_eight(const double *c, const double *const *t, int width, int a, int b, double *s)
{
    switch (width) {
    case 8: continue_sums<8>(c, t, a, b, s); break;
    case 7: continue_sums<7>(c, t, a, b, s); break;
    case 6: continue_sums<6>(c, t, a, b, s); break;
    case 5: continue_sums<5>(c, t, a, b, s); break;
    case 4: continue_sums<4>(c, t, a, b, s); break;
    case 3: continue_sums<3>(c, t, a, b, s); break;
    case 2: continue_sums<2>(c, t, a, b, s); break;
    case 1: continue_sums<1>(c, t, a, b, s); break;
    default: break;
    }
}

#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define HAVE_VECTOR_SUMS 1

// Q groups of four columns over the rows a .. a + 4 * blocks - 1, and R
// more columns (R < 4) in scalar code alongside. Each product is
// c[k] * t[w][k] as in the scalar form; the transpose only moves the four
// products of a column from one register's lanes into four registers'
// lane w, which are then added in row order. The scalar columns use the
// ports the transposes leave free: one group with two of them takes the
// time of the group alone.
template <int Q, int R>
__attribute__((target("avx2"))) void continue_quads(const double *c, const double *const *t, int a, int blocks,
                                                    double *s)
{
    __m256d acc[Q];
    double rider[R > 0 ? R : 1];
    for (int q = 0; q < Q; q++) acc[q] = _mm256_loadu_pd(s + 4 * q);
    for (int w = 0; w < R; w++) rider[w] = s[4 * Q + w];
    for (int k = a, end = a + 4 * blocks; k < end; k += 4) {
        __m256d x = _mm256_loadu_pd(c + k);
        for (int q = 0; q < Q; q++) {
            const double *const *g = t + 4 * q;
            __m256d p0 = _mm256_mul_pd(x, _mm256_loadu_pd(g[0] + k));
            __m256d p1 = _mm256_mul_pd(x, _mm256_loadu_pd(g[1] + k));
            __m256d p2 = _mm256_mul_pd(x, _mm256_loadu_pd(g[2] + k));
            __m256d p3 = _mm256_mul_pd(x, _mm256_loadu_pd(g[3] + k));
            __m256d lo01 = _mm256_unpacklo_pd(p0, p1), hi01 = _mm256_unpackhi_pd(p0, p1);
            __m256d lo23 = _mm256_unpacklo_pd(p2, p3), hi23 = _mm256_unpackhi_pd(p2, p3);
            acc[q] = _mm256_add_pd(acc[q], _mm256_permute2f128_pd(lo01, lo23, 0x20)); // row k
            acc[q] = _mm256_add_pd(acc[q], _mm256_permute2f128_pd(hi01, hi23, 0x20)); // row k + 1
            acc[q] = _mm256_add_pd(acc[q], _mm256_permute2f128_pd(lo01, lo23, 0x31)); // row k + 2
            acc[q] = _mm256_add_pd(acc[q], _mm256_permute2f128_pd(hi01, hi23, 0x31)); // row k + 3
        }
        for (int w = 0; w < R; w++) {
            const double *tw = t[4 * Q + w];
            double v = rider[w];
            v += c[k] * tw[k];
            v += c[k + 1] * tw[k + 1];
            v += c[k + 2] * tw[k + 2];
            v += c[k + 3] * tw[k + 3];
            rider[w] = v;
        }
    }
    for (int q = 0; q < Q; q++) _mm256_storeu_pd(s + 4 * q, acc[q]);
    for (int w = 0; w < R; w++) s[4 * Q + w] = rider[w];
}

template <int Q>
void continue_quads_with(int riders, const double *c, const double *const *t, int a, int blocks, double *s)
{
    switch (riders) {
    case 3: continue_quads<Q, 3>(c, t, a, blocks, s); break;
    case 2: continue_quads<Q, 2>(c, t, a, blocks, s); break;
    case 1: continue_quads<Q, 1>(c, t, a, blocks, s); break;
    default: continue_quads<Q, 0>(c, t, a, blocks, s); break;
    }
}

// Sixteen columns at once keep four sums in flight, which is what hides
// the adder's latency in the second-level cache.
void continue_quads_of(int quads, int riders, const double *c, const double *const *t, int a, int blocks, double *s)
{
    switch (quads) {
    case 4: continue_quads_with<4>(riders, c, t, a, blocks, s); break;
    case 3: continue_quads_with<3>(riders, c, t, a, blocks, s); break;
    case 2: continue_quads_with<2>(riders, c, t, a, blocks, s); break;
    default: continue_quads_with<1>(riders, c, t, a, blocks, s); break;
    }
}

bool processor_has_avx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

} // namespace

void continue_column_sums_scalar(const double *c, const double *const *t, int width, int a, int b, double *s)
{
    if (a >= b) return;
    for (int w = 0; w < width; w += 8) continue_up_to_eight(c, t + w, width - w < 8 ? width - w : 8, a, b, s + w);
}

void continue_column_sums(const double *c, const double *const *t, int width, int a, int b, double *s)
{
#ifdef HAVE_VECTOR_SUMS
    static const bool vectors = processor_has_avx2();
    int blocks = (b - a) / 4;
    if (vectors && width >= 4 && blocks > 0) {
        // Whole quads of columns over whole blocks of four rows, the last
        // columns short of a quad alongside the last quads, then each
        // column's remaining rows.
        for (int w = 0; w < width;) {
            int quads = (width - w) / 4 < 4 ? (width - w) / 4 : 4;
            if (quads == 0) {
                continue_column_sums_scalar(c, t + w, width - w, a, b, s + w);
                break;
            }
            int riders = width - w - 4 * quads < 4 ? width - w - 4 * quads : 0;
            int taken = 4 * quads + riders;
            continue_quads_of(quads, riders, c, t + w, a, blocks, s + w);
            continue_column_sums_scalar(c, t + w, taken, a + 4 * blocks, b, s + w);
            w += taken;
        }
        return;
    }
#endif
    continue_column_sums_scalar(c, t, width, a, b, s);
}

} // namespace svd_detail
