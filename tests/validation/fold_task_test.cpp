// One task of a cross-validation: the truths come from outside it, the
// real genesel's report on the fold's training samples alone.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/report_rows.h"
#include "tests/support/sample_table.h"
#include "validation/cv_folds.h"
#include "validation/fold_task.h"

// Inside a fold the selection sees the training samples only: its sets are
// what genesel reports for a data file of just those samples, and the run
// on every sample (fold 0) is genesel's report on the whole file.
TEST(FoldTask, FoldSetsAreGeneselOnTheTrainingSamples)
{
    sample_table table = random_table(40, 15, 6, 3, 1.5, 23);
    table_block block;
    block_of(table, "one", block);
    fold_plan plan = stratified_plan(block.labels, 3);
    for (int fold = 0; fold <= 3; fold++) {
        std::vector<int> training;
        for (int s = 0; s < block.view.samples; s++)
            if (plan.fold_of[static_cast<size_t>(s)] != fold) training.push_back(s);
        std::vector<report_row> report = report_rows(genesel_report(as_data_file(columns_of(table, training), "one")));
        const fold_piece piece = run_fold_task(block.view, block.labels, plan, fold, selection_options());
        EXPECT_EQ(piece.fold, fold);
        const auto &sets = fold == 0 ? piece.report_sets : piece.fold_sets;
        ASSERT_EQ(report.size(), sets.size()) << "fold " << fold;
        for (size_t p = 0; p < sets.size(); p++) {
            std::vector<std::string> names;
            for (int g : sets[p]) names.push_back(table.genes[static_cast<size_t>(g)]);
            EXPECT_EQ(names, report[p].genes) << "fold " << fold << ", size " << report[p].size;
            if (fold == 0) {
                EXPECT_EQ(piece.report_errors[p], report[p].errors) << "size " << report[p].size;
            }
        }
        if (fold == 0) {
            EXPECT_TRUE(piece.tested.empty());
            EXPECT_TRUE(piece.fold_sets.empty());
        } else {
            EXPECT_EQ(piece.predictions.size(), sets.size()) << "fold " << fold;
            EXPECT_EQ(piece.tested.size() + training.size(), table.samples.size()) << "fold " << fold;
        }
    }
}

// A held-out sample reaches neither its fold's selection nor the verdict on
// the other samples of its fold; its own verdict depends on its values
// alone, so two held-out samples with equal values get the same class.
TEST(FoldTask, HeldOutValuesStayOutOfTheirFold)
{
    const int fold = 2;
    table_block block;
    block_of(random_table(40, 15, 6, 3, 1.5, 29), "one", block);
    const int G = block.view.genes, S = block.view.samples;
    auto value = [&](int g, int s) -> double & { return block.values[static_cast<size_t>(g) * S + s]; };
    fold_plan plan = stratified_plan(block.labels, 3);
    const fold_piece before = run_fold_task(block.view, block.labels, plan, fold, selection_options());
    const std::vector<int> &members = before.tested;
    ASSERT_GE(members.size(), 3u);
    for (int s : members) EXPECT_EQ(plan.fold_of[static_cast<size_t>(s)], fold);
    const int a = members[0], b = members[1];

    std::mt19937_64 rng(4);
    std::normal_distribution<double> wild(0.0, 10.0);
    for (int s : members)
        for (int g = 0; g < G; g++) value(g, s) = wild(rng);
    for (int g = 0; g < G; g++) value(g, a) = value(g, b);
    const fold_piece after = run_fold_task(block.view, block.labels, plan, fold, selection_options());
    EXPECT_EQ(after.fold_sets, before.fold_sets);
    EXPECT_EQ(after.chosen_size, before.chosen_size);
    for (size_t p = 0; p < after.predictions.size(); p++) EXPECT_EQ(after.predictions[p][0], after.predictions[p][1]) << "set " << p;

    // Changing one held-out sample leaves the verdicts on the rest alone.
    for (int g = 0; g < G; g++) value(g, a) = wild(rng);
    const fold_piece again = run_fold_task(block.view, block.labels, plan, fold, selection_options());
    for (size_t p = 0; p < again.predictions.size(); p++)
        for (size_t t = 1; t < members.size(); t++)
            EXPECT_EQ(again.predictions[p][t], after.predictions[p][t]) << "set " << p << ", sample " << members[t];
}
