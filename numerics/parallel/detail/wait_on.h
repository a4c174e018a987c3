// The one way the pool's threads wait: spin, then yield, then sleep on the
// word in the kernel. Internal to numerics/parallel.
#pragma once

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <chrono>

#include "numerics/parallel/sync_word.h"

namespace pool_detail {

// A wait spins for SPIN_TIME, then gives its core up (sched_yield) between
// looks until YIELD_TIME, then sleeps. Waking a sleeping thread costs tens
// of microseconds on a virtual machine, and on a core that another program
// holds the woken thread may wait for that program's time slice to end; a
// yield hands the core to the other program for its whole slice. So the
// hand-offs between bodies must neither sleep nor yield soon.
const auto SPIN_TIME = std::chrono::microseconds(200);
const auto YIELD_TIME = std::chrono::microseconds(1000);

inline void cpu_relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Sleeps on `word` while it holds `expected`; wakes every sleeper.
inline void futex_wait(std::atomic<int> &word, int expected)
{
    syscall(SYS_futex, reinterpret_cast<int *>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}
inline void futex_wake_all(std::atomic<int> &word)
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

// A plain wait, with nothing to give up for.
template <class Waiting>
int wait_on(sync_word &word, Waiting waiting)
{
    return wait_on(word, waiting, [] { return false; }, [] {});
}

} // namespace pool_detail
