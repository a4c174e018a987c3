// The midpoint rule's scores behind its classes: for one gene the
// discriminant has a closed form, w = d / sum of (x - mean)^2 (the
// pseudo-inverse of a 1 x 1 scatter), so the score is w x and the midpoint
// w (mean1 + mean0) / 2; for several genes the classes are
// midpoint_predictions' and the distances' signs agree with them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "selection/gene_selection.h"

namespace {

table_view genes_by_samples(const std::vector<double> &values, int genes, int samples)
{
    table_view v;
    v.values = values.data();
    v.genes = genes;
    v.samples = samples;
    return v;
}

} // namespace

TEST(MidpointCalls, OneGeneInClosedForm)
{
    const std::vector<double> training = {5.0, 4.0, 6.5, 1.0, 2.0, 0.5, 1.5};
    const std::vector<int> labels = {1, 1, 1, 0, 0, 0, 0};
    const std::vector<double> tested = {3.0, 10.0, -2.0, 3.25};
    double mean = 0, mean1 = 0, mean0 = 0, scatter = 0;
    for (double x : training) mean += x / 7;
    for (size_t t = 0; t < 7; t++) (labels[t] ? mean1 : mean0) += training[t] / (labels[t] ? 3 : 4);
    for (double x : training) scatter += (x - mean) * (x - mean);
    const double w = (mean1 - mean0) / scatter;
    for (bool literal : {true, false}) {
        const std::vector<midpoint_call> calls =
            midpoint_calls(genes_by_samples(training, 1, 7), labels, {0}, genes_by_samples(tested, 1, 4), literal);
        ASSERT_EQ(calls.size(), 4u);
        for (size_t s = 0; s < 4; s++) {
            EXPECT_NEAR(calls[s].score, w * tested[s], 1e-12) << "sample " << s;
            EXPECT_NEAR(calls[s].midpoint, w * (mean1 + mean0) / 2, 1e-12) << "sample " << s;
            EXPECT_NEAR(calls[s].distance, w * (tested[s] - (mean1 + mean0) / 2), 1e-12) << "sample " << s;
            EXPECT_EQ(calls[s].cls, tested[s] >= (mean1 + mean0) / 2 ? 1 : 0) << "sample " << s;
        }
    }
}

TEST(MidpointCalls, AgreeWithThePredictionsOnSeveralGenes)
{
    // 3 genes x 8 training samples, 5 tested samples.
    const std::vector<double> training = {1, 2, 1.5, 3, 0.2, 0.1, 0.4, 0.3, 5, 6, 5.5, 7, 1, 2, 1.2, 0.9,
                                          0.3, -0.1, 0.8, 0.2, 0.5, 0.6, -0.4, 0.1};
    const std::vector<int> labels = {1, 1, 1, 1, 0, 0, 0, 0};
    const std::vector<double> tested = {2, 0.1, 1, 0.25, 3, 6, 1, 3.5, 2, 4, 0.2, 0.3, -0.5, 0.9, 0};
    const table_view train = genes_by_samples(training, 3, 8), test = genes_by_samples(tested, 3, 5);
    for (const std::vector<int> &genes : {std::vector<int>{0, 1, 2}, std::vector<int>{2, 0}}) {
        const std::vector<int> classes = midpoint_predictions(train, labels, genes, test, true);
        const std::vector<midpoint_call> calls = midpoint_calls(train, labels, genes, test, true);
        for (size_t s = 0; s < calls.size(); s++) {
            EXPECT_EQ(calls[s].cls, classes[s]) << "sample " << s;
            EXPECT_EQ(calls[s].cls, calls[s].distance >= 0 ? 1 : 0) << "sample " << s;
            EXPECT_NEAR(calls[s].distance, calls[s].score - calls[s].midpoint, 1e-12 * (1 + std::fabs(calls[s].score)));
        }
    }
}
