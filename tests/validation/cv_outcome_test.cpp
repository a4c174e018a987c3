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
    // Each held-out sample's distance: as far from the midpoint as its
    // number, on the side of its class.
    for (const std::vector<int> &classes : predictions) {
        piece.scores.emplace_back();
        for (size_t t = 0; t < classes.size(); t++)
            piece.scores.back().push_back((classes[t] ? 1.0 : -1.0) * (piece.tested[t] + 1));
    }
    for (size_t t = 0; t < procedure.size(); t++)
        piece.procedure_scores.push_back((procedure[t] ? 1.0 : -1.0) * (piece.tested[t] + 1));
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
    // The scores go with their samples; per size the classes' errors add
    // up to the honest count.
    EXPECT_EQ(o.scores[0], (std::vector<double>{1, 2, -3, -4, -5, -6}));
    EXPECT_EQ(o.procedure_scores, (std::vector<double>{1, 2, 3, 4, -5, 6}));
    ASSERT_EQ(o.by_class.size(), 3u);
    EXPECT_EQ(o.by_class[1].wrong1, 1);
    EXPECT_EQ(o.by_class[1].wrong0, 1);
    EXPECT_EQ(o.procedure_by_class.wrong1, 0);
    EXPECT_EQ(o.procedure_by_class.wrong0, 2);
    // Class-1 scores 1, 2, 3 against class-0 scores 4, -5, 6: 3 of 9 pairs.
    EXPECT_DOUBLE_EQ(o.procedure_by_class.auc, 3.0 / 9.0);

    const cv_outcome shuffled = merge_fold_pieces(labels, 3, plan, report, {&f3, &f1, &f2});
    EXPECT_EQ(shuffled.predictions, o.predictions);
    EXPECT_EQ(shuffled.fold_sets, o.fold_sets);
    EXPECT_EQ(shuffled.fold_chosen_sizes, o.fold_chosen_sizes);
    EXPECT_EQ(shuffled.procedure_errors, o.procedure_errors);
    EXPECT_EQ(shuffled.scores, o.scores);
}
