// Failures inside the pool's jobs: the exception a body throws reaches the
// caller, peers that wait for the failed body leave, and the pool and the
// tall decomposition are left as they were (nothing leaked; the Debug
// build's leak checker sees to that).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "numerics/svd/svd.h"
#include "numerics/svd/svd_fast.h"
#include "numerics/parallel/sync_word.h"
#include "numerics/parallel/team_policy.h"
#include "numerics/parallel/thread_pool.h"
#include "tests/support/literal_svd.h"
#include "tests/support/random_matrices.h"
#include "tests/support/tall_in_parts.h"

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

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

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

namespace {

// The row owners the tall decomposition of an m x n matrix takes on `pool`
// tuned as `tuning` says (the pool may keep a worker for other work).
int owners_taken(thread_pool *pool, dmat a, int m, int n, svd_tuning tuning)
{
    dmat u = matrix(1, m, 1, n);
    dvec w = dvector(1, n);
    std::atomic<int> last_owner_seen{-1};
    // Called by every owner at once.
    tuning.before_owned_part = [&](int owner, int) {
        int seen = last_owner_seen.load();
        while (owner > seen && !last_owner_seen.compare_exchange_weak(seen, owner)) {
        }
    };
    decompose_in_parts(a, m, n, w, u, pool, tuning);
    dvector_free(w, 1, n);
    matrix_free(u, 1, m, 1, n);
    return last_owner_seen.load() + 1;
}

} // namespace

// The tall decomposition fails part-way: an owner's storage (the first
// part of all, a late owner's first column, a middle one, the last part),
// the caller's fill or its read of U. The failure comes out as itself,
// every part made is freed, and the next decomposition on the same pool is
// exact.
TEST(SvdFastFailure, PartsFilledByTheCallerAreFreedWhateverFails)
{
    const svd_tuning several = owners_by_rows_alone();
    std::mt19937_64 rng(test_seed() + 8);
    const int n = 12;
    for (int threads : POOL_SIZES) {
        thread_pool *pool = thread_pool_create(threads);
        thread_pool_follow_load(pool, false);
        int m = 256 * thread_pool_size(pool) + 37;
        dmat a = matrix(1, m, 1, n);
        fill_uniform(a, m, n, rng);
        literal_svd truth(a, m, n);
        int owners = owners_taken(pool, a, m, n, several);
        ASSERT_GE(owners, 2) << threads << " threads";
        dvec w = dvector(1, n);
        dmat u = matrix(1, m, 1, n);
        const int points[][2] = {{0, 1}, {owners - 1, 1}, {1, n / 2}, {owners - 1, n}};
        for (const auto &p : points) {
            svd_tuning failing = several;
            failing.before_owned_part = [&p](int owner, int column) {
                if (owner == p[0] && column == p[1]) throw std::bad_alloc();
            };
            EXPECT_THROW(decompose_in_parts(a, m, n, w, u, pool, failing), std::bad_alloc)
                << threads << " threads, owner " << p[0] << ", column " << p[1];
        }
        auto copy_in = [&](const tall_columns &A, int t) {
            for (int j = 1; j <= n; j++)
                for (int k = A.begin(t); k < A.end(t); k++) A.part(t, j)[k - A.begin(t)] = a[k + 1][j];
        };
        EXPECT_THROW(svd_decompose_u_in_parts(
                         m, n, w, pool,
                         [&](const tall_columns &A, int t) {
                             if (t == owners - 1) throw std::bad_alloc();
                             copy_in(A, t);
                         },
                         [](const tall_columns &) {}, several),
                     std::bad_alloc)
            << threads << " threads: the last owner's fill";
        EXPECT_THROW(svd_decompose_u_in_parts(
                         m, n, w, pool, copy_in, [](const tall_columns &) { throw std::bad_alloc(); }, several),
                     std::bad_alloc)
            << threads << " threads: the read of U";
        decompose_in_parts(a, m, n, w, u, pool, several);
        int differing = 0;
        for (int j = 1; j <= n; j++) {
            differing += !same_bits(w[j], truth.w[j]);
            for (int i = 1; i <= m; i++) differing += !same_bits(u[i][j], truth.u[i][j]);
        }
        EXPECT_EQ(differing, 0) << threads << " threads: the decomposition after the failures differs from the literal one";
        matrix_free(u, 1, m, 1, n);
        dvector_free(w, 1, n);
        matrix_free(a, 1, m, 1, n);
        thread_pool_destroy(pool);
    }
}
