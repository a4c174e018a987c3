// The parameter file: a caption line, then the data file name and the report
// file name.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// The data and report file names: the first two words after line 1.
// On failure returns false with a one-line message, spoken by `speaker`,
// in `error`.
bool read_parameters(std::string_view speaker, std::FILE *file, const char *file_name, std::string &data_name,
                     std::string &report_name, std::string &error);
