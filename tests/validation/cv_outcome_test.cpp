// An outcome put together from its tasks' pieces, as every front end
// merges them (the Python package's pieces come back from a cluster in
// any order).
#include <gtest/gtest.h>

#include <vector>

#include "validation/cv_outcome.h"

namespace {

// Three genes judge sets of 1, 2 and 3 genes. Fold f of three holds out
// samples f - 1 and f + 2.
fold_piece fold_of_three(int f, std::vector<std::vector<int>> predictions, int chosen, std::vector<int> procedure)
{
    fold_piece piece;
    piece.fold = f;
    piece.tested = {f - 1, f + 2};
    piece.predictions = std::move(predictions);
    piece.fold_sets = {{f - 1}, {f - 1, 2}, {f - 1, 2, 0}};
    piece.chosen_size = chosen;
    piece.procedure_predictions = std::move(procedure);
    return piece;
}

} // namespace

TEST(CvOutcome, PiecesInAnyOrderMakeOneOutcome)
{
    const std::vector<int> labels = {1, 1, 1, 0, 0, 0};
    const fold_plan plan = given_plan({1, 2, 3, 1, 2, 3}, 3);
    fold_piece report;
    report.report_errors = {2, 1, 0};
    report.report_sets = {{2}, {2, 0}, {2, 0, 1}};
    const fold_piece f1 = fold_of_three(1, {{1, 0}, {1, 1}, {0, 0}}, 2, {1, 1});
    const fold_piece f2 = fold_of_three(2, {{1, 0}, {0, 0}, {1, 0}}, 1, {1, 0});
    const fold_piece f3 = fold_of_three(3, {{0, 0}, {1, 0}, {1, 1}}, 3, {1, 1});

    const cv_outcome o = merge_fold_pieces(labels, 3, plan, report, {&f1, &f2, &f3});
    EXPECT_EQ(o.sizes, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(o.report_errors, report.report_errors);
    EXPECT_EQ(o.report_sets, report.report_sets);
    // [size][sample]: samples 0-2 are class 1, 3-5 class 0.
    EXPECT_EQ(o.predictions, (std::vector<std::vector<int>>{{1, 1, 0, 0, 0, 0}, {1, 0, 1, 1, 0, 0}, {0, 1, 1, 0, 0, 1}}));
    EXPECT_EQ(o.honest_errors, (std::vector<int>{1, 2, 2}));
    EXPECT_EQ(o.fold_chosen_sizes, (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(o.procedure_predictions, (std::vector<int>{1, 1, 1, 1, 0, 1}));
    EXPECT_EQ(o.procedure_errors, 2);
    EXPECT_EQ(o.fold_sets[1], f2.fold_sets);

    const cv_outcome shuffled = merge_fold_pieces(labels, 3, plan, report, {&f3, &f1, &f2});
    EXPECT_EQ(shuffled.predictions, o.predictions);
    EXPECT_EQ(shuffled.fold_sets, o.fold_sets);
    EXPECT_EQ(shuffled.fold_chosen_sizes, o.fold_chosen_sizes);
    EXPECT_EQ(shuffled.procedure_errors, o.procedure_errors);
}
