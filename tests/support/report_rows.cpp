/*
 * Splits a report into its header and its parsed rows; report_rows skips the first line and keeps
 * each later one verbatim beside the size, errors and gene names read from it.
 */
#include "tests/support/report_rows.h"

#include <sstream>

std::vector<report_row> report_rows(const std::string &report)
{
    std::vector<report_row> rows;
    std::istringstream in(report);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        report_row r;
        r.line = line;
        std::istringstream fields(line);
        int size = -1, errors = -1;
        // A line without two leading integers is still pushed, with -1 in both numbers and no
        // genes, so the rows stay aligned with the lines of the report.
        if (fields >> size >> errors) {
            r.size = size;
            r.errors = errors;
            for (std::string g; fields >> g;) r.genes.push_back(g);
        }
        rows.push_back(r);
    }
    return rows;
}

// With no newline, find gives npos and substr returns the whole text.
std::string report_header(const std::string &report) { return report.substr(0, report.find('\n')); }
