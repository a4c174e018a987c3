// Memory bandwidth as a triad loop sees it, a[i] = b[i] + s * c[i], on one
// thread and on THREADS threads each with arrays of its own, and the time
// floor that bandwidth sets for a selection run on a GENES x SAMPLES
// table: every elimination pass decomposes the remaining genes x samples
// matrix, and every Householder column sweeps the trailing matrix twice
// (its dot products, then its update), each sweep reading every element
// once and the update writing it back.
//
//   triad GENES SAMPLES THREADS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// Seconds for `repeats` triads over arrays of `count` doubles, on each of
// `threads` threads at once; the slowest thread counts.
double triad_seconds(size_t count, int threads, int repeats)
{
    std::vector<double> seconds(static_cast<size_t>(threads));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; t++)
        pool.emplace_back([&, t] {
            std::vector<double> a(count, 0.0), b(count, 1.0), c(count, 2.0);
            double s = 0.5;
            auto start = std::chrono::steady_clock::now();
            for (int r = 0; r < repeats; r++) {
                for (size_t i = 0; i < count; i++) a[i] = b[i] + s * c[i];
                s = a[r % count] * 1e-9 + 0.5;
            }
            seconds[static_cast<size_t>(t)] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
    for (std::thread &t : pool) t.join();
    double worst = 0.0;
    for (double v : seconds) worst = v > worst ? v : worst;
    return worst;
}

// Bytes moved by the two sweeps per column over one run's decompositions:
// the dot-product sweep reads the trailing matrix, the update reads and
// writes it.
double run_bytes(long long genes, long long samples)
{
    double bytes = 0.0;
    for (long long g = genes; g > 1; g = g * 9 / 10) {
        long long m = g > samples ? g : samples, n = g > samples ? samples : g;
        for (long long i = 0; i < n; i++) bytes += 3.0 * 8.0 * static_cast<double>(m - i) * static_cast<double>(n - i);
    }
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: triad GENES SAMPLES THREADS\n");
        return 1;
    }
    long long genes = std::atoll(argv[1]), samples = std::atoll(argv[2]);
    int threads = std::atoi(argv[3]);
    if (threads < 1) threads = 1;
    // Each thread's share of the table, as the decomposition splits it.
    size_t share = static_cast<size_t>(genes * samples / threads);
    if (share < 1024) share = 1024;
    const int repeats = 40;
    double bytes_per_triad = 3.0 * 8.0 * static_cast<double>(share);
    double one = bytes_per_triad * repeats / triad_seconds(share, 1, repeats);
    double all = bytes_per_triad * repeats * threads / triad_seconds(share, threads, repeats);
    double bytes = run_bytes(genes, samples);
    std::printf("%lld %lld %d %.2f %.2f %.4f %.4f\n", genes, samples, threads, one / 1e9, all / 1e9, bytes / one, bytes / all);
    return 0;
}
