#include "numerics/thread_pool.h"

#include "numerics/allocation_ledger.h"
#include "numerics/arrays.h"

#include <sched.h>

#include <atomic>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

// A job is split into more chunks than there are workers, and every thread
// (the caller included) claims the next chunk from a shared ticket until
// none is left. A worker the system has descheduled then holds up at most
// the chunk it has claimed, not the whole job. The ticket holds the job's
// number (high 32 bits), its number of chunks (next 16) and the next chunk
// to claim (low 16), so a claim is always judged against its own job's
// chunk count and a claim made for a finished job cannot succeed on a new
// one.
struct thread_pool {
    int size = 1;
    std::vector<std::thread> workers;
    std::atomic<std::uint64_t> ticket{0};
    std::atomic<int> chunks_done{0};
    std::atomic<bool> stopping{false};
    // The current job; written before its ticket is published, read only
    // under a claim that keeps the job from finishing.
    std::atomic<const std::function<void(int, int, int)> *> body{nullptr};
    std::atomic<int> count{0};
    // The caller's allocation ledger, installed on the workers for the job.
    std::atomic<allocation_ledger *> ledger{nullptr};
};

const int MAX_CHUNKS = 0xfffe;
// In place of the next chunk to claim: chunk w belongs to worker w.
const int BY_WORKER = 0xffff;

namespace {

void chunk_bounds(int count, int chunks, int index, int &begin, int &end)
{
    begin = static_cast<int>(static_cast<long long>(count) * index / chunks);
    end = static_cast<int>(static_cast<long long>(count) * (index + 1) / chunks);
}

} // namespace

void spin_pause(int &spins)
{
    if (spins++ < 20000) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    } else {
        sched_yield();
    }
}

namespace {

// Claims and runs chunks of the job numbered `job` until none is left.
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
                (*pool->body.load(std::memory_order_relaxed))(worker, worker, worker + 1);
                pool->chunks_done.fetch_add(1, std::memory_order_acq_rel);
            }
            return;
        }
        if (index >= chunks) return;
        if (!pool->ticket.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel)) continue;
        int begin, end;
        chunk_bounds(pool->count.load(std::memory_order_relaxed), chunks, index, begin, end);
        (*pool->body.load(std::memory_order_relaxed))(worker, begin, end);
        pool->chunks_done.fetch_add(1, std::memory_order_acq_rel);
    }
}

void worker_loop(thread_pool *pool, int worker)
{
    std::uint32_t seen = 0;
    for (;;) {
        int spins = 0;
        std::uint64_t t;
        while (static_cast<std::uint32_t>((t = pool->ticket.load(std::memory_order_acquire)) >> 32) == seen) {
            if (pool->stopping.load(std::memory_order_acquire)) return;
            // Spin through the short gaps between the jobs of one
            // decomposition, sleep through the long ones.
            if (spins < 40000)
                spin_pause(spins);
            else
                pool->ticket.wait(t, std::memory_order_acquire);
        }
        if (pool->stopping.load(std::memory_order_acquire)) return;
        seen = static_cast<std::uint32_t>(t >> 32);
        run_chunks(pool, seen, worker);
    }
}

} // namespace

thread_pool *thread_pool_create(int threads)
{
    auto *pool = new thread_pool;
    int wanted = threads < 1 ? 1 : threads;
    // A thread the system cannot start (no memory for its stack) leaves the
    // pool smaller; results do not depend on the number of threads.
    for (int w = 1; w < wanted; w++) {
        try {
            pool->workers.emplace_back(worker_loop, pool, w);
        } catch (const std::system_error &) {
            break;
        }
    }
    pool->size = static_cast<int>(pool->workers.size()) + 1;
    return pool;
}

void thread_pool_destroy(thread_pool *pool)
{
    if (!pool) return;
    pool->stopping.store(true, std::memory_order_release);
    pool->ticket.fetch_add(std::uint64_t(1) << 32, std::memory_order_acq_rel);
    pool->ticket.notify_all();
    for (std::thread &t : pool->workers) t.join();
    delete pool;
}

int thread_pool_size(const thread_pool *pool) { return pool ? pool->size : 1; }

namespace {

// Publishes a job of `chunks` chunks (claimed in turn, or with `first` ==
// BY_WORKER one a worker), takes part in it and waits for its end.
void run_job(thread_pool *pool, int count, int chunks, int first,
             const std::function<void(int worker, int begin, int end)> &body)
{
    std::uint32_t job = static_cast<std::uint32_t>(pool->ticket.load(std::memory_order_relaxed) >> 32) + 1;
    pool->body.store(&body, std::memory_order_relaxed);
    pool->count.store(count, std::memory_order_relaxed);
    pool->ledger.store(current_ledger(), std::memory_order_relaxed);
    pool->chunks_done.store(0, std::memory_order_relaxed);
    pool->ticket.store(std::uint64_t(job) << 32 | std::uint64_t(chunks) << 16 | std::uint64_t(first),
                       std::memory_order_release);
    pool->ticket.notify_all();
    run_chunks(pool, job, 0);
    int spins = 0;
    while (pool->chunks_done.load(std::memory_order_acquire) < chunks) spin_pause(spins);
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
    if (chunks > MAX_CHUNKS) chunks = MAX_CHUNKS;
    if (chunks < 2 || size < 2) {
        body(0, 0, count);
        return;
    }
    run_job(pool, count, chunks, 0, body);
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

int available_cores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n >= 1) return n;
    }
    unsigned n = std::thread::hardware_concurrency();
    return n >= 1 ? static_cast<int>(n) : 1;
}
