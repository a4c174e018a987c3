// Runs a piece of code the way a program does: a fatal error that escapes
// it is printed as the three lines and ends the process with status 1. For
// death tests of the routines whose failure ends a program.
#pragma once

#include <cstdlib>
#include <functional>

#include "numerics/fatal_error.h"

inline void as_program(const std::function<void()> &body)
{
    try {
        body();
    } catch (const fatal_error &e) {
        print_fatal_error(e.what());
        std::exit(1);
    }
}
