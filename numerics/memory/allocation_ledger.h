// A record of the offset-indexed arrays that one computation holds, so that
// a computation abandoned by an exception (an allocation that failed, an
// interrupt, a caller's sink that threw) gives back every array it still
// held: the routines release their arrays by hand on the normal path, and
// on the exceptional path the ledger does it for them.
//
// A ledger is installed on the calling thread for the length of a
// computation (ledger_scope); the thread pool carries the caller's ledger
// to its workers for every job. Arrays allocated with no ledger installed
// (the toolkit, a program's own code outside a computation) are not
// recorded. The record is split into shards by address, each with a lock
// of its own, so that threads allocating at once seldom wait for each other.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

// One shard: an open-addressed table of live blocks and their sizes, so
// that recording a block allocates nothing on most calls.
struct alignas(64) ledger_shard {
    struct slot {
        void *block = nullptr; // null: never used; `gone`: freed since
        std::size_t bytes = 0;
    };
    std::mutex lock;
    std::vector<slot> slots; // a power of two in size, or empty
    std::size_t used = 0;    // live and freed slots
};

struct allocation_ledger {
    static constexpr int SHARDS = 64;
    ledger_shard shards[SHARDS];
    std::size_t limit = 0;             // 0: no limit beyond the system's
    // Held now, and reserved; counted only under a limit, so that threads
    // allocating at once share no counter when there is none.
    alignas(64) std::atomic<std::size_t> bytes{0};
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

// Used by the allocators. ledger_reserve: whether `bytes` more may be taken
// under the current ledger's limit (always true with no ledger); a reserve
// is either recorded with its block or given back.
bool ledger_reserve(std::size_t bytes);
void ledger_unreserve(std::size_t bytes);
void ledger_record(void *block, std::size_t bytes);
void ledger_forget(void *block);
