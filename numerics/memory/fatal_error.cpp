// The fatal error of the numerical code.
#include "numerics/memory/fatal_error.h"

#include <cstdio>

void run_time_error(const char *message) { throw fatal_error(message); }

void allocation_failed(const char *message) { throw allocation_failure(message); }

// Only writes the text and returns, despite its last line: ending the process, and with what
// status, is left to the caller.
void print_fatal_error(const char *message)
{
    std::fprintf(stderr, "Kelvane run-time error...\n");
    std::fprintf(stderr, "%s\n", message);
    std::fprintf(stderr, "...now exiting to system...\n");
}
