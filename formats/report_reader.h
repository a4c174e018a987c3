// genesel's report: a header line, then one row per gene set with its size,
// its leave-one-out error count and its gene names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct report_row {
    int size = 0;
    int errors = 0;
    std::vector<std::string> genes; // best-ranked first, as in the report
    long line = 0;
};

// Reads a report; false with a one-line message, spoken by `speaker`, when
// the file is not a genesel report: wrong header, no rows, a row whose gene
// count differs from its size, a gene name with a NUL byte, or sizes that
// do not increase.
bool read_report(std::string_view speaker, const std::string &file, std::vector<report_row> &rows, std::string &error);
