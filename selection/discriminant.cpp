#include "selection/discriminant.h"

#include <stdexcept>
#include <vector>

#include "numerics/parallel/thread_pool.h"
#include "numerics/svd/svd.h"
#include "numerics/svd/svd_fast.h"
#include "selection/class_sums.h"

// 0.5 gives 4, while 0.0005 gives 0, which removes that direction instead of multiplying it by
// 4,000,000. A NaN fails the comparison and gives 0 as well.
double inverse_square_or_zero(double singular_value)
{
    return singular_value >= SINGULAR_VALUE_CUTOFF ? 1.0 / (singular_value * singular_value) : 0.0;
}

// Needs a sample of each class among 1..m, since the class means divide by k1 and k0.
void discriminant_in_layout(int n, int m, ivec labels, dmat table, dvec weights, layout chosen)
{
    int k1 = 0;
    for (int j = 1; j <= m; j++)
        if (labels[j] != 0) k1++;
    int k0 = m - k1;

    bool by_gene = chosen == layout::gene_major;
    // For 2000 genes and 40 samples, gene-major gives a 2000 x 40 matrix and a 40 x 40 V;
    // sample-major would need a 2000 x 2000 V.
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
        // The mean over both classes together. With class sums 6 and 2 over two samples each, c is
        // 2, while d[i] is 3 - 1 = 2; centring does not alter d.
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
    // Overwrites A with U, which is why B below can be A itself.
    svd_decompose(A, rows, p, w, V);
    // From here w holds inverse squares, no longer singular values.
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

// Chooses the layout that gives the decomposition at least as many rows as columns; n equal to m
// goes sample-major.
void discriminant_weights(int n, int m, ivec labels, dmat table, dvec weights)
{
    discriminant_in_layout(n, m, labels, table, weights, n <= m ? layout::sample_major : layout::gene_major);
}

discriminant_storage discriminant_storage_for(int samples, int genes)
{
    discriminant_storage storage;
    storage.centred = matrix(1, samples, 1, genes);
    // The struct has no destructor, so `centred` must be freed by hand if allocating V throws.
    try {
        storage.V = matrix(1, genes, 1, genes);
    } catch (...) {
        matrix_free(storage.centred, 1, samples, 1, genes);
        throw;
    }
    storage.samples = samples;
    storage.genes = genes;
    return storage;
}

void discriminant_storage_free(discriminant_storage &storage)
{
    matrix_free(storage.V, 1, storage.genes, 1, storage.genes);
    matrix_free(storage.centred, 1, storage.samples, 1, storage.genes);
    // Zero sizes make the emptied storage too small for any real table, so a later call given it
    // allocates its own matrices.
    storage = discriminant_storage{};
}

namespace {

// The samples of class 1 among the m labels.
int first_class_count(int m, ivec labels)
{
    int k1 = 0;
    for (int j = 1; j <= m; j++)
        if (labels[j] != 0) k1++;
    return k1;
}

// Gene i's mean over the m samples (k1 of class 1), which centring
// subtracts, from its class sums s1 and s0; its difference of class means
// into d[i].
double mean_from_sums(int i, int m, int k1, double s1, double s0, dvec d)
{
    const int k0 = m - k1;
    double mean1 = s1 / k1;
    double mean0 = s0 / k0;
    d[i] = mean1 - mean0;
    return (s1 + s0) / m;
}

// Gene i of the table centred, each sample's value handed to put(j, value),
// and its difference of class means into d[i].
template <class Put>
void centre_gene(int i, int m, int k1, const class_split &split, dmat table, dvec d, Put &&put)
{
    const double *x = table[i].data();
    double s1, s0;
    class_sums(split, table, i, i, &s1, &s0);
    const double c = mean_from_sums(i, m, k1, s1, s0, d);
    for (int j = 1; j <= m; j++) put(j, x[j - 1] - c);
}

// The means of the n genes (as centring subtracts them), each gene's
// difference of class means into d, split over the pool.
std::vector<double> gene_means(int n, int m, ivec labels, dmat table, dvec d, thread_pool *pool)
{
    const int k1 = first_class_count(m, labels);
    const class_split split = split_by_class(m, labels);
    std::vector<double> mean(static_cast<size_t>(n) + 1), s1(mean.size()), s0(mean.size());
    parallel_for(pool, n, 256, [&](int, int begin, int end) {
        class_sums(split, table, begin + 1, end, &s1[static_cast<size_t>(begin) + 1], &s0[static_cast<size_t>(begin) + 1]);
        for (int i = begin + 1; i <= end; i++)
            mean[static_cast<size_t>(i)] = mean_from_sums(i, m, k1, s1[static_cast<size_t>(i)], s0[static_cast<size_t>(i)], d);
    });
    return mean;
}

// The sample-major decomposition's storage of one call: lent storage when
// it is large enough (only its first m rows and n columns are used), else
// a V of its own (and the decomposition allocates any copy it makes).
struct sample_major_storage {
    dmat V, copy;
    bool lent;
};

sample_major_storage sample_major_for(int n, int m, const discriminant_storage *lent)
{
    if (lent && m <= lent->samples && n <= lent->genes) return {lent->V, lent->centred, true};
    return {matrix(1, n, 1, n), dmat(), false};
}

void sample_major_free(sample_major_storage &s, int n)
{
    if (!s.lent) matrix_free(s.V, 1, n, 1, n);
}

// weights[i] = sum over k of coefficient[k] V[i][k], with coefficient[k] =
// (sum over genes i of d[i] V[i][k]) / w[k]^2 (0 for a zero w[k]), each sum
// in increasing index. w is overwritten.
void weights_from_v(int n, dvec d, dvec w, dmat V, dvec weights)
{
    const int p = n;
    std::vector<double> coefficient(static_cast<size_t>(p) + 1);
    for (int k = 1; k <= p; k++) w[k] = inverse_square_or_zero(w[k]);
    for (int k = 1; k <= p; k++) coefficient[static_cast<size_t>(k)] = 0.0;
    for (int i = 1; i <= n; i++) {
        const double *v = V[i].data();
        double di = d[i];
        for (int k = 1; k <= p; k++) coefficient[static_cast<size_t>(k)] += di * v[k - 1];
    }
    for (int k = 1; k <= p; k++) coefficient[static_cast<size_t>(k)] *= w[k];
    for (int i = 1; i <= n; i++) {
        const double *v = V[i].data();
        double sum = 0.0;
        for (int k = 1; k <= p; k++) sum += coefficient[static_cast<size_t>(k)] * v[k - 1];
        weights[i] = sum;
    }
}

} // namespace

void discriminant_in_layout_fast(int n, int m, ivec labels, dmat table, dvec weights, layout chosen,
                                 thread_pool *pool, const discriminant_storage *lent)
{
    const int k1 = first_class_count(m, labels);
    bool by_gene = chosen == layout::gene_major;
    int p = by_gene ? m : n;
    dvec d = dvector(1, n);
    dvec w = dvector(1, p);
    const class_split split = split_by_class(m, labels);
    auto centre = [&](int i, auto &&put) { centre_gene(i, m, k1, split, table, d, put); };

    if (by_gene) {
        // coefficient[k] = (sum over genes i of d[i] U[i][k]) w[k] and
        // weights[i] = sum over k of coefficient[k] U[i][k], each sum in
        // increasing index, as weights_from_v does with V.
        std::vector<double> coefficient(static_cast<size_t>(p) + 1);
        // The centred table goes straight into the decomposition's row
        // owners (gene k + 1 is row k), and U is read where they hold it.
        auto fill = [&](const tall_columns &A, int t) {
            for (int k = A.begin(t); k < A.end(t); k++)
                centre(k + 1, [&](int j, double value) { A.part(t, j)[k - A.begin(t)] = value; });
        };
        auto read = [&](const tall_columns &U) {
            for (int k = 1; k <= p; k++) w[k] = inverse_square_or_zero(w[k]);
            parallel_for(pool, p, 2, [&](int, int begin, int end) {
                for (int k = begin + 1; k <= end; k++) {
                    double sum = 0.0;
                    for (int t = 0; t < U.owners; t++) {
                        const double *u = U.part(t, k);
                        for (int r = U.begin(t); r < U.end(t); r++) sum += d[r + 1] * u[r - U.begin(t)];
                    }
                    coefficient[static_cast<size_t>(k)] = sum * w[k];
                }
            });
            parallel_for(pool, U.owners, 1, [&](int, int begin, int end) {
                for (int t = begin; t < end; t++) {
                    int first = U.begin(t), count = U.end(t) - first;
                    std::vector<double> sum(static_cast<size_t>(count), 0.0);
                    for (int k = 1; k <= p; k++) {
                        const double *u = U.part(t, k);
                        double ck = coefficient[static_cast<size_t>(k)];
                        for (int r = 0; r < count; r++) sum[static_cast<size_t>(r)] += ck * u[r];
                    }
                    for (int r = 0; r < count; r++) weights[first + 1 + r] = sum[static_cast<size_t>(r)];
                }
            });
        };
        svd_decompose_u_in_parts(n, m, w, pool, fill, read);
    } else {
        // The centred table with samples as rows: the genes as columns,
        // each less its mean.
        const std::vector<double> mean = gene_means(n, m, labels, table, d, pool);
        sample_major_storage s = sample_major_for(n, m, lent);
        svd_decompose_v_of({m, n, table, mean.data()}, w, s.V, pool, s.copy);
        weights_from_v(n, d, w, s.V, weights);
        sample_major_free(s, n);
    }

    dvector_free(w, 1, p);
    dvector_free(d, 1, n);
}

static_assert(MOST_DISCRIMINANTS_TOGETHER <= MOST_DECOMPOSED_TOGETHER);

void discriminant_sample_major_together(const discriminant_call *calls, int count)
{
    if (count < 1 || count > MOST_DISCRIMINANTS_TOGETHER)
        throw std::invalid_argument("discriminant_sample_major_together: count out of range");
    struct prepared {
        sample_major_storage s;
        dvec d, w;
        std::vector<double> mean; // the genes' means
    } ready[MOST_DISCRIMINANTS_TOGETHER];
    v_of_problem problems[MOST_DISCRIMINANTS_TOGETHER];
    for (int t = 0; t < count; t++) {
        const discriminant_call &c = calls[t];
        prepared &r = ready[t];
        r.d = dvector(1, c.n);
        r.w = dvector(1, c.n);
        r.s = sample_major_for(c.n, c.m, c.lent);
        r.mean = gene_means(c.n, c.m, c.labels, c.table, r.d, nullptr);
        problems[t] = {{c.m, c.n, c.table, r.mean.data()}, r.w, r.s.V, r.s.copy};
    }
    svd_decompose_v_of_together(problems, count);
    for (int t = 0; t < count; t++) {
        const discriminant_call &c = calls[t];
        prepared &r = ready[t];
        weights_from_v(c.n, r.d, r.w, r.s.V, c.weights);
        sample_major_free(r.s, c.n);
        dvector_free(r.w, 1, c.n);
        dvector_free(r.d, 1, c.n);
    }
}
