// The tall decompositions held by columns (svd_fast.h), their rows split
// over the threads: the entry points.
#include "numerics/svd/svd_fast.h"

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "numerics/parallel/team_policy.h"
#include "numerics/parallel/thread_pool.h"
#include "numerics/svd/detail/recorded.h"
#include "numerics/svd/detail/tall_bidiagonalise.h"
#include "numerics/svd/detail/tall_owners.h"
#include "numerics/svd/detail/tall_u.h"
#include "numerics/svd/detail/tall_v.h"
#include "numerics/svd/detail/thread_scratch.h"
#include "numerics/svd/detail/v_by_rows.h"

using namespace svd_detail;

namespace {

// Bidiagonalises the owners' matrix and forms U in its place, with the
// singular values in w; e is scratch of n elements.
void decompose_owned(thread_pool *pool, const owned_matrix &M, dvec w, dvec e, const svd_tuning &tuning)
{
    double norm;
    bidiagonalise_owned(pool, M, w, e, norm, tuning);
    form_u_and_diagonalise(pool, M, w, e, norm, tuning);
}

} // namespace

void svd_decompose_u_in_parts(int m, int n, dvec w, thread_pool *pool,
                              const std::function<void(const tall_columns &, int owner)> &fill,
                              const std::function<void(const tall_columns &)> &read, const svd_tuning &tuning)
{
    dvec e = dvector(1, n);
    owned_matrix M;
    auto started = std::chrono::steady_clock::now();
    try {
        M = owners_for(pool, m, n, tuning);
        fill_parts(pool, M, fill, tuning);
        decompose_owned(pool, M, w, e, tuning);
        read(view_of(M));
        release_parts(pool, M);
    } catch (...) {
        free_parts(M);
        dvector_free(e, 1, n);
        throw;
    }
    dvector_free(e, 1, n);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    thread_pool_team_report(pool, M.owners, step_work(m, n), seconds);
}

namespace {

// A decomposition held by rows that forms V, between its stages: the
// bidiagonal form's e and yardstick, the row owners' parts until the row
// steps are taken out of them into R, and V transposed. Frees what it
// still holds when it goes.
struct v_in_parts {
    int m, n;
    dvec e;
    owned_matrix M;
    dmat R, VT;
    double norm = 0.0;

    v_in_parts(int m, int n) : m(m), n(n), e(dvector(1, n)) {}
    v_in_parts(const v_in_parts &) = delete;
    v_in_parts &operator=(const v_in_parts &) = delete;
    ~v_in_parts()
    {
        free_parts(M);
        if (VT) matrix_in_one_block_free(VT, 1, n, 1, n);
        drop_row_steps();
        dvector_free(e, 1, n);
    }
    void drop_row_steps()
    {
        if (R) matrix_in_one_block_free(R, 1, n, 1, n);
        R = dmat();
    }
};

// The owners fill and bidiagonalise the matrix (w and D.e), and the row
// steps come out of their parts into D.R, which are then freed.
void bidiagonalise_into_rows(v_in_parts &D, dvec w, thread_pool *pool,
                             const std::function<void(const tall_columns &, int owner)> &fill, const svd_tuning &tuning)
{
    D.M = owners_for(pool, D.m, D.n, tuning);
    fill_parts(pool, D.M, fill, tuning);
    bidiagonalise_owned(pool, D.M, w, D.e, D.norm, tuning);
    D.R = matrix_in_one_block(1, D.n, 1, D.n);
    gather_row_steps(pool, D.M, D.R);
    release_parts(pool, D.M);
    D.VT = matrix_in_one_block(1, D.n, 1, D.n);
}

} // namespace

void svd_decompose_v_in_parts(int m, int n, dvec w, dmat V, thread_pool *pool,
                              const std::function<void(const tall_columns &, int owner)> &fill, const svd_tuning &tuning)
{
    auto started = std::chrono::steady_clock::now();
    v_in_parts D(m, n);
    bidiagonalise_into_rows(D, w, pool, fill, tuning);
    const int owners = D.M.owners;
    // The diagonalisation reads and changes only w and e, which the
    // accumulation has read before it starts: it runs beside on a worker.
    // Rotation records are reused across calls on the same thread.
    std::vector<column_op> &v_ops = thread_scratch_here().v_ops_in_parts;
    auto diagonalise_v = [&] { diagonalise(n, w, D.e, D.norm, nullptr, &v_ops); };
    bool beside = !thread_pool_job_is_small(pool, step_work(m, n));
    if (beside && tuning.rotations_applied_as_recorded) {
        // The accumulation's job ends only with the diagonalisation beside
        // it, which takes longer, so V's rows take its rotations as they
        // are recorded rather than after it.
        op_stream stream(n, tuning.before_rotations_published);
        const v_as_recorded then{&stream, V};
        accumulate_v_transposed(D.R, D.e, n, D.VT, pool, [&] { diagonalise_streamed_v(n, w, D.e, D.norm, stream); }, &then);
    } else {
        ready_record(v_ops, n);
        accumulate_v_transposed(D.R, D.e, n, D.VT, pool, beside ? std::function<void()>(diagonalise_v) : nullptr);
        if (!beside) diagonalise_v();
        D.drop_row_steps();
        apply_ops_from_transposed(D.VT, n, v_ops, V, pool);
        release_large_record(v_ops);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    thread_pool_team_report(pool, owners, step_work(m, n), seconds);
}

void svd_decompose_v_together_in_parts(const v_in_parts_problem *problems, int count, const svd_tuning &tuning)
{
    if (count < 1 || count > MOST_DECOMPOSED_TOGETHER)
        throw std::invalid_argument("svd_decompose_v_together_in_parts: count out of range");
    std::optional<v_in_parts> parts[MOST_DECOMPOSED_TOGETHER];
    std::vector<column_op> *ops = thread_scratch_here().together_in_parts;
    bidiagonal_form forms[MOST_DECOMPOSED_TOGETHER];
    for (int q = 0; q < count; q++) {
        const v_in_parts_problem &p = problems[q];
        v_in_parts &D = parts[q].emplace(p.m, p.n);
        bidiagonalise_into_rows(D, p.w, nullptr, p.fill, tuning);
    }
    for (int q = 0; q < count; q++) {
        const v_in_parts_problem &p = problems[q];
        v_in_parts &D = *parts[q];
        accumulate_v_transposed(D.R, D.e, p.n, D.VT, nullptr, nullptr);
        D.drop_row_steps();
        ops[q].clear();
        forms[q] = {p.n, p.w, D.e, D.norm, nullptr, &ops[q]};
    }
    diagonalise_together(forms, count);
    for (int q = 0; q < count; q++) apply_ops_from_transposed(parts[q]->VT, problems[q].n, ops[q], problems[q].V, nullptr);
}

