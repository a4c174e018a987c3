// The fatal exit of the numerical code.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

[[noreturn]] void run_time_error(const char *message)
{
    // Several threads can fail at once; the first one reports and ends the
    // process, the others wait for it to do so.
    static std::atomic<bool> ending{false};
    if (ending.exchange(true))
        for (;;) pause();
    std::fprintf(stderr, "Kelvane run-time error...\n");
    std::fprintf(stderr, "%s\n", message);
    std::fprintf(stderr, "...now exiting to system...\n");
    // exit, not _exit: open streams are flushed and closed, so a report that
    // was being written keeps what was written before the failure.
    std::exit(1);
}
