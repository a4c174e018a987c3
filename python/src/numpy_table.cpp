/*
 * Turns numpy arrays into the view and label vector that select_genes reads. table_from_array
 * picks whether to borrow or copy, then fills the view from the caller's shape and the block now
 * in `held`. The view points into `held`, so the two must stay together for as long as the view is
 * read.
 */
#include "numpy_table.h"

#include <climits>
#include <string>

namespace {

// Sizes are ints from here on; a count above INT_MAX would change its value in the cast.
int count_of(py::ssize_t n, const char *what)
{
    if (n > INT_MAX) throw py::value_error(std::string("the table has too many ") + what);
    return static_cast<int>(n);
}

} // namespace

numpy_table table_from_array(const py::array &values, bool genes_as_rows)
{
    if (values.ndim() != 2)
        throw py::value_error("the table must be two-dimensional, not " + std::to_string(values.ndim()) + "-dimensional");
    numpy_table table;
    const bool float64 = values.dtype().is(py::dtype::of<double>());
    const bool c_order = values.flags() & py::array::c_style;
    const bool f_order = values.flags() & py::array::f_style;
    // genes_as_rows describes the array's axes, rows_are_genes the order in memory; they part only
    // for a Fortran block.
    bool rows_are_genes = genes_as_rows;
    if (float64 && c_order) {
        table.held = values;
    } else if (float64 && f_order) {
        // A Fortran block is the transpose in C order: the same values, the
        // other layout.
        table.held = values;
        // A 3 x 5 Fortran block with genes as rows stores sample 1's 3 genes first, so it reads as
        // samples_by_genes.
        rows_are_genes = !genes_as_rows;
    } else {
        table.held = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(values);
        if (!table.held) throw py::error_already_set();
    }
    // Counts follow the array's own axes whatever the memory order: that 3 x 5 array still gives 3
    // genes and 5 samples.
    const int rows = count_of(values.shape(0), genes_as_rows ? "genes" : "samples");
    const int columns = count_of(values.shape(1), genes_as_rows ? "samples" : "genes");
    table.view.values = static_cast<const double *>(table.held.data());
    table.view.genes = genes_as_rows ? rows : columns;
    table.view.samples = genes_as_rows ? columns : rows;
    table.view.layout = rows_are_genes ? table_layout::genes_by_samples : table_layout::samples_by_genes;
    return table;
}

std::vector<int> labels_from_array(const py::array &labels)
{
    auto ints = py::array_t<int, py::array::c_style | py::array::forcecast>::ensure(labels);
    if (!ints) throw py::error_already_set();
    if (ints.ndim() != 1) throw py::value_error("the labels must be one-dimensional");
    return std::vector<int>(ints.data(), ints.data() + ints.size());
}
