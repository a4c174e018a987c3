// genesel's data file: a caption line, "G S", the label row, then one line
// per gene with its name and values.
#pragma once

#include <string>
#include <vector>

#include "tools/import/imported_table.h"
#include "tools/common/output_file.h"

// Writes the table with `labels` (0 or 1 per sample). Values are written
// with 17 significant digits, which reads back as the very same double.
// The caption is written on one line (line breaks become blanks).
void write_data_file(output_file &out, const std::string &caption, const imported_table &table,
                     const std::vector<int> &labels);
