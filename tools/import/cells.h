// Splitting a line of a delimited table into its cells, and finding the
// lines that hold a row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formats/text_lines.h"

// Splits `line` at `delimiter` into `cells`, each without the blanks around
// it. With `quotes`, a cell may be enclosed in double quotes, in which the
// delimiter is plain text and "" stands for one quote, as spreadsheets and
// R write them. False when a quote is left open or text follows a closing
// quote, with the 1-based column in `bad_column` and the fault in `what`.
bool split_cells(std::string_view line, char delimiter, bool quotes, std::vector<std::string> &cells,
                 size_t &bad_column, std::string &what);

// Drops empty cells from the end of `cells` as long as more than `width`
// remain: some writers end every line with a delimiter.
void drop_trailing_empty_cells(std::vector<std::string> &cells, size_t width);

// Whether the line holds nothing but blanks and delimiters.
bool is_blank_line(std::string_view line, char delimiter);

// The next line that is not blank (see is_blank_line); false at the end, with
// the message in `error` when a read failed.
bool next_table_row(text_lines &lines, char delimiter, std::string_view &line, std::string &error);
