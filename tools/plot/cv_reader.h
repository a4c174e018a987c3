// The output of genesel-tools cv, as plot reads it: the sample count, the
// errors section and the whole procedure's figure.
#pragma once

#include <string>
#include <vector>

struct cv_curve {
    int samples = 0;
    std::vector<int> sizes;     // increasing
    std::vector<double> honest; // per size; means when cv repeated its split
    std::vector<int> report;    // per size: the report's leave-one-out count
    std::vector<long> lines;    // per size: the line of its row
    double procedure = -1;      // the whole procedure's errors (mean), -1 when absent
    // With repeats: per size, the lowest and the highest honest errors of a
    // repeat; empty otherwise.
    std::vector<double> lowest, highest;
    int repeats = 1;
    // Per size, Kuncheva's index of the folds' sets (NaN where it is not
    // defined); empty when the output has no stability section.
    std::vector<double> kuncheva;
    // The final set's genes, best first, and the share of the folds whose
    // set of its size holds each; empty when the output has no such section.
    int final_size = 0; // from the line "final set: K genes, ..."
    std::vector<std::string> final_genes;
    std::vector<double> final_shares;
    int folds = 0; // the folds (over every repeat) the stability speaks of
    // With --permutations: each permuted run's errors, and the p-value.
    std::vector<double> null_errors;
    double p_value = -1;
};

// Whether the file starts as cv's output does ("data: ").
bool looks_like_cv_output(const std::string &file);

// False with a one-line message when the file is not cv's output, or holds
// a figure no run can give: a count that is not a finite number from 0 to
// the sample count, or a set size beyond an int. The errors section's
// columns are found by their names (size, honest and report, and lowest and
// highest when there are repeats), so that an output of an earlier cv,
// without the later columns, reads as well.
bool read_cv_output(const std::string &file, cv_curve &curve, std::string &error);
