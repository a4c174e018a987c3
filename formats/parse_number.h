// Numbers in the text of input files.
#pragma once

#include <string_view>

// Numbers as formatted input of a double reads them (decimal, exponent,
// sign, hexadecimal, inf and nan); the whole token must be the number.
bool parse_double(const char *begin, const char *end, double &value);

// A decimal whole number of at least 0 that is the whole word; false when
// it is anything else or too large for a long.
bool parse_whole_number(std::string_view word, long &value);
