// The pool as its jobs, its waits and its team policy share it. Internal to
// numerics/parallel.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "numerics/memory/allocation_ledger.h"
#include "numerics/parallel/detail/team_size_search.h"
#include "numerics/parallel/machine_load.h"
#include "numerics/parallel/short_slices.h"
#include "numerics/parallel/sync_word.h"

struct core_budget;

// What the team policy keeps: whether the pool follows the load, its place
// in the budget of its cores (numerics/parallel/core_budget.h) and its
// share, the last look at how busy the process's cores were and its answer.
struct load_policy {
    bool follows = false;
    core_budget *budget = nullptr;
    int cores = 1;            // the cores the process may use (mask and quota)
    int share = 1;            // of them, this pool's beside the budget's other members
    int even_share = 1;       // the even split, which other members' claims may hold the share below
    std::chrono::steady_clock::duration waited_for_claims{};
    bool looked = false;      // a look over an interval has been taken
    core_usage last_look;
    int free_cores = 1;       // the cores others left free at the last look
    team_size_search search;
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
    std::thread::id creator;     // the thread that made the pool, worker 0 of its jobs
    slice_request creator_slice; // what it asked of the scheduler before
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
    load_policy load;
};

namespace pool_detail {

// Thrown by a wait inside a job that another body has ended; swallowed by
// the pool.
struct job_abandoned {};

// Marks the current thread as running a body of `pool`'s job as `worker`,
// until leave_body: a wait there must leave once a peer has failed
// (waits.cpp keeps the mark, where every wait reads it).
void enter_body(thread_pool *pool, int worker);
void leave_body();

} // namespace pool_detail
