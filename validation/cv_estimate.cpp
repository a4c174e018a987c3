#include "validation/cv_estimate.h"

#include <mutex>

#include "numerics/thread_pool.h"
#include "selection/gene_selection.h"

namespace {

// The samples (from 1) listed in `columns`, as a gene-by-sample table of
// their own.
std::vector<double> columns_of(const expression_data &data, const std::vector<int> &columns)
{
    const size_t T = columns.size();
    std::vector<double> values(static_cast<size_t>(data.genes) * T);
    for (int i = 1; i <= data.genes; i++)
        for (size_t t = 0; t < T; t++) values[static_cast<size_t>(i - 1) * T + t] = data.table[i][columns[t]];
    return values;
}

table_view view_of(const std::vector<double> &values, int genes, size_t samples)
{
    table_view view;
    view.values = values.data();
    view.genes = genes;
    view.samples = static_cast<int>(samples);
    return view;
}

// Genes from 0 as the outcome lists them, from 1.
std::vector<int> numbered_from_one(const std::vector<int> &genes)
{
    std::vector<int> out(genes);
    for (int &g : out) g++;
    return out;
}

} // namespace

// One selection over the samples whose fold is not `held_out` (0: every
// sample). Task 0 also counts the report's leave-one-out errors; a fold
// classifies its held-out samples with each of its own judged sets.
void run_cv_task(bool literal, const expression_data &data, const fold_plan &plan, int held_out,
                 const std::vector<size_t> &positions, cv_outcome &outcome, const std::function<void()> &check_interrupt)
{
    std::vector<int> columns, tested;
    for (int s = 1; s <= data.samples; s++)
        (plan.fold_of[static_cast<size_t>(s)] == held_out ? tested : columns).push_back(s);
    std::vector<int> labels;
    for (int s : columns) labels.push_back(data.labels[s]);
    const std::vector<double> training_values = columns_of(data, columns);
    const table_view training = view_of(training_values, data.genes, columns.size());

    selection_options options;
    options.literal = literal;
    // A fold judges its sets too: its own leave-one-out report is what a
    // user would choose the size from.
    options.judge_sets = true;
    options.check_interrupt = check_interrupt;
    selection_result result = select_genes(training, labels, options);

    if (held_out == 0) {
        for (size_t p = 0; p < positions.size(); p++) {
            outcome.report_errors[p] = result.errors[positions[p]];
            outcome.report_sets.push_back(numbered_from_one(result.sets[positions[p]]));
        }
        return;
    }
    const std::vector<double> tested_values = columns_of(data, tested);
    const table_view held = view_of(tested_values, data.genes, tested.size());
    std::vector<int> own_sizes, own_errors;
    for (size_t k : positions) {
        own_sizes.push_back(result.sizes[k]);
        own_errors.push_back(result.errors[k]);
    }
    const size_t own_choice = static_cast<size_t>(smallest_with_fewest(own_sizes, own_errors));
    outcome.fold_chosen_sizes[static_cast<size_t>(held_out - 1)] = result.sizes[positions[own_choice]];
    std::vector<std::vector<int>> chosen;
    for (size_t p = 0; p < positions.size(); p++) {
        const std::vector<int> &genes = result.sets[positions[p]];
        std::vector<int> classes = midpoint_predictions(training, labels, genes, held, literal);
        for (size_t t = 0; t < tested.size(); t++) {
            outcome.predictions[p][static_cast<size_t>(tested[t] - 1)] = classes[t];
            if (p == own_choice) outcome.procedure_predictions[static_cast<size_t>(tested[t] - 1)] = classes[t];
        }
        chosen.push_back(numbered_from_one(genes));
    }
    outcome.fold_sets[static_cast<size_t>(held_out - 1)] = std::move(chosen);
}

cv_outcome cv_outcome_for(const fold_plan &plan, int samples, size_t judged)
{
    cv_outcome outcome;
    outcome.report_errors.assign(judged, 0);
    outcome.fold_sets.resize(static_cast<size_t>(plan.folds));
    outcome.predictions.assign(judged, std::vector<int>(static_cast<size_t>(samples), 0));
    outcome.fold_chosen_sizes.assign(static_cast<size_t>(plan.folds), 0);
    outcome.procedure_predictions.assign(static_cast<size_t>(samples), 0);
    return outcome;
}

void cross_validate(const selection_engine &engine, const expression_data &data, const fold_plan &plan,
                    const cv_progress &progress, cv_outcome &outcome, bool with_report)
{
    const std::vector<int> sizes = size_schedule(data.genes);
    const std::vector<size_t> positions = judged_positions(sizes);
    outcome = cv_outcome_for(plan, data.samples, positions.size());

    // Task 0, the run on every sample, comes first: it is the largest.
    // Every task writes only its own parts of the outcome.
    std::mutex progress_lock;
    int done = 0;
    const int first_task = with_report ? 0 : 1;
    parallel_for(engine.pool, plan.folds + 1 - first_task, 1, [&](int, int begin, int end) {
        for (int task = begin + first_task; task < end + first_task; task++) {
            run_cv_task(engine.literal, data, plan, task, positions, outcome);
            if (task == 0) continue;
            std::lock_guard<std::mutex> hold(progress_lock);
            done++;
            if (progress) progress(done, plan.folds);
        }
    });

    cv_outcome_finish(data, sizes, positions, outcome);
}

void cv_outcome_finish(const expression_data &data, const std::vector<int> &sizes, const std::vector<size_t> &positions,
                       cv_outcome &outcome)
{
    for (size_t k : positions) outcome.sizes.push_back(sizes[k]);
    for (size_t p = 0; p < positions.size(); p++) {
        int wrong = 0;
        for (int s = 1; s <= data.samples; s++) wrong += outcome.predictions[p][static_cast<size_t>(s - 1)] != data.labels[s];
        outcome.honest_errors.push_back(wrong);
    }
    for (int s = 1; s <= data.samples; s++)
        outcome.procedure_errors += outcome.procedure_predictions[static_cast<size_t>(s - 1)] != data.labels[s];
}
