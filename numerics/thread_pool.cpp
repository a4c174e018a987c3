#include "numerics/thread_pool.h"

#include <sched.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

struct thread_pool {
    int size = 1;
    std::vector<std::thread> workers;
    // A job is published by bumping `generation`; each worker runs its chunk
    // and counts itself into `finished`. Waiting spins briefly and then
    // yields: the jobs of a decomposition are short and frequent, so a
    // sleeping handshake would cost more than the work.
    std::atomic<unsigned> generation{0};
    std::atomic<int> finished{0};
    std::atomic<bool> stopping{false};
    const std::function<void(int, int, int)> *body = nullptr;
    int count = 0;
    int chunks = 0;
};

namespace {

void chunk_bounds(int count, int chunks, int index, int &begin, int &end)
{
    long long b = static_cast<long long>(count) * index / chunks;
    long long e = static_cast<long long>(count) * (index + 1) / chunks;
    begin = static_cast<int>(b);
    end = static_cast<int>(e);
}

void pause_briefly(int &spins)
{
    if (spins++ < 4000) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    } else {
        sched_yield();
    }
}

void worker_loop(thread_pool *pool, int worker)
{
    unsigned seen = 0;
    for (;;) {
        int spins = 0;
        unsigned now;
        while ((now = pool->generation.load(std::memory_order_acquire)) == seen) {
            if (pool->stopping.load(std::memory_order_acquire)) return;
            // Spin through the short gaps between the jobs of one
            // decomposition, sleep through the long ones.
            if (spins < 20000)
                pause_briefly(spins);
            else
                pool->generation.wait(seen, std::memory_order_acquire);
        }
        seen = now;
        if (pool->stopping.load(std::memory_order_acquire)) return;
        if (worker < pool->chunks) {
            int begin, end;
            chunk_bounds(pool->count, pool->chunks, worker, begin, end);
            if (begin < end) (*pool->body)(worker, begin, end);
        }
        pool->finished.fetch_add(1, std::memory_order_acq_rel);
    }
}

} // namespace

thread_pool *thread_pool_create(int threads)
{
    auto *pool = new thread_pool;
    pool->size = threads < 1 ? 1 : threads;
    for (int w = 1; w < pool->size; w++) pool->workers.emplace_back(worker_loop, pool, w);
    return pool;
}

void thread_pool_destroy(thread_pool *pool)
{
    if (!pool) return;
    pool->stopping.store(true, std::memory_order_release);
    pool->generation.fetch_add(1, std::memory_order_acq_rel);
    pool->generation.notify_all();
    for (std::thread &t : pool->workers) t.join();
    delete pool;
}

int thread_pool_size(const thread_pool *pool) { return pool ? pool->size : 1; }

void parallel_for(thread_pool *pool, int count, int min_per_worker,
                  const std::function<void(int worker, int begin, int end)> &body)
{
    if (count <= 0) return;
    int size = thread_pool_size(pool);
    int per = min_per_worker < 1 ? 1 : min_per_worker;
    int chunks = count / per;
    if (chunks > size) chunks = size;
    if (chunks < 2) {
        body(0, 0, count);
        return;
    }
    pool->body = &body;
    pool->count = count;
    pool->chunks = chunks;
    pool->finished.store(0, std::memory_order_relaxed);
    pool->generation.fetch_add(1, std::memory_order_acq_rel);
    pool->generation.notify_all();
    int begin, end;
    chunk_bounds(count, chunks, 0, begin, end);
    body(0, begin, end);
    int spins = 0;
    while (pool->finished.load(std::memory_order_acquire) < size - 1) pause_briefly(spins);
}

int configured_threads()
{
    if (const char *s = std::getenv("GENESEL_THREADS")) {
        char *end = nullptr;
        long n = std::strtol(s, &end, 10);
        if (end != s && *end == '\0' && n >= 1 && n <= 1024) return static_cast<int>(n);
    }
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n >= 1) return n;
    }
    unsigned n = std::thread::hardware_concurrency();
    return n >= 1 ? static_cast<int>(n) : 1;
}
