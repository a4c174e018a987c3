/*
 * Holds the GIL for one signal check, released even on a throw.
 */
#include "python_calls.h"

void check_python_signals()
{
    py::gil_scoped_acquire hold;
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}
