// The fatal exit of the numerical code.
#include <cstdio>
#include <cstdlib>

[[noreturn]] void run_time_error(const char *message)
{
    std::fprintf(stderr, "Kelvane run-time error...\n");
    std::fprintf(stderr, "%s\n", message);
    std::fprintf(stderr, "...now exiting to system...\n");
    // exit, not _exit: open streams are flushed and closed, so a report that
    // was being written keeps what was written before the failure.
    std::exit(1);
}
