// The plot's data as a table, for other plotting programs.
#pragma once

#include <string>
#include <vector>

#include "formats/report_reader.h"

// Tab-separated: a header "size errors [rate] marked genes", then one row per
// report row: the set size, its errors, the error rate as a fraction when
// the sample count is known (samples > 0), 1 on the row the plot marks and
// 0 elsewhere, and the genes separated by blanks.
std::string plot_table(const std::vector<report_row> &rows, int samples);
