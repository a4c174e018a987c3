// The jobs of independent units: every unit runs exactly once, the calling
// thread hands on between its own units, a unit that needs an item the
// caller makes starts only once it is made, and a failure anywhere reaches
// the caller with the pool still usable.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "numerics/parallel/thread_pool.h"
#include "numerics/parallel/units_job.h"

namespace {

// The thrown value says who failed: a unit throws its own number and the maker its item negated,
// so item 2 arrives as -2. A type of its own keeps the catch from taking some other exception for
// the planned one.
struct unit_failure {
    int unit;
};

// A pool of 1 has to finish every job on the calling thread alone, the making of items included.
const int POOL_SIZES[] = {1, 2, 5};

} // namespace

TEST(UnitsJob, EveryUnitRunsOnceAndTheCallerHandsOnBetweenItsOwn)
{
    for (int threads : POOL_SIZES) {
        thread_pool *pool = thread_pool_create(threads);
        for (int units : {0, 1, 7, 300}) {
            std::vector<std::atomic<int>> runs(static_cast<size_t>(units));
            std::atomic<int> by_caller{0};
            // A plain int is enough because between() is expected on the calling thread alone,
            // which between_elsewhere checks.
            int handed_on = 0;
            const std::thread::id caller = std::this_thread::get_id();
            bool between_elsewhere = false;
            run_units(
                pool, units,
                [&](int worker, int unit) {
                    runs[static_cast<size_t>(unit)].fetch_add(1);
                    if (worker == 0) by_caller.fetch_add(1);
                },
                [&] {
                    handed_on++;
                    between_elsewhere = between_elsewhere || std::this_thread::get_id() != caller;
                });
            int wrong = 0;
            for (auto &r : runs) wrong += r.load() != 1;
            EXPECT_EQ(wrong, 0) << threads << " threads, " << units << " units: units not run exactly once";
            // How many units the caller takes can differ from run to run, so the count is compared
            // with by_caller and not with a fixed number. One call belongs to each of its units,
            // the last included: 3 units on worker 0 mean 3 calls.
            EXPECT_EQ(handed_on, by_caller.load()) << threads << " threads, " << units << " units";
            EXPECT_FALSE(between_elsewhere) << "between() ran off the calling thread";
        }
        thread_pool_destroy(pool);
    }
}

TEST(UnitsJob, UnitsWaitForTheItemsTheyNeedWhileTheCallerMakesThemInOrder)
{
    for (int threads : POOL_SIZES) {
        thread_pool *pool = thread_pool_create(threads);
        const int items = 9, units = 40;
        // Counts finished items. As they are made in order, made > k means that items 0 to k are
        // all there.
        std::atomic<int> made{0};
        std::vector<int> made_order;
        std::vector<std::atomic<int>> runs(units);
        std::atomic<int> too_early{0};
        // The 40 units need items 0 to 7 only; item 8 is needed by no unit and must still be made,
        // as made_order is compared with all nine.
        auto needs = [](int unit) { return unit / 5; }; // units 0..4 need item 0, ...
        run_units_while_making(
            pool, units, items,
            [&](int item) {
                made_order.push_back(item);
                // Slow, so that workers reach units whose items are not made.
                std::this_thread::sleep_for(std::chrono::microseconds(300));
                // Raised last, after the sleep, so a unit let in while the item is in the making
                // still sees the old count.
                made.fetch_add(1);
            },
            needs,
            [&](int, int unit) {
                // Unit 12 needs item 2, so at least 3 items must be made by now; made == 2 counts
                // as too early.
                if (made.load() <= needs(unit)) too_early.fetch_add(1);
                runs[static_cast<size_t>(unit)].fetch_add(1);
            },
            nullptr);
        std::vector<int> in_order;
        for (int i = 0; i < items; i++) in_order.push_back(i);
        EXPECT_EQ(made_order, in_order) << threads << " threads";
        EXPECT_EQ(too_early.load(), 0) << threads << " threads: units that started before their item was made";
        int wrong = 0;
        for (auto &r : runs) wrong += r.load() != 1;
        EXPECT_EQ(wrong, 0) << threads << " threads: units not run exactly once";
        thread_pool_destroy(pool);
    }
}

// A unit or the maker that throws: the exception reaches the caller, units
// not yet started are dropped, and the pool takes the next job.
TEST(UnitsJob, AFailureReachesTheCallerAndThePoolStaysUsable)
{
    struct failure_case {
        const char *name;
        int failing_unit;  // -1: none
        int failing_item;  // -1: none
        bool making;
    };
    const failure_case cases[] = {
        {"a unit fails", 3, -1, false},
        {"a unit fails while items are made", 3, -1, true},
        {"the maker fails", -1, 2, true},
    };
    for (int threads : POOL_SIZES) {
        thread_pool *pool = thread_pool_create(threads);
        for (const failure_case &c : cases) {
            const int units = 200;
            std::atomic<int> ran{0};
            auto work = [&](int, int unit) {
                if (unit == c.failing_unit) throw unit_failure{unit};
                ran.fetch_add(1);
            };
            // Stays false if the job returns normally, so a swallowed exception fails the test
            // instead of skipping the check in the handler.
            bool caught = false;
            try {
                if (c.making)
                    run_units_while_making(
                        pool, units, 5,
                        [&](int item) {
                            if (item == c.failing_item) throw unit_failure{-item};
                        },
                        [](int unit) { return unit / 40; }, work, nullptr);
                else
                    run_units(pool, units, work, nullptr);
            } catch (const unit_failure &f) {
                caught = true;
                EXPECT_EQ(f.unit, c.failing_unit >= 0 ? c.failing_unit : -c.failing_item) << c.name << ": not the exception thrown";
            }
            EXPECT_TRUE(caught) << threads << " threads, " << c.name;
            if (c.failing_item >= 0) {
                // Each item serves 40 units. With item 2 failing, items 0 and 1 let units 0 to 79
                // run, so at most 80; fewer is fine, as a failure may come before they have
                // started.
                EXPECT_LE(ran.load(), 40 * c.failing_item) << threads << " threads: units whose item was never made ran";
            }
            std::atomic<int> after{0};
            run_units(pool, 50, [&](int, int) { after.fetch_add(1); }, nullptr);
            EXPECT_EQ(after.load(), 50) << threads << " threads, after " << c.name;
        }
        thread_pool_destroy(pool);
    }
}
