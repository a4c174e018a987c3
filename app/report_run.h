// The selection of a loaded data set written as the program's report: the
// progress lines and the report rows on standard output, the rows in the
// report file as soon as each set is judged.
#pragma once

#include "formats/load_data.h"
#include "selection/gene_selection.h"

// Runs the selection with `options` (its callbacks are this routine's) and
// writes the report `report_name`. Returns 0, or 1 after saying why on the
// console when the report could not be opened or written; the rows written
// before a failure stay in the file. Fatal errors propagate as exceptions.
int select_and_report(const expression_data &data, selection_options options, const char *report_name);
