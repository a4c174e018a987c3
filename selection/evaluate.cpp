#include "selection/evaluate.h"

#include <atomic>
#include <vector>

#include "numerics/thread_pool.h"
#include "selection/discriminant.h"

void midpoint_train(int n, int T, ivec training_labels, dmat training, dvec midpoint_sums, dvec second_means,
                    dvec weights, bool fast, const discriminant_storage *lent)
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
                                    n <= T ? layout::sample_major : layout::gene_major, nullptr, lent);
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
                   dvec second_means, dvec weights, bool fast, const discriminant_storage *lent)
{
    midpoint_train(n, T, training_labels, training, midpoint_sums, second_means, weights, fast, lent);
    return midpoint_decide(n, weights, midpoint_sums, sample);
}

namespace {

// Whether leaving sample l out misclassifies it. `training`, `sample`,
// `midpoint_sums`, `second_means`, `weights` and `training_labels` are the
// fold's scratch.
bool fold_misclassifies(int l, int n, int S, ivec labels, dmat working, dmat training, dvec sample,
                        dvec midpoint_sums, dvec second_means, dvec weights, ivec training_labels, bool fast,
                        const discriminant_storage *lent = nullptr)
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
        midpoint_class(n, S - 1, training_labels, training, sample, midpoint_sums, second_means, weights, fast, lent);
    return labels[l] != predicted;
}

// The scratch of the folds of one worker, for sets of up to n genes.
struct fold_storage {
    dmat training;
    dvec sample, midpoint_sums, second_means, weights;
    ivec training_labels;
    discriminant_storage decomposed;
};

fold_storage fold_storage_for(int n, int S)
{
    fold_storage f{matrix(1, n, 1, S), dvector(1, n), dvector(1, n), dvector(1, n), dvector(1, n), intvector(1, S), {}};
    // The decomposition is sample-major only for sets of fewer genes than
    // training samples; larger sets allocate their own.
    int sample_major_genes = n < S - 1 ? n : S - 1;
    if (sample_major_genes >= 1) f.decomposed = discriminant_storage_for(S - 1, sample_major_genes);
    return f;
}

void fold_storage_free(fold_storage &f, int n, int S)
{
    if (f.decomposed.centred) discriminant_storage_free(f.decomposed);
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

void leave_one_out_errors_of_sets(int S, ivec labels, const std::vector<dmat> &sets, const std::vector<int> &sizes,
                                  thread_pool *pool, const std::function<void(int set, int errors)> &counted)
{
    // Folds are independent and each count is an integer sum, so neither
    // the split over workers nor the order of the folds can change a
    // count. All sets' folds form one job, smallest set first, one fold a
    // chunk: no worker waits at the end of each set, and the last folds
    // claimed are the long ones of the largest set, which leave no worker
    // idle for long. Each worker keeps one scratch for the whole job.
    const int count = static_cast<int>(sets.size());
    if (count == 0) return;
    int largest = 0;
    for (int n : sizes) largest = n > largest ? n : largest;
    const long folds = static_cast<long>(count) * S;
    std::vector<char> wrong(static_cast<size_t>(folds), 0);
    std::vector<std::atomic<int>> folds_done(static_cast<size_t>(count));
    std::vector<fold_storage> scratch(static_cast<size_t>(thread_pool_size(pool)));
    // The calling thread (worker 0) hands on each set as soon as it and
    // every smaller one are counted, between its own folds.
    int next = 0;
    auto hand_on_counted = [&] {
        while (next < count && folds_done[static_cast<size_t>(next)].load(std::memory_order_acquire) == S) {
            int errors = 0;
            for (long f = static_cast<long>(next) * S; f < static_cast<long>(next + 1) * S; f++) errors += wrong[static_cast<size_t>(f)];
            counted(next++, errors);
        }
    };
    auto free_scratch = [&] {
        for (fold_storage &f : scratch)
            if (f.training) fold_storage_free(f, largest, S);
    };
    try {
        parallel_for_each(pool, static_cast<int>(folds), [&](int worker, int begin, int end) {
            fold_storage &f = scratch[static_cast<size_t>(worker)];
            if (!f.training) f = fold_storage_for(largest, S);
            for (int i = begin; i < end; i++) {
                int t = i / S, l = i % S + 1;
                wrong[static_cast<size_t>(i)] =
                    fold_misclassifies(l, sizes[static_cast<size_t>(t)], S, labels, sets[static_cast<size_t>(t)],
                                       f.training, f.sample, f.midpoint_sums, f.second_means, f.weights,
                                       f.training_labels, true, &f.decomposed);
                folds_done[static_cast<size_t>(t)].fetch_add(1, std::memory_order_release);
                if (worker == 0) hand_on_counted();
            }
        });
        hand_on_counted();
    } catch (...) {
        free_scratch();
        throw;
    }
    free_scratch();
}

int leave_one_out_errors_fast(int n, int S, ivec labels, dmat working, thread_pool *pool)
{
    int errors = 0;
    leave_one_out_errors_of_sets(S, labels, {working}, {n}, pool, [&](int, int counted) { errors = counted; });
    return errors;
}
