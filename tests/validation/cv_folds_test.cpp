// The plans of folds: leave-one-out, stratified and repeated stratified
// splits, a caller's own plan, and the plans a fold cannot train on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "validation/cv_folds.h"

namespace {

struct split_case {
    const char *name;
    int samples, ones, folds;
};

const split_case split_cases[] = {
    {"even classes, two folds", 10, 5, 2},
    {"uneven classes", 38, 11, 5},
    {"folds as many as the smaller class", 13, 4, 4},
    {"class 1 larger", 17, 12, 3},
};

} // namespace

// Stratified folds: every sample in one fold, each class spread over the
// folds as evenly as it can be, fold sizes within one of each other, and
// the same split on every call.
TEST(CvFolds, StratifiedSplitIsEvenAndRepeatable)
{
    for (const split_case &c : split_cases) {
        std::vector<int> labels;
        for (int s = 1; s <= c.samples; s++) labels.push_back((s * 7) % c.samples < c.ones ? 1 : 0);
        ASSERT_EQ(std::count(labels.begin(), labels.end(), 1), c.ones) << c.name;
        ASSERT_EQ(stratified_problem(labels, c.folds), "") << c.name;
        fold_plan plan = stratified_plan(labels, c.folds);
        EXPECT_FALSE(plan.leave_one_out) << c.name;
        ASSERT_EQ(plan.fold_of.size(), static_cast<size_t>(c.samples)) << c.name;
        std::vector<int> size(static_cast<size_t>(c.folds) + 1, 0), of_class1(size);
        for (size_t s = 0; s < labels.size(); s++) {
            int k = plan.fold_of[s];
            ASSERT_GE(k, 1) << c.name;
            ASSERT_LE(k, c.folds) << c.name;
            size[static_cast<size_t>(k)]++;
            of_class1[static_cast<size_t>(k)] += labels[s];
        }
        auto spread = [&](const std::vector<int> &v) {
            auto [lo, hi] = std::minmax_element(v.begin() + 1, v.end());
            return *hi - *lo;
        };
        std::vector<int> of_class0(size);
        for (int k = 1; k <= c.folds; k++) of_class0[static_cast<size_t>(k)] = size[static_cast<size_t>(k)] - of_class1[static_cast<size_t>(k)];
        EXPECT_LE(spread(size), 1) << c.name;
        EXPECT_LE(spread(of_class1), 1) << c.name;
        EXPECT_LE(spread(of_class0), 1) << c.name;
        EXPECT_EQ(stratified_plan(labels, c.folds).fold_of, plan.fold_of) << c.name;
    }
    fold_plan loo = leave_one_out_plan(5);
    EXPECT_TRUE(loo.leave_one_out);
    EXPECT_EQ(loo.folds, 5);
    EXPECT_EQ(loo.fold_of, (std::vector<int>{1, 2, 3, 4, 5}));
}

// Repeated K-fold: the first split of seed 1 is today's split, every split
// is stratified, the splits differ, and the same seed gives the same splits.
TEST(CvRepeats, SplitsAreStratifiedDistinctAndRepeatable)
{
    const int S = 17;
    std::vector<int> labels;
    for (int s = 1; s <= S; s++) labels.push_back(s % 3 == 0);
    std::vector<fold_plan> plans = repeated_stratified_plans(labels, 3, 4, 1);
    ASSERT_EQ(plans.size(), 4u);
    EXPECT_EQ(plans[0].fold_of, stratified_plan(labels, 3).fold_of);
    EXPECT_EQ(repeated_stratified_plans(labels, 3, 4, 1)[3].fold_of, plans[3].fold_of);
    EXPECT_NE(repeated_stratified_plans(labels, 3, 1, 2)[0].fold_of, plans[0].fold_of);
    for (size_t r = 0; r < plans.size(); r++) {
        std::vector<int> of_class[2] = {std::vector<int>(4, 0), std::vector<int>(4, 0)};
        for (size_t s = 0; s < labels.size(); s++) of_class[labels[s]][static_cast<size_t>(plans[r].fold_of[s])]++;
        for (const std::vector<int> &counts : of_class) {
            auto [lo, hi] = std::minmax_element(counts.begin() + 1, counts.end());
            EXPECT_LE(*hi - *lo, 1) << "repeat " << r + 1;
        }
        for (size_t q = 0; q < r; q++) EXPECT_NE(plans[q].fold_of, plans[r].fold_of) << "repeats " << q + 1 << " and " << r + 1;
    }
}

// A caller's own plan is leave-one-out exactly when it has a fold for each
// sample; the messages for folds that cannot be made, or that leave a fold
// too few training samples, speak in the front end's words.
TEST(CvFolds, GivenPlansAndTheirProblems)
{
    EXPECT_TRUE(given_plan({1, 2, 3, 4}, 4).leave_one_out);
    const fold_plan two = given_plan({1, 2, 1, 2}, 2);
    EXPECT_FALSE(two.leave_one_out);
    EXPECT_EQ(two.folds, 2);
    EXPECT_EQ(two.fold_of, (std::vector<int>{1, 2, 1, 2}));

    const std::vector<int> labels = {1, 1, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(stratified_problem(labels, 1), "--folds 1: the number of folds must be at least 2 and at most the 8 samples");
    constexpr folds_wording package{"folds=", "folds=None"};
    EXPECT_EQ(stratified_problem(labels, 4, package),
              "folds=4: class 1 has only 3 samples, and stratified folds need at least one in each fold; use at most 3 "
              "folds, or leave-one-out (folds=None)");
    EXPECT_EQ(stratified_problem(labels, 3), "");
    // Fold 1 holds out two of the three samples of class 1.
    EXPECT_EQ(training_problem(given_plan({1, 1, 2, 1, 2, 1, 2, 2}, 2), labels),
              "fold 1 leaves class 1 1 training sample; each fold judges its own sets by leave-one-out, which needs 2 of "
              "each class (2 folds need 4 samples in each class, 3 or more folds need 3)");
    EXPECT_EQ(training_problem(leave_one_out_plan(8), labels), "");
}
