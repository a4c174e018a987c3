// Failures inside the pool's jobs: the exception a body throws reaches the
// caller, peers that wait for the failed body leave, and the pool is left
// as it was.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "numerics/parallel/sync_word.h"
#include "numerics/parallel/thread_pool.h"

namespace {

struct body_failure {
    int worker;
};

const int POOL_SIZES[] = {2, 3, 15};

// The pool still serves both kinds of job, every iteration once.
void expect_pool_works(thread_pool *pool, const char *after)
{
    std::vector<std::atomic<int>> hits(1000);
    parallel_for(pool, 1000, 1, [&](int, int begin, int end) {
        for (int i = begin; i < end; i++) hits[static_cast<size_t>(i)].fetch_add(1);
    });
    int wrong = 0;
    for (auto &h : hits) wrong += h.load() != 1;
    EXPECT_EQ(wrong, 0) << "iterations not run exactly once after " << after;
    int size = thread_pool_size(pool);
    sync_word arrived;
    std::vector<int> ran(static_cast<size_t>(size), 0);
    run_together(pool, size, [&](int t) {
        // A barrier: every body must be running at once.
        sync_add(arrived, 1);
        sync_wait(arrived, size);
        ran[static_cast<size_t>(t)]++;
    });
    EXPECT_EQ(ran, std::vector<int>(static_cast<size_t>(size), 1)) << "run_together after " << after;
}

} // namespace

TEST(ThreadPoolFailure, ParallelForPassesOnTheExceptionThrownAndStaysUsable)
{
    for (int threads : POOL_SIZES) {
        thread_pool *pool = thread_pool_create(threads);
        // The failing iteration at the start, in the middle and at the end.
        for (int failing : {0, 517, 999}) {
            bool caught = false;
            try {
                parallel_for(pool, 1000, 1, [&](int worker, int begin, int end) {
                    for (int i = begin; i < end; i++)
                        if (i == failing) throw body_failure{worker * 100000 + i};
                });
            } catch (const body_failure &f) {
                caught = true;
                EXPECT_EQ(f.worker % 100000, failing) << threads << " threads: not the exception thrown";
            }
            EXPECT_TRUE(caught) << threads << " threads, failing iteration " << failing;
            expect_pool_works(pool, "a failed parallel_for");
        }
        thread_pool_destroy(pool);
    }
}

// Peers of a failing body sit in waits that nobody will ever satisfy: they
// must notice the failure, whether they are still spinning or asleep.
TEST(ThreadPoolFailure, RunTogetherWakesPeersBlockedInWaits)
{
    struct failure_case {
        const char *name;
        bool peers_asleep_first; // the thrower waits until every peer sleeps
        bool everyone_throws;
    };
    const failure_case cases[] = {
        {"throws at once", false, false},
        {"throws once the peers sleep", true, false},
        {"every body throws", false, true},
    };
    for (int threads : POOL_SIZES) {
        thread_pool *pool = thread_pool_create(threads);
        int size = thread_pool_size(pool);
        for (const failure_case &c : cases) {
            for (int thrower : {0, size - 1}) {
                sync_word never;
                bool caught = false;
                try {
                    run_together(pool, size, [&](int t) {
                        if (t == thrower) {
                            if (c.peers_asleep_first) {
                                while (never.sleepers.load() < size - 1) std::this_thread::yield();
                            }
                            throw body_failure{t};
                        }
                        if (c.everyone_throws) throw body_failure{t};
                        sync_wait(never, 1);
                        ADD_FAILURE() << "a wait returned that nobody satisfied";
                    });
                } catch (const body_failure &f) {
                    caught = true;
                    if (!c.everyone_throws) {
                        EXPECT_EQ(f.worker, thrower) << c.name << ": not the exception thrown";
                    }
                }
                EXPECT_TRUE(caught) << threads << " threads, " << c.name << ", thrower " << thrower;
                EXPECT_EQ(never.sleepers.load(), 0) << c.name << ": a peer still asleep";
                expect_pool_works(pool, c.name);
            }
        }
        thread_pool_destroy(pool);
    }
}
