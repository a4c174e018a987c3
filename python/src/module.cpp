// _genesel: the project's selection, readers and cross-validation for the
// Python package; the package's Python files give them their public shape.
#include <pybind11/pybind11.h>

#include "formats/process_setup.h"
#include "numerics/memory/fatal_error.h"
#include "numerics/sort/quicksort.h"

namespace py = pybind11;

void bind_selection(py::module_ &m);
void bind_files(py::module_ &m);
void bind_cross_validation(py::module_ &m);

PYBIND11_MODULE(_genesel, m)
{
    m.doc() = "genesel's C++ core; use the genesel package";
    // selection_input_error is an invalid_argument, which pybind11 already
    // raises as ValueError; a fatal error is a RuntimeError.
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const allocation_failure &e) {
            PyErr_SetString(PyExc_MemoryError, e.what());
        }
    });
    // The sorts' notice on standard output, as the programs give it.
    set_sort_notice_hook(print_sort_notice);
    bind_selection(m);
    bind_files(m);
    bind_cross_validation(m);
}
