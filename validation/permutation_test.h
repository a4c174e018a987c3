// Is the whole procedure better than chance? It is run again, folds and
// size choice included, on labellings drawn by permuting the labels, which
// keeps the classes' sizes and breaks any link between genes and classes;
// the share of permuted runs that do at least as well as the real labels
// is the permutation p-value.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "selection/gene_selection.h"
#include "validation/cv_folds.h"
#include "validation/cv_outcome.h"
#include "validation/fold_runner.h"

// How the observed cross-validation split its samples, so that every
// permuted run splits its own alike.
struct split_request {
    int folds = 0; // 0: leave-one-out
    int repeats = 1;
    int seed = 1; // the seed of the stratified splits
};

// One permuted labelling and the plans of folds made for it, each holding
// the labelling as its labels.
struct permuted_run {
    std::vector<int> labels;
    std::vector<fold_plan> plans;
};

// `count` labellings, drawn one after another from the toolkit's generator
// seeded with `seed`, 3 and 7: each a random permutation of the samples
// (random_permutation), sample s taking the label of sample perm[s]. Each
// gets the plans `split` asks for: leave-one-out, or the repeated
// stratified splits of its own labels (repeated_stratified_plans with the
// split's seed), so that its folds hold as many samples of each class as
// the observed ones do. The same arguments give the same runs.
std::vector<permuted_run> permuted_runs(std::span<const int> labels, int count, int seed, const split_request &split);

// The folds of every plan of `run`, as tasks for run_fold_tasks over the
// run's plans (no run on every sample: a permuted labelling has no report).
std::vector<fold_task> permuted_run_tasks(const permuted_run &run);

// The whole procedure's errors of a permuted run, the mean over its plans,
// from the pieces of every fold of its plans (in any order, plan fields set).
double permuted_run_errors(int genes, const permuted_run &run, const std::vector<fold_piece> &pieces);

// The observed cross-validation (one outcome per plan, as cross_validate
// gives them) and the whole procedure's errors of each permuted run, every
// task run side by side by one run_fold_tasks. Without plans, the permuted
// runs alone.
struct permutation_outcome {
    std::vector<cv_outcome> outcomes;
    std::vector<double> null_errors;
};
permutation_outcome cross_validate_with_permutations(const table_view &table, std::span<const int> labels,
                                                     const std::vector<fold_plan> &plans,
                                                     const std::vector<permuted_run> &runs, const fold_run_options &options);

// What the permuted runs say: p = (1 + the runs with at most the observed
// errors) / (runs + 1), which is never 0 and is exact for a test of this
// many runs; and quantiles of the null distribution (type 7: linear between
// the sorted values, as R's quantile() takes them by default).
struct permutation_summary {
    int count = 0;
    double observed = 0;
    int at_or_below = 0;
    double p_value = 1;
    std::vector<double> levels;    // 0, 0.01, 0.05, 0.25, 0.5, 0.75, 0.95, 0.99, 1
    std::vector<double> quantiles; // the null errors at those levels
};
permutation_summary summarize_permutations(double observed, const std::vector<double> &null_errors);

// "permutations: p = 0.000999, 0 of 1000 permuted labellings (seeds 1 3 7)
// at or below the whole procedure's 4 errors; their median 15.00, 5 %
// quantile 11.00".
std::string permutation_line(const permutation_summary &summary, int seed);
