// Bit-for-bit comparison of doubles: the sign of a zero and the payload
// count, which == ignores.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

inline bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The value with its exact bits, for failure messages: "0.5 (0x1p-1)".
inline std::string exact_text(double x)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g (%a)", x, x);
    return text;
}
