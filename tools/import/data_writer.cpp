/*
 * Writes an imported table as text, one gene per line, building each row in memory and handing it
 * over in one call.
 */
#include "tools/import/data_writer.h"

#include <cstdio>

void write_data_file(output_file &out, const std::string &caption, const imported_table &table,
                     const std::vector<int> &labels)
{
    std::string line = caption;
    for (char &c : line)
        if (c == '\n' || c == '\r') c = ' ';
    output_write(out, line);
    output_write(out, "\n");
    const size_t samples = table.samples.size();
    output_printf(out, "%zu %zu\nlabels", table.genes.size(), samples);
    for (int label : labels) output_write(out, label ? " 1" : " 0");
    output_write(out, "\n");
    std::string row;
    // The longest value needs 25 characters: blank, sign, 17 digits, point and an exponent such as
    // e-308.
    char number[32];
    for (size_t i = 0; i < table.genes.size(); i++) {
        row = table.genes[i];
        // Values are stored gene after gene, so row i starts at i times the sample count.
        const double *values = table.values.data() + i * samples;
        for (size_t j = 0; j < samples; j++) {
            int n = std::snprintf(number, sizeof number, " %.17g", values[j]);
            row.append(number, static_cast<size_t>(n));
        }
        row += '\n';
        output_write(out, row);
    }
}
