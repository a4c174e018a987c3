// A record of the offset-indexed arrays that one computation holds, so that
// a computation abandoned by an exception (an allocation that failed, an
// interrupt, a caller's sink that threw) gives back every array it still
// held: the routines release their arrays by hand on the normal path, and
// on the exceptional path the ledger does it for them.
//
// A ledger is installed on the calling thread for the length of a
// computation (ledger_scope); the thread pool carries the caller's ledger
// to its workers for every job. Arrays allocated with no ledger installed
// (the program's own loader, the toolkit) are not recorded.
#pragma once

#include <cstddef>
#include <mutex>
#include <unordered_map>

struct allocation_ledger {
    std::mutex lock;
    std::unordered_map<void *, std::size_t> blocks; // live block -> bytes
    std::size_t bytes = 0;                          // held now
    std::size_t limit = 0;                          // 0: no limit beyond the system's
};

// The ledger of the calling thread's computation, or null.
allocation_ledger *current_ledger();
void set_current_ledger(allocation_ledger *ledger);

// Installs `ledger` on this thread for the scope's lifetime; on leaving,
// the previous one comes back and every block still recorded is released.
class ledger_scope {
public:
    explicit ledger_scope(allocation_ledger &ledger);
    ~ledger_scope();
    // Keeps what is recorded now: for a computation that ended normally and
    // hands some arrays on for the rest of the process.
    void keep_all();
    ledger_scope(const ledger_scope &) = delete;
    ledger_scope &operator=(const ledger_scope &) = delete;

private:
    allocation_ledger &ledger_;
    allocation_ledger *previous_;
};

// Used by the allocators: whether a block of `bytes` may be taken under the
// current ledger's limit (true with no ledger), recording and forgetting
// blocks.
bool ledger_admits(std::size_t bytes);
void ledger_record(void *block, std::size_t bytes);
void ledger_forget(void *block);
