// Leave-one-out judgement of gene sets with the midpoint rule.
#pragma once

#include <functional>
#include <vector>

#include "numerics/memory/arrays.h"
#include "selection/discriminant.h"

struct thread_pool;

// The class (1 or 0) that the midpoint rule trained on rows 1..n of
// `training` (samples 1..T with `training_labels`) gives a sample whose
// values for the same genes are sample[1..n]: 1 when the sample's score on
// the discriminant is at least the mean of the two class-mean scores.
// midpoint_sums, second_means and weights [1..n] are scratch. `fast` picks
// the fast discriminant (single-threaded), otherwise the literal one; the
// fast one may work in `lent` storage.
int midpoint_class(int n, int T, ivec training_labels, dmat training, dvec sample, dvec midpoint_sums,
                   dvec second_means, dvec weights, bool fast, const discriminant_storage *lent = nullptr);

// The two halves of midpoint_class, for classifying several samples with
// one training: the class-mean sums and the weights, then one decision.
void midpoint_train(int n, int T, ivec training_labels, dmat training, dvec midpoint_sums, dvec second_means,
                    dvec weights, bool fast, const discriminant_storage *lent = nullptr);
int midpoint_decide(int n, dvec weights, dvec midpoint_sums, dvec sample);

// The two sums the decision compares: a = sum of weights[j] * midpoint_sums[j]
// and b = sum of weights[j] * sample[j] (the sample's score), each over
// j = 1..n in order; the class is 1 when a <= 2 b.
struct midpoint_sums_of_sample {
    double a, b;
};
midpoint_sums_of_sample midpoint_score(int n, dvec weights, dvec midpoint_sums, dvec sample);

// Misclassified samples of one set whose values are in rows 1..n of
// `working`, each sample left out in turn.
int leave_one_out_errors(int n, int S, ivec labels, dmat working, dvec weights, ivec training_labels);

// The same count through the fast discriminant, the samples split over the
// pool's workers; each fold has its own working storage.
int leave_one_out_errors_fast(int n, int S, ivec labels, dmat working, thread_pool *pool);

// The counts of several sets through the fast discriminant, all their
// folds split over the pool's workers in one job. Set t has sizes[t] genes
// whose values are in rows 1..sizes[t] of sets[t] (samples 1..S).
// counted(t, errors) runs on the calling thread for t = 0, 1, ... in turn,
// each as soon as set t and all before it are counted; when it throws, the
// folds not yet started are dropped and the exception reaches the caller.
void leave_one_out_errors_of_sets(int S, ivec labels, const std::vector<dmat> &sets, const std::vector<int> &sizes,
                                  thread_pool *pool, const std::function<void(int set, int errors)> &counted);

// The same for sets that are made while the earlier ones are judged:
// make(t) runs on the calling thread for t = 0, 1, ... in turn (counted
// may run between them, for the sets counted by then) and returns the rows
// of set t (sizes[t] genes, known beforehand); the pool's other workers
// judge the folds of the sets made so far meanwhile. make runs inside a job of the pool and must not hand
// work to it. When make or counted throws, the folds not yet started are
// dropped and the exception reaches the caller.
void leave_one_out_errors_of_sets_made(int S, ivec labels, const std::vector<int> &sizes,
                                       const std::function<dmat(int set)> &make, thread_pool *pool,
                                       const std::function<void(int set, int errors)> &counted);
