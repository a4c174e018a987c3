/*
 * Builds an engine from the environment and later releases the pool it may own.
 */
#include "selection/engine.h"

#include <cstdlib>
#include <cstring>

#include "numerics/thread_pool.h"

selection_engine selection_engine_from_environment()
{
    selection_engine engine;
    const char *literal = std::getenv("GENESEL_LITERAL");
    // Exactly "1" selects the literal path; unset, empty or "10" gives the fast one.
    engine.literal = literal && std::strcmp(literal, "1") == 0;
    int threads = engine.literal ? 1 : configured_threads();
    if (threads > 1) engine.pool = thread_pool_create(threads);
    return engine;
}

void selection_engine_release(selection_engine &engine)
{
    thread_pool_destroy(engine.pool);
    engine.pool = nullptr;
}
