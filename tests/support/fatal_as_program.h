// Runs a piece of code the way a program does: a fatal error that escapes
// it is printed as the three lines and ends the process with status 1. For
// death tests of the routines whose failure ends a program. What the code
// still held when it failed is given back first, so that the leak checker
// of the sanitizer build sees a clean exit.
#pragma once

#include <cstdlib>
#include <functional>
#include <string>

#include "numerics/memory/allocation_ledger.h"
#include "numerics/memory/fatal_error.h"

inline void as_program(const std::function<void()> &body)
{
    std::string message;
    bool failed = false;
    {
        allocation_ledger ledger;
        ledger_scope scope(ledger);
        try {
            body();
        } catch (const fatal_error &e) {
            message = e.what();
            failed = true;
        }
    }
    if (failed) {
        print_fatal_error(message.c_str());
        std::exit(1);
    }
}
