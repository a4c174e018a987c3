// Which fold of a cross-validation holds out each sample.
#pragma once

#include <span>
#include <string>
#include <vector>

// fold_of[s] for the samples s from 0: the fold, 1..folds, in which sample
// s is held out.
struct fold_plan {
    int folds = 0;
    bool leave_one_out = false;
    std::vector<int> fold_of;
    // The labels (from 0) this plan's folds are trained and judged with,
    // when they are not the caller's: a permuted labelling. Empty: the
    // caller's labels.
    std::vector<int> labels;
    // Only the whole procedure is wanted (a permuted run): a fold keeps the
    // classes and distances of the set it chose, no other set's, and no sets.
    bool procedure_only = false;
};

// The labels `plan` runs with: its own, or else the caller's.
std::span<const int> plan_labels(const fold_plan &plan, std::span<const int> caller_labels);

// Sample s alone in fold s + 1.
fold_plan leave_one_out_plan(int S);

// A plan of the caller's own: fold_of[s] from 1 to `folds`; leave-one-out
// when there are as many folds as samples.
fold_plan given_plan(const std::vector<int> &fold_of, int folds);

// K folds, each class spread over them as evenly as its size allows: the
// samples of class 0, then those of class 1 (labels[s] for the samples s
// from 0), are put in random order by the toolkit's generator, seeded with
// 1, 3 and 7 first so that every run splits alike, and dealt to folds 1, 2,
// ..., K, 1, ... The deal runs on from one class into the next, so fold
// sizes differ by at most one.
fold_plan stratified_plan(std::span<const int> labels, int K);

// `repeats` such splits, one after another from one generator stream seeded
// with `seed`, 3 and 7: the first with seed 1 is stratified_plan's split.
std::vector<fold_plan> repeated_stratified_plans(std::span<const int> labels, int K, int repeats, int seed);

// How a front end spells the fold count in its messages: the command line's
// option, or a package's argument.
struct folds_wording {
    const char *count;         // before the number: "--folds "
    const char *leave_one_out; // how to ask for leave-one-out: "no --folds"
};
inline constexpr folds_wording command_line_folds{"--folds ", "no --folds"};

// Empty when `K` stratified folds can be made of these samples; otherwise
// why not, as the end of a one-line message.
std::string stratified_problem(std::span<const int> labels, int K, const folds_wording &words = command_line_folds);

// Empty when every fold of `plan` leaves at least two samples of each class
// in training (a fold judges its own sets by leave-one-out, which needs
// them); otherwise why not, as the end of a one-line message.
std::string training_problem(const fold_plan &plan, std::span<const int> labels);
