/*
 * Finds the position of the smallest set among those with the fewest errors, or -1 when none was
 * judged.
 */
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "selection/gene_selection.h"

int smallest_with_fewest(std::span<const int> sizes, std::span<const double> errors)
{
    if (sizes.size() != errors.size()) throw std::invalid_argument("smallest_with_fewest: one error count for each size");
    int best = -1;
    for (std::size_t k = 0; k < sizes.size(); k++) {
        if (!(errors[k] >= 0)) continue; // not judged
        // While best is -1 this wraps to a huge index; the test best < 0 comes first and keeps it
        // unused.
        const std::size_t b = static_cast<std::size_t>(best);
        if (best < 0 || errors[k] < errors[b] || (errors[k] == errors[b] && sizes[k] < sizes[b])) best = static_cast<int>(k);
    }
    return best;
}

int smallest_with_fewest(std::span<const int> sizes, std::span<const int> errors)
{
    const std::vector<double> counts(errors.begin(), errors.end());
    return smallest_with_fewest(sizes, std::span<const double>(counts));
}
