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
//   triad: a[j] = b[j] + s * c[j] (the bandwidth of the sweeps, 24 bytes an
//          element, write-allocate not counted).
// Built with the project's flags (-O2 -ffp-contract=off) and written as
// genesel's own kernels are: four-lane vectors with an AVX2 clone, a
// multiply and an add per element, never fused.
//
//   kernel_rates THREADS
// prints one line per working set:
//   BYTES dot1 axpy1 rotation1 triad1 dotT axpyT rotationT triadT
//   (GFLOP/s for the first three of each, GB/s for the triad)
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

enum class kernel { dot, axpy, rotation, triad };

constexpr size_t ACCUMULATORS = 32;
constexpr size_t PANEL_ROWS = 16;

typedef double v4 __attribute__((vector_size(32), aligned(8), may_alias));
#define VECTOR_CLONES __attribute__((target_clones("avx2", "default")))

// One pass of the kernel over the thread's arrays.
VECTOR_CLONES double sweep(kernel k, std::vector<double> &a, std::vector<double> &b, std::vector<double> &c, double s)
{
    size_t count = a.size();
    switch (k) {
    case kernel::dot: {
        double *acc = c.data();
        for (size_t row = 0; row + ACCUMULATORS <= count; row += ACCUMULATORS) {
            const double *x = a.data() + row;
            double t = s + b[row];
            v4 t4 = {t, t, t, t};
            for (size_t j = 0; j < ACCUMULATORS; j += 4)
                *reinterpret_cast<v4 *>(acc + j) += t4 * *reinterpret_cast<const v4 *>(x + j);
        }
        return acc[0];
    }
    case kernel::axpy: {
        // The four columns are the quarters of a; x is b's first quarter.
        size_t quarter = count / 4;
        double *y0 = a.data(), *y1 = y0 + quarter, *y2 = y1 + quarter, *y3 = y2 + quarter;
        const double *x = b.data();
        double t0 = s, t1 = 2 * s, t2 = 3 * s, t3 = 4 * s;
        v4 s0 = {t0, t0, t0, t0}, s1 = {t1, t1, t1, t1}, s2 = {t2, t2, t2, t2}, s3 = {t3, t3, t3, t3};
        for (size_t j = 0; j < quarter; j += 4) {
            v4 xj = *reinterpret_cast<const v4 *>(x + j);
            *reinterpret_cast<v4 *>(y0 + j) += s0 * xj;
            *reinterpret_cast<v4 *>(y1 + j) += s1 * xj;
            *reinterpret_cast<v4 *>(y2 + j) += s2 * xj;
            *reinterpret_cast<v4 *>(y3 + j) += s3 * xj;
        }
        return a[count / 2];
    }
    case kernel::rotation: {
        // Column k of the panel is a[k * 16 .. k * 16 + 15]; four carries
        // of four rows each, independent of one another.
        double c = 0.6 + s, t = 0.8 - s;
        v4 c4 = {c, c, c, c}, s4 = {t, t, t, t};
        double *x = a.data();
        size_t columns = count / PANEL_ROWS;
        v4 carry[4];
        for (int q = 0; q < 4; q++) carry[q] = *reinterpret_cast<const v4 *>(x + 4 * q);
        for (size_t k = 1; k < columns; k++) {
            double *col = x + k * PANEL_ROWS;
            for (int q = 0; q < 4; q++) {
                v4 z = *reinterpret_cast<const v4 *>(col + 4 * q);
                *reinterpret_cast<v4 *>(col - PANEL_ROWS + 4 * q) = carry[q] * c4 + z * s4;
                carry[q] = z * c4 - carry[q] * s4;
            }
        }
        for (int q = 0; q < 4; q++) *reinterpret_cast<v4 *>(x + (columns - 1) * PANEL_ROWS + 4 * q) = carry[q];
        return x[count / 2];
    }
    case kernel::triad: {
        v4 s4 = {s, s, s, s};
        for (size_t j = 0; j < count; j += 4)
            *reinterpret_cast<v4 *>(a.data() + j) =
                *reinterpret_cast<const v4 *>(b.data() + j) + s4 * *reinterpret_cast<const v4 *>(c.data() + j);
        return a[count / 2];
    }
    }
    return 0.0;
}

// Elements of the arrays a kernel sweeps for a working set of `bytes`
// (the axpy's four columns and its x: five quarters of `a`'s size).
size_t elements(kernel k, size_t bytes)
{
    size_t n = k == kernel::dot || k == kernel::rotation ? bytes / 8 : k == kernel::axpy ? bytes / 10 : bytes / 24;
    return n < 2 * ACCUMULATORS ? 2 * ACCUMULATORS : n - n % ACCUMULATORS;
}

// Operations per element: flops for dot, axpy and the rotations (each
// element but the panel's last column's takes one), bytes for the triad.
double work_per_element(kernel k)
{
    return k == kernel::triad ? 24.0 : k == kernel::rotation ? 6.0 : 2.0;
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
                std::vector<double> a(count, 1.0), b(count, 1e-9), c(k == kernel::dot ? ACCUMULATORS : count, 2.0);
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

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kernel_rates THREADS\n");
        return 1;
    }
    int threads = std::atoi(argv[1]);
    if (threads < 1) threads = 1;
    for (size_t bytes = size_t{16} << 10; bytes <= size_t{64} << 20; bytes *= 4) {
        std::printf("%zu", bytes);
        for (int t : {1, threads})
            for (kernel k : {kernel::dot, kernel::axpy, kernel::rotation, kernel::triad}) std::printf(" %.2f", rate(k, bytes, t) / 1e9);
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}
