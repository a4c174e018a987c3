// One-line messages of genesel-tools: "genesel-tools: FILE: PLACE: WHAT",
// built by file_message with this speaker.
#pragma once

#include <string>
#include <string_view>

#include "formats/message.h"
#include "formats/quoted_text.h"

constexpr char tools_speaker[] = "genesel-tools";

// "genesel-tools: COMMAND: WHAT", for mistakes on the command line.
std::string usage_message(const std::string &command, const std::string &what);

// Prints the message on standard error and gives the failing exit status, 1.
int fail(const std::string &message);
