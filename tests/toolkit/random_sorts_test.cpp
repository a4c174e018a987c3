// Tests of the random-pivot sorts. The generator is replayed here from its
// recurrence, independently of the program's, to predict pivots and to count
// draws by the state the program's generator is left in.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <functional>
#include <string>
#include <vector>

#include "numerics/memory/arrays.h"
#include "tests/support/exact_bits.h"
#include "tests/support/test_seed.h"
#include "toolkit/generator_state.h"
#include "toolkit/random_sorts.h"

namespace {

struct generator {
    int s1, s2, s3;
};

bool operator==(const generator &a, const generator &b) { return a.s1 == b.s1 && a.s2 == b.s2 && a.s3 == b.s3; }

std::ostream &operator<<(std::ostream &os, const generator &g) { return os << "(" << g.s1 << ", " << g.s2 << ", " << g.s3 << ")"; }

double replay_draw(generator &g)
{
    g.s1 = 171 * g.s1 % 30269;
    g.s2 = 172 * g.s2 % 30309;
    g.s3 = 170 * g.s3 % 30323;
    double x = g.s1 / 30269.0 + g.s2 / 30309.0 + g.s3 / 30323.0;
    return x - std::trunc(x);
}

generator after_draws(generator g, int draws)
{
    for (int i = 0; i < draws; i++) replay_draw(g);
    return g;
}

void set_state(generator g)
{
    seed1 = g.s1;
    seed2 = g.s2;
    seed3 = g.s3;
}

generator state() { return {seed1, seed2, seed3}; }

const generator main_seeds{1, 3, 7};

generator random_state(std::mt19937_64 &gen)
{
    return {std::uniform_int_distribution<int>(1, 30268)(gen), std::uniform_int_distribution<int>(1, 30308)(gen),
            std::uniform_int_distribution<int>(1, 30322)(gen)};
}

// A generator state whose next draw puts the pivot of a range of n at the
// 1-based position p.
generator state_for_pivot(int n, int p)
{
    for (int s1 = 1; s1 < 30269; s1++) {
        generator g{s1, 3, 7};
        generator probe = g;
        if (static_cast<int>(replay_draw(probe) * n) + 1 == p) return g;
    }
    ADD_FAILURE() << "no state found for pivot " << p << " of " << n;
    return main_seeds;
}


// The four sorts behind one calling shape: keys in positions 0..n-1 of a
// std::vector, companions alongside (ignored by the plain sorts).
enum class routine { doubles, ints, paired_ascending, paired_descending };

const char *name_of(routine r)
{
    switch (r) {
    case routine::doubles: return "random_quicksort_doubles";
    case routine::ints: return "random_quicksort_ints";
    case routine::paired_ascending: return "random_quicksort_paired_ascending";
    case routine::paired_descending: return "random_quicksort_paired_descending";
    }
    return "";
}

const routine all_routines[] = {routine::doubles, routine::ints, routine::paired_ascending, routine::paired_descending};

bool is_paired(routine r) { return r == routine::paired_ascending || r == routine::paired_descending; }

// Runs the routine on exactly-sized arrays (so a stray subscript aborts in the
// bounds-checked build). Int keys are the double keys converted.
void run_sort(routine r, std::vector<double> &keys, std::vector<int> &companions)
{
    int n = static_cast<int>(keys.size());
    if (r == routine::ints) {
        ivec a = intvector(0, n - 1);
        for (int i = 0; i < n; i++) a[i] = static_cast<int>(keys[i]);
        random_quicksort_ints(a, n);
        for (int i = 0; i < n; i++) keys[i] = a[i];
        intvector_free(a, 0, n - 1);
    } else if (r == routine::doubles) {
        dvec a = dvector(0, n - 1);
        for (int i = 0; i < n; i++) a[i] = keys[i];
        random_quicksort_doubles(a, n);
        for (int i = 0; i < n; i++) keys[i] = a[i];
        dvector_free(a, 0, n - 1);
    } else {
        dvec a = dvector(1, n);
        ivec idx = intvector(1, n);
        for (int i = 1; i <= n; i++) {
            a[i] = keys[i - 1];
            idx[i] = companions[i - 1];
        }
        if (r == routine::paired_ascending)
            random_quicksort_paired_ascending(a, idx, n);
        else
            random_quicksort_paired_descending(a, idx, n);
        for (int i = 1; i <= n; i++) {
            keys[i - 1] = a[i];
            companions[i - 1] = idx[i];
        }
        intvector_free(idx, 1, n);
        dvector_free(a, 1, n);
    }
}

// The sort as a plain recursion, written from its description: one draw per
// range of three or more, pivot index trunc(U n), keys that belong in front
// of the pivot to the front in scan order, all others to the back in reverse
// scan order, then the front range, then the back range.
void reference_sort(routine r, std::vector<double> &keys, std::vector<int> &comp, int first, int n, generator &g)
{
    auto in_front = [r](double key, double pivot) { return r == routine::paired_descending ? key > pivot : key < pivot; };
    if (n <= 1) return;
    if (n == 2) {
        if (in_front(keys[first + 1], keys[first])) {
            std::swap(keys[first], keys[first + 1]);
            std::swap(comp[first], comp[first + 1]);
        }
        return;
    }
    int p = static_cast<int>(replay_draw(g) * n);
    std::vector<double> key_copy(keys.begin() + first, keys.begin() + first + n);
    std::vector<int> comp_copy(comp.begin() + first, comp.begin() + first + n);
    int front = first, back = first + n - 1;
    for (int i = 0; i < n; i++) {
        if (i == p) continue;
        int to = in_front(key_copy[i], key_copy[p]) ? front++ : back--;
        keys[to] = key_copy[i];
        comp[to] = comp_copy[i];
    }
    keys[front] = key_copy[p];
    comp[front] = comp_copy[p];
    int low = front - first;
    reference_sort(r, keys, comp, first, low, g);
    reference_sort(r, keys, comp, front + 1, n - 1 - low, g);
}

std::vector<int> one_to(int n)
{
    std::vector<int> v(n);
    for (int i = 0; i < n; i++) v[i] = i + 1;
    return v;
}

TEST(RandomSorts, SizesBelowThreeMakeNoDrawAndSwapOnlyOutOfOrderPairs)
{
    struct small_case {
        const char *name;
        std::vector<double> keys;
        std::vector<double> ascending;  // expected for the ascending routines
        std::vector<double> descending; // expected for the descending one
    };
    const small_case cases[] = {
        {"n = 0", {}, {}, {}},
        {"n = 1", {4}, {4}, {4}},
        {"n = 2 in ascending order", {1, 2}, {1, 2}, {2, 1}},
        {"n = 2 in descending order", {2, 1}, {1, 2}, {2, 1}},
        {"n = 2 equal", {5, 5}, {5, 5}, {5, 5}},
    };
    for (routine r : all_routines) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(name_of(r)) + ", " + c.name);
            std::vector<double> keys = c.keys;
            std::vector<int> comp = one_to(static_cast<int>(keys.size()));
            set_state(main_seeds);
            run_sort(r, keys, comp);
            const auto &expected = r == routine::paired_descending ? c.descending : c.ascending;
            EXPECT_EQ(keys, expected) << "keys";
            if (is_paired(r)) {
                for (size_t i = 0; i < keys.size(); i++) EXPECT_EQ(keys[i], c.keys[comp[i] - 1]) << "companion " << i << " stays with its key";
                if (c.keys.size() == 2 && c.keys[0] == c.keys[1]) {
                    EXPECT_EQ(comp, one_to(2)) << "equal keys keep their companions";
                }
            }
            EXPECT_EQ(state(), main_seeds) << "no draw";
        }
    }
}

TEST(RandomSorts, PairedDescendingOfOneThreeTwoWhateverThePivot)
{
    for (int p = 1; p <= 3; p++) {
        SCOPED_TRACE("pivot position " + std::to_string(p));
        generator start = state_for_pivot(3, p);
        std::vector<double> keys{1, 3, 2};
        std::vector<int> comp{10, 30, 20};
        set_state(start);
        run_sort(routine::paired_descending, keys, comp);
        EXPECT_EQ(keys, (std::vector<double>{3, 2, 1})) << "keys";
        EXPECT_EQ(comp, (std::vector<int>{30, 20, 10})) << "companions";
        EXPECT_EQ(state(), after_draws(start, 1)) << "exactly one draw";
    }
}

TEST(RandomSorts, ThreeEqualKeysPutThePivotFirstAndTheRestReversed)
{
    const std::vector<int> expected[] = {{10, 30, 20}, {20, 30, 10}, {30, 20, 10}};
    for (routine r : {routine::paired_ascending, routine::paired_descending}) {
        for (int p = 1; p <= 3; p++) {
            SCOPED_TRACE(std::string(name_of(r)) + ", pivot position " + std::to_string(p));
            generator start = state_for_pivot(3, p);
            std::vector<double> keys{7, 7, 7};
            std::vector<int> comp{10, 20, 30};
            set_state(start);
            run_sort(r, keys, comp);
            EXPECT_EQ(keys, (std::vector<double>{7, 7, 7})) << "keys unchanged";
            EXPECT_EQ(comp, expected[p - 1]) << "companion order";
            EXPECT_EQ(state(), after_draws(start, 1)) << "exactly one draw";
        }
    }
}

TEST(RandomSorts, EqualDoubleKeysAreArrangedLikeCompanions)
{
    // -0.0 and +0.0 compare equal, so the arrangement of equal keys shows in
    // their signs: the pivot goes first, the other two follow reversed.
    const double z = 0.0, m = -0.0;
    for (int p = 1; p <= 3; p++) {
        SCOPED_TRACE("pivot index " + std::to_string(p - 1));
        generator start = state_for_pivot(3, p);
        std::vector<double> keys{m, z, z};
        std::vector<int> unused(3);
        set_state(start);
        run_sort(routine::doubles, keys, unused);
        std::vector<bool> negative;
        for (double k : keys) negative.push_back(std::signbit(k));
        const std::vector<bool> expected[] = {{true, false, false}, {false, false, true}, {false, false, true}};
        EXPECT_EQ(negative, expected[p - 1]) << "sign pattern";
    }
}

TEST(RandomSorts, OneDrawPerRangeOfThreeOrMore)
{
    // Three distinct keys: one range of three, then ranges below three.
    // n equal keys: a chain of ranges n, n-1, ..., 3, then one of two.
    struct draw_case {
        const char *name;
        std::vector<double> keys;
        int draws;
    };
    const draw_case cases[] = {
        {"three distinct keys", {2, 3, 1}, 1},
        {"four equal keys", {1, 1, 1, 1}, 2},
        {"fifty equal keys", std::vector<double>(50, 3.0), 48},
    };
    for (routine r : all_routines) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(name_of(r)) + ", " + c.name);
            std::vector<double> keys = c.keys;
            std::vector<int> comp = one_to(static_cast<int>(keys.size()));
            set_state(main_seeds);
            run_sort(r, keys, comp);
            EXPECT_EQ(state(), after_draws(main_seeds, c.draws)) << "draws";
        }
    }
}

TEST(RandomSorts, RandomKeysComeOutSorted)
{
    seeded_rng seeded;
    std::mt19937_64 &gen = seeded.engine;
    struct key_kind {
        const char *name;
        double low, high;
        bool whole;
    };
    const key_kind kinds[] = {
        {"wide integers", -1e9, 1e9, true},
        {"few distinct integers", 0, 5, true},
        {"reals", -1.0, 1.0, false},
    };
    for (routine r : all_routines) {
        for (const auto &kind : kinds) {
            if (r == routine::ints && !kind.whole) continue;
            for (int n : {3, 10, 257, 5000}) {
                SCOPED_TRACE(std::string(name_of(r)) + ", " + kind.name + ", n = " + std::to_string(n));
                std::vector<double> keys(n);
                std::uniform_real_distribution<double> u(kind.low, kind.high);
                for (double &k : keys) k = kind.whole ? std::floor(u(gen)) : u(gen);
                std::vector<double> original = keys;
                std::vector<int> comp = one_to(n);
                set_state(random_state(gen));
                run_sort(r, keys, comp);

                std::vector<double> expected = original;
                if (r == routine::paired_descending)
                    std::sort(expected.begin(), expected.end(), [](double a, double b) { return a > b; });
                else
                    std::sort(expected.begin(), expected.end());
                EXPECT_EQ(keys, expected) << "sorted keys";
                if (is_paired(r)) {
                    std::vector<int> seen = comp;
                    std::sort(seen.begin(), seen.end());
                    EXPECT_EQ(seen, one_to(n)) << "companions are a permutation";
                    int strays = 0;
                    for (int i = 0; i < n; i++) strays += keys[i] != original[comp[i] - 1];
                    EXPECT_EQ(strays, 0) << "companions that left their key";
                }
            }
        }
    }
}

TEST(RandomSorts, MatchTheRecursiveDescriptionDrawForDraw)
{
    seeded_rng seeded(1);
    std::mt19937_64 &gen = seeded.engine;
    struct key_kind {
        const char *name;
        int distinct; // keys drawn from this many values
    };
    const key_kind kinds[] = {{"all distinct", 0}, {"ten values", 10}, {"two values", 2}};
    for (routine r : all_routines) {
        for (const auto &kind : kinds) {
            for (int n : {3, 7, 60, 600}) {
                SCOPED_TRACE(std::string(name_of(r)) + ", " + kind.name + ", n = " + std::to_string(n));
                std::vector<double> keys(n);
                for (int i = 0; i < n; i++) {
                    if (kind.distinct == 0)
                        keys[i] = static_cast<double>(std::uniform_int_distribution<int>(-1000000, 1000000)(gen));
                    else
                        keys[i] = static_cast<double>(std::uniform_int_distribution<int>(1, kind.distinct)(gen));
                    // Equal double keys of either sign make the arrangement visible.
                    if (r == routine::doubles && kind.distinct != 0) keys[i] = (keys[i] - 1.0) * (gen() % 2 ? 1.0 : -1.0);
                }
                std::vector<int> comp = one_to(n);
                generator start = random_state(gen);

                std::vector<double> want_keys = keys;
                std::vector<int> want_comp = comp;
                generator want_state = start;
                reference_sort(r, want_keys, want_comp, 0, n, want_state);

                set_state(start);
                run_sort(r, keys, comp);
                int differing = 0;
                for (int i = 0; i < n; i++) differing += !same_bits(keys[i], want_keys[i]);
                EXPECT_EQ(differing, 0) << "keys differing bitwise from the reference";
                if (is_paired(r)) {
                    EXPECT_EQ(comp, want_comp) << "companion arrangement";
                }
                EXPECT_EQ(state(), want_state) << "generator state afterwards";
            }
        }
    }
}

// Runs `body` on a thread with a 256 KiB stack: a sort that recursed once
// per range would need far more for thousands of nested ranges.
void run_on_small_stack(const std::function<void()> &body)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    auto trampoline = [](void *arg) -> void * {
        (*static_cast<const std::function<void()> *>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()> *>(&body)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// n equal keys make a chain of n - 2 nested ranges with a draw each; checks
// the keys, the draw count and, for a paired sort, the first two pivots.
void check_equal_keys(routine r, int n)
{
    SCOPED_TRACE(std::string(name_of(r)) + ", n = " + std::to_string(n));
    std::vector<double> keys(n, 2.0);
    std::vector<int> comp = one_to(n);
    const generator start = main_seeds;
    set_state(start);
    auto t0 = std::chrono::steady_clock::now();
    run_on_small_stack([&] { run_sort(r, keys, comp); });
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    std::cout << name_of(r) << " on " << n << " equal keys: " << ms << " ms\n";
    EXPECT_EQ(std::count(keys.begin(), keys.end(), 2.0), n) << "keys unchanged";
    EXPECT_EQ(state(), after_draws(start, n - 2)) << "one draw per range of three or more";
    if (is_paired(r)) {
        std::vector<int> seen = comp;
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, one_to(n)) << "companions are a permutation";
        // The first range's pivot comes first; the second range is the rest
        // in reverse scan order, and its pivot comes second.
        generator g = start;
        int p = static_cast<int>(replay_draw(g) * n) + 1;
        int q = static_cast<int>(replay_draw(g) * (n - 1)) + 1;
        int t = n - q; // the second pivot's place in the scan order of the rest
        EXPECT_EQ(comp[0], p) << "first pivot's companion";
        EXPECT_EQ(comp[1], t < p ? t : t + 1) << "second pivot's companion";
    }
}

// The work on equal keys is quadratic by design (every range is copied
// whole), so this size keeps the sanitizer build at about two seconds while
// the ranges still nest ten thousand deep.
TEST(RandomSorts, LongRunOfEqualKeysNeedsOnlyABoundedStack)
{
    for (routine r : {routine::paired_ascending, routine::doubles}) check_equal_keys(r, 10000);
}

TEST(RandomSortsDeathTest, TheSmallStackWouldStopADeepRecursion)
{
    // The recursive reference on the same input overflows the small stack,
    // so the test above does show that the sorts do not recurse per range.
    EXPECT_DEATH(run_on_small_stack([] {
                     std::vector<double> keys(10000, 2.0);
                     std::vector<int> comp = one_to(10000);
                     generator g = main_seeds;
                     reference_sort(routine::paired_ascending, keys, comp, 0, 10000, g);
                 }),
                 "");
}

// About 5e9 element moves: seconds in the optimised build, minutes under
// the sanitizers, so the checked build leaves it to the test above.
TEST(RandomSorts, HundredThousandEqualKeys)
{
#ifdef GENESEL_BOUNDS_CHECK
    GTEST_SKIP() << "too slow in the checked build; runs in the release build";
#else
    for (routine r : all_routines) check_equal_keys(r, 100000);
#endif
}

} // namespace
