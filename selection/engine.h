// How a selection run computes: the literal path, written step for step as
// the method is defined, or the fast path (interchanged loops, recorded
// rotations, threads), which gives bit-identical results.
#pragma once

struct thread_pool;

struct selection_engine {
    bool literal = false;
    thread_pool *pool = nullptr; // null: one thread
};

// From the environment: GENESEL_LITERAL=1 selects the literal path;
// GENESEL_THREADS sets the number of threads (default: every core).
// The pool is created here; release it with selection_engine_release.
selection_engine selection_engine_from_environment();
void selection_engine_release(selection_engine &engine);
