// A genesel report read beside its data file, as plot and report read them:
// the data file must be one the report can belong to.
#pragma once

#include <string>
#include <vector>

#include "formats/report_reader.h"

// What the data file says of the report's genes and samples.
struct report_data {
    int samples = 0;
    std::vector<std::string> genes;       // the data file's names, in order
    std::vector<std::string> annotations; // from its annotation file; empty without one
};

// Loads `data_file` and checks that `rows` (read from `report`) can belong
// to it: no more errors than samples, and only genes it has. False with a
// one-line message naming the report's line otherwise.
bool read_report_data(const std::string &data_file, const std::string &report, const std::vector<report_row> &rows,
                      report_data &data, std::string &error);

// Gene `name`'s number in data.genes (from 0), or -1.
int gene_number(const report_data &data, const std::string &name);

// Whether the file starts with the report's header.
bool looks_like_report(const std::string &file);
