// Output that is either complete or absent. A named file is written to a
// temporary file in the same folder and renamed over the name only when
// every write, the flush and the close succeeded, so a full disk or a
// failed run never leaves a half-written file (or destroys the old one).
// Every write is checked; the first failure is kept for the message.
// An existing device (/dev/null, a terminal) is written to directly, since
// renaming would replace it with a plain file; a named pipe is refused.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

struct output_file {
    std::string path;        // as given; "-" or empty for standard output
    std::string temp_path;   // the temporary file, while one is open
    std::FILE *file = nullptr;
    bool direct = false;     // writing straight to a device
    int failure = 0;         // errno of the first failed write, or -1 when unknown
};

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
