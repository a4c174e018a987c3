// A small two-class table as the tests build it, written as genesel's data
// file or lent to the selection, and the real genesel's report on it.
#pragma once

#include <string>
#include <vector>

#include "selection/gene_selection.h"

struct sample_table {
    std::vector<std::string> genes;
    std::vector<std::string> samples;
    std::vector<std::string> classes; // the class name of every sample
    std::vector<std::vector<double>> values; // [gene][sample]
    std::string first_class, second_class;   // in the order a CLS file names them
};

// A two-class table ("zero" and "one", samples s1, s2, ...): `informative`
// genes are shifted by `effect` in class "one", the rest is noise; exactly
// `ones` samples are of class "one", in random order.
sample_table random_table(int genes, int samples, int ones, int informative, double effect, unsigned seed);

// The samples (from 0) of `table`, in the order given, as a table of their own.
sample_table columns_of(const sample_table &table, const std::vector<int> &samples);

// A value with all 17 significant digits, as the test files write them.
std::string full_digits(double v);

// The table in genesel's own format, with `positive` written as 1.
std::string as_data_file(const sample_table &t, const std::string &positive);

// The table as a host lends it to the selection: one block, genes by
// samples, labels 1 for `positive`.
struct table_block {
    std::vector<double> values;
    std::vector<int> labels;
    table_view view;
};
void block_of(const sample_table &t, const std::string &positive, table_block &block);

// Runs the real genesel on a data file in a fresh folder; the report, or
// "genesel failed: ..." when it does not succeed.
std::string genesel_report(const std::string &data_file_text);
