// The kernel rates behind the bench's floor model, at a ladder of working
// sets (per thread) from L1-sized to well past the shared cache, on one
// thread and on THREADS threads at once (each with arrays of its own):
//   dot:   acc[j] += s * row[j] over the rows of the working set, 32
//          accumulators kept in L1 (the dot-product sweep of a Householder
//          column, several columns' sums side by side);
//   axpy:  y_w[j] += s_w * x[j] for four columns y_0..y_3 and one x (the
//          update sweep, four columns sharing the loads of x as genesel's
//          updates do);
//   rotation: a chain of plane rotations along the columns of a panel of
//          16 rows, the carried column in registers (the rotations of the
//          diagonalisation applied to the formed factor), 6 flops a row;
//   update: a[j] = a[j] * s + t, in place (the bandwidth of the sweeps,
//          which read and write each element of the trailing matrix in
//          place: 16 bytes an element, every byte the memory moves counted,
//          as no line is written that was not read first).
// Built with the project's flags (-O2 -ffp-contract=off) and written as
// genesel's own kernels are: eight doubles a vector, with clones for
// 512-bit, 256-bit and 128-bit vectors of which the processor picks the
// widest it has, a multiply and an add per element, never fused.
//
// Besides the rates, the latencies of the two chains that no number of
// lanes or threads shortens, since the order of the sums fixes them:
//   add:   one dependent addition of a running sum (each Householder
//          column's scale, sum of squares and dot products add their terms
//          one at a time, in row order);
//   sweep step: one step of the diagonalisation's implicitly shifted QR
//          sweep, the very code genesel runs, whose every step needs the
//          values the one before carried.
//
//   kernel_rates THREADS
// prints first
//   latency ADD1 STEP1 ADDT STEPT
//   (nanoseconds per addition and per sweep step, on one thread and on
//   THREADS threads at once), then one line per working set:
//   BYTES dot1 axpy1 rotation1 update1 dotT axpyT rotationT updateT
//   (GFLOP/s for the first three of each, GB/s for the update)
#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "numerics/memory/arrays.h"
#include "numerics/svd/detail/diagonalise.h"

namespace {

enum class kernel { dot, axpy, rotation, update };

constexpr size_t ACCUMULATORS = 32;
constexpr size_t PANEL_ROWS = 16;

typedef double v8 __attribute__((vector_size(64), aligned(8), may_alias));
#define VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))

// One pass of the kernel over the thread's arrays.
VECTOR_CLONES double sweep(kernel k, std::vector<double> &a, std::vector<double> &b, std::vector<double> &c, double s)
{
    size_t count = a.size();
    switch (k) {
    case kernel::dot: {
        // The sums in registers, as genesel's dot products keep theirs.
        v8 acc0 = {}, acc1 = {}, acc2 = {}, acc3 = {};
        for (size_t row = 0; row + ACCUMULATORS <= count; row += ACCUMULATORS) {
            const double *x = a.data() + row;
            double t = s + b[row];
            acc0 += t * *reinterpret_cast<const v8 *>(x);
            acc1 += t * *reinterpret_cast<const v8 *>(x + 8);
            acc2 += t * *reinterpret_cast<const v8 *>(x + 16);
            acc3 += t * *reinterpret_cast<const v8 *>(x + 24);
        }
        *reinterpret_cast<v8 *>(c.data()) = acc0;
        *reinterpret_cast<v8 *>(c.data() + 8) = acc1;
        *reinterpret_cast<v8 *>(c.data() + 16) = acc2;
        *reinterpret_cast<v8 *>(c.data() + 24) = acc3;
        return c[0];
    }
    case kernel::axpy: {
        // The four columns are the quarters of a; x is b's first quarter.
        size_t quarter = count / 4;
        double *y0 = a.data(), *y1 = y0 + quarter, *y2 = y1 + quarter, *y3 = y2 + quarter;
        const double *x = b.data();
        double s0 = s, s1 = 2 * s, s2 = 3 * s, s3 = 4 * s;
        for (size_t j = 0; j + 8 <= quarter; j += 8) {
            v8 xj = *reinterpret_cast<const v8 *>(x + j);
            *reinterpret_cast<v8 *>(y0 + j) += s0 * xj;
            *reinterpret_cast<v8 *>(y1 + j) += s1 * xj;
            *reinterpret_cast<v8 *>(y2 + j) += s2 * xj;
            *reinterpret_cast<v8 *>(y3 + j) += s3 * xj;
        }
        return a[count / 2];
    }
    case kernel::rotation: {
        // Column k of the panel is a[k * 16 .. k * 16 + 15]; two carries
        // of eight rows each, independent of one another.
        double c = 0.6 + s, t = 0.8 - s;
        double *x = a.data();
        size_t columns = count / PANEL_ROWS;
        v8 carry[2];
        for (int q = 0; q < 2; q++) carry[q] = *reinterpret_cast<const v8 *>(x + 8 * q);
        for (size_t k = 1; k < columns; k++) {
            double *col = x + k * PANEL_ROWS;
            for (int q = 0; q < 2; q++) {
                v8 z = *reinterpret_cast<const v8 *>(col + 8 * q);
                *reinterpret_cast<v8 *>(col - PANEL_ROWS + 8 * q) = carry[q] * c + z * t;
                carry[q] = z * c - carry[q] * t;
            }
        }
        for (int q = 0; q < 2; q++) *reinterpret_cast<v8 *>(x + (columns - 1) * PANEL_ROWS + 8 * q) = carry[q];
        return x[count / 2];
    }
    case kernel::update: {
        // Every value stays near 1 however many passes are made.
        const double t = 1.0 - s;
        for (size_t j = 0; j + 8 <= count; j += 8)
            *reinterpret_cast<v8 *>(a.data() + j) = *reinterpret_cast<const v8 *>(a.data() + j) * s + t;
        return a[count / 2];
    }
    }
    return 0.0;
}

// Elements of the arrays a kernel sweeps for a working set of `bytes`
// (the axpy's four columns and its x: five quarters of `a`'s size).
size_t elements(kernel k, size_t bytes)
{
    size_t n = k == kernel::dot || k == kernel::rotation ? bytes / 8 : k == kernel::axpy ? bytes / 10 : bytes / 8;
    return n < 2 * ACCUMULATORS ? 2 * ACCUMULATORS : n - n % ACCUMULATORS;
}

// Operations per element: flops for dot, axpy and the rotations (each
// element but the panel's last column's takes one), bytes for the update.
double work_per_element(kernel k)
{
    return k == kernel::update ? 16.0 : k == kernel::rotation ? 6.0 : 2.0;
}

// Work per second (summed over the threads) of `repeats` sweeps on each of
// `threads` threads started together; the slowest thread sets the time.
// Best of three.
double rate(kernel k, size_t bytes, int threads)
{
    size_t count = elements(k, bytes);
    int repeats = static_cast<int>((size_t{512} << 20) / (count * 8) + 3);
    std::vector<double> seconds(static_cast<size_t>(threads));
    double sink = 0.0;
    double best = 0.0;
    for (int attempt = 0; attempt < 3; attempt++) {
        std::barrier start(threads);
        std::vector<double> sinks(static_cast<size_t>(threads));
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; t++)
            pool.emplace_back([&, t] {
                const bool alone = k == kernel::update || k == kernel::rotation; // sweeps a alone
                std::vector<double> a(count, 1.0), b(alone ? 1 : count, 1e-9), c(k == kernel::dot || alone ? ACCUMULATORS : count, 2.0);
                double s = 1e-9, sum = 0.0;
                sweep(k, a, b, c, s); // first touch outside the timing
                start.arrive_and_wait();
                auto begin = std::chrono::steady_clock::now();
                for (int r = 0; r < repeats; r++) sum += sweep(k, a, b, c, s + sum * 1e-30);
                seconds[static_cast<size_t>(t)] =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
                sinks[static_cast<size_t>(t)] = sum;
            });
        for (std::thread &t : pool) t.join();
        double worst = 0.0;
        for (double v : seconds) worst = v > worst ? v : worst;
        for (double v : sinks) sink += v;
        double r = work_per_element(k) * static_cast<double>(count) * repeats * threads / worst;
        best = r > best ? r : best;
    }
    if (sink == 12345.678) std::printf("#\n"); // keeps the sweeps' results alive
    return best;
}

// A running sum over an array that stays in the first-level cache: each
// addition waits for the one before.
double chained_additions(const std::vector<double> &x, int repeats)
{
    double sum = 0.0;
    for (int r = 0; r < repeats; r++)
        for (double v : x) sum = sum + v;
    return sum;
}

struct no_columns {
    void rotate_u(int, int, double, double) {}
    void rotate_v(int, int, double, double) {}
    void negate_v(int) {}
};

// Sweeps over random bidiagonal forms of order `order`, `steps` in all, each
// sweep on a fresh copy of one of a few forms made beforehand; the carried
// values run from step to step as in a real sweep.
double chained_sweep_steps(int order, long steps, unsigned seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> entry(0.5, 1.5);
    const int forms = 16;
    std::vector<double> fresh(static_cast<size_t>(2 * forms * order));
    for (double &v : fresh) v = entry(rng);
    dvec w = dvector(1, order), e = dvector(1, order);
    no_columns sink;
    double sink_value = 0.0;
    int form = 0;
    for (long done = 0; done < steps; done += order - 1) {
        const double *from = fresh.data() + 2 * form * order;
        for (int i = 1; i <= order; i++) {
            w[i] = from[i - 1];
            e[i] = from[order + i - 1];
        }
        form = (form + 1) % forms;
        double c = 1.0, s = 1.0, x = w[1], f = sweep_shift(1, order, w, e, w[order], x);
        for (int j = 1; j <= order - 1; j++) sweep_step(j, w, e, sink, c, s, f, x);
        sink_value += f + x;
    }
    dvector_free(e, 1, order);
    dvector_free(w, 1, order);
    return sink_value;
}

// Nanoseconds per dependent addition and per sweep step, each of
// `threads` threads running its own chain at the same time; the slowest
// thread sets the figure. Best of three.
void chain_latencies(int threads, double &add_ns, double &step_ns)
{
    const int adds_repeats = 20000, order = 400;
    const long steps = 2000000;
    std::vector<double> x(1024, 1e-9);
    add_ns = step_ns = 1e30;
    for (int attempt = 0; attempt < 3; attempt++) {
        std::vector<double> add_seconds(static_cast<size_t>(threads)), step_seconds(static_cast<size_t>(threads));
        std::vector<double> sinks(static_cast<size_t>(threads));
        std::barrier start(threads);
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; t++)
            pool.emplace_back([&, t] {
                start.arrive_and_wait();
                auto begin = std::chrono::steady_clock::now();
                double a = chained_additions(x, adds_repeats);
                auto middle = std::chrono::steady_clock::now();
                double b = chained_sweep_steps(order, steps, static_cast<unsigned>(t + 1));
                auto end = std::chrono::steady_clock::now();
                add_seconds[static_cast<size_t>(t)] = std::chrono::duration<double>(middle - begin).count();
                step_seconds[static_cast<size_t>(t)] = std::chrono::duration<double>(end - middle).count();
                sinks[static_cast<size_t>(t)] = a + b;
            });
        for (std::thread &t : pool) t.join();
        double worst_add = 0.0, worst_step = 0.0, sink = 0.0;
        for (int t = 0; t < threads; t++) {
            worst_add = std::max(worst_add, add_seconds[static_cast<size_t>(t)]);
            worst_step = std::max(worst_step, step_seconds[static_cast<size_t>(t)]);
            sink += sinks[static_cast<size_t>(t)];
        }
        if (sink == 12345.678) std::printf("#\n");
        long counted_steps = (steps + order - 2) / (order - 1) * (order - 1);
        add_ns = std::min(add_ns, worst_add * 1e9 / (static_cast<double>(x.size()) * adds_repeats));
        step_ns = std::min(step_ns, worst_step * 1e9 / static_cast<double>(counted_steps));
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kernel_rates THREADS\n");
        return 1;
    }
    int threads = std::atoi(argv[1]);
    if (threads < 1) threads = 1;
    double add1, step1, addT, stepT;
    chain_latencies(1, add1, step1);
    chain_latencies(threads, addT, stepT);
    std::printf("latency %.4f %.4f %.4f %.4f\n", add1, step1, addT, stepT);
    std::fflush(stdout);
    for (size_t bytes = size_t{16} << 10; bytes <= size_t{64} << 20; bytes *= 4) {
        std::printf("%zu", bytes);
        for (int t : {1, threads})
            for (kernel k : {kernel::dot, kernel::axpy, kernel::rotation, kernel::update}) std::printf(" %.2f", rate(k, bytes, t) / 1e9);
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}
