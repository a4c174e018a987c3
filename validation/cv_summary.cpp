/*
 * Adds up the errors of repeated cross-validations and words the result for display.
 * summarize_repeats does the arithmetic and the line makers format the fields it filled, so it has
 * to run first, on at least one repeat. Counts are summed as whole numbers before they are
 * divided. The gene tally stands apart: it takes the folds' sets of one size and ranks the genes
 * by how widely and how early they were chosen.
 */
#include "validation/cv_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "selection/gene_selection.h"

// errors is a double so that a mean over repeats fits too and the division keeps its fraction.
std::string error_rate(double errors, int samples)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", errors / samples);
    return text;
}

std::string error_count(long total, int repeats)
{
    // A total of 5 reads "5" for one repeat and "2.50" for two.
    if (repeats == 1) return std::to_string(total);
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(total) / repeats);
    return text;
}

namespace {

const char fold_choice[] = "each fold taking the smallest set with the fewest errors in its own leave-one-out report";

std::string formatted(const char *format, auto... values)
{
    // The first call writes nothing and returns the length; the buffer then gets one more
    // character for the closing zero, which resize drops again.
    const int n = std::snprintf(nullptr, 0, format, values...);
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, values...);
    text.resize(static_cast<size_t>(n));
    return text;
}

} // namespace

repeats_summary summarize_repeats(const std::vector<int> &sizes, const std::vector<std::vector<int>> &honest_errors,
                                  const std::vector<int> &procedure_errors,
                                  const std::vector<std::vector<int>> &fold_chosen_sizes)
{
    repeats_summary s;
    s.repeats = static_cast<int>(procedure_errors.size());
    s.sizes = sizes;
    s.honest_totals.assign(sizes.size(), 0);
    for (const std::vector<int> &repeat : honest_errors)
        for (size_t p = 0; p < sizes.size(); p++) s.honest_totals[p] += repeat[p];
    for (long total : s.honest_totals) s.honest_means.push_back(static_cast<double>(total) / s.repeats);
    // Whole counts of this kind convert to double exactly, so sizes with equal totals still tie.
    const std::vector<double> totals(s.honest_totals.begin(), s.honest_totals.end());
    const int minimum = smallest_with_fewest(sizes, totals);
    // A negative answer cannot index sizes, so position 0 takes its place.
    s.curve_minimum = minimum < 0 ? 0 : static_cast<size_t>(minimum);
    s.procedure_errors = procedure_errors;
    long total = 0;
    for (int e : procedure_errors) total += e;
    s.procedure_mean = static_cast<double>(total) / s.repeats;
    // Dividing by repeats - 1 needs two repeats or more. Errors of 4, 6 and 8 have mean 6, squares
    // 8 and deviation sqrt(8 / 2) = 2.
    if (s.repeats > 1) {
        double squares = 0;
        for (int e : procedure_errors) squares += (e - s.procedure_mean) * (e - s.procedure_mean);
        s.procedure_sd = std::sqrt(squares / (s.repeats - 1));
    }
    for (const std::vector<int> &repeat : fold_chosen_sizes) s.fold_sizes.insert(s.fold_sizes.end(), repeat.begin(), repeat.end());
    return s;
}

repeats_summary summarize_repeats(const std::vector<cv_outcome> &outcomes)
{
    std::vector<std::vector<int>> honest, fold_sizes;
    std::vector<int> procedure;
    for (const cv_outcome &o : outcomes) {
        honest.push_back(o.honest_errors);
        procedure.push_back(o.procedure_errors);
        fold_sizes.push_back(o.fold_chosen_sizes);
    }
    // The sizes are read from the first outcome alone, so the outcomes must share one list of
    // judged sizes.
    return summarize_repeats(outcomes.empty() ? std::vector<int>() : outcomes[0].sizes, honest, procedure, fold_sizes);
}

std::string whole_procedure_line(const repeats_summary &s, int samples)
{
    const std::vector<int> &errors = s.procedure_errors;
    if (s.repeats == 1)
        return formatted("whole procedure: %d of %d misclassified (%s), %s", errors[0], samples,
                         error_rate(errors[0], samples).c_str(), fold_choice);
    return formatted("whole procedure: mean %.2f of %d misclassified (%s), sd %.2f, from %d to %d over %d repeats, %s",
                     s.procedure_mean, samples, error_rate(s.procedure_mean, samples).c_str(), s.procedure_sd,
                     *std::min_element(errors.begin(), errors.end()), *std::max_element(errors.begin(), errors.end()),
                     s.repeats, fold_choice);
}

std::string fold_sizes_line(const std::vector<int> &fold_sizes)
{
    std::vector<int> sorted = fold_sizes;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    if (n == 0) return "sizes the folds chose: none";
    // The middle of the sizes, or the mean of the two middle ones.
    const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
    return formatted("sizes the folds chose: %d to %d, median %g, over %zu folds", sorted.front(), sorted.back(), median, n);
}

std::string curve_minimum_line(int size, long total, int repeats, int samples)
{
    return formatted("minimum of the honest curve: %d %s (%s of %d), the smallest set with the fewest honest errors; "
                     "optimistic, as the size is picked after seeing the held-out samples",
                     size, size == 1 ? "gene" : "genes", error_count(total, repeats).c_str(), samples);
}

std::string curve_minimum_line(const repeats_summary &s, int samples)
{
    return curve_minimum_line(s.sizes[s.curve_minimum], s.honest_totals[s.curve_minimum], s.repeats, samples);
}

std::vector<gene_tally> tally_fold_genes(const std::vector<const std::vector<int> *> &sets, int genes)
{
    // Indexed by gene number, so the sets may name only 0 to genes - 1. The number is also stored
    // in each tally, because the erasing and sorting below move the entries.
    std::vector<gene_tally> all(static_cast<size_t>(genes));
    for (int g = 0; g < genes; g++) all[static_cast<size_t>(g)].gene = g;
    for (const std::vector<int> *set : sets)
        for (size_t j = 0; j < set->size(); j++) {
            gene_tally &t = all[static_cast<size_t>((*set)[j])];
            t.folds++;
            t.places += static_cast<long>(j) + 1;
        }
    std::erase_if(all, [](const gene_tally &t) { return t.folds == 0; });
    // Mean places compared as cross products: no rounding decides a tie.
    std::stable_sort(all.begin(), all.end(), [](const gene_tally &a, const gene_tally &b) {
        if (a.folds != b.folds) return a.folds > b.folds;
        // The fold counts are equal here, so the smaller sum of places wins: places 1 and 4 (5) go
        // before 3 and 3 (6). Genes equal in both stay in number order, as the sort is stable.
        return a.places * b.folds < b.places * a.folds;
    });
    return all;
}
