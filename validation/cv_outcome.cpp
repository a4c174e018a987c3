/*
 * Puts the pieces of one plan's folds back into tables indexed by sample and counts the errors
 * there. Entry t of a piece belongs to the sample named in its tested list, so the order of the
 * pieces does not matter. Counting waits until the pieces are in, since the samples of a class are
 * spread over several of them.
 */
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

cv_outcome merge_fold_pieces(std::span<const int> caller_labels, int genes, const fold_plan &plan, const fold_piece &report,
                             const std::vector<const fold_piece *> &folds)
{
    const std::span<const int> labels = plan_labels(plan, caller_labels);
    const std::vector<int> schedule = size_schedule(genes);
    cv_outcome outcome;
    // run_fold_task fills its vectors in judged_positions order too, so index p means the same
    // size here and in a piece, provided the pieces come from a table with this number of genes.
    for (std::size_t k : judged_positions(schedule)) outcome.sizes.push_back(schedule[k]);
    const std::size_t judged = outcome.sizes.size();
    outcome.report_errors = report.report_errors;
    outcome.report_sets = report.report_sets;
    outcome.fold_sets.resize(static_cast<std::size_t>(plan.folds));
    outcome.predictions.assign(judged, std::vector<int>(labels.size(), 0));
    outcome.scores.assign(judged, std::vector<double>(labels.size(), 0));
    outcome.procedure_scores.assign(labels.size(), 0);
    outcome.fold_chosen_sizes.assign(static_cast<std::size_t>(plan.folds), 0);
    outcome.procedure_predictions.assign(labels.size(), 0);
    for (const fold_piece *piece : folds) {
        // Folds count from 1 and slots from 0. The report piece, with fold 0, must stay out of
        // folds: 0 - 1 would turn into a huge index.
        const std::size_t f = static_cast<std::size_t>(piece->fold - 1);
        for (std::size_t t = 0; t < piece->tested.size(); t++) {
            const std::size_t s = static_cast<std::size_t>(piece->tested[t]);
            // A piece of the whole procedure alone has no other sets.
            for (std::size_t p = 0; p < judged && !piece->predictions.empty(); p++) {
                // With tested = {4, 9}, t = 1 fills the entry of sample 9.
                outcome.predictions[p][s] = piece->predictions[p][t];
                outcome.scores[p][s] = piece->scores[p][t];
            }
            outcome.procedure_predictions[s] = piece->procedure_predictions[t];
            outcome.procedure_scores[s] = piece->procedure_scores[t];
        }
        outcome.fold_sets[f] = piece->fold_sets;
        outcome.fold_chosen_sizes[f] = piece->chosen_size;
    }
    for (std::size_t p = 0; p < judged; p++) {
        outcome.honest_errors.push_back(misclassified(outcome.predictions[p], labels));
        outcome.by_class.push_back(count_class_errors(labels, outcome.predictions[p], outcome.scores[p]));
    }
    outcome.procedure_errors = misclassified(outcome.procedure_predictions, labels);
    outcome.procedure_by_class = count_class_errors(labels, outcome.procedure_predictions, outcome.procedure_scores);
    return outcome;
}
