// Every fast decomposition, like the literal one, must end on input with
// a NaN or an infinity.
#include <gtest/gtest.h>

#include <limits>

#include "numerics/parallel/thread_pool.h"
#include "numerics/svd/detail/row_major.h"
#include "tests/support/random_matrices.h"
#include "tests/support/svd_tunings.h"
#include "tests/support/tall_in_parts.h"


// Outside the contract: whatever comes out, the decomposition must end (a
// hang shows as the test's timeout) and stay inside its arrays (the checked
// build and the sanitizers watch that). The tall shape gives two and three
// threads separate row owners, with the bad entry in the first owner's rows,
// in the last one's, or in the last column; 600 x 40 splits the row-major
// decomposition's row updates.
TEST(SvdFast, NonFiniteInputEnds)
{
    const svd_tuning splits = every_step_splits();
    const svd_tuning several = owners_by_rows_alone();
    struct shape {
        int m, n;
    };
    const shape shapes[] = {{6, 4}, {800, 12}, {600, 40}};
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    thread_pool *pools[] = {nullptr, thread_pool_create(2), thread_pool_create(3)};
    for (const shape &sh : shapes) {
        const int m = sh.m, n = sh.n;
        const int places[][2] = {{1, 1}, {m - 1, 2}, {m / 2, n}};
        for (double value : bad)
            for (const auto &place : places) {
                std::mt19937_64 rng(static_cast<std::uint64_t>(place[0]));
                dmat a = matrix(1, m, 1, n);
                fill_uniform(a, m, n, rng);
                a[place[0]][place[1]] = value;
                dvec w = dvector(1, n);
                dmat v = matrix(1, n, 1, n);
                dmat u = matrix(1, m, 1, n);
                for (thread_pool *pool : pools) {
                    dmat rows = copy_matrix(a, m, n);
                    svd_decompose_v(rows, m, n, w, v, pool, splits);
                    matrix_free(rows, 1, m, 1, n);
                    decompose_in_parts(a, m, n, w, u, pool, several);
                    decompose_v_in_parts(a, m, n, w, v, pool, several);
                }
                matrix_free(u, 1, m, 1, n);
                matrix_free(v, 1, n, 1, n);
                dvector_free(w, 1, n);
                matrix_free(a, 1, m, 1, n);
            }
    }
    for (thread_pool *pool : pools) thread_pool_destroy(pool);
}
