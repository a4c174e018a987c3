#include "selection/rank_genes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "numerics/parallel/thread_pool.h"
#include "numerics/sort/quicksort.h"
#include "numerics/sort/sort_distinct.h"
#include "selection/discriminant.h"

double correlation(dvec x, dvec y, int m)
{
    double sx = 0.0, sy = 0.0;
    for (int j = 1; j <= m; j++) sx += x[j];
    for (int j = 1; j <= m; j++) sy += y[j];
    double xbar = sx / m, ybar = sy / m;
    double sab = 0.0, saa = 0.0, sbb = 0.0;
    for (int j = 1; j <= m; j++) {
        double a = y[j] - ybar;
        double b = x[j] - xbar;
        sab += a * b;
        saa += a * a;
        sbb += b * b;
    }
    double denominator = std::sqrt(sbb * saa);
    // Without this a constant row would give 0/0, a NaN that has no place in a sort.
    if (denominator == 0.0) return 0.0;
    // For x = 1 2 3 and y = 2 4 6, sab = 4, saa = 8 and sbb = 2, so the result is 4 / sqrt(16) =
    // 1.
    return sab / denominator;
}

void rank_genes(int n, int m, ivec labels, dmat table, ivec order)
{
    dvec q = dvector(1, n);
    discriminant_in_layout(n, m, labels, table, q, n < m ? layout::sample_major : layout::gene_major);

    dvec score = dvector(1, m);
    for (int j = 1; j <= m; j++) {
        double sum = 0.0;
        for (int i = 1; i <= n; i++) sum += q[i] * table[i][j];
        score[j] = sum;
    }
    dvec r = dvector(1, n);
    // The sign is dropped: a gene that falls as the score rises counts as much as one that rises
    // with it.
    for (int i = 1; i <= n; i++) r[i] = std::fabs(correlation(table[i], score, m));
    quicksort_index_doubles(r, order, n);

    dvector_free(r, 1, n);
    dvector_free(score, 1, m);
    dvector_free(q, 1, n);
}

namespace {

// What correlation() computes from the scores alone, the same for every
// gene: their mean and their sum of squared deviations.
struct score_moments {
    double mean, squares;
};

score_moments moments_of(dvec y, int m)
{
    double sy = 0.0;
    for (int j = 1; j <= m; j++) sy += y[j];
    double ybar = sy / m;
    double saa = 0.0;
    for (int j = 1; j <= m; j++) {
        double a = y[j] - ybar;
        saa += a * a;
    }
    return {ybar, saa};
}

// |correlation(table[i], y, m)| into r[i] for LANES genes from `first`,
// bit for bit: each gene's sums run in sample order in a lane of their
// own, side by side, so that the chains of additions overlap.
template <int LANES>
void absolute_correlations(dmat table, int first, dvec y, int m, const score_moments &s, dvec r)
{
    const double *x[LANES];
    double sx[LANES], xbar[LANES], sab[LANES], sbb[LANES];
    for (int g = 0; g < LANES; g++) {
        x[g] = table[first + g].data();
        sx[g] = 0.0;
        sab[g] = 0.0;
        sbb[g] = 0.0;
    }
    for (int j = 0; j < m; j++)
        for (int g = 0; g < LANES; g++) sx[g] += x[g][j];
    for (int g = 0; g < LANES; g++) xbar[g] = sx[g] / m;
    for (int j = 0; j < m; j++) {
        double a = y[j + 1] - s.mean;
        for (int g = 0; g < LANES; g++) {
            double b = x[g][j] - xbar[g];
            sab[g] += a * b;
            sbb[g] += b * b;
        }
    }
    for (int g = 0; g < LANES; g++) {
        double denominator = std::sqrt(sbb[g] * s.squares);
        r[first + g] = denominator == 0.0 ? 0.0 : std::fabs(sab[g] / denominator);
    }
}

// Genes whose correlations run side by side, and how many rows ahead the
// scores' sums fetch the table. Speed only.
const int GENES_TOGETHER = 4;
const int ROWS_AHEAD = 16;

} // namespace

void absolute_correlations_fast(dmat table, int first, int last, dvec y, int m, dvec r)
{
    const score_moments s = moments_of(y, m);
    int i = first;
    for (; i + GENES_TOGETHER - 1 <= last; i += GENES_TOGETHER) absolute_correlations<GENES_TOGETHER>(table, i, y, m, s, r);
    for (; i <= last; i++) absolute_correlations<1>(table, i, y, m, s, r);
}

void rank_genes_fast(int n, int m, ivec labels, dmat table, ivec order, thread_pool *pool)
{
    dvec q = dvector(1, n);
    discriminant_in_layout_fast(n, m, labels, table, q, n < m ? layout::sample_major : layout::gene_major, pool);

    // score[j] = sum over genes i of q[i] table[i][j], each in increasing i,
    // accumulated for a range of samples along the rows of the table. A
    // range is a line or two of each row, a page or more apart: the rows
    // ahead are fetched early, which no prefetcher does across pages. The
    // ranges are at least a line wide, and no more than the workers, so
    // that none takes two while others wait.
    dvec score = dvector(1, m);
    const int workers = thread_pool_size(pool), width = std::max(8, (m + workers - 1) / workers);
    parallel_for(pool, m, width, [&](int, int begin, int end) {
        std::vector<double> sum(static_cast<size_t>(end - begin), 0.0);
        for (int i = 1; i <= n; i++) {
            if (i + ROWS_AHEAD <= n) {
                const double *ahead = table[i + ROWS_AHEAD].data() + begin;
                __builtin_prefetch(ahead);
                __builtin_prefetch(ahead + (end - begin - 1));
            }
            const double *x = table[i].data() + begin;
            double qi = q[i];
            for (int j = 0; j < end - begin; j++) sum[static_cast<size_t>(j)] += qi * x[j];
        }
        for (int j = 0; j < end - begin; j++) score[begin + 1 + j] = sum[static_cast<size_t>(j)];
    });
    dvec r = dvector(1, n);
    parallel_for(pool, n, 256, [&](int, int begin, int end) { absolute_correlations_fast(table, begin + 1, end, score, m, r); });
    sort_index_doubles_fast(r, order, n, pool);

    dvector_free(r, 1, n);
    dvector_free(score, 1, m);
    dvector_free(q, 1, n);
}
