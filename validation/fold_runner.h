// The tasks of a cross-validation run side by side, for every front end:
// genesel-tools cv, the R package, and the Python package both here and
// for each task it sends to a Dask cluster. Here a failure is caught in its
// task and stops the others, an interrupt is looked for, and progress is
// told, in one place.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "validation/cv_folds.h"
#include "validation/fold_task.h"

struct thread_pool;

// One task: fold `fold` of plan `plan` (fold 0: the selection on every
// sample, which is the same for every plan).
struct fold_task {
    int plan = 0;
    int fold = 0;
};

// The run on every sample once, first (it is the largest), then every
// fold of every plan, in order.
std::vector<fold_task> every_fold_task(const std::vector<fold_plan> &plans);

struct fold_run_options {
    bool literal = false;        // the selection's literal path in every task
    std::size_t memory_limit = 0; // bytes of working arrays a task may hold; 0: no limit
    // The tasks side by side, each on one thread of its own, so that no
    // figure depends on the thread count; null: one after another.
    thread_pool *pool = nullptr;
    // Called on the calling thread only: between the passes and judged sets
    // of the tasks it runs, after each of them and once at the end. It may
    // throw to abandon the run (an interrupt).
    std::function<void()> check_interrupt;
    // Called after each fold's task (not the run on every sample) with the
    // folds done and the folds in all; never from two threads at once.
    std::function<void(int done, int folds)> fold_done;
};

// The whole table is checked first (check_selection_input), so that a
// table the method cannot take is refused in the caller's own numbering.
// Then every task of `tasks` runs; a failure in one (on any thread) stops
// the others between their passes, and once the pool is idle the failure
// of the lowest-numbered task that failed is rethrown. A fold's refusal of
// its training samples (a class left too small) is rethrown as
// selection_input_error "fold F: ..." (" of plan R" among several plans).
// Piece t is task t's, its plan field set.
std::vector<fold_piece> run_fold_tasks(const table_view &table, std::span<const int> labels,
                                       const std::vector<fold_plan> &plans, const std::vector<fold_task> &tasks,
                                       const fold_run_options &options);
