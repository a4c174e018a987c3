#include "formats/temporary_files.h"

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// The handler may run on any thread at any moment, so it reads only fixed
// storage: a slot's name is written before the slot is marked in use, and a
// slot is never reused, so a handler never sees a name being rewritten.
// A run opens a handful of outputs; one that opens more has the rest
// followed no longer.
constexpr int SLOTS = 64;
char names[SLOTS][PATH_MAX];
std::atomic<bool> in_use[SLOTS];
std::atomic<int> slots_taken{0};

const int cleaned_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void remove_and_end(int signal_number)
{
    for (int k = 0; k < SLOTS; k++)
        if (in_use[k].load(std::memory_order_acquire)) unlink(names[k]);
    // The handler was reset on entry: raising the signal again ends the
    // process the way the signal itself would have, status and all.
    raise(signal_number);
}

} // namespace

void remove_temporaries_on_signals()
{
    for (int signal_number : cleaned_signals) {
        struct sigaction old;
        if (sigaction(signal_number, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = remove_and_end;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigaction(signal_number, &action, nullptr);
    }
}

int temporary_started(const std::string &path)
{
    if (path.size() >= PATH_MAX) return -1;
    int slot = slots_taken.fetch_add(1, std::memory_order_relaxed);
    if (slot >= SLOTS) return -1;
    std::memcpy(names[slot], path.c_str(), path.size() + 1);
    in_use[slot].store(true, std::memory_order_release);
    return slot;
}

void temporary_done(int handle)
{
    if (handle >= 0 && handle < SLOTS) in_use[handle].store(false, std::memory_order_release);
}

int create_followed_temporary(char *name, int &handle)
{
    sigset_t held, before;
    sigemptyset(&held);
    for (int signal_number : cleaned_signals) sigaddset(&held, signal_number);
    pthread_sigmask(SIG_BLOCK, &held, &before);
    int fd = mkstemp(name);
    const int saved = errno;
    handle = fd >= 0 ? temporary_started(name) : -1;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = saved;
    return fd;
}
