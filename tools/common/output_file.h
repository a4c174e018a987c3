// Output that is either complete or absent. A named file is written to a
// temporary file in the same folder and renamed over the name only when
// every write, the flush and the close succeeded, so a full disk or a
// failed run never leaves a half-written file (or destroys the old one).
// Every write is checked; the first failure is kept for the message.
// A name that is a symbolic link is written through: the temporary file
// goes beside the link's target and replaces the target. An existing
// device or pipe (/dev/null, a terminal, a pipe someone reads) is written
// to directly, since renaming would replace it with a plain file; a pipe
// nobody reads is refused. An existing file keeps its mode, and one the
// user may not write is refused as the shell would refuse it.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

struct output_file {
    std::string path;        // as given; "-" or empty for standard output
    std::string target;      // the file replaced: the path with its links followed
    std::string temp_path;   // the temporary file, while one is open
    std::FILE *file = nullptr;
    bool direct = false;     // writing straight to a device
    int failure = 0;         // errno of the first failed write, or -1 when unknown
};

// The one check of every command that writes: false, with the message
// "genesel-tools: COMMAND: the output PATH is the input file INPUT", when
// the output (a named file, or standard output for "-") is one of the
// inputs, also through ./, a symbolic link or a hard link.
bool output_spares_inputs(const std::string &command, const std::string &path, const std::vector<std::string> &inputs,
                          std::string &error);

// Opens `path` for writing ("-" or "" writes to standard output).
bool output_open(output_file &out, const std::string &path, std::string &error);

// Writes; a failure is remembered and reported by output_commit.
void output_write(output_file &out, std::string_view text);
void output_printf(output_file &out, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Flushes, syncs, closes and renames the temporary file over the name;
// on any failure removes it and returns false with a one-line message.
bool output_commit(output_file &out, std::string &error);

// Removes the temporary file without touching the named file.
void output_discard(output_file &out);

// The name of the output in messages.
std::string output_name(const output_file &out);
