#include "selection/rank_genes.h"

#include <cmath>

#include "numerics/quicksort.h"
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
