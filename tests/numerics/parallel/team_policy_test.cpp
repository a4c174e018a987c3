// How many workers the jobs that wait for each other use: a count the user
// chose is kept whatever the load; the default count may shrink to the
// cores other work leaves free, never below one, above the pool or above
// what the job can use.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "numerics/parallel/machine_load.h"
#include "numerics/parallel/team_policy.h"
#include "numerics/parallel/thread_pool.h"

TEST(ThreadPoolLoad, AChosenCountIsKeptAndTheDefaultStaysWithinThePool)
{
    EXPECT_EQ(thread_pool_workers_worth_using(nullptr), 1);

    // A pool keeps its size unless its creator asks it to follow the load,
    // as the front ends do for the default count.
    thread_pool *chosen = thread_pool_create(3);
    thread_pool *by_default = thread_pool_create(available_cores());
    thread_pool_follow_load(by_default, true);
    thread_pool *overridden = thread_pool_create(available_cores());
    thread_pool_follow_load(overridden, true);
    thread_pool_follow_load(overridden, false);
    // Two looks, far enough apart for the second to measure the load.
    for (int look = 0; look < 2; look++) {
        EXPECT_EQ(thread_pool_workers_worth_using(chosen), thread_pool_size(chosen)) << "look " << look;
        EXPECT_EQ(thread_pool_workers_worth_using(overridden), thread_pool_size(overridden)) << "look " << look;
        int n = thread_pool_workers_worth_using(by_default);
        EXPECT_GE(n, 1) << "look " << look;
        EXPECT_LE(n, thread_pool_size(by_default)) << "look " << look;
        // The team of a job that waits for its peers: never more than the
        // job can use, and for a chosen count that count.
        for (int most : {1, 2, 1000}) {
            int expected = most < thread_pool_size(chosen) ? most : thread_pool_size(chosen);
            EXPECT_EQ(thread_pool_team_size(chosen, most, 1e9), expected) << "look " << look << ", most " << most;
            int team = thread_pool_team_size(by_default, most, 1e9);
            EXPECT_GE(team, 1) << "look " << look << ", most " << most;
            EXPECT_LE(team, most < thread_pool_size(by_default) ? most : thread_pool_size(by_default))
                << "look " << look << ", most " << most;
            thread_pool_team_report(by_default, team, 1.0, 0.001);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    thread_pool_destroy(overridden);
    thread_pool_destroy(by_default);
    thread_pool_destroy(chosen);
}
