// The lines every front end shows a cross-validation with, and the order of
// the genes the folds chose.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "validation/cv_summary.h"

namespace {

// A summary of repeats whose whole procedures made these errors (one set
// size, judged without error; each repeat's two folds took sizes 1 and 2).
repeats_summary of_procedure(const std::vector<int> &errors)
{
    return summarize_repeats({1}, std::vector<std::vector<int>>(errors.size(), {0}), errors,
                             std::vector<std::vector<int>>(errors.size(), {1, 2}));
}

} // namespace

TEST(CvSummary, TheWholeProcedureLineForOneSplitAndForRepeats)
{
    EXPECT_EQ(whole_procedure_line(of_procedure({5}), 38),
              "whole procedure: 5 of 38 misclassified (0.1316), each fold taking the smallest "
              "set with the fewest errors in its own leave-one-out report");
    // 4, 6 and 8: mean 6, sample deviation 2.
    EXPECT_EQ(whole_procedure_line(of_procedure({4, 6, 8}), 40),
              "whole procedure: mean 6.00 of 40 misclassified (0.1500), sd 2.00, from 4 to 8 over 3 repeats, each fold "
              "taking the smallest set with the fewest errors in its own leave-one-out report");
}

// The figures of the repeats: totals and means per size, the curve's
// minimum the smallest size with the fewest (summed) honest errors, the
// whole procedure's mean and sample deviation, every fold's size in order.
TEST(CvSummary, TheFiguresOfTheRepeats)
{
    const repeats_summary s = summarize_repeats({1, 2, 3, 4}, {{5, 3, 4, 3}, {4, 3, 2, 4}, {6, 2, 3, 2}}, {7, 4, 4},
                                                {{2, 3}, {1, 4}, {3, 3}});
    EXPECT_EQ(s.repeats, 3);
    EXPECT_EQ(s.honest_totals, (std::vector<long>{15, 8, 9, 9}));
    EXPECT_EQ(s.honest_means, (std::vector<double>{5, 8.0 / 3, 3, 3}));
    EXPECT_EQ(s.curve_minimum, 1u);
    EXPECT_EQ(s.procedure_mean, 5.0);
    EXPECT_EQ(s.procedure_sd, std::sqrt(3.0)); // (4 + 1 + 1) / 2
    EXPECT_EQ(s.fold_sizes, (std::vector<int>{2, 3, 1, 4, 3, 3}));
    EXPECT_EQ(curve_minimum_line(s, 20), curve_minimum_line(2, 8, 3, 20));
    // A tie on the curve goes to the smaller size; one repeat has no spread.
    const repeats_summary one = summarize_repeats({1, 2}, {{3, 3}}, {4}, {{2, 1}});
    EXPECT_EQ(one.curve_minimum, 0u);
    EXPECT_EQ(one.honest_means, (std::vector<double>{3, 3}));
    EXPECT_EQ(one.procedure_sd, 0.0);
}

TEST(CvSummary, TheSizesTheFoldsChose)
{
    EXPECT_EQ(fold_sizes_line({5, 2, 81, 4}), "sizes the folds chose: 2 to 81, median 4.5, over 4 folds");
    EXPECT_EQ(fold_sizes_line({3, 9, 1}), "sizes the folds chose: 1 to 9, median 3, over 3 folds");
}

TEST(CvSummary, TheCurveMinimumIsCalledOptimistic)
{
    struct minimum_case {
        int size;
        long total;
        int repeats;
        const char *shown;
    };
    const minimum_case cases[] = {
        {1, 2, 1, "1 gene (2 of 38)"},
        {81, 1, 1, "81 genes (1 of 38)"},
        {3, 11, 3, "3 genes (3.67 of 38)"},
    };
    for (const minimum_case &c : cases)
        EXPECT_EQ(curve_minimum_line(c.size, c.total, c.repeats, 38),
                  std::string("minimum of the honest curve: ") + c.shown +
                      ", the smallest set with the fewest honest errors; optimistic, as the size is picked after seeing "
                      "the held-out samples");
}

// Most folds first; among genes chosen as often, the better mean place
// (compared exactly: 3/2 against 4/3 is no rounding question); then the
// gene's number (from 0). Genes no fold chose are left out.
TEST(CvSummary, GenesByFoldsThenMeanPlaceThenNumber)
{
    const std::vector<int> a = {5, 2, 3}, b = {2, 5, 4}, c = {3, 4, 2};
    const std::vector<gene_tally> tally = tally_fold_genes({&a, &b, &c}, 7);
    std::vector<int> order, folds;
    std::vector<long> places;
    for (const gene_tally &t : tally) {
        order.push_back(t.gene);
        folds.push_back(t.folds);
        places.push_back(t.places);
    }
    // 2: 3 folds at 2+1+3 = 6; 3: 2 folds at 3+1 = 4 (mean 2); 4: 2 folds at
    // 3+2 = 5 (mean 2.5); 5: 2 folds at 1+2 = 3 (mean 1.5).
    EXPECT_EQ(order, (std::vector<int>{2, 5, 3, 4}));
    EXPECT_EQ(folds, (std::vector<int>{3, 2, 2, 2}));
    EXPECT_EQ(places, (std::vector<long>{6, 3, 4, 5}));
    // Equal folds and equal mean places keep the numbers' order.
    const std::vector<int> d = {6, 1}, e = {1, 6};
    const std::vector<gene_tally> tied = tally_fold_genes({&d, &e}, 7);
    ASSERT_EQ(tied.size(), 2u);
    EXPECT_EQ(tied[0].gene, 1);
    EXPECT_EQ(tied[1].gene, 6);
}

TEST(CvSummary, CountsAndRatesAsShown)
{
    EXPECT_EQ(error_count(7, 1), "7");
    EXPECT_EQ(error_count(7, 2), "3.50");
    EXPECT_EQ(error_rate(1, 3), "0.3333");
}
