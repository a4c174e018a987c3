/*
 * Links a computation that runs without the GIL to the interpreter: the signal check and the
 * wrapped callback each take the GIL for their own scope only, and Python failures travel through
 * C++ as error_already_set.
 */
#include "python_calls.h"

void check_python_signals()
{
    py::gil_scoped_acquire hold;
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

std::function<void(int, int)> with_gil(const py::object &callback)
{
    if (!given(callback)) return {};
    // Capturing a pointer keeps copies of the lambda from touching the Python reference count,
    // which would need the GIL.
    const py::object *call = &callback;
    return [call](int first, int second) {
        py::gil_scoped_acquire hold;
        (*call)(first, second);
    };
}

void raise_memory_error(const char *failure, int genes, int samples, std::size_t memory_limit)
{
    const std::string arrays = "the working arrays for " + std::to_string(genes) + " genes x " + std::to_string(samples) + " samples";
    const std::string message =
        memory_limit ? "genesel: " + arrays + " need more than memory_limit=" + std::to_string(memory_limit) + " bytes (" +
                           failure + "); raise memory_limit, or give 0 for no limit"
                     : "genesel: memory ran out for " + arrays + " (" + failure +
                           "); free memory, or use fewer threads (each holds arrays of its own) or fewer genes";
    // The error must be set first, because error_already_set picks up the pending Python error
    // when constructed.
    PyErr_SetString(PyExc_MemoryError, message.c_str());
    throw py::error_already_set();
}
