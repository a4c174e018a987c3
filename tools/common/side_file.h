// The small tab-separated files import keeps beside a data file
// (DATAFILE.samples, DATAFILE.genes) are opened alike: a file that is not
// there is no error, and one that is must begin with its header.
#pragma once

#include <string>
#include <string_view>

#include "formats/text_lines.h"

enum class side_file_state { missing, open, failed };

// Opens the side file `path` and reads its first line, which must be
// `header` (columns separated by tabs): missing when there is no such
// file; failed with `error` when it cannot be read or begins otherwise;
// else open, with `lines` at the first row.
side_file_state open_side_file(const std::string &path, std::string_view header, text_lines &lines, std::string &error);
