// One median-of-three quicksort scheme serves all four routines: it
// rearranges `slots` (the index, or the keys themselves) and reads the key
// of a slot's content through `key_of`.
#include "numerics/sort/quicksort.h"

#include <atomic>
#include <cmath>

namespace {

const int NSTACK = 50;

std::atomic<sort_notice_hook> notice_hook{nullptr};

// Strict "less than" of the sort. Numbers compare as usual; NaN lies below
// every number and equal to every NaN, which keeps the order total, so the
// unguarded scans of the partition always stop inside their range.
inline bool key_less(double a, double b)
{
    if (std::isnan(b)) return false;
    if (std::isnan(a)) return true;
    return a < b;
}
inline bool key_less(int a, int b) { return a < b; }

// The pending-range stack; grows past its nominal size after saying so,
// instead of writing beyond it.
struct range_stack {
    ivec entries;
    int capacity;
};

void grow(range_stack &stack)
{
    int bigger = stack.capacity * 2;
    ivec entries = intvector(1, bigger);
    for (int p = 1; p <= stack.capacity; p++) entries[p] = stack.entries[p];
    intvector_free(stack.entries, 1, stack.capacity);
    stack.entries = entries;
    stack.capacity = bigger;
}

template <class Slot, class KeyOf>
void sort_scheme(vec<Slot> slots, int n, KeyOf key_of, int stack_entries)
{
    range_stack stack{intvector(1, stack_entries), stack_entries};
    int count = 0;
    int lo = 1, hi = n;
    auto exchange = [&](int p, int q) {
        Slot t = slots[p];
        slots[p] = slots[q];
        slots[q] = t;
    };
    auto compare_exchange = [&](int p, int q) {
        if (key_less(key_of(slots[q]), key_of(slots[p]))) exchange(p, q);
    };

    for (;;) {
        if (hi - lo < 7) {
            for (int j = lo + 1; j <= hi; j++) {
                Slot t = slots[j];
                auto a = key_of(t);
                int i = j - 1;
                for (; i >= lo; i--) {
                    if (!key_less(a, key_of(slots[i]))) break;
                    slots[i + 1] = slots[i];
                }
                slots[i + 1] = t;
            }
            if (count == 0) break;
            hi = stack.entries[count];
            lo = stack.entries[count - 1];
            count -= 2;
            continue;
        }
        int k = (lo + hi) >> 1;
        exchange(k, lo + 1);
        compare_exchange(lo, hi);
        compare_exchange(lo + 1, hi);
        compare_exchange(lo, lo + 1);
        int i = lo + 1, j = hi;
        Slot t = slots[lo + 1];
        auto a = key_of(t);
        for (;;) {
            do i++; while (key_less(key_of(slots[i]), a));
            do j--; while (key_less(a, key_of(slots[j])));
            if (j < i) break;
            exchange(i, j);
        }
        slots[lo + 1] = slots[j];
        slots[j] = t;
        count += 2;
        if (count > stack.capacity) {
            if (sort_notice_hook hook = notice_hook.load(std::memory_order_acquire))
                hook("NSTACK too small in Quicksort\n");
            grow(stack);
        }
        if (hi - i + 1 >= j - lo) {
            stack.entries[count] = hi;
            stack.entries[count - 1] = i;
            hi = j - 1;
        } else {
            stack.entries[count] = j - 1;
            stack.entries[count - 1] = lo;
            lo = i;
        }
    }
    intvector_free(stack.entries, 1, stack.capacity);
}

template <class Key>
void index_sort(vec<Key> keys, ivec index, int n, int stack_entries)
{
    for (int p = 1; p <= n; p++) index[p] = p;
    sort_scheme(index, n, [keys](int t) { return keys[t]; }, stack_entries);
}

template <class Key>
void in_place_sort(vec<Key> keys, int n)
{
    sort_scheme(keys, n, [](Key t) { return t; }, NSTACK);
}

} // namespace

void set_sort_notice_hook(sort_notice_hook hook) { notice_hook.store(hook, std::memory_order_release); }

void quicksort_index_doubles(dvec keys, ivec index, int n) { index_sort(keys, index, n, NSTACK); }
void quicksort_index_ints(ivec keys, ivec index, int n) { index_sort(keys, index, n, NSTACK); }
void quicksort_doubles(dvec keys, int n) { in_place_sort(keys, n); }
void quicksort_ints(ivec keys, int n) { in_place_sort(keys, n); }

namespace quicksort_detail {
void quicksort_index_doubles_with_stack(dvec keys, ivec index, int n, int stack_entries)
{
    index_sort(keys, index, n, stack_entries);
}
} // namespace quicksort_detail
