/*
 * Joins the parts of a message with ": " and leaves out an empty place together with its
 * separator.
 */
#include "formats/message.h"

std::string file_message(std::string_view speaker, std::string_view file, std::string_view place, std::string_view what)
{
    std::string message;
    // The 6 covers three two-byte separators.
    message.reserve(speaker.size() + file.size() + place.size() + what.size() + 6);
    message.append(speaker).append(": ").append(file).append(": ");
    if (!place.empty()) message.append(place).append(": ");
    return message.append(what);
}

std::string line_place(long line) { return "line " + std::to_string(line); }
