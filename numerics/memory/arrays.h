// Offset-indexed arrays: vectors, matrices and three-index tensors of
// doubles, ints and chars, subscripted with the bounds the caller allocated
// them with (nearly always from 1).
//
// A handle is a thin value type holding the address of the first element and
// the bounds; it never points below its block. v[i], m[i][j] and t[i][j][k]
// read as in the numerical code, and m[i] is itself a vector over the column
// bounds, so a matrix row serves wherever such a vector is expected.
// With GENESEL_BOUNDS_CHECK defined (the Debug build) every subscript is
// checked and an out-of-range one aborts naming the bounds; otherwise the
// check compiles away.
//
// Every allocator either returns a usable array or throws allocation_failure
// (a fatal_error) with the message of the allocation that failed.
#pragma once

#include <cstddef>

#include "numerics/memory/fatal_error.h"

namespace offset_detail {
[[noreturn]] void subscript_out_of_range(long long subscript, long long first, long long last);
}

template <class T>
class vec {
public:
    vec() = default;
    vec(T *block, int first, int last) : block_(block), first_(first), last_(last) {}

    T &operator[](int i) const {
#ifdef GENESEL_BOUNDS_CHECK
        if (i < first_ || i > last_) offset_detail::subscript_out_of_range(i, first_, last_);
#endif
        return block_[i - first_];
    }
    // The element at subscript first(), for loops that stream a whole range.
    T *data() const { return block_; }
    int first() const { return first_; }
    int last() const { return last_; }
    // The same storage seen with the subscript `new_first` on element `first()`:
    // the offset a routine applies when it hands a sub-range on as 1..len.
    vec rebased(int new_first) const { return vec(block_, new_first, new_first + (last_ - first_)); }
    // Elements from..to of this vector, keeping their subscripts.
    vec slice(int from, int to) const {
#ifdef GENESEL_BOUNDS_CHECK
        if (to >= from && (from < first_ || to > last_)) offset_detail::subscript_out_of_range(from < first_ ? from : to, first_, last_);
#endif
        return vec(block_ + (from - first_), from, to);
    }
    explicit operator bool() const { return block_ != nullptr; }

private:
    T *block_ = nullptr;
    int first_ = 0;
    int last_ = -1;
};

// A matrix is a block of row handles; each row has a block of its own.
template <class T>
class mat {
public:
    mat() = default;
    mat(vec<T> *rows, int first_row, int last_row) : rows_(rows), first_(first_row), last_(last_row) {}

    vec<T> &operator[](int i) const {
#ifdef GENESEL_BOUNDS_CHECK
        if (i < first_ || i > last_) offset_detail::subscript_out_of_range(i, first_, last_);
#endif
        return rows_[i - first_];
    }
    vec<T> *row_block() const { return rows_; }
    int first_row() const { return first_; }
    int last_row() const { return last_; }
    explicit operator bool() const { return rows_ != nullptr; }

private:
    vec<T> *rows_ = nullptr;
    int first_ = 0;
    int last_ = -1;
};

// A tensor: rows of column handles over one contiguous element block,
// depth varying fastest.
template <class T>
class tensor3 {
public:
    tensor3() = default;
    tensor3(mat<T> *rows, int first_row, int last_row) : rows_(rows), first_(first_row), last_(last_row) {}

    mat<T> &operator[](int i) const {
#ifdef GENESEL_BOUNDS_CHECK
        if (i < first_ || i > last_) offset_detail::subscript_out_of_range(i, first_, last_);
#endif
        return rows_[i - first_];
    }
    mat<T> *row_block() const { return rows_; }
    int first_row() const { return first_; }
    int last_row() const { return last_; }

private:
    mat<T> *rows_ = nullptr;
    int first_ = 0;
    int last_ = -1;
};

using dvec = vec<double>;
using ivec = vec<int>;
using cvec = vec<char>;
using dmat = mat<double>;
using imat = mat<int>;
using cmat = mat<char>;
using dtensor = tensor3<double>;
using itensor = tensor3<int>;
using ctensor = tensor3<char>;

// Allocators: bounds inclusive. An empty range (last = first - 1) is valid;
// a range further reversed, or one whose size in bytes cannot be addressed,
// is an allocation failure.
dvec dvector(int first, int last);
ivec intvector(int first, int last);
cvec cvector(int first, int last);
dmat matrix(int first_row, int last_row, int first_col, int last_col);
imat intmatrix(int first_row, int last_row, int first_col, int last_col);
cmat charmatrix(int first_row, int last_row, int first_col, int last_col);
// Row i gets lengths[i - first_row + 1] ints, subscripted 1..length.
imat raggedmatrix(int first_row, int last_row, const ivec &lengths);
dtensor d3tensor(int first_row, int last_row, int first_col, int last_col, int first_dep, int last_dep);
itensor inttensor(int first_row, int last_row, int first_col, int last_col, int first_dep, int last_dep);
ctensor chartensor(int first_row, int last_row, int first_col, int last_col, int first_dep, int last_dep);

// Release routines: the calls mirror the allocations; only the handle is read.
void dvector_free(dvec v, int first, int last);
void intvector_free(ivec v, int first, int last);
void cvector_free(cvec v, int first, int last);
void matrix_free(dmat m, int first_row, int last_row, int first_col, int last_col);
// A matrix whose rows lie one after another in a single block, untouched
// until the caller writes them: for a large table filled by several
// threads, each first touching the pages it fills, and released at once.
// Only matrix_in_one_block_free releases it.
dmat matrix_in_one_block(int first_row, int last_row, int first_col, int last_col);
void matrix_in_one_block_free(dmat m, int first_row, int last_row, int first_col, int last_col);
void intmatrix_free(imat m, int first_row, int last_row, int first_col, int last_col);
void charmatrix_free(cmat m, int first_row, int last_row, int first_col, int last_col);
void raggedmatrix_free(imat m, int first_row, int last_row);
void d3tensor_free(dtensor t, int first_row, int last_row, int first_col, int last_col, int first_dep, int last_dep);
void inttensor_free(itensor t, int first_row, int last_row, int first_col, int last_col, int first_dep, int last_dep);
void chartensor_free(ctensor t, int first_row, int last_row, int first_col, int last_col, int first_dep, int last_dep);
