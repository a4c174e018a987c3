// Calls back into Python from the computation, which runs without the GIL,
// and the exceptions the package raises from C++.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <functional>
#include <string>

namespace py = pybind11;

// Takes the GIL and runs the interpreter's signal handlers; a pending
// Ctrl-C (or any handler that raises) is thrown as error_already_set, which
// abandons the computation and comes back out of the call as the Python
// exception. Only the main thread runs handlers; elsewhere this returns.
void check_python_signals();

// Whether a Python callable was given.
inline bool given(const py::object &callback) { return callback && !callback.is_none(); }

// A callback of two counts (pass and genes, folds done and folds) for the
// computation, which takes the GIL to call `callback`; empty when none was
// given. It refers to `callback`, which must outlive the computation (an
// argument of the bound call does), and copies of it need no GIL.
std::function<void(int, int)> with_gil(const py::object &callback);

// MemoryError for an allocation of a computation on `genes` x `samples`
// that failed (`failure`, the allocator's own words): what ran out, and
// what to try. `memory_limit` is the call's limit in bytes (0: none).
[[noreturn]] void raise_memory_error(const char *failure, int genes, int samples, std::size_t memory_limit);
