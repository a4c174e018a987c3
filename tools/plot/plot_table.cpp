/*
 * Decides once which optional columns exist, so that the header and the rows stay aligned, and
 * takes the marked row from marked_row, as the picture does.
 */
#include "tools/plot/plot_table.h"

#include <cstdio>

std::string plot_table(const plot_input &input)
{
    const int samples = input.samples;
    const bool honest = !input.honest.empty();
    std::string out = std::string("size\terrors\t") + (honest ? "honest\t" : "") + (samples > 0 ? "rate\t" : "") + "marked\tgenes\n";
    size_t best = marked_row(input);
    for (size_t k = 0; k < input.rows.size(); k++) {
        const report_row &row = input.rows[k];
        out += std::to_string(row.size) + "\t" + std::to_string(row.errors) + "\t";
        if (honest) {
            char text[32];
            // honest is read by row index, so it needs a value for every row.
            std::snprintf(text, sizeof text, "%g", input.honest[k]);
            out += std::string(text) + "\t";
        }
        if (samples > 0) {
            char rate[32];
            // The cast avoids integer division: 3 errors of 40 samples give 0.075, not 0.
            std::snprintf(rate, sizeof rate, "%.6g", static_cast<double>(row.errors) / samples);
            out += std::string(rate) + "\t";
        }
        out += k == best ? "1\t" : "0\t";
        for (size_t i = 0; i < row.genes.size(); i++) out += (i ? " " : "") + row.genes[i];
        out += "\n";
    }
    return out;
}
