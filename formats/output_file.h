// Output that is either complete or absent. A named file is written to a
// temporary file in the same folder and renamed over the name only when
// every write, the flush and the close succeeded, so a full disk or a
// failed run never leaves a half-written file (or destroys the old one);
// a signal that ends the run removes the temporary file.
// Every write is checked; the first failure is kept for the message.
// A name that is a symbolic link is written through: the temporary file
// goes beside the link's target and replaces the target. An existing
// device or pipe (/dev/null, a terminal, a pipe someone reads) is written
// to directly, since renaming would replace it with a plain file; a pipe
// nobody reads is refused. An existing file keeps its mode, and one the
// user may not write is refused as the shell would refuse it.
// Several outputs that must change together are each finished
// (output_finish) before any is put in place (output_put_in_place).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

struct output_file {
    std::string speaker;     // the program its messages speak for
    std::string path;        // as given; empty for standard output
    std::string target;      // the file replaced: the path with its links followed
    std::string temp_path;   // the temporary file, while there is one
    int temp_handle = -1;    // its entry among the files a signal removes
    std::FILE *file = nullptr;
    bool to_stdout = false;  // writing to standard output
    bool direct = false;     // writing straight to a device or pipe
    bool finished = false;   // flushed and closed: only the rename is left
    int failure = 0;         // errno of the first failed write, or -1 when unknown
};

// How the temporary file is named: hidden (".gst-XXXXXX", short, so that
// any name the folder takes can be the output's), or after the output
// ("NAME.partial-XXXXXX", so that a long run's progress can be followed
// there; hidden when that name would be too long for the folder).
enum class temporary_name { hidden, after_output };

// Opens the named file `path` for writing; false with a one-line message
// "SPEAKER: PATH: WHAT" when it cannot be written.
bool output_open_file(output_file &out, std::string_view speaker, const std::string &path, temporary_name naming,
                      std::string &error);

// Opens standard output; false with "SPEAKER: standard output is closed"
// when the program was started with it closed (see prepare_process).
bool output_open_stdout(output_file &out, std::string_view speaker, std::string &error);

// Writes; a failure is remembered and reported by output_finish.
void output_write(output_file &out, std::string_view text);
void output_printf(output_file &out, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Flushes what was written so far to the file (not to the disk); false
// once a write has failed.
bool output_flush(output_file &out);

// Flushes, syncs and closes; a temporary file stays under its own name
// until output_put_in_place. On failure removes the temporary file and
// returns false with "SPEAKER: NAME: cannot write: REASON".
bool output_finish(output_file &out, std::string &error);

// Renames the finished temporary file over the name (nothing to do for
// standard output or a device). On failure the temporary file stays, for
// the caller to keep or remove (output_discard), and the message is
// "SPEAKER: NAME: cannot put the result in place: REASON".
bool output_put_in_place(output_file &out, std::string &error);

// output_finish, then output_put_in_place; on any failure nothing stays.
bool output_commit(output_file &out, std::string &error);

// Outputs that change together: all are put in place, or none is changed
// and every temporary file is removed. The temporary files are finished
// first and the devices written last, since a device's write cannot be
// taken back; the renames come when both succeeded, in the order given.
bool output_commit_together(const std::vector<output_file *> &outputs, std::string &error);

// Closes and removes the temporary file without touching the named file.
void output_discard(output_file &out);

// Closes the temporary file and leaves it, under its own name, for the
// user: the name, or empty when there is no temporary file (a device or
// standard output was written to directly).
std::string output_keep_temporary(output_file &out);

// The name of the output in messages.
std::string output_name(const output_file &out);
