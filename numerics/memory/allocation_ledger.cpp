#include "numerics/memory/allocation_ledger.h"

#include <cstdint>
#include <cstdlib>

namespace {

thread_local allocation_ledger *installed = nullptr;

// Marks a slot whose block was freed, so that probes run on past it.
void *const gone = reinterpret_cast<void *>(std::uintptr_t(1));

std::size_t hash_of(void *block)
{
    std::uintptr_t a = reinterpret_cast<std::uintptr_t>(block) >> 4;
    return static_cast<std::size_t>(a * 0x9E3779B97F4A7C15ull >> 20);
}

void put(std::vector<ledger_shard::slot> &slots, void *block, std::size_t bytes)
{
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = hash_of(block) & mask;; i = (i + 1) & mask) {
        if (!slots[i].block) {
            slots[i] = {block, bytes};
            return;
        }
    }
}

// Room for one more: the table is rebuilt, twice as large when its live
// blocks fill a quarter of it, when live and freed slots fill half.
void make_room(ledger_shard &shard)
{
    if (!shard.slots.empty() && (shard.used + 1) * 2 <= shard.slots.size()) return;
    std::size_t live = 0;
    for (const ledger_shard::slot &s : shard.slots)
        if (s.block && s.block != gone) live++;
    std::size_t size = shard.slots.empty() ? 64 : shard.slots.size();
    while ((live + 1) * 4 > size) size *= 2;
    std::vector<ledger_shard::slot> fresh(size);
    for (const ledger_shard::slot &s : shard.slots)
        if (s.block && s.block != gone) put(fresh, s.block, s.bytes);
    shard.slots.swap(fresh);
    shard.used = live;
}

void free_all(ledger_shard &shard, bool release)
{
    std::lock_guard<std::mutex> hold(shard.lock);
    if (release)
        for (const ledger_shard::slot &s : shard.slots)
            if (s.block && s.block != gone) std::free(s.block);
    shard.slots.clear();
    shard.used = 0;
}

// Each thread records into a shard of its own (threads beyond the shard
// count share), so that its lock stays in its own cache: a block is nearly
// always freed by the thread that allocated it.
std::atomic<unsigned> threads_seen{0};
thread_local const unsigned own_shard = threads_seen.fetch_add(1, std::memory_order_relaxed) % allocation_ledger::SHARDS;

// The slot of `block` in `shard`, or -1; the shard's lock is held.
long find(const ledger_shard &shard, void *block)
{
    if (shard.slots.empty()) return -1;
    const std::size_t mask = shard.slots.size() - 1;
    for (std::size_t i = hash_of(block) & mask;; i = (i + 1) & mask) {
        if (shard.slots[i].block == block) return static_cast<long>(i);
        if (!shard.slots[i].block) return -1;
    }
}

// Takes `block` out of `shard` if it is there: its size, or 0 with `found`
// false.
std::size_t take(ledger_shard &shard, void *block, bool &found)
{
    std::lock_guard<std::mutex> hold(shard.lock);
    long i = find(shard, block);
    found = i >= 0;
    if (!found) return 0;
    shard.slots[static_cast<std::size_t>(i)].block = gone;
    return shard.slots[static_cast<std::size_t>(i)].bytes;
}

} // namespace

allocation_ledger *current_ledger() { return installed; }
void set_current_ledger(allocation_ledger *ledger) { installed = ledger; }

ledger_scope::ledger_scope(allocation_ledger &ledger) : ledger_(ledger), previous_(installed) { installed = &ledger; }

ledger_scope::~ledger_scope()
{
    installed = previous_;
    for (ledger_shard &shard : ledger_.shards) free_all(shard, true);
    ledger_.bytes.store(0);
}

void ledger_scope::keep_all()
{
    for (ledger_shard &shard : ledger_.shards) free_all(shard, false);
    ledger_.bytes.store(0);
}

bool ledger_reserve(std::size_t bytes)
{
    allocation_ledger *l = installed;
    if (!l || l->limit == 0) return true;
    std::size_t before = l->bytes.fetch_add(bytes, std::memory_order_relaxed);
    if (before <= l->limit && bytes <= l->limit - before) return true;
    l->bytes.fetch_sub(bytes, std::memory_order_relaxed);
    return false;
}

void ledger_unreserve(std::size_t bytes)
{
    allocation_ledger *l = installed;
    if (l && l->limit != 0) l->bytes.fetch_sub(bytes, std::memory_order_relaxed);
}

void ledger_record(void *block, std::size_t bytes)
{
    allocation_ledger *l = installed;
    if (!l) return;
    ledger_shard &shard = l->shards[own_shard];
    std::lock_guard<std::mutex> hold(shard.lock);
    make_room(shard);
    put(shard.slots, block, bytes);
    shard.used++;
}

void ledger_forget(void *block)
{
    allocation_ledger *l = installed;
    if (!l) return;
    bool found = false;
    std::size_t bytes = take(l->shards[own_shard], block, found);
    // Freed by another thread than the one that allocated it: rare.
    for (unsigned k = 0; !found && k < allocation_ledger::SHARDS; k++)
        if (k != own_shard) bytes = take(l->shards[k], block, found);
    if (!found) return;
    if (l->limit != 0) l->bytes.fetch_sub(bytes, std::memory_order_relaxed);
}
