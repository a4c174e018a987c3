// The settings a run takes from its environment, read once at the front:
// GENESEL_THREADS (the thread count, default every core the process may
// use) and GENESEL_LITERAL=1 (the literal path: the selection on one
// thread; loading still uses the threads; 0 is the default, the fast path).
// Every front end (genesel, genesel-tools, the Python and R packages) reads
// them here and makes its pool of threads from them with pool_for.
#pragma once

#include <string>

struct thread_pool;

// The most threads a run takes, from GENESEL_THREADS or an argument.
constexpr int MOST_THREADS = 1024;

struct run_settings {
    bool literal = false;
    int threads = 1;
    bool threads_chosen = false; // GENESEL_THREADS (or the caller) set the count
};

// Fills `settings` from the environment. A GENESEL_THREADS that is not a
// whole number from 1 to 1024, or a GENESEL_LITERAL that is not 1 or 0, is
// refused: false, with a one-line message "SPEAKER: GENESEL_THREADS: ..."
// (or GENESEL_LITERAL) in `error`. A caller that takes the thread count
// from an option of its own gives it as `threads_given` (1 to MOST_THREADS;
// 0 for none): GENESEL_THREADS is then not read, and the count is chosen.
bool read_run_settings(const char *speaker, run_settings &settings, std::string &error, int threads_given = 0);

// The settings of a host that reads nothing from the environment for a
// call: `threads` (1 to MOST_THREADS) as the caller chose it.
run_settings chosen_settings(int threads);

// The settings of a host's call at its default count: at most `threads`
// (the host's own default, such as the budget a worker process was given),
// the pool following the load and sharing the cores with the other runs.
run_settings default_settings(int threads);

// The pool of a run with these settings (null for one thread); release it
// with thread_pool_destroy (or hand it to an owned_pool). With the default
// count the pool follows the machine's load; a chosen count is used as it
// is.
thread_pool *pool_for(const run_settings &settings);
