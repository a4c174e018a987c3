#include "tools/plot/plot_table.h"

#include <cstdio>

std::string plot_table(const std::vector<report_row> &rows, int samples)
{
    std::string out = samples > 0 ? "size\terrors\trate\tmarked\tgenes\n" : "size\terrors\tmarked\tgenes\n";
    size_t best = best_row(rows);
    for (size_t k = 0; k < rows.size(); k++) {
        const report_row &row = rows[k];
        out += std::to_string(row.size) + "\t" + std::to_string(row.errors) + "\t";
        if (samples > 0) {
            char rate[32];
            std::snprintf(rate, sizeof rate, "%.6g", static_cast<double>(row.errors) / samples);
            out += std::string(rate) + "\t";
        }
        out += k == best ? "1\t" : "0\t";
        for (size_t i = 0; i < row.genes.size(); i++) out += (i ? " " : "") + row.genes[i];
        out += "\n";
    }
    return out;
}
