// The singular value decomposition of svd.h, restructured for speed and
// bit-identical to it: every element of w and of the factor that is formed
// goes through the same floating-point operations in the same order.
//
// - Loops are interchanged so that inner loops run along contiguous memory,
//   every sum keeping its own order of summation.
// - Only the factor the caller reads is formed.
// - The plane rotations of the diagonalisation never feed back into the
//   scalar recurrence, so they are recorded and applied afterwards to
//   blocks of rows at once, each row seeing the same rotations in order.
// - With threads, the tall decomposition gives each worker a range of rows
//   for the whole run; a sum over all rows is passed from one range's
//   worker to the next, so it still runs over the rows in order.
// - With threads, the row-major decomposition splits each step's loops
//   whose iterations are independent (dot products by columns, updates by
//   rows or columns, the rotations by panels of rows); its sums over rows
//   stay on the calling thread.
//
// Before changing either: numerics/FAST_PATH.md lists the rules that keep
// the bits, maps each routine to the literal lines it reproduces, gives the
// order in which the tall decomposition's row owners wait and publish, and
// names the tests that enforce it.
#pragma once

#include <cstddef>
#include <functional>

#include "numerics/memory/arrays.h"
#include "numerics/svd/tuning.h"

struct thread_pool;

// As svd_decompose(A, m, n, w, V) for A with rows 1..m, columns 1..n, but
// U is not formed: A is left in an unspecified state. With a pool, each
// step's work is split over its workers (small steps stay inline); the
// caller must not itself be inside a parallel_for of that pool.
void svd_decompose_v(dmat A, int m, int n, dvec w, dmat V, thread_pool *pool = nullptr,
                     const svd_tuning &tuning = svd_tuning());

// Up to MOST_DECOMPOSED_TOGETHER such decompositions on the calling
// thread, each exactly as svd_decompose_v would make it: their
// diagonalisations, chains of dependent operations, run side by side.
const int MOST_DECOMPOSED_TOGETHER = 4;
struct v_problem {
    dmat A;
    int m, n;
    dvec w;
    dmat V;
};
void svd_decompose_v_together(const v_problem *problems, int count);

// The tall matrix as the workers of svd_decompose_u_in_parts hold it: owner
// t has the 0-based rows begin(t) .. end(t) - 1, and its part of column j
// (1..n) is part(t, j), row k at part(t, j)[k - begin(t)].
struct tall_columns {
    int n = 0, owners = 0;
    const int *first = nullptr;
    double *const *parts = nullptr;

    int begin(int t) const { return first[t]; }
    int end(int t) const { return first[t + 1]; }
    double *part(int t, int j) const { return parts[static_cast<size_t>(t) * (n + 1) + j]; }
};

// As svd_decompose for the m x n matrix A, with U formed and V not, for
// tall matrices (m much larger than n). A is held by columns, each split
// into the row ranges of the owners that work on them, which makes every
// long loop contiguous: with a pool, the rows are split over its workers.
// Each owner calls fill(columns, t) to write its own parts of A's columns
// (in parallel, each on its own worker), and read(columns) sees U in the
// same parts (U[k][j] at part(t, j)[k - begin(t)]) and w the singular
// values, before the parts are freed. Besides the parts, U may be formed
// in a copy of at most 32 MB. A failure (an allocation that fails inside a
// job, or one thrown by fill or read) is passed on as the exception it
// was, with nothing left allocated.
void svd_decompose_u_in_parts(int m, int n, dvec w, thread_pool *pool,
                              const std::function<void(const tall_columns &, int owner)> &fill,
                              const std::function<void(const tall_columns &)> &read,
                              const svd_tuning &tuning = svd_tuning());

// As svd_decompose_v for an m x n matrix A with m >= n, held as
// svd_decompose_u_in_parts holds it: each owner calls fill(columns, t) to
// write its own parts of A's columns (in parallel, each on its own
// worker). w and V (n x n) come back formed. The rows split over the
// pool's workers for the whole bidiagonalisation, and V is formed a block
// of its columns at a time by each worker, with the diagonalisation
// beside. A failure is passed on as the exception it was, with nothing
// left allocated.
void svd_decompose_v_in_parts(int m, int n, dvec w, dmat V, thread_pool *pool,
                              const std::function<void(const tall_columns &, int owner)> &fill,
                              const svd_tuning &tuning = svd_tuning());

// Up to MOST_DECOMPOSED_TOGETHER such decompositions on the calling
// thread, each exactly as svd_decompose_v_in_parts would make it, their diagonalisations side by
// side as in svd_decompose_v_together.
struct v_in_parts_problem {
    int m, n;
    dvec w;
    dmat V;
    std::function<void(const tall_columns &, int owner)> fill;
};
void svd_decompose_v_together_in_parts(const v_in_parts_problem *problems, int count,
                                       const svd_tuning &tuning = svd_tuning());

// Whether svd_decompose_v_in_parts is the faster way for an m x n matrix
// on `pool` (m >= n): when its rows make several owners. Speed only.
bool svd_v_in_parts_pays(int m, int n, thread_pool *pool);
