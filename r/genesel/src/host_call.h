// What every entry point of the package shares: the pool a call runs on,
// the interrupt check that is safe to call from C++, and the way failures
// of the libraries come back to R as a plain error record instead of a
// longjmp through C++ frames.
#pragma once

#include <Rcpp.h>

#include <functional>
#include <string>

#include "numerics/parallel/thread_pool.h"

// The pool for `threads` workers; 0 means GENESEL_THREADS, else every core.
// A GENESEL_THREADS the program would refuse is refused here too (in
// `error`, with a null pool and false).
bool pool_for_threads(int threads, owned_pool &pool, std::string &error);

// Throws Rcpp's interrupt exception when the user has pressed Ctrl-C; R's
// longjmp happens inside R_ToplevelExec, never across C++ frames. Only for
// R's own thread.
void check_r_interrupt();

// Runs `body` and returns its list, or, when a library call throws, a list
// with `error` (the one-line message) and `kind` ("input", "memory" or
// "fatal"). Interrupts pass through to Rcpp, which turns them into R's.
Rcpp::List guarded(const std::function<Rcpp::List()> &body);

// A list that tells R which error to raise.
Rcpp::List error_record(const std::string &message, const char *kind);
