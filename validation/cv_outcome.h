// What a cross-validation found for one plan of folds, put together from
// its tasks' pieces (wherever they ran).
#pragma once

#include <span>
#include <vector>

#include "validation/class_errors.h"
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
    // [size][sample]: the class (0 or 1) the sample got while held out, and
    // its distance from the midpoint then (larger: more like class 1).
    std::vector<std::vector<int>> predictions;
    std::vector<std::vector<double>> scores;
    std::vector<class_errors> by_class; // per size: the errors of each class, balanced error and AUC
    // The whole procedure as a user runs it: each fold takes the smallest of
    // its sets with the fewest errors in its own leave-one-out report.
    std::vector<int> fold_chosen_sizes;     // [fold - 1]: the size that fold took
    std::vector<int> procedure_predictions; // [sample]: the class it got from its fold's set
    std::vector<double> procedure_scores;   // [sample]: its distance from that set's midpoint
    int procedure_errors = 0;               // held-out samples that set misclassified
    class_errors procedure_by_class;
};

// The outcome of `plan` on a table of `genes` genes with `labels` (or the
// plan's own), from the run on every sample (`report`; a piece without
// report errors for a permuted labelling, which has none) and the pieces
// of the plan's folds, in any order. Pieces of the whole procedure alone
// (procedure_only) leave the figures by size at zero.
cv_outcome merge_fold_pieces(std::span<const int> labels, int genes, const fold_plan &plan, const fold_piece &report,
                             const std::vector<const fold_piece *> &folds);
