// The running sums of the tall decompositions, handed from one row owner
// to the next so that each still runs over the rows in order. Internal to
// numerics/svd.
#pragma once

#include <vector>

#include "numerics/parallel/sync_word.h"
#include "numerics/svd/detail/tall_owners.h"

namespace svd_detail {

// Columns whose sums travel together from one owner to the next. Speed
// only: each column keeps its own sum in row order. A group is handed on
// as soon as it is done, and the next owner cannot start before, so a
// group should take an owner no longer than one column's chain of
// additions does. Six do: one vector of four columns and two scalar sums
// beside it (continue_column_sums) take the time of four alone, and with
// the stamp they fill one cache line.
const int GROUP = 6;

// Groups a single owner, which hands nothing on, sums in one sweep: four
// vectors of sums in flight hide the adder's latency.
const int MOST_GROUPS = 4;

// Waits until `stamp` shows `value`; leaves by an exception when a peer
// of the job has failed.
inline void wait_for_stamp(sync_word &stamp, int value) { sync_wait(stamp, value); }

// The running sums of one group of columns, handed from one owner to the
// next; `stamp` tells which call they belong to.
struct alignas(64) group_sums {
    double s[GROUP];
    sync_word stamp;
};

struct sum_relay {
    int groups;
    std::vector<group_sums> slots; // owner t, group q at t * groups + q
    sum_relay(int owners, int columns)
        : groups((columns + GROUP - 1) / GROUP), slots(static_cast<size_t>(owners) * static_cast<size_t>(groups))
    {
    }
    group_sums &slot(int owner, int group) { return slots[static_cast<size_t>(owner) * groups + group]; }
};

// Owner t's part of the dot products of column `col` with columns j0..j1
// of A over the rows from `from` on: for each group of columns it takes
// the sums from owner t-1 (owner `first`, which holds row `from`, starts
// them at zero: the owners before it have no rows to add), continues them
// over its rows and hands them on. The last owner's slots end up holding
// the complete sums. `stamp` must differ from the relay's previous one.
void relay_dots(sum_relay &relay, const owned_matrix &M, int first, int t, int col, int from, int j0, int j1,
                int stamp);

// Owner t's turn in groups q .. q + taken - 1 of relay_dots, once owner
// t - 1 has handed them on (or t is `first`).
void continue_dot_groups(sum_relay &relay, const owned_matrix &M, int first, int t, int col, int from, int j0, int j1,
                         int q, int taken, int stamp);

// The complete dot product with column j0 + g, once the last owner has it.
double relayed_dot(sum_relay &relay, int owners, int g, int stamp);

// Owner t's turn in a running sum over the rows: it takes the sum from
// owner t-1 (owner `first` starts at zero), adds its own terms with
// `add_terms(sum)` and hands the result on.
template <class Terms>
void relay_sum(sum_relay &relay, int first, int t, int stamp, Terms add_terms)
{
    double sum = 0.0;
    if (t > first) {
        group_sums &before = relay.slot(t - 1, 0);
        wait_for_stamp(before.stamp, stamp);
        sum = before.s[0];
    }
    group_sums &mine = relay.slot(t, 0);
    mine.s[0] = add_terms(sum);
    sync_set(mine.stamp, stamp);
}

} // namespace svd_detail
