#include "numerics/svd/detail/v_by_rows.h"

#include <atomic>
#include <vector>

#include "numerics/parallel/sync_word.h"
#include "numerics/parallel/team_policy.h"
#include "numerics/parallel/thread_pool.h"
#include "numerics/svd/detail/column_sums.h"
#include "numerics/svd/detail/kernels.h"

using namespace svd_detail;

// Step i of the literal accumulation (from i = n - 1 down to 1, l = i + 1,
// g = e[l]) writes the reflection's vector, (A[i][j] / A[i][l]) / g, into
// column i of V from row l on; then every column j >= l takes the sum
// s = A[i][l..n] . V[l..n][j] and the update V[l..n][j] += s * V[l..n][i];
// then row i and column i of V from l on are zeroed, and V[i][i] = 1.
// Column j of V is read and written only by its own sum and update, which
// read besides only row i of A and the vector. So with V transposed, row j
// of VT goes through every step by itself: it starts as e_j from column j
// on, and at each step i < j takes the sum and update on columns l..n and
// a zero in column i. Steps i >= j leave it as it is. Rows are independent
// of each other, and a block of them goes through all its steps while it
// stays in cache.

namespace {

// Rows of VT taken through the steps together: their sums run side by
// side in vectors (continue_column_sums), and each step's row of A and
// vector are read once for all of them. Speed only.
const int BLOCK_ROWS = 16;

// Whether step i reflects (e[i + 1] nonzero, as the literal's g), and
// its vector: vectors[i][k] = (row_steps[i][k] / row_steps[i][i + 1]) / e[i + 1]
// for k = i + 1..n.
void reflection_vectors(dmat row_steps, dvec e, int n, dmat vectors, std::vector<char> &reflects, thread_pool *pool)
{
    parallel_for(pool, n - 1, 64, [&](int, int begin, int end) {
        for (int i = begin + 1; i <= end; i++) {
            int l = i + 1;
            double g = e[l];
            reflects[static_cast<size_t>(i)] = g != 0.0;
            if (g == 0.0) continue;
            const double *a = row_steps[i].data();
            double *v = vectors[i].data();
            for (int k = l; k <= n; k++) v[k - 1] = (a[k - 1] / a[l - 1]) / g;
        }
    });
}

// Rows first..last of VT through every step.
VECTOR_CLONES void accumulate_block(dmat row_steps, dmat vectors, const char *reflects, int n, int first, int last,
                                    dmat VT)
{
    for (int j = first; j <= last; j++) {
        double *v = VT[j].data();
        v[j - 1] = 1.0;
        for (int k = j + 1; k <= n; k++) v[k - 1] = 0.0;
    }
    for (int i = last - 1; i >= 1; i--) {
        const int l = i + 1, len = n - i;
        // Rows from l on take part in step i.
        const int top = first > l ? first : l;
        const int count = last - top + 1;
        if (reflects[i]) {
            const double *a = row_steps[i].data() + i;
            const double *vector = vectors[i].data() + i;
            double *rows[BLOCK_ROWS];
            const double *read[BLOCK_ROWS];
            double sums[BLOCK_ROWS];
            for (int u = 0; u < count; u++) {
                rows[u] = VT[top + u].data() + i;
                read[u] = rows[u];
                sums[u] = 0.0;
            }
            continue_column_sums(a, read, count, 0, len, sums);
            int u = 0;
            for (; u + 4 <= count; u += 4) add_multiple_4(rows + u, vector, sums + u, len);
            for (; u < count; u++) add_multiple(rows[u], vector, sums[u], len);
        }
        for (int j = top; j <= last; j++) VT[j][i] = 0.0;
    }
}

// V's rows r0 + 1.. (at most PANEL_ROWS of them) out of VT into `panel`,
// column j at j PANEL_ROWS; returns how many.
int panel_from_transposed(dmat VT, int n, int r0, double *panel)
{
    int count = n - r0 < PANEL_ROWS ? n - r0 : PANEL_ROWS;
    for (int j = 1; j <= n; j++) {
        const double *from = VT[j].data() + r0;
        double *to = panel + static_cast<size_t>(j) * PANEL_ROWS;
        for (int r = 0; r < count; r++) to[r] = from[r];
    }
    return count;
}

// The panel's `count` rows into V's rows r0 + 1...
void panel_into_rows(const double *panel, int count, int n, int r0, dmat V)
{
    for (int r = 0; r < count; r++) {
        double *row = V[r0 + 1 + r].data();
        for (int j = 1; j <= n; j++) row[j - 1] = panel[static_cast<size_t>(j) * PANEL_ROWS + r];
    }
}

// Worker w of `workers` takes every workers-th panel of V's rows out of VT,
// gives them the stream's operations as they are published, and puts them
// into V once it has ended.
void apply_stream_from_transposed(dmat VT, int n, const v_as_recorded &then, int w, int workers)
{
    const int panels = (n + PANEL_ROWS - 1) / PANEL_ROWS;
    const size_t stride = static_cast<size_t>(n + 1) * PANEL_ROWS;
    std::vector<int> mine;
    for (int p = w; p < panels; p += workers) mine.push_back(p);
    panel_store store = new_panel_store(stride * mine.size());
    std::vector<double *> at(mine.size());
    std::vector<int> rows(mine.size());
    for (size_t q = 0; q < mine.size(); q++) {
        at[q] = store.get() + q * stride;
        rows[q] = panel_from_transposed(VT, n, mine[q] * PANEL_ROWS, at[q]);
    }
    apply_stream_as_published(*then.ops, at.data(), rows.data(), mine.size());
    for (size_t q = 0; q < mine.size(); q++) panel_into_rows(at[q], rows[q], n, mine[q] * PANEL_ROWS, then.V);
}

} // namespace

void svd_detail::accumulate_v_transposed(dmat row_steps, dvec e, int n, dmat VT, thread_pool *pool,
                                         const std::function<void()> &beside, const v_as_recorded *then)
{
    dmat vectors = matrix_in_one_block(1, n, 1, n);
    try {
        // Read before `beside` may change e.
        std::vector<char> reflects(static_cast<size_t>(n) + 1, 0);
        reflection_vectors(row_steps, e, n, vectors, reflects, pool);
        const int blocks = (n + BLOCK_ROWS - 1) / BLOCK_ROWS;
        // The last rows take the most steps: they go first.
        std::atomic<int> next{0};
        sync_word blocks_done;
        auto take_blocks = [&] {
            for (int b; (b = next.fetch_add(1, std::memory_order_relaxed)) < blocks;) {
                int block = blocks - 1 - b;
                int first = block * BLOCK_ROWS + 1;
                int last = first + BLOCK_ROWS - 1 < n ? first + BLOCK_ROWS - 1 : n;
                accumulate_block(row_steps, vectors, reflects.data(), n, first, last, VT);
                if (then) sync_add(blocks_done, 1);
            }
        };
        int team = thread_pool_workers_worth_using(pool);
        if (team > blocks + (beside ? 1 : 0)) team = blocks + (beside ? 1 : 0);
        if (team < 2) {
            if (beside) beside();
            take_blocks();
            if (then) apply_stream_from_transposed(VT, n, *then, 0, 1);
        } else {
            // With `then`, the workers that accumulate go on, once VT is
            // whole, to apply the rotations to V's rows as `beside`
            // records them; it takes any blocks left once it is done.
            const int appliers = team - (beside ? 1 : 0);
            // The diagonalisation beside takes longest: it starts first.
            run_together(pool, team, [&](int body) {
                const int t = beside ? role_beside_first(body, team) : body;
                const bool recording = beside && t == team - 1;
                if (recording) beside();
                take_blocks();
                if (!then || recording) return;
                sync_wait(blocks_done, blocks);
                apply_stream_from_transposed(VT, n, *then, t, appliers);
            });
        }
    } catch (...) {
        matrix_in_one_block_free(vectors, 1, n, 1, n);
        throw;
    }
    matrix_in_one_block_free(vectors, 1, n, 1, n);
}

void svd_detail::apply_ops_from_transposed(dmat VT, int n, const std::vector<column_op> &ops, dmat V,
                                           thread_pool *pool)
{
    const int panels = (n + PANEL_ROWS - 1) / PANEL_ROWS;
    // Worth a hand-off once each panel has some work; speed only.
    const bool split = static_cast<double>(ops.size() + 1) * PANEL_ROWS >= 32768.0;
    const std::vector<op_run> runs = runs_of(ops.data(), ops.size());
    parallel_for(split ? pool : nullptr, panels, 1, [&](int, int begin, int end) {
        panel_store panel = new_panel_store(static_cast<size_t>(n + 1) * PANEL_ROWS);
        for (int p = begin; p < end; p++) {
            int count = panel_from_transposed(VT, n, p * PANEL_ROWS, panel.get());
            apply_runs_to_panel(panel.get(), count, ops.data(), runs);
            panel_into_rows(panel.get(), count, n, p * PANEL_ROWS, V);
        }
    });
}
