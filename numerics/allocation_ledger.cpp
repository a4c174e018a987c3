/*
 * Keeps a per-thread pointer to a ledger whose byte total follows its block map, both changed
 * under its lock. Callers ask for admission, record the block, and forget it before freeing it
 * themselves.
 */
#include "numerics/allocation_ledger.h"

#include <cstdlib>

namespace {
thread_local allocation_ledger *installed = nullptr;
}

allocation_ledger *current_ledger() { return installed; }
void set_current_ledger(allocation_ledger *ledger) { installed = ledger; }

ledger_scope::ledger_scope(allocation_ledger &ledger) : ledger_(ledger), previous_(installed) { installed = &ledger; }

ledger_scope::~ledger_scope()
{
    installed = previous_;
    std::lock_guard<std::mutex> hold(ledger_.lock);
    for (auto &entry : ledger_.blocks) std::free(entry.first);
    ledger_.blocks.clear();
    ledger_.bytes = 0;
}

void ledger_scope::keep_all()
{
    std::lock_guard<std::mutex> hold(ledger_.lock);
    // Drops the entries without freeing them, so the destructor finds nothing to release.
    ledger_.blocks.clear();
    ledger_.bytes = 0;
}

bool ledger_admits(std::size_t bytes)
{
    allocation_ledger *l = installed;
    if (!l || l->limit == 0) return true;
    std::lock_guard<std::mutex> hold(l->lock);
    // Subtracting avoids overflow in the sum: with limit 100 and 70 held, 30 is admitted and 31
    // refused.
    return l->bytes <= l->limit && bytes <= l->limit - l->bytes;
}

void ledger_record(void *block, std::size_t bytes)
{
    allocation_ledger *l = installed;
    if (!l) return;
    std::lock_guard<std::mutex> hold(l->lock);
    l->blocks.emplace(block, bytes);
    l->bytes += bytes;
}

void ledger_forget(void *block)
{
    allocation_ledger *l = installed;
    if (!l) return;
    std::lock_guard<std::mutex> hold(l->lock);
    auto found = l->blocks.find(block);
    // A block recorded elsewhere, or dropped by keep_all, leaves the total unchanged.
    if (found == l->blocks.end()) return;
    l->bytes -= found->second;
    l->blocks.erase(found);
}
