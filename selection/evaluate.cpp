#include "selection/evaluate.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

#include "numerics/parallel/sync_word.h"
#include "numerics/parallel/thread_pool.h"
#include "selection/class_sums.h"
#include "selection/discriminant.h"

namespace {

// The class means half of midpoint_train: the sum of the two class means
// of each gene and the second class's mean.
void midpoint_means(int n, int T, ivec training_labels, dmat training, dvec midpoint_sums, dvec second_means)
{
    int k1 = 0, k0 = 0;
    for (int t = 1; t <= T; t++) {
        if (training_labels[t] == 1)
            k1++;
        else
            k0++;
    }
    std::vector<double> sum1(static_cast<size_t>(n)), sum0(static_cast<size_t>(n));
    class_sums(split_by_class(T, training_labels), training, 1, n, sum1.data(), sum0.data());
    for (int j = 1; j <= n; j++) {
        double mean1 = sum1[static_cast<size_t>(j) - 1] / k1;
        second_means[j] = sum0[static_cast<size_t>(j) - 1] / k0;
        midpoint_sums[j] = mean1 + second_means[j];
    }
}

} // namespace

void midpoint_train(int n, int T, ivec training_labels, dmat training, dvec midpoint_sums, dvec second_means,
                    dvec weights, bool fast, const discriminant_storage *lent)
{
    midpoint_means(n, T, training_labels, training, midpoint_sums, second_means);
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

// Fold l's training samples and labels (all but sample l) and its left-out
// sample, from the n genes of `working`.
void gather_fold(int l, int n, int S, ivec labels, dmat working, dmat training, dvec sample, ivec training_labels)
{
    int t = 0;
    for (int s = 1; s <= S; s++)
        if (s != l) training_labels[++t] = labels[s];
    // Samples 1..l-1 keep their places, l+1..S move down by one.
    const size_t before = static_cast<size_t>(l - 1), after = static_cast<size_t>(S - l);
    for (int j = 1; j <= n; j++) {
        const double *from = &working[j][1];
        double *to = &training[j][1];
        std::copy(from, from + before, to);
        std::copy(from + l, from + l + after, to + before);
        sample[j] = working[j][l];
    }
}

// Whether leaving sample l out misclassifies it. `training`, `sample`,
// `midpoint_sums`, `second_means`, `weights` and `training_labels` are the
// fold's scratch.
bool fold_misclassifies(int l, int n, int S, ivec labels, dmat working, dmat training, dvec sample,
                        dvec midpoint_sums, dvec second_means, dvec weights, ivec training_labels, bool fast,
                        const discriminant_storage *lent = nullptr)
{
    gather_fold(l, n, S, labels, working, training, sample, training_labels);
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

// One fold of the job: the set's genes and the sample left out.
struct fold_of_set {
    int n, l;
    dmat working;
};

// Folds decided side by side, as many as have their decompositions
// diagonalised together.
const int FOLDS_TOGETHER = MOST_DISCRIMINANTS_TOGETHER;
using fold_scratch = std::array<fold_storage, FOLDS_TOGETHER>;

// Whether each of `count` folds misclassifies its sample, each in its own
// scratch, exactly as fold_misclassifies decides it, for folds that all
// decompose sample-major (at most S - 1 genes): their decompositions run
// side by side.
void folds_misclassify(const fold_of_set *folds, int count, int S, ivec labels, fold_scratch &f, char *wrong)
{
    const int T = S - 1;
    discriminant_call calls[FOLDS_TOGETHER];
    for (int t = 0; t < count; t++) {
        gather_fold(folds[t].l, folds[t].n, S, labels, folds[t].working, f[t].training, f[t].sample, f[t].training_labels);
        midpoint_means(folds[t].n, T, f[t].training_labels, f[t].training, f[t].midpoint_sums, f[t].second_means);
        calls[t] = {folds[t].n, T, f[t].training_labels, f[t].training, f[t].weights, &f[t].decomposed};
    }
    discriminant_sample_major_together(calls, count);
    for (int t = 0; t < count; t++)
        wrong[t] = labels[folds[t].l] != midpoint_decide(folds[t].n, f[t].weights, f[t].midpoint_sums, f[t].sample);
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

namespace {

// The counts of the sets of leave_one_out_errors_of_sets and of
// leave_one_out_errors_of_sets_made: `given` holds every set's rows, or is
// null and `make` makes them.
void count_sets(int S, ivec labels, const std::vector<int> &sizes, const std::vector<dmat> *given,
                const std::function<dmat(int set)> *make, thread_pool *pool,
                const std::function<void(int set, int errors)> &counted)
{
    // Folds are independent and each count is an integer sum, so neither
    // the split over workers nor the order of the folds can change a
    // count. All sets' folds form one job, in the order of the sets, up to
    // FOLDS_TOGETHER folds a chunk: no worker waits at the end of each set,
    // and the last folds claimed leave no worker idle for long. Each worker
    // keeps its scratches for the whole job.
    const int count = static_cast<int>(sizes.size());
    if (count == 0) return;
    int largest = 0;
    for (int n : sizes) largest = n > largest ? n : largest;
    const long folds = static_cast<long>(count) * S;
    std::vector<char> wrong(static_cast<size_t>(folds), 0);
    std::vector<std::atomic<int>> folds_done(static_cast<size_t>(count));
    std::vector<fold_scratch> scratch(static_cast<size_t>(thread_pool_size(pool)));
    std::vector<dmat> sets = given ? *given : std::vector<dmat>(static_cast<size_t>(count));
    // The calling thread (worker 0) hands on each set as soon as it and
    // every earlier one are counted, between its own folds.
    int next = 0;
    auto hand_on_counted = [&] {
        while (next < count && folds_done[static_cast<size_t>(next)].load(std::memory_order_acquire) == S) {
            int errors = 0;
            for (long f = static_cast<long>(next) * S; f < static_cast<long>(next + 1) * S; f++) errors += wrong[static_cast<size_t>(f)];
            counted(next++, errors);
        }
    };
    auto free_worker_scratch = [&](fold_scratch &own) {
        for (fold_storage &f : own)
            if (f.training) fold_storage_free(f, largest, S);
    };
    auto free_scratch = [&] {
        for (fold_scratch &own : scratch) free_worker_scratch(own);
    };
    auto set_of = [&](long i) { return static_cast<int>(i / S); };
    auto fold_at = [&](long i) {
        int t = set_of(i);
        return fold_of_set{sizes[static_cast<size_t>(t)], static_cast<int>(i % S) + 1, sets[static_cast<size_t>(t)]};
    };
    // A chunk is up to FOLDS_TOGETHER consecutive folds decided side by
    // side while they decompose sample-major, else one. The last folds,
    // one for each worker, go alone, so that no worker is left with a
    // long chunk at the end.
    std::vector<long> unit_first;
    const long together_until = folds - thread_pool_size(pool);
    for (long i = 0; i < folds;) {
        unit_first.push_back(i);
        long after = i + 1;
        if (sizes[static_cast<size_t>(set_of(i))] <= S - 1)
            while (after - i < FOLDS_TOGETHER && after < together_until && sizes[static_cast<size_t>(set_of(after))] <= S - 1)
                after++;
        i = after;
    }
    unit_first.push_back(folds);
    const int units = static_cast<int>(unit_first.size()) - 1;
    auto take_scratch = [&](int worker) -> fold_scratch & {
        fold_scratch &f = scratch[static_cast<size_t>(worker)];
        for (fold_storage &one : f)
            if (!one.training) one = fold_storage_for(largest, S);
        return f;
    };
    auto judge_unit = [&](int worker, fold_scratch &f, int unit) {
        long first = unit_first[static_cast<size_t>(unit)];
        long last = unit_first[static_cast<size_t>(unit) + 1] - 1;
        if (last > first) {
            const int taken = static_cast<int>(last - first + 1);
            fold_of_set several[FOLDS_TOGETHER];
            for (int t = 0; t < taken; t++) several[t] = fold_at(first + t);
            char got[FOLDS_TOGETHER];
            folds_misclassify(several, taken, S, labels, f, got);
            for (int t = 0; t < taken; t++) wrong[static_cast<size_t>(first + t)] = got[t];
        } else {
            const fold_of_set one = fold_at(first);
            wrong[static_cast<size_t>(first)] =
                fold_misclassifies(one.l, one.n, S, labels, one.working, f[0].training, f[0].sample,
                                   f[0].midpoint_sums, f[0].second_means, f[0].weights, f[0].training_labels, true,
                                   &f[0].decomposed);
        }
        for (long i = first; i <= last; i++) folds_done[static_cast<size_t>(set_of(i))].fetch_add(1, std::memory_order_release);
        if (worker == 0) hand_on_counted();
    };
    try {
        if (given) {
            // Every set is there: the units go to whichever worker is free.
            parallel_for_each(pool, units, [&](int worker, int begin, int end) {
                fold_scratch &f = take_scratch(worker);
                for (int unit = begin; unit < end; unit++) judge_unit(worker, f, unit);
            });
        } else {
            // The caller makes the sets while the workers judge those made
            // so far; a worker that reaches a set not yet made waits for
            // it. The caller then takes units too.
            sync_word made;                // sets made so far
            std::atomic<bool> stop{false}; // a body has failed: the units left are dropped
            std::atomic<int> next_unit{0};
            auto wait_for_set = [&](int t) { // false once the job has failed
                for (;;) {
                    if (stop.load(std::memory_order_acquire)) return false;
                    int seen = made.value.load(std::memory_order_acquire);
                    if (seen > t) return !stop.load(std::memory_order_acquire);
                    sync_wait_past(made, seen);
                }
            };
            run_together(pool, thread_pool_size(pool), [&](int worker) {
                try {
                    if (worker == 0)
                        for (int t = 0; t < count; t++) {
                            sets[static_cast<size_t>(t)] = (*make)(t);
                            sync_add(made, 1);
                            hand_on_counted();
                        }
                    fold_scratch &f = take_scratch(worker);
                    for (int unit; !stop.load(std::memory_order_relaxed) && (unit = next_unit.fetch_add(1)) < units;) {
                        if (!wait_for_set(set_of(unit_first[static_cast<size_t>(unit) + 1] - 1))) return;
                        judge_unit(worker, f, unit);
                    }
                } catch (...) {
                    stop.store(true, std::memory_order_release);
                    throw;
                }
            });
        }
        hand_on_counted();
    } catch (...) {
        free_scratch();
        throw;
    }
    // Each worker frees the scratch it took, on its own thread, where the
    // heap is its own: from the caller the frees reached into every
    // worker's heap, 2.5 ms of the 29 ms of judging at 12,625 x 128.
    run_together(pool, thread_pool_size(pool), [&](int t) { free_worker_scratch(scratch[static_cast<size_t>(t)]); });
}

} // namespace

void leave_one_out_errors_of_sets(int S, ivec labels, const std::vector<dmat> &sets, const std::vector<int> &sizes,
                                  thread_pool *pool, const std::function<void(int set, int errors)> &counted)
{
    count_sets(S, labels, sizes, &sets, nullptr, pool, counted);
}

void leave_one_out_errors_of_sets_made(int S, ivec labels, const std::vector<int> &sizes,
                                       const std::function<dmat(int set)> &make, thread_pool *pool,
                                       const std::function<void(int set, int errors)> &counted)
{
    count_sets(S, labels, sizes, nullptr, &make, pool, counted);
}

int leave_one_out_errors_fast(int n, int S, ivec labels, dmat working, thread_pool *pool)
{
    int errors = 0;
    leave_one_out_errors_of_sets(S, labels, {working}, {n}, pool, [&](int, int counted) { errors = counted; });
    return errors;
}
