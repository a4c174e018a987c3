// Readers of the expression tables users bring: GCT files and delimited
// matrices. Each fills an imported_table or returns false with one line.
// With `label_row` given, the row whose first cell is that name is taken out
// of the genes and kept as the label row.
#pragma once

#include <string>

#include "tools/import/imported_table.h"

// GCT version 1.2 (version line, "rows columns", a header of Name,
// Description and the sample names, one row per gene) or 1.3 (the
// dimensions line adds the counts of row and column annotations; the
// header has the id column, the row-annotation columns and the samples,
// followed by one row per column annotation). For 1.3 the label row may be
// a column annotation.
bool read_gct(const std::string &file, const std::string *label_row, imported_table &table, std::string &error);

// A matrix with gene names in the first column and a header row of sample
// names, cells split at `delimiter` and optionally quoted. A header one cell
// shorter than the rows (as R writes row names) names only the samples.
bool read_matrix(const std::string &file, char delimiter, const std::string *label_row, imported_table &table,
                 std::string &error);
