// UTF-8 as the text outputs need it: every byte that is not part of a valid
// sequence is found, so that an XML or JSON document stays well-formed
// whatever bytes a gene name holds.
#pragma once

#include <string_view>

// The length of the valid UTF-8 sequence at text[pos] and its code point,
// or 0 when the bytes there are not one (overlong forms and surrogates
// included).
size_t utf8_sequence(std::string_view text, size_t pos, unsigned &code);

// U+FFFD, which takes the place of a byte that is not valid UTF-8.
inline constexpr char utf8_replacement[] = "\xEF\xBF\xBD";
