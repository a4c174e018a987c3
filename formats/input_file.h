// Opening the files a run reads, and telling whether two names are one file.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Opens `name` for reading: a regular file or a pipe. A folder opens on this
// platform but cannot be read as text, and a device (/dev/zero, a terminal)
// may never end a line, so both are refused. On failure returns null with
// "SPEAKER: NAME: cannot open it: REASON" ("is a folder, not a file", "is a
// device, not a file") in `error`, and errno set to fopen's (ENOMEM when the
// stream itself found no memory), EISDIR or ENODEV.
std::FILE *open_input(std::string_view speaker, const std::string &name, std::string &error);

// Whether two names refer to one existing file.
bool same_file(const std::string &a, const std::string &b);

// Whether writing to `a` and writing to `b` would write one file: one
// existing file under both names, or, for files not made yet, one name once
// links are followed and the folder is resolved.
bool names_one_file(const std::string &a, const std::string &b);

// Whether the open descriptor `fd` is the existing file `name`.
bool descriptor_is_file(int fd, const std::string &name);

// The name with its symbolic links followed, also when the last link
// dangles (its target does not exist yet): writing to the result writes
// where writing through the link would. An existing file gives its full
// real name (or the name as it is when it has none, a pipe in /proc); a
// name that does not exist and is no link comes back as it is; a loop of
// links gives up after 40 steps.
std::string link_target(const std::string &name);
