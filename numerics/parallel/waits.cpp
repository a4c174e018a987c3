// The waits of sync_word.h: setting and waiting for the words that bodies
// hand to each other; a wait inside a job leaves once a peer has failed.
#include "numerics/parallel/sync_word.h"

#include "numerics/parallel/detail/pool_state.h"
#include "numerics/parallel/detail/wait_on.h"

using namespace pool_detail;

namespace {

// The job the current thread is running a body of, if any, and as which
// worker.
thread_local thread_pool *current_pool = nullptr;
thread_local int current_worker = 0;

void wake_sleepers(sync_word &word)
{
    if (word.sleepers.load(std::memory_order_seq_cst) > 0) futex_wake_all(word.value);
}

// Waits while `waiting(value)`; inside a job, leaves by an exception once a
// peer has failed. The failure changes the word (the pool's fail_job), so
// a waiter that does not wait for one value alone must ask the pool
// (`any_change`).
template <class Waiting>
int sync_wait_while(sync_word &word, Waiting waiting, bool any_change = false)
{
    thread_pool *pool = current_pool;
    if (!pool) return wait_on(word, waiting);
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

void pool_detail::enter_body(thread_pool *pool, int worker)
{
    current_pool = pool;
    current_worker = worker;
}

void pool_detail::leave_body() { current_pool = nullptr; }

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

void sync_wait(sync_word &word, int value)
{
    sync_wait_while(word, [&](int seen) { return seen != value; });
}

int sync_wait_past(sync_word &word, int value)
{
    return sync_wait_while(word, [&](int seen) { return seen == value; }, true);
}
