/*
 * Builds message texts and returns them as strings, leaving the printing to the caller.
 */
#include "app/tools/tool_message.h"

#include <cstdio>

std::string file_message(const std::string &file, const std::string &place, const std::string &what)
{
    std::string message = "genesel-tools: " + file + ": ";
    if (!place.empty()) message += place + ": ";
    return message + what;
}

std::string usage_message(const std::string &command, const std::string &what)
{
    return "genesel-tools: " + command + ": " + what;
}

std::string quoted(std::string_view text)
{
    std::string out = "\"";
    size_t shown = 0;
    // Taken as unsigned so that a high byte such as 0xe9 becomes \xe9 rather than a sign-extended
    // number.
    for (unsigned char c : text) {
        // The limit counts input bytes: an escaped one adds four characters but counts once, and
        // the dots appear only if there is a 41st byte.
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

std::string line_place(long line) { return "line " + std::to_string(line); }
