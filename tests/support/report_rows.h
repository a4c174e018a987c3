// The rows of a genesel report, read with plain stream extraction,
// independently of the code that writes them.
#pragma once

#include <string>
#include <vector>

struct report_row {
    int size = -1;   // -1 when the row does not start with two numbers
    int errors = -1;
    std::vector<std::string> genes;
    std::string line; // the row as written, without its newline
};

// Every line after the header, one row each.
std::vector<report_row> report_rows(const std::string &report);

// The first line of the report, the header.
std::string report_header(const std::string &report);
