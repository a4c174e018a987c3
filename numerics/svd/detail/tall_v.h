// The decomposition that forms V from a matrix the row owners hold. One of
// the ways of svd_decompose_v_of (svd_fast.h). Internal to numerics/svd.
#pragma once

#include <functional>

#include "numerics/memory/arrays.h"
#include "numerics/svd/svd_fast.h"

struct thread_pool;

// w and V (n x n) of an m x n matrix A with m >= n, as svd_decompose makes
// them, for A held as svd_decompose_u_in_parts holds it: each owner calls
// fill(columns, t) to write its own parts of A's columns (in parallel,
// each on its own worker). The rows split over the
// pool's workers for the whole bidiagonalisation, and V is formed a block
// of its columns at a time by each worker, with the diagonalisation
// beside. A failure is passed on as the exception it was, with nothing
// left allocated.
void svd_decompose_v_in_parts(int m, int n, dvec w, dmat V, thread_pool *pool,
                              const std::function<void(const tall_columns &, int owner)> &fill,
                              const svd_tuning &tuning = svd_tuning());

// Up to MOST_DECOMPOSED_TOGETHER such decompositions on the calling
// thread, each exactly as svd_decompose_v_in_parts would make it, each
// with one owner, their diagonalisations side by side.
struct v_in_parts_problem {
    int m, n;
    dvec w;
    dmat V;
    std::function<void(const tall_columns &, int owner)> fill;
};
void svd_decompose_v_together_in_parts(const v_in_parts_problem *problems, int count,
                                       const svd_tuning &tuning = svd_tuning());
