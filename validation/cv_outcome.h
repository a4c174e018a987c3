// What a cross-validation found for one plan of folds, put together from
// its tasks' pieces (wherever they ran).
#pragma once

#include <span>
#include <vector>

#include "validation/cv_folds.h"
#include "validation/fold_task.h"

// Genes and samples from 0.
struct cv_outcome {
    std::vector<int> sizes;                    // the judged set sizes, smallest first
    std::vector<int> honest_errors;            // per size: held-out samples misclassified
    std::vector<int> report_errors;            // per size: the report's leave-one-out count
    std::vector<std::vector<int>> report_sets; // per size: the genes chosen with every sample, best first
    // [fold - 1][size]: the genes the fold's own elimination chose, best first.
    std::vector<std::vector<std::vector<int>>> fold_sets;
    // [size][sample]: the class (0 or 1) the sample got while held out.
    std::vector<std::vector<int>> predictions;
    // The whole procedure as a user runs it: each fold takes the smallest of
    // its sets with the fewest errors in its own leave-one-out report.
    std::vector<int> fold_chosen_sizes;     // [fold - 1]: the size that fold took
    std::vector<int> procedure_predictions; // [sample]: the class it got from its fold's set
    int procedure_errors = 0;               // held-out samples that set misclassified
};

// The outcome of `plan` on a table of `genes` genes with `labels`, from the
// run on every sample (`report`) and the pieces of the plan's folds, in
// any order.
cv_outcome merge_fold_pieces(std::span<const int> labels, int genes, const fold_plan &plan, const fold_piece &report,
                             const std::vector<const fold_piece *> &folds);
