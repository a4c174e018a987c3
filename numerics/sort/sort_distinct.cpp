/*
 * Sorts pairs of key and original position: each run is filled and sorted on the pool, then
 * neighbouring runs are merged between two buffers that swap roles after every round. The index is
 * written only at the end, once a scan has shown that no two keys are equal. A short array, a
 * single worker, a NaN or a tie goes to the plain quicksort, which starts again from the untouched
 * keys.
 */
#include "numerics/sort/sort_distinct.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "numerics/parallel/thread_pool.h"
#include "numerics/sort/quicksort.h"

namespace {

struct keyed {
    double key;
    int index;
};

// Positions are not compared, so ties stay undecided here and are caught by the final scan.
bool key_below(const keyed &a, const keyed &b) { return a.key < b.key; }

// Below this many keys the quicksort alone is as fast as the hand-offs.
const int SMALLEST_SPLIT = 2048;

} // namespace

void sort_index_doubles_fast(dvec keys, ivec index, int n, thread_pool *pool)
{
    const int runs = thread_pool_size(pool);
    if (runs < 2 || n < SMALLEST_SPLIT) {
        quicksort_index_doubles(keys, index, n);
        return;
    }
    std::vector<keyed> from(static_cast<size_t>(n)), to(static_cast<size_t>(n));
    // The product is taken in 64 bits because n * r can exceed an int. For n = 2050 and 4 runs the
    // bounds are 0, 512, 1025, 1537 and 2050.
    auto run_start = [&](int r) { return static_cast<int>(static_cast<long long>(n) * r / runs); };
    // A NaN would leave the comparison without a strict order: such a run
    // is left unsorted and the whole array goes to the quicksort.
    std::atomic<bool> has_nan{false};
    parallel_for_each(pool, runs, [&](int, int begin, int end) {
        for (int r = begin; r < end; r++) {
            keyed *run = from.data() + run_start(r), *stop = from.data() + run_start(r + 1);
            for (keyed *k = run; k < stop; k++) {
                int i = static_cast<int>(k - from.data()) + 1;
                *k = keyed{keys[i], i};
                if (std::isnan(k->key)) has_nan.store(true, std::memory_order_relaxed);
            }
            // The flag may come from another run; skipping the sort then costs nothing, as the
            // quicksort redoes everything.
            if (!has_nan.load(std::memory_order_relaxed)) std::sort(run, stop, key_below);
        }
    });
    if (has_nan.load()) {
        quicksort_index_doubles(keys, index, n);
        return;
    }
    // Neighbouring runs merged pairwise, round by round.
    std::vector<int> bounds(static_cast<size_t>(runs) + 1);
    for (int r = 0; r <= runs; r++) bounds[static_cast<size_t>(r)] = run_start(r);
    // Five runs become three, then two, then one.
    while (bounds.size() > 2) {
        // An odd run out is merged with nothing: copied.
        const int last = static_cast<int>(bounds.size()) - 1, merges = (last + 1) / 2;
        parallel_for_each(pool, merges, [&](int, int begin, int end) {
            for (int p = begin; p < end; p++) {
                const keyed *a = from.data() + bounds[static_cast<size_t>(2 * p)];
                const keyed *b = from.data() + bounds[static_cast<size_t>(2 * p + 1)];
                const keyed *c = from.data() + bounds[static_cast<size_t>(std::min(2 * p + 2, last))];
                // Output starts at the same offset as the first input, so concurrent merges write
                // disjoint ranges.
                std::merge(a, b, b, c, to.data() + (a - from.data()), key_below);
            }
        });
        std::vector<int> merged;
        for (size_t r = 0; r < bounds.size(); r += 2) merged.push_back(bounds[r]);
        if (merged.back() != n) merged.push_back(n);
        bounds.swap(merged);
        from.swap(to);
    }
    // Sorted order puts equal keys side by side; 0.0 and -0.0 count as equal too.
    for (int k = 1; k < n; k++)
        if (from[static_cast<size_t>(k - 1)].key == from[static_cast<size_t>(k)].key) {
            quicksort_index_doubles(keys, index, n);
            return;
        }
    for (int k = 0; k < n; k++) index[k + 1] = from[static_cast<size_t>(k)].index;
}
