// The seed of the randomised tests. It is fixed, so that every run tests the
// same cases; GENESEL_TEST_SEED (a decimal number) sets another one, to try
// new cases or to replay a failure.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <source_location>

std::uint64_t test_seed();

// The generator of one randomised test, drawn from test_seed() and `stream`
// (tests that share a run draw apart with different streams). While it
// lives, every failure the test reports names the seed.
struct seeded_rng {
    testing::ScopedTrace trace;
    std::mt19937_64 engine;
    explicit seeded_rng(std::uint64_t stream = 0, std::source_location where = std::source_location::current());
};
