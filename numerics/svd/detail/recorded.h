// What the fast decompositions share: the recorded operations of the
// diagonalisation and their application to panels of rows. Internal to
// numerics/svd.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "numerics/memory/arrays.h"
#include "numerics/parallel/sync_word.h"

namespace svd_detail {

// Rows of U transposed into one panel while the recorded rotations are
// applied: 32 rows of a few hundred columns (128 KB at 500) stay in the
// second-level cache. Speed only: each row gets the same rotations in the
// same order whatever the panel height.
const int PANEL_ROWS = 32;

// Zeroed storage for panels, aligned to a cache line: a panel's column is
// PANEL_ROWS doubles, four lines, so no vector of it straddles two lines
// (the heap gives large blocks 16 bytes past a page, where every 64-byte
// vector would). Taken from malloc and aligned by hand: aligned blocks
// from the heap's own calls stayed in the workers' heaps after they were
// freed, which raised the peak.
struct free_panels {
    void *block = nullptr;
    void operator()(double *) const;
};
typedef std::unique_ptr<double[], free_panels> panel_store;
panel_store new_panel_store(size_t doubles);

// One recorded operation on a pair of columns: the rotation
// (a, b) <- (a c + b s, b c - a s), or with b < 0 the negation of column a.
struct column_op {
    int a, b;
    double c, s;
};

// Diagonalises the bidiagonal matrix (w, e) as the literal decomposition
// does, recording the operations on U's and V's columns (either may be
// null) instead of applying them.
void diagonalise(int n, dvec w, dvec e, double norm, std::vector<column_op> *u_ops, std::vector<column_op> *v_ops);

// Up to MOST_SWEPT_TOGETHER (detail/sweeps.h) independent diagonalisations
// at once, each as diagonalise does it: their recurrences interleaved in one thread, which takes little
// longer than one of them alone.
struct bidiagonal_form {
    int n;
    dvec w, e;
    double norm;
    std::vector<column_op> *u_ops, *v_ops;
};
void diagonalise_together(const bidiagonal_form *forms, int count);

// Applies the operations, in order, to the columns of `panel`, which holds
// `rows` rows side by side: column j of all rows at panel[j * PANEL_ROWS].
// Each operation runs along contiguous memory across the rows.
void apply_ops_to_panel(double *panel, int rows, const column_op *ops, size_t count);
inline void apply_ops_to_panel(double *panel, int rows, const std::vector<column_op> &ops)
{
    apply_ops_to_panel(panel, rows, ops.data(), ops.size());
}

// The operations cut into the pieces apply_ops_to_panel takes one at a
// time (ops[first, first + count): a negation, a lone rotation or a chain),
// found once for a list that many panels take, rather than again for
// every panel.
struct op_run {
    size_t first;
    int count;
};
std::vector<op_run> runs_of(const column_op *ops, size_t total);
// As apply_ops_to_panel, with the runs found before.
void apply_runs_to_panel(double *panel, int rows, const column_op *ops, const std::vector<op_run> &runs);

// A factor's rotations as one thread of a job records them and others
// apply them meanwhile. They are kept in blocks that never move once written, and
// `published` counts those recorded so far (bits COUNT), with ENDED set
// once the last is in, so a reader may use every operation below the count
// it has seen. The pool marks a failed job on the higher bits of the words
// its bodies sleep on, which leaves these two fields as they were.
struct op_stream {
    static constexpr int BLOCK = 1024;
    static constexpr int PUBLISH_EVERY = 64; // a few microseconds of recording
    static constexpr int ENDED = 1 << 28;
    static constexpr int COUNT = ENDED - 1;
    std::vector<std::unique_ptr<column_op[]>> blocks; // sized before the job
    sync_word published;
    // Called before each batch is published (svd_tuning's hook).
    std::function<void()> before_publish;
    op_stream(int n, std::function<void()> before_publish);
    const column_op *at(int index) const { return blocks[static_cast<size_t>(index / BLOCK)].get() + index % BLOCK; }
};

// As diagonalise for U alone, or for V alone, into the stream.
void diagonalise_streamed(int n, dvec w, dvec e, double norm, op_stream &u_ops);
void diagonalise_streamed_v(int n, dvec w, dvec e, double norm, op_stream &v_ops);

// Applies the stream's operations in order to each of `count` panels
// (panel q of rows[q] rows), batch by batch as they are published, all
// panels taking one batch before the next, until the stream has ended.
void apply_stream_as_published(op_stream &ops, double *const *panels, const int *rows, size_t count);

// The stream's operations [from, to) applied to a panel, in order.
void apply_streamed_ops_to_panel(double *panel, int rows, const op_stream &ops, int from, int to);
// The same in two halves, for several panels: the runs of [from, to),
// block by block (a chain cut at a block's end is two chains), found once,
// then applied to each panel.
struct streamed_runs {
    std::vector<std::pair<const column_op *, std::vector<op_run>>> pieces;
};
streamed_runs runs_of_stream(const op_stream &ops, int from, int to);
void apply_streamed_runs_to_panel(double *panel, int rows, const streamed_runs &runs);

} // namespace svd_detail
