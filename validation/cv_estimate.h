// Cross-validation of the whole selection: for each fold the elimination is
// repeated on the other samples only, and each held-out sample is classified
// with every recorded set of at most 99 genes by the midpoint rule trained
// on those samples. The leave-one-out errors of the report, whose genes were
// chosen with every sample, are computed alongside for comparison.
#pragma once

#include <span>
#include <vector>

#include "selection/gene_selection.h"
#include "validation/cv_folds.h"
#include "validation/cv_outcome.h"
#include "validation/fold_runner.h"

// One outcome per plan: the tasks of every plan run together
// (run_fold_tasks), the run on every sample once for all of them.
std::vector<cv_outcome> cross_validate(const table_view &table, std::span<const int> labels,
                                       const std::vector<fold_plan> &plans, const fold_run_options &options);
