// What the decompositions keep on each thread from one call to the next:
// the rotation records and the scratch of the column sums, grown once and
// reused.
#pragma once

#include <vector>

#include "numerics/svd/detail/recorded.h"
#include "numerics/svd/detail/sweeps.h"

struct thread_scratch {
    std::vector<double> factor_sums;                    // column_step_factors
    std::vector<double> v_column_sums;                  // accumulate_v_columns
    std::vector<svd_detail::column_op> v_ops;           // svd_decompose_v
    std::vector<svd_detail::column_op> u_ops;           // the tall decomposition's U
    std::vector<svd_detail::column_op> v_ops_in_parts;  // svd_decompose_v_in_parts
    std::vector<svd_detail::column_op> together[MOST_SWEPT_TOGETHER];          // svd_decompose_v_together
    std::vector<svd_detail::column_op> together_in_parts[MOST_SWEPT_TOGETHER]; // and _in_parts
};

// A rotation record emptied for a diagonalisation of order n. A large one
// gets room for about as many operations as a diagonalisation makes (some
// n^2), so that it does not grow by copies of itself, which would hold it
// twice at once; room never written takes no memory.
void ready_record(std::vector<svd_detail::column_op> &ops, int n);
// Frees a large record's storage once its decomposition is done: kept for
// the next call, it would sit beside the storage of the smaller
// decompositions that follow and raise the peak. Small ones are kept, as
// their refilling would cost more than they hold.
void release_large_record(std::vector<svd_detail::column_op> &ops);

// This thread's scratch, made at its first use (std::bad_alloc when there
// is no memory for it) and freed when the thread ends. Not a thread_local
// object: the C library registers the destructor of one at its first use
// with an allocation of its own, and ends the process when that fails (a
// run out of memory there aborted instead of ending with the fatal error).
thread_scratch &thread_scratch_here();
