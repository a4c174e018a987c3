// The tall decompositions held by row owners against the literal one: w
// and the factor they form (U, or V) must be equal bit for bit, whatever
// the thread count and the way U is formed, over the catalogue also scaled
// towards underflow and overflow, alone and side by side.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "numerics/parallel/thread_pool.h"
#include "numerics/svd/detail/tall_v.h"
#include "numerics/svd/svd_fast.h"
#include "tests/support/exact_bits.h"
#include "tests/support/literal_svd.h"
#include "tests/support/random_matrices.h"
#include "tests/support/svd_tunings.h"
#include "tests/support/tall_in_parts.h"

namespace {
// The elements of w and of U (or V) that differ from the literal
// decomposition's when a goes through the decomposition held by row owners
// on `pool` that forms U (or V), tuned as `tuning` says.
int differs_when_held_by_rows(const literal_svd &truth, dmat a, int m, int n, thread_pool *pool, bool form_u,
                              const svd_tuning &tuning = svd_tuning())
{
    const svd_tuning several = owners_by_rows_alone(tuning); // small matrices split among the pool too
    const int rows = form_u ? m : n;
    dmat factor = matrix(1, rows, 1, n);
    dvec w = dvector(1, n);
    if (form_u)
        decompose_in_parts(a, m, n, w, factor, pool, several);
    else
        decompose_v_in_parts(a, m, n, w, factor, pool, several);
    int differing = differing_from_literal(truth, w, factor, rows, n, form_u);
    dvector_free(w, 1, n);
    matrix_free(factor, 1, rows, 1, n);
    return differing;
}
int differs_from_literal_u(const literal_svd &truth, dmat a, int m, int n, thread_pool *pool, const svd_tuning &tuning)
{
    return differs_when_held_by_rows(truth, a, m, n, pool, true, tuning);
}
} // namespace


// U is formed either by the row owners, relaying the sums from one to the
// next, or by columns, each worker whole columns of its own: both must give
// the literal bits. At two threads the columns split without a worker
// beside them for the diagonalisation, at five with one, and the wide
// members give each worker more columns than one sweep takes. Without a
// pool one owner holds the whole matrix.
TEST(SvdFast, ValuesAndUOfTheTallDecompositionMatchAtEveryThreadCount)
{
    thread_pool *pools[] = {nullptr, thread_pool_create(2), thread_pool_create(5)};
    for (bool by_columns : {false, true}) {
        const svd_tuning way = u_formed_by_columns(by_columns);
        seeded_rng seeded(1);
        for_each_catalogue_matrix(seeded.engine, [&](const std::string &name, dmat a, const matrix_case &c) {
            literal_svd truth(a, c.m, c.n);
            for (thread_pool *pool : pools)
                EXPECT_EQ(differs_from_literal_u(truth, a, c.m, c.n, pool, way), 0)
                    << name << " with " << thread_pool_size(pool) << " threads, U formed by "
                    << (by_columns ? "columns" : "rows")
                    << ": elements of w and U that differ from the literal decomposition";
        });
    }
    for (thread_pool *pool : pools) thread_pool_destroy(pool);
}

// V formed from a matrix the row owners held: the owner of row i leads
// step i, so in the near-square shapes the lead passes through every owner
// (four of them at five threads, the fifth diagonalising beside V's
// accumulation). The catalogue's members with at least as many rows as
// columns, and two near-square ones.
TEST(SvdFast, ValuesAndVOfTheDecompositionHeldByRowsMatchAtEveryThreadCount)
{
    thread_pool *pools[] = {nullptr, thread_pool_create(2), thread_pool_create(5)};
    auto check = [&](const std::string &name, dmat a, int m, int n) {
        literal_svd truth(a, m, n);
        for (thread_pool *pool : pools)
            EXPECT_EQ(differs_when_held_by_rows(truth, a, m, n, pool, false), 0)
                << name << " with " << thread_pool_size(pool)
                << " threads: elements of w and V that differ from the literal decomposition";
    };
    seeded_rng seeded(2);
    for_each_catalogue_matrix(seeded.engine, [&](const std::string &name, dmat a, const matrix_case &c) {
        if (c.m >= c.n) check(name, a, c.m, c.n);
    });
    struct shape {
        int m, n;
    };
    for (const shape &sh : {shape{600, 520}, shape{257, 257}}) {
        std::mt19937_64 rng(static_cast<std::uint64_t>(sh.n));
        dmat a = matrix(1, sh.m, 1, sh.n);
        fill_uniform(a, sh.m, sh.n, rng);
        check(std::to_string(sh.m) + " x " + std::to_string(sh.n), a, sh.m, sh.n);
        matrix_free(a, 1, sh.m, 1, sh.n);
    }
    for (thread_pool *pool : pools) thread_pool_destroy(pool);
}

// From six owners on, a worker the owners leave free makes the column
// steps' scale and sum of squares while the owners hand it their rows: at
// eight threads seven owners and that worker. The zero column takes the
// scale of 0 through it; in 1,300 x 200 the lead passes from one owner to
// the next (185 rows each), so owners leave while the worker goes on.
TEST(SvdFast, ColumnSumsMadeBesideTheOwnersMatchTheLiteral)
{
    thread_pool *pool = thread_pool_create(8);
    struct shape {
        int m, n;
        int zero_column;
    };
    for (const shape &sh : {shape{2000, 40, 0}, shape{2000, 40, 7}, shape{1300, 200, 0}}) {
        std::mt19937_64 rng(static_cast<std::uint64_t>(sh.m + sh.n + sh.zero_column));
        dmat a = matrix(1, sh.m, 1, sh.n);
        fill_uniform(a, sh.m, sh.n, rng);
        if (sh.zero_column)
            for (int k = 1; k <= sh.m; k++) a[k][sh.zero_column] = 0.0;
        literal_svd truth(a, sh.m, sh.n);
        const std::string name = std::to_string(sh.m) + " x " + std::to_string(sh.n) +
                                 (sh.zero_column ? ", column " + std::to_string(sh.zero_column) + " zero" : "");
        EXPECT_EQ(differs_when_held_by_rows(truth, a, sh.m, sh.n, pool, true), 0) << name << ": w and U";
        EXPECT_EQ(differs_when_held_by_rows(truth, a, sh.m, sh.n, pool, false), 0) << name << ": w and V";
        matrix_free(a, 1, sh.m, 1, sh.n);
    }
    thread_pool_destroy(pool);
}

// Each owner makes its part of step l's dot products during its update of
// step l - 1, a group of columns once its rows of them are final, or in a
// sweep of their own at the start of step l: both give the literal bits,
// for U and for V. The shapes take a worker beside the owners for the
// scale and the squares (eight threads), owners whose rows make two
// blocks of the fused update (4,500 rows on two), a lead that passes
// through every owner (near-square), zero columns, whose zero scale leaves
// a step without dot products (a zero first column, and one inside), and
// column counts that leave part of a group of sums.
TEST(SvdFast, DotProductsMadeDuringTheStepBeforeOrApartMatchTheLiteral)
{
    struct shape {
        int m, n, threads, zero_column;
    };
    for (const shape &sh : {shape{2000, 40, 8, 7}, shape{4500, 13, 2, 0}, shape{300, 299, 5, 0}, shape{120, 9, 3, 1},
                            shape{700, 31, 4, 30}}) {
        thread_pool *pool = thread_pool_create(sh.threads);
        std::mt19937_64 rng(static_cast<std::uint64_t>(sh.m * 7 + sh.n));
        dmat a = matrix(1, sh.m, 1, sh.n);
        fill_uniform(a, sh.m, sh.n, rng);
        if (sh.zero_column)
            for (int k = 1; k <= sh.m; k++) a[k][sh.zero_column] = 0.0;
        literal_svd truth(a, sh.m, sh.n);
        for (bool on_the_way : {true, false}) {
            svd_tuning way = u_formed_by_columns(false);
            way.next_dots_in_update = on_the_way;
            const std::string name = std::to_string(sh.m) + " x " + std::to_string(sh.n) + " on " +
                                     std::to_string(sh.threads) + " threads, dot products " +
                                     (on_the_way ? "during the step before" : "apart");
            EXPECT_EQ(differs_when_held_by_rows(truth, a, sh.m, sh.n, pool, true, way), 0) << name << ": w and U";
            EXPECT_EQ(differs_when_held_by_rows(truth, a, sh.m, sh.n, pool, false, way), 0) << name << ": w and V";
        }
        matrix_free(a, 1, sh.m, 1, sh.n);
        thread_pool_destroy(pool);
    }
}

// Several decompositions held by rows on the calling thread, their
// diagonalisations side by side: each gives the literal w and V, whichever
// ends first.
TEST(SvdFast, DecompositionsHeldByRowsSideBySideMatchTheLiteral)
{
    struct shape {
        int m, n;
    };
    const shape shapes[] = {{600, 40}, {90, 33}, {300, 99}, {5, 5}};
    auto check = [](const std::vector<shape> &group, std::uint64_t seed) {
        std::mt19937_64 rng(seed);
        const int count = static_cast<int>(group.size());
        std::vector<dmat> a(group.size()), v(group.size());
        std::vector<dvec> w(group.size());
        std::vector<std::unique_ptr<literal_svd>> truth;
        std::vector<v_in_parts_problem> problems;
        std::string all;
        for (int q = 0; q < count; q++) {
            const shape &sh = group[static_cast<size_t>(q)];
            a[q] = matrix(1, sh.m, 1, sh.n);
            fill_uniform(a[q], sh.m, sh.n, rng);
            truth.push_back(std::make_unique<literal_svd>(a[q], sh.m, sh.n));
            w[q] = dvector(1, sh.n);
            v[q] = matrix(1, sh.n, 1, sh.n);
            dmat x = a[q];
            problems.push_back({sh.m, sh.n, w[q], v[q], [x](const tall_columns &A, int t) {
                                    for (int j = 1; j <= A.n; j++)
                                        for (int k = A.begin(t); k < A.end(t); k++)
                                            A.part(t, j)[k - A.begin(t)] = x[k + 1][j];
                                }});
            all += (all.empty() ? "" : " beside ") + std::to_string(sh.m) + " x " + std::to_string(sh.n);
        }
        svd_decompose_v_together_in_parts(problems.data(), count);
        for (int q = 0; q < count; q++) {
            const shape &sh = group[static_cast<size_t>(q)];
            EXPECT_EQ(differing_from_literal(*truth[static_cast<size_t>(q)], w[q], v[q], sh.n, sh.n, false), 0)
                << all << ": elements of decomposition " << q + 1 << "'s w and V that differ";
            matrix_free(v[q], 1, sh.n, 1, sh.n);
            dvector_free(w[q], 1, sh.n);
            matrix_free(a[q], 1, sh.m, 1, sh.n);
        }
    };
    for (const shape &sa : shapes)
        for (const shape &sb : shapes) check({sa, sb}, static_cast<std::uint64_t>(sa.m * 1000 + sb.m));
    check({shapes[0], shapes[1], shapes[2], shapes[3]}, 4);
    check({shapes[3], shapes[2], shapes[1], shapes[0]}, 5);
    check({shapes[2], shapes[3], shapes[0]}, 6);
}

// With U formed by columns, or V by the decomposition held by rows, and
// the diagonalisation on a worker beside, the factor's rows take the
// rotations either batch by batch as they are recorded (the recording
// slowed here, so that the workers catch up with it and wait for each
// batch) or all at once after it: both must give the literal bits.
TEST(SvdFast, RotationsAppliedAsRecordedOrAfterwardGiveTheLiteralFactor)
{
    svd_tuning way = u_formed_by_columns(true);
    struct shape {
        int m, n;
    };
    const shape shapes[] = {{700, 129}, {600, 40}, {90, 33}};
    thread_pool *pool = thread_pool_create(5);
    for (bool as_recorded : {true, false}) {
        way.rotations_applied_as_recorded = as_recorded;
        auto slowly = [] { std::this_thread::sleep_for(std::chrono::microseconds(50)); };
        way.before_rotations_published = as_recorded ? std::function<void()>(slowly) : nullptr;
        for (const shape &sh : shapes) {
            std::mt19937_64 rng(static_cast<std::uint64_t>(sh.m));
            dmat a = matrix(1, sh.m, 1, sh.n);
            fill_uniform(a, sh.m, sh.n, rng);
            literal_svd truth(a, sh.m, sh.n);
            for (bool form_u : {true, false})
                EXPECT_EQ(differs_when_held_by_rows(truth, a, sh.m, sh.n, pool, form_u, way), 0)
                    << sh.m << " x " << sh.n << ", rotations applied " << (as_recorded ? "as recorded" : "afterwards")
                    << ": elements of w and " << (form_u ? "U" : "V") << " that differ from the literal decomposition";
            matrix_free(a, 1, sh.m, 1, sh.n);
        }
    }
    thread_pool_destroy(pool);
}
