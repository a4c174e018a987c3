// The tall decompositions' row owners: the m x n matrix split by rows
// among the workers for the whole decomposition, each owner's part of
// every column in storage of its own. Internal to numerics/svd.
//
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
#pragma once

#include <functional>
#include <vector>

#include "numerics/memory/arrays.h"
#include "numerics/svd/svd_fast.h"

struct thread_pool;

namespace svd_detail {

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

// Row i of A (1-based) in the parts of its owner t: column j at
// row_in_parts[j].
struct row_in_parts {
    const owned_matrix &M;
    int t, r;
    row_in_parts(const owned_matrix &M, int t, int i) : M(M), t(t), r(i - 1 - M.begin(t)) {}
    double &operator[](int j) const { return M.part(t, j)[r]; }
};

// The decomposition's work as the team search counts it: it grows with the
// rows times the columns squared.
inline double step_work(int m, int n) { return static_cast<double>(m) * n * n; }

// The fewest rows that make an owner worth its hand-offs, for n columns.
int rows_worth_an_owner(int n);

// The row owners of an m x n matrix: how many, and their ranges of rows;
// no part is allocated yet.
owned_matrix owners_for(thread_pool *pool, int m, int n, const svd_tuning &tuning);

// Each owner allocates and fills its own parts (fill(columns, t), each on
// its own worker), which are then in its caches when the first step
// begins.
void fill_parts(thread_pool *pool, owned_matrix &M, const std::function<void(const tall_columns &, int owner)> &fill,
                const svd_tuning &tuning);
// The owners' parts as the callers of the decompositions see them.
tall_columns view_of(const owned_matrix &M);

// Frees every part still held, on the calling thread (for the way out of
// a failed call).
void free_parts(owned_matrix &M);
// Frees each owner's parts on the worker that allocated them (fill_parts),
// where the heap and the ledger's record are that worker's own.
void release_parts(thread_pool *pool, owned_matrix &M);

// Row i of the bidiagonalised matrix from column i + 1 on, for every row
// i < n, copied from the owners into row i of R: what the right-hand
// accumulation reads.
void gather_row_steps(thread_pool *pool, const owned_matrix &M, dmat R);

} // namespace svd_detail
