// Comparing whole texts (reports, console output) with a failure message
// that reads like a bug report.
#pragma once

#include <string>

// The first line on which the two texts differ, with both versions of it.
std::string first_difference(const std::string &expected, const std::string &actual);
