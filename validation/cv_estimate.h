// Cross-validation of the whole selection: for each fold the elimination is
// repeated on the other samples only, and each held-out sample is classified
// with every recorded set of at most 99 genes by the midpoint rule trained
// on those samples. The leave-one-out errors of the report, whose genes were
// chosen with every sample, are computed alongside for comparison.
#pragma once

#include <functional>
#include <vector>

#include "formats/load_data.h"
#include "selection/engine.h"
#include "validation/cv_folds.h"

struct cv_outcome {
    std::vector<int> sizes;                    // the judged set sizes, smallest first
    std::vector<int> honest_errors;            // per size: held-out samples misclassified
    std::vector<int> report_errors;            // per size: the report's leave-one-out count
    std::vector<std::vector<int>> report_sets; // per size: the genes chosen with every sample, best first
    // [fold - 1][size]: the genes the fold's own elimination chose, best first.
    std::vector<std::vector<std::vector<int>>> fold_sets;
    // [size][sample - 1]: the class (0 or 1) the sample got while held out.
    std::vector<std::vector<int>> predictions;
    // The whole procedure as a user runs it: each fold takes the smallest of
    // its sets with the fewest errors in its own leave-one-out report.
    std::vector<int> fold_chosen_sizes;    // [fold - 1]: the size that fold took
    std::vector<int> procedure_predictions; // [sample - 1]: the class it got from its fold's set
    int procedure_errors = 0;               // held-out samples that set misclassified
};

// Called after each fold with the number of folds finished; never from two
// threads at once.
using cv_progress = std::function<void(int done, int folds)>;

// Folds run side by side over the engine's pool, each with a one-thread
// engine of its own, so the outcome does not depend on the thread count.
// Without `with_report` the run on every sample is left out (a repeat of a
// split needs it only once): report_errors stay 0 and report_sets empty.
void cross_validate(const selection_engine &engine, const expression_data &data, const fold_plan &plan,
                    const cv_progress &progress, cv_outcome &outcome, bool with_report = true);

// The pieces of cross_validate, for hosts that run the folds elsewhere (the
// Python package's cluster tasks): one task, the selection without the
// samples of fold `held_out` (0: with every sample, for the report's
// errors). A task writes only its own parts of `outcome`, which must be
// sized as cross_validate sizes it (cv_outcome_for). `check_interrupt`, if
// given, is called between the task's passes and judged sets and may throw
// to abandon it.
void run_cv_task(bool literal, const expression_data &data, const fold_plan &plan, int held_out,
                 const std::vector<size_t> &positions, cv_outcome &outcome,
                 const std::function<void()> &check_interrupt = nullptr);
// An outcome sized for the tasks of `plan` on `samples` samples with
// `judged` judged sizes.
cv_outcome cv_outcome_for(const fold_plan &plan, int samples, size_t judged);
// After every task: the judged sizes, the honest errors per size and the
// whole procedure's errors, from the tasks' predictions.
void cv_outcome_finish(const expression_data &data, const std::vector<int> &sizes, const std::vector<size_t> &positions,
                       cv_outcome &outcome);
