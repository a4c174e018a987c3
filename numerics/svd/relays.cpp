// The running sums handed from one row owner to the next.
#include "numerics/svd/detail/relays.h"

#include "numerics/svd/detail/column_sums.h"

namespace svd_detail {

void continue_dot_groups(sum_relay &relay, const owned_matrix &M, int first, int t, int col, int from, int j0, int j1,
                         int q, int taken, int stamp)
{
    const double *c = M.part(t, col);
    int a, b;
    M.local_rows(t, from, a, b);
    int j = j0 + q * GROUP;
    int width = j1 - j + 1 < taken * GROUP ? j1 - j + 1 : taken * GROUP;
    const double *columns[MOST_GROUPS * GROUP];
    double sums[MOST_GROUPS * GROUP];
    for (int w = 0; w < width; w++) {
        columns[w] = M.part(t, j + w);
        sums[w] = t == first ? 0.0 : relay.slot(t - 1, q + w / GROUP).s[w % GROUP];
    }
    if (a < b) continue_column_sums(c, columns, width, a, b, sums);
    for (int u = 0; u < taken; u++) {
        group_sums &mine = relay.slot(t, q + u);
        for (int w = u * GROUP; w < width && w < (u + 1) * GROUP; w++) mine.s[w - u * GROUP] = sums[w];
        sync_set(mine.stamp, stamp);
    }
}

void relay_dots(sum_relay &relay, const owned_matrix &M, int first, int t, int col, int from, int j0, int j1,
                int stamp)
{
    int groups = (j1 - j0) / GROUP + 1;
    for (int q = 0; q < groups;) {
        // A group goes on to the next owner as soon as it is done, so with
        // several owners the groups stay narrow; one owner alone takes
        // them several at a time (wider sweeps keep more sums in flight).
        int taken = 1;
        if (t > first) wait_for_stamp(relay.slot(t - 1, q).stamp, stamp);
        else if (first == M.owners - 1) taken = groups - q < MOST_GROUPS ? groups - q : MOST_GROUPS;
        continue_dot_groups(relay, M, first, t, col, from, j0, j1, q, taken, stamp);
        q += taken;
    }
}

// The complete dot product with column j0 + g, once the last owner has it.
double relayed_dot(sum_relay &relay, int owners, int g, int stamp)
{
    group_sums &last = relay.slot(owners - 1, g / GROUP);
    wait_for_stamp(last.stamp, stamp);
    return last.s[g % GROUP];
}

} // namespace svd_detail
