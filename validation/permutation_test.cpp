/*
 * Draws permuted labellings, cross-validates them beside the observed one, and turns the error
 * counts into a p-value, null quantiles and a line of text. The runs from permuted_runs go into
 * cross_validate_with_permutations, whose null_errors go to summarize_permutations, whose summary
 * permutation_line prints. Plans and tasks of all runs share one numbering while the folds run,
 * and are sorted back by run afterwards. Drawing the labellings sets the toolkit's shared
 * generator state, so it disturbs any other sequence in progress.
 */
#include "validation/permutation_test.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "numerics/memory/arrays.h"
#include "toolkit/generator_state.h"
#include "toolkit/random.h"

std::vector<permuted_run> permuted_runs(std::span<const int> labels, int count, int seed, const split_request &split)
{
    const int S = static_cast<int>(labels.size());
    std::vector<permuted_run> runs(static_cast<std::size_t>(count));
    // Every labelling first, from one stream; the splits reseed the
    // generator for themselves afterwards.
    seed1 = seed;
    seed2 = 3;
    seed3 = 7;
    ivec perm = intvector(1, S);
    for (permuted_run &run : runs) {
        random_permutation(S, perm);
        // perm counts samples from 1 and labels from 0, hence the - 1: perm[1] = 5 gives the first
        // sample labels[4].
        for (int s = 1; s <= S; s++) run.labels.push_back(labels[static_cast<std::size_t>(perm[s] - 1)]);
    }
    intvector_free(perm, 1, S);
    for (permuted_run &run : runs) {
        // Leave-one-out needs one plan only, as it has no random split to repeat. It is built from
        // the sample count alone, so the labels have to be put into the plan below.
        if (split.folds == 0)
            run.plans.push_back(leave_one_out_plan(S));
        else
            run.plans = repeated_stratified_plans(run.labels, split.folds, split.repeats, split.seed);
        for (fold_plan &plan : run.plans) {
            plan.labels = run.labels;
            plan.procedure_only = true;
        }
    }
    return runs;
}

std::vector<fold_task> permuted_run_tasks(const permuted_run &run)
{
    std::vector<fold_task> tasks;
    // Folds count from 1 here; the merge in permuted_run_errors likewise takes only pieces with
    // fold above 0.
    for (std::size_t r = 0; r < run.plans.size(); r++)
        for (int f = 1; f <= run.plans[r].folds; f++) tasks.push_back(fold_task{static_cast<int>(r), f});
    return tasks;
}

double permuted_run_errors(int genes, const permuted_run &run, const std::vector<fold_piece> &pieces)
{
    // An empty piece takes the place of the run on every sample; only procedure_errors is read
    // from the merged outcome.
    const fold_piece no_report;
    long total = 0;
    for (std::size_t r = 0; r < run.plans.size(); r++) {
        std::vector<const fold_piece *> folds;
        for (const fold_piece &piece : pieces)
            if (piece.plan == static_cast<int>(r) && piece.fold > 0) folds.push_back(&piece);
        total += merge_fold_pieces(run.labels, genes, run.plans[r], no_report, folds).procedure_errors;
    }
    // The run needs at least one plan, as their number is the divisor. Two plans with 7 and 8
    // errors give 7.5.
    return static_cast<double>(total) / static_cast<double>(run.plans.size());
}

permutation_outcome cross_validate_with_permutations(const table_view &table, std::span<const int> labels,
                                                     const std::vector<fold_plan> &plans,
                                                     const std::vector<permuted_run> &runs, const fold_run_options &options)
{
    // The observed plans (with the run on every sample first), then every
    // permuted run's, in one list of plans and one of tasks, so that the
    // pool keeps every thread busy to the end.
    std::vector<fold_plan> all_plans = plans;
    // With plans, task 0 is the run on every sample, which the merge below relies on. Without
    // plans, observed_tasks is 0 and pieces[0] is never read as a report.
    std::vector<fold_task> tasks = plans.empty() ? std::vector<fold_task>() : every_fold_task(plans);
    const std::size_t observed_tasks = tasks.size();
    std::vector<std::size_t> first_plan, first_task; // of each run, in all_plans and tasks
    for (const permuted_run &run : runs) {
        first_plan.push_back(all_plans.size());
        first_task.push_back(tasks.size());
        // The offset is the number of plans already listed, so the run's own plans must be
        // appended after this loop. With 2 observed plans and 2 per run, the second run starts at
        // plan 4, and its task {1, 3} becomes {5, 3}.
        for (const fold_task &t : permuted_run_tasks(run))
            tasks.push_back(fold_task{static_cast<int>(all_plans.size()) + t.plan, t.fold});
        all_plans.insert(all_plans.end(), run.plans.begin(), run.plans.end());
    }
    std::vector<fold_piece> pieces = run_fold_tasks(table, labels, all_plans, tasks, options);

    permutation_outcome out;
    for (std::size_t r = 0; r < plans.size(); r++) {
        std::vector<const fold_piece *> folds;
        // Starts at 1 to leave out the report piece, which is handed to every plan's merge
        // separately.
        for (std::size_t t = 1; t < observed_tasks; t++)
            if (tasks[t].plan == static_cast<int>(r)) folds.push_back(&pieces[t]);
        out.outcomes.push_back(merge_fold_pieces(labels, table.genes, plans[r], pieces[0], folds));
    }
    for (std::size_t k = 0; k < runs.size(); k++) {
        // A run's tasks lie together, in its plans' order.
        std::vector<fold_piece> own;
        const int first = static_cast<int>(first_plan[k]);
        const std::size_t end = k + 1 < runs.size() ? first_task[k + 1] : tasks.size();
        for (std::size_t t = first_task[k]; t < end; t++) {
            own.push_back(std::move(pieces[t]));
            // Back to the numbering within the run, which permuted_run_errors compares with
            // positions in run.plans: 5 - 4 = 1 in the case above.
            own.back().plan = tasks[t].plan - first;
        }
        out.null_errors.push_back(permuted_run_errors(table.genes, runs[k], own));
    }
    return out;
}

permutation_summary summarize_permutations(double observed, const std::vector<double> &null_errors)
{
    permutation_summary s;
    s.count = static_cast<int>(null_errors.size());
    s.observed = observed;
    // Ties count against the observed result. It must be on the same scale as the null errors, a
    // mean over plans. Observed 4 against {3, 4, 9, 12} counts 2, so p = 3 / 5 = 0.6; with no runs
    // p is 1.
    for (double e : null_errors) s.at_or_below += e <= observed;
    s.p_value = static_cast<double>(1 + s.at_or_below) / static_cast<double>(s.count + 1);
    // permutation_line picks the median and the 5 % quantile by position, 4 and 2, so this order
    // must stay in step with it.
    s.levels = {0, 0.01, 0.05, 0.25, 0.5, 0.75, 0.95, 0.99, 1};
    std::vector<double> sorted = null_errors;
    std::sort(sorted.begin(), sorted.end());
    for (double q : s.levels) {
        if (sorted.empty()) {
            s.quantiles.push_back(std::nan(""));
            continue;
        }
        // For {3, 4, 9, 12} the median has h = 1.5, halfway between 4 and 9: 6.5.
        const double h = static_cast<double>(sorted.size() - 1) * q;
        const std::size_t lo = static_cast<std::size_t>(std::floor(h));
        // At level 1, lo is already the last value, and hi stays there rather than step past the
        // end.
        const std::size_t hi = lo + 1 < sorted.size() ? lo + 1 : lo;
        s.quantiles.push_back(sorted[lo] + (h - static_cast<double>(lo)) * (sorted[hi] - sorted[lo]));
    }
    return s;
}

std::string permutation_line(const permutation_summary &s, int seed)
{
    char text[320];
    // The 3 and 7 in the text repeat the fixed seeds set in permuted_runs and must change with
    // them; seed has to be the one given there.
    std::snprintf(text, sizeof text,
                  "permutations: p = %.4g, %d of %d permuted labellings (seeds %d 3 7) at or below the whole procedure's %g "
                  "errors; their median %.2f, 5 %% quantile %.2f",
                  s.p_value, s.at_or_below, s.count, seed, s.observed, s.quantiles[4], s.quantiles[2]);
    return text;
}
