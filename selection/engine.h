// How a selection computes: the literal path, written step for step as the
// method is defined, or the fast path (interchanged loops, recorded
// rotations, threads), which gives bit-identical results.
#pragma once

struct thread_pool;

struct selection_engine {
    bool literal = false;
    thread_pool *pool = nullptr; // null: one thread
};
