// One-line messages about a place in a file, as every reader and both
// programs word them.
#pragma once

#include <string>
#include <string_view>

// "SPEAKER: FILE: PLACE: WHAT"; with an empty place, "SPEAKER: FILE: WHAT".
// The speaker is the program that prints it ("genesel", "genesel-tools"),
// so that a reader shared by both speaks for whichever called it.
std::string file_message(std::string_view speaker, std::string_view file, std::string_view place, std::string_view what);

// "line N"
std::string line_place(long line);
