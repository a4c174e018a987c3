/*
 * Counts errors per class, ranks scores for the AUC, averages such figures over runs and puts them
 * into one line of text. Labels, classes and scores are matched by position, so they must have the
 * same order and length. An AUC that cannot be computed travels as NaN through the averaging to
 * the text, where it is left out.
 */
#include "validation/class_errors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>

class_errors count_class_errors(std::span<const int> labels, std::span<const int> classes, std::span<const double> scores)
{
    class_errors e;
    for (std::size_t s = 0; s < labels.size(); s++) {
        const bool first = labels[s] == 1;
        (first ? e.samples1 : e.samples0)++;
        if (classes[s] != labels[s]) (first ? e.wrong1 : e.wrong0)++;
    }
    // The mean over the classes the samples hold: a cohort of one class has
    // that class's rate.
    const double rate1 = e.samples1 ? static_cast<double>(e.wrong1) / e.samples1 : 0;
    const double rate0 = e.samples0 ? static_cast<double>(e.wrong0) / e.samples0 : 0;
    const int present = (e.samples1 > 0) + (e.samples0 > 0);
    // With 2 of 11 and 2 of 27 wrong this is (0.1818 + 0.0741) / 2 = 0.1279. An absent class adds
    // a rate of 0 and is not counted in `present`.
    e.balanced = present ? (rate1 + rate0) / present : 0;
    e.auc = roc_auc(labels, scores);
    return e;
}

double roc_auc(std::span<const int> labels, std::span<const double> scores)
{
    std::vector<std::size_t> order(labels.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return scores[a] < scores[b]; });
    // Walking up the scores a group of equal ones at a time: each class-1
    // sample beats the class-0 samples below its group and ties with those
    // in it.
    long long twice_concordant = 0, ones = 0, zeros_below = 0, zeros = 0;
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i;
        long long group_ones = 0, group_zeros = 0;
        while (j < order.size() && scores[order[j]] == scores[order[i]]) {
            (labels[order[j]] == 1 ? group_ones : group_zeros)++;
            j++;
        }
        // Doubled so that a tie, worth one half, stays a whole number. For scores 0.1, 0.5, 0.5,
        // 0.9 with labels 0, 1, 0, 1 the groups add 0, 3 and 4, and 7 / (2 * 2 * 2) gives 0.875.
        twice_concordant += group_ones * (2 * zeros_below + group_zeros);
        zeros_below += group_zeros;
        ones += group_ones;
        zeros += group_zeros;
        i = j;
    }
    if (ones == 0 || zeros == 0) return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(twice_concordant) / static_cast<double>(2 * ones * zeros);
}

class_means mean_class_errors(const std::vector<class_errors> &runs)
{
    class_means m;
    if (runs.empty()) return m;
    m.samples1 = runs[0].samples1;
    m.samples0 = runs[0].samples0;
    for (const class_errors &e : runs) {
        m.wrong1 += e.wrong1;
        m.wrong0 += e.wrong0;
        m.balanced += e.balanced;
        // One run with a NaN makes the mean NaN.
        m.auc += e.auc;
    }
    const double n = static_cast<double>(runs.size());
    m.wrong1 /= n;
    m.wrong0 /= n;
    m.balanced /= n;
    m.auc /= n;
    return m;
}

namespace {

// A single run has whole counts; means over repeats need the decimals, as in 2.33.
std::string count_text(double count, int repeats)
{
    char text[32];
    if (repeats == 1)
        std::snprintf(text, sizeof text, "%.0f", count);
    else
        std::snprintf(text, sizeof text, "%.2f", count);
    return text;
}

} // namespace

std::string class_errors_line(const std::string &what, const class_means &m, int repeats, const char *scores)
{
    char rates[96];
    std::snprintf(rates, sizeof rates, "balanced error rate %.4f", m.balanced);
    // Without a sample of each class there is no ROC curve.
    char auc[48] = "";
    if (!std::isnan(m.auc)) std::snprintf(auc, sizeof auc, ", AUC %.4f", m.auc);
    return what + ": " + (repeats > 1 ? "mean " : "") + count_text(m.wrong1, repeats) + " of " + std::to_string(m.samples1) +
           " of class 1 and " + count_text(m.wrong0, repeats) + " of " + std::to_string(m.samples0) +
           " of class 0 misclassified, " + rates + (auc[0] ? std::string(auc) + " of " + scores : "");
}
