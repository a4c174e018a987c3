// The row-major decomposition that forms V against the literal one: w and
// V must be equal bit for bit, whatever the thread count, over the
// catalogue also scaled towards underflow and overflow.
#include <gtest/gtest.h>

#include <string>

#include "numerics/parallel/thread_pool.h"
#include "numerics/svd/detail/row_major.h"
#include "tests/support/exact_bits.h"
#include "tests/support/literal_svd.h"
#include "tests/support/random_matrices.h"
#include "tests/support/svd_tunings.h"


// With a pool, every step whose loop has two pieces' worth of columns or
// rows splits here, so the catalogue's larger members (560 x 300, 600 x 300
// with zero columns and of rank 30) take every split at two and five
// threads; the rotations split by panels of 32 rows.
TEST(SvdFast, ValuesAndVMatchTheLiteralDecompositionAtEveryThreadCount)
{
    const svd_tuning splits = every_step_splits();
    seeded_rng seeded;
    std::mt19937_64 &rng = seeded.engine;
    thread_pool *pools[] = {nullptr, thread_pool_create(1), thread_pool_create(2), thread_pool_create(5)};
    for_each_catalogue_matrix(rng, [&](const std::string &name, dmat a, const matrix_case &c) {
        literal_svd truth(a, c.m, c.n);
        for (thread_pool *pool : pools) {
            dmat fast = copy_matrix(a, c.m, c.n);
            dvec w2 = dvector(1, c.n);
            dmat v2 = matrix(1, c.n, 1, c.n);
            svd_decompose_v(fast, c.m, c.n, w2, v2, pool, splits);
            int differing = 0;
            for (int j = 1; j <= c.n; j++) {
                differing += !same_bits(truth.w[j], w2[j]);
                for (int i = 1; i <= c.n; i++) differing += !same_bits(truth.v[i][j], v2[i][j]);
            }
            EXPECT_EQ(differing, 0) << name << " with " << (pool ? std::to_string(thread_pool_size(pool)) + " threads" : "no pool")
                                    << ": elements of w and V that differ from the literal decomposition";
            matrix_free(v2, 1, c.n, 1, c.n);
            dvector_free(w2, 1, c.n);
            matrix_free(fast, 1, c.m, 1, c.n);
        }
    });
    for (thread_pool *pool : pools) thread_pool_destroy(pool);
}
