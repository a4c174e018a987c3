// Cross-validation of the whole selection over several plans at once: each
// plan's outcome is what that plan gives alone, the run on every sample is
// the report's, and nothing depends on the threads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "numerics/parallel/thread_pool.h"
#include "tests/support/report_rows.h"
#include "tests/support/sample_table.h"
#include "validation/cv_estimate.h"

namespace {

// Every field is compared exactly and with EXPECT, not ASSERT, so one mismatch does not hide the
// others; what names the plan in each failure.
void expect_same_outcome(const cv_outcome &a, const cv_outcome &b, const std::string &what)
{
    EXPECT_EQ(a.sizes, b.sizes) << what;
    EXPECT_EQ(a.honest_errors, b.honest_errors) << what;
    EXPECT_EQ(a.report_errors, b.report_errors) << what;
    EXPECT_EQ(a.report_sets, b.report_sets) << what;
    EXPECT_EQ(a.fold_sets, b.fold_sets) << what;
    EXPECT_EQ(a.predictions, b.predictions) << what;
    EXPECT_EQ(a.fold_chosen_sizes, b.fold_chosen_sizes) << what;
    EXPECT_EQ(a.procedure_predictions, b.procedure_predictions) << what;
    EXPECT_EQ(a.procedure_errors, b.procedure_errors) << what;
}

} // namespace

TEST(CrossValidate, EachPlanAsAloneTheReportOnceForAll)
{
    const sample_table table = random_table(35, 16, 7, 3, 1.1, 19);
    table_block block;
    block_of(table, "one", block);
    std::vector<fold_plan> plans = repeated_stratified_plans(block.labels, 4, 2, 3);
    // Repeats of 4 folds and one plan of 16 run in the same call, so plans with unequal numbers of
    // folds are mixed. The 16 must match the table's sample count.
    plans.push_back(leave_one_out_plan(16));

    owned_pool pool(thread_pool_create(4));
    fold_run_options options;
    options.pool = pool.get();
    const std::vector<cv_outcome> together = cross_validate(block.view, block.labels, plans, options);
    ASSERT_EQ(together.size(), plans.size());

    // The report depends on the table and not on a plan, so it is made once and each plan is held
    // against it.
    const std::vector<report_row> report = report_rows(genesel_report(as_data_file(table, "one")));
    for (size_t r = 0; r < plans.size(); r++) {
        const std::string what = "plan " + std::to_string(r + 1);
        // No pool is set here, so the comparison covers running alone against together and
        // unthreaded against pooled at once.
        const std::vector<cv_outcome> alone = cross_validate(block.view, block.labels, {plans[r]}, fold_run_options());
        ASSERT_EQ(alone.size(), 1u);
        expect_same_outcome(together[r], alone[0], what);
        // The loop below indexes the outcome by the report's rows, so a differing count has to
        // stop the test first.
        ASSERT_EQ(together[r].sizes.size(), report.size()) << what;
        for (size_t p = 0; p < report.size(); p++) {
            EXPECT_EQ(together[r].sizes[p], report[p].size) << what;
            EXPECT_EQ(together[r].report_errors[p], report[p].errors) << what << ", size " << report[p].size;
            int wrong = 0;
            // Each mismatch adds 1: predictions 1, 1, 0 against labels 1, 0, 1 make 2 wrong.
            for (size_t s = 0; s < block.labels.size(); s++) wrong += together[r].predictions[p][s] != block.labels[s];
            EXPECT_EQ(together[r].honest_errors[p], wrong) << what << ", size " << report[p].size;
        }
        // The run on every sample adds no entry here: 4 for a stratified plan, 16 for
        // leave-one-out.
        EXPECT_EQ(together[r].fold_sets.size(), static_cast<size_t>(plans[r].folds)) << what;
    }
}
