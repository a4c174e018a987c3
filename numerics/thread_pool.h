// A small pool of worker threads for loops whose iterations are independent,
// and for groups of bodies that work side by side. Which thread runs a piece
// of work never changes what it computes, so results do not depend on the
// number of threads.
#pragma once

#include <functional>
#include <memory>

struct thread_pool;

// A pool of `threads` workers (the calling thread counts as one of them).
// With threads <= 1 no thread is started and every loop runs inline.
thread_pool *thread_pool_create(int threads);
void thread_pool_destroy(thread_pool *pool);
int thread_pool_size(const thread_pool *pool); // 1 for a null pool

// A pool destroyed with its owner.
struct thread_pool_releaser {
    void operator()(thread_pool *pool) const { thread_pool_destroy(pool); }
};
using owned_pool = std::unique_ptr<thread_pool, thread_pool_releaser>;

// Calls body(worker, begin, end) on consecutive chunks of [0, count), a
// few per worker, and returns when every chunk is done. A null pool,
// or a count below `min_per_worker` * 2, runs the whole range inline as
// worker 0. Not reentrant: the body must not call parallel_for itself.
// The iterations must be independent; then `min_per_worker`, the grain,
// changes speed only, never what is computed.
void parallel_for(thread_pool *pool, int count, int min_per_worker,
                  const std::function<void(int worker, int begin, int end)> &body);

// Calls body(t) for every t in [0, count) at the same time, body t always
// on worker t (0 being the caller), and returns when all are done; count
// is at most the pool's size. Unlike parallel_for the bodies may wait for
// each other.
void run_together(thread_pool *pool, int count, const std::function<void(int)> &body);

// One round of a spin-wait on another thread: a pause, and after a while a
// yield of the processor, so that a preempted peer can run.
void spin_pause(int &spins);

// The cores the process may run on (its affinity mask), at least 1.
int available_cores();
