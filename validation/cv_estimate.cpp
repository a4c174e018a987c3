/*
 * Runs plain cross-validation through the permutation routine, giving it an empty list there and
 * keeping only the outcomes.
 */
#include "validation/cv_estimate.h"

#include "validation/permutation_test.h"

std::vector<cv_outcome> cross_validate(const table_view &table, std::span<const int> labels,
                                       const std::vector<fold_plan> &plans, const fold_run_options &options)
{
    return cross_validate_with_permutations(table, labels, plans, {}, options).outcomes;
}
