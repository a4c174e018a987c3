// Readers of the parameter file and the data file.
#pragma once

#include <cstdio>
#include <string>

#include "formats/load_records_parallel.h"
#include "numerics/arrays.h"

// What a run holds while it lasts: names[1..genes] are terminated strings in
// columns 1..name_width (at least 30, wide enough for the longest name),
// table[1..genes][1..samples], labels[1..samples] each 0 or 1.
struct expression_data {
    int genes = 0;
    int samples = 0;
    int name_width = 0;
    cmat names;
    dmat table;
    ivec labels;
};

// The data and report file names: the first two words after line 1.
// On failure returns false with a one-line message in `error`.
bool read_parameters(std::FILE *file, const char *file_name, std::string &data_name, std::string &report_name,
                     std::string &error);

// Loads a data file: caption line, gene count, sample count, label caption,
// the labels, then one record per gene (name and values). Every count,
// label and value is checked; on failure nothing is kept, false is returned
// and `error` holds "genesel: FILE: PLACE: WHAT".
// The records of a large regular file are read by every configured thread
// (see load_records_parallel.h); the result is the same.
bool load_data(std::FILE *file, const char *file_name, expression_data &data, std::string &error);
bool load_data(std::FILE *file, const char *file_name, expression_data &data, std::string &error,
               const parallel_load_settings &settings);

// Releases what load_data kept, gene names included.
void release_data(expression_data &data);

// Numbers as formatted input of a double reads them (decimal, exponent,
// sign, hexadecimal, inf and nan); the whole token must be the number.
bool parse_double(const char *begin, const char *end, double &value);
