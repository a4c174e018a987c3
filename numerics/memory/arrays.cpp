// Allocation and release of the offset-indexed arrays.
#include "numerics/memory/arrays.h"

#include "numerics/memory/allocation_ledger.h"
#include "numerics/memory/fatal_error.h"
#include "numerics/memory/huge_pages.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace offset_detail {
void subscript_out_of_range(long long subscript, long long first, long long last)
{
    std::fflush(stdout);
    std::fprintf(stderr, "genesel: subscript %lld outside the bounds %lld..%lld\n", subscript, first, last);
    std::abort();
}
} // namespace offset_detail

namespace {

// Bytes for `count` elements of `size` bytes, or -1 when the request cannot
// be met: a negative count, or a size beyond what can be addressed. Counts
// arrive as 64-bit values so that an int overflow in the caller's arithmetic
// cannot wrap into a small, valid-looking request.
long long byte_count(long long count, std::size_t size)
{
    if (count < 0) return -1;
    // 2^48 bytes is beyond the address space of every platform this runs
    // on; larger requests fail here rather than in the allocator.
    const long long limit = 1LL << 48;
    if (count > limit / static_cast<long long>(size)) return -1;
    return count * static_cast<long long>(size);
}

// One block, or allocation_failure with `message`. A zero-byte request still
// gets a real block so that success and failure are never confused.
void *checked_block(long long count, std::size_t size, const char *message)
{
    long long bytes = byte_count(count, size);
    if (bytes < 0 || !ledger_reserve(static_cast<std::size_t>(bytes))) allocation_failed(message);
    // Long rows start on a cache line, so that threads splitting a row at
    // multiples of eight elements never share a line.
    const long long line = 64;
    void *block = bytes >= 4096 ? std::aligned_alloc(line, static_cast<std::size_t>((bytes + line - 1) / line * line))
                                : std::malloc(bytes == 0 ? 1 : static_cast<std::size_t>(bytes));
    if (!block) {
        ledger_unreserve(static_cast<std::size_t>(bytes));
        allocation_failed(message);
    }
    ledger_record(block, static_cast<std::size_t>(bytes));
    return block;
}

void release_block(void *block)
{
    ledger_forget(block);
    std::free(block);
}

long long range_length(int first, int last) { return static_cast<long long>(last) - first + 1; }

template <class T>
vec<T> new_vector(int first, int last, const char *message)
{
    T *block = static_cast<T *>(checked_block(range_length(first, last), sizeof(T), message));
    return vec<T>(block, first, last);
}

// The row-handle block of a matrix; each row is then filled in by the caller.
template <class T>
mat<T> new_row_block(int first_row, int last_row)
{
    auto *rows = static_cast<vec<T> *>(
        checked_block(range_length(first_row, last_row), sizeof(vec<T>), "allocation failure 1 in matrix()"));
    return mat<T>(rows, first_row, last_row);
}

template <class T>
mat<T> new_matrix(int first_row, int last_row, int first_col, int last_col)
{
    mat<T> m = new_row_block<T>(first_row, last_row);
    long long ncol = range_length(first_col, last_col);
    for (int i = first_row; i <= last_row; i++) {
        T *row = static_cast<T *>(checked_block(ncol, sizeof(T), "allocation failure 2 in matrix()"));
        new (&m.row_block()[i - first_row]) vec<T>(row, first_col, last_col);
    }
    return m;
}

template <class T>
void free_matrix(mat<T> m, int first_row, int last_row)
{
    for (int i = last_row; i >= first_row; i--) release_block(m.row_block()[i - first_row].data());
    release_block(m.row_block());
}

// Three blocks, each with one spare slot at its head as the layout prescribes;
// the elements are contiguous, depth fastest, rows and columns chained.
template <class T>
tensor3<T> new_tensor(int first_row, int last_row, int first_col, int last_col, int first_dep, int last_dep)
{
    long long nrow = range_length(first_row, last_row);
    long long ncol = range_length(first_col, last_col);
    long long ndep = range_length(first_dep, last_dep);
    if (nrow < 0 || ncol < 0 || ndep < 0) allocation_failed("allocation failure in 1 in d3tensor()");

    auto *rows = static_cast<mat<T> *>(checked_block(nrow + 1, sizeof(mat<T>), "allocation failure in 1 in d3tensor()"));
    long long ncell = (nrow != 0 && ncol > (INT64_MAX - 1) / nrow) ? -1 : nrow * ncol;
    auto *cols = static_cast<vec<T> *>(
        checked_block(ncell < 0 ? -1 : ncell + 1, sizeof(vec<T>), "allocation failure 2 in d3tensor()"));
    long long nelem = (ncell != 0 && ndep > (INT64_MAX - 1) / ncell) ? -1 : ncell * ndep;
    T *elems = static_cast<T *>(checked_block(nelem < 0 ? -1 : nelem + 1, sizeof(T), "allocation failure 3 in d3tensor()"));

    // The spare head slots remember the blocks, so that release finds them
    // even when a range is empty.
    new (&rows[0]) mat<T>(cols, 0, -1);
    new (&cols[0]) vec<T>(elems, 0, -1);
    for (long long i = 0; i < nrow; i++) {
        vec<T> *row_cols = cols + 1 + i * ncol;
        new (&rows[1 + i]) mat<T>(row_cols, first_col, last_col);
        for (long long j = 0; j < ncol; j++)
            new (&row_cols[j]) vec<T>(elems + 1 + (i * ncol + j) * ndep, first_dep, last_dep);
    }
    return tensor3<T>(rows + 1, first_row, last_row);
}

template <class T>
void free_tensor(tensor3<T> t)
{
    mat<T> *rows = t.row_block() - 1;
    vec<T> *cols = rows[0].row_block();
    release_block(cols[0].data());
    release_block(cols);
    release_block(rows);
}

} // namespace

dvec dvector(int first, int last) { return new_vector<double>(first, last, "allocation failure in dvector()"); }
ivec intvector(int first, int last) { return new_vector<int>(first, last, "allocation failure in dvector()"); }
cvec cvector(int first, int last) { return new_vector<char>(first, last, "allocation failure in cvector()"); }

dmat matrix(int first_row, int last_row, int first_col, int last_col)
{
    return new_matrix<double>(first_row, last_row, first_col, last_col);
}
imat intmatrix(int first_row, int last_row, int first_col, int last_col)
{
    return new_matrix<int>(first_row, last_row, first_col, last_col);
}
cmat charmatrix(int first_row, int last_row, int first_col, int last_col)
{
    return new_matrix<char>(first_row, last_row, first_col, last_col);
}

imat raggedmatrix(int first_row, int last_row, const ivec &lengths)
{
    imat m = new_row_block<int>(first_row, last_row);
    for (int i = first_row; i <= last_row; i++) {
        int length = lengths[i - first_row + 1];
        int *row = static_cast<int *>(checked_block(length, sizeof(int), "allocation failure 2 in matrix()"));
        new (&m.row_block()[i - first_row]) ivec(row, 1, length);
    }
    return m;
}

dtensor d3tensor(int first_row, int last_row, int first_col, int last_col, int first_dep, int last_dep)
{
    return new_tensor<double>(first_row, last_row, first_col, last_col, first_dep, last_dep);
}
itensor inttensor(int first_row, int last_row, int first_col, int last_col, int first_dep, int last_dep)
{
    return new_tensor<int>(first_row, last_row, first_col, last_col, first_dep, last_dep);
}
ctensor chartensor(int first_row, int last_row, int first_col, int last_col, int first_dep, int last_dep)
{
    return new_tensor<char>(first_row, last_row, first_col, last_col, first_dep, last_dep);
}

void dvector_free(dvec v, int, int) { release_block(v.data()); }
void intvector_free(ivec v, int, int) { release_block(v.data()); }
void cvector_free(cvec v, int, int) { release_block(v.data()); }
void matrix_free(dmat m, int first_row, int last_row, int, int) { free_matrix(m, first_row, last_row); }
// The row handles carry one spare slot at their head that remembers the
// element block, as a tensor's do.
dmat matrix_in_one_block(int first_row, int last_row, int first_col, int last_col)
{
    long long nrow = range_length(first_row, last_row);
    long long ncol = range_length(first_col, last_col);
    if (nrow < 0) allocation_failed("allocation failure 1 in matrix()");
    // Long rows keep to cache lines, as rows of their own do.
    long long stride = ncol * static_cast<long long>(sizeof(double)) >= 4096 ? (ncol + 7) / 8 * 8 : ncol;
    long long cells = (nrow != 0 && stride > INT64_MAX / nrow) ? -1 : nrow * stride;
    auto *rows = static_cast<dvec *>(checked_block(nrow + 1, sizeof(dvec), "allocation failure 1 in matrix()"));
    double *elems = nullptr;
    try {
        elems = static_cast<double *>(checked_block(cells, sizeof(double), "allocation failure 2 in matrix()"));
    } catch (...) {
        release_block(rows);
        throw;
    }
    advise_huge_pages(elems, static_cast<std::size_t>(cells) * sizeof(double));
    new (&rows[0]) dvec(elems, 0, -1);
    for (long long i = 0; i < nrow; i++) new (&rows[1 + i]) dvec(elems + i * stride, first_col, last_col);
    return dmat(rows + 1, first_row, last_row);
}

void matrix_in_one_block_free(dmat m, int, int, int, int)
{
    dvec *rows = m.row_block() - 1;
    release_block(rows[0].data());
    release_block(rows);
}

void intmatrix_free(imat m, int first_row, int last_row, int, int) { free_matrix(m, first_row, last_row); }
void charmatrix_free(cmat m, int first_row, int last_row, int, int) { free_matrix(m, first_row, last_row); }
void raggedmatrix_free(imat m, int first_row, int last_row) { free_matrix(m, first_row, last_row); }
void d3tensor_free(dtensor t, int, int, int, int, int, int) { free_tensor(t); }
void inttensor_free(itensor t, int, int, int, int, int, int) { free_tensor(t); }
void chartensor_free(ctensor t, int, int, int, int, int, int) { free_tensor(t); }
