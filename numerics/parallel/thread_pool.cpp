// The pool: its workers, the jobs they claim chunks of, and a failed
// job's way out.
#include "numerics/parallel/thread_pool.h"

#include <pthread.h>
#include <signal.h>

#include <cstdint>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "numerics/memory/allocation_ledger.h"
#include "numerics/memory/fatal_error.h"
#include "numerics/memory/thread_memory.h"
#include "numerics/parallel/detail/pool_state.h"
#include "numerics/parallel/detail/wait_on.h"
#include "numerics/parallel/team_policy.h"
#include "numerics/parallel/machine_load.h"
#include "numerics/parallel/short_slices.h"
#include "numerics/parallel/sync_word.h"

using namespace pool_detail;

namespace {

const int MAX_CHUNKS = 0xfffe;
// In place of the next chunk to claim: chunk w belongs to worker w.
const int BY_WORKER = 0xffff;

// Records the first exception of the job and wakes every body that sleeps
// in a wait, changing the word it sleeps on so that none can miss the wake.
void fail_job(thread_pool *pool, std::exception_ptr e)
{
    {
        std::lock_guard<std::mutex> hold(pool->error_lock);
        if (pool->error) return;
        pool->error = e;
    }
    pool->failed.store(true, std::memory_order_seq_cst);
    for (int w = 0; w < pool->size; w++)
        if (sync_word *word = pool->asleep_on[static_cast<size_t>(w)].word.load(std::memory_order_seq_cst)) {
            word->value.fetch_add(1 << 29, std::memory_order_seq_cst);
            futex_wake_all(word->value);
        }
}

void chunk_bounds(int count, int chunks, int index, int &begin, int &end)
{
    begin = static_cast<int>(static_cast<long long>(count) * index / chunks);
    end = static_cast<int>(static_cast<long long>(count) * (index + 1) / chunks);
}

// Runs one chunk as `worker`; an exception fails the job.
void run_chunk(thread_pool *pool, int worker, int begin, int end)
{
    enter_body(pool, worker);
    try {
        (*pool->body.load(std::memory_order_relaxed))(worker, begin, end);
    } catch (const job_abandoned &) {
    } catch (...) {
        fail_job(pool, std::current_exception());
    }
    leave_body();
}

// Claims and runs chunks of the job numbered `job` until none is left. In
// a failed job the chunks left are claimed at once and counted as done.
void run_chunks(thread_pool *pool, std::uint32_t job, int worker)
{
    if (worker != 0) set_current_ledger(pool->ledger.load(std::memory_order_relaxed));
    for (;;) {
        std::uint64_t t = pool->ticket.load(std::memory_order_acquire);
        if (static_cast<std::uint32_t>(t >> 32) != job) return;
        int index = static_cast<int>(t & 0xffff);
        int chunks = static_cast<int>((t >> 16) & 0xffff);
        if (index == BY_WORKER) {
            if (worker < chunks) {
                run_chunk(pool, worker, worker, worker + 1);
                sync_add(pool->chunks_done, 1);
            }
            return;
        }
        if (index >= chunks) return;
        if (pool->failed.load(std::memory_order_acquire)) {
            std::uint64_t all = t - static_cast<std::uint64_t>(index) + static_cast<std::uint64_t>(chunks);
            if (pool->ticket.compare_exchange_weak(t, all, std::memory_order_acq_rel))
                sync_add(pool->chunks_done, chunks - index);
            continue;
        }
        if (!pool->ticket.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel)) continue;
        int begin, end;
        chunk_bounds(pool->count.load(std::memory_order_relaxed), chunks, index, begin, end);
        run_chunk(pool, worker, begin, end);
        sync_add(pool->chunks_done, 1);
    }
}

void worker_loop(thread_pool *pool, int worker)
{
    ask_for_short_slices(); // a thread of the pool's own, for its whole life
    // The signals that end a run are the host's to take: delivered to one
    // of its threads, never here, a handler cannot slip past a host thread
    // that holds them off for a moment (to create a file it must clean up).
    sigset_t held;
    sigemptyset(&held);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, signal_number);
    pthread_sigmask(SIG_BLOCK, &held, nullptr);
    int seen = 0;
    for (;;) {
        seen = wait_on(pool->go[static_cast<size_t>(worker)].word, [&](int v) { return v == seen; });
        if (pool->stopping.load(std::memory_order_acquire)) return;
        run_chunks(pool, static_cast<std::uint32_t>(seen), worker);
    }
}

} // namespace

thread_pool *thread_pool_create(int threads)
{
    auto *pool = new thread_pool;
    int wanted = threads_the_address_space_allows(threads < 1 ? 1 : threads);
    pool->asleep_on.reset(new thread_pool::wait_slot[static_cast<size_t>(wanted)]);
    pool->go.reset(new thread_pool::call_word[static_cast<size_t>(wanted)]);
    // A thread the system cannot start (no memory for its stack) leaves the
    // pool smaller, and so does a limit on the address space that the
    // stacks would crowd; results do not depend on the number of threads.
    for (int w = 1; w < wanted; w++) {
        try {
            pool->workers.emplace_back(worker_loop, pool, w);
        } catch (const std::system_error &) {
            break;
        } catch (const std::bad_alloc &) {
            break;
        }
    }
    pool->size = static_cast<int>(pool->workers.size()) + 1;
    // The creating thread takes part in every job as worker 0; it asks for
    // short slices while the pool lives, and has its own back after.
    if (pool->size > 1) {
        pool->creator = std::this_thread::get_id();
        pool->creator_slice = ask_for_short_slices();
    }
    return pool;
}

void thread_pool_destroy(thread_pool *pool)
{
    if (!pool) return;
    thread_pool_follow_load(pool, false);
    pool->stopping.store(true, std::memory_order_release);
    pool->ticket.fetch_add(std::uint64_t(1) << 32, std::memory_order_acq_rel);
    for (int w = 1; w < pool->size; w++) sync_add(pool->go[static_cast<size_t>(w)].word, 1);
    for (std::thread &t : pool->workers) t.join();
    if (pool->creator == std::this_thread::get_id()) give_back_slices(pool->creator_slice);
    delete pool;
}

int thread_pool_size(const thread_pool *pool) { return pool ? pool->size : 1; }

namespace {

// Publishes a job of `chunks` chunks (claimed in turn, or with `first` ==
// BY_WORKER one a worker), takes part in it, waits for its end and
// rethrows its first exception.
void run_job(thread_pool *pool, int count, int chunks, int first,
             const std::function<void(int worker, int begin, int end)> &body)
{
    std::uint32_t job = static_cast<std::uint32_t>(pool->ticket.load(std::memory_order_relaxed) >> 32) + 1;
    pool->body.store(&body, std::memory_order_relaxed);
    pool->count.store(count, std::memory_order_relaxed);
    pool->ledger.store(current_ledger(), std::memory_order_relaxed);
    pool->chunks_done.value.store(0, std::memory_order_relaxed);
    pool->ticket.store(std::uint64_t(job) << 32 | std::uint64_t(chunks) << 16 | std::uint64_t(first),
                       std::memory_order_release);
    // Only the workers that have a chunk to take, or may claim one; of
    // those that claim, no more than the pool's share of the cores beside
    // the other runs on them (all of them, when it runs alone).
    int called = first == BY_WORKER || chunks < pool->size ? chunks : pool->size;
    if (first != BY_WORKER && pool->load.follows && called > pool->load.share) called = pool->load.share;
    // Every go word is stored before any sleeper count is read, with one
    // fence between: each seq_cst store would wait for its cache line, one
    // worker after another, before the next store could start.
    for (int w = 1; w < called; w++)
        pool->go[static_cast<size_t>(w)].word.value.store(static_cast<int>(job), std::memory_order_release);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    for (int w = 1; w < called; w++) {
        sync_word &go = pool->go[static_cast<size_t>(w)].word;
        if (go.sleepers.load(std::memory_order_relaxed) > 0) futex_wake_all(go.value);
    }
    run_chunks(pool, job, 0);
    wait_on(pool->chunks_done, [&](int v) { return v < chunks; });
    if (pool->failed.load(std::memory_order_acquire)) {
        std::exception_ptr e;
        {
            std::lock_guard<std::mutex> hold(pool->error_lock);
            std::swap(e, pool->error);
        }
        pool->failed.store(false, std::memory_order_release);
        std::rethrow_exception(e);
    }
}

// [0, count) in `chunks` chunks (at most MAX_CHUNKS) claimed by the
// workers, or inline as worker 0 when there is one chunk or one thread.
void run_in_chunks(thread_pool *pool, int count, int chunks,
                   const std::function<void(int worker, int begin, int end)> &body)
{
    if (chunks > MAX_CHUNKS) chunks = MAX_CHUNKS;
    if (chunks < 2 || thread_pool_size(pool) < 2) {
        body(0, 0, count);
        return;
    }
    run_job(pool, count, chunks, 0, body);
}

} // namespace

void parallel_for(thread_pool *pool, int count, int min_per_worker,
                  const std::function<void(int worker, int begin, int end)> &body)
{
    if (count <= 0) return;
    int size = thread_pool_size(pool);
    int per = min_per_worker < 1 ? 1 : min_per_worker;
    int chunks = count / per;
    if (chunks > 4 * size) chunks = 4 * size;
    run_in_chunks(pool, count, chunks, body);
}

void parallel_for_each(thread_pool *pool, int count, const std::function<void(int worker, int begin, int end)> &body)
{
    if (count <= 0) return;
    run_in_chunks(pool, count, count, body);
}

void run_together(thread_pool *pool, int count, const std::function<void(int)> &body)
{
    if (count <= 0) return;
    if (count > thread_pool_size(pool)) run_time_error("run_together: more bodies than threads");
    if (count == 1) {
        body(0);
        return;
    }
    // Body t runs on worker t (the caller being worker 0), so a body that
    // works on the same data at every call finds it in the same core's
    // caches.
    run_job(pool, count, count, BY_WORKER, [&](int worker, int, int) { body(worker); });
}
