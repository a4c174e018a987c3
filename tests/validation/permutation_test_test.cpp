// The permutation test against a brute-force loop: each permuted labelling
// cross-validated on its own by cross_validate, as if it were the data's,
// and the p-value counted from those runs by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "numerics/parallel/thread_pool.h"
#include "tests/support/sample_table.h"
#include "validation/cv_estimate.h"
#include "validation/permutation_test.h"

// The nine labellings go through one pooled call, then each is cross-validated again without a
// pool. The mean errors of both ways must agree before the p-value is counted from them.
TEST(PermutationTest, AgreesWithEachPermutationCrossValidatedAlone)
{
    const sample_table table = random_table(30, 12, 5, 3, 2.0, 41);
    table_block block;
    block_of(table, "one", block);
    struct split_case {
        const char *name;
        split_request split;
    };
    // A fold count of 0 selects leave-one-out. In the second case 3, 2 and 4 are the folds,
    // repeats and seed, and must stay equal to the literals passed to repeated_stratified_plans
    // below.
    for (const split_case &c : {split_case{"leave-one-out", {0, 1, 1}}, split_case{"3 folds twice", {3, 2, 4}}}) {
        const std::vector<fold_plan> plans = c.split.folds == 0
                                                 ? std::vector<fold_plan>{leave_one_out_plan(12)}
                                                 : repeated_stratified_plans(block.labels, 3, 2, 4);
        const std::vector<permuted_run> runs = permuted_runs(block.labels, 9, 2, c.split);
        ASSERT_EQ(runs.size(), 9u);
        owned_pool pool(thread_pool_create(3));
        fold_run_options options;
        options.pool = pool.get();
        const permutation_outcome found = cross_validate_with_permutations(block.view, block.labels, plans, runs, options);

        double observed = 0;
        for (const cv_outcome &o : cross_validate(block.view, block.labels, plans, fold_run_options()))
            observed += o.procedure_errors;
        // The statistic is the mean over the plans, so repeats with 3 and 4 errors give 3.5;
        // leave-one-out divides by 1.
        observed /= static_cast<double>(plans.size());
        EXPECT_EQ(found.outcomes.size(), plans.size()) << c.name;
        int at_or_below = 0;
        for (size_t k = 0; k < runs.size(); k++) {
            // The labelling keeps the classes' sizes.
            std::vector<int> sorted = runs[k].labels, original = block.labels;
            std::sort(sorted.begin(), sorted.end());
            std::sort(original.begin(), original.end());
            EXPECT_EQ(sorted, original) << c.name;
            // Stratified folds depend on the labels, so each permuted labelling needs a split of
            // its own, drawn with the same seed as the observed one. Reusing plans could leave its
            // classes unevenly spread.
            std::vector<fold_plan> own = c.split.folds == 0 ? std::vector<fold_plan>{leave_one_out_plan(12)}
                                                            : repeated_stratified_plans(runs[k].labels, 3, 2, 4);
            double errors = 0;
            for (const cv_outcome &o : cross_validate(block.view, runs[k].labels, own, fold_run_options()))
                errors += o.procedure_errors;
            errors /= static_cast<double>(own.size());
            // Exact equality is sound because whole counts divided by 1 or 2 have no rounding
            // error. The same holds for the ties in the next comparison.
            EXPECT_EQ(found.null_errors[k], errors) << c.name << ", permutation " << k + 1;
            at_or_below += errors <= observed;
        }
        const permutation_summary s = summarize_permutations(observed, found.null_errors);
        EXPECT_EQ(s.at_or_below, at_or_below) << c.name;
        // The observed labelling counts as one more run, hence 1 + 9 = 10 below. With no
        // permutation at or below it p is 0.1, never 0; with all nine it is 1.
        EXPECT_DOUBLE_EQ(s.p_value, (1.0 + at_or_below) / 10.0) << c.name;
    }
    // The same arguments draw the same labellings; another seed others.
    EXPECT_EQ(permuted_runs(block.labels, 3, 2, {})[2].labels, permuted_runs(block.labels, 3, 2, {})[2].labels);
    EXPECT_NE(permuted_runs(block.labels, 3, 2, {})[0].labels, permuted_runs(block.labels, 3, 5, {})[0].labels);
}

TEST(PermutationTest, QuantilesAsRDefaultsThem)
{
    // quantile(c(4, 1, 3, 2, 10), c(0, .01, .05, .25, .5, .75, .95, .99, 1)) in R:
    // 1.00 1.04 1.20 2.00 3.00 4.00 8.80 9.76 10.00
    const permutation_summary s = summarize_permutations(2, {4, 1, 3, 2, 10});
    // Sorted, the values are 1, 2, 3, 4, 10, and level q falls at position 4q counted from 0.
    // Level 0.95 gives 3.8, so 4 + 0.8 * 6 = 8.80.
    const std::vector<double> r = {1.00, 1.04, 1.20, 2.00, 3.00, 4.00, 8.80, 9.76, 10.00};
    ASSERT_EQ(s.quantiles.size(), r.size());
    for (size_t k = 0; k < r.size(); k++) EXPECT_NEAR(s.quantiles[k], r[k], 1e-12) << "level " << s.levels[k];
    EXPECT_EQ(s.at_or_below, 2);
    // The values 1 and 2 are at or below 2, the equal one included, so p is (1 + 2) / (1 + 5).
    EXPECT_DOUBLE_EQ(s.p_value, 3.0 / 6.0);
}
