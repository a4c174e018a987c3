/*
 * Runs the 1-based sorts on small written-out examples, random keys with many ties, NaNs, counts
 * below one and a stack too small for the job. The helpers copy a std::vector into an array
 * indexed 1 to n, sort, copy the result back and free the array with the bounds it was made with.
 * An index result lists 1-based positions in sorted order, hence the - 1 wherever a test looks up
 * a key. The notice hook outlives a single test: the one that sets it clears it again, and the
 * last test counts on finding none set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "numerics/sort/quicksort.h"
#include "tests/support/test_seed.h"

namespace {

// The caller frees the result with dvector_free and the same bounds, 1 and v.size(). An empty v
// asks for the range 1 to 0 and writes nothing.
dvec to_dvec(const std::vector<double> &v)
{
    dvec d = dvector(1, static_cast<int>(v.size()));
    for (size_t i = 0; i < v.size(); i++) d[static_cast<int>(i) + 1] = v[i];
    return d;
}

ivec to_ivec(const std::vector<int> &v)
{
    ivec d = intvector(1, static_cast<int>(v.size()));
    for (size_t i = 0; i < v.size(); i++) d[static_cast<int>(i) + 1] = v[i];
    return d;
}

template <class T>
std::vector<T> from_vec(vec<T> v, int n)
{
    std::vector<T> out;
    for (int i = 1; i <= n; i++) out.push_back(v[i]);
    return out;
}

// For keys 0.3, 0.1, 0.3, 0.2 this gives 2, 4, 1, 3: the smallest key stands at position 2, the
// next at 4.
std::vector<int> index_of_doubles(const std::vector<double> &keys)
{
    int n = static_cast<int>(keys.size());
    dvec k = to_dvec(keys);
    ivec index = intvector(1, n);
    quicksort_index_doubles(k, index, n);
    std::vector<int> out = from_vec(index, n);
    intvector_free(index, 1, n);
    dvector_free(k, 1, n);
    return out;
}

std::vector<int> index_of_ints(const std::vector<int> &keys)
{
    int n = static_cast<int>(keys.size());
    ivec k = to_ivec(keys);
    ivec index = intvector(1, n);
    quicksort_index_ints(k, index, n);
    std::vector<int> out = from_vec(index, n);
    intvector_free(index, 1, n);
    intvector_free(k, 1, n);
    return out;
}

// The numbers 1 to n: the index of keys already in order, and what a valid index becomes once it
// is itself sorted.
std::vector<int> ascending(int n)
{
    std::vector<int> v(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) v[static_cast<size_t>(i)] = i + 1;
    return v;
}

} // namespace

// The arrangement of equal keys is part of the contract: the gene ranking
// keeps genes from the top of the index.
TEST(Quicksort, IndexOrderOfTheDocumentedExamples)
{
    struct example {
        const char *name;
        std::vector<double> keys;
        std::vector<int> index;
    };
    std::vector<int> desc10 = ascending(10);
    std::reverse(desc10.begin(), desc10.end());
    // The expected orders are written out because a stable sort would not give them: four keys
    // keep their ties in input order, but eight equal keys do not, and in the mixed ties the two
    // 0.2 come out as 5 before 2.
    const example examples[] = {
        {"insertion keeps equal keys in input order", {0.3, 0.1, 0.3, 0.2}, {2, 4, 1, 3}},
        {"eight equal keys", std::vector<double>(8, 1.0), {1, 6, 7, 4, 5, 2, 3, 8}},
        {"ten equal keys", std::vector<double>(10, 1.0), {1, 7, 9, 8, 5, 6, 2, 4, 3, 10}},
        {"mixed ties", {0.5, 0.2, 0.5, 0.9, 0.2, 0.7, 0.5, 0.1, 0.3, 0.5}, {8, 5, 2, 9, 7, 1, 3, 10, 6, 4}},
        {"ascending", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, ascending(10)},
        {"strictly descending", {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, desc10},
        {"one key", {4.0}, {1}},
    };
    for (const example &e : examples) {
        EXPECT_EQ(index_of_doubles(e.keys), e.index) << e.name << " (doubles)";
        std::vector<int> int_keys;
        // Tenfold whole numbers keep the order and the ties, 0.3 becoming 3, so the int sort must
        // give the same index. Rounding keeps a product just under a whole number from being cut
        // to the one below.
        for (double k : e.keys) int_keys.push_back(static_cast<int>(std::lround(k * 10)));
        EXPECT_EQ(index_of_ints(int_keys), e.index) << e.name << " (ints)";
    }
}

TEST(Quicksort, InPlaceSortsFollowTheSameScheme)
{
    seeded_rng seeded(7);
    std::mt19937_64 &rng = seeded.engine;
    for (int n : {0, 1, 4, 7, 8, 9, 50, 1000}) {
        std::vector<int> keys(static_cast<size_t>(n));
        // Thirteen values, -6 to 6, so long inputs are full of ties. The cast comes before the
        // subtraction because rng() is unsigned and 0 - 6 would wrap.
        for (int &k : keys) k = static_cast<int>(rng() % 13) - 6;
        std::vector<int> index = index_of_ints(keys);
        std::vector<double> dkeys(keys.begin(), keys.end());

        ivec ik = to_ivec(keys);
        quicksort_ints(ik, n);
        dvec dk = to_dvec(dkeys);
        quicksort_doubles(dk, n);
        std::vector<int> sorted = keys;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(from_vec(ik, n), sorted) << "quicksort_ints, n = " << n;
        for (int i = 1; i <= n; i++) {
            EXPECT_EQ(dk[i], sorted[static_cast<size_t>(i - 1)]) << "quicksort_doubles, n = " << n << ", position " << i;
            // Compares keys, not positions, so ties may stand in any order here; their exact order
            // is checked by the examples above.
            EXPECT_EQ(keys[static_cast<size_t>(index[static_cast<size_t>(i - 1)] - 1)], sorted[static_cast<size_t>(i - 1)])
                << "quicksort_index_ints, n = " << n;
        }
        intvector_free(ik, 1, n);
        dvector_free(dk, 1, n);
    }
    dvec small = to_dvec({0.3, 0.1, 0.3, 0.2});
    quicksort_doubles(small, 4);
    EXPECT_EQ(from_vec(small, 4), (std::vector<double>{0.1, 0.2, 0.3, 0.3}));
    dvector_free(small, 1, 4);
}

TEST(Quicksort, NonPositiveCountsWriteNothing)
{
    for (int n : {0, -3}) {
        ivec index = intvector(1, 2);
        // No index of two keys can hold 41 or 42, and the keys start in descending order, so a
        // sort that ran despite n would show.
        index[1] = 41;
        index[2] = 42;
        dvec keys = dvector(1, 2);
        keys[1] = 2.0;
        keys[2] = 1.0;
        quicksort_index_doubles(keys, index, n);
        quicksort_doubles(keys, n);
        EXPECT_EQ(index[1], 41) << "n = " << n;
        EXPECT_EQ(keys[1], 2.0) << "n = " << n;
        intvector_free(index, 1, 2);
        dvector_free(keys, 1, 2);
    }
}

TEST(Quicksort, NanKeysSortBelowEveryNumber)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    seeded_rng seeded(11);
    std::mt19937_64 &rng = seeded.engine;
    for (int n : {5, 9, 40, 500}) {
        std::vector<double> keys(static_cast<size_t>(n));
        for (double &k : keys) {
            if (rng() % 4 == 0) {
                k = nan;
            } else {
                k = static_cast<double>(rng() % 100) / 10.0;
            }
        }
        keys.back() = nan; // a NaN at the end of the range tests the upward scan's stop
        std::vector<int> index = index_of_doubles(keys);
        // A sorted copy equal to 1 to n shows that no position is lost or repeated.
        std::vector<int> seen = index;
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, ascending(n)) << "the index is a permutation, n = " << n;
        int leading = 0;
        while (leading < n && std::isnan(keys[static_cast<size_t>(index[static_cast<size_t>(leading)] - 1)])) leading++;
        for (int i = leading; i < n; i++)
            EXPECT_FALSE(std::isnan(keys[static_cast<size_t>(index[static_cast<size_t>(i)] - 1)])) << "NaNs all first, n = " << n;
        // Starts one past the first number, so neither side of a pair is a NaN, with which
        // EXPECT_LE would fail.
        for (int i = leading + 1; i < n; i++)
            EXPECT_LE(keys[static_cast<size_t>(index[static_cast<size_t>(i - 1)] - 1)],
                      keys[static_cast<size_t>(index[static_cast<size_t>(i)] - 1)])
                << "numbers ascend, n = " << n;
    }
}

// Overflowing the 50-entry stack needs about 302 million keys; the same
// path is reached here through a smaller stack.
namespace {
std::vector<std::string> notices_given;
void keep_notice(const char *notice) { notices_given.push_back(notice); }
} // namespace

// The sort's stack outgrown: it gives its notice to the hook the host set,
// exactly, and still sorts as with a stack large enough.
TEST(Quicksort, StackOverflowSaysSoAndStillSortsTheSameWay)
{
    seeded_rng seeded(3);
    std::mt19937_64 &rng = seeded.engine;
    const int n = 5000;
    std::vector<double> keys(n);
    for (double &k : keys) k = static_cast<double>(rng() % 700);
    // Sorted with the normal stack before the hook is set. 5000 keys of at most 700 values leave
    // many ties, whose arrangement is compared too.
    std::vector<int> expected = index_of_doubles(keys);

    dvec k = to_dvec(keys);
    ivec index = intvector(1, n);
    notices_given.clear();
    set_sort_notice_hook(keep_notice);
    quicksort_detail::quicksort_index_doubles_with_stack(k, index, n, 2);
    // Cleared before the ASSERT, which returns at once on failure and would otherwise leave the
    // hook set for later tests.
    set_sort_notice_hook(nullptr);
    ASSERT_FALSE(notices_given.empty()) << "the overflow is reported";
    for (const std::string &notice : notices_given) EXPECT_EQ(notice, "NSTACK too small in Quicksort\n");
    EXPECT_EQ(from_vec(index, n), expected) << "the arrangement does not depend on the stack size";
    intvector_free(index, 1, n);
    dvector_free(k, 1, n);
}

// With no hook set the numerical code writes to no console, and the sort
// is the same.
TEST(Quicksort, StackNoticeWithoutAHookGoesNowhereAndTheSortIsTheSame)
{
    seeded_rng seeded(4);
    const int n = 5000;
    std::vector<double> keys(n);
    for (double &k : keys) k = static_cast<double>(seeded.engine() % 700);
    const std::vector<int> expected = index_of_doubles(keys);

    dvec k = to_dvec(keys);
    ivec index = intvector(1, n);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    quicksort_detail::quicksort_index_doubles_with_stack(k, index, n, 2);
    // Both captures end before the checks, so that a failure message reaches the console and not
    // the captured text.
    const std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out + err, "") << "console output with no hook set";
    EXPECT_EQ(from_vec(index, n), expected) << "the arrangement does not depend on the stack size";
    intvector_free(index, 1, n);
    dvector_free(k, 1, n);
}
