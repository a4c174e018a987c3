#include "validation/cv_outcome.h"

#include <cstddef>

#include "selection/gene_selection.h"

namespace {

int misclassified(const std::vector<int> &classes, std::span<const int> labels)
{
    int wrong = 0;
    for (std::size_t s = 0; s < labels.size(); s++) wrong += classes[s] != labels[s];
    return wrong;
}

} // namespace

cv_outcome merge_fold_pieces(std::span<const int> labels, int genes, const fold_plan &plan, const fold_piece &report,
                             const std::vector<const fold_piece *> &folds)
{
    const std::vector<int> schedule = size_schedule(genes);
    cv_outcome outcome;
    for (std::size_t k : judged_positions(schedule)) outcome.sizes.push_back(schedule[k]);
    const std::size_t judged = outcome.sizes.size();
    outcome.report_errors = report.report_errors;
    outcome.report_sets = report.report_sets;
    outcome.fold_sets.resize(static_cast<std::size_t>(plan.folds));
    outcome.predictions.assign(judged, std::vector<int>(labels.size(), 0));
    outcome.fold_chosen_sizes.assign(static_cast<std::size_t>(plan.folds), 0);
    outcome.procedure_predictions.assign(labels.size(), 0);
    for (const fold_piece *piece : folds) {
        const std::size_t f = static_cast<std::size_t>(piece->fold - 1);
        for (std::size_t t = 0; t < piece->tested.size(); t++) {
            const std::size_t s = static_cast<std::size_t>(piece->tested[t]);
            for (std::size_t p = 0; p < judged; p++) outcome.predictions[p][s] = piece->predictions[p][t];
            outcome.procedure_predictions[s] = piece->procedure_predictions[t];
        }
        outcome.fold_sets[f] = piece->fold_sets;
        outcome.fold_chosen_sizes[f] = piece->chosen_size;
    }
    for (const std::vector<int> &classes : outcome.predictions) outcome.honest_errors.push_back(misclassified(classes, labels));
    outcome.procedure_errors = misclassified(outcome.procedure_predictions, labels);
    return outcome;
}
