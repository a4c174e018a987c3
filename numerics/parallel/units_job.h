// Jobs of independent units of work that the pool's workers take one at a
// time, whichever is free, while the calling thread hands results on
// between its own units. The units may need items that the calling thread
// makes while the job runs: workers then judge what has been made so far
// instead of waiting for all of it. Which worker runs which unit never
// changes what a unit computes.
#pragma once

#include <functional>

struct thread_pool;

// Runs work(worker, u) for every unit u in [0, units), each exactly once,
// and returns when all are done. After each unit that the calling thread
// (worker 0) runs, it calls between() (when set). When work or between
// throws, the units not yet started are dropped and the first exception
// is rethrown here.
void run_units(thread_pool *pool, int units, const std::function<void(int worker, int unit)> &work,
               const std::function<void()> &between);

// As run_units, for units that need items the calling thread makes
// meanwhile: it calls make(i) for i = 0 .. items - 1 in turn, and
// between() after each, then takes units itself. Unit u starts only once
// make(needs(u)) has returned. Every worker of the pool takes part, and
// make runs inside the job, so it must not hand work to the pool. When
// make, work or between throws, the units not yet started are dropped and
// the first exception is rethrown here.
void run_units_while_making(thread_pool *pool, int units, int items, const std::function<void(int item)> &make,
                            const std::function<int(int unit)> &needs,
                            const std::function<void(int worker, int unit)> &work,
                            const std::function<void()> &between);
