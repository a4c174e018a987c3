// numpy arrays as the selection's tables and labels.
#pragma once

#include <pybind11/numpy.h>

#include <vector>

#include "selection/gene_selection.h"

namespace py = pybind11;

// A table lent to the selection: the caller's array itself when its values
// are float64 in one C- or Fortran-ordered block (the latter read as the
// transposed layout), otherwise one C-ordered copy, held here.
struct numpy_table {
    py::array held;
    table_view view;
};

// `values` is two-dimensional; genes_as_rows says which axis holds the
// genes. Raises ValueError otherwise.
numpy_table table_from_array(const py::array &values, bool genes_as_rows);

// Labels as ints (0 or 1 are checked by the selection).
std::vector<int> labels_from_array(const py::array &labels);
