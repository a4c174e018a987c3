// The plot's data as a table, for other plotting programs.
#pragma once

#include <string>

#include "tools/plot/svg_plot.h"

// Tab-separated: a header "size errors [honest] [rate] marked genes", then
// one row per report row: the set size, its errors, cv's honest errors when
// they are given, the report's error rate as a fraction when the sample
// count is known (samples > 0), 1 on the row the plot marks and 0
// elsewhere, and the genes separated by blanks.
std::string plot_table(const plot_input &input);
