/*
 * Writes an expression table as text through the caller's sink: caption, counts, labels, then a
 * row per gene.
 */
#include "formats/data_writer.h"

#include <cstdio>

void write_data_file(const text_sink &write, const std::string &caption, const std::vector<std::string> &genes,
                     size_t samples, const double *values, const std::vector<int> &labels)
{
    std::string line = caption;
    // A line break inside the caption would push the counts off the second line.
    for (char &c : line)
        if (c == '\n' || c == '\r') c = ' ';
    write(line);
    write("\n");
    char number[64];
    int n = std::snprintf(number, sizeof number, "%zu %zu\nlabels", genes.size(), samples);
    write(std::string_view(number, static_cast<size_t>(n)));
    for (int label : labels) write(label ? " 1" : " 0");
    write("\n");
    std::string row;
    for (size_t i = 0; i < genes.size(); i++) {
        row = genes[i];
        // Values lie gene by gene: with 3 samples, the row for i = 2 starts at index 6.
        const double *gene_values = values + i * samples;
        for (size_t j = 0; j < samples; j++) {
            // Seventeen significant digits let a finite double be read back exactly.
            n = std::snprintf(number, sizeof number, " %.17g", gene_values[j]);
            row.append(number, static_cast<size_t>(n));
        }
        row += '\n';
        write(row);
    }
}
