// The tall decomposition failing part-way: the failure reaches the caller
// as itself, the pool and the decomposition are left as they were (nothing
// leaked; the Debug build's leak checker sees to that), and the next
// decomposition is exact.
#include <gtest/gtest.h>

#include <atomic>
#include <new>

#include "numerics/parallel/team_policy.h"
#include "numerics/parallel/thread_pool.h"
#include "numerics/svd/svd_fast.h"
#include "tests/support/exact_bits.h"
#include "tests/support/literal_svd.h"
#include "tests/support/random_matrices.h"
#include "tests/support/svd_tunings.h"
#include "tests/support/tall_in_parts.h"

namespace {

const int POOL_SIZES[] = {2, 3, 15};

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
