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
// A caller asks for U (svd_decompose_u_in_parts) or for V
// (svd_decompose_v_of, alone or several side by side); which way the
// decomposition is made, and at what size a way pays, is decided in here.
// The ways themselves are internal (svd/detail/row_major.h and
// svd/detail/tall_v.h).
//
// Before changing any: numerics/FAST_PATH.md lists the rules that keep
// the bits, maps each routine to the literal lines it reproduces, gives the
// order in which the tall decomposition's row owners wait and publish, and
// names the tests that enforce it.
#pragma once

#include <cstddef>
#include <functional>

#include "numerics/memory/arrays.h"
#include "numerics/svd/tuning.h"

struct thread_pool;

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

// An m x n matrix given by its columns, each less a value of its own:
// A[k][j] = columns[j][k] - shift[j] for k = 1..m, j = 1..n. Column j of A
// is row j of `columns` (so a gene-by-sample table and its genes' means
// give the sample-by-gene matrix of the centred table).
struct shifted_columns {
    int m, n;
    dmat columns;        // rows 1..n, each with elements 1..m
    const double *shift; // shift[1..n]
};

// w[1..n] and V (n x n) of A (m >= n) as svd_decompose makes them, bit for
// bit; U is not formed. The call chooses how: held by row owners split
// over the pool when its rows make several, else row by row in a copy of
// A with each step's loops split over the pool. `copy`, when it is given,
// has at least m rows and n columns and may hold that copy (storage lent
// to many calls in turn); else the call allocates what it needs. With a
// pool, the caller must not itself be inside a job of that pool.
void svd_decompose_v_of(const shifted_columns &A, dvec w, dmat V, thread_pool *pool, dmat copy = dmat(),
                        const svd_tuning &tuning = svd_tuning());

// Up to MOST_DECOMPOSED_TOGETHER such decompositions on the calling
// thread, each giving exactly what svd_decompose_v_of gives alone: their
// diagonalisations, chains of dependent operations, run side by side.
const int MOST_DECOMPOSED_TOGETHER = 4;
struct v_of_problem {
    shifted_columns A;
    dvec w;
    dmat V;
    dmat copy; // as svd_decompose_v_of's, or null
};
void svd_decompose_v_of_together(const v_of_problem *problems, int count, const svd_tuning &tuning = svd_tuning());
