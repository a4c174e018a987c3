// Where one tall decomposition's time goes: an M x N matrix of Gaussian
// noise held by the row owners, bidiagonalised, then U formed with the
// diagonalisation beside and its rotations applied; and the
// diagonalisation alone, with its count of rotations.
//
//   decomposition_phases M N [THREADS [apart]]
//
// "apart": each step's dot products in a sweep of their own
// (svd_tuning's next_dots_in_update off).
// prints: owners T bidiagonalise SECONDS form_u SECONDS diagonalise SECONDS rotations COUNT
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "numerics/memory/arrays.h"
#include "numerics/parallel/thread_pool.h"
#include "numerics/svd/detail/recorded.h"
#include "numerics/svd/detail/tall_bidiagonalise.h"
#include "numerics/svd/detail/tall_owners.h"
#include "numerics/svd/detail/tall_u.h"

using namespace svd_detail;

namespace {

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: decomposition_phases M N [THREADS [apart]]\n");
        return 1;
    }
    const int m = std::atoi(argv[1]), n = std::atoi(argv[2]);
    const int threads = argc >= 4 ? std::atoi(argv[3]) : 15;
    if (m < n || n < 2 || threads < 1) {
        std::fprintf(stderr, "decomposition_phases: need M >= N >= 2 and THREADS >= 1\n");
        return 1;
    }
    thread_pool *pool = thread_pool_create(threads);
    svd_tuning tuning;
    tuning.next_dots_in_update = !(argc == 5 && std::string(argv[4]) == "apart");
    owned_matrix M = owners_for(pool, m, n, tuning);
    fill_parts(pool, M, [&](const tall_columns &A, int t) {
        std::mt19937_64 rng(static_cast<unsigned long long>(t) + 1);
        std::normal_distribution<double> noise(0.0, 1.0);
        for (int j = 1; j <= n; j++)
            for (int k = A.begin(t); k < A.end(t); k++) A.part(t, j)[k - A.begin(t)] = noise(rng);
    }, tuning);
    dvec w = dvector(1, n), e = dvector(1, n);
    double norm = 0.0;
    auto start = std::chrono::steady_clock::now();
    bidiagonalise_owned(pool, M, w, e, norm, tuning);
    const double bidiagonal = seconds_since(start);
    dvec w2 = dvector(1, n), e2 = dvector(1, n);
    for (int i = 1; i <= n; i++) {
        w2[i] = w[i];
        e2[i] = e[i];
    }
    start = std::chrono::steady_clock::now();
    form_u_and_diagonalise(pool, M, w, e, norm, tuning);
    const double form_u = seconds_since(start);
    std::vector<column_op> ops;
    start = std::chrono::steady_clock::now();
    diagonalise(n, w2, e2, norm, &ops, nullptr);
    const double alone = seconds_since(start);
    std::printf("owners %d bidiagonalise %.3f form_u %.3f diagonalise %.3f rotations %zu\n", M.owners, bidiagonal,
                form_u, alone, ops.size());
    release_parts(pool, M);
    thread_pool_destroy(pool);
    return 0;
}
