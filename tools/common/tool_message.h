// One-line messages of genesel-tools: "genesel-tools: FILE: PLACE: WHAT".
#pragma once

#include <string>
#include <string_view>

#include "formats/quoted_text.h"

// "genesel-tools: FILE: PLACE: WHAT"; with an empty place, "genesel-tools: FILE: WHAT".
std::string file_message(const std::string &file, const std::string &place, const std::string &what);

// "genesel-tools: COMMAND: WHAT", for mistakes on the command line.
std::string usage_message(const std::string &command, const std::string &what);


// "line N"
std::string line_place(long line);

// Prints the message on standard error and gives the failing exit status, 1.
int fail(const std::string &message);
