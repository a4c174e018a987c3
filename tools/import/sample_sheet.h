// A sample sheet: a table with a header row, one row per sample, a column of
// sample names and a column of classes, CSV or TSV, matched to the table's
// samples by name rather than by position.
#pragma once

#include <string>
#include <vector>

#include "tools/import/sample_labels.h"

// The class of every sample of `table_samples`, in their order. The columns
// are named by `sample_column` and `class_column`, or else are the first and
// second. False with a message naming the samples that the sheet lacks, or
// that the table lacks, a sample listed twice, or a column not found.
bool read_sample_sheet(const std::string &file, const std::string *sample_column, const std::string *class_column,
                       const std::vector<std::string> &table_samples, sample_labels &labels, std::string &error);
