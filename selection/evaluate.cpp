#include "selection/evaluate.h"

#include <vector>

#include "numerics/thread_pool.h"
#include "selection/discriminant.h"

void midpoint_train(int n, int T, ivec training_labels, dmat training, dvec midpoint_sums, dvec second_means,
                    dvec weights, bool fast)
{
    int k1 = 0, k0 = 0;
    for (int t = 1; t <= T; t++) {
        if (training_labels[t] == 1)
            k1++;
        else
            k0++;
    }
    for (int j = 1; j <= n; j++) {
        double sum1 = 0.0, sum0 = 0.0;
        for (int t = 1; t <= T; t++) {
            if (training_labels[t] != 0)
                sum1 += training[j][t];
            else
                sum0 += training[j][t];
        }
        double mean1 = sum1 / k1;
        second_means[j] = sum0 / k0;
        midpoint_sums[j] = mean1 + second_means[j];
    }
    if (fast)
        discriminant_in_layout_fast(n, T, training_labels, training, weights,
                                    n <= T ? layout::sample_major : layout::gene_major, nullptr);
    else
        discriminant_weights(n, T, training_labels, training, weights);
}

int midpoint_decide(int n, dvec weights, dvec midpoint_sums, dvec sample)
{
    double a = 0.0, b = 0.0;
    for (int j = 1; j <= n; j++) a += weights[j] * midpoint_sums[j];
    for (int j = 1; j <= n; j++) b += weights[j] * sample[j];
    return a <= 2.0 * b ? 1 : 0;
}

int midpoint_class(int n, int T, ivec training_labels, dmat training, dvec sample, dvec midpoint_sums,
                   dvec second_means, dvec weights, bool fast)
{
    midpoint_train(n, T, training_labels, training, midpoint_sums, second_means, weights, fast);
    return midpoint_decide(n, weights, midpoint_sums, sample);
}

namespace {

// Whether leaving sample l out misclassifies it. `training`, `sample`,
// `midpoint_sums`, `second_means`, `weights` and `training_labels` are the
// fold's scratch.
bool fold_misclassifies(int l, int n, int S, ivec labels, dmat working, dmat training, dvec sample,
                        dvec midpoint_sums, dvec second_means, dvec weights, ivec training_labels, bool fast)
{
    int t = 0;
    for (int s = 1; s <= S; s++)
        if (s != l) training_labels[++t] = labels[s];
    for (int j = 1; j <= n; j++) {
        t = 0;
        for (int s = 1; s <= S; s++)
            if (s != l) training[j][++t] = working[j][s];
        sample[j] = working[j][l];
    }
    int predicted =
        midpoint_class(n, S - 1, training_labels, training, sample, midpoint_sums, second_means, weights, fast);
    return labels[l] != predicted;
}

// The scratch of one fold, allocated once per worker and set.
struct fold_storage {
    dmat training;
    dvec sample, midpoint_sums, second_means, weights;
    ivec training_labels;
};

fold_storage fold_storage_for(int n, int S)
{
    return {matrix(1, n, 1, S), dvector(1, n), dvector(1, n), dvector(1, n), dvector(1, n), intvector(1, S)};
}

void fold_storage_free(fold_storage &f, int n, int S)
{
    intvector_free(f.training_labels, 1, S);
    dvector_free(f.sample, 1, n);
    dvector_free(f.weights, 1, n);
    dvector_free(f.second_means, 1, n);
    dvector_free(f.midpoint_sums, 1, n);
    matrix_free(f.training, 1, n, 1, S);
}

} // namespace

int leave_one_out_errors(int n, int S, ivec labels, dmat working, dvec weights, ivec training_labels)
{
    dmat training = matrix(1, n, 1, S);
    dvec sample = dvector(1, n);
    dvec midpoint_sums = dvector(1, n);
    dvec second_means = dvector(1, n);
    int errors = 0;
    for (int l = 1; l <= S; l++)
        errors += fold_misclassifies(l, n, S, labels, working, training, sample, midpoint_sums, second_means, weights,
                                     training_labels, false);
    dvector_free(second_means, 1, n);
    dvector_free(sample, 1, n);
    dvector_free(midpoint_sums, 1, n);
    matrix_free(training, 1, n, 1, S);
    return errors;
}

int leave_one_out_errors_fast(int n, int S, ivec labels, dmat working, thread_pool *pool)
{
    // Folds are independent; the count is an integer sum, so the split
    // over workers cannot change it. One fold a chunk: folds cost alike,
    // and with a few a chunk the last chunks leave most workers idle. Each
    // worker keeps its scratch for the whole set.
    std::vector<int> wrong(static_cast<size_t>(S) + 1, 0);
    std::vector<fold_storage> scratch(static_cast<size_t>(thread_pool_size(pool)));
    parallel_for_each(pool, S, [&](int worker, int begin, int end) {
        fold_storage &f = scratch[static_cast<size_t>(worker)];
        if (!f.training) f = fold_storage_for(n, S);
        for (int l = begin + 1; l <= end; l++)
            wrong[static_cast<size_t>(l)] =
                fold_misclassifies(l, n, S, labels, working, f.training, f.sample, f.midpoint_sums, f.second_means,
                                   f.weights, f.training_labels, true);
    });
    for (fold_storage &f : scratch)
        if (f.training) fold_storage_free(f, n, S);
    int errors = 0;
    for (int l = 1; l <= S; l++) errors += wrong[static_cast<size_t>(l)];
    return errors;
}
