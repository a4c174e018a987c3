// The selection of a loaded data set written as the program's report: the
// progress lines and the report rows on standard output, the rows in a
// temporary file beside the report as soon as each set is judged, and the
// report put in place when it is complete.
#pragma once

#include <string>

#include "formats/load_data.h"
#include "selection/gene_selection.h"

// Runs the selection with `options` (its callbacks are this routine's) and
// writes the report `report_name`. Returns 0, or 1 after saying why on the
// console when the report could not be opened or written; the report of an
// earlier run is then left as it was and no temporary file remains. Fatal
// errors propagate as exceptions; when rows had been judged before one,
// they are left in the temporary file and `after_fatal_error`, when given,
// gets the line that says so, for after the fatal error's own lines
// (without it the temporary file is removed).
int select_and_report(const expression_data &data, selection_options options, const char *report_name,
                      std::string *after_fatal_error = nullptr);
