// The error curve of a report as a self-contained SVG picture.
#pragma once

#include <string>
#include <vector>

#include "formats/report_reader.h"

struct plot_input {
    std::vector<report_row> rows; // in increasing set size, as read_report gives them
    int samples = 0;              // the data set's sample count, 0 when unknown
    std::string source;           // the report's name, shown under the title
};

// The whole SVG document: errors against the set size on a logarithmic
// axis (and the error rate on a second axis when the sample count is
// known), points joined by a line, and the smallest set with the fewest
// errors marked, with its genes listed (the first 10, then how many more).
// Every point is a <circle class="point"> with data-size and data-errors;
// the mark is a <circle class="marker"> over its point. Nothing outside the
// document is referenced.
std::string svg_plot(const plot_input &input);
