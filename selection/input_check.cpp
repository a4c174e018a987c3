#include "selection/input_check.h"

#include <atomic>
#include <cmath>
#include <string>

#include "numerics/parallel/thread_pool.h"
#include "selection/gene_selection.h"

namespace {

void refuse(const std::string &what) { throw selection_input_error(what); }

void check_value(const table_view &table, int g, int s)
{
    if (!std::isfinite(table.at(g, s)))
        refuse("gene " + std::to_string(g + 1) + ", sample " + std::to_string(s + 1) +
               ": the value is not a finite number; impute such values or drop the gene");
    else if (std::fabs(table.at(g, s)) > LARGEST_VALUE)
        refuse("gene " + std::to_string(g + 1) + ", sample " + std::to_string(s + 1) +
               ": the value is larger in magnitude than " + LARGEST_VALUE_TEXT + "; sums of its square would overflow");
}

bool gene_is_sound(const table_view &table, int g)
{
    bool sound = true;
    for (int s = 0; s < table.samples; s++) sound &= std::fabs(table.at(g, s)) <= LARGEST_VALUE; // false for a NaN too
    return sound;
}

// The genes are checked on the workers; the first unsound one (in gene
// order, whichever worker found it) is then read again to name its first
// unsound value, so the error is the one a check in order would give.
void check_table(const table_view &table, thread_pool *pool)
{
    if (table.genes < 1) refuse("the table has no genes");
    if (table.samples < 1) refuse("the table has no samples");
    if (!table.values && !table.gene_rows) refuse("the table has no values");
    std::atomic<int> first_unsound{table.genes};
    parallel_for(pool, table.genes, 512, [&](int, int begin, int end) {
        for (int g = begin; g < end; g++)
            if (!gene_is_sound(table, g)) {
                int seen = first_unsound.load();
                while (g < seen && !first_unsound.compare_exchange_weak(seen, g)) {
                }
                return;
            }
    });
    const int g = first_unsound.load();
    for (int s = 0; g < table.genes && s < table.samples; s++) check_value(table, g, s);
}

// Leave-one-out judgement needs two samples of each class (one stays in
// training when the other is left out); the passes alone need one.
void check_labels(std::span<const int> labels, int samples, int fewest)
{
    check_label_count(labels, samples);
    int first = 0, second = 0;
    for (std::size_t s = 0; s < labels.size(); s++) {
        if (labels[s] != 0 && labels[s] != 1)
            refuse("sample " + std::to_string(s + 1) + " has the label " + std::to_string(labels[s]) +
                   "; labels must be 0 or 1");
        (labels[s] == 1 ? first : second)++;
    }
    for (int k : {1, 0}) {
        int count = k == 1 ? first : second;
        if (count < fewest)
            refuse("class " + std::to_string(k) + " has " + std::to_string(count) + (count == 1 ? " sample" : " samples") +
                   (fewest == 2 ? "; leave-one-out needs at least 2 samples in each class"
                                : "; the elimination needs a sample of each class"));
    }
}

} // namespace

void check_label_count(std::span<const int> labels, int samples)
{
    if (labels.size() != static_cast<std::size_t>(samples))
        refuse(std::to_string(labels.size()) + " labels for " + std::to_string(samples) + " samples");
}

void check_selection_input(const table_view &table, std::span<const int> labels, const selection_options &options)
{
    check_table(table, options.literal ? nullptr : options.pool);
    check_labels(labels, table.samples, options.judge_sets ? 2 : 1);
}
