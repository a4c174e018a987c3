// The restructured decompositions against the literal one: w and the factor
// they form must be equal bit for bit, whatever the thread count, over the
// catalogue also scaled towards underflow and overflow; and like the
// literal one they must end on input with a NaN or an infinity.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "numerics/svd/svd.h"
#include "numerics/svd/detail/row_major.h"
#include "numerics/svd/detail/tall_v.h"
#include "numerics/svd/svd_fast.h"
#include "numerics/parallel/thread_pool.h"
#include "tests/support/exact_bits.h"
#include "tests/support/literal_svd.h"
#include "tests/support/random_matrices.h"
#include "tests/support/tall_in_parts.h"


namespace {
// Lets every step of the row-major decomposition split, however small.
svd_tuning every_step_splits()
{
    svd_tuning tuning;
    tuning.row_major_step_min_work = 0;
    return tuning;
}

// Makes the tall decomposition form U by columns (whenever its shape and
// the pool allow) or always by the row owners.
svd_tuning u_formed_by_columns(bool always)
{
    svd_tuning tuning;
    tuning.by_columns_most_rows = always ? INT_MAX : 0;
    return tuning;
}
} // namespace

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

namespace {
// The elements of w and of the factor (U of `rows` rows, or V) that differ
// from the literal decomposition's.
int differing_from_literal(const literal_svd &truth, dvec w, dmat factor, int rows, int n, bool is_u)
{
    int differing = 0;
    for (int j = 1; j <= n; j++) {
        differing += !same_bits(truth.w[j], w[j]);
        for (int i = 1; i <= rows; i++) differing += !same_bits((is_u ? truth.u : truth.v)[i][j], factor[i][j]);
    }
    return differing;
}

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

// V of a matrix given by shifted columns, the call that chooses the way:
// at two and five threads 600 x 40 goes to the row owners and 90 x 33 and
// 300 x 99 row by row, each with a copy lent or its own; side by side,
// groups of at least twice as many rows as columns are held by columns
// and any other group row by row. Every way must give the literal w and V
// of the shifted matrix.
TEST(SvdFast, VOfShiftedColumnsMatchesTheLiteralWhicheverWayIsChosen)
{
    struct shape {
        int m, n;
    };
    struct problem {
        shape sh;
        dmat columns, copy, shifted, v;
        std::vector<double> shift;
        dvec w;
        std::unique_ptr<literal_svd> truth;
        problem(shape sh, std::mt19937_64 &rng, bool lend)
            : sh(sh), columns(matrix(1, sh.n, 1, sh.m)), copy(lend ? matrix(1, sh.m + 3, 1, sh.n + 2) : dmat()),
              shifted(matrix(1, sh.m, 1, sh.n)), v(matrix(1, sh.n, 1, sh.n)), shift(static_cast<size_t>(sh.n) + 1),
              w(dvector(1, sh.n))
        {
            fill_uniform(columns, sh.n, sh.m, rng, 0.0, 12.0);
            std::uniform_real_distribution<double> level(0.0, 12.0);
            for (int j = 1; j <= sh.n; j++) {
                shift[static_cast<size_t>(j)] = level(rng);
                for (int k = 1; k <= sh.m; k++) shifted[k][j] = columns[j][k] - shift[static_cast<size_t>(j)];
            }
            truth = std::make_unique<literal_svd>(shifted, sh.m, sh.n);
        }
        ~problem()
        {
            dvector_free(w, 1, sh.n);
            matrix_free(v, 1, sh.n, 1, sh.n);
            matrix_free(shifted, 1, sh.m, 1, sh.n);
            if (copy) matrix_free(copy, 1, sh.m + 3, 1, sh.n + 2);
            matrix_free(columns, 1, sh.n, 1, sh.m);
        }
        shifted_columns given() const { return {sh.m, sh.n, columns, shift.data()}; }
        std::string name() const
        {
            return std::to_string(sh.m) + " x " + std::to_string(sh.n) + (copy ? ", copy lent" : "");
        }
    };
    const shape alone[] = {{600, 40}, {90, 33}, {300, 99}};
    thread_pool *pools[] = {nullptr, thread_pool_create(2), thread_pool_create(5)};
    std::mt19937_64 rng(test_seed() + 21);
    for (const shape &sh : alone)
        for (bool lend : {false, true}) {
            problem p(sh, rng, lend);
            for (thread_pool *pool : pools) {
                svd_decompose_v_of(p.given(), p.w, p.v, pool, p.copy);
                EXPECT_EQ(differing_from_literal(*p.truth, p.w, p.v, sh.n, sh.n, false), 0)
                    << p.name() << " with " << thread_pool_size(pool) << " threads: elements of w and V that differ";
            }
        }
    const std::vector<shape> groups[] = {{{600, 40}, {90, 33}}, {{90, 33}, {50, 40}, {6, 6}}, {{40, 39}, {300, 99}}};
    for (const std::vector<shape> &group : groups)
        for (bool lend : {false, true}) {
            std::vector<std::unique_ptr<problem>> ps;
            std::vector<v_of_problem> problems;
            std::string all;
            for (const shape &sh : group) {
                ps.push_back(std::make_unique<problem>(sh, rng, lend));
                problems.push_back({ps.back()->given(), ps.back()->w, ps.back()->v, ps.back()->copy});
                all += (all.empty() ? "" : " beside ") + ps.back()->name();
            }
            svd_decompose_v_of_together(problems.data(), static_cast<int>(problems.size()));
            for (size_t q = 0; q < ps.size(); q++)
                EXPECT_EQ(differing_from_literal(*ps[q]->truth, ps[q]->w, ps[q]->v, group[q].n, group[q].n, false), 0)
                    << all << ": elements of decomposition " << q + 1 << "'s w and V that differ";
        }
    for (thread_pool *pool : pools) thread_pool_destroy(pool);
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
