// U formed in the owners' parts, by the owners or by columns, with the
// diagonalisation beside it and its rotations applied to U.
#include "numerics/svd/detail/tall_u.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "numerics/memory/allocation_ledger.h"
#include "numerics/parallel/sync_word.h"
#include "numerics/parallel/team_policy.h"
#include "numerics/parallel/thread_pool.h"
#include "numerics/svd/detail/column_sums.h"
#include "numerics/svd/detail/kernels.h"
#include "numerics/svd/detail/recorded.h"
#include "numerics/svd/detail/relays.h"
#include "numerics/svd/detail/thread_scratch.h"

namespace svd_detail {

namespace {

// cols[u][r] += f[u] * x[r] for u < width and r < count, four columns at a
// time sharing the loads of x.
VECTOR_CLONES void add_multiples(double *const *cols, int width, const double *x, const double *f, int count)
{
    int u = 0;
    for (; u + 4 <= width; u += 4) add_multiple_4(cols + u, x, f + u, count);
    for (; u < width; u++) add_multiple(cols[u], x, f[u], count);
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
// some 4,000 rows (svd_tuning's by_columns_most_rows), where the owners'
// parts fit their second-level caches. The copies hold U a second time, so only for matrices of at most BY_COLUMNS_MOST_ELEMENTS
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
// the run) would then halve the team of the passes below 4,096 rows.
int by_columns_team(thread_pool *pool, const owned_matrix &M, bool beside, int most_rows)
{
    if (M.m < M.n || M.n < 2 || M.m > most_rows ||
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
// its rotations to U, as they come when `as_recorded`, else once all are in.
void accumulate_u_by_columns(thread_pool *pool, const owned_matrix &M, const std::vector<double> &diagonal, int team,
                             const std::function<void()> &beside, op_stream *stream, bool as_recorded)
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
        // bidiagonalisation on a few owners the caller wakes the workers
        // that slept through it one by one, and as the last body it would
        // start only then.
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
                if (!as_recorded) wait_for_end(stream->published);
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

} // namespace

void form_u_and_diagonalise(thread_pool *pool, const owned_matrix &M, dvec w, dvec e, double norm,
                            const svd_tuning &tuning)
{
    const int m = M.m, n = M.n;
    // The diagonalisation changes w and reads only w and e, so it can
    // run while U is formed from the bidiagonal's own diagonal, on a
    // worker the owners leave free.
    std::vector<double> diagonal(static_cast<size_t>(n) + 1);
    for (int i = 1; i <= n; i++) diagonal[static_cast<size_t>(i)] = w[i];
    // Rotation records are reused across calls on the same thread; the
    // worker beside fills the caller's.
    std::vector<column_op> &u_ops = thread_scratch_here().u_ops;
    ready_record(u_ops, n);
    auto diagonalise_u = [&] { diagonalise(n, w, e, norm, &u_ops, nullptr); };
    // Only on a core the owners leave free (other runs sharing the cores
    // take the rest), and not for a small pass beside other programs:
    // waking one more worker there costs more than the diagonalisation it
    // takes over.
    bool beside = M.owners < thread_pool_workers_worth_using(pool) && !thread_pool_job_is_small(pool, step_work(m, n));
    // U formed by columns takes little time, often less than the
    // diagonalisation beside it: then its workers apply the rotations
    // as they are recorded.
    int column_team = by_columns_team(pool, M, beside, tuning.by_columns_most_rows);
    bool streamed = column_team > 0 && beside;
    std::unique_ptr<op_stream> stream;
    if (streamed) {
        // The stream holds the rotations instead: the record kept from
        // earlier calls would only add its size to the peak.
        std::vector<column_op>().swap(u_ops);
        stream = std::make_unique<op_stream>(n, tuning.before_rotations_published);
    }
    auto diagonalise_streaming = [&] { diagonalise_streamed(n, w, e, norm, *stream); };
    std::function<void()> beside_job;
    if (beside) beside_job = streamed ? std::function<void()>(diagonalise_streaming) : std::function<void()>(diagonalise_u);
    if (column_team > 0)
        accumulate_u_by_columns(pool, M, diagonal, column_team, beside_job, stream.get(), tuning.rotations_applied_as_recorded);
    else
        accumulate_u_owned(pool, M, diagonal, beside_job);
    if (!beside) diagonalise_u();
    if (!streamed) apply_ops_owned(pool, M, u_ops);
    release_large_record(u_ops);
}

} // namespace svd_detail
