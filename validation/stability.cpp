/*
 * Measures how far the folds' gene sets agree, by counting how many sets hold each gene.
 * kuncheva_by_size gathers the sets of one size across folds and outcomes and passes them to
 * kuncheva_index, while final_set_shares counts only at the size final_set_position picks. Sizes
 * are matched by position, so every outcome must list them in the same order as the first.
 */
#include "validation/stability.h"

#include <cmath>
#include <limits>

#include "selection/gene_selection.h"

double kuncheva_index(const std::vector<const std::vector<int> *> &sets, int genes)
{
    const long long m = static_cast<long long>(sets.size());
    const double undefined = std::numeric_limits<double>::quiet_NaN();
    if (m < 2) return undefined;
    // The first set's size stands for all of them, so the sets must be equally large. The wide
    // type matters for the products below: 4950 pairs with k = 1000 already pass the range of a
    // 32-bit int.
    const long long k = static_cast<long long>(sets[0]->size()), n = genes;
    if (k == 0 || k >= n) return undefined;
    // shared = the sum of r_ij over the pairs: each gene held by c sets is
    // shared by c (c - 1) / 2 pairs.
    std::vector<long long> holders(static_cast<std::size_t>(n), 0);
    // Genes must lie in 0 to n - 1 and appear once per set, since a repeat would count as another
    // holder.
    for (const std::vector<int> *set : sets)
        for (int g : *set) holders[static_cast<std::size_t>(g)]++;
    long long shared = 0;
    for (long long c : holders) shared += c * (c - 1) / 2;
    const long long pairs = m * (m - 1) / 2;
    // mean of (r n - k^2) / (k n - k^2) = (shared n - pairs k^2) / (pairs k (n - k))
    const long long numerator = shared * n - pairs * k * k;
    // Two sets of 2 genes out of 10 sharing one: (1 * 10 - 1 * 4) / (1 * 2 * 8) = 0.375.
    return static_cast<double>(numerator) / static_cast<double>(pairs * k * (n - k));
}

std::vector<double> kuncheva_by_size(const std::vector<cv_outcome> &outcomes, int genes)
{
    std::vector<double> index;
    if (outcomes.empty()) return index;
    for (std::size_t p = 0; p < outcomes[0].sizes.size(); p++) {
        std::vector<const std::vector<int> *> sets;
        // Only pointers are gathered, so the sets stay owned by outcomes.
        for (const cv_outcome &o : outcomes)
            for (const std::vector<std::vector<int>> &fold : o.fold_sets) sets.push_back(&fold[p]);
        index.push_back(kuncheva_index(sets, genes));
    }
    return index;
}

std::size_t final_set_position(const cv_outcome &outcome)
{
    const int best = smallest_with_fewest(outcome.sizes, outcome.report_errors);
    // A negative position means no size was picked; the first is used then.
    return best < 0 ? 0 : static_cast<std::size_t>(best);
}

std::vector<gene_share> final_set_shares(const std::vector<cv_outcome> &outcomes, int genes)
{
    std::vector<gene_share> shares;
    if (outcomes.empty() || outcomes[0].report_sets.empty()) return shares;
    const std::size_t p = final_set_position(outcomes[0]);
    std::vector<int> holders(static_cast<std::size_t>(genes), 0);
    for (const cv_outcome &o : outcomes)
        for (const std::vector<std::vector<int>> &fold : o.fold_sets)
            for (int g : fold[p]) holders[static_cast<std::size_t>(g)]++;
    // A gene that no fold chose is still listed, with 0 folds.
    for (int g : outcomes[0].report_sets[p]) shares.push_back({g, holders[static_cast<std::size_t>(g)]});
    return shares;
}
