// The tall decomposition held by columns (svd_fast.h), its rows split over
// the threads.
#include "numerics/svd/svd_fast.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "numerics/memory/allocation_ledger.h"
#include "numerics/svd/detail/column_sums.h"
#include "numerics/svd/sign_and_hypot.h"
#include "numerics/svd/detail/recorded.h"
#include "numerics/svd/detail/kernels.h"
#include "numerics/svd/detail/v_by_rows.h"
#include "numerics/parallel/sync_word.h"
#include "numerics/parallel/team_policy.h"
#include "numerics/parallel/thread_pool.h"
#include "numerics/svd/detail/thread_scratch.h"

using namespace svd_detail;

namespace {

// Every step sweeps the whole trailing matrix two or three times, and the
// sweeps split the work differently (the dot products by column, the
// updates by row). Handing the pieces out afresh each time moves every
// element from one core's cache to another's at every sweep, which costs
// far more than the arithmetic. So the rows of A are
// split into contiguous ranges, one for each worker, for the whole
// decomposition, and each owner keeps its part of every column in storage
// of its own: parts of different owners that lie side by side in memory
// make the processors' prefetchers pull lines across the boundary, which
// costs nearly as much. A column's dot product, which must run over the
// rows in increasing order, is passed from one owner to the next: owner t
// continues the sums where owner t-1 left them, several columns at a time,
// so that the owners work on different groups of columns at once.

// A worker's share of a step is its rows times the trailing columns, while
// a hand-off costs the same however wide the matrix: so the rows that make
// an owner worth its hand-offs shrink as the matrix widens, to
// MIN_OWNED_ELEMENTS / n within FEWEST_OWNED_ROWS .. MIN_OWNED_ROWS. 256
// rows of 128 columns measured best at 12,625 x 128; 64 rows of 500 and of
// 1,000 columns made the passes of 500 to 3,840 genes of 20,000-gene tables
// 8-12 % faster than 256. Speed only: the number of owners never changes a
// result.
const int MIN_OWNED_ROWS = 256;
const int FEWEST_OWNED_ROWS = 64;
const long MIN_OWNED_ELEMENTS = 256L * 128;

int rows_worth_an_owner(int n)
{
    long rows = MIN_OWNED_ELEMENTS / (n > 0 ? n : 1);
    if (rows < FEWEST_OWNED_ROWS) rows = FEWEST_OWNED_ROWS;
    if (rows > MIN_OWNED_ROWS) rows = MIN_OWNED_ROWS;
    return static_cast<int>(rows);
}

// Each owner adds its hand-offs to every step's relays, which run through
// the owners one after the other, while it takes its share of the step's
// arithmetic off the others: a step takes about a m n / T + b T on T
// owners, least at T = sqrt(a m n / b). On a 15-core machine whose cores
// hand a cache line on in 0.2-0.3 us, the bidiagonalisations of
// 12,625 x 128's passes measured best at 3 owners from 531 to 2,335 rows,
// 5-6 to 3,958 and 8-10 above, where 14 had been taken from 3,584 rows on;
// the passes of 20,000 x 500, at 12-14 owners from 3,000 rows, stayed as
// fast. Whole runs took 2 % less time at 12,625 x 128, 4 % at 7,000 x 72
// and 6 % at 3,000 x 38 with svd_detail::elements_per_hand_off at
// 10,000. Speed only.
int owners_worth_their_hand_offs(int m, int n)
{
    if (svd_detail::elements_per_hand_off <= 0.0) return m;
    int owners = static_cast<int>(std::sqrt(static_cast<double>(m) * n / svd_detail::elements_per_hand_off) + 0.5);
    return owners > 1 ? owners : 1;
}

// Columns whose sums travel together from one owner to the next. Speed
// only: each column keeps its own sum in row order. A group is handed on
// as soon as it is done, and the next owner cannot start before, so a
// group should take an owner no longer than one column's chain of
// additions does. Six do: one vector of four columns and two scalar sums
// beside it (continue_column_sums) take the time of four alone, and with
// the stamp they fill one cache line. Six measured faster than four (the
// decompositions of 12,625 x 128 on 15 threads 5 % faster), and seven and
// eight slower.
const int GROUP = 6;

// Groups a single owner, which hands nothing on, sums in one sweep: four
// vectors of sums in flight hide the adder's latency.
const int MOST_GROUPS = 4;

// The m x n matrix A split by rows among the owners. Owner t has the
// 0-based rows first[t] .. first[t + 1] - 1; its part of column j is
// part(t, j), row k at part(t, j)[k - first[t]].
struct owned_matrix {
    int m = 0, n = 0, owners = 1;
    std::vector<int> first;
    std::vector<double *> parts; // owner t, column j at t * (n + 1) + j
    std::vector<dmat> blocks;    // owner t's columns, as rows of one block

    double *part(int t, int j) const { return parts[static_cast<size_t>(t) * (n + 1) + j]; }
    double *&part_slot(int t, int j) { return parts[static_cast<size_t>(t) * (n + 1) + j]; }
    int begin(int t) const { return first[static_cast<size_t>(t)]; }
    int end(int t) const { return first[static_cast<size_t>(t) + 1]; }
    int owner_of(int k) const
    {
        int t = 0;
        while (end(t) <= k) t++;
        return t;
    }
    // Element (k, j) of A, k 0-based.
    double &element(int k, int j) const
    {
        int t = owner_of(k);
        return part(t, j)[k - begin(t)];
    }
    // Owner t's rows from `from` on, as local indices [a, b).
    void local_rows(int t, int from, int &a, int &b) const
    {
        a = (from > begin(t) ? from : begin(t)) - begin(t);
        b = end(t) - begin(t);
        if (a > b) a = b;
    }
};

// Waits until `stamp` shows `value`; leaves by an exception when a peer
// of the job has failed.
void wait_for_stamp(sync_word &stamp, int value) { sync_wait(stamp, value); }

// Frees owner t's parts, if it holds them.
void free_owned_parts(owned_matrix &M, int t)
{
    if (static_cast<size_t>(t) >= M.blocks.size() || !M.blocks[static_cast<size_t>(t)]) return;
    dmat &block = M.blocks[static_cast<size_t>(t)];
    matrix_in_one_block_free(block, 1, M.n, 1, M.end(t) - M.begin(t));
    block = dmat();
    for (int j = 1; j <= M.n; j++) M.part_slot(t, j) = nullptr;
}

// Frees every part still held, on the calling thread (for the way out of
// a failed call).
void free_parts(owned_matrix &M)
{
    for (int t = 0; t < M.owners; t++) free_owned_parts(M, t);
}

// Frees each owner's parts on the worker that allocated them (fill_parts),
// where the heap and the ledger's record are that worker's own. From the
// caller every free looked through the other workers' records and reached
// into their heaps: 14 of the 370 ms at 12,625 x 128.
void release_parts(thread_pool *pool, owned_matrix &M)
{
    if (M.owners == 1)
        free_owned_parts(M, 0);
    else
        run_together(pool, M.owners, [&](int t) { free_owned_parts(M, t); });
}

// The diagonalisation is serial, and runs while U is formed when a worker
// is left free for it (decompose_owned). Keeping one back from
// the row owners pays while it costs the owners less than the
// diagonalisation takes: about n^2 rotations of a scalar recurrence at some
// 60 ns each, against the owners' share of the two sweeps over the matrix
// that one fewer owner adds, 6 m n^2 flops / (T (T - 1)) at some 10 GFLOP/s
// a core. So one is kept back while m < DIAGONALISATION_ROWS T (T - 1).
// Speed only: which worker does what never changes a result.
const int DIAGONALISATION_ROWS = 100;

bool keep_worker_for_diagonalisation(int m, int workers)
{
    return workers > 2 && static_cast<long long>(m) < static_cast<long long>(DIAGONALISATION_ROWS) * workers * (workers - 1);
}

// The decomposition's work as the team search counts it: it grows with the
// rows times the columns squared.
double step_work(int m, int n) { return static_cast<double>(m) * n * n; }

// The row owners of an m x n matrix: how many, and their ranges of rows;
// no part is allocated yet.
owned_matrix owners_for(thread_pool *pool, int m, int n)
{
    owned_matrix M;
    M.m = m;
    M.n = n;
    int most = std::min(m / rows_worth_an_owner(n), owners_worth_their_hand_offs(m, n));
    int workers = thread_pool_size(pool);
    if (most > workers - 1 && keep_worker_for_diagonalisation(m, workers)) most = workers - 1;
    // Every step waits for every owner, so owners that share their cores
    // with other work would hold each other up: only as many as the load
    // leaves room for.
    M.owners = thread_pool_team_size(pool, most, step_work(m, n));
    M.first.resize(static_cast<size_t>(M.owners) + 1);
    for (int t = 0; t < M.owners; t++) M.first[static_cast<size_t>(t)] = static_cast<int>(static_cast<long long>(m) * t / M.owners);
    M.first[static_cast<size_t>(M.owners)] = m;
    M.parts.assign(static_cast<size_t>(M.owners) * (n + 1), nullptr);
    return M;
}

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
                int stamp)
{
    const double *c = M.part(t, col);
    int a, b;
    M.local_rows(t, from, a, b);
    int groups = (j1 - j0) / GROUP + 1;
    for (int q = 0; q < groups;) {
        // A group goes on to the next owner as soon as it is done, so with
        // several owners the groups stay narrow; one owner alone takes
        // them several at a time (wider sweeps keep more sums in flight).
        int taken = 1;
        if (t > first) wait_for_stamp(relay.slot(t - 1, q).stamp, stamp);
        else if (first == M.owners - 1) taken = groups - q < MOST_GROUPS ? groups - q : MOST_GROUPS;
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

// cols[u][r] += f[u] * x[r] for u < width and r < count, four columns at a
// time sharing the loads of x.
VECTOR_CLONES void add_multiples(double *const *cols, int width, const double *x, const double *f, int count)
{
    int u = 0;
    for (; u + 4 <= width; u += 4) add_multiple_4(cols + u, x, f + u, count);
    for (; u < width; u++) add_multiple(cols[u], x, f[u], count);
}

// Rows handled together in the fused pass of a bidiagonalisation step,
// which sweeps their slices of the trailing columns twice (the row sums,
// then the row update). Long slices stream better than ones short enough
// to stay in the second-level cache between the sweeps: 2,048 rows made
// the bidiagonalisations of the 20,000-gene tables' passes 8-14 % faster
// than 256 (500 and 1,000 columns), and 12,625 x 128 2 % faster on one
// thread. Speed only: every element sees the same operations.
const int FUSED_ROWS = 2048;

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
// pass through several owners: the bidiagonalisations of 12,625 x 128's
// passes on 7 to 13 owners took 7-10 % less time with it, those on 3
// owners 8 % more, and 3,000 x 38 as a whole 2 % more. Speed only.
const int FEWEST_OWNERS_FOR_CHAINS_BESIDE = 6;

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
    bool shows(sync_word &word) const { return word.value.load(std::memory_order_acquire) == c; }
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

// Step i's column update (column c += factor[c] times column i) and row
// update on owner t's local rows a..b-1 of columns l..n, in blocks of
// rows: each element sees the column update first, then the row update,
// and each row's sum runs over the columns in increasing order. Four
// columns at a time share the loads of column i and of the row sums.
VECTOR_CLONES void fused_update(const owned_matrix &M, int t, int i, int l, int n, int a, int b,
                                const double *factor, const double *row, dvec e, bool column_update,
                                bool row_update, chain_turns *next)
{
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
        chain_turns *turns = r0 + count == b ? next : nullptr;
        auto stored = [&] {
            if (turns) turns->advance(false);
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
                    stored();
                }
            } else {
                for (; c + 3 <= n; c += 4) add_scaled_4(sums, four(c), row + c, count);
                for (; c <= n; c++) add_scaled(sums, M.part(t, c) + r0, row[c], count);
                for (c = l; c + 3 <= n; c += 4) {
                    add_multiple_4(four(c), sums, &e[c], count);
                    stored();
                }
            }
            for (; c <= n; c++) {
                add_multiple(M.part(t, c) + r0, sums, e[c], count);
                stored();
            }
        } else if (column_update) {
            for (; c + 3 <= n; c += 4) {
                add_multiple_4(four(c), x, factor + c, count);
                stored();
            }
            for (; c <= n; c++) {
                add_multiple(M.part(t, c) + r0, x, factor[c], count);
                stored();
            }
        }
    }
}

// Row i of A (1-based) in the parts of its owner t: column j at
// row_in_parts[j].
struct row_in_parts {
    const owned_matrix &M;
    int t, r;
    row_in_parts(const owned_matrix &M, int t, int i) : M(M), t(t), r(i - 1 - M.begin(t)) {}
    double &operator[](int j) const { return M.part(t, j)[r]; }
};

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

// Householder bidiagonalisation, all its steps in one job of the owners
// (the order of their waits and publications is set out in FAST_PATH.md).
// Step i is led by the owner of row i; the owners of the rows above it
// have nothing more to do and leave. The column step's scale and sum of
// squares are relayed through the owners in row order from the leader on,
// each dividing its own rows by the scale in between, or made by a worker
// beside them to which each hands its rows; each owner takes those turns
// while it updates its rows in the step before, as soon as its part of the
// column is done (only the first step takes them on their own). The leader
// forms the Householder vector's pivot. Then the owners relay the dot
// products of column i with the later columns, the leader finishes the
// column update of row i and makes the row step from it, and every owner
// runs the fused column and row update over its own rows.
// w, e and the yardstick are set after the job from what each step's
// leader kept.
void bidiagonalise_owned(thread_pool *pool, const owned_matrix &M, dvec w, dvec e, double &norm_out)
{
    const int m = M.m, n = M.n;
    const int steps = m < n ? m : n; // later steps have no rows
    sum_relay relay(M.owners, n);
    // Steps of either parity have their own: a step's leader reads the
    // sums of squares that the owners made during the step before, while
    // they make the next ones.
    sum_relay scales[2] = {sum_relay(M.owners, 1), sum_relay(M.owners, 1)};
    sum_relay squares[2] = {sum_relay(M.owners, 1), sum_relay(M.owners, 1)};
    std::vector<double> next_scale(static_cast<size_t>(M.owners)); // each owner's, of the next step
    sync_word row_ready;
    step_handout handouts[2] = {step_handout(n), step_handout(n)};
    std::vector<owner_word> left(static_cast<size_t>(M.owners));
    // The row step's g and scale of every step, for e.
    std::vector<double> row_g(static_cast<size_t>(n) + 1), row_scale(static_cast<size_t>(n) + 1);
    for (int i = 1; i <= n; i++) w[i] = 0.0;
    // A worker the owners leave free makes the scale and the squares; not
    // when other programs hold the cores the owners leave, where one more
    // thread that waits for the others only takes a core from them.
    std::unique_ptr<chain_beside> beside;
    if (M.owners >= FEWEST_OWNERS_FOR_CHAINS_BESIDE && M.owners < thread_pool_size(pool) &&
        M.owners < thread_pool_workers_worth_using(pool))
        beside = std::make_unique<chain_beside>(m, M.owners);
    chain_beside *chains = beside.get();
    run_together(pool, M.owners + (chains ? 1 : 0), [&](int t) {
        if (t == M.owners) {
            make_chains_beside(M, steps, *chains);
            return;
        }
        for (int i = 1; i <= steps; i++) {
            const int l = i + 1;
            const int lead = M.owner_of(i - 1);
            if (t < lead) break;
            step_handout &out = handouts[i & 1];
            // Step l's turns come into this step when it has a column step.
            const bool with_next = l <= m && l <= n;
            const int next_lead = with_next ? M.owner_of(i) : M.owners;
            double *ci = M.part(t, i);
            int a, b;
            M.local_rows(t, i - 1, a, b);
            double own_scale;
            if (i > 1) {
                own_scale = next_scale[static_cast<size_t>(t)];
            } else {
                chain_turns now(scales[i & 1], squares[i & 1], M, lead, t, i, chains);
                now.advance(true);
                own_scale = now.scale;
            }
            bool column_update = false;
            double h = 0.0, column_g = 0.0;
            if (t == lead) {
                // Step i - 2 used this handout. Those of its owners that own
                // rows of step i finished with it before their turns in this
                // step's relays; the others must have left.
                const int lead_before = i > 2 ? M.owner_of(i - 3) : lead;
                for (int u = lead_before; u < lead; u++) sync_wait(left[static_cast<size_t>(u)].word, 1);
            }
            // With the chains beside, the leader waits for its sum of squares
            // even when the scale is 0: the owners hand it the next column
            // only after that.
            double s = 0.0;
            if (t == lead && chains) {
                wait_for_stamp(chains->squares.stamp, i);
                s = chains->squares.value;
            }
            if (own_scale != 0.0) {
                if (t == lead) {
                    if (!chains) s = relayed_dot(squares[i & 1], M.owners, 0, i);
                    double &pivot = ci[i - 1 - M.begin(t)];
                    double f = pivot;
                    column_g = -transfer_sign(std::sqrt(s), f);
                    h = f * column_g - s;
                    pivot = f - column_g;
                }
                column_update = l <= n;
            }
            if (column_update) relay_dots(relay, M, lead, t, i, i - 1, l, n, i);
            double g_of_row = 0.0, scale_of_row = 0.0;
            if (t == lead) {
                const row_in_parts row_i(M, t, i);
                if (column_update) {
                    double pivot = row_i[i];
                    for (int j = l; j <= n; j++)
                        out.factor[static_cast<size_t>(j)] = relayed_dot(relay, M.owners, j - l, i) / h;
                    for (int j = l; j <= n; j++) row_i[j] += out.factor[static_cast<size_t>(j)] * pivot;
                }
                out.row_update = i != n && row_householder(row_i, l, n, out.row.data(), dvec(out.vec.data(), 0, n + 1),
                                                           g_of_row, scale_of_row);
                sync_set(row_ready, i);
            } else {
                wait_for_stamp(row_ready, i);
            }
            const bool row_update = out.row_update;
            const bool turns_here = with_next && t >= next_lead;
            chain_turns later(scales[l & 1], squares[l & 1], M, next_lead, t, l, chains);
            if (column_update || row_update) {
                int from, to;
                M.local_rows(t, i, from, to);
                fused_update(M, t, i, l, n, from, to, out.factor.data(), out.row.data(), dvec(out.vec.data(), 0, n + 1),
                             column_update, row_update, turns_here ? &later : nullptr);
            }
            if (turns_here) {
                later.advance(true);
                next_scale[static_cast<size_t>(t)] = later.scale;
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
        sync_set(left[static_cast<size_t>(t)].word, 1);
    });
    double norm = 0.0;
    for (int i = 1; i <= n; i++) {
        e[i] = row_scale[static_cast<size_t>(i - 1)] * row_g[static_cast<size_t>(i - 1)];
        double size = std::fabs(w[i]) + std::fabs(e[i]);
        norm = norm > size ? norm : size;
    }
    norm_out = norm;
}

// The left-hand transformations accumulated in place into U. Step i (from
// the last to the first): the owner of row i zeroes row i of the later
// columns, the owners relay the dot products of column i with those columns
// over rows i+1..m, each updates its own rows of them (rows >= i) and then
// scales its rows of column i, and the owner of row i adds 1 to the pivot.
struct u_accumulation {
    const owned_matrix &M;
    const std::vector<double> &diagonal; // w as the bidiagonalisation left it
    std::vector<double> pivots;          // each step's pivot, read before the job
    sum_relay relay;
    int steps;

    u_accumulation(const owned_matrix &M, const std::vector<double> &diagonal)
        : M(M), diagonal(diagonal), relay(M.owners, M.n), steps(M.m < M.n ? M.m : M.n)
    {
        // Step i changes its pivot only after every owner has read it.
        pivots.resize(static_cast<size_t>(steps) + 1);
        for (int i = 1; i <= steps; i++) pivots[static_cast<size_t>(i)] = M.element(i - 1, i);
    }
    double g(int i) const { return diagonal[static_cast<size_t>(i)]; }
    bool updates(int i) const { return g(i) != 0.0 && i + 1 <= M.n; }
    double inverse(int i) const { return g(i) != 0.0 ? 1.0 / g(i) : 0.0; }

    void zero_pivot_row(int t, int i) const
    {
        if (t == M.owner_of(i - 1)) {
            const row_in_parts row_i(M, t, i);
            for (int j = i + 1; j <= M.n; j++) row_i[j] = 0.0;
        }
    }
    // Owner t's update of columns j0.. (up to GROUP of them) in step i, with
    // the complete dot products sums[0..]: column j += f column i on rows >= i.
    void update_columns(int t, int i, int j0, int width, const double *sums) const
    {
        int a, b;
        M.local_rows(t, i - 1, a, b);
        double f[GROUP];
        double *cols[GROUP];
        for (int u = 0; u < width; u++) {
            f[u] = (sums[u] / pivots[static_cast<size_t>(i)]) * inverse(i);
            cols[u] = M.part(t, j0 + u) + a;
        }
        add_multiples(cols, width, M.part(t, i) + a, f, b - a);
    }
    // The end of owner t's step i, once it has updated all the later columns.
    void finish(int t, int i) const
    {
        int a, b;
        M.local_rows(t, i - 1, a, b);
        double *ci = M.part(t, i);
        if (g(i) != 0.0) {
            double scale = inverse(i);
            for (int k = a; k < b; k++) ci[k] *= scale;
        } else {
            for (int k = a; k < b; k++) ci[k] = 0.0;
        }
        if (t == M.owner_of(i - 1)) row_in_parts(M, t, i)[i] += 1.0;
    }
};

// One owner: each step's sums in wide sweeps (relay_dots), then the update.
void accumulate_u_alone(u_accumulation &U)
{
    const int n = U.M.n;
    for (int i = U.steps; i >= 1; i--) {
        U.zero_pivot_row(0, i);
        if (U.updates(i)) {
            relay_dots(U.relay, U.M, 0, 0, i, i, i + 1, n, i);
            for (int q = 0, j = i + 1; j <= n; q++, j += GROUP)
                U.update_columns(0, i, j, n - j + 1 < GROUP ? n - j + 1 : GROUP, U.relay.slot(0, q).s);
        }
        U.finish(0, i);
    }
}

// Columns in groups fixed by their index for the relay of the owners: group
// a holds columns a GROUP + 1 .. (a + 1) GROUP, those of a step that are
// right of its pivot column.
int group_of(int j) { return (j - 1) / GROUP; }
void group_columns(int a, int first, int n, int &j0, int &j1)
{
    j0 = a * GROUP + 1 > first ? a * GROUP + 1 : first;
    j1 = (a + 1) * GROUP < n ? (a + 1) * GROUP : n;
}

// Owner t's part of the sums of step i's group a: it continues owner t-1's
// sums over its rows > i and hands them on (stamp i).
void relay_group(u_accumulation &U, int t, int i, int a)
{
    const owned_matrix &M = U.M;
    int j0, j1;
    group_columns(a, i + 1, M.n, j0, j1);
    int width = j1 - j0 + 1;
    const double *columns[GROUP];
    double sums[GROUP];
    if (t > 0) wait_for_stamp(U.relay.slot(t - 1, a).stamp, i);
    for (int w = 0; w < width; w++) {
        columns[w] = M.part(t, j0 + w);
        sums[w] = t == 0 ? 0.0 : U.relay.slot(t - 1, a).s[w];
    }
    int ra, rb;
    M.local_rows(t, i, ra, rb);
    if (ra < rb) continue_column_sums(M.part(t, i), columns, width, ra, rb, sums);
    group_sums &mine = U.relay.slot(t, a);
    for (int w = 0; w < width; w++) mine.s[w] = sums[w];
    sync_set(mine.stamp, i);
}

// Several owners: owner t takes the steps as a pipeline. Step i's sums of a
// group of columns need only owner t's rows of those columns after step i+1
// (and column i, which step i+1 leaves alone), so owner t starts them as
// soon as it has that group's complete sums of step i+1 and has updated its
// rows with them, group by group from the last columns to the first; the
// group holding column i+1 comes last, after owner t has finished its rows
// of step i+1. The order of the waits is set out in FAST_PATH.md.
void accumulate_u_pipelined(u_accumulation &U, int t)
{
    const int n = U.M.n, last_owner = U.M.owners - 1;
    for (int i = U.steps; i >= 0; i--) {
        int before = i + 1; // the step this round finishes, if any
        bool finished = before > U.steps;
        if (i >= 1) U.zero_pivot_row(t, i);
        int lowest = i >= 1 ? i + 1 : 2;
        for (int a = group_of(n); lowest <= n && a >= group_of(lowest); a--) {
            if (!finished && U.updates(before) && a >= group_of(before + 1)) {
                int j0, j1;
                group_columns(a, before + 1, n, j0, j1);
                group_sums &complete = U.relay.slot(last_owner, a);
                wait_for_stamp(complete.stamp, before);
                U.update_columns(t, before, j0, j1 - j0 + 1, complete.s);
            }
            if (!finished && i >= 1 && a == group_of(i + 1)) {
                U.finish(t, before);
                finished = true;
            }
            if (i >= 1 && U.updates(i)) relay_group(U, t, i, a);
        }
        if (!finished) U.finish(t, before);
    }
}

// U formed by columns rather than by rows. Column j of U takes, besides
// itself, only column i of the bidiagonalisation in each step i < j, and
// nothing changes column i before its own step. So each worker forms whole
// columns of its own in a copy, reading every step's column i where the
// owners keep it, and nobody waits for anybody until all are done and the
// copies go back. Every element sees the steps in the same order, and each
// dot product still runs over the rows in order, inside one worker; which
// worker forms which column changes speed only.
//
// This pays where the relay's hand-offs cost more than its sweeps: up to
// some 4,000 rows, where the owners' parts fit their second-level caches
// (at 128 samples, U of 2,101 rows took 1.26 ms instead of 1.72, of 4,398
// rows 2.28 instead of 2.42; from 6,000 rows on the owners are faster; at
// 1,000 columns the passes of 2,184 to 4,114 rows took 8-20 % less time by
// columns, those of 5,000 rows and more the same). The copies hold U a
// second time, so only for matrices of at most BY_COLUMNS_MOST_ELEMENTS
// (which also keeps n below 2,049, as op_stream needs), and only when the
// memory limit leaves room.
const long BY_COLUMNS_MOST_ELEMENTS = 4L * 1024 * 1024;

// Columns whose sums one call carries side by side: sixteen keep four
// vectors in flight (continue_column_sums).
const int BY_COLUMNS_WIDTH = 16;

// Column j (2..n) is a target in steps 1..j-1, over the rows from the step
// on. The columns go to the workers largest first, each to the least
// loaded so far; each worker's list is in increasing order.
std::vector<std::vector<int>> deal_columns(int m, int n, int team)
{
    std::vector<std::vector<int>> dealt(static_cast<size_t>(team));
    std::vector<double> load(static_cast<size_t>(team), 0.0);
    for (int j = n; j >= 1; j--) {
        double work = static_cast<double>(j - 1) * m - 0.5 * static_cast<double>(j - 1) * j + 1.0;
        size_t least = 0;
        for (size_t w = 1; w < load.size(); w++)
            if (load[w] < load[least]) least = w;
        load[least] += work;
        dealt[least].push_back(j);
    }
    for (auto &columns : dealt) std::reverse(columns.begin(), columns.end());
    return dealt;
}

// One worker's columns (increasing), formed in `copy` (the c-th of them at
// copy + c m, row k at [k]) and handed back once `done` counts the team.
void accumulate_u_columns(const u_accumulation &U, const std::vector<int> &columns, double *copy, sync_word &done,
                          int team)
{
    const owned_matrix &M = U.M;
    const int m = M.m;
    const int count = static_cast<int>(columns.size());
    auto column = [&](int c) { return copy + static_cast<size_t>(c) * static_cast<size_t>(m); };
    auto rows_of = [&](int t) { return sizeof(double) * static_cast<size_t>(M.end(t) - M.begin(t)); };
    for (int c = 0; c < count; c++)
        for (int t = 0; t < M.owners; t++) std::memcpy(column(c) + M.begin(t), M.part(t, columns[static_cast<size_t>(c)]), rows_of(t));
    // Step i's targets are the columns from `first` on, right of column i.
    int first = count;
    double *targets[BY_COLUMNS_WIDTH];
    double sums[BY_COLUMNS_WIDTH], f[BY_COLUMNS_WIDTH];
    for (int i = U.steps; i >= 1; i--) {
        while (first > 0 && columns[static_cast<size_t>(first) - 1] > i) first--;
        for (int c = first; c < count; c++) column(c)[i - 1] = 0.0;
        for (int c0 = first; U.updates(i) && c0 < count; c0 += BY_COLUMNS_WIDTH) {
            int width = count - c0 < BY_COLUMNS_WIDTH ? count - c0 : BY_COLUMNS_WIDTH;
            for (int w = 0; w < width; w++) sums[w] = 0.0;
            for (int t = M.owner_of(i - 1); t < M.owners; t++) {
                int a, b;
                M.local_rows(t, i, a, b);
                for (int w = 0; w < width; w++) targets[w] = column(c0 + w) + M.begin(t);
                if (a < b) continue_column_sums(M.part(t, i), targets, width, a, b, sums);
            }
            for (int w = 0; w < width; w++) f[w] = (sums[w] / U.pivots[static_cast<size_t>(i)]) * U.inverse(i);
            for (int t = M.owner_of(i - 1); t < M.owners; t++) {
                int a, b;
                M.local_rows(t, i - 1, a, b);
                for (int w = 0; w < width; w++) targets[w] = column(c0 + w) + M.begin(t) + a;
                if (a < b) add_multiples(targets, width, M.part(t, i) + a, f, b - a);
            }
        }
        if (first > 0 && columns[static_cast<size_t>(first) - 1] == i) {
            double *ci = column(first - 1);
            if (U.g(i) != 0.0) {
                double scale = U.inverse(i);
                for (int k = i - 1; k < m; k++) ci[k] *= scale;
            } else {
                for (int k = i - 1; k < m; k++) ci[k] = 0.0;
            }
            ci[i - 1] += 1.0;
        }
    }
    // Everyone has read every step's column i: the copies go back.
    sync_add(done, 1);
    sync_wait(done, team);
    for (int c = 0; c < count; c++)
        for (int t = 0; t < M.owners; t++) std::memcpy(M.part(t, columns[static_cast<size_t>(c)]), column(c) + M.begin(t), rows_of(t));
}

// The workers that form U by columns, or 0 where the owners form it by
// rows: the cores the load leaves free less the one beside, and never
// fewer than own rows (the team the load left for the job). Not the owners
// alone whenever the machine is not wholly idle: a single other runnable
// thread at the pool's snapshot (a kernel worker, the shell that started
// the run) then halved the team of the passes below 4,096 rows, and
// 12,625 x 128 took 25 ms longer.
int by_columns_team(thread_pool *pool, const owned_matrix &M, bool beside)
{
    if (M.m < M.n || M.n < 2 || M.m > svd_detail::by_columns_most_rows ||
        static_cast<long>(M.m) * M.n > BY_COLUMNS_MOST_ELEMENTS)
        return 0;
    int size = thread_pool_size(pool);
    int free_cores = std::min(thread_pool_workers_worth_using(pool), size);
    int team = std::max(M.owners, free_cores - (beside ? 1 : 0));
    if (team > M.n - 1) team = M.n - 1;
    if (team < 2) return 0;
    size_t bytes = sizeof(double) * static_cast<size_t>(M.m) * static_cast<size_t>(M.n);
    if (!ledger_reserve(bytes)) return 0;
    ledger_unreserve(bytes);
    return team;
}

// The owners' panels of rows, as apply_ops_owned and apply_streamed take
// them: owner, first local row.
std::vector<std::pair<int, int>> panels_of(const owned_matrix &M)
{
    std::vector<std::pair<int, int>> panels;
    for (int t = 0; t < M.owners; t++)
        for (int r0 = 0; r0 < M.end(t) - M.begin(t); r0 += PANEL_ROWS) panels.push_back({t, r0});
    return panels;
}

// Panel p's rows of columns 1..n into `panel` (column j at j PANEL_ROWS),
// or back; returns the panel's height.
int panel_in(const owned_matrix &M, const std::pair<int, int> &p, double *panel)
{
    int height = M.end(p.first) - M.begin(p.first) - p.second;
    if (height > PANEL_ROWS) height = PANEL_ROWS;
    for (int j = 1; j <= M.n; j++) {
        const double *from = M.part(p.first, j) + p.second;
        double *to = panel + static_cast<size_t>(j) * PANEL_ROWS;
        for (int r = 0; r < height; r++) to[r] = from[r];
    }
    return height;
}
void panel_out(const owned_matrix &M, const std::pair<int, int> &p, const double *panel, int height)
{
    for (int j = 1; j <= M.n; j++) {
        double *to = M.part(p.first, j) + p.second;
        const double *from = panel + static_cast<size_t>(j) * PANEL_ROWS;
        for (int r = 0; r < height; r++) to[r] = from[r];
    }
}

// Panel p of the owners' rows through `panel`: in, rotated by
// `apply(panel, height)`, and back.
template <class Apply>
void rotate_panel(const owned_matrix &M, const std::pair<int, int> &p, double *panel, Apply apply)
{
    int height = panel_in(M, p, panel);
    apply(panel, height);
    panel_out(M, p, panel, height);
}

// Waits until the stream has ended.
void wait_for_end(sync_word &published)
{
    for (int seen = published.value.load(std::memory_order_acquire); !(seen & op_stream::ENDED);)
        seen = sync_wait_past(published, seen);
}

// Worker w of `team` applies the rotations to every team-th panel while the
// worker beside still records them: each batch as it is published, to all
// its panels in turn, so each row gets every rotation in order.
void apply_streamed(const owned_matrix &M, const std::vector<std::pair<int, int>> &panels, int w, int team,
                    op_stream &ops)
{
    const size_t stride = static_cast<size_t>(M.n + 1) * PANEL_ROWS;
    std::vector<size_t> mine;
    for (size_t p = static_cast<size_t>(w); p < panels.size(); p += static_cast<size_t>(team)) mine.push_back(p);
    panel_store store = new_panel_store(stride * mine.size());
    std::vector<int> height(mine.size());
    std::vector<double *> at(mine.size());
    for (size_t q = 0; q < mine.size(); q++) {
        at[q] = store.get() + q * stride;
        height[q] = panel_in(M, panels[mine[q]], at[q]);
    }
    apply_stream_as_published(ops, at.data(), height.data(), mine.size());
    for (size_t q = 0; q < mine.size(); q++) panel_out(M, panels[mine[q]], at[q], height[q]);
}

// U formed by columns on `team` workers; with `beside`, one more runs it
// meanwhile. With `stream` (which `beside` fills), the workers then apply
// its rotations to U as they come.
void accumulate_u_by_columns(thread_pool *pool, const owned_matrix &M, const std::vector<double> &diagonal, int team,
                             const std::function<void()> &beside, op_stream *stream)
{
    u_accumulation U(M, diagonal);
    std::vector<std::vector<int>> dealt = deal_columns(M.m, M.n, team);
    const int elements = M.m * M.n;
    dvec copies = dvector(1, elements);
    std::vector<double *> start(static_cast<size_t>(team));
    for (size_t t = 0, used = 0; t < start.size(); used += dealt[t].size() * static_cast<size_t>(M.m), t++)
        start[t] = copies.data() + used;
    std::vector<std::pair<int, int>> panels;
    if (stream) panels = panels_of(M);
    sync_word done, back, way;
    std::atomic<int> next_panel{0};
    try {
        // The diagonalisation beside is the job's long pole: after a
        // bidiagonalisation on a few owners, the workers that slept
        // through it took the caller 0.1 ms to wake, and as the last body
        // it started only then.
        const int bodies = team + (beside ? 1 : 0);
        run_together(pool, bodies, [&](int body) {
            const int t = beside ? role_beside_first(body, bodies) : body;
            if (t == team) {
                beside();
                return;
            }
            accumulate_u_columns(U, dealt[static_cast<size_t>(t)], start[static_cast<size_t>(t)], done, team);
            if (!stream) return;
            // The panels take rows of every column: all copies must be back.
            sync_add(back, 1);
            sync_wait(back, team);
            // Once every rotation is in, the panels go to whichever worker
            // is free; before, each worker keeps its share as they come.
            // One worker decides for all, so that every panel is taken.
            if (t == 0) {
                if (!svd_detail::rotations_applied_as_recorded) wait_for_end(stream->published);
                sync_set(way, stream->published.value.load(std::memory_order_acquire) & op_stream::ENDED ? 2 : 1);
            }
            if (sync_wait_past(way, 0) == 1) {
                apply_streamed(M, panels, t, team, *stream);
                return;
            }
            panel_store panel = new_panel_store(static_cast<size_t>(M.n + 1) * PANEL_ROWS);
            int total = stream->published.value.load(std::memory_order_acquire) & op_stream::COUNT;
            const streamed_runs runs = runs_of_stream(*stream, 0, total);
            for (size_t p; (p = static_cast<size_t>(next_panel.fetch_add(1))) < panels.size();)
                rotate_panel(M, panels[p], panel.get(),
                             [&](double *rows, int height) { apply_streamed_runs_to_panel(rows, height, runs); });
        });
    } catch (...) {
        dvector_free(copies, 1, elements);
        throw;
    }
    dvector_free(copies, 1, elements);
}

// U formed from the owners' rows in one job: no join between the steps. With
// `beside`, one more worker runs it meanwhile.
void accumulate_u_owned(thread_pool *pool, const owned_matrix &M, const std::vector<double> &diagonal,
                        const std::function<void()> &beside)
{
    u_accumulation U(M, diagonal);
    run_together(pool, M.owners + (beside ? 1 : 0), [&](int t) {
        if (t == M.owners)
            beside();
        else if (M.owners == 1)
            accumulate_u_alone(U);
        else
            accumulate_u_pipelined(U, t);
    });
}

// The recorded operations on U's columns are applied to panels of U's
// rows. Each panel takes many operations per element,
// so here the panels go to whichever worker is free rather than to their
// owner.
void apply_ops_owned(thread_pool *pool, const owned_matrix &M, const std::vector<column_op> &ops)
{
    if (ops.empty() || M.m < 1) return;
    int n = M.n;
    std::vector<std::pair<int, int>> panels = panels_of(M);
    int count = static_cast<int>(panels.size());
    // A chunk of a few panels at least, when the operations are few; else
    // a chunk a panel, so that the workers end together: a panel of a
    // thousand columns takes milliseconds, and chunks of ten of them (as
    // many chunks as parallel_for makes) left workers idle for a tenth of
    // the time. The grain changes speed only: panels are independent rows.
    int per_chunk = 1 + 4096 / (static_cast<int>(ops.size()) + 1);
    int chunks = (count + per_chunk - 1) / per_chunk;
    const std::vector<op_run> runs = runs_of(ops.data(), ops.size());
    parallel_for_each(pool, chunks, [&](int, int begin, int end) {
        panel_store panel = new_panel_store(static_cast<size_t>(n + 1) * PANEL_ROWS);
        for (int p = begin * per_chunk; p < end * per_chunk && p < count; p++)
            rotate_panel(M, panels[static_cast<size_t>(p)], panel.get(),
                         [&](double *rows, int height) { apply_runs_to_panel(rows, height, ops.data(), runs); });
    });
}

// Bidiagonalises the owners' matrix and forms U in its place, with the
// singular values in w; e is scratch of n elements.
void decompose_owned(thread_pool *pool, const owned_matrix &M, dvec w, dvec e)
{
    const int m = M.m, n = M.n;
    double norm;
    bidiagonalise_owned(pool, M, w, e, norm);
    // The diagonalisation changes w and reads only w and e, so it can
    // run while U is formed from the bidiagonal's own diagonal, on a
    // worker the owners leave free.
    std::vector<double> diagonal(static_cast<size_t>(n) + 1);
    for (int i = 1; i <= n; i++) diagonal[static_cast<size_t>(i)] = w[i];
    // Rotation records are reused across calls on the same thread; the
    // worker beside fills the caller's.
    std::vector<column_op> &u_ops = thread_scratch_here().u_ops;
    u_ops.clear();
    auto diagonalise_u = [&] { diagonalise(n, w, e, norm, &u_ops, nullptr); };
    // Not for a small pass beside other programs: waking one more
    // worker there cost more (6 ms a pass at 3,051 x 38 beside a busy
    // loop on every core) than the diagonalisation it took over.
    bool beside = M.owners < thread_pool_size(pool) && !thread_pool_job_is_small(pool, step_work(m, n));
    // U formed by columns takes little time, often less than the
    // diagonalisation beside it: then its workers apply the rotations
    // as they are recorded.
    int column_team = by_columns_team(pool, M, beside);
    bool streamed = column_team > 0 && beside;
    std::unique_ptr<op_stream> stream;
    if (streamed) {
        // The stream holds the rotations instead: the record kept from
        // earlier calls would only add its size to the peak.
        std::vector<column_op>().swap(u_ops);
        stream = std::make_unique<op_stream>(n);
    }
    auto diagonalise_streaming = [&] { diagonalise_streamed(n, w, e, norm, *stream); };
    std::function<void()> beside_job;
    if (beside) beside_job = streamed ? std::function<void()>(diagonalise_streaming) : std::function<void()>(diagonalise_u);
    if (column_team > 0)
        accumulate_u_by_columns(pool, M, diagonal, column_team, beside_job, stream.get());
    else
        accumulate_u_owned(pool, M, diagonal, beside_job);
    if (!beside) diagonalise_u();
    if (!streamed) apply_ops_owned(pool, M, u_ops);
}

tall_columns view_of(const owned_matrix &M)
{
    return tall_columns{M.n, M.owners, M.first.data(), M.parts.data()};
}

// Each owner allocates and fills its own parts, which are then in its
// caches when the first step begins. An owner's columns lie in one block
// of its own (matrix_in_one_block: long columns each from a cache line on,
// huge pages where the system gives them): one allocation rather than one
// a column, whose growing of the workers' heaps the kernel took one at a
// time (the first pass at 20,000 x 1,000 waited 30 ms for its parts).
void fill_parts(thread_pool *pool, owned_matrix &M, const std::function<void(const tall_columns &, int owner)> &fill)
{
    const tall_columns view = view_of(M);
    M.blocks.assign(static_cast<size_t>(M.owners), dmat());
    auto take_part = [&](int t) {
        dmat &block = M.blocks[static_cast<size_t>(t)];
        block = matrix_in_one_block(1, M.n, 1, M.end(t) - M.begin(t));
        for (int j = 1; j <= M.n; j++) {
            if (svd_detail::before_owned_part) svd_detail::before_owned_part(t, j);
            M.part_slot(t, j) = block[j].data();
        }
        fill(view, t);
    };
    if (M.owners == 1)
        take_part(0);
    else
        run_together(pool, M.owners, take_part);
}

// Row i of the bidiagonalised matrix from column i + 1 on, for every row
// i < n, copied from the owners into row i of R: what the right-hand
// accumulation reads.
void gather_row_steps(thread_pool *pool, const owned_matrix &M, dmat R)
{
    const int n = M.n, rows = M.m < n - 1 ? M.m : n - 1;
    auto gather = [&](int t) {
        const int a = M.begin(t), b = M.end(t) < rows ? M.end(t) : rows;
        // Row r (0-based) has the columns j >= r + 2.
        for (int j = 2; j <= n; j++) {
            const double *part = M.part(t, j);
            const int top = b < j - 1 ? b : j - 1;
            for (int r = a; r < top; r++) R[r + 1][j] = part[r - a];
        }
    };
    if (M.owners == 1)
        gather(0);
    else
        run_together(pool, M.owners, gather);
}

} // namespace

void (*svd_detail::before_owned_part)(int owner, int column) = nullptr;
int svd_detail::by_columns_most_rows = 4096;
double svd_detail::elements_per_hand_off = 10000.0;
bool svd_detail::rotations_applied_as_recorded = true;

void svd_decompose_u_in_parts(int m, int n, dvec w, thread_pool *pool,
                              const std::function<void(const tall_columns &, int owner)> &fill,
                              const std::function<void(const tall_columns &)> &read)
{
    dvec e = dvector(1, n);
    owned_matrix M;
    auto started = std::chrono::steady_clock::now();
    try {
        M = owners_for(pool, m, n);
        fill_parts(pool, M, fill);
        decompose_owned(pool, M, w, e);
        read(view_of(M));
        release_parts(pool, M);
    } catch (...) {
        free_parts(M);
        dvector_free(e, 1, n);
        throw;
    }
    dvector_free(e, 1, n);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    thread_pool_team_report(pool, M.owners, step_work(m, n), seconds);
}

bool svd_v_in_parts_pays(int m, int n, thread_pool *pool)
{
    return n >= 2 && m >= n && thread_pool_size(pool) > 1 && m / rows_worth_an_owner(n) >= 2;
}

namespace {

// A decomposition held by rows that forms V, between its stages: the
// bidiagonal form's e and yardstick, the row owners' parts until the row
// steps are taken out of them into R, and V transposed. Frees what it
// still holds when it goes.
struct v_in_parts {
    int m, n;
    dvec e;
    owned_matrix M;
    dmat R, VT;
    double norm = 0.0;

    v_in_parts(int m, int n) : m(m), n(n), e(dvector(1, n)) {}
    v_in_parts(const v_in_parts &) = delete;
    v_in_parts &operator=(const v_in_parts &) = delete;
    ~v_in_parts()
    {
        free_parts(M);
        if (VT) matrix_in_one_block_free(VT, 1, n, 1, n);
        drop_row_steps();
        dvector_free(e, 1, n);
    }
    void drop_row_steps()
    {
        if (R) matrix_in_one_block_free(R, 1, n, 1, n);
        R = dmat();
    }
};

// The owners fill and bidiagonalise the matrix (w and D.e), and the row
// steps come out of their parts into D.R, which are then freed.
void bidiagonalise_into_rows(v_in_parts &D, dvec w, thread_pool *pool,
                             const std::function<void(const tall_columns &, int owner)> &fill)
{
    D.M = owners_for(pool, D.m, D.n);
    fill_parts(pool, D.M, fill);
    bidiagonalise_owned(pool, D.M, w, D.e, D.norm);
    D.R = matrix_in_one_block(1, D.n, 1, D.n);
    gather_row_steps(pool, D.M, D.R);
    release_parts(pool, D.M);
    D.VT = matrix_in_one_block(1, D.n, 1, D.n);
}

} // namespace

void svd_decompose_v_in_parts(int m, int n, dvec w, dmat V, thread_pool *pool,
                              const std::function<void(const tall_columns &, int owner)> &fill)
{
    auto started = std::chrono::steady_clock::now();
    v_in_parts D(m, n);
    bidiagonalise_into_rows(D, w, pool, fill);
    const int owners = D.M.owners;
    // The diagonalisation reads and changes only w and e, which the
    // accumulation has read before it starts: it runs beside on a worker.
    // Rotation records are reused across calls on the same thread.
    std::vector<column_op> &v_ops = thread_scratch_here().v_ops_in_parts;
    v_ops.clear();
    auto diagonalise_v = [&] { diagonalise(n, w, D.e, D.norm, nullptr, &v_ops); };
    bool beside = !thread_pool_job_is_small(pool, step_work(m, n));
    if (beside && svd_detail::rotations_applied_as_recorded) {
        // The accumulation's job ends only with the diagonalisation beside
        // it (54 ms at 1,000 x 937), so V's rows take its rotations as they
        // are recorded rather than after it.
        op_stream stream(n);
        const v_as_recorded then{&stream, V};
        accumulate_v_transposed(D.R, D.e, n, D.VT, pool, [&] { diagonalise_streamed_v(n, w, D.e, D.norm, stream); }, &then);
    } else {
        accumulate_v_transposed(D.R, D.e, n, D.VT, pool, beside ? std::function<void()>(diagonalise_v) : nullptr);
        if (!beside) diagonalise_v();
        D.drop_row_steps();
        apply_ops_from_transposed(D.VT, n, v_ops, V, pool);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    thread_pool_team_report(pool, owners, step_work(m, n), seconds);
}

void svd_decompose_v_together_in_parts(const v_in_parts_problem *problems, int count)
{
    if (count < 1 || count > MOST_DECOMPOSED_TOGETHER)
        throw std::invalid_argument("svd_decompose_v_together_in_parts: count out of range");
    std::optional<v_in_parts> parts[MOST_DECOMPOSED_TOGETHER];
    std::vector<column_op> *ops = thread_scratch_here().together_in_parts;
    bidiagonal_form forms[MOST_DECOMPOSED_TOGETHER];
    for (int q = 0; q < count; q++) {
        const v_in_parts_problem &p = problems[q];
        v_in_parts &D = parts[q].emplace(p.m, p.n);
        bidiagonalise_into_rows(D, p.w, nullptr, p.fill);
    }
    for (int q = 0; q < count; q++) {
        const v_in_parts_problem &p = problems[q];
        v_in_parts &D = *parts[q];
        accumulate_v_transposed(D.R, D.e, p.n, D.VT, nullptr, nullptr);
        D.drop_row_steps();
        ops[q].clear();
        forms[q] = {p.n, p.w, D.e, D.norm, nullptr, &ops[q]};
    }
    diagonalise_together(forms, count);
    for (int q = 0; q < count; q++) apply_ops_from_transposed(parts[q]->VT, problems[q].n, ops[q], problems[q].V, nullptr);
}
