// What genesel-tools cv found, as its outputs read it: the console text
// (cv_text.cpp) and the tables for pipelines (cv_tables.cpp).
#pragma once

#include <string>
#include <vector>

#include "formats/load_data.h"
#include "formats/output_file.h"
#include "tools/common/result_table.h"
#include "tools/common/sample_file.h"
#include "validation/class_errors.h"
#include "validation/cv_folds.h"
#include "validation/cv_outcome.h"
#include "validation/cv_summary.h"
#include "validation/permutation_test.h"
#include "validation/stability.h"

// The figures computed once from the outcomes, for both outputs.
struct cv_figures {
    repeats_summary summary;
    std::vector<class_means> by_size;   // per size, means over the repeats
    class_means procedure;              // the whole procedure's
    std::vector<class_errors> procedure_by_repeat;
    std::vector<int> lowest, highest;   // per size: the honest errors' range over the repeats
    std::vector<double> kuncheva;       // per size, over every fold of every repeat
    std::size_t final_position = 0;     // the report's smallest set with the fewest errors
    std::vector<gene_share> final_shares;
    // With --permutations: the permuted runs and their whole-procedure errors.
    bool permuted = false;
    int permutation_seed = 1;
    std::vector<permuted_run> runs;
    std::vector<double> null_errors;
    permutation_summary permutations;
};

cv_figures cv_figures_of(const std::vector<cv_outcome> &outcomes, int genes);

struct cv_report {
    const std::string &data_name;
    const expression_data &data;
    const std::vector<fold_plan> &plans;
    const std::vector<cv_outcome> &outcomes;
    const cv_figures &figures;
    const std::vector<sample_entry> &named;      // empty without a sample file
    const std::vector<std::string> &annotations; // empty without an annotation file
    int seed;

    const repeats_summary &summary() const { return figures.summary; }
    int samples() const { return data.samples; }
    const fold_plan &plan() const { return plans[0]; }
    const cv_outcome &first() const { return outcomes[0]; }
    int all_folds() const { return plans[0].folds * summary().repeats; }
    int chosen_size() const { return summary().sizes[summary().curve_minimum]; }
    int final_size() const { return summary().sizes[figures.final_position]; }
    std::string gene_name(int g) const { return data.names[g + 1].data(); }
};

// The console text.
void write_cv_text(output_file &out, const cv_report &r);

// The tables: sizes (the main one), genes, final_set, samples, repeats,
// permutations and quantiles, with the run's figures as the summary.
result_document cv_document(const cv_report &r);
extern const std::vector<std::string> cv_table_names;
