// V of a matrix given by its shifted columns: which way of the fast
// decompositions makes it, and at what size each way pays. Every way gives
// the literal bits, so the choice changes speed only.
#include "numerics/svd/svd_fast.h"

#include <functional>
#include <stdexcept>

#include "numerics/parallel/thread_pool.h"
#include "numerics/svd/detail/row_major.h"
#include "numerics/svd/detail/tall_owners.h"
#include "numerics/svd/detail/tall_v.h"

using namespace svd_detail;

namespace {

// Whether the row owners are the faster way on `pool`: when the rows make
// several owners (m >= n).
bool held_by_owners_pays(int m, int n, thread_pool *pool)
{
    return n >= 2 && m >= n && thread_pool_size(pool) > 1 && m / rows_worth_an_owner(n) >= 2;
}

// Whether decompositions made side by side on one thread are held by a
// single owner each: for at least twice as many rows as columns, whose
// column steps then run along contiguous memory. Below that the row-major
// way is as fast or faster.
bool held_by_columns_pays(int m, int n) { return m >= 2 * n; }

// What the owners write into their parts: column j of A, their rows of it.
std::function<void(const tall_columns &, int owner)> fill_from(const shifted_columns &A)
{
    return [A](const tall_columns &P, int owner) {
        for (int j = 1; j <= A.n; j++) {
            const double *x = A.columns[j].data();
            const double c = A.shift[j];
            double *part = P.part(owner, j);
            for (int k = P.begin(owner); k < P.end(owner); k++) part[k - P.begin(owner)] = x[k] - c;
        }
    };
}

// A into C (rows 1..m, columns 1..n), its columns split over the pool.
void copy_into(const shifted_columns &A, dmat C, thread_pool *pool)
{
    parallel_for(pool, A.n, 256, [&](int, int begin, int end) {
        for (int i = begin + 1; i <= end; i++) {
            const double *x = A.columns[i].data();
            const double c = A.shift[i];
            for (int j = 1; j <= A.m; j++) C[j][i] = x[j - 1] - c;
        }
    });
}

} // namespace

void svd_decompose_v_of(const shifted_columns &A, dvec w, dmat V, thread_pool *pool, dmat copy,
                        const svd_tuning &tuning)
{
    const int m = A.m, n = A.n;
    if (held_by_owners_pays(m, n, pool)) {
        svd_decompose_v_in_parts(m, n, w, V, pool, fill_from(A), tuning);
        return;
    }
    dmat C = copy ? copy : matrix(1, m, 1, n);
    try {
        copy_into(A, C, pool);
        svd_decompose_v(C, m, n, w, V, pool, tuning);
    } catch (...) {
        if (!copy) matrix_free(C, 1, m, 1, n);
        throw;
    }
    if (!copy) matrix_free(C, 1, m, 1, n);
}

void svd_decompose_v_of_together(const v_of_problem *problems, int count, const svd_tuning &tuning)
{
    if (count < 1 || count > MOST_DECOMPOSED_TOGETHER)
        throw std::invalid_argument("svd_decompose_v_of_together: count out of range");
    bool by_columns = true;
    for (int q = 0; q < count; q++) by_columns = by_columns && held_by_columns_pays(problems[q].A.m, problems[q].A.n);
    if (by_columns) {
        v_in_parts_problem held[MOST_DECOMPOSED_TOGETHER];
        for (int q = 0; q < count; q++) {
            const v_of_problem &p = problems[q];
            held[q] = {p.A.m, p.A.n, p.w, p.V, fill_from(p.A)};
        }
        svd_decompose_v_together_in_parts(held, count, tuning);
        return;
    }
    v_problem rows[MOST_DECOMPOSED_TOGETHER];
    dmat own[MOST_DECOMPOSED_TOGETHER];
    auto free_own = [&](int made) {
        for (int q = made - 1; q >= 0; q--)
            if (own[q]) matrix_free(own[q], 1, problems[q].A.m, 1, problems[q].A.n);
    };
    int made = 0;
    try {
        for (; made < count; made++) {
            const v_of_problem &p = problems[made];
            dmat C = p.copy ? p.copy : (own[made] = matrix(1, p.A.m, 1, p.A.n));
            copy_into(p.A, C, nullptr);
            rows[made] = {C, p.A.m, p.A.n, p.w, p.V};
        }
        svd_decompose_v_together(rows, count);
    } catch (...) {
        free_own(made);
        throw;
    }
    free_own(count);
}
