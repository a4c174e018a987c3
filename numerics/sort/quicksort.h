// Non-recursive median-of-three quicksorts of 1-based arrays, ascending.
// Ranges of at most seven elements are finished by straight insertion,
// pending ranges wait on an explicit stack of 50 entries, the smaller side
// is always sorted next. The exact arrangement of equal keys is part of the
// contract: the gene ranking keeps genes from the top of the index.
//
// NaN keys sort below every number and equal to one another, so that the
// ordering stays total and no scan can run past its range.
//
// When a 26th pending range would be pushed (only from some 302 million
// keys on), the sorts give the traditional notice "NSTACK too small in
// Quicksort\n", grow the stack and go on with the same arrangement.
#pragma once

#include "numerics/memory/arrays.h"

// index[1..n] is set so that keys[index[1]] <= ... <= keys[index[n]]; keys unchanged.
void quicksort_index_doubles(dvec keys, ivec index, int n);
void quicksort_index_ints(ivec keys, ivec index, int n);
// keys[1..n] sorted in place.
void quicksort_doubles(dvec keys, int n);
void quicksort_ints(ivec keys, int n);

// Where the stack notice goes is the host's to say: to `hook` once it is
// set, on whichever thread sorted; with none set (or null) it is dropped,
// since the numerical code writes to no console. The programs print it on
// standard output (formats/process_setup.h), as does the Python module;
// the R package, which may write to no console, sets none.
using sort_notice_hook = void (*)(const char *notice);
void set_sort_notice_hook(sort_notice_hook hook);

namespace quicksort_detail {
// The entries of the pending-range stack before it has to grow; the public
// routines use 50. Exposed so that tests can reach the overflow path.
void quicksort_index_doubles_with_stack(dvec keys, ivec index, int n, int stack_entries);
}
