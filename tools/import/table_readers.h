// Readers of the expression tables users bring: GCT files and delimited
// matrices. Each fills an imported_table or returns false with one line.
// With `label_row` given, the row whose first cell is that name is taken out
// of the genes and kept as the label row.
#pragma once

#include <string>
#include <vector>

#include "tools/import/imported_table.h"

// GCT version 1.2 (version line, "rows columns", a header of Name,
// Description and the sample names, one row per gene) or 1.3 (the
// dimensions line adds the counts of row and column annotations; the
// header has the id column, the row-annotation columns and the samples,
// followed by one row per column annotation). For 1.3 the label row may be
// a column annotation.
// With `drop_missing`, genes with a blank or NA cell are left out (and
// counted) instead of stopping the import. The genes' annotations are kept:
// version 1.2's Description column, or in 1.3 the row-annotation column
// named `annotation` (default: the one named Description, if any).
bool read_gct(const std::string &file, const std::string *label_row, bool drop_missing, imported_table &table,
              std::string &error, const std::string *annotation = nullptr);

struct matrix_options {
    char delimiter = '\t';
    bool samples_as_rows = false;         // one row per sample, one column per gene
    std::vector<std::string> skip_names;  // annotation columns left out, by their header names
    long skip_count = 0;                  // or the first this many columns after the names
    bool drop_missing = false;            // genes with a blank or NA cell left out
    std::string annotation;               // the column of the genes' annotations, kept and left out of the samples
};

// A matrix with gene names in the first column and a header row of sample
// names, cells split at the delimiter and optionally quoted. A header one cell
// shorter than the rows (as R writes row names) names only the samples.
// With the samples as rows the file is turned first, so that a column of
// classes can be the label row.
bool read_matrix(const std::string &file, const matrix_options &options, const std::string *label_row, imported_table &table,
                 std::string &error);
