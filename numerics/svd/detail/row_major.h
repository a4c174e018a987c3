// The row-major decomposition that forms V: the matrix in one block of
// rows, each step's loops split over the pool. One of the ways of
// svd_decompose_v_of (svd_fast.h). Internal to numerics/svd.
#pragma once

#include "numerics/memory/arrays.h"
#include "numerics/svd/svd_fast.h"

struct thread_pool;

// As svd_decompose(A, m, n, w, V) for A with rows 1..m, columns 1..n, but
// U is not formed: A is left in an unspecified state. With a pool, each
// step's work is split over its workers (small steps stay inline); the
// caller must not itself be inside a parallel_for of that pool.
void svd_decompose_v(dmat A, int m, int n, dvec w, dmat V, thread_pool *pool = nullptr,
                     const svd_tuning &tuning = svd_tuning());

// Up to MOST_DECOMPOSED_TOGETHER such decompositions on the calling
// thread, each exactly as svd_decompose_v would make it: their
// diagonalisations run side by side.
struct v_problem {
    dmat A;
    int m, n;
    dvec w;
    dmat V;
};
void svd_decompose_v_together(const v_problem *problems, int count);
