/*
 * Lists gene counts shrinking from the full set to 1, and the positions small enough to judge.
 */
#include <cstddef>
#include <vector>

#include "selection/gene_selection.h"

std::vector<int> size_schedule(int genes)
{
    std::vector<int> sizes;
    for (int size = genes; size > 0; size = static_cast<int>(size * 0.9)) sizes.push_back(size);
    return sizes;
}

std::vector<std::size_t> judged_positions(const std::vector<int> &sizes)
{
    std::vector<std::size_t> positions;
    // Stops at the first size above the limit, so sizes must not increase.
    for (std::size_t k = sizes.size(); k-- > 0 && sizes[k] <= LARGEST_REPORTED_SET;) positions.push_back(k);
    return positions;
}
