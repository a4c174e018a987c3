// The linear discriminant direction of a labelled gene-by-sample table:
// weights = (A A^T)^+ d, with A the table centred gene by gene, the
// pseudo-inverse taken through a singular value decomposition that drops
// singular values below 0.001, and d the difference of the two class means
// (first class, any nonzero label, minus second class, label 0).
#pragma once

#include "numerics/memory/arrays.h"

// Singular values below this are dropped from the pseudo-inverse; one equal
// to it is kept. It separates real structure from rounding noise in centred
// expression data of ordinary scale. Part of the method, not a tuning knob:
// the reports change with it.
constexpr double SINGULAR_VALUE_CUTOFF = 0.001;

// A singular value's contribution to the pseudo-inverse of the scatter:
// 1 / w^2 when w is at least the cut-off, 0 otherwise.
double inverse_square_or_zero(double singular_value);

// The two orientations of the decomposed matrix: genes as rows (n x m) or
// samples as rows (m x n). The decomposition always gets at least as many
// rows as columns.
enum class layout { gene_major, sample_major };

// weights[1..n] of rows 1..n of table over samples 1..m, decomposing in the
// given layout. table is not modified.
void discriminant_in_layout(int n, int m, ivec labels, dmat table, dvec weights, layout chosen);

struct thread_pool;

// Working storage for the sample-major decomposition of any table of at
// most `samples` samples and `genes` genes, lent to many calls in turn (the
// leave-one-out folds of one worker) so that each call allocates none.
struct discriminant_storage {
    dmat centred, V; // samples x genes, genes x genes
    int samples = 0, genes = 0;
};
discriminant_storage discriminant_storage_for(int samples, int genes);
void discriminant_storage_free(discriminant_storage &storage);

// The same weights, bit for bit, through the restructured decomposition;
// with a pool, the work of each step is split over its workers. `lent`,
// when it is large enough, holds the sample-major decomposition's matrices.
void discriminant_in_layout_fast(int n, int m, ivec labels, dmat table, dvec weights, layout chosen,
                                 thread_pool *pool, const discriminant_storage *lent = nullptr);

// Up to MOST_DISCRIMINANTS_TOGETHER sample-major calls of
// discriminant_in_layout_fast on the calling thread, each giving the
// weights it would give alone: their decompositions diagonalise side by
// side.
const int MOST_DISCRIMINANTS_TOGETHER = 4;
struct discriminant_call {
    int n, m;
    ivec labels;
    dmat table;
    dvec weights;
    const discriminant_storage *lent;
};
void discriminant_sample_major_together(const discriminant_call *calls, int count);

// The weights as the leave-one-out evaluation computes them: sample-major
// when n <= m, gene-major when n > m.
void discriminant_weights(int n, int m, ivec labels, dmat table, dvec weights);
