// genesel-tools cv's tables for pipelines (--format tsv or json); the
// columns are listed in docs/formats.md.
#include <algorithm>

#include "tools/common/gene_annotations.h"
#include "tools/cv/cv_report.h"

// Same names in the same order as the tables cv_document puts together; a table added there needs
// its name here too.
const std::vector<std::string> cv_table_names = {"sizes", "genes", "final_set", "samples", "repeats", "permutations", "quantiles"};

namespace {

// One row per set size. The honest figures are means over the repeats, while the report column
// comes from the first outcome alone. A mean of 4.5 errors over 60 samples gives a rate of 0.075.
result_table sizes_table(const cv_report &r)
{
    result_table t{"sizes",
                   {"size", "honest", "rate", "report", "class1_errors", "class0_errors", "balanced_error", "auc", "honest_lowest",
                    "honest_highest", "kuncheva"},
                   {}};
    const repeats_summary &s = r.summary();
    for (size_t p = 0; p < s.sizes.size(); p++) {
        const class_means &c = r.figures.by_size[p];
        // Cells meet their column names by position, here and in the tables below, so a new column
        // goes at the same place in both lists.
        t.rows.push_back({cell(s.sizes[p]), cell(s.honest_means[p]), cell(s.honest_means[p] / r.samples()),
                          cell(r.first().report_errors[p]), cell(c.wrong1), cell(c.wrong0), cell(c.balanced), cell(c.auc),
                          cell(r.figures.lowest[p]), cell(r.figures.highest[p]), cell(r.figures.kuncheva[p])});
    }
    return t;
}

// Ranks the genes by the tally of the folds' sets at the curve's minimum, over every repeat.
// Unlike the console text, it gives the whole tally and not just its head.
result_table genes_table(const cv_report &r)
{
    result_table t{"genes", {"size", "rank", "gene", "annotation", "folds", "share", "in_report"}, {}};
    const size_t chosen = r.summary().curve_minimum;
    // Pointers into the outcomes' own sets, so nothing is copied; they hold as long as the
    // outcomes are not changed.
    std::vector<const std::vector<int> *> sets;
    for (const cv_outcome &o : r.outcomes)
        for (const std::vector<std::vector<int>> &fold : o.fold_sets) sets.push_back(&fold[chosen]);
    const std::vector<int> &report_set = r.first().report_sets[chosen];
    long long rank = 0;
    for (const gene_tally &g : tally_fold_genes(sets, r.data.genes)) {
        const bool in_report = std::find(report_set.begin(), report_set.end(), g.gene) != report_set.end();
        // The share is over the folds of all repeats: a gene chosen by 24 folds in 3 repeats of 10
        // folds has 24 / 30 = 0.8. Without the cast the integer division would give 0.
        t.rows.push_back({cell(r.chosen_size()), cell(++rank), cell(r.gene_name(g.gene)), annotation_cell(r.annotations, g.gene),
                          cell(g.folds), cell(static_cast<double>(g.folds) / r.all_folds()), cell(in_report ? 1 : 0)});
    }
    return t;
}

// The size here is that of the final set, picked from the report's errors, which may differ from
// the curve's minimum used by the genes table. Rows keep the order of final_shares.
result_table final_set_table(const cv_report &r)
{
    result_table t{"final_set", {"size", "rank", "gene", "annotation", "folds", "share"}, {}};
    long long rank = 0;
    for (const gene_share &g : r.figures.final_shares)
        t.rows.push_back({cell(r.final_size()), cell(++rank), cell(r.gene_name(g.gene)), annotation_cell(r.annotations, g.gene),
                          cell(g.folds), cell(static_cast<double>(g.folds) / r.all_folds())});
    return t;
}

result_table samples_table(const cv_report &r)
{
    result_table t{"samples",
                   {"sample", "name", "class_name", "fold", "label", "size", "class", "distance", "procedure_size",
                    "procedure_class", "procedure_distance"},
                   {}};
    // The fold, prediction and score of a sample belong to one repeat, so they must all come from
    // the first plan and the first outcome; mixing repeats would pair a sample with a fold that
    // did not hold it out.
    const cv_outcome &o = r.first();
    const size_t p = r.summary().curve_minimum;
    for (int s = 0; s < r.samples(); s++) {
        const size_t u = static_cast<size_t>(s);
        // Folds are numbered from 1, so the size a fold chose is read at fold - 1. The labels are
        // read from index 1 too, while the other vectors start at 0.
        const int fold = r.plan().fold_of[u];
        // Without a sample file the vector is empty and must not be indexed; the two columns stay,
        // with no value in them.
        const bool named = !r.named.empty();
        t.rows.push_back({cell(s + 1), named ? cell(r.named[u].name) : no_cell(), named ? cell(r.named[u].class_name) : no_cell(),
                          cell(fold), cell(r.data.labels[s + 1]), cell(r.chosen_size()), cell(o.predictions[p][u]),
                          cell(o.scores[p][u]), cell(o.fold_chosen_sizes[static_cast<size_t>(fold - 1)]),
                          cell(o.procedure_predictions[u]), cell(o.procedure_scores[u])});
    }
    return t;
}

result_table repeats_table(const cv_report &r)
{
    result_table t{"repeats", {"repeat", "errors", "rate", "class1_errors", "class0_errors", "balanced_error", "auc"}, {}};
    // The class figures and the error counts are two vectors matched by repeat, so both must keep
    // the order of the outcomes.
    for (size_t k = 0; k < r.figures.procedure_by_repeat.size(); k++) {
        const class_errors &e = r.figures.procedure_by_repeat[k];
        const int errors = r.summary().procedure_errors[k];
        t.rows.push_back({cell(static_cast<int>(k) + 1), cell(errors), cell(static_cast<double>(errors) / r.samples()),
                          cell(e.wrong1), cell(e.wrong0), cell(e.balanced), cell(e.auc)});
    }
    return t;
}

result_table permutations_table(const cv_report &r)
{
    result_table t{"permutations", {"permutation", "errors", "labels"}, {}};
    // Each labelling becomes one string with a digit per sample: labels 1, 0, 0, 1 give "1001".
    // Without permutations there are no runs and the table has no rows.
    for (size_t k = 0; k < r.figures.runs.size(); k++) {
        std::string labels;
        for (int label : r.figures.runs[k].labels) labels += label ? '1' : '0';
        t.rows.push_back({cell(static_cast<int>(k) + 1), cell(r.figures.null_errors[k]), cell(labels)});
    }
    return t;
}

result_table quantiles_table(const cv_report &r)
{
    result_table t{"quantiles", {"level", "errors"}, {}};
    // The table is returned even when empty, so the list of tables is the same for every run.
    if (!r.figures.permuted) return t;
    for (size_t q = 0; q < r.figures.permutations.levels.size(); q++)
        t.rows.push_back({cell(r.figures.permutations.levels[q]), cell(r.figures.permutations.quantiles[q])});
    return t;
}

} // namespace

result_document cv_document(const cv_report &r)
{
    result_document d;
    d.command = "cv";
    const repeats_summary &s = r.summary();
    int ones = 0;
    // With labels of 1 and 0 the sum is the number of class 1 samples; class 0 is the rest.
    for (int k = 1; k <= r.samples(); k++) ones += r.data.labels[k];
    const class_means &c = r.figures.procedure;
    const bool permuted = r.figures.permuted;
    // The keys are the same for every run. Without permutations their count is 0, and the seed and
    // p-value have no value, since the seed's default of 1 would read as one that was used.
    d.summary = {{"data", cell(r.data_name)},
                 {"genes", cell(r.data.genes)},
                 {"samples", cell(r.samples())},
                 {"class1_samples", cell(ones)},
                 {"class0_samples", cell(r.samples() - ones)},
                 {"folds", cell(r.plan().folds)},
                 {"leave_one_out", cell(r.plan().leave_one_out ? 1 : 0)},
                 {"repeats", cell(s.repeats)},
                 {"seed", cell(r.seed)},
                 {"procedure_errors", cell(s.procedure_mean)},
                 {"procedure_sd", cell(s.procedure_sd)},
                 {"procedure_rate", cell(s.procedure_mean / r.samples())},
                 {"procedure_class1_errors", cell(c.wrong1)},
                 {"procedure_class0_errors", cell(c.wrong0)},
                 {"procedure_balanced_error", cell(c.balanced)},
                 {"procedure_auc", cell(c.auc)},
                 {"curve_minimum", cell(r.chosen_size())},
                 {"curve_minimum_errors", cell(s.honest_means[s.curve_minimum])},
                 {"final_size", cell(r.final_size())},
                 {"final_kuncheva", cell(r.figures.kuncheva[r.figures.final_position])},
                 {"permutations", cell(static_cast<int>(r.figures.runs.size()))},
                 {"permutation_seed", permuted ? cell(r.figures.permutation_seed) : no_cell()},
                 {"p_value", permuted ? cell(r.figures.permutations.p_value) : no_cell()}};
    d.tables = {sizes_table(r),      genes_table(r),        final_set_table(r), samples_table(r),
                repeats_table(r),    permutations_table(r), quantiles_table(r)};
    return d;
}
