// The fatal error of the numerical code, as an exception that reaches the
// caller: a program prints it as the traditional three lines and ends with
// status 1 (print_fatal_error), a host program that embeds the selection
// catches it and goes on.
#pragma once

#include <stdexcept>

struct fatal_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An allocation that could not be met, told apart so that a host can report
// it as memory exhaustion.
struct allocation_failure : fatal_error {
    using fatal_error::fatal_error;
};

// Throws fatal_error with `message`.
[[noreturn]] void run_time_error(const char *message);
// Throws allocation_failure with `message`.
[[noreturn]] void allocation_failed(const char *message);

// The three lines on standard error that end a program on a fatal error.
void print_fatal_error(const char *message);
