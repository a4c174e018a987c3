// A small pool of worker threads for loops whose iterations are independent,
// and for groups of bodies that work side by side. Which thread runs a piece
// of work never changes what it computes, so results do not depend on the
// number of threads.
//
// Every wait in the pool spins for a while (the hand-offs between bodies are
// short), then yields its core and then sleeps in the kernel
// (numerics/parallel/sync_word.h). A body that throws ends its job: the
// first exception reaches the caller of parallel_for or run_together once
// every thread has left the job, and the pool stays usable. How many
// workers a job that waits for its peers should take on a busy machine is
// the team policy's (numerics/parallel/team_policy.h).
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
// changes speed only, never what is computed. When a body throws, chunks
// not yet started are skipped and the first exception is rethrown here.
void parallel_for(thread_pool *pool, int count, int min_per_worker,
                  const std::function<void(int worker, int begin, int end)> &body);

// As parallel_for, with every iteration a chunk of its own (up to 65,534
// chunks a job): for a few long iterations of like cost, where chunks of
// several would leave workers idle while the last ones finish.
void parallel_for_each(thread_pool *pool, int count, const std::function<void(int worker, int begin, int end)> &body);

// Calls body(t) for every t in [0, count) at the same time, body t always
// on worker t (0 being the caller), and returns when all are done; count
// is at most the pool's size. Unlike parallel_for the bodies may wait for
// each other, through a sync_word. When a body throws, its peers leave at
// their next wait and the first exception is rethrown here.
void run_together(thread_pool *pool, int count, const std::function<void(int)> &body);

// For a run_together job of `count` bodies whose last one runs beside the
// others and takes longest: the role, 0 .. count - 1, that body `body`
// plays when that last role goes to body 1. The caller wakes the workers
// in order, one system call for each that sleeps, so worker 1 starts
// first; the caller itself starts its body only once all are woken. The
// other roles keep their order. Speed only: which worker plays a role
// never changes a result.
inline int role_beside_first(int body, int count)
{
    if (count < 2 || body == 0) return body;
    return body == 1 ? count - 1 : body - 1;
}
