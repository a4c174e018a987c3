/*
 * Builds the quoted form byte by byte, so a multibyte character comes out as several escapes.
 */
#include "formats/quoted_text.h"

#include <cstdio>

std::string quoted(std::string_view text)
{
    std::string out = "\"";
    size_t shown = 0;
    for (unsigned char c : text) {
        // Counts input bytes: exactly 40 get no dots, and 40 escaped ones take 160 characters.
        if (shown == 40) {
            out += "...";
            break;
        }
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
        shown++;
    }
    return out + "\"";
}
