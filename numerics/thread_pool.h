// A small pool of worker threads for loops whose iterations are independent,
// and for groups of bodies that work side by side. Which thread runs a piece
// of work never changes what it computes, so results do not depend on the
// number of threads.
//
// Every wait in here spins for a while (the hand-offs between bodies are
// short), then yields its core and then sleeps in the kernel. A body that
// throws ends its job: the first exception reaches the caller of
// parallel_for or run_together once every thread has left the job, and the
// pool stays usable.
#pragma once

#include <atomic>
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
// each other, through sync_word below. When a body throws, its peers
// leave at their next wait and the first exception is rethrown here.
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

// A value that bodies of one run_together hand to each other: one body
// sets it, others wait for it. `sleepers` counts the threads asleep on it,
// so that setting it costs no system call when nobody sleeps.
struct sync_word {
    std::atomic<int> value{0};
    std::atomic<int> sleepers{0};
};

// Sets the word (or adds to it) and wakes whoever sleeps on it.
void sync_set(sync_word &word, int value);
void sync_add(sync_word &word, int delta);
// Waits until the word holds `value`. Inside a job whose body has thrown,
// leaves with an exception that the pool swallows, so that no body waits
// for a peer that has given up.
void sync_wait(sync_word &word, int value);
// Waits until the word holds anything but `value`, and returns what it
// holds: for a count that only grows.
int sync_wait_past(sync_word &word, int value);

// How many of the pool's workers a job whose bodies wait for each other
// should use. For a pool that follows the load: the pool's size on an
// idle machine, fewer when other processes kept the process's cores busy
// lately (at least one). Otherwise always the pool's size. Only the
// calling thread may ask; results never depend on the answer.
int thread_pool_workers_worth_using(thread_pool *pool);

// The workers for the next job whose bodies wait for each other (the tall
// decomposition's row owners), which has work for at most `most` and does
// `work` (in the unit it reports). A pool that does not follow the load:
// its size (or `most`). Otherwise the cores other work leaves free while
// that is at least half of them; beyond that one worker for a small job,
// and for others the team that measured fastest lately, found by trying
// neighbouring sizes (numerics/team_size_search.h), which is why the job
// reports how much work it did in how many seconds. Only the calling
// thread may ask or report; results never depend on the team.
int thread_pool_team_size(thread_pool *pool, int most, double work);
void thread_pool_team_report(thread_pool *pool, int team, double work, double seconds);

// Whether a job of `work` is one that thread_pool_team_size gives a single
// worker under the present load: the pool follows the load, others hold
// most of the cores, and the job is small. Such a job should wake no other
// worker for its side tasks either.
bool thread_pool_job_is_small(const thread_pool *pool, double work);

// Whether the pool follows the load (off when created): the front ends
// turn it on for the default thread count, so that a count the user or a
// test chose is used as it is.
void thread_pool_follow_load(thread_pool *pool, bool follow);

// The cores the process may run on (its affinity mask), at least 1.
int available_cores();
