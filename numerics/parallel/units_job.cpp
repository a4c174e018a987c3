// Jobs of independent units, with items the caller makes meanwhile.
#include "numerics/parallel/units_job.h"

#include <atomic>

#include "numerics/parallel/sync_word.h"
#include "numerics/parallel/thread_pool.h"

// The test for worker 0 keeps between() on the calling thread; the other workers never run it, and
// it comes only after work has returned for the unit.
void run_units(thread_pool *pool, int units, const std::function<void(int worker, int unit)> &work,
               const std::function<void()> &between)
{
    parallel_for_each(pool, units, [&](int worker, int begin, int end) {
        for (int unit = begin; unit < end; unit++) {
            work(worker, unit);
            if (worker == 0 && between) between();
        }
    });
}

// Worker 0 makes every item before it takes a unit, so its own waits end at once as long as
// needs(unit) stays below items; a larger answer would never be satisfied. A negative answer means
// the unit needs nothing.
void run_units_while_making(thread_pool *pool, int units, int items, const std::function<void(int item)> &make,
                            const std::function<int(int unit)> &needs,
                            const std::function<void(int worker, int unit)> &work,
                            const std::function<void()> &between)
{
    sync_word made;                // items made so far
    std::atomic<bool> stop{false}; // a body has failed: the units left are dropped
    std::atomic<int> next_unit{0};
    // Waits until item `item` is made; false once the job has failed.
    auto wait_for = [&](int item) {
        for (;;) {
            if (stop.load(std::memory_order_acquire)) return false;
            int seen = made.value.load(std::memory_order_acquire);
            // made is a count, so item 3 is ready once the count reaches 4. The acquiring load
            // pairs with sync_add, which makes what make wrote visible here.
            if (seen > item) return !stop.load(std::memory_order_acquire);
            sync_wait_past(made, seen);
        }
    };
    run_together(pool, thread_pool_size(pool), [&](int worker) {
        try {
            if (worker == 0)
                for (int item = 0; item < items; item++) {
                    make(item);
                    sync_add(made, 1);
                    if (between) between();
                }
            // Each fetch_add hands out a different unit; the counter may run past units, which
            // merely ends the loop.
            for (int unit; !stop.load(std::memory_order_relaxed) && (unit = next_unit.fetch_add(1)) < units;) {
                if (!wait_for(needs(unit))) return;
                work(worker, unit);
                if (worker == 0 && between) between();
            }
        } catch (...) {
            // Set before rethrowing, so that peers busy with a unit take no further one.
            stop.store(true, std::memory_order_release);
            throw;
        }
    });
}
