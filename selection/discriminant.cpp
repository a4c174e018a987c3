#include "selection/discriminant.h"

#include "numerics/svd.h"

double inverse_square_or_zero(double singular_value)
{
    return singular_value >= SINGULAR_VALUE_CUTOFF ? 1.0 / (singular_value * singular_value) : 0.0;
}

void discriminant_in_layout(int n, int m, ivec labels, dmat table, dvec weights, layout chosen)
{
    int k1 = 0;
    for (int j = 1; j <= m; j++)
        if (labels[j] != 0) k1++;
    int k0 = m - k1;

    bool by_gene = chosen == layout::gene_major;
    int rows = by_gene ? n : m;
    int p = by_gene ? m : n;
    dmat A = matrix(1, rows, 1, p);
    dvec d = dvector(1, n);
    for (int i = 1; i <= n; i++) {
        double s1 = 0.0, s0 = 0.0;
        for (int j = 1; j <= m; j++) {
            if (labels[j] != 0)
                s1 += table[i][j];
            else
                s0 += table[i][j];
        }
        double c = (s1 + s0) / m;
        for (int j = 1; j <= m; j++) {
            if (by_gene)
                A[i][j] = table[i][j] - c;
            else
                A[j][i] = table[i][j] - c;
        }
        double mean1 = s1 / k1;
        double mean0 = s0 / k0;
        d[i] = mean1 - mean0;
    }

    dvec w = dvector(1, p);
    dmat V = matrix(1, p, 1, p);
    svd_decompose(A, rows, p, w, V);
    for (int k = 1; k <= p; k++) w[k] = inverse_square_or_zero(w[k]);

    // B spans the genes: U (n x m) in the gene-major layout, V (n x n) in
    // the sample-major one; weights = B W^-2 B^T d.
    dmat B = by_gene ? A : V;
    dvec coefficient = dvector(1, p);
    for (int k = 1; k <= p; k++) {
        double sum = 0.0;
        for (int i = 1; i <= n; i++) sum += d[i] * B[i][k];
        coefficient[k] = sum * w[k];
    }
    for (int i = 1; i <= n; i++) {
        double sum = 0.0;
        for (int k = 1; k <= p; k++) sum += coefficient[k] * B[i][k];
        weights[i] = sum;
    }

    dvector_free(coefficient, 1, p);
    matrix_free(V, 1, p, 1, p);
    dvector_free(w, 1, p);
    dvector_free(d, 1, n);
    matrix_free(A, 1, rows, 1, p);
}

void discriminant_weights(int n, int m, ivec labels, dmat table, dvec weights)
{
    discriminant_in_layout(n, m, labels, table, weights, n <= m ? layout::sample_major : layout::gene_major);
}
