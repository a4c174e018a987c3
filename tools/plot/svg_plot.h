// The error curve of a report as a self-contained SVG picture, with the
// honest curve of cv beside it when that is given.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "formats/report_reader.h"

struct plot_input {
    std::vector<report_row> rows; // in increasing set size, as read_report gives them
    int samples = 0;              // the data set's sample count, 0 when unknown
    std::string source;           // the inputs' names, shown under the title
    // cv's honest errors, one per row (means when cv repeated its split), or
    // empty; and the whole procedure's errors, or -1.
    std::vector<double> honest;
    double procedure = -1;
    // With repeats: per row, the lowest and highest honest errors of a
    // repeat, drawn as a band around the honest curve; and their number.
    std::vector<double> honest_lowest, honest_highest;
    int repeats = 1;
    // The genes' annotations (from the data file's annotation file), shown
    // beside their names in the gene list.
    std::map<std::string, std::string> annotations;
    // The figure: its title (empty: the default), size in pixels, and
    // whether the marked set's genes are listed under the plot.
    std::string title;
    int width = 900, height = 600;
    bool gene_list = true;
};

// The whole SVG document: errors against the set size on a logarithmic
// axis (and the error rate on a second axis, its ticks on the grid lines,
// when the sample count is known), points joined by a line, and the
// smallest set with the fewest errors marked, with its genes listed (the
// first 10, then how many more). Every point is a <circle class="point">
// with data-size and data-errors; the mark is a <circle class="marker"> over
// its point. With honest errors, they are a second curve of <circle
// class="honest-point">, the mark is on it, and a legend tells the curves
// apart; with repeats a <polygon class="honest-band"> spans the lowest to
// the highest honest errors of a repeat. The mark's label is placed where
// it crosses no curve. The gene list, the sources and the note follow the
// axis title with no empty band between them. Nothing outside the document
// is referenced.
std::string svg_plot(const plot_input &input);

// The row to mark: the smallest set with the fewest honest errors when
// there are any, else with the fewest report errors (smallest_with_fewest).
size_t marked_row(const plot_input &input);
