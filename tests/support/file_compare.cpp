/*
 * Reads two texts in step, one line from each per round, and describes the first line where they
 * part.
 */
#include "tests/support/file_compare.h"

#include <sstream>

std::string first_difference(const std::string &expected, const std::string &actual)
{
    std::istringstream e(expected), a(actual);
    std::string le, la;
    for (int line = 1;; line++) {
        bool more_e = static_cast<bool>(std::getline(e, le)), more_a = static_cast<bool>(std::getline(a, la));
        if (!more_e && !more_a)
            return expected == actual ? "no line differs" : "identical lines (differs in the final newline)";
        // Comparing the flags as well catches an extra empty line: for "a\n" against "a\n\n" both
        // line strings are empty in round 2, but only one read succeeded.
        if (le != la || more_e != more_a)
            return "line " + std::to_string(line) + ":\n  expected: " + le.substr(0, 200) + "\n  actual:   " + la.substr(0, 200);
    }
}
