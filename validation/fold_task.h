// One task of a cross-validation: the whole selection run on the samples
// that a fold leaves in training, its leave-one-out report judged as a
// user would judge genesel's, and the fold's held-out samples classified
// with every judged set. Fold 0 is the selection on every sample, whose
// report gives the (optimistic) leave-one-out errors beside the honest
// ones. A task depends on nothing but its inputs, so hosts may run it
// anywhere (the Python package sends it to a Dask cluster).
#pragma once

#include <span>
#include <vector>

#include "selection/gene_selection.h"
#include "validation/cv_folds.h"

// What one task found, in plain vectors (genes and samples from 0; sizes
// are the judged sizes, smallest first).
struct fold_piece {
    int plan = 0; // which of the caller's plans (0 for the run on every sample)
    int fold = 0; // 0: the run on every sample
    // Fold 0: the report's leave-one-out errors and its sets, best gene first.
    std::vector<int> report_errors;
    std::vector<std::vector<int>> report_sets;
    // A fold: its held-out samples, the class each got from every judged
    // set of the fold's own selection ([size][tested sample]), and those
    // sets.
    std::vector<int> tested;
    std::vector<std::vector<int>> predictions;
    std::vector<std::vector<int>> fold_sets;
    // [size][tested sample]: the held-out sample's distance from the
    // midpoint (midpoint_call), which ranks the samples for the ROC curve.
    std::vector<std::vector<double>> scores;
    // The whole procedure: the size the fold took from its own report (the
    // smallest with the fewest errors), and the classes that set gave.
    int chosen_size = 0;
    std::vector<int> procedure_predictions;
    std::vector<double> procedure_scores;
};

// The task of fold `fold` (0: every sample) of `plan` over `table` with
// `labels` (from 0), or with the plan's own labels when it has them (a
// permuted labelling). The selection runs with `options` (the literal path,
// the memory limit and check_interrupt, which may throw to abandon the
// task), judging its sets on the calling thread alone; its other hooks and
// its pool are not used. Failures are select_genes's.
fold_piece run_fold_task(const table_view &table, std::span<const int> labels, const fold_plan &plan, int fold,
                         const selection_options &options);
