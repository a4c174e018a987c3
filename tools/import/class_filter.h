// --classes A,B: the samples of two classes out of several, the others left
// out of the table and the labels.
#pragma once

#include <string>

#include "tools/import/imported_table.h"
#include "tools/import/sample_labels.h"

// Splits "A,B" into the two class names; false with a message otherwise.
bool parse_class_pair(const std::string &text, std::string &first, std::string &second, std::string &error);

// Keeps the samples labelled `first` or `second`, in order, and declares
// the two in that order (so `second` is 1 unless --positive says else).
// False with a message when a class names no sample. `left_out` counts the
// samples dropped. Labels must be one per sample.
bool keep_two_classes(imported_table &table, sample_labels &labels, const std::string &first, const std::string &second,
                      long &left_out, std::string &error);
