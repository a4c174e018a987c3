#include "numerics/thread_pool.h"

#include "numerics/memory/allocation_ledger.h"
#include "numerics/memory/arrays.h"
#include "numerics/team_size_search.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// Busy and total clock ticks of the cores the process may use, as the
// kernel counts them, and the process's own processor time, at one moment.
struct core_usage {
    bool valid = false;
    double busy_ticks = 0.0, all_ticks = 0.0;
    double own_seconds = 0.0;
    std::chrono::steady_clock::time_point when;
};

// A job is split into more chunks than there are workers, and every thread
// (the caller included) claims the next chunk from a shared ticket until
// none is left. A worker the system has descheduled then holds up at most
// the chunk it has claimed, not the whole job. The ticket holds the job's
// number (high 32 bits), its number of chunks (next 16) and the next chunk
// to claim (low 16), so a claim is always judged against its own job's
// chunk count and a claim made for a finished job cannot succeed on a new
// one. Idle worker w sleeps on `go[w]`, which carries the number of the
// last job it was called to: a job of fewer bodies than workers wakes only
// the workers it needs.
struct thread_pool {
    int size = 1;
    std::vector<std::thread> workers;
    // Each on a cache line of its own: idle workers read their `go` word and
    // `failed` while the running ones claim tickets and count chunks.
    alignas(64) std::atomic<std::uint64_t> ticket{0};
    struct alignas(64) call_word {
        sync_word word;
    };
    std::unique_ptr<call_word[]> go;
    alignas(64) sync_word chunks_done;
    std::atomic<bool> stopping{false};
    // The current job; written before its ticket is published, read only
    // under a claim that keeps the job from finishing.
    std::atomic<const std::function<void(int, int, int)> *> body{nullptr};
    std::atomic<int> count{0};
    // The caller's allocation ledger, installed on the workers for the job.
    std::atomic<allocation_ledger *> ledger{nullptr};
    // The first exception of the current job, and the word each worker
    // sleeps on inside it, so that a failure can wake it.
    alignas(64) std::atomic<bool> failed{false};
    std::mutex error_lock;
    std::exception_ptr error;
    // One cache line a worker: a wait that sleeps writes its worker's slot,
    // and slots side by side would move one line between all the cores.
    struct alignas(64) wait_slot {
        std::atomic<sync_word *> word{nullptr};
    };
    std::unique_ptr<wait_slot[]> asleep_on;
    // The last look at how busy the process's cores were, and its answer.
    bool follows_load = false;
    int others_at_start = 0; // other processes' runnable threads when the pool was made
    core_usage last_look;
    int worth_using = 0;
    team_size_search team_search;
};

const int MAX_CHUNKS = 0xfffe;
// In place of the next chunk to claim: chunk w belongs to worker w.
const int BY_WORKER = 0xffff;

namespace {

// Thrown by a wait inside a job that another body has ended; swallowed by
// the pool.
struct job_abandoned {};

// The job the current thread is running a body of, if any.
thread_local thread_pool *current_pool = nullptr;
thread_local int current_worker = 0;

// A wait spins for SPIN_TIME, then gives its core up (sched_yield) between
// looks until YIELD_TIME, then sleeps. The common wait is a hand-off
// between the owners of the tall decomposition, which hand on many times a
// step, and it must not sleep: waking a sleeping thread costs tens of
// microseconds on a virtual machine, and on a core that another program
// holds the woken thread may wait for that program's time slice to end,
// which made a step cost milliseconds. Spinning less, or yielding sooner,
// measured many times slower beside other programs for the same reason (a
// yield hands the core to the other program for its whole slice). What
// keeps the spinning from crowding out peers is the team size
// (thread_pool_team_size): beside other work, the number of bodies that
// measured fastest, and a job wakes no worker it has no work for. Speed
// only: which thread waits how never changes a result.
const auto SPIN_TIME = std::chrono::microseconds(200);
const auto YIELD_TIME = std::chrono::microseconds(1000);

void cpu_relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

void futex_wait(std::atomic<int> &word, int expected)
{
    syscall(SYS_futex, reinterpret_cast<int *>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futex_wake_all(std::atomic<int> &word)
{
    syscall(SYS_futex, reinterpret_cast<int *>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// Spins for SPIN_TIME while `waiting(value)` holds, then sleeps on the
// word until it does not; `give_up()` ends the wait early, and
// `before_sleep()` runs once before the first sleep. Returns the last
// value seen.
template <class Waiting, class GiveUp, class BeforeSleep>
int wait_on(sync_word &word, Waiting waiting, GiveUp give_up, BeforeSleep before_sleep)
{
    int v = word.value.load(std::memory_order_acquire);
    if (!waiting(v) || give_up()) return v;
    const auto start = std::chrono::steady_clock::now();
    bool yielding = false;
    for (int round = 1;; round++) {
        if (yielding)
            sched_yield();
        else
            cpu_relax();
        v = word.value.load(std::memory_order_acquire);
        if (!waiting(v) || give_up()) return v;
        if (yielding || round % 16 == 0) {
            auto waited = std::chrono::steady_clock::now() - start;
            if (waited >= YIELD_TIME) break;
            yielding = waited >= SPIN_TIME;
        }
    }
    // The sleeper count and the value are read and written in one total
    // order (seq_cst), so either the setter sees the sleeper or the
    // sleeper sees the new value; the kernel rechecks the value too.
    before_sleep();
    word.sleepers.fetch_add(1, std::memory_order_seq_cst);
    for (;;) {
        v = word.value.load(std::memory_order_seq_cst);
        if (!waiting(v) || give_up()) break;
        futex_wait(word.value, v);
    }
    word.sleepers.fetch_sub(1, std::memory_order_relaxed);
    return v;
}

void wake_sleepers(sync_word &word)
{
    if (word.sleepers.load(std::memory_order_seq_cst) > 0) futex_wake_all(word.value);
}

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
    current_pool = pool;
    current_worker = worker;
    try {
        (*pool->body.load(std::memory_order_relaxed))(worker, begin, end);
    } catch (const job_abandoned &) {
    } catch (...) {
        fail_job(pool, std::current_exception());
    }
    current_pool = nullptr;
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
    int seen = 0;
    for (;;) {
        seen = wait_on(pool->go[static_cast<size_t>(worker)].word, [&](int v) { return v == seen; }, [] { return false; }, [] {});
        if (pool->stopping.load(std::memory_order_acquire)) return;
        run_chunks(pool, static_cast<std::uint32_t>(seen), worker);
    }
}

} // namespace

void sync_set(sync_word &word, int value)
{
    word.value.store(value, std::memory_order_seq_cst);
    wake_sleepers(word);
}

void sync_add(sync_word &word, int delta)
{
    word.value.fetch_add(delta, std::memory_order_seq_cst);
    wake_sleepers(word);
}

namespace {

// Waits while `waiting(value)`; inside a job, leaves by an exception once a
// peer has failed. The failure changes the word (fail_job), so a waiter
// that does not wait for one value alone must ask the pool (`any_change`).
template <class Waiting>
int sync_wait_while(sync_word &word, Waiting waiting, bool any_change = false)
{
    thread_pool *pool = current_pool;
    if (!pool) return wait_on(word, waiting, [] { return false; }, [] {});
    auto failed = [&] { return pool->failed.load(std::memory_order_seq_cst); };
    // Only a sleeper needs to be found by fail_job: a waiter that spins or
    // yields looks at `failed` itself. The slot is written before the
    // sleeper's first look at `failed` (both seq_cst), so either fail_job
    // finds it or it sees the failure.
    std::atomic<sync_word *> &slot = pool->asleep_on[static_cast<size_t>(current_worker)].word;
    bool registered = false;
    int v = wait_on(word, waiting, failed, [&] {
        slot.store(&word, std::memory_order_seq_cst);
        registered = true;
    });
    if (registered) slot.store(nullptr, std::memory_order_seq_cst);
    if (waiting(v) || (any_change && failed())) throw job_abandoned{};
    return v;
}

} // namespace

void sync_wait(sync_word &word, int value)
{
    sync_wait_while(word, [&](int seen) { return seen != value; });
}

int sync_wait_past(sync_word &word, int value)
{
    return sync_wait_while(word, [&](int seen) { return seen == value; }, true);
}

namespace {

core_usage look_at_cores()
{
    core_usage u;
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return u;
    std::FILE *f = std::fopen("/proc/stat", "r");
    if (!f) return u;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        int cpu;
        unsigned long long user, nice, system, idle, iowait, irq, softirq, steal;
        if (std::strncmp(line, "cpu", 3) != 0) break;
        if (std::sscanf(line, "cpu%d %llu %llu %llu %llu %llu %llu %llu %llu", &cpu, &user, &nice, &system, &idle,
                        &iowait, &irq, &softirq, &steal) != 9)
            continue; // the line of all cores together
        if (cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &allowed)) continue;
        double busy = static_cast<double>(user + nice + system + irq + softirq + steal);
        u.busy_ticks += busy;
        u.all_ticks += busy + static_cast<double>(idle + iowait);
    }
    std::fclose(f);
    timespec own;
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &own) != 0) return u;
    u.own_seconds = static_cast<double>(own.tv_sec) + 1e-9 * static_cast<double>(own.tv_nsec);
    u.when = std::chrono::steady_clock::now();
    u.valid = u.all_ticks > 0.0;
    return u;
}

// Looks are this far apart at least: the kernel counts in ticks of 10 ms.
const auto LOOK_INTERVAL = std::chrono::milliseconds(200);

} // namespace

int thread_pool_workers_worth_using(thread_pool *pool)
{
    if (!pool || pool->size < 2) return 1;
    if (!pool->follows_load) return pool->size;
    auto now = std::chrono::steady_clock::now();
    if (pool->last_look.valid && now - pool->last_look.when < LOOK_INTERVAL) return pool->worth_using;
    core_usage u = look_at_cores();
    if (!u.valid) return pool->size;
    if (pool->last_look.valid && u.all_ticks > pool->last_look.all_ticks) {
        const core_usage &before = pool->last_look;
        double seconds = std::chrono::duration<double>(u.when - before.when).count();
        int cores = 0;
        cpu_set_t allowed;
        if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) cores = CPU_COUNT(&allowed);
        // Cores kept busy on average, less what this process used itself.
        double busy = (u.busy_ticks - before.busy_ticks) / (u.all_ticks - before.all_ticks) * cores;
        double own = seconds > 0.0 ? (u.own_seconds - before.own_seconds) / seconds : 0.0;
        double others = busy - own;
        int idle = static_cast<int>(static_cast<double>(cores) - (others > 0.0 ? others : 0.0) + 0.5);
        pool->worth_using = idle < 1 ? 1 : (idle > pool->size ? pool->size : idle);
    } else {
        pool->worth_using = pool->size;
    }
    pool->last_look = u;
    return pool->worth_using;
}

void thread_pool_follow_load(thread_pool *pool, bool follow)
{
    if (!pool) return;
    pool->follows_load = follow;
    if (!follow) return;
    // Until the first look over an interval: the cores the snapshot at the
    // pool's creation left free.
    const int cores = available_cores(), idle = cores - pool->others_at_start;
    pool->worth_using = idle < 1 ? 1 : (idle > pool->size ? pool->size : idle);
}

// Jobs of less work than this run on one worker while others hold most of
// the cores: beside a busy program a single slow hand-off can cost a
// millisecond, more than such a job takes alone (the bundled example's
// passes measured no faster on any team there, and one pass of it on four
// owners once took 0.65 s instead of 0.015).
const double SMALLEST_SEARCHED_WORK = 2e7;

int thread_pool_team_size(thread_pool *pool, int most, double work)
{
    int free_cores = thread_pool_workers_worth_using(pool);
    if (most < 1) most = 1;
    if (!pool || !pool->follows_load) return free_cores < most ? free_cores : most;
    team_size_search &search = pool->team_search;
    // The search runs while others hold more than half of the cores and
    // stops once they hold less than a quarter; in between it keeps its
    // state, because the look moves with our own team (others get what it
    // leaves them). It starts at a quarter of the pool at least: climbing
    // from one worker would spend the largest passes on too few.
    if (!search.active && free_cores * 2 < pool->size) {
        int quarter = (pool->size + 3) / 4;
        team_size_search_start(search, pool->size, free_cores > quarter ? free_cores : quarter);
    }
    if (search.active && free_cores * 4 > 3 * pool->size) search.active = false;
    if (search.active) return thread_pool_job_is_small(pool, work) ? 1 : team_size_search_next(search, most);
    return free_cores < most ? free_cores : most;
}

bool thread_pool_job_is_small(const thread_pool *pool, double work)
{
    return pool && pool->follows_load && pool->team_search.active && work < SMALLEST_SEARCHED_WORK;
}

void thread_pool_team_report(thread_pool *pool, int team, double work, double seconds)
{
    if (pool && pool->team_search.active && seconds > 0.0) team_size_search_report(pool->team_search, team, work / seconds);
}

namespace {

// Other processes' runnable threads on the process's cores right now: the
// kernel's count of runnable threads on the whole machine (the fourth
// field of /proc/loadavg) less the caller itself, and of those the share
// that falls on the cores the process may use (a run held to 2 of 15
// cores must not count the work on the other 13). A snapshot, for a run
// until the first look over an interval.
int others_running_now()
{
    std::FILE *f = std::fopen("/proc/loadavg", "r");
    if (!f) return 0;
    double l1, l5, l15;
    int running = 0, threads = 0;
    bool read = std::fscanf(f, "%lf %lf %lf %d/%d", &l1, &l5, &l15, &running, &threads) == 5;
    std::fclose(f);
    if (!read || running <= 1) return 0;
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    int mine = available_cores();
    if (online <= mine) return running - 1;
    return static_cast<int>(static_cast<double>(running - 1) * mine / static_cast<double>(online) + 0.5);
}

} // namespace

thread_pool *thread_pool_create(int threads)
{
    auto *pool = new thread_pool;
    // Before the pool's own threads start and count as runnable.
    pool->others_at_start = others_running_now();
    int wanted = threads < 1 ? 1 : threads;
    pool->asleep_on.reset(new thread_pool::wait_slot[static_cast<size_t>(wanted)]);
    pool->go.reset(new thread_pool::call_word[static_cast<size_t>(wanted)]);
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
    pool->last_look = look_at_cores();
    pool->worth_using = pool->size;
    return pool;
}

void thread_pool_destroy(thread_pool *pool)
{
    if (!pool) return;
    pool->stopping.store(true, std::memory_order_release);
    pool->ticket.fetch_add(std::uint64_t(1) << 32, std::memory_order_acq_rel);
    for (int w = 1; w < pool->size; w++) sync_add(pool->go[static_cast<size_t>(w)].word, 1);
    for (std::thread &t : pool->workers) t.join();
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
    // Only the workers that have a chunk to take, or may claim one.
    int called = first == BY_WORKER || chunks < pool->size ? chunks : pool->size;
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
    wait_on(pool->chunks_done, [&](int v) { return v < chunks; }, [] { return false; }, [] {});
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
