// The generator and the deviates against the reference values of an
// independent transcription: every value to the bit, the messages printed,
// the number of draws and the state left behind. Each case starts from the
// state main seeds, (1, 3, 7).
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/toolkit_vectors.h"
#include "tests/toolkit/generator_fixture.h"
#include "toolkit/random.h"

namespace {

using nlohmann::json;

// The calls run in order on one shared generator, so each value depends on the draws made before
// it. A count of 0 gives an empty vector.
std::vector<double> repeat(int count, const std::function<double()> &call)
{
    std::vector<double> out;
    for (int i = 0; i < count; i++) out.push_back(call());
    return out;
}

// The toolkit arrays are allocated with inclusive bounds 1..k, so alpha[0] goes into a[1] and
// out[1] comes back as values[0]. Each array is freed with the same bounds it was allocated with.
std::vector<double> dirichlet(const std::vector<int> &alpha)
{
    const int k = static_cast<int>(alpha.size());
    ivec a = intvector(1, k);
    dvec out = dvector(1, k);
    for (int i = 1; i <= k; i++) a[i] = alpha[i - 1];
    dirichlet_random(out, a, k);
    std::vector<double> values;
    for (int i = 1; i <= k; i++) values.push_back(out[i]);
    dvector_free(out, 1, k);
    intvector_free(a, 1, k);
    return values;
}

// The counts are widened to double, which holds an int exactly, so they can go through the same
// comparison as the deviates.
std::vector<double> multinomial(int trials, const std::vector<double> &p)
{
    const int k = static_cast<int>(p.size());
    dvec prob = dvector(1, k);
    ivec count = intvector(1, k);
    for (int j = 1; j <= k; j++) prob[j] = p[j - 1];
    multinomial_counts(trials, prob, count, k);
    std::vector<double> values;
    for (int j = 1; j <= k; j++) values.push_back(count[j]);
    intvector_free(count, 1, k);
    dvector_free(prob, 1, k);
    return values;
}

std::vector<double> permutation(int n)
{
    ivec perm = intvector(1, n);
    random_permutation(n, perm);
    std::vector<double> values;
    for (int i = 1; i <= n; i++) values.push_back(perm[i]);
    intvector_free(perm, 1, n);
    return values;
}

// The calls behind each named case of the reference file.
struct sequence_case {
    // Must equal the "name" of an entry in the reference data, because reference_case looks the
    // entry up by it.
    const char *name;
    // Held as a callable so that nothing is drawn or printed while the table is built; the test
    // first sets the generator and starts the capture.
    std::function<std::vector<double>()> run;
};

const std::vector<sequence_case> &sequence_cases()
{
    static const std::vector<sequence_case> cases = {
        {"uniform_20", [] { return repeat(20, [] { return uniform_random(); }); }},
        {"normal_0_1_x10", [] { return repeat(10, [] { return normal_random(0.0, 1.0); }); }},
        {"normal_5_2_x10", [] { return repeat(10, [] { return normal_random(5.0, 2.0); }); }},
        {"chisq_3_x5", [] { return repeat(5, [] { return chisq_random(3); }); }},
        {"gamma_2_rate1.5_x5", [] { return repeat(5, [] { return gamma_random(2, 1.5); }); }},
        {"gamma_7_rate2_x5", [] { return repeat(5, [] { return gamma_random(7, 2.0); }); }},
        {"gamma_6_rate1_x3", [] { return repeat(3, [] { return gamma_random(6, 1.0); }); }},
        {"gamma_1_rate2_x3", [] { return repeat(3, [] { return gamma_random(1, 2.0); }); }},
        {"gamma_0_rate1", [] { return repeat(1, [] { return gamma_random(0, 1.0); }); }},
        {"poisson_3.5_cap100_x10", [] { return repeat(10, [] { return static_cast<double>(poisson_random(3.5, 100)); }); }},
        {"poisson_1000_cap5", [] { return repeat(1, [] { return static_cast<double>(poisson_random(1000.0, 5)); }); }},
        {"dirichlet_1_2_3", [] { return dirichlet({1, 2, 3}); }},
        {"multinomial_50_p0.2_0.3_0.5", [] { return multinomial(50, {0.2, 0.3, 0.5}); }},
        {"multinomial_100_p0.25_0.25", [] { return multinomial(100, {0.25, 0.25}); }},
        {"permutation_10", [] { return permutation(10); }},
    };
    return cases;
}

// Doubles as hex floats, counts and permutations as plain integers.
std::vector<double> expected_values(const json &values)
{
    if (values.is_object()) return hex_doubles(values);
    std::vector<double> out;
    for (const json &v : values) out.push_back(v.get<double>());
    return out;
}

generator_state state_of(const json &triple) { return {triple.at(0).get<int>(), triple.at(1).get<int>(), triple.at(2).get<int>()}; }

// Hands out a reference into the loaded data, not a copy, so that data has to outlive the caller's
// use of it.
const json &reference_case(const std::string &name)
{
    for (const json &c : toolkit_vectors().at("random_sequences"))
        if (c.at("name") == name) return c;
    // Throwing on an unknown name makes the test fail instead of letting a misspelt case pass with
    // nothing compared.
    throw std::runtime_error("no reference case " + name);
}

void expect_same_values(const std::vector<double> &expected, const std::vector<double> &got)
{
    // A failed ASSERT returns from this helper only: the loop below never indexes past the shorter
    // vector, while the caller still goes on to check output, state and draws.
    ASSERT_EQ(got.size(), expected.size());
    // Comparing bits also separates -0.0 from 0.0, which == would accept as equal; gamma_random
    // with shape 0 returns the negative zero.
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_TRUE(same_bits(got[i], expected[i]))
            << "value " << i + 1 << ": " << exact_text(got[i]) << ", reference " << exact_text(expected[i]);
}

} // namespace

TEST(RandomReference, EverySequenceMatchesValueStateDrawsAndMessages)
{
    for (const sequence_case &c : sequence_cases()) {
        SCOPED_TRACE(c.name);
        const json &ref = reference_case(c.name);
        // Reseeding for each case keeps the cases independent, so adding or reordering entries
        // does not change what the others draw.
        set_generator(main_seeds);
        // The capture encloses the run alone, and is closed before the first expectation so that
        // failure messages are not swallowed by it.
        testing::internal::CaptureStdout();
        std::vector<double> got = c.run();
        std::string printed = testing::internal::GetCapturedStdout();
        expect_same_values(expected_values(ref.at("values")), got);
        // A reference entry without "stdout" stands for silence: the default is an empty string,
        // so an unexpected message fails the case.
        EXPECT_EQ(printed, ref.value("stdout", std::string())) << "printed";
        EXPECT_EQ(generator_now(), state_of(ref.at("state_after"))) << "state afterwards";
        EXPECT_EQ(draws_since(main_seeds), ref.at("draws").get<long long>()) << "draws";
        if (ref.contains("sum")) {
            // Floating-point addition depends on its order, so a match to the bit needs the values
            // added first to last, starting from zero.
            double sum = 0.0;
            for (double v : got) sum += v;
            EXPECT_TRUE(same_bits(sum, hex_double(ref.at("sum")))) << "sum " << exact_text(sum);
        }
        if (ref.contains("total")) {
            // Counts are whole numbers that a double adds exactly, so plain equality is enough
            // here, unlike for the sum above.
            double total = 0.0;
            for (double v : got) total += v;
            EXPECT_EQ(total, ref.at("total").get<double>()) << "counted draws";
        }
    }
}

TEST(RandomReference, EveryReferenceSequenceIsChecked)
{
    // The mixed sequence is entered by hand because it has its own test and no row in
    // sequence_cases.
    std::set<std::string> covered = {"mixed_sequence"};
    for (const sequence_case &c : sequence_cases()) covered.insert(c.name);
    // The test above goes from the table to the reference data; this loop goes the other way, so a
    // reference entry that no row runs is reported.
    for (const json &c : toolkit_vectors().at("random_sequences"))
        EXPECT_TRUE(covered.count(c.at("name").get<std::string>())) << "no test runs " << c.at("name");
}

// One state through calls of different routines: each call starts where
// the one before left the generator.
TEST(RandomReference, MixedSequenceSharesOneState)
{
    const json &steps = reference_case("mixed_sequence").at("steps");
    // Paired with the reference steps by index, so the order here is part of the test: swapping
    // two calls would change the state each one starts from.
    const std::vector<std::function<std::vector<double>()>> calls = {
        [] { return std::vector<double>{uniform_random()}; },
        [] { return std::vector<double>{normal_random(0.0, 1.0)}; },
        [] { return std::vector<double>{gamma_random(3, 1.0)}; },
        [] { return std::vector<double>{static_cast<double>(poisson_random(2.0, 10))}; },
        [] { return permutation(5); },
        [] { return std::vector<double>{uniform_random()}; },
    };
    ASSERT_EQ(steps.size(), calls.size());
    // Seeded once, before the loop. Seeding inside it would hide a routine that leaves the
    // generator in the wrong place for the next one.
    set_generator(main_seeds);
    for (size_t k = 0; k < calls.size(); k++) {
        const json &step = steps.at(k);
        SCOPED_TRACE(step.at("call").get<std::string>());
        std::vector<double> got = calls[k]();
        const json &value = step.at("value");
        std::vector<double> expected;
        // A step's value comes in three forms: an object for one hex double, an array for the
        // permutation, and a bare number for a count such as the Poisson result.
        if (value.is_object())
            expected = {hex_double(value)};
        else if (value.is_array())
            expected = expected_values(value);
        else
            expected = {value.get<double>()};
        expect_same_values(expected, got);
        EXPECT_EQ(generator_now(), state_of(step.at("state_after"))) << "state afterwards";
        // The count runs from the seeds, not from the previous step. The next call continues from
        // the current state, so draws_since has to leave the generator where it found it.
        EXPECT_EQ(draws_since(main_seeds), step.at("draws_so_far").get<long long>()) << "draws so far";
    }
}
