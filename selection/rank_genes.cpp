#include "selection/rank_genes.h"

#include <cmath>

#include <vector>

#include "numerics/quicksort.h"
#include "numerics/sort_distinct.h"
#include "numerics/thread_pool.h"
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
    if (denominator == 0.0) return 0.0;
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
    for (int i = 1; i <= n; i++) r[i] = std::fabs(correlation(table[i], score, m));
    quicksort_index_doubles(r, order, n);

    dvector_free(r, 1, n);
    dvector_free(score, 1, m);
    dvector_free(q, 1, n);
}

void rank_genes_fast(int n, int m, ivec labels, dmat table, ivec order, thread_pool *pool)
{
    dvec q = dvector(1, n);
    discriminant_in_layout_fast(n, m, labels, table, q, n < m ? layout::sample_major : layout::gene_major, pool);

    // score[j] = sum over genes i of q[i] table[i][j], each in increasing i,
    // accumulated for a range of samples along the rows of the table.
    dvec score = dvector(1, m);
    parallel_for(pool, m, 8, [&](int, int begin, int end) {
        std::vector<double> sum(static_cast<size_t>(end - begin), 0.0);
        for (int i = 1; i <= n; i++) {
            const double *x = table[i].data() + begin;
            double qi = q[i];
            for (int j = 0; j < end - begin; j++) sum[static_cast<size_t>(j)] += qi * x[j];
        }
        for (int j = 0; j < end - begin; j++) score[begin + 1 + j] = sum[static_cast<size_t>(j)];
    });
    dvec r = dvector(1, n);
    parallel_for(pool, n, 256, [&](int, int begin, int end) {
        for (int i = begin + 1; i <= end; i++) r[i] = std::fabs(correlation(table[i], score, m));
    });
    sort_index_doubles_fast(r, order, n, pool);

    dvector_free(r, 1, n);
    dvector_free(score, 1, m);
    dvector_free(q, 1, n);
}
