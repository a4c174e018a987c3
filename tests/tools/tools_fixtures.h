// What the genesel-tools tests share: running the tools, a small two-class
// table and writers of it in every format the import reads, and a reader of
// genesel's data file that is independent of the program's own loader.
#pragma once

#include <string>
#include <vector>

#include "tests/support/file_compare.h"
#include "tests/support/file_fixture.h"
#include "tests/support/report_rows.h"
#include "tests/support/run_program.h"
#include "tests/support/sample_table.h"

program_result run_tools(const std::vector<std::string> &args, const std::string &dir);

// Runs a shell command line in `dir` (for redirections and resource limits).
program_result run_shell(const std::string &command, const std::string &dir);

// A failed run as every subcommand must fail: status 1, nothing on standard
// output, one line on standard error that starts "genesel-tools: " and holds
// every phrase. `name` names the case in the failure messages.
void expect_one_line_error(const program_result &run, const std::string &name, const std::vector<std::string> &phrases);

// The tools binary, quoted for a shell command line.
std::string tools_command();

// 12 genes x 10 samples of two classes ("tumour" 4, "normal" 6, mixed in
// order) with values that need all 17 digits, a few with a class effect.
sample_table small_table();

// A row of a table of cases: a named random_table and the cv options to
// run on it.
struct random_table_case {
    const char *name;
    int genes, samples, ones, informative;
    double effect;
    unsigned seed;
    std::vector<std::string> cv_args;
    sample_table table() const { return random_table(genes, samples, ones, informative, effect, seed); }
};

std::string as_gct12(const sample_table &t);
// Version 1.3 with two row annotations and two column annotations, one of
// them ("class") holding the labels.
std::string as_gct13(const sample_table &t);
// CLS with the classes by name or by number along the # line.
std::string as_cls(const sample_table &t, bool numbers);
// A delimited matrix; `quote` encloses names in double quotes, `r_style`
// leaves out the header cell above the gene names, `label_row` adds a row
// of that name with the classes.
std::string as_matrix(const sample_table &t, char delimiter, bool quote = false, bool r_style = false,
                      const std::string &label_row = "");
// One label per line, or all on one line split at `delimiter`.
std::string as_label_lines(const sample_table &t);
std::string as_label_row(const sample_table &t, char delimiter);

// genesel's data file, read with plain stream extraction: labels, names and values.
struct data_file_contents {
    bool ok = false;
    std::string caption;
    std::vector<int> labels;
    std::vector<std::string> genes;
    std::vector<std::vector<double>> values;
};
data_file_contents read_data_file(const std::string &text);

// An import that must succeed, and what its data file must hold.
struct import_expectation {
    const char *name;
    std::vector<file_text> files;
    std::vector<std::string> args; // after "import"; "-o data.txt" follows
    std::vector<int> labels;
    std::vector<std::string> genes;  // empty: not checked
    std::vector<double> first_gene;  // the values of the first gene; empty: not checked
};

// Writes the files into `dir`, runs the import there and checks its data
// file; the run, for the caller's further checks.
program_result expect_import(const scratch_dir &dir, const import_expectation &c);

struct expression_data;
// A data file's text loaded with the program's own loader.
bool load_text(const std::string &text, expression_data &data);
