/*
 * Picks the seed of the randomised tests and gives each seeded_rng an engine started at that seed
 * plus its stream number, along with a gtest trace that names the seed.
 */
#include "tests/support/test_seed.h"

#include <cstdlib>
#include <string>

namespace {

const std::uint64_t default_seed = 20261222u;

std::string seed_message(std::uint64_t seed)
{
    return "seed " + std::to_string(seed) + " (rerun with GENESEL_TEST_SEED=" + std::to_string(seed) + " to replay)";
}

} // namespace

std::uint64_t test_seed()
{
    const char *text = std::getenv("GENESEL_TEST_SEED");
    // Unset and empty both mean the default; text that does not start with a number gives 0.
    return text && *text ? std::strtoull(text, nullptr, 10) : default_seed;
}

// The default argument `where` is evaluated at the call, so the trace points at the test that made
// the generator.
seeded_rng::seeded_rng(std::uint64_t stream, std::source_location where)
    : trace(where.file_name(), static_cast<int>(where.line()), seed_message(test_seed())), engine(test_seed() + stream)
{
}
