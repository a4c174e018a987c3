// The Householder bidiagonalisation of a matrix the row owners hold.
// Internal to numerics/svd.
#pragma once

#include "numerics/memory/arrays.h"
#include "numerics/svd/detail/tall_owners.h"

struct thread_pool;

namespace svd_detail {

// Householder bidiagonalisation, all its steps in one job of the owners
// (the order of their waits and publications is set out in FAST_PATH.md).
// Step i is led by the owner of row i; the owners of the rows above it
// have nothing more to do and leave. The column step's scale and sum of
// squares are relayed through the owners in row order from the leader on,
// each dividing its own rows by the scale in between, or made by a worker
// beside them to which each hands its rows; each owner takes those turns
// while it updates its rows in the step before, as soon as its part of the
// column is done (only the first step takes them on their own). The leader
// forms the Householder vector's pivot. Then the owners relay the dot
// products of column i with the later columns (each owner, with
// svd_tuning's next_dots_in_update, its part of them during its update of
// step i - 1, as soon as its rows of a group of columns are final), the leader finishes the
// column update of row i and makes the row step from it, and every owner
// runs the fused column and row update over its own rows.
// w, e and the yardstick are set after the job from what each step's
// leader kept.
void bidiagonalise_owned(thread_pool *pool, const owned_matrix &M, dvec w, dvec e, double &norm_out,
                         const svd_tuning &tuning);

} // namespace svd_detail
