// The table of a new cohort that predict classifies: a genesel data file
// (whose labels give the confusion table, and whose sample file names its
// samples), or a GCT file or TSV/CSV matrix as import reads them, without
// labels.
#pragma once

#include <string>
#include <vector>

struct new_cohort {
    std::string file;
    std::vector<std::string> samples; // names, in column order
    std::vector<std::string> genes;   // names, in row order
    std::vector<double> values;       // genes x samples, row by row
    std::vector<int> labels;          // 0/1 per sample, or empty when the table has none
};

// Reads `file`; false with a one-line message.
bool read_new_cohort(const std::string &file, new_cohort &cohort, std::string &error);

// The row of each of `wanted` (gene names) in the cohort, matched by name;
// false with a message naming the genes the cohort lacks (the first few and
// how many) or names twice. Genes the cohort has beyond them are ignored.
bool match_genes(const new_cohort &cohort, const std::vector<std::string> &wanted, std::vector<int> &rows, std::string &error);
