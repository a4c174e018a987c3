// The fast decompositions tuned for tests, so that small matrices take
// every way of splitting the work that large ones take.
#pragma once

#include <climits>

#include "numerics/svd/tuning.h"

// Every step of the row-major decomposition splits over the pool, however
// small.
inline svd_tuning every_step_splits()
{
    svd_tuning tuning;
    tuning.row_major_step_min_work = 0;
    return tuning;
}

// The tall decomposition forms U by columns (whenever its shape and the
// pool allow) or always by the row owners.
inline svd_tuning u_formed_by_columns(bool always)
{
    svd_tuning tuning;
    tuning.by_columns_most_rows = always ? INT_MAX : 0;
    return tuning;
}

// `tuning` with row owners by the rows alone, without the limit that their
// hand-offs set on a small matrix: for tests whose matrices must split
// among several.
inline svd_tuning owners_by_rows_alone(svd_tuning tuning = svd_tuning())
{
    tuning.elements_per_hand_off = 0.0;
    return tuning;
}
