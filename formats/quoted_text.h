#pragma once

#include <string>
#include <string_view>

// Text from an input file as it appears in a message: in double quotes,
// bytes that do not print escaped as \xNN, cut short after 40 characters.
std::string quoted(std::string_view text);
