// Where a subcommand writes: a named file (see formats/output_file.h) or
// standard output. Standard output is "-" (or no -o at all) and any name of
// the file open on it (/dev/stdout, /proc/self/fd/1, the file the shell
// redirected it to), which is written through the descriptor as "-" is:
// renaming a temporary file over it would replace the file the shell has
// open (`-o /dev/stdout >> log` would lose the log).
#pragma once

#include <string>
#include <vector>

#include "formats/output_file.h"

// Whether `path` stands for standard output. When standard output was
// closed at the start (it is /dev/null since), only the names of the
// descriptor itself (/dev/stdout, /dev/fd/1, /proc/self/fd/1) stand for
// it, so that -o /dev/null still writes to /dev/null.
bool names_standard_output(const std::string &path);

// The one check of every command that writes: false, with the message
// "genesel-tools: COMMAND: the output PATH is the input file INPUT", when
// the output (a named file, or standard output) is one of the inputs, also
// through ./, a symbolic link or a hard link.
bool output_spares_inputs(const std::string &command, const std::string &path, const std::vector<std::string> &inputs,
                          std::string &error);

// Opens `path` for writing, standard output as above; refused with
// "genesel-tools: standard output is closed" when that is where it goes
// and the program was started without it.
bool output_open(output_file &out, const std::string &path, std::string &error);
