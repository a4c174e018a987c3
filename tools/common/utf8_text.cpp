/*
 * Decodes one UTF-8 sequence: the lead byte gives the length and the smallest code point that
 * length may hold, and each later byte adds six bits. The caller must pass pos below text.size(),
 * and use code only when the result is not 0.
 */
#include "tools/common/utf8_text.h"

size_t utf8_sequence(std::string_view text, size_t pos, unsigned &code)
{
    unsigned char c = static_cast<unsigned char>(text[pos]);
    size_t length;
    unsigned min;
    if (c < 0x80) {
        code = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        length = 2, min = 0x80, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3, min = 0x800, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4, min = 0x10000, code = c & 0x07;
    } else {
        return 0;
    }
    if (pos + length > text.size()) return 0;
    for (size_t k = 1; k < length; k++) {
        unsigned char d = static_cast<unsigned char>(text[pos + k]);
        if ((d & 0xC0) != 0x80) return 0;
        code = (code << 6) | (d & 0x3F);
    }
    // The bytes C0 80 decode to 0, below the 0x80 a two-byte form must reach, so they give 0.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}
