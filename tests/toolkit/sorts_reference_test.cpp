// The random-pivot sorts against the reference arrangements of an
// independent transcription: keys to the bit (equal keys of either sign
// show where each one went), companions, draws and the state afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/toolkit_vectors.h"
#include "tests/toolkit/generator_fixture.h"
#include "toolkit/random_sorts.h"

namespace {

using nlohmann::json;

// Finds a case by its name in the reference data. An unknown name throws, so a misspelt or absent
// case fails the test instead of passing unchecked.
const json &sort_case(const std::string &name)
{
    for (const json &c : toolkit_vectors().at("random_pivot_sorts"))
        if (c.at("name") == name) return c;
    throw std::runtime_error("no reference case " + name);
}

// Call this straight after the sort, with the generator set to main_seeds just before it: the
// draws are counted from those seeds, so any other draw in between would be counted too.
void expect_generator_after(const json &c)
{
    const json &s = c.at("state_after");
    EXPECT_EQ(generator_now(), (generator_state{s.at(0).get<int>(), s.at(1).get<int>(), s.at(2).get<int>()})) << "state afterwards";
    EXPECT_EQ(draws_since(main_seeds), c.at("draws").get<long long>()) << "draws";
}

// Keys are compared by bits because == treats 0.0 and -0.0 as equal. The size check must come
// first: on a mismatch it leaves this helper before the loop can index past the shorter vector,
// though the calling test carries on.
void expect_same_keys(const std::vector<double> &got, const std::vector<double> &want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_TRUE(same_bits(got[i], want[i])) << "key " << i << ": " << exact_text(got[i]) << ", reference " << exact_text(want[i]);
}

} // namespace

TEST(SortsReference, DoublesFromIndexZero)
{
    const json &c = sort_case("random_quicksort_doubles_12");
    std::vector<double> keys = hex_doubles(c.at("input"));
    const int n = static_cast<int>(keys.size());
    // This sort takes its array from index 0, whereas the paired sorts below take theirs from
    // index 1.
    dvec a = dvector(0, n - 1);
    for (int i = 0; i < n; i++) a[i] = keys[i];
    // The pivots are random, so both the arrangement of equal keys and the number of draws depend
    // on the generator's state when the sort begins.
    set_generator(main_seeds);
    random_quicksort_doubles(a, n);
    std::vector<double> got;
    for (int i = 0; i < n; i++) got.push_back(a[i]);
    expect_same_keys(got, hex_doubles(c.at("output")));
    expect_generator_after(c);
    dvector_free(a, 0, n - 1);
}

TEST(SortsReference, IntsFromIndexZero)
{
    const json &c = sort_case("random_quicksort_ints_12");
    std::vector<int> keys = c.at("input").get<std::vector<int>>();
    const int n = static_cast<int>(keys.size());
    ivec a = intvector(0, n - 1);
    for (int i = 0; i < n; i++) a[i] = keys[i];
    set_generator(main_seeds);
    random_quicksort_ints(a, n);
    std::vector<int> got;
    for (int i = 0; i < n; i++) got.push_back(a[i]);
    // Equal ints cannot be told apart, so plain equality is enough here; the draws and final state
    // checked next say more about the path the sort took.
    EXPECT_EQ(got, c.at("output").get<std::vector<int>>());
    expect_generator_after(c);
    intvector_free(a, 0, n - 1);
}

TEST(SortsReference, PairedSortsMoveCompanionsWithTheirKeys)
{
    struct paired_case {
        const char *name;
        void (*sort)(dvec, ivec, int);
    };
    const paired_case cases[] = {
        {"random_quicksort_paired_ascending_10", random_quicksort_paired_ascending},
        {"random_quicksort_paired_descending_10", random_quicksort_paired_descending},
    };
    for (const paired_case &p : cases) {
        // Both cases share the same checks, so the trace adds the sort's name to any failure,
        // including those raised inside the helpers.
        SCOPED_TRACE(p.name);
        const json &c = sort_case(p.name);
        std::vector<double> keys = hex_doubles(c.at("input_keys"));
        std::vector<int> companions = c.at("input_companions").get<std::vector<int>>();
        const int n = static_cast<int>(keys.size());
        dvec a = dvector(1, n);
        ivec idx = intvector(1, n);
        for (int i = 1; i <= n; i++) {
            a[i] = keys[i - 1];
            idx[i] = companions[i - 1];
        }
        // Seeding again for each case keeps the second sort from starting where the first left the
        // generator, which would change its pivots and its draw count.
        set_generator(main_seeds);
        p.sort(a, idx, n);
        std::vector<double> got_keys;
        std::vector<int> got_companions;
        for (int i = 1; i <= n; i++) {
            got_keys.push_back(a[i]);
            got_companions.push_back(idx[i]);
        }
        expect_same_keys(got_keys, hex_doubles(c.at("output_keys")));
        // Companions also show where keys with identical bits went, which the key comparison
        // cannot.
        EXPECT_EQ(got_companions, c.at("output_companions").get<std::vector<int>>()) << "companions";
        expect_generator_after(c);
        intvector_free(idx, 1, n);
        dvector_free(a, 1, n);
    }
}
