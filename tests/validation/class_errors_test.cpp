// The errors of each class, the balanced error and the AUC, each against a
// direct count: the AUC against every pair of a class-1 and a class-0
// sample compared one by one.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tests/support/sample_table.h"
#include "validation/class_errors.h"
#include "validation/cv_estimate.h"

namespace {

// The share of the pairs (class-1 sample, class-0 sample) in which the
// class-1 sample scores higher, ties counting one half.
double auc_by_pairs(const std::vector<int> &labels, const std::vector<double> &scores)
{
    double concordant = 0, pairs = 0;
    for (size_t i = 0; i < labels.size(); i++)
        for (size_t j = 0; j < labels.size(); j++)
            if (labels[i] == 1 && labels[j] != 1) {
                pairs++;
                concordant += scores[i] > scores[j] ? 1 : scores[i] == scores[j] ? 0.5 : 0;
            }
    return concordant / pairs;
}

} // namespace

TEST(RocAuc, AgreesWithEveryPairCountedByHand)
{
    struct scores_case {
        const char *name;
        std::vector<int> labels;
        std::vector<double> scores;
        double auc; // by hand
    };
    const std::vector<scores_case> cases = {
        {"perfectly separated", {1, 1, 0, 0}, {3, 2, 1, 0}, 1.0},
        {"perfectly reversed", {1, 1, 0, 0}, {-3, -2, 1, 0}, 0.0},
        {"all tied", {1, 0, 1, 0, 0}, {2, 2, 2, 2, 2}, 0.5},
        {"one swap of four pairs", {1, 0, 1, 0}, {0.5, 0.7, 0.9, 0.1}, 0.75},
        {"a tie across the classes", {1, 0, 0}, {1, 1, 0}, 0.75},
        {"a label other than 0 or 1 counts as class 0", {1, 2, 0}, {5, 6, 1}, 0.5},
    };
    for (const scores_case &c : cases) {
        EXPECT_DOUBLE_EQ(roc_auc(c.labels, c.scores), c.auc) << c.name;
        EXPECT_DOUBLE_EQ(roc_auc(c.labels, c.scores), auc_by_pairs(c.labels, c.scores)) << c.name;
    }
    EXPECT_TRUE(std::isnan(roc_auc(std::vector<int>{1, 1}, std::vector<double>{1, 2}))) << "no class-0 sample";

    // Random scores with many ties, against the pairs.
    std::mt19937 rng(7);
    for (int trial = 0; trial < 50; trial++) {
        std::vector<int> labels;
        std::vector<double> scores;
        const int n = 3 + trial;
        for (int s = 0; s < n; s++) {
            labels.push_back(s % 3 == 0 ? 1 : static_cast<int>(rng() % 2));
            scores.push_back(static_cast<double>(rng() % 7) - 3);
        }
        labels[1] = 0;
        EXPECT_DOUBLE_EQ(roc_auc(labels, scores), auc_by_pairs(labels, scores)) << "trial " << trial;
    }
}

TEST(ClassErrors, CountsEachClassAndTheBalancedRate)
{
    const std::vector<int> labels = {1, 1, 1, 0, 0, 0, 0, 0};
    const std::vector<int> classes = {1, 0, 0, 0, 1, 0, 0, 0};
    const std::vector<double> scores = {2, -1, -2, -3, 1, -4, -5, -6};
    const class_errors e = count_class_errors(labels, classes, scores);
    EXPECT_EQ(e.samples1, 3);
    EXPECT_EQ(e.samples0, 5);
    EXPECT_EQ(e.wrong1, 2);
    EXPECT_EQ(e.wrong0, 1);
    EXPECT_DOUBLE_EQ(e.balanced, (2.0 / 3 + 1.0 / 5) / 2);
    EXPECT_DOUBLE_EQ(e.auc, auc_by_pairs(labels, scores));

    const class_means m = mean_class_errors({e, count_class_errors(labels, labels, scores)});
    EXPECT_DOUBLE_EQ(m.wrong1, 1.0);
    EXPECT_DOUBLE_EQ(m.wrong0, 0.5);
    EXPECT_EQ(class_errors_line("whole procedure by class", mean_class_errors({e}), 1),
              "whole procedure by class: 2 of 3 of class 1 and 1 of 5 of class 0 misclassified, balanced error rate 0.4333, "
              "AUC 0.8667 of the held-out scores");
}

// In a cross-validation the classes' errors add up to the honest count, and
// the AUC is that of the held-out distances the outcome keeps, whose signs
// are the classes the samples got.
TEST(ClassErrors, OfACrossValidationAgreeWithItsPredictionsAndScores)
{
    const sample_table table = random_table(30, 14, 6, 3, 1.3, 23);
    table_block block;
    block_of(table, "one", block);
    const cv_outcome o = cross_validate(block.view, block.labels, {leave_one_out_plan(14)}, fold_run_options())[0];
    ASSERT_EQ(o.by_class.size(), o.sizes.size());
    for (size_t p = 0; p < o.sizes.size(); p++) {
        EXPECT_EQ(o.by_class[p].wrong1 + o.by_class[p].wrong0, o.honest_errors[p]) << "size " << o.sizes[p];
        EXPECT_DOUBLE_EQ(o.by_class[p].auc, auc_by_pairs(block.labels, o.scores[p])) << "size " << o.sizes[p];
        for (size_t s = 0; s < block.labels.size(); s++)
            EXPECT_EQ(o.predictions[p][s], o.scores[p][s] >= 0 ? 1 : 0) << "size " << o.sizes[p] << ", sample " << s;
    }
    EXPECT_EQ(o.procedure_by_class.wrong1 + o.procedure_by_class.wrong0, o.procedure_errors);
    EXPECT_DOUBLE_EQ(o.procedure_by_class.auc, auc_by_pairs(block.labels, o.procedure_scores));
}
