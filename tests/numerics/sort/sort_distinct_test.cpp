// The split sort must set the index exactly as the quicksort does: for
// distinct keys (the only ascending order), and for keys with ties or NaNs,
// whose arrangement is the quicksort's own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "numerics/memory/arrays.h"
#include "numerics/parallel/thread_pool.h"
#include "numerics/sort/quicksort.h"
#include "numerics/sort/sort_distinct.h"

namespace {

// Sorts the same keys with the plain quicksort and with the pooled sort, then compares the two
// index arrays element by element. fill builds 1-based keys of the chosen kind from a fixed seed,
// so a given size and kind yields identical keys for every pool. Each pool serves all sizes and
// kinds before it is destroyed.
enum class keys_kind { distinct, ascending, descending, one_tie, many_ties, all_equal, one_nan };

void fill(dvec keys, int n, keys_kind kind)
{
    // The xorshift state must start nonzero, since zero would only ever produce zero.
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // Keeps the top 53 bits and divides by 2^53, so each value is exact and lies in [0, 1).
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    for (int i = 1; i <= n; i++) {
        switch (kind) {
        case keys_kind::ascending: keys[i] = i * 0.5; break;
        case keys_kind::descending: keys[i] = -i * 0.5; break;
        // At most 50 different values, 0 to 49, so 2047 keys must repeat heavily.
        case keys_kind::many_ties: keys[i] = std::floor(next() * 50.0); break;
        case keys_kind::all_equal: keys[i] = 1.0; break;
        default: keys[i] = next();
        }
    }
    // Far apart, so that the two fall in different runs.
    if (kind == keys_kind::one_tie) keys[n] = keys[2];
    // For n = 3 this is keys[1]; n must be at least 2 to stay inside the 1-based array.
    if (kind == keys_kind::one_nan) keys[n / 2] = std::numeric_limits<double>::quiet_NaN();
}

} // namespace

TEST(SortDistinct, SetsTheIndexAsTheQuicksortForEveryPoolAndKindOfKeys)
{
    const keys_kind kinds[] = {keys_kind::distinct, keys_kind::ascending, keys_kind::descending, keys_kind::one_tie,
                               keys_kind::many_ties, keys_kind::all_equal, keys_kind::one_nan};
    // Parallel to kinds: both are indexed by k, whose bound of 7 must follow any change to the
    // enum.
    const char *names[] = {"distinct", "ascending", "descending", "one tie", "many ties", "all equal", "one NaN"};
    for (int threads : {1, 2, 3, 15}) {
        thread_pool *pool = thread_pool_create(threads);
        for (int n : {3, 2047, 2048, 5003, 12625})
            for (int k = 0; k < 7; k++) {
                const std::string what = std::to_string(threads) + " threads, " + std::to_string(n) + " " + names[k] + " keys";
                dvec keys = dvector(1, n);
                fill(keys, n, kinds[k]);
                ivec expected = intvector(1, n), got = intvector(1, n);
                quicksort_index_doubles(keys, expected, n);
                sort_index_doubles_fast(keys, got, n, pool);
                // Counting mismatches gives one failure message per case instead of one per
                // element.
                int differing = 0;
                for (int i = 1; i <= n; i++) differing += got[i] != expected[i];
                EXPECT_EQ(differing, 0) << what;
                // Agreement alone would not show that the order is right, so here the keys must
                // also rise strictly when read through the index; ties or a NaN would fail this.
                if (kinds[k] == keys_kind::distinct) {
                    for (int i = 2; i <= n; i++) ASSERT_LT(keys[got[i - 1]], keys[got[i]]) << what;
                }
                intvector_free(got, 1, n);
                intvector_free(expected, 1, n);
                dvector_free(keys, 1, n);
            }
        thread_pool_destroy(pool);
    }
}
