// V of a matrix given by shifted columns through the one call that
// chooses the way, against the literal decomposition of that matrix.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "numerics/parallel/thread_pool.h"
#include "numerics/svd/svd_fast.h"
#include "tests/support/literal_svd.h"
#include "tests/support/random_matrices.h"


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
