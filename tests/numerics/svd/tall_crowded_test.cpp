// The tall decomposition on a crowded machine: more workers than cores and
// a busy loop on every core beside them, so that the workers are
// descheduled again and again in the middle of the relayed sums and the
// hand-offs. The result must still be the literal one, bit for bit.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "numerics/parallel/machine_load.h"
#include "numerics/parallel/team_policy.h"
#include "numerics/parallel/thread_pool.h"
#include "numerics/svd/svd.h"
#include "numerics/svd/svd_fast.h"
#include "tests/support/literal_svd.h"
#include "tests/support/random_matrices.h"
#include "tests/support/svd_tunings.h"
#include "tests/support/tall_in_parts.h"

namespace {

// A busy loop on every core for as long as it lives.
struct busy_cores {
    std::atomic<bool> stop{false};
    std::vector<std::thread> loops;
    busy_cores()
    {
        unsigned cores = std::thread::hardware_concurrency();
        for (unsigned c = 0; c < (cores ? cores : 2); c++)
            loops.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (!stop.load(std::memory_order_relaxed)) spin = spin + 1;
            });
    }
    ~busy_cores()
    {
        stop.store(true);
        for (std::thread &t : loops) t.join();
    }
};

// Decomposes a copy of `a` on `pool` and counts the elements of w and U
// that differ from `truth`.
int differing_from_literal(dmat a, int m, int n, const literal_svd &truth, thread_pool *pool)
{
    dmat u = matrix(1, m, 1, n);
    dvec w = dvector(1, n);
    decompose_in_parts(a, m, n, w, u, pool, owners_by_rows_alone());
    int differing = 0;
    for (int j = 1; j <= n; j++) {
        differing += std::memcmp(&w[j], &truth.w[j], sizeof(double)) != 0;
        for (int i = 1; i <= m; i++) differing += std::memcmp(&u[i][j], &truth.u[i][j], sizeof(double)) != 0;
    }
    dvector_free(w, 1, n);
    matrix_free(u, 1, m, 1, n);
    return differing;
}

} // namespace

TEST(SvdFastCrowded, DescheduledWorkersStillGiveTheLiteralDecomposition)
{
    const int workers = 32, n = 16, m = 256 * workers + 11;
    std::mt19937_64 rng(test_seed() + 11);
    dmat a = matrix(1, m, 1, n);
    fill_uniform(a, m, n, rng);
    literal_svd truth(a, m, n);

    busy_cores busy;
    thread_pool *pool = thread_pool_create(workers);
    thread_pool_follow_load(pool, false); // the point is to crowd the cores
    for (int round = 0; round < 3; round++)
        EXPECT_EQ(differing_from_literal(a, m, n, truth, pool), 0)
            << "round " << round << " with " << thread_pool_size(pool)
            << " workers beside busy loops: elements differing from the literal decomposition";
    thread_pool_destroy(pool);
    matrix_free(a, 1, m, 1, n);
}

// A pool that follows the load changes its team from one decomposition to
// the next beside busy loops (it looks for the fastest); every team gives
// the same bits.
TEST(SvdFastCrowded, ATeamThatFollowsTheLoadStillGivesTheLiteralDecomposition)
{
    const int n = 96; // large enough that the larger ones are searched, the smaller ones not
    std::mt19937_64 rng(test_seed() + 12);
    busy_cores busy;
    thread_pool *pool = thread_pool_create(available_cores() > 1 ? available_cores() : 2);
    thread_pool_follow_load(pool, true);
    for (int m : {4111, 3001, 1500, 4111, 2300}) {
        dmat a = matrix(1, m, 1, n);
        fill_uniform(a, m, n, rng);
        literal_svd truth(a, m, n);
        for (int round = 0; round < 3; round++)
            EXPECT_EQ(differing_from_literal(a, m, n, truth, pool), 0)
                << m << " rows, round " << round << ": elements differing from the literal decomposition";
        matrix_free(a, 1, m, 1, n);
    }
    thread_pool_destroy(pool);
}
