#pragma once

#include "numerics/memory/arrays.h"

// Pearson correlation of x[1..m] and y[1..m]. A zero denominator (either
// vector constant) gives 0: such a gene carries no information about the
// scores and ranks below every gene that does.
double correlation(dvec x, dvec y, int m);

// |correlation(table[i], y, m)| into r[i] for the genes i = first..last, bit
// for bit, several genes at a time.
void absolute_correlations_fast(dmat table, int first, int last, dvec y, int m, dvec r);

// Scores the genes in rows 1..n of `table` over samples 1..m: the absolute
// correlation of each gene's profile with the samples' discriminant scores.
// order[1..n] receives the rows in ascending order of score, so order[n] is
// the best gene; equal scores keep the order the index quicksort gives them.
void rank_genes(int n, int m, ivec labels, dmat table, ivec order);

struct thread_pool;

// The same ranking, bit for bit, through the fast discriminant; with a pool
// the genes and samples are split over its workers.
void rank_genes_fast(int n, int m, ivec labels, dmat table, ivec order, thread_pool *pool);
