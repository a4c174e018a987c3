/*
 * Formats a selection result as report text, building each row from the numbers and a
 * caller-supplied name lookup.
 */
#include "formats/report_writer.h"

#include <cstdio>

#include "selection/gene_selection.h"

std::string report_header() { return " No of genes    error   Gene names\n"; }

std::string report_row(int size, int errors, const std::vector<int> &genes, const gene_name_of &name)
{
    char lead[64];
    std::snprintf(lead, sizeof lead, "%-14d   %-5d  ", size, errors);
    std::string row = lead;
    for (int g : genes) {
        row += name(g);
        row += ' ';
    }
    row += '\n';
    return row;
}

std::string report_text(const selection_result &result, const gene_name_of &name)
{
    std::string text = report_header();
    // Walks from the last entry back to index 0; the test precedes the decrement, so the unsigned
    // k never wraps inside the body. The first negative error count ends the report.
    for (std::size_t k = result.sizes.size(); k-- > 0;) {
        if (result.errors[k] < 0) break;
        text += report_row(result.sizes[k], result.errors[k], result.sets[k], name);
    }
    return text;
}
