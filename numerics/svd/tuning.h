// How the fast decompositions split their work, and where tests step in.
// Speed only: no setting changes a bit of any result. The defaults below
// are the ones every front end runs with; tests pass other values to reach
// each way a decomposition can be split, and hooks to make it fail or wait
// at a chosen point.
#pragma once

#include <functional>

struct svd_tuning {
    // The fewest multiply-adds per worker for which a step of the row-major
    // decomposition splits a loop over the pool: a hand-off and a join cost
    // some microseconds, and a higher bound leaves the large steps split in
    // two, which wakes every worker for one piece.
    long row_major_step_min_work = 32768;
    // The most rows for which the tall decomposition forms U by columns,
    // each worker whole columns of its own, rather than by the row owners:
    // by columns pays while the owners' parts fit their second-level caches.
    int by_columns_most_rows = 4096;
    // The multiply-adds of a step that each row owner of the tall
    // decompositions is worth, against its hand-offs: the owners are at
    // most sqrt(m n / elements_per_hand_off); 0 sets no such limit, so that
    // small matrices take several owners.
    double elements_per_hand_off = 10000.0;
    // Whether each row owner of the tall bidiagonalisation makes its part
    // of a step's dot products during its update of the step before, as its
    // rows of each group of columns become final, rather than in a sweep of
    // their own at the start of the step: one sweep over the trailing
    // matrix less a step.
    bool next_dots_in_update = true;
    // Whether U's columns, once formed, or V's rows in the decomposition
    // held by rows, take the diagonalisation's rotations as it records
    // them, if it is still running, rather than all of them afterwards.
    bool rotations_applied_as_recorded = true;

    // Called before each owner's part of a column is set up in the tall
    // decompositions (its block allocated, the part not yet handed out).
    std::function<void(int owner, int column)> before_owned_part;
    // Called before each batch of rotations recorded for U or V is handed
    // to the workers that apply them meanwhile.
    std::function<void()> before_rotations_published;
};
