// The index sort of quicksort.h, split over a pool's workers where that
// cannot change its result.
#pragma once

#include "numerics/memory/arrays.h"

struct thread_pool;

// Sets index[1..n] exactly as quicksort_index_doubles does. When the keys
// are distinct numbers their ascending order is the only one, whatever
// sort finds it, so runs of the keys are sorted on the workers and merged.
// Equal keys or a NaN make the arrangement the quicksort's own, and it is
// then the quicksort that runs; so does a short array or a single worker.
void sort_index_doubles_fast(dvec keys, ivec index, int n, thread_pool *pool);
