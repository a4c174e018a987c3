// Kuncheva's index against its formula evaluated pair by pair on sets built
// by hand, and the final set's shares against a count of the folds' sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/support/sample_table.h"
#include "validation/cv_estimate.h"
#include "validation/stability.h"

namespace {

// The mean over the pairs of (r - k^2/n) / (k - k^2/n), as the index is defined.
double kuncheva_by_pairs(const std::vector<std::vector<int>> &sets, int n)
{
    // The size of the first set stands for all of them, so the sets must be equally large, and
    // there must be at least one.
    const double k = static_cast<double>(sets[0].size());
    double sum = 0;
    int pairs = 0;
    for (size_t i = 0; i < sets.size(); i++)
        for (size_t j = i + 1; j < sets.size(); j++) {
            double r = 0;
            // Counting members makes the order within a set irrelevant, but a gene listed twice in
            // a set would be counted too often.
            for (int g : sets[i]) r += std::count(sets[j].begin(), sets[j].end(), g);
            sum += (r - k * k / n) / (k - k * k / n);
            pairs++;
        }
    // For the three overlapping sets below, k = 4 and n = 20 give k^2/n = 0.8; the overlaps 3, 1
    // and 1 give 0.6875, 0.0625 and 0.0625, whose mean is about 0.2708.
    return sum / pairs;
}

std::vector<const std::vector<int> *> pointers(const std::vector<std::vector<int>> &sets)
{
    std::vector<const std::vector<int> *> out;
    // The reference matters: a copy would leave pointers to a dead loop variable. The caller's
    // sets must outlive the result.
    for (const std::vector<int> &s : sets) out.push_back(&s);
    return out;
}

} // namespace

TEST(Kuncheva, AgreesWithTheFormulaOnSetsBuiltByHand)
{
    struct sets_case {
        const char *name;
        int genes;
        std::vector<std::vector<int>> sets;
        double index; // by hand; NaN: not checked by hand
    };
    const std::vector<sets_case> cases = {
        {"identical sets", 10, {{1, 2, 3}, {3, 1, 2}, {2, 3, 1}}, 1.0},
        // r = 0, k = 2, n = 4: (0 - 1) / (2 - 1) = -1, the lowest it can be.
        {"disjoint halves", 4, {{0, 1}, {2, 3}}, -1.0},
        // r = 1, k = 2, n = 4: (1 - 1) / 1 = 0, what chance gives.
        {"one shared of two in four", 4, {{0, 1}, {1, 2}}, 0.0},
        {"three overlapping sets", 20, {{0, 1, 2, 3}, {0, 1, 2, 9}, {0, 5, 6, 7}}, std::nan("")},
        {"single genes", 7, {{3}, {3}, {4}, {3}}, std::nan("")},
    };
    for (const sets_case &c : cases) {
        const double index = kuncheva_index(pointers(c.sets), c.genes);
        EXPECT_NEAR(index, kuncheva_by_pairs(c.sets, c.genes), 1e-14) << c.name;
        // A comparison with NaN fails, so these cases rest on the pairwise formula alone.
        if (!std::isnan(c.index)) {
            EXPECT_NEAR(index, c.index, 1e-15) << c.name;
        }
    }
    // With one set there is no pair to average. The temporary sets live until the full expression
    // ends, so the pointers stay valid during the call.
    EXPECT_TRUE(std::isnan(kuncheva_index(pointers({{0, 1}}), 5))) << "a single set";
    // Here k = n = 2, so k - k^2/n = 0 and the formula becomes 0 / 0.
    EXPECT_TRUE(std::isnan(kuncheva_index(pointers({{0, 1}, {1, 0}}), 2))) << "every gene in every set";
}

TEST(Kuncheva, OfACrossValidationAndTheFinalSetsShares)
{
    const sample_table table = random_table(40, 15, 6, 4, 1.5, 31);
    table_block block;
    block_of(table, "one", block);
    const std::vector<cv_outcome> outcomes =
        cross_validate(block.view, block.labels, repeated_stratified_plans(block.labels, 3, 2, 5), fold_run_options());
    const std::vector<double> index = kuncheva_by_size(outcomes, 40);
    ASSERT_EQ(index.size(), outcomes[0].sizes.size());
    for (size_t p = 0; p < index.size(); p++) {
        // Folds of all outcomes are pooled, so pairs are also formed across outcomes.
        std::vector<std::vector<int>> sets;
        for (const cv_outcome &o : outcomes)
            for (const auto &fold : o.fold_sets) sets.push_back(fold[p]);
        // A set of all 40 genes has no defined index, and EXPECT_NEAR would fail on NaN.
        if (outcomes[0].sizes[p] == 40)
            EXPECT_TRUE(std::isnan(index[p]));
        else
            EXPECT_NEAR(index[p], kuncheva_by_pairs(sets, 40), 1e-12) << "size " << outcomes[0].sizes[p];
    }

    // One position serves every outcome, which relies on their listing the same sizes in the same
    // order.
    const size_t p = final_set_position(outcomes[0]);
    const std::vector<gene_share> shares = final_set_shares(outcomes, 40);
    ASSERT_EQ(shares.size(), outcomes[0].report_sets[p].size());
    for (size_t j = 0; j < shares.size(); j++) {
        // Shares must keep the order of the reported set.
        EXPECT_EQ(shares[j].gene, outcomes[0].report_sets[p][j]);
        int folds = 0;
        for (const cv_outcome &o : outcomes)
            for (const auto &fold : o.fold_sets) folds += std::count(fold[p].begin(), fold[p].end(), shares[j].gene) > 0;
        EXPECT_EQ(shares[j].folds, folds) << "gene " << shares[j].gene;
    }
}
