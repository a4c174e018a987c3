#include "formats/parse_number.h"

#include <charconv>
#include <cstdlib>
#include <string>

bool parse_double(const char *begin, const char *end, double &value)
{
    if (begin == end) return false;
    // The common plain decimal form through the fast reader; both readers
    // round correctly, so they agree on every value they both accept.
    if (*begin != '+') {
        auto [ptr, ec] = std::from_chars(begin, end, value);
        if (ec == std::errc() && ptr == end) return true;
    }
    // Everything else (a leading +, hexadecimal, inf, nan, values that
    // overflow or underflow) as formatted input reads it.
    std::string copy(begin, end);
    if (copy.find('\0') != std::string::npos) return false;
    char *stop = nullptr;
    value = std::strtod(copy.c_str(), &stop);
    return stop == copy.c_str() + copy.size();
}

bool parse_whole_number(std::string_view word, long &value)
{
    auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    return ec == std::errc() && ptr == word.data() + word.size() && value >= 0;
}
