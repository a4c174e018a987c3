// The tall decomposition on a crowded machine: more workers than cores and
// a busy loop on every core beside them, so that the workers are
// descheduled again and again in the middle of the relayed sums and the
// hand-offs. The result must still be the literal one, bit for bit.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "numerics/svd.h"
#include "numerics/svd_fast.h"
#include "numerics/thread_pool.h"
#include "tests/support/literal_svd.h"
#include "tests/support/random_matrices.h"

TEST(SvdFastCrowded, DescheduledWorkersStillGiveTheLiteralDecomposition)
{
    const int workers = 32, n = 16, m = 256 * workers + 11;
    std::mt19937_64 rng(test_seed() + 11);
    dmat a = matrix(1, m, 1, n);
    fill_uniform(a, m, n, rng);
    literal_svd truth(a, m, n);

    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    unsigned cores = std::thread::hardware_concurrency();
    for (unsigned c = 0; c < (cores ? cores : 2); c++)
        busy.emplace_back([&] {
            volatile unsigned long spin = 0;
            while (!stop.load(std::memory_order_relaxed)) spin = spin + 1;
        });
    thread_pool *pool = thread_pool_create(workers);
    thread_pool_follow_load(pool, false); // the point is to crowd the cores
    for (int round = 0; round < 3; round++) {
        dmat at = transposed_copy(a, m, n);
        dvec w = dvector(1, n);
        svd_decompose_u_transposed(at, m, n, w, pool);
        int differing = 0;
        for (int j = 1; j <= n; j++) {
            differing += std::memcmp(&w[j], &truth.w[j], sizeof(double)) != 0;
            for (int i = 1; i <= m; i++) differing += std::memcmp(&at[j][i], &truth.u[i][j], sizeof(double)) != 0;
        }
        EXPECT_EQ(differing, 0) << "round " << round << " with " << thread_pool_size(pool)
                                << " workers beside busy loops: elements differing from the literal decomposition";
        dvector_free(w, 1, n);
        matrix_free(at, 1, n, 1, m);
    }
    thread_pool_destroy(pool);
    stop.store(true);
    for (std::thread &t : busy) t.join();
    matrix_free(a, 1, m, 1, n);
}
