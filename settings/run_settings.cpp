/*
 * Turns the environment and a caller's thread count into run settings, and those into a pool of
 * threads. A refused value ends the reading at once with false and a message, leaving the settings
 * partly filled. Whether the count was chosen or is a default decides in pool_for if the pool
 * follows the machine's load.
 */
#include "settings/run_settings.h"

#include <cstdlib>
#include <cstring>

#include "formats/quoted_text.h"
#include "numerics/parallel/machine_load.h"
#include "numerics/parallel/team_policy.h"
#include "numerics/parallel/thread_pool.h"

namespace {

// The whole text as a number from 1 to MOST_THREADS, or 0.
int thread_count(const char *text)
{
    long long n = 0;
    if (!*text) return 0;
    for (const char *c = text; *c; c++) {
        if (*c < '0' || *c > '9') return 0;
        n = n * 10 + (*c - '0');
        // Checked after each digit, so n stays below 10 times MOST_THREADS plus 10 and no length
        // of text can overflow it.
        if (n > MOST_THREADS) return 0;
    }
    return static_cast<int>(n);
}

} // namespace

bool read_run_settings(const char *speaker, run_settings &settings, std::string &error, int threads_given)
{
    settings = run_settings();
    // 1 or 0 and nothing else: a "yes" that ran the fast path without a
    // word would leave the user believing the literal path ran.
    if (const char *literal = std::getenv("GENESEL_LITERAL")) {
        if (std::strcmp(literal, "1") != 0 && std::strcmp(literal, "0") != 0) {
            error = std::string(speaker) + ": GENESEL_LITERAL: " + quoted(literal) + " is not 1 (the literal path) or 0";
            return false;
        }
        // The text is exactly 1 or 0 here, so its first character decides.
        settings.literal = literal[0] == '1';
    }
    // The literal setting is read before this return, so it holds for a given count too.
    if (threads_given > 0) {
        settings.threads = threads_given;
        settings.threads_chosen = true;
        return true;
    }
    settings.threads = available_cores();
    if (const char *text = std::getenv("GENESEL_THREADS")) {
        int n = thread_count(text);
        if (n == 0) {
            error = std::string(speaker) + ": GENESEL_THREADS: " + quoted(text) +
                    " is not a whole number from 1 to " + std::to_string(MOST_THREADS);
            return false;
        }
        settings.threads = n;
        settings.threads_chosen = true;
    }
    return true;
}

run_settings chosen_settings(int threads)
{
    run_settings settings;
    settings.threads = threads;
    settings.threads_chosen = true;
    return settings;
}

run_settings default_settings(int threads)
{
    run_settings settings;
    settings.threads = threads;
    settings.threads_chosen = false;
    return settings;
}

thread_pool *pool_for(const run_settings &settings)
{
    if (settings.threads < 2) return nullptr;
    thread_pool *pool = thread_pool_create(settings.threads);
    thread_pool_follow_load(pool, !settings.threads_chosen);
    return pool;
}
