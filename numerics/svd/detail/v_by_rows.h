// V formed by its columns one at a time, each with only itself: the
// right-hand accumulation of a decomposition whose matrix the row owners
// held (svd_decompose_v_in_parts). Internal to numerics/svd.
#pragma once

#include <functional>
#include <vector>

#include "numerics/memory/arrays.h"
#include "numerics/svd/detail/recorded.h"

struct thread_pool;

namespace svd_detail {

// The right-hand transformations of the bidiagonalisation of an n-column
// matrix, accumulated as the literal decomposition accumulates them into
// V, but into VT = V transposed (rows and columns 1..n). Row i of
// `row_steps` holds row i of the bidiagonalised matrix from column i + 1
// on, as its row step left it; it is read where e[i + 1] is nonzero, which
// is where that step made a reflection. `beside`, when set, runs on one
// worker of the pool meanwhile (or first, without one); e is read only
// before it starts, so it may change e.
//
// With `then`, `beside` must record V's operations into then->ops
// (diagonalise_streamed_v), and they are applied meanwhile: V = VT
// transposed with them applied goes to then->V, as apply_ops_from_transposed
// would give it.
struct v_as_recorded {
    op_stream *ops;
    dmat V;
};
void accumulate_v_transposed(dmat row_steps, dvec e, int n, dmat VT, thread_pool *pool,
                             const std::function<void()> &beside, const v_as_recorded *then = nullptr);

// V = VT transposed, with the recorded operations on V's columns applied
// in order, panel by panel of V's rows over the pool.
void apply_ops_from_transposed(dmat VT, int n, const std::vector<column_op> &ops, dmat V, thread_pool *pool);

} // namespace svd_detail
