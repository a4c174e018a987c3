// Which kind of table a file is: GCT, or a TSV or CSV matrix.
#pragma once

#include <string>

enum class table_format { gct, tsv, csv };

// The format asked for (gct, tsv or csv), or, when none is asked for, the
// one the file's first line shows: GCT when it starts with #1.2 or #1.3,
// TSV when it has a tab, CSV when it has a comma, else by the file's name
// (.csv) and TSV otherwise. False with a one-line message for a format of
// another name or a file that cannot be read.
bool choose_format(const std::string &file, const std::string *asked, table_format &format, std::string &error);
