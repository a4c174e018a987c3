/*
 * Selects genes on the samples one fold leaves in training, then classifies the held-out samples
 * with the judged sets. Both groups are copied into tables of their own, where a column number
 * means a place in the group's list, not a sample of the caller's table. The set size is chosen
 * from the training errors alone, so the held-out samples have no say in it. Fold 0 matches no
 * sample of a plan numbered from 1, so it trains on everything and returns just the report.
 */
#include "validation/fold_task.h"

#include <cstddef>

namespace {

// The samples listed in `columns` of a table, as a genes-by-samples table
// of their own.
struct column_table {
    // view points into this buffer, so values must not be resized, nor the struct copied, while
    // view is in use.
    std::vector<double> values;
    table_view view;
};

void take_columns(const table_view &table, const std::vector<int> &columns, column_table &out)
{
    const std::size_t T = columns.size();
    // Both branches below put gene g, column t at g * T + t: with 3 columns, gene 2 at column 1
    // goes to slot 7.
    out.values.resize(static_cast<std::size_t>(table.genes) * T);
    // Read along the caller's rows, whichever way they lie.
    if (table.layout == table_layout::samples_by_genes && !table.gene_rows) {
        for (std::size_t t = 0; t < T; t++)
            for (int g = 0; g < table.genes; g++) out.values[static_cast<std::size_t>(g) * T + t] = table.at(g, columns[t]);
    } else {
        for (int g = 0; g < table.genes; g++)
            for (std::size_t t = 0; t < T; t++) out.values[static_cast<std::size_t>(g) * T + t] = table.at(g, columns[t]);
    }
    out.view = table_view();
    out.view.values = out.values.data();
    out.view.genes = table.genes;
    out.view.samples = static_cast<int>(T);
}

} // namespace

fold_piece run_fold_task(const table_view &table, std::span<const int> caller_labels, const fold_plan &plan, int fold,
                         const selection_options &options)
{
    const std::span<const int> labels = plan_labels(plan, caller_labels);
    std::vector<int> columns, tested;
    // With fold_of {1, 2, 1, 2, 1}, fold 2 gives tested {1, 3} and columns {0, 2, 4}.
    for (int s = 0; s < table.samples; s++)
        (plan.fold_of[static_cast<std::size_t>(s)] == fold ? tested : columns).push_back(s);
    std::vector<int> training_labels;
    for (int s : columns) training_labels.push_back(labels[static_cast<std::size_t>(s)]);
    column_table training;
    take_columns(table, columns, training);

    selection_options own;
    own.literal = options.literal;
    own.memory_limit = options.memory_limit;
    own.check_interrupt = options.check_interrupt;
    // A fold judges its sets too: its own leave-one-out report is what a
    // user would choose the size from.
    own.judge_sets = true;
    const selection_result result = select_genes(training.view, training_labels, own);
    const std::vector<std::size_t> positions = judged_positions(result.sizes);

    fold_piece piece;
    piece.fold = fold;
    if (fold == 0) {
        for (std::size_t k : positions) {
            piece.report_errors.push_back(result.errors[k]);
            piece.report_sets.push_back(result.sets[k]);
        }
        return piece;
    }
    column_table held;
    take_columns(table, tested, held);
    std::vector<int> own_sizes, own_errors;
    for (std::size_t k : positions) {
        own_sizes.push_back(result.sizes[k]);
        own_errors.push_back(result.errors[k]);
    }
    // An index into the judged positions, comparable with p below. Sizes 1, 2, 4 with errors 3, 1,
    // 1 give index 1, size 2.
    const std::size_t choice = static_cast<std::size_t>(smallest_with_fewest(own_sizes, own_errors));
    piece.tested = tested;
    piece.chosen_size = own_sizes[choice];
    for (std::size_t p = 0; p < positions.size(); p++) {
        if (plan.procedure_only && p != choice) continue;
        const std::vector<int> &genes = result.sets[positions[p]];
        std::vector<int> classes;
        std::vector<double> distances;
        for (const midpoint_call &c : midpoint_calls(training.view, training_labels, genes, held.view, options.literal)) {
            classes.push_back(c.cls);
            distances.push_back(c.distance);
        }
        // Copied before the moves below, which would leave nothing to copy.
        if (p == choice) {
            piece.procedure_predictions = classes;
            piece.procedure_scores = distances;
        }
        // predictions then stays empty, which merge_fold_pieces takes as the sign of a piece
        // without figures by size.
        if (plan.procedure_only) continue;
        piece.predictions.push_back(std::move(classes));
        piece.scores.push_back(std::move(distances));
        piece.fold_sets.push_back(genes);
    }
    return piece;
}
