// Speed of the rotation kernel alone: the operations the diagonalisation
// records for U on an N x N bidiagonal (random entries, one zero on the
// diagonal as a centred table has), applied to a panel of HEIGHT rows again
// and again, as the tall decomposition applies them to each of its panels.
//
//   rotation_kernel [N [HEIGHT [SECONDS]]]     defaults 500 32 2
//
// Prints the make-up of the operation list and the time per rotated element.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "numerics/memory/arrays.h"
#include "numerics/svd/detail/recorded.h"

using svd_detail::column_op;
using svd_detail::PANEL_ROWS;

namespace {

std::vector<column_op> recorded_u_ops(int n, std::mt19937_64 &rng)
{
    std::uniform_real_distribution<double> entry(0.5, 1.5);
    dvec w = dvector(1, n), e = dvector(1, n);
    double norm = 0.0;
    for (int i = 1; i <= n; i++) {
        w[i] = entry(rng);
        e[i] = i == 1 ? 0.0 : entry(rng);
    }
    w[n / 2] = 0.0;
    for (int i = 1; i <= n; i++) norm = std::fmax(norm, std::fabs(w[i]) + std::fabs(e[i]));
    std::vector<column_op> ops;
    svd_detail::diagonalise(n, w, e, norm, &ops, nullptr);
    dvector_free(e, 1, n);
    dvector_free(w, 1, n);
    return ops;
}

// Operations in chains (each rotating the column the one before produced
// second), single rotations, negations.
void describe(const std::vector<column_op> &ops)
{
    size_t chains = 0, chained = 0, single = 0, negations = 0;
    for (size_t t = 0; t < ops.size();) {
        if (ops[t].b < 0) {
            negations++;
            t++;
            continue;
        }
        size_t u = t + 1;
        while (u < ops.size() && ops[u].b >= 0 && ops[u].a == ops[u - 1].b) u++;
        if (u - t >= 2) {
            chains++;
            chained += u - t;
        } else {
            single++;
        }
        t = u;
    }
    std::printf("%zu operations: %zu chains of %.1f rotations on average, %zu single rotations, %zu negations\n",
                ops.size(), chains, chains ? static_cast<double>(chained) / static_cast<double>(chains) : 0.0, single,
                negations);
}

} // namespace

int main(int argc, char **argv)
{
    int n = argc > 1 ? std::atoi(argv[1]) : 500;
    int height = argc > 2 ? std::atoi(argv[2]) : PANEL_ROWS;
    double seconds = argc > 3 ? std::atof(argv[3]) : 2.0;
    if (n < 2 || height < 1 || height > PANEL_ROWS || !(seconds > 0.0)) {
        std::fprintf(stderr, "usage: rotation_kernel [N >= 2 [HEIGHT 1..%d [SECONDS]]]\n", PANEL_ROWS);
        return 2;
    }
    std::mt19937_64 rng(20240518);
    std::vector<column_op> ops = recorded_u_ops(n, rng);
    describe(ops);

    std::normal_distribution<double> normal;
    std::vector<double> panel(static_cast<size_t>(n + 1) * PANEL_ROWS);
    for (double &x : panel) x = normal(rng);

    // The fastest of several timed rounds, each long enough to dwarf the clock.
    using clock = std::chrono::steady_clock;
    double best = 1e300;
    int repeats = 1;
    auto deadline = clock::now() + std::chrono::duration<double>(seconds);
    // Found once, as the decomposition does for the panels of one list.
    const std::vector<svd_detail::op_run> runs = svd_detail::runs_of(ops.data(), ops.size());
    while (clock::now() < deadline) {
        auto start = clock::now();
        for (int k = 0; k < repeats; k++) svd_detail::apply_runs_to_panel(panel.data(), height, ops.data(), runs);
        double took = std::chrono::duration<double>(clock::now() - start).count() / repeats;
        best = took < best ? took : best;
        if (took * repeats < 0.05) repeats *= 2;
    }
    double elements = static_cast<double>(ops.size()) * height;
    double checksum = 0.0;
    for (double x : panel) checksum += x * x;
    std::printf("height %d: %.3f ms per pass over the list, %.3f ns per rotated element, %.2f GFLOP/s (check %.6g)\n",
                height, best * 1e3, best * 1e9 / elements, 6.0 * elements / best * 1e-9, checksum);
    return 0;
}
