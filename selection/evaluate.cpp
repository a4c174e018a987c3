#include "selection/evaluate.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

#include "numerics/parallel/thread_pool.h"
#include "numerics/parallel/units_job.h"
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

midpoint_sums_of_sample midpoint_score(int n, dvec weights, dvec midpoint_sums, dvec sample)
{
    double a = 0.0, b = 0.0;
    for (int j = 1; j <= n; j++) a += weights[j] * midpoint_sums[j];
    for (int j = 1; j <= n; j++) b += weights[j] * sample[j];
    return {a, b};
}

int midpoint_decide(int n, dvec weights, dvec midpoint_sums, dvec sample)
{
    const midpoint_sums_of_sample s = midpoint_score(n, weights, midpoint_sums, sample);
    return s.a <= 2.0 * s.b ? 1 : 0;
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

// The judging of the sets of leave_one_out_errors_of_sets and of
// leave_one_out_errors_of_sets_made. All sets' folds form one job, in the
// order of the sets, cut into units of up to FOLDS_TOGETHER folds decided
// side by side: no worker waits at the end of each set, and the last folds
// claimed leave no worker idle for long. Folds are independent and each
// count is an integer sum, so neither the split over workers nor the order
// of the folds can change a count. Each worker keeps its scratch for the
// whole job.
struct set_judging {
    const int S, count;
    const ivec labels;
    const std::vector<int> &sizes;
    const std::function<void(int set, int errors)> &counted;
    std::vector<dmat> sets;
    int largest = 0;
    std::vector<char> wrong;                  // each fold's verdict, set by set
    std::vector<std::atomic<int>> folds_done; // each set's folds judged so far
    std::vector<fold_scratch> scratch;        // each worker's
    std::vector<long> unit_first;             // unit u: folds unit_first[u] .. unit_first[u + 1] - 1
    int next = 0;                             // the next set to hand on

    set_judging(int S, ivec labels, const std::vector<int> &sizes, const std::vector<dmat> *given, int workers,
                const std::function<void(int set, int errors)> &counted)
        : S(S), count(static_cast<int>(sizes.size())), labels(labels), sizes(sizes), counted(counted),
          sets(given ? *given : std::vector<dmat>(sizes.size())),
          wrong(static_cast<size_t>(count) * static_cast<size_t>(S), 0), folds_done(sizes.size()),
          scratch(static_cast<size_t>(workers))
    {
        for (int n : sizes) largest = n > largest ? n : largest;
        plan_units(workers);
    }

    long folds() const { return static_cast<long>(count) * S; }
    int units() const { return static_cast<int>(unit_first.size()) - 1; }
    int set_of(long fold) const { return static_cast<int>(fold / S); }
    // The last set whose folds unit u judges.
    int last_set_of(int unit) const { return set_of(unit_first[static_cast<size_t>(unit) + 1] - 1); }
    bool sample_major(long fold) const { return sizes[static_cast<size_t>(set_of(fold))] <= S - 1; }
    fold_of_set fold_at(long fold) const
    {
        int t = set_of(fold);
        return fold_of_set{sizes[static_cast<size_t>(t)], static_cast<int>(fold % S) + 1, sets[static_cast<size_t>(t)]};
    }

    // A unit is up to FOLDS_TOGETHER consecutive folds decided side by side
    // while they decompose sample-major, else one. The last folds, one for
    // each worker, go alone, so that no worker is left with a long unit at
    // the end.
    void plan_units(int workers)
    {
        const long together_until = folds() - workers;
        for (long i = 0; i < folds();) {
            unit_first.push_back(i);
            long after = i + 1;
            if (sample_major(i))
                while (after - i < FOLDS_TOGETHER && after < together_until && sample_major(after)) after++;
            i = after;
        }
        unit_first.push_back(folds());
    }

    fold_scratch &scratch_of(int worker)
    {
        fold_scratch &f = scratch[static_cast<size_t>(worker)];
        for (fold_storage &one : f)
            if (!one.training) one = fold_storage_for(largest, S);
        return f;
    }

    void judge(int worker, int unit)
    {
        fold_scratch &f = scratch_of(worker);
        const long first = unit_first[static_cast<size_t>(unit)];
        const long last = unit_first[static_cast<size_t>(unit) + 1] - 1;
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
        for (long i = first; i <= last; i++)
            folds_done[static_cast<size_t>(set_of(i))].fetch_add(1, std::memory_order_release);
    }

    // On the calling thread: each set as soon as it and every earlier one
    // are counted.
    void hand_on()
    {
        while (next < count && folds_done[static_cast<size_t>(next)].load(std::memory_order_acquire) == S) {
            int errors = 0;
            for (long f = static_cast<long>(next) * S; f < static_cast<long>(next + 1) * S; f++) errors += wrong[static_cast<size_t>(f)];
            counted(next++, errors);
        }
    }

    void free_scratch(int worker)
    {
        for (fold_storage &f : scratch[static_cast<size_t>(worker)])
            if (f.training) fold_storage_free(f, largest, S);
    }
    void free_all_scratch()
    {
        for (size_t w = 0; w < scratch.size(); w++) free_scratch(static_cast<int>(w));
    }
};

// The counts of the sets of leave_one_out_errors_of_sets and of
// leave_one_out_errors_of_sets_made: `given` holds every set's rows, or is
// null and `make` makes them.
void count_sets(int S, ivec labels, const std::vector<int> &sizes, const std::vector<dmat> *given,
                const std::function<dmat(int set)> *make, thread_pool *pool,
                const std::function<void(int set, int errors)> &counted)
{
    if (sizes.empty()) return;
    set_judging J(S, labels, sizes, given, thread_pool_size(pool), counted);
    auto judge = [&](int worker, int unit) { J.judge(worker, unit); };
    auto hand_on = [&] { J.hand_on(); };
    try {
        if (given) {
            // Every set is there: the units go to whichever worker is free.
            run_units(pool, J.units(), judge, hand_on);
        } else {
            // The caller makes the sets while the workers judge those made
            // so far, then takes units too.
            run_units_while_making(
                pool, J.units(), J.count, [&](int t) { J.sets[static_cast<size_t>(t)] = (*make)(t); },
                [&](int unit) { return J.last_set_of(unit); }, judge, hand_on);
        }
        J.hand_on();
    } catch (...) {
        J.free_all_scratch();
        throw;
    }
    // Each worker frees the scratch it took, on its own thread, where the
    // heap is its own: from the caller the frees would reach into every
    // worker's heap.
    run_together(pool, thread_pool_size(pool), [&](int t) { J.free_scratch(t); });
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
