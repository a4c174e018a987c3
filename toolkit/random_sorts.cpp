// Random-pivot quicksorts.
//
// The sort is defined as a recursion: partition, sort the front part, then
// sort the back part. A run of equal keys all lands behind its pivot, so the
// recursion would go n - 1 calls deep on n equal keys and overrun the call
// stack. Instead each routine keeps a stack of pending ranges on the heap and
// visits them in the recursion's own order (pre-order: a range's draw and
// partition before anything inside it, its front part's whole subtree before
// its back part), which gives the same draws and the same arrangement.
// Each visited range obtains and releases its scratch like a call would; the
// scratch is only read while partitioning, so it is released right after.
#include "toolkit/random_sorts.h"

#include <algorithm>
#include <vector>

#include "toolkit/random.h"

namespace {

// Positions first..first+count-1 of the caller's array, still to be sorted.
struct pending_range {
    int first;
    int count;
};

// Scratch of the sorted type, from the offset-indexed allocators.
dvec scratch_for(dvec, int first, int last) { return dvector(first, last); }
ivec scratch_for(ivec, int first, int last) { return intvector(first, last); }
void release_scratch(dvec v, int first, int last) { dvector_free(v, first, last); }
void release_scratch(ivec v, int first, int last) { intvector_free(v, first, last); }

/*
 * Ascending random-pivot sort of a[0..n-1]: keys below the pivot to the
 * front in scan order, all others to the back in reverse scan order, the
 * pivot to index L between them.
 */
template <class Key>
void plain_random_sort(vec<Key> a, int n)
{
    std::vector<pending_range> pending;
    pending.push_back({0, n});
    while (!pending.empty()) {
        pending_range range = pending.back();
        pending.pop_back();
        int m = range.count;
        vec<Key> part = a.slice(range.first, range.first + m - 1).rebased(0);
        vec<Key> copy = scratch_for(part, 0, m - 1);
        int front_count = 0;
        int back_count = 0;
        if (m == 2) {
            if (part[0] > part[1]) {
                Key t = part[0];
                part[0] = part[1];
                part[1] = t;
            }
        } else if (m >= 3) {
            int p = static_cast<int>(uniform_random() * m);
            std::copy_n(part.data(), m, copy.data());
            Key pivot = copy[p];
            int front = 0;
            int back = m - 1;
            for (int i = 0; i < m; i++) {
                if (i == p) continue;
                if (copy[i] < pivot)
                    part[front++] = copy[i];
                else
                    part[back--] = copy[i];
            }
            part[front] = pivot;
            front_count = front;
            back_count = m - 1 - front;
        }
        release_scratch(copy, 0, m - 1);
        // Pushed back part first so that the front part is taken next.
        if (back_count > 0) pending.push_back({range.first + front_count + 1, back_count});
        if (front_count > 0) pending.push_back({range.first, front_count});
    }
}

// Whether a key belongs in front of the pivot: below it for the ascending
// sort, above it for the descending one. Equal keys never do.
template <bool descending>
inline bool goes_front(double key, double pivot)
{
    return descending ? key > pivot : key < pivot;
}

/*
 * Random-pivot sort of keys a[1..n] with companions idx[1..n]: a key that
 * goes_front of the pivot goes to the front in scan order, every other key
 * to the back in reverse scan order, each with its companion; the pivot goes
 * to position L + 1.
 */
template <bool descending>
void paired_random_sort(dvec a, ivec idx, int n)
{
    std::vector<pending_range> pending;
    pending.push_back({1, n});
    while (!pending.empty()) {
        pending_range range = pending.back();
        pending.pop_back();
        int m = range.count;
        int last = range.first + m - 1;
        dvec keys = a.slice(range.first, last).rebased(1);
        ivec comp = idx.slice(range.first, last).rebased(1);
        dvec key_copy = dvector(1, m);
        ivec comp_copy = intvector(1, m);
        int front_count = 0;
        int back_count = 0;
        if (m == 2) {
            if (goes_front<descending>(keys[2], keys[1])) {
                double t = keys[1];
                keys[1] = keys[2];
                keys[2] = t;
                int c = comp[1];
                comp[1] = comp[2];
                comp[2] = c;
            }
        } else if (m >= 3) {
            int p = static_cast<int>(uniform_random() * m) + 1;
            // Whole blocks of the same length: copied as such, since on long
            // runs of equal keys this copy is half of all the work.
            std::copy_n(keys.data(), m, key_copy.data());
            std::copy_n(comp.data(), m, comp_copy.data());
            double pivot = key_copy[p];
            int front = 1;
            int back = m;
            for (int i = 1; i <= m; i++) {
                if (i == p) continue;
                if (goes_front<descending>(key_copy[i], pivot)) {
                    keys[front] = key_copy[i];
                    comp[front] = comp_copy[i];
                    front++;
                } else {
                    keys[back] = key_copy[i];
                    comp[back] = comp_copy[i];
                    back--;
                }
            }
            keys[front] = pivot;
            comp[front] = comp_copy[p];
            front_count = front - 1;
            back_count = m - 1 - front_count;
        }
        intvector_free(comp_copy, 1, m);
        dvector_free(key_copy, 1, m);
        if (back_count > 0) pending.push_back({range.first + front_count + 1, back_count});
        if (front_count > 0) pending.push_back({range.first, front_count});
    }
}

} // namespace

/*
 * random_quicksort_doubles(a, n): a[0..n-1] ascending. One draw per range of
 * three or more, depth first, front part first.
 */
void random_quicksort_doubles(dvec a, int n) { plain_random_sort(a, n); }

/*
 * random_quicksort_ints(a, n): a[0..n-1] ascending, drawing as the double
 * sort does.
 */
void random_quicksort_ints(ivec a, int n) { plain_random_sort(a, n); }

/*
 * random_quicksort_paired_ascending(a, idx, n): a[1..n] ascending with
 * idx[1..n] carried along; keys equal to a pivot end up behind it.
 */
void random_quicksort_paired_ascending(dvec a, ivec idx, int n) { paired_random_sort<false>(a, idx, n); }

/*
 * random_quicksort_paired_descending(a, idx, n): a[1..n] descending with
 * idx[1..n] carried along; keys equal to a pivot end up behind it.
 */
void random_quicksort_paired_descending(dvec a, ivec idx, int n) { paired_random_sort<true>(a, idx, n); }
