// Temporary files that a signal must not leave behind: an output is written
// to a temporary file and renamed over its name when complete, and an
// interrupt (SIGINT, SIGTERM, SIGHUP, SIGQUIT) in between removes the
// temporary files of the run before the process ends as the signal would
// have ended it.
#pragma once

#include <string>

// Installs the handlers; a signal the process was started with ignored
// (nohup) stays ignored. Programs call it once at their start; a host that
// embeds the libraries keeps its own handlers.
void remove_temporaries_on_signals();

// Adds a temporary file to those removed on a signal; the handle for
// temporary_done, or -1 when no more can be followed.
int temporary_started(const std::string &path);

// Creates a file from the mkstemp pattern `name` (rewritten to the name
// made) and follows it as temporary_started does, with the signals held
// off on this thread in between, so that one arriving then removes the new
// file too. The descriptor, or -1 with errno set; `handle` as
// temporary_started gives it. (The pool's threads never take these
// signals, so a process-wide one waits for this thread.)
int create_followed_temporary(char *name, int &handle);

// The file is renamed or removed: a signal no longer touches it.
void temporary_done(int handle);
