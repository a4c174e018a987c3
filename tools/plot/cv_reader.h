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
};

// Whether the file starts as cv's output does ("data: ").
bool looks_like_cv_output(const std::string &file);

// False with a one-line message when the file is not cv's output, or holds
// a figure no run can give: a count that is not a finite number from 0 to
// the sample count, or a set size beyond an int.
bool read_cv_output(const std::string &file, cv_curve &curve, std::string &error);
