#include "validation/cv_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::string error_rate(double errors, int samples)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", errors / samples);
    return text;
}

std::string error_count(long total, int repeats)
{
    if (repeats == 1) return std::to_string(total);
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(total) / repeats);
    return text;
}

namespace {

const char fold_choice[] = "each fold taking the smallest set with the fewest errors in its own leave-one-out report";

std::string formatted(const char *format, auto... values)
{
    const int n = std::snprintf(nullptr, 0, format, values...);
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, values...);
    text.resize(static_cast<size_t>(n));
    return text;
}

} // namespace

std::string whole_procedure_line(const std::vector<int> &errors, int samples)
{
    const int repeats = static_cast<int>(errors.size());
    if (repeats == 1)
        return formatted("whole procedure: %d of %d misclassified (%s), %s", errors[0], samples,
                         error_rate(errors[0], samples).c_str(), fold_choice);
    long total = 0;
    for (int e : errors) total += e;
    const double mean = static_cast<double>(total) / repeats;
    double squares = 0;
    for (int e : errors) squares += (e - mean) * (e - mean);
    const double sd = std::sqrt(squares / (repeats - 1));
    return formatted("whole procedure: mean %.2f of %d misclassified (%s), sd %.2f, from %d to %d over %d repeats, %s", mean,
                     samples, error_rate(mean, samples).c_str(), sd, *std::min_element(errors.begin(), errors.end()),
                     *std::max_element(errors.begin(), errors.end()), repeats, fold_choice);
}

std::string curve_minimum_line(int size, long total, int repeats, int samples)
{
    return formatted("minimum of the honest curve: %d %s (%s of %d), the smallest set with the fewest honest errors; "
                     "optimistic, as the size is picked after seeing the held-out samples",
                     size, size == 1 ? "gene" : "genes", error_count(total, repeats).c_str(), samples);
}

std::vector<gene_tally> tally_fold_genes(const std::vector<const std::vector<int> *> &sets, int genes)
{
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
        return a.places * b.folds < b.places * a.folds;
    });
    return all;
}
