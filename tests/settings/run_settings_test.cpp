// The settings read from the environment at the front of a run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "numerics/parallel/machine_load.h"
#include "numerics/parallel/thread_pool.h"
#include "settings/run_settings.h"

namespace {

// Sets or unsets a variable for the lifetime of the object.
struct environment_value {
    std::string name;
    std::optional<std::string> before;
    environment_value(const char *n, const char *value) : name(n)
    {
        if (const char *old = std::getenv(n)) before = old;
        if (value)
            setenv(n, value, 1);
        else
            unsetenv(n);
    }
    ~environment_value()
    {
        if (before)
            setenv(name.c_str(), before->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

} // namespace

TEST(RunSettings, ThreadsAndTheLiteralPathFromTheEnvironment)
{
    struct settings_case {
        const char *threads, *literal;
        int expected_threads; // 0: every core the process may use
        bool chosen, literal_path;
    };
    const settings_case cases[] = {
        {nullptr, nullptr, 0, false, false}, {"1", nullptr, 1, true, false}, {"3", "1", 3, true, true},
        {"1024", "0", 1024, true, false},    {nullptr, "1", 0, false, true}, {"007", nullptr, 7, true, false},
    };
    for (const settings_case &c : cases) {
        environment_value threads("GENESEL_THREADS", c.threads), literal("GENESEL_LITERAL", c.literal);
        run_settings s;
        std::string error;
        ASSERT_TRUE(read_run_settings("genesel", s, error)) << error;
        EXPECT_EQ(s.threads, c.expected_threads ? c.expected_threads : available_cores()) << (c.threads ? c.threads : "unset");
        EXPECT_EQ(s.threads_chosen, c.chosen);
        EXPECT_EQ(s.literal, c.literal_path);
    }
    for (const char *bad : {"0", "-1", "abc", "", "1025", " 2", "2.0"}) {
        environment_value threads("GENESEL_THREADS", bad);
        run_settings s;
        std::string error;
        EXPECT_FALSE(read_run_settings("genesel-tools", s, error)) << bad;
        EXPECT_EQ(error, std::string("genesel-tools: GENESEL_THREADS: \"") + bad + "\" is not a whole number from 1 to 1024");
        // A caller with a thread count of its own does not read it.
        EXPECT_TRUE(read_run_settings("genesel-tools", s, error, 5)) << bad;
        EXPECT_EQ(s.threads, 5);
        EXPECT_TRUE(s.threads_chosen);
    }
    for (const char *bad : {"yes", "true", "on", "2", " 1", "1 ", "01", ""}) {
        environment_value literal("GENESEL_LITERAL", bad);
        run_settings s;
        std::string error;
        EXPECT_FALSE(read_run_settings("genesel", s, error)) << bad;
        EXPECT_EQ(error, std::string("genesel: GENESEL_LITERAL: \"") + bad + "\" is not 1 (the literal path) or 0");
        EXPECT_FALSE(read_run_settings("genesel", s, error, 2)) << bad << ": refused also beside a thread count of the caller's";
    }
}

// Every front end makes its pool from the settings: none for one thread,
// and a count a host chose is used as it is, whatever the environment says.
TEST(RunSettings, ThePoolOfTheSettings)
{
    environment_value threads("GENESEL_THREADS", "7");
    for (int n : {1, 2, 5}) {
        run_settings s = chosen_settings(n);
        EXPECT_EQ(s.threads, n);
        EXPECT_TRUE(s.threads_chosen);
        EXPECT_FALSE(s.literal);
        thread_pool *pool = pool_for(s);
        EXPECT_EQ(pool == nullptr, n == 1) << n;
        EXPECT_EQ(thread_pool_size(pool), n);
        thread_pool_destroy(pool);
    }
}
