// The Householder bidiagonalisation of the owners' matrix, all its steps
// in one job of the owners.
#include "numerics/svd/detail/tall_bidiagonalise.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "numerics/parallel/sync_word.h"
#include "numerics/parallel/team_policy.h"
#include "numerics/parallel/thread_pool.h"
#include "numerics/svd/detail/kernels.h"
#include "numerics/svd/detail/relays.h"
#include "numerics/svd/sign_and_hypot.h"

namespace svd_detail {

namespace {

// Rows handled together in the fused pass of a bidiagonalisation step,
// which sweeps their slices of the trailing columns twice (the row sums,
// then the row update). Long slices stream better than ones short enough
// to stay in the second-level cache between the sweeps. Speed only: every
// element sees the same operations.
const int FUSED_ROWS = 2048;

// x[k] /= d for k < count, a vector of quotients at a time: the divider
// takes several cycles a division, more than the additions of a sum.
template <int W>
__attribute__((always_inline)) inline int divide_from(int k, int count, double *x, double d)
{
    for (; k + W <= count; k += W) lanes_at<W>(x + k) /= d;
    return k;
}
VECTOR_CLONES void divide_all(double *x, int count, double d)
{
    int k = divide_from<8>(0, count, x, d);
    k = divide_from<4>(k, count, x, d);
    divide_from<1>(k, count, x, d);
}

// The worker beside the owners (chain_beside below) pays once the relays
// pass through several owners; with few, the copies to it cost more than
// the relays they spare. Speed only.
const int FEWEST_OWNERS_FOR_CHAINS_BESIDE = 6;

// Whether a stamp shows `value` yet, without waiting.
bool stamp_shows(sync_word &stamp, int value) { return stamp.value.load(std::memory_order_acquire) == value; }

// A word of one owner's, on a cache line of its own.
struct alignas(64) owner_word {
    sync_word word;
};

struct alignas(64) stamped_value {
    double value = 0.0;
    sync_word stamp;
};

// A worker beside the owners that makes the column steps' two running
// sums, the scale and the sum of squares, alone: each owner hands it its
// rows of the column as soon as they are final (`ready`, stamped with the
// column), it adds them in row order, publishes the scale, divides its copy
// by it and sums the squares of the quotients. Two chains of additions on
// one core, with the column's values streaming in, instead of two relays
// that each wait for every owner in turn. Each owner divides its own rows
// by the scale, with the same quotients.
struct chain_beside {
    std::vector<double> column; // the column's rows, by 0-based row
    std::vector<owner_word> ready;
    stamped_value scale, squares;
    chain_beside(int m, int owners) : column(static_cast<size_t>(m)), ready(static_cast<size_t>(owners)) {}
};

// The worker beside: the scale and the squares of column c, for c = 1 ..
// steps, each from the rows of the owners of step c in row order.
void make_chains_beside(const owned_matrix &M, int steps, chain_beside &B)
{
    for (int c = 1; c <= steps; c++) {
        const int lead = M.owner_of(c - 1);
        double scale = 0.0;
        for (int t = lead; t < M.owners; t++) {
            wait_for_stamp(B.ready[static_cast<size_t>(t)].word, c);
            const int from = std::max(M.begin(t), c - 1), to = M.end(t);
            for (int k = from; k < to; k++) scale += std::fabs(B.column[static_cast<size_t>(k)]);
        }
        B.scale.value = scale;
        sync_set(B.scale.stamp, c);
        double sum = 0.0;
        if (scale != 0.0) {
            double *x = B.column.data() + (c - 1);
            const int count = M.m - (c - 1);
            divide_all(x, count, scale);
            for (int k = 0; k < count; k++) sum += x[k] * x[k];
        }
        B.squares.value = sum;
        sync_set(B.squares.stamp, c);
    }
}

// An owner's turns in the scale and the sum of squares of column c's
// column step (led by `lead`, the owner of row c), taken while it does
// other work: advance(false) takes every turn that is due without waiting,
// advance(true) waits for the rest. In between its turns the owner divides
// its rows of the column by the scale. The leader forms the pivot later,
// from the last owner's sum of squares. With a worker beside (`beside`),
// the owner's one turn is to hand it its rows; then it waits for the
// scale.
struct chain_turns {
    sum_relay &scales, &squares;
    const owned_matrix &M;
    int lead, t, c;
    chain_beside *beside;
    enum { SCALE_TURN, SCALE_TOTAL, SQUARE_TURN, DONE } phase = SCALE_TURN;
    double scale = 0.0;

    chain_turns(sum_relay &scales, sum_relay &squares, const owned_matrix &M, int lead, int t, int c,
                chain_beside *beside)
        : scales(scales), squares(squares), M(M), lead(lead), t(t), c(c), beside(beside)
    {
    }
    bool shows(sync_word &word) const { return stamp_shows(word, c); }
    void advance(bool wait)
    {
        if (phase == DONE) return;
        double *cc = M.part(t, c);
        int a, b;
        M.local_rows(t, c - 1, a, b);
        if (beside) {
            if (phase == SCALE_TURN) {
                if (a < b)
                    std::memcpy(beside->column.data() + M.begin(t) + a, cc + a,
                                sizeof(double) * static_cast<size_t>(b - a));
                sync_set(beside->ready[static_cast<size_t>(t)].word, c);
                phase = SCALE_TOTAL;
            }
            if (!wait && !shows(beside->scale.stamp)) return;
            wait_for_stamp(beside->scale.stamp, c);
            scale = beside->scale.value;
            if (scale != 0.0) divide_all(cc + a, b - a, scale);
            phase = DONE;
            return;
        }
        if (phase == SCALE_TURN) {
            if (!wait && t > lead && !shows(scales.slot(t - 1, 0).stamp)) return;
            relay_sum(scales, lead, t, c, [&](double sum) {
                for (int k = a; k < b; k++) sum += std::fabs(cc[k]);
                return sum;
            });
            phase = SCALE_TOTAL;
        }
        if (phase == SCALE_TOTAL) {
            if (!wait && !shows(scales.slot(M.owners - 1, 0).stamp)) return;
            scale = relayed_dot(scales, M.owners, 0, c);
            if (scale == 0.0) {
                phase = DONE;
                return;
            }
            divide_all(cc + a, b - a, scale);
            if (t == lead) {
                // The first turn of the squares waits for nobody.
                relay_sum(squares, lead, t, c, [&](double sum) {
                    for (int k = a; k < b; k++) sum += cc[k] * cc[k];
                    return sum;
                });
                phase = DONE;
                return;
            }
            phase = SQUARE_TURN;
        }
        if (phase == SQUARE_TURN) {
            if (!wait && t > lead && !shows(squares.slot(t - 1, 0).stamp)) return;
            relay_sum(squares, lead, t, c, [&](double sum) {
                for (int k = a; k < b; k++) sum += cc[k] * cc[k];
                return sum;
            });
            phase = DONE;
        }
    }
};

// What step i's leader hands the other owners with `row_ready`: the column
// step's factors, the row step's vector (row[], and its quotients in vec[],
// which the literal keeps in e's tail) and whether the row step updates.
// Steps of either parity have their own, since the owners of step i may
// still read them while step i + 1's leader fills the other one.
struct step_handout {
    std::vector<double> factor, row, vec;
    bool row_update = false;
    explicit step_handout(int n)
        : factor(static_cast<size_t>(n) + 2), row(static_cast<size_t>(n) + 2), vec(static_cast<size_t>(n) + 2)
    {
    }
};

struct owned_bidiagonalisation;

// Owner t's part of step l's dot products (column l with columns l + 1..n
// over the rows from l on), made during its update of step l - 1 instead
// of in a sweep of their own at the start of step l: a group of columns as
// soon as the owner's rows of them are final and owner t - 1 has handed
// the group on, once the owner has divided its rows of column l by the
// scale (chain done) and, as step l's leader, made the pivot. The sums
// are relay_dots' own, in the same order.
struct next_dots {
    owned_bidiagonalisation &B;
    const chain_turns &chain;
    const int t, l, lead, groups;
    int q = 0;
    bool ready = false, done = false;
    next_dots(owned_bidiagonalisation &B, const chain_turns &chain, int t, int l, int lead, int n)
        : B(B), chain(chain), t(t), l(l), lead(lead), groups(l + 1 <= n ? (n - l - 1) / GROUP + 1 : 0)
    {
    }
};

// What an owner takes on the way through its update of step i, between
// columns, once its rows of column l are final: its turns in step l's
// column step (chain), then its part of step l's dot products (dots, when
// it makes them here), each group of columns once its rows of them are
// final. `stored_through` is the last column it has finished.
void advance_next_dots(next_dots &dots, int stored_through, bool wait);
struct turns_on_the_way {
    chain_turns &chain;
    next_dots *dots;
    void advance(int stored_through)
    {
        chain.advance(false);
        if (dots) advance_next_dots(*dots, stored_through, false);
    }
};

// Step i's column update (column c += factor[c] times column i, when
// `column_update`) and row update (when the handout says so) on owner t's
// rows below row i, of columns l..n, in blocks of rows: each element sees
// the column update first, then the row update, and each row's sum runs
// over the columns in increasing order. Four columns at a time share the
// loads of column i and of the row sums. With `next`, the owner takes its
// turns of the next step on the way.
VECTOR_CLONES void fused_update(const owned_matrix &M, int t, int i, const step_handout &out, bool column_update,
                                turns_on_the_way *next)
{
    const int l = i + 1, n = M.n;
    // The row step's quotients, e[l..n] as the literal keeps them.
    const double *factor = out.factor.data(), *row = out.row.data(), *e = out.vec.data();
    const bool row_update = out.row_update;
    int a, b;
    M.local_rows(t, i, a, b);
    double sums[FUSED_ROWS];
    const double *ci = M.part(t, i);
    for (int r0 = a; r0 < b; r0 += FUSED_ROWS) {
        int count = b - r0 < FUSED_ROWS ? b - r0 : FUSED_ROWS;
        const double *x = ci + r0;
        double *cols[4];
        auto four = [&](int c) {
            for (int w = 0; w < 4; w++) cols[w] = M.part(t, c + w) + r0;
            return cols;
        };
        // Column l is done for all the owner's rows once the last block
        // has stored it: from then on, between columns, the owner takes its
        // turns in the next step's column step, which reads only column l.
        turns_on_the_way *turns = r0 + count == b ? next : nullptr;
        auto stored = [&](int last) {
            if (turns) turns->advance(last);
        };
        int c = l;
        if (row_update) {
            // The row sums take each element right after its column update.
            for (int r = 0; r < count; r++) sums[r] = 0.0;
            // A quad of columns gets its column update only in the second
            // sweep, formed again there as the sums took it: each element
            // is written once. The columns left over keep theirs from the
            // first sweep.
            if (column_update) {
                for (; c + 3 <= n; c += 4) add_scaled_after_multiple_4(sums, four(c), x, factor + c, row + c, count);
                for (; c <= n; c++) add_multiple_then_scaled(M.part(t, c) + r0, x, factor[c], sums, row[c], count);
                for (c = l; c + 3 <= n; c += 4) {
                    add_two_multiples_4(four(c), x, factor + c, sums, &e[c], count);
                    stored(c + 3);
                }
            } else {
                for (; c + 3 <= n; c += 4) add_scaled_4(sums, four(c), row + c, count);
                for (; c <= n; c++) add_scaled(sums, M.part(t, c) + r0, row[c], count);
                for (c = l; c + 3 <= n; c += 4) {
                    add_multiple_4(four(c), sums, &e[c], count);
                    stored(c + 3);
                }
            }
            for (; c <= n; c++) {
                add_multiple(M.part(t, c) + r0, sums, e[c], count);
                stored(c);
            }
        } else if (column_update) {
            for (; c + 3 <= n; c += 4) {
                add_multiple_4(four(c), x, factor + c, count);
                stored(c + 3);
            }
            for (; c <= n; c++) {
                add_multiple(M.part(t, c) + r0, x, factor[c], count);
                stored(c);
            }
        }
    }
}

// The row step of step i, on row i of A once the column step has updated
// it: the Householder vector goes to e[l..n] and row[l..n] (scaled), and
// g, scale carry to the next step. Returns whether the rows are updated.
bool row_householder(const row_in_parts &row_i, int l, int n, double *row, dvec e, double &g, double &scale)
{
    double s = 0.0, f, h;
    g = scale = 0.0;
    for (int k = l; k <= n; k++) row[k] = row_i[k];
    for (int k = l; k <= n; k++) scale += std::fabs(row[k]);
    if (scale == 0.0) return false;
    for (int k = l; k <= n; k++) {
        row[k] /= scale;
        s += row[k] * row[k];
    }
    f = row[l];
    g = -transfer_sign(std::sqrt(s), f);
    h = f * g - s;
    row[l] = f - g;
    for (int k = l; k <= n; k++) e[k] = row[k] / h;
    return true;
}

} // namespace

namespace {

// What the owners share while they bidiagonalise, and each owner's part of
// a step (the order of their waits and publications is set out in
// FAST_PATH.md).
struct owned_bidiagonalisation {
    const owned_matrix &M;
    const int m, n, steps; // steps: later steps have no rows
    dvec w;
    chain_beside *chains; // the worker beside, or null
    sum_relay relay;      // the column step's dot products
    // Steps of either parity have their own: a step's leader reads the
    // sums of squares that the owners made during the step before, while
    // they make the next ones.
    sum_relay scales[2], squares[2];
    std::vector<double> next_scale; // each owner's, of the next step
    sync_word row_ready;
    step_handout handouts[2];
    std::vector<owner_word> left;
    // The row step's g and scale of every step, for e.
    std::vector<double> row_g, row_scale;
    // Each owner's own: the last pivot it made as a leader, and the last
    // step whose dot products it made during the step before.
    struct alignas(64) made_by_leader {
        int step = 0;
        double h = 0.0, g = 0.0;
    };
    std::vector<made_by_leader> pivots;
    std::vector<int> dots_made_for;
    const bool dots_on_the_way;

    owned_bidiagonalisation(const owned_matrix &M, dvec w, chain_beside *chains, bool dots_on_the_way)
        : M(M), m(M.m), n(M.n), steps(M.m < M.n ? M.m : M.n), w(w), chains(chains), relay(M.owners, M.n),
          scales{sum_relay(M.owners, 1), sum_relay(M.owners, 1)}, squares{sum_relay(M.owners, 1), sum_relay(M.owners, 1)},
          next_scale(static_cast<size_t>(M.owners)), handouts{step_handout(M.n), step_handout(M.n)},
          left(static_cast<size_t>(M.owners)), row_g(static_cast<size_t>(M.n) + 1), row_scale(static_cast<size_t>(M.n) + 1),
          pivots(static_cast<size_t>(M.owners)), dots_made_for(static_cast<size_t>(M.owners), 0),
          dots_on_the_way(dots_on_the_way)
    {
        for (int i = 1; i <= n; i++) w[i] = 0.0;
    }

    // Owner t's steps, until one is led by an owner after it.
    void owner(int t)
    {
        for (int i = 1; i <= steps && t >= M.owner_of(i - 1); i++) step(t, i);
        sync_set(left[static_cast<size_t>(t)].word, 1);
    }

    // The scale of step i's column step as owner t read it: taken during
    // the step before, except for the first.
    double column_scale(int t, int i, int lead)
    {
        if (i > 1) return next_scale[static_cast<size_t>(t)];
        chain_turns now(scales[i & 1], squares[i & 1], M, lead, t, i, chains);
        now.advance(true);
        return now.scale;
    }

    // Step i - 2 used this step's handout. Those of its owners that own
    // rows of step i finished with it before their turns in this step's
    // relays; the others must have left.
    void wait_for_owners_gone(int i, int lead)
    {
        const int lead_before = i > 2 ? M.owner_of(i - 3) : lead;
        for (int u = lead_before; u < lead; u++) sync_wait(left[static_cast<size_t>(u)].word, 1);
    }

    // The column step's pivot of step i, made by its leader (g and h of the
    // Householder vector); whether the column step updates the columns
    // after i.
    bool column_pivot(int t, int i, int lead, double scale, double &h, double &g)
    {
        // With the chains beside, the leader waits for its sum of squares
        // even when the scale is 0: the owners hand it the next column
        // only after that.
        if (t == lead && chains) wait_for_stamp(chains->squares.stamp, i);
        if (scale == 0.0) return false;
        if (t == lead) {
            made_pivot(t, i, true);
            h = pivots[static_cast<size_t>(t)].h;
            g = pivots[static_cast<size_t>(t)].g;
        }
        return i + 1 <= n;
    }

    // Step i's pivot, made by its leader t once the sum of squares is
    // complete (the leader of a nonzero scale, at most once a step: its
    // dot products may have made it during step i - 1); without `wait`,
    // false while the sum is not yet there.
    bool made_pivot(int t, int i, bool wait)
    {
        made_by_leader &made = pivots[static_cast<size_t>(t)];
        if (made.step == i) return true;
        double s;
        if (chains) {
            if (!wait && !stamp_shows(chains->squares.stamp, i)) return false;
            wait_for_stamp(chains->squares.stamp, i);
            s = chains->squares.value;
        } else {
            if (!wait && !stamp_shows(squares[i & 1].slot(M.owners - 1, 0).stamp, i)) return false;
            s = relayed_dot(squares[i & 1], M.owners, 0, i);
        }
        double &pivot = M.part(t, i)[i - 1 - M.begin(t)];
        double f = pivot;
        made.g = -transfer_sign(std::sqrt(s), f);
        made.h = f * made.g - s;
        pivot = f - made.g;
        made.step = i;
        return true;
    }

    // The leader's share of step i once the dot products are relayed: the
    // factors, row i's column update, and the row step from it into the
    // handout, which it publishes.
    void lead_row_step(int t, int i, bool column_update, double h, double &g_of_row, double &scale_of_row)
    {
        const int l = i + 1;
        step_handout &out = handouts[i & 1];
        const row_in_parts row_i(M, t, i);
        if (column_update) {
            double pivot = row_i[i];
            for (int j = l; j <= n; j++) out.factor[static_cast<size_t>(j)] = relayed_dot(relay, M.owners, j - l, i) / h;
            for (int j = l; j <= n; j++) row_i[j] += out.factor[static_cast<size_t>(j)] * pivot;
        }
        out.row_update =
            i != n && row_householder(row_i, l, n, out.row.data(), dvec(out.vec.data(), 0, n + 1), g_of_row, scale_of_row);
        sync_set(row_ready, i);
    }

    // Owner t's part of step i, led by the owner of row i.
    void step(int t, int i)
    {
        const int l = i + 1;
        const int lead = M.owner_of(i - 1);
        const step_handout &out = handouts[i & 1];
        // Step l's turns come into this step when it has a column step.
        const bool with_next = l <= m && l <= n;
        const int next_lead = with_next ? M.owner_of(i) : M.owners;
        double *ci = M.part(t, i);
        int a, b;
        M.local_rows(t, i - 1, a, b);
        const double own_scale = column_scale(t, i, lead);
        if (t == lead) wait_for_owners_gone(i, lead);
        double h = 0.0, column_g = 0.0;
        const bool column_update = column_pivot(t, i, lead, own_scale, h, column_g);
        if (column_update && dots_made_for[static_cast<size_t>(t)] != i) relay_dots(relay, M, lead, t, i, i - 1, l, n, i);
        double g_of_row = 0.0, scale_of_row = 0.0;
        if (t == lead)
            lead_row_step(t, i, column_update, h, g_of_row, scale_of_row);
        else
            wait_for_stamp(row_ready, i);
        const bool row_update = out.row_update;
        const bool turns_here = with_next && t >= next_lead;
        chain_turns later(scales[l & 1], squares[l & 1], M, next_lead, t, l, chains);
        // Step l's dot products read only columns l..n of the rows from l
        // on, as this step's update leaves them: the owner makes its part
        // of them on the way.
        next_dots dots(*this, later, t, l, next_lead, n);
        turns_on_the_way way{later, dots_on_the_way ? &dots : nullptr};
        if (column_update || row_update) fused_update(M, t, i, out, column_update, turns_here ? &way : nullptr);
        if (turns_here) {
            later.advance(true);
            next_scale[static_cast<size_t>(t)] = later.scale;
            if (dots_on_the_way) {
                advance_next_dots(dots, n, true);
                dots_made_for[static_cast<size_t>(t)] = l;
            }
        }
        if (own_scale != 0.0)
            for (int k = a; k < b; k++) ci[k] *= own_scale;
        if (t == lead) {
            if (row_update) {
                const row_in_parts row_i(M, t, i);
                for (int k = l; k <= n; k++) row_i[k] = out.row[static_cast<size_t>(k)] * scale_of_row;
            }
            w[i] = own_scale * column_g;
            row_g[static_cast<size_t>(i)] = g_of_row;
            row_scale[static_cast<size_t>(i)] = scale_of_row;
        }
    }

    // e and the yardstick from what each step's leader kept, in the
    // literal's order of i.
    void finish(dvec e, double &norm_out) const
    {
        double norm = 0.0;
        for (int i = 1; i <= n; i++) {
            e[i] = row_scale[static_cast<size_t>(i - 1)] * row_g[static_cast<size_t>(i - 1)];
            double size = std::fabs(w[i]) + std::fabs(e[i]);
            norm = norm > size ? norm : size;
        }
        norm_out = norm;
    }
};

void advance_next_dots(next_dots &d, int stored_through, bool wait)
{
    if (d.done) return;
    if (!d.ready) {
        if (d.chain.phase != chain_turns::DONE) return;
        // A zero scale leaves step l without a column update.
        if (d.chain.scale == 0.0 || d.groups == 0) {
            d.done = true;
            return;
        }
        if (d.t == d.lead && !d.B.made_pivot(d.t, d.l, wait)) return;
        d.ready = true;
    }
    const int j0 = d.l + 1, n = d.B.n;
    for (; d.q < d.groups; d.q++) {
        const int last = j0 + (d.q + 1) * GROUP - 1 < n ? j0 + (d.q + 1) * GROUP - 1 : n;
        if (last > stored_through) return;
        if (d.t > d.lead) {
            sync_word &before = d.B.relay.slot(d.t - 1, d.q).stamp;
            if (!wait && !stamp_shows(before, d.l)) return;
            wait_for_stamp(before, d.l);
        }
        continue_dot_groups(d.B.relay, d.B.M, d.lead, d.t, d.l, d.l - 1, j0, n, d.q, 1, d.l);
    }
    d.done = true;
}

} // namespace

void bidiagonalise_owned(thread_pool *pool, const owned_matrix &M, dvec w, dvec e, double &norm_out,
                         const svd_tuning &tuning)
{
    // A worker the owners leave free makes the scale and the squares; not
    // when other programs hold the cores the owners leave, where one more
    // thread that waits for the others only takes a core from them.
    std::unique_ptr<chain_beside> beside;
    if (M.owners >= FEWEST_OWNERS_FOR_CHAINS_BESIDE && M.owners < thread_pool_size(pool) &&
        M.owners < thread_pool_workers_worth_using(pool))
        beside = std::make_unique<chain_beside>(M.m, M.owners);
    owned_bidiagonalisation B(M, w, beside.get(), tuning.next_dots_in_update);
    run_together(pool, M.owners + (beside ? 1 : 0), [&](int t) {
        if (t == M.owners)
            make_chains_beside(M, B.steps, *beside);
        else
            B.owner(t);
    });
    B.finish(e, norm_out);
}

} // namespace svd_detail
