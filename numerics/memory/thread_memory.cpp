/*
 * Fits thread memory to the process's address-space limit: one function lowers process-wide malloc
 * and pthread defaults, the other derives a thread count from the default stack size, so it counts
 * with the smaller stacks only when called afterwards.
 */
#include "numerics/memory/thread_memory.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

namespace {

// The limit on the address space, or 0 for none.
unsigned long long address_space_limit()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    return static_cast<unsigned long long>(limit.rlim_cur);
}

} // namespace

void bound_thread_memory()
{
    const char *tunables = std::getenv("GLIBC_TUNABLES");
    const unsigned long long limit = address_space_limit();
    if (limit > 0 && !std::getenv("MALLOC_ARENA_MAX") && !(tunables && std::strstr(tunables, "arena_max"))) {
        // A 4 GB limit gives 1 GB / 64 MB = 16, plus one: 17 arenas. The added one keeps the count
        // above zero under a tiny limit.
        const unsigned long long arenas = 1 + limit / 4 / MALLOC_ARENA_BYTES;
        mallopt(M_ARENA_MAX, arenas > 1024 ? 1024 : static_cast<int>(arenas));
    }
    pthread_attr_t attributes;
    if (pthread_getattr_default_np(&attributes) != 0) return;
    size_t stack = 0;
    // The default is only ever lowered; a smaller stack already set stays.
    if (pthread_attr_getstacksize(&attributes, &stack) == 0 && stack > THREAD_STACK_BYTES) {
        pthread_attr_setstacksize(&attributes, THREAD_STACK_BYTES);
        pthread_setattr_default_np(&attributes);
    }
    pthread_attr_destroy(&attributes);
}

int threads_the_address_space_allows(int wanted)
{
    const unsigned long long limit = address_space_limit();
    if (wanted <= 1 || limit == 0) return wanted;
    size_t stack = 0;
    pthread_attr_t attributes;
    if (pthread_getattr_default_np(&attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
    }
    if (stack == 0) stack = 8ul << 20;
    // Each thread's stack and its guard page.
    const double most = static_cast<double>(limit) / 4 / static_cast<double>(stack + 4096);
    // Compared as doubles, so a quotient too large for int is never cast. A 1 GB limit with 1 MB
    // stacks allows 255 threads.
    return most < 1 ? 1 : most < wanted ? static_cast<int>(most) : wanted;
}
