// Quicksorts that draw their pivot from the uniform generator and partition
// through a scratch copy. Every call of size 3 or more makes exactly one
// draw, in depth-first order with the front part before the back part, so
// the arrangement of equal keys and the generator state afterwards depend on
// the generator state before. Keys equal to the pivot go behind it; the sorts
// are not stable.
#pragma once

#include "numerics/memory/arrays.h"

// a[0..n-1] ascending, in place (a subscripted from 0).
void random_quicksort_doubles(dvec a, int n);
void random_quicksort_ints(ivec a, int n);

// a[1..n] ascending, idx[1..n] permuted alongside so that each companion
// stays with its key.
void random_quicksort_paired_ascending(dvec a, ivec idx, int n);
// a[1..n] descending, idx[1..n] permuted alongside.
void random_quicksort_paired_descending(dvec a, ivec idx, int n);
