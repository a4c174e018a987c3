#pragma once

#include "numerics/arrays.h"
#include "selection/engine.h"

// The nested gene sets of an elimination: row k of `sets` lists sizes[k]
// gene numbers, best first (row 1 is every gene in file order).
struct gene_sets {
    int count;
    ivec sizes;
    imat sets;
};

// Leave-one-out judgement of every set of at most 99 genes, smallest first,
// with the midpoint rule; one report row per set, to the file and then to
// standard output. `working`, `weights` and `training_labels` are the
// caller's scratch (G x S, G and S). Returns 0, or 1 after saying on
// standard error why the report could not be written.
int evaluate_and_report(const selection_engine &engine, const gene_sets &recorded, cmat names, int S, ivec labels, dmat table, dmat working,
                        dvec weights, ivec training_labels, const char *report_name);

// The class (1 or 0) that the midpoint rule trained on rows 1..n of
// `training` (samples 1..T with `training_labels`) gives a sample whose
// values for the same genes are sample[1..n]: 1 when the sample's score on
// the discriminant is at least the mean of the two class-mean scores.
// midpoint_sums, second_means and weights [1..n] are scratch. `fast` picks
// the fast discriminant (single-threaded), otherwise the literal one.
int midpoint_class(int n, int T, ivec training_labels, dmat training, dvec sample, dvec midpoint_sums,
                   dvec second_means, dvec weights, bool fast);

// Misclassified samples of one set whose values are in rows 1..n of
// `working`, each sample left out in turn.
int leave_one_out_errors(int n, int S, ivec labels, dmat working, dvec weights, ivec training_labels);

// The same count through the fast discriminant, the samples split over the
// pool's workers; each fold has its own working storage.
int leave_one_out_errors_fast(int n, int S, ivec labels, dmat working, thread_pool *pool);
