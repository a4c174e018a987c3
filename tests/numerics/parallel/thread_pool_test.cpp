// The pool's jobs: every iteration of a loop runs exactly once, the bodies
// of a job that wait for each other all run at once, each on its own
// worker, and a job of more bodies than threads is refused.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "numerics/memory/fatal_error.h"
#include "numerics/parallel/thread_pool.h"

TEST(ThreadPool, EveryIterationRunsExactlyOnce)
{
    for (int threads : {1, 3, 8}) {
        thread_pool *pool = thread_pool_create(threads);
        for (int count : {0, 1, 7, 100, 1000}) {
            std::vector<int> hits(static_cast<size_t>(count), 0);
            parallel_for(pool, count, 1, [&](int, int begin, int end) {
                for (int i = begin; i < end; i++) hits[static_cast<size_t>(i)]++;
            });
            for (int i = 0; i < count; i++)
                ASSERT_EQ(hits[static_cast<size_t>(i)], 1) << threads << " threads, count " << count << ", iteration " << i;
            // One iteration a chunk, each on a worker of the pool (the
            // callers keep scratch per worker).
            std::vector<int> once(static_cast<size_t>(count), 0);
            std::atomic<int> wider{0}, outside{0};
            parallel_for_each(pool, count, [&](int worker, int begin, int end) {
                if (end - begin != 1 && thread_pool_size(pool) > 1 && count > 1) wider.fetch_add(1);
                if (worker < 0 || worker >= thread_pool_size(pool)) outside.fetch_add(1);
                for (int i = begin; i < end; i++) once[static_cast<size_t>(i)]++;
            });
            EXPECT_EQ(once, std::vector<int>(static_cast<size_t>(count), 1)) << threads << " threads, count " << count;
            EXPECT_EQ(wider.load(), 0) << threads << " threads, count " << count << ": chunks of more than one";
            EXPECT_EQ(outside.load(), 0) << threads << " threads, count " << count << ": a worker outside the pool";
        }
        thread_pool_destroy(pool);
    }
}

// Bodies that wait for each other (here a barrier) must all be running at
// once, and body t must stay on the same thread from one call to the next.
// A job of fewer bodies than workers calls only the workers it needs, so
// the others must still answer the next job after missing some.
TEST(ThreadPool, RunTogetherKeepsEachBodyOnItsOwnWorker)
{
    for (int threads : {1, 2, 5, 8}) {
        thread_pool *pool = thread_pool_create(threads);
        int size = thread_pool_size(pool);
        for (int count : {size, size > 1 ? size - 1 : 1, size > 2 ? 2 : 1}) {
            std::vector<std::thread::id> first(static_cast<size_t>(count));
            for (int round = 0; round < 20; round++) {
                std::vector<std::thread::id> seen(static_cast<size_t>(count));
                std::atomic<int> arrived{0};
                run_together(pool, count, [&](int t) {
                    seen[static_cast<size_t>(t)] = std::this_thread::get_id();
                    arrived.fetch_add(1);
                    while (arrived.load() < count) std::this_thread::yield();
                });
                if (round == 0) first = seen;
                EXPECT_EQ(seen, first) << threads << " threads, " << count << " bodies, round " << round;
                EXPECT_EQ(seen[0], std::this_thread::get_id()) << "body 0 runs on the caller";
                std::set<std::thread::id> distinct(seen.begin(), seen.end());
                EXPECT_EQ(static_cast<int>(distinct.size()), count);
                if (round % 5 == 4) {
                    std::atomic<int> sum{0};
                    parallel_for(pool, 100, 1, [&](int, int begin, int end) { sum.fetch_add(end - begin); });
                    EXPECT_EQ(sum.load(), 100) << threads << " threads, after " << count << " bodies";
                }
            }
            // The pool still serves ordinary loops afterwards.
            std::atomic<int> sum{0};
            parallel_for(pool, 100, 1, [&](int, int begin, int end) { sum.fetch_add(end - begin); });
            EXPECT_EQ(sum.load(), 100);
        }
        thread_pool_destroy(pool);
    }
}

TEST(ThreadPool, RunTogetherRefusesMoreBodiesThanThreads)
{
    thread_pool *pool = thread_pool_create(2);
    EXPECT_THROW(run_together(pool, 3, [](int) {}), fatal_error);
    thread_pool_destroy(pool);
}

// A worker never takes the signals that end a run: they go to the host's
// threads, which may hold them off while they create a file to clean up.
// The caller's own mask is left as it was.
TEST(ThreadPool, WorkersHoldOffTheSignalsThatEndARun)
{
    sigset_t caller_before, caller_after;
    pthread_sigmask(SIG_BLOCK, nullptr, &caller_before);
    thread_pool *pool = thread_pool_create(3);
    ASSERT_EQ(thread_pool_size(pool), 3);
    std::vector<int> held(3, -1);
    run_together(pool, 3, [&](int t) {
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        int all = 1;
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) all = all && sigismember(&mask, s) == 1;
        held[static_cast<size_t>(t)] = all;
    });
    thread_pool_destroy(pool);
    EXPECT_EQ(held[1], 1);
    EXPECT_EQ(held[2], 1);
    pthread_sigmask(SIG_BLOCK, nullptr, &caller_after);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        EXPECT_EQ(sigismember(&caller_after, s), sigismember(&caller_before, s)) << "signal " << s << " on the caller";
}
