// genesel-tools cv's console text: a few lines on the run, then sections,
// each a "#" line, a line of column names and rows of blank-separated
// columns.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/cv/cv_report.h"

namespace {

// Who sample s (from 1) is, when the sample file says.
std::string name_columns(const cv_report &r, int s)
{
    // Either nothing or both columns with a blank in front, so callers can append the result to a
    // row as it is. Samples count from 1, the entries from 0.
    if (r.named.empty()) return std::string();
    const sample_entry &e = r.named[static_cast<size_t>(s - 1)];
    return " " + e.name + " " + e.class_name;
}

// A mean over the repeats, as the error counts are shown: whole for one
// repeat, two decimals for several.
std::string mean_count(double value, int repeats)
{
    char text[32];
    // The mean of one repeat is a count already, so no decimals are lost: 7 prints as "7", while
    // 22 errors over three repeats print as "7.33".
    std::snprintf(text, sizeof text, repeats == 1 ? "%.0f" : "%.2f", value);
    return text;
}

// A figure with four decimals, or "-" where it is not defined.
std::string four_decimals(double value)
{
    // The dash keeps the column filled, so a reader that splits rows at blanks still finds the
    // same number of columns.
    if (std::isnan(value)) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

// The lines on the run: the data, the folds, the whole procedure's error
// first (the curve's minimum is optimistic), and what the columns mean.
void write_heading(output_file &out, const cv_report &r)
{
    const int S = r.samples(), repeats = r.summary().repeats;
    const fold_plan &plan = r.plan();
    int ones = 0;
    // Labels start at index 1, and a sum of ones and zeros counts class 1.
    for (int s = 1; s <= S; s++) ones += r.data.labels[s];
    output_printf(out, "data: %s, %d genes, %d samples (%d of class 1, %d of class 0)\n", r.data_name.c_str(), r.data.genes,
                  S, ones, S - ones);
    // Leave-one-out comes first because its line names no seeds. One repeat with seed 1 has a
    // short form; anything else says how often and from which seed, so 5 repeats with seed 4 read
    // "repeated 5 times, seeds 4 3 7". The temporary string lives until the call ends, so its
    // c_str() is valid there.
    if (plan.leave_one_out)
        output_printf(out, "folds: leave-one-out, %d folds\n", plan.folds);
    else if (repeats == 1 && r.seed == 1)
        output_printf(out, "folds: %d stratified folds, seeds 1 3 7\n", plan.folds);
    else
        output_printf(out, "folds: %d stratified folds, %s, seeds %d 3 7\n", plan.folds,
                      repeats == 1 ? "once" : ("repeated " + std::to_string(repeats) + " times").c_str(), r.seed);
    output_printf(out, "%s\n", whole_procedure_line(r.summary(), S).c_str());
    output_printf(out, "%s\n", class_errors_line("whole procedure by class", r.figures.procedure, repeats).c_str());
    if (r.figures.permuted)
        output_printf(out, "%s\n", permutation_line(r.figures.permutations, r.figures.permutation_seed).c_str());
    output_printf(out, "%s\n", fold_sizes_line(r.summary().fold_sizes).c_str());
    output_printf(out, "%s\n", curve_minimum_line(r.summary(), S).c_str());
    // This size follows from the report's errors, not from the honest curve of the line above, so
    // the two may differ. The error count and Kuncheva's index are read at the same position as
    // the size.
    const int k = r.final_size();
    output_printf(out, "final set: %d %s, the report's smallest set with the fewest leave-one-out errors (%d); "
                       "Kuncheva's index of the folds' %d-gene sets %s\n",
                  k, k == 1 ? "gene" : "genes", r.first().report_errors[r.figures.final_position], k,
                  four_decimals(r.figures.kuncheva[r.figures.final_position]).c_str());
    output_write(out, "honest: the gene selection repeated in every fold without its held-out samples\n"
                      "report: leave-one-out errors of the genes chosen with every sample, as genesel reports them\n");
    if (repeats > 1) output_printf(out, "repeats: honest errors are means over the %d repeats\n", repeats);
}

// One row per size: honest errors, rate and class figures are means over the repeats, the report's
// errors those of the first outcome. The range over the repeats is added only when there are
// several, as with one repeat it would restate the honest count.
void write_errors(output_file &out, const cv_report &r)
{
    const repeats_summary &summary = r.summary();
    const bool repeated = summary.repeats > 1;
    output_printf(out, "\n# errors by set size\nsize   honest  rate    report  class1  class0  balanced auc%s\n",
                  repeated ? "     lowest  highest" : "");
    for (size_t p = 0; p < summary.sizes.size(); p++) {
        const class_means &c = r.figures.by_size[p];
        output_printf(out, "%-6d %-7s %-7s %-7d %-7s %-7s %-8s %s", summary.sizes[p],
                      error_count(summary.honest_totals[p], summary.repeats).c_str(),
                      error_rate(summary.honest_means[p], r.samples()).c_str(), r.first().report_errors[p],
                      mean_count(c.wrong1, summary.repeats).c_str(), mean_count(c.wrong0, summary.repeats).c_str(),
                      four_decimals(c.balanced).c_str(), four_decimals(c.auc).c_str());
        // The auc is printed without padding so that a row ending there has no trailing blanks.
        // When more columns follow, the gap is filled here to 9 characters from the start of the
        // auc: 3 blanks after "0.8750", 8 after "-".
        if (repeated)
            output_printf(out, "%*s%-7d %d", static_cast<int>(9 - four_decimals(c.auc).size()), "", r.figures.lowest[p],
                          r.figures.highest[p]);
        output_write(out, "\n");
    }
}

// The genes the folds chose most often for their sets of the curve's
// minimum, over every repeat.
void write_genes(output_file &out, const cv_report &r)
{
    const size_t chosen = r.summary().curve_minimum;
    std::vector<const std::vector<int> *> chosen_sets;
    // Every fold of every repeat adds its set of this one size, which makes all_folds() the right
    // divisor for the shares below.
    for (const cv_outcome &o : r.outcomes)
        for (const std::vector<std::vector<int>> &fold : o.fold_sets) chosen_sets.push_back(&fold[chosen]);
    const std::vector<gene_tally> genes = tally_fold_genes(chosen_sets, r.data.genes);
    const std::vector<int> &report_set = r.first().report_sets[chosen];
    // At most 50 genes are listed, and the heading gives the number shown. The template argument
    // is needed because the literal is an int and the size is not.
    const size_t shown = std::min<size_t>(genes.size(), 50);
    output_printf(out, "\n# genes of the %d-gene sets by the number of the %d folds that chose them (%zu shown)\n",
                  r.chosen_size(), r.all_folds(), shown);
    output_write(out, "rank   folds   share   report  gene\n");
    for (size_t k = 0; k < shown; k++) {
        const gene_tally &t = genes[k];
        bool in_report = std::find(report_set.begin(), report_set.end(), t.gene) != report_set.end();
        // error_rate serves here as a plain ratio, of the folds that chose the gene to all folds.
        output_printf(out, "%-6zu %-7d %-7s %-7s %s\n", k + 1, t.folds, error_rate(t.folds, r.all_folds()).c_str(),
                      in_report ? "yes" : "no", r.gene_name(t.gene).c_str());
    }
}

// The note that goes on headings of sections that show one repeat only; with a single repeat there
// is nothing to tell apart.
const char *in_the_first_repeat(const cv_report &r) { return r.summary().repeats > 1 ? " in the first repeat" : ""; }

// Shows each sample as classified by the set of the curve's minimum size, the same size for every
// fold; write_whole_procedure shows it with the size its own fold chose.
void write_predictions(output_file &out, const cv_report &r)
{
    const bool names = !r.named.empty();
    const std::vector<int> &classes = r.first().predictions[r.summary().curve_minimum];
    output_printf(out, "\n# predictions of the %d-gene sets for each sample while held out%s\n", r.chosen_size(),
                  in_the_first_repeat(r));
    output_printf(out, "sample fold    label   class   result%s\n", names ? "  name    class_name" : "");
    for (int s = 1; s <= r.samples(); s++) {
        const int predicted = classes[static_cast<size_t>(s - 1)], label = r.data.labels[s];
        // The result is padded only when names follow, so rows without them end at the word. Both
        // formats take the same arguments, the last being an empty string when there are no names.
        output_printf(out, names ? "%-6d %-7d %-7d %-7d %-7s%s\n" : "%-6d %-7d %-7d %-7d %s%s\n", s,
                      r.plan().fold_of[static_cast<size_t>(s - 1)], label, predicted, predicted == label ? "right" : "wrong",
                      name_columns(r, s).c_str());
    }
}

void write_sizes_chosen(output_file &out, const cv_report &r)
{
    // A sorted copy, since the loop below counts equal sizes by their being neighbours and the
    // summary is const.
    std::vector<int> sorted_sizes = r.summary().fold_sizes;
    std::sort(sorted_sizes.begin(), sorted_sizes.end());
    output_printf(out, "\n# sizes the %d folds chose for the whole procedure\nsize   folds   share\n", r.all_folds());
    // Each pass handles one run of equal sizes, from i up to j. Sorted sizes 5 5 10 20 20 20 give
    // the rows 5 with 2 folds, 10 with 1 and 20 with 3.
    for (size_t i = 0; i < sorted_sizes.size();) {
        size_t j = i;
        while (j < sorted_sizes.size() && sorted_sizes[j] == sorted_sizes[i]) j++;
        output_printf(out, "%-6d %-7zu %s\n", sorted_sizes[i], j - i, error_rate(static_cast<double>(j - i), r.all_folds()).c_str());
        // Jumps to the next run; the loop header has no step of its own, so without this it would
        // not end.
        i = j;
    }
}

void write_whole_procedure(output_file &out, const cv_report &r)
{
    const bool names = !r.named.empty();
    const cv_outcome &o = r.first();
    output_printf(out, "\n# whole procedure: each sample while held out, by the set its fold chose%s\n", in_the_first_repeat(r));
    output_printf(out, "sample fold    size    label   class   result%s\n", names ? "  name    class_name" : "");
    for (int s = 1; s <= r.samples(); s++) {
        // The fold number leads to the size used for this sample: a sample of fold 3 was
        // classified with the set size at index 2 of the first outcome.
        const int fold = r.plan().fold_of[static_cast<size_t>(s - 1)];
        const int predicted = o.procedure_predictions[static_cast<size_t>(s - 1)], label = r.data.labels[s];
        output_printf(out, names ? "%-6d %-7d %-7d %-7d %-7d %-7s%s\n" : "%-6d %-7d %-7d %-7d %-7d %s%s\n", s, fold,
                      o.fold_chosen_sizes[static_cast<size_t>(fold - 1)], label, predicted,
                      predicted == label ? "right" : "wrong", name_columns(r, s).c_str());
    }
}

void write_repeats(output_file &out, const cv_report &r)
{
    // A single repeat would make a table of one row, so the section is left out; the tables for
    // pipelines keep that row.
    if (r.summary().repeats < 2) return;
    output_write(out, "\n# whole-procedure errors by repeat\nrepeat errors  rate\n");
    for (int k = 0; k < r.summary().repeats; k++) {
        const int errors = r.summary().procedure_errors[static_cast<size_t>(k)];
        output_printf(out, "%-6d %-7d %s\n", k + 1, errors, error_rate(errors, r.samples()).c_str());
    }
}

// Writes two sections: how alike the folds' sets are at each size, then how many folds chose each
// gene of the final set.
void write_stability(output_file &out, const cv_report &r)
{
    output_printf(out, "\n# stability of the sets across the %d folds: Kuncheva's index by set size\nsize   kuncheva\n",
                  r.all_folds());
    for (size_t p = 0; p < r.summary().sizes.size(); p++)
        output_printf(out, "%-6d %s\n", r.summary().sizes[p], four_decimals(r.figures.kuncheva[p]).c_str());
    const int k = r.final_size();
    output_printf(out,
                  "\n# final set: its %d genes (the report's smallest set with the fewest errors) by the share of the %d "
                  "folds whose %d-gene set holds them\nrank   folds   share   gene\n",
                  k, r.all_folds(), k);
    size_t rank = 0;
    // The genes keep the order of final_shares; the rank is just the row's number, raised before
    // use so that it starts at 1.
    for (const gene_share &g : r.figures.final_shares)
        output_printf(out, "%-6zu %-7d %-7s %s\n", ++rank, g.folds, error_rate(g.folds, r.all_folds()).c_str(),
                      r.gene_name(g.gene).c_str());
}

void write_permutations(output_file &out, const cv_report &r)
{
    // Both sections below depend on the permuted runs, so neither heading appears without them.
    if (!r.figures.permuted) return;
    const cv_figures &f = r.figures;
    output_printf(out, "\n# permutations: the whole procedure's errors on each of the %zu permuted labellings (seeds %d 3 7)\n"
                       "permutation errors  labels\n",
                  f.runs.size(), f.permutation_seed);
    // The runs and their errors are matched by index. An error count is a mean over the repeats,
    // hence whole for one repeat and with two decimals for several, as in the tables above it.
    for (size_t k = 0; k < f.runs.size(); k++) {
        std::string labels;
        for (int label : f.runs[k].labels) labels += label ? '1' : '0';
        output_printf(out, "%-11zu %-7s %s\n", k + 1, mean_count(f.null_errors[k], r.summary().repeats).c_str(), labels.c_str());
    }
    output_write(out, "\n# quantiles of the permuted whole-procedure errors\nlevel  errors\n");
    // Quantiles have two decimals even for one repeat, unlike the counts above. The level is
    // printed without trailing zeros, so 0.05 stays "0.05" and 0.5 is "0.5".
    for (size_t q = 0; q < f.permutations.levels.size(); q++)
        output_printf(out, "%-6g %.2f\n", f.permutations.levels[q], f.permutations.quantiles[q]);
}

} // namespace

// The heading comes first and every section starts with its own line break, which sets it apart
// from what went before. The sections can thus be left out singly, as the repeats and the
// permutations are when they do not apply.
void write_cv_text(output_file &out, const cv_report &r)
{
    write_heading(out, r);
    write_errors(out, r);
    write_genes(out, r);
    write_predictions(out, r);
    write_sizes_chosen(out, r);
    write_whole_procedure(out, r);
    write_repeats(out, r);
    write_stability(out, r);
    write_permutations(out, r);
}
