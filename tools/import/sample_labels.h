// Class labels of the samples, from a CLS file, a label file or a label row
// of the table, and their reduction to genesel's two classes.
#pragma once

#include <string>
#include <vector>

struct sample_labels {
    std::string source;               // where they came from, for messages
    std::vector<std::string> labels;  // the class name of every sample, in order
    std::vector<std::string> declared; // the classes in the order a CLS file names them; else empty
};

// A CLS file ("N K 1", "# name0 name1", then one label per sample, each a
// class name or a class number counted from 0 along the # line) when the
// name ends in .cls or the file starts that way; otherwise a label file:
// one label per line, or all labels on one line (split at tabs, commas or
// blanks).
bool read_labels(const std::string &file, sample_labels &labels, std::string &error);

// genesel's labels: 1 for the positive class, 0 for the other.
struct two_classes {
    std::vector<int> labels;
    std::string positive, negative;
    int positive_count = 0, negative_count = 0;
};

// Checks that there is a label for every sample, that they name exactly two
// classes and that each class has at least two samples (leave-one-out
// needs one left in each class). The positive class is `positive` when it
// is given, else the second class: the second named in a CLS file, or the
// second to appear.
bool assign_classes(const sample_labels &labels, const std::vector<std::string> &sample_names,
                    const std::string *positive, two_classes &classes, std::string &error);
