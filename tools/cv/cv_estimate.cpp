/*
 * Estimates by cross-validation how often genes picked by elimination misjudge samples that had no
 * part in picking them. cross_validate sizes the outcome, then runs one task per fold plus task 0
 * on every sample, spread over the engine's pool. Each task copies its training columns, runs a
 * whole elimination on them and fills its own slots of the outcome. When the tasks are done, the
 * predictions are compared with the true labels. Samples, genes and schedule positions count from
 * 1, the standard vectors from 0, hence the many "- 1" in the indices.
 */
#include "tools/cv/cv_estimate.h"

#include <mutex>

#include "numerics/thread_pool.h"
#include "selection/evaluate.h"
#include "selection/select_genes.h"

namespace {

// The schedule positions of the judged sets, smallest set first.
std::vector<int> judged_positions(int G)
{
    // The call without an array only gives the number of sizes, which is needed to allocate the
    // array that the second call fills.
    int c = size_schedule(G, nullptr);
    ivec sizes = intvector(1, c);
    size_schedule(G, &sizes);
    std::vector<int> positions;
    // Walks back from the last position and stops at the first size over the limit. Were the sizes
    // 8, 4, 2, 1 and the limit 4, the result would be 4, 3, 2.
    for (int k = c; k >= 1 && sizes[k] <= LARGEST_REPORTED_SET; k--) positions.push_back(k);
    intvector_free(sizes, 1, c);
    return positions;
}

// One elimination over the samples whose fold is not `held_out` (0: every
// sample). Task 0 also counts the report's leave-one-out errors; a fold
// classifies its held-out samples.
void run_task(const selection_engine &serial, const expression_data &data, const fold_plan &plan, int held_out,
              const std::vector<int> &positions, cv_outcome &outcome)
{
    const int G = data.genes, S = data.samples;
    std::vector<int> columns, tested;
    for (int s = 1; s <= S; s++) (plan.fold_of[static_cast<size_t>(s)] == held_out ? tested : columns).push_back(s);
    // With nothing held out T equals S, and column s of the table below is sample s; the
    // leave-one-out branch relies on that.
    const int T = static_cast<int>(columns.size());

    dmat table = matrix(1, G, 1, T);
    ivec labels = intvector(1, T);
    for (int t = 1; t <= T; t++) {
        int s = columns[static_cast<size_t>(t - 1)];
        labels[t] = data.labels[s];
        for (int i = 1; i <= G; i++) table[i][t] = data.table[i][s];
    }
    int c = size_schedule(G, nullptr);
    ivec sizes = intvector(1, c);
    size_schedule(G, &sizes);
    imat sets = raggedmatrix(1, c, sizes);
    dmat working = matrix(1, G, 1, T);
    ivec order = intvector(1, G);
    run_elimination(serial, G, T, labels, table, sizes, sets, working, order, false);

    std::vector<std::vector<int>> chosen;
    for (int k : positions) chosen.emplace_back(sets[k].data(), sets[k].data() + sizes[k]);

    // Positions run from the smallest set to the largest, so the last one bounds the buffers that
    // all sets share; without positions the bound is 0.
    const int largest = positions.empty() ? 0 : sizes[positions.back()];
    dvec weights = dvector(1, largest);
    if (held_out == 0) {
        ivec training_labels = intvector(1, S);
        for (size_t p = 0; p < positions.size(); p++) {
            int n = sizes[positions[p]];
            // The elimination is over, so its working matrix is free to take the chosen genes'
            // values in rows 1 to n.
            for (int j = 1; j <= n; j++)
                for (int s = 1; s <= S; s++) working[j][s] = table[chosen[p][static_cast<size_t>(j - 1)]][s];
            outcome.report_errors[p] = serial.literal ? leave_one_out_errors(n, S, labels, working, weights, training_labels)
                                                      : leave_one_out_errors_fast(n, S, labels, working, nullptr);
        }
        intvector_free(training_labels, 1, S);
        outcome.report_sets = chosen;
    } else {
        dmat training = matrix(1, largest, 1, T);
        dvec sample = dvector(1, largest), midpoint_sums = dvector(1, largest), second_means = dvector(1, largest);
        for (size_t p = 0; p < positions.size(); p++) {
            int n = sizes[positions[p]];
            const std::vector<int> &genes = chosen[p];
            for (int j = 1; j <= n; j++)
                for (int t = 1; t <= T; t++) training[j][t] = table[genes[static_cast<size_t>(j - 1)]][t];
            for (int s : tested) {
                // The held-out values come from the full data, because the task's own table has
                // training columns only.
                for (int j = 1; j <= n; j++) sample[j] = data.table[genes[static_cast<size_t>(j - 1)]][s];
                // A sample has one fold, so one task alone writes this element.
                outcome.predictions[p][static_cast<size_t>(s - 1)] =
                    midpoint_class(n, T, labels, training, sample, midpoint_sums, second_means, weights, !serial.literal);
            }
        }
        dvector_free(second_means, 1, largest);
        dvector_free(midpoint_sums, 1, largest);
        dvector_free(sample, 1, largest);
        matrix_free(training, 1, largest, 1, T);
        outcome.fold_sets[static_cast<size_t>(held_out - 1)] = std::move(chosen);
    }
    dvector_free(weights, 1, largest);
    intvector_free(order, 1, G);
    matrix_free(working, 1, G, 1, T);
    raggedmatrix_free(sets, 1, c);
    intvector_free(sizes, 1, c);
    intvector_free(labels, 1, T);
    matrix_free(table, 1, G, 1, T);
}

} // namespace

void cross_validate(const selection_engine &engine, const expression_data &data, const fold_plan &plan,
                    const cv_progress &progress, cv_outcome &outcome)
{
    const std::vector<int> positions = judged_positions(data.genes);
    const size_t judged = positions.size();
    outcome = cv_outcome();
    // The vectors get their size before the tasks start: tasks write elements concurrently, and a
    // reallocation would pull the storage from under them.
    outcome.report_errors.assign(judged, 0);
    outcome.fold_sets.resize(static_cast<size_t>(plan.folds));
    outcome.predictions.assign(judged, std::vector<int>(static_cast<size_t>(data.samples), 0));

    // Task 0, the run on every sample, comes first: it is the largest.
    // Every task writes only its own parts of the outcome.
    std::mutex progress_lock;
    int done = 0;
    // Only the literal flag is carried over, not the pool, which is already busy with the tasks
    // themselves.
    selection_engine serial;
    serial.literal = engine.literal;
    parallel_for(engine.pool, plan.folds + 1, 1, [&](int, int begin, int end) {
        for (int task = begin; task < end; task++) {
            run_task(serial, data, plan, task, positions, outcome);
            // Task 0 is not a fold; if it counted, the last report would be folds + 1 out of
            // folds.
            if (task == 0) continue;
            // The lock is held through the callback too, so reports never overlap and arrive in
            // rising order.
            std::lock_guard<std::mutex> hold(progress_lock);
            done++;
            if (progress) progress(done, plan.folds);
        }
    });

    int c = size_schedule(data.genes, nullptr);
    ivec sizes = intvector(1, c);
    size_schedule(data.genes, &sizes);
    for (int k : positions) outcome.sizes.push_back(sizes[k]);
    intvector_free(sizes, 1, c);
    // Each position's error count is the number of samples whose held-out prediction differs from
    // the label.
    for (size_t p = 0; p < judged; p++) {
        int wrong = 0;
        for (int s = 1; s <= data.samples; s++) wrong += outcome.predictions[p][static_cast<size_t>(s - 1)] != data.labels[s];
        outcome.honest_errors.push_back(wrong);
    }
}
