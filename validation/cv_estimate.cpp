#include "validation/cv_estimate.h"

#include <cstddef>

std::vector<cv_outcome> cross_validate(const table_view &table, std::span<const int> labels,
                                       const std::vector<fold_plan> &plans, const fold_run_options &options)
{
    const std::vector<fold_task> tasks = every_fold_task(plans);
    const std::vector<fold_piece> pieces = run_fold_tasks(table, labels, plans, tasks, options);
    std::vector<cv_outcome> outcomes;
    for (std::size_t r = 0; r < plans.size(); r++) {
        std::vector<const fold_piece *> folds;
        for (std::size_t t = 1; t < tasks.size(); t++)
            if (tasks[t].plan == static_cast<int>(r)) folds.push_back(&pieces[t]);
        outcomes.push_back(merge_fold_pieces(labels, table.genes, plans[r], pieces[0], folds));
    }
    return outcomes;
}
