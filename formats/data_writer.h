// genesel's data file: a caption line, "G S", the label row, then one line
// per gene with its name and values.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Where the text goes, piece by piece (a row at a time), so that a large
// table is never held twice.
using text_sink = std::function<void(std::string_view text)>;

// Writes genes.size() genes by `samples` samples, values[i * samples + j]
// being gene i's value in sample j, with `labels` (0 or 1 per sample).
// Values are written with 17 significant digits, which reads back as the
// very same double. The caption is written on one line (line breaks become
// blanks).
void write_data_file(const text_sink &write, const std::string &caption, const std::vector<std::string> &genes,
                     size_t samples, const double *values, const std::vector<int> &labels);
