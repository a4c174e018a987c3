// Telling a parameter file from a data file, so that cv and plot take
// either one.
#pragma once

#include <string>

// Whether the file reads as genesel's data file: its second line is the two
// counts "G S". A parameter file's second line names two files instead.
bool looks_like_data_file(const std::string &path);

// The data file an argument stands for: the file itself when it is a data
// file, else the data file its parameter file names, taken from the
// parameter file's folder as genesel, run there, would find it. With
// `report_name` given, the report it names too (empty for a data file).
bool data_file_of(const std::string &argument, std::string &data_name, std::string &error,
                  std::string *report_name = nullptr);
