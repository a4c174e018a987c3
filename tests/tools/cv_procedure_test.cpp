// The whole procedure's error: each fold chooses its size from its own
// leave-one-out report, as a user would from genesel's, and classifies its
// held-out samples with that set. The truth is built here from outside the
// command: the real genesel run on each fold's training samples gives the
// fold's report, the choice is read off it, and the selection call's
// midpoint rule classifies the held-out samples with those genes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "selection/gene_selection.h"
#include "validation/cv_estimate.h"
#include "validation/cv_folds.h"
#include "tests/tools/tools_fixtures.h"

namespace {

struct procedure_truth {
    std::vector<int> fold_sizes;  // [fold - 1]
    std::vector<int> predictions; // [sample]
    int errors = 0;
};

// What a user would get: genesel on each fold's training samples, the
// smallest set with the fewest errors in that report, its genes applied to
// the held-out samples.
procedure_truth by_hand(const sample_table &table, const fold_plan &plan)
{
    procedure_truth truth;
    const int S = static_cast<int>(table.samples.size());
    truth.predictions.assign(static_cast<size_t>(S), -1);
    for (int fold = 1; fold <= plan.folds; fold++) {
        std::vector<int> training, held;
        for (int s = 0; s < S; s++) (plan.fold_of[static_cast<size_t>(s)] == fold ? held : training).push_back(s);
        sample_table train_table = columns_of(table, training);
        std::vector<report_row> report = report_rows(genesel_report(as_data_file(train_table, "one")));
        EXPECT_FALSE(report.empty()) << "fold " << fold;
        if (report.empty()) return truth;
        const report_row *best = &report[0];
        for (const report_row &r : report)
            if (r.errors < best->errors) best = &r;
        truth.fold_sizes.push_back(best->size);
        std::vector<int> genes;
        for (const std::string &name : best->genes)
            genes.push_back(static_cast<int>(std::find(table.genes.begin(), table.genes.end(), name) - table.genes.begin()));
        table_block train, test;
        block_of(train_table, "one", train);
        block_of(columns_of(table, held), "one", test);
        std::vector<int> classes = midpoint_predictions(train.view, train.labels, genes, test.view, true);
        for (size_t t = 0; t < held.size(); t++) {
            truth.predictions[static_cast<size_t>(held[t])] = classes[t];
            truth.errors += classes[t] != test.labels[t];
        }
    }
    return truth;
}

// The rows of the command's whole-procedure section.
struct whole_row {
    int sample, fold, size, label, predicted;
    std::string result;
};

std::vector<whole_row> whole_section(const std::string &text)
{
    std::vector<whole_row> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line) && line.rfind("# whole procedure:", 0) != 0) {}
    std::getline(in, line); // column names
    while (std::getline(in, line) && !line.empty()) {
        std::istringstream r(line);
        whole_row w{};
        if (r >> w.sample >> w.fold >> w.size >> w.label >> w.predicted >> w.result) rows.push_back(w);
    }
    return rows;
}

// The first number after `prefix` on the line that starts with it, or -1.
double number_after(const std::string &text, const std::string &prefix)
{
    size_t at = text.find("\n" + prefix);
    if (at == std::string::npos) return -1;
    return std::strtod(text.c_str() + at + 1 + prefix.size(), nullptr);
}

struct procedure_case {
    const char *name;
    int genes, samples, ones, informative;
    double effect;
    unsigned seed;
    int folds; // 0: leave-one-out
};

const procedure_case procedure_cases[] = {
    {"three folds", 40, 15, 6, 3, 1.2, 23, 3},
    {"five folds, weak signal", 30, 16, 7, 4, 0.7, 41, 5},
    {"leave-one-out", 25, 10, 4, 3, 1.5, 7, 0},
};

TEST(CvProcedure, EachFoldChoosesFromItsOwnReportAsAUserWould)
{
    for (const procedure_case &c : procedure_cases) {
        sample_table table = random_table(c.genes, c.samples, c.ones, c.informative, c.effect, c.seed);
        const std::string data_text = as_data_file(table, "one");
        table_block block;
        block_of(table, "one", block);
        fold_plan plan = c.folds ? stratified_plan(block.labels, c.folds) : leave_one_out_plan(block.view.samples);
        procedure_truth truth = by_hand(table, plan);

        const cv_outcome outcome = cross_validate(block.view, block.labels, {plan}, fold_run_options())[0];
        EXPECT_EQ(outcome.fold_chosen_sizes, truth.fold_sizes) << c.name;
        EXPECT_EQ(outcome.procedure_predictions, truth.predictions) << c.name;
        EXPECT_EQ(outcome.procedure_errors, truth.errors) << c.name;

        // The command says the same.
        scratch_dir dir;
        dir.write("data.txt", data_text);
        std::vector<std::string> args = {"cv", "data.txt", "--quiet"};
        if (c.folds) args.insert(args.end(), {"--folds", std::to_string(c.folds)});
        program_result run = run_tools(args, dir.path);
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_EQ(number_after(run.out, "whole procedure: "), truth.errors) << c.name << ": " << run.out;
        std::vector<whole_row> rows = whole_section(run.out);
        ASSERT_EQ(rows.size(), table.samples.size()) << c.name << ": " << run.out;
        for (size_t s = 0; s < rows.size(); s++) {
            const whole_row &w = rows[s];
            EXPECT_EQ(w.sample, static_cast<int>(s) + 1) << c.name;
            EXPECT_EQ(w.fold, plan.fold_of[s]) << c.name;
            EXPECT_EQ(w.size, truth.fold_sizes[static_cast<size_t>(w.fold - 1)]) << c.name << ": sample " << w.sample;
            EXPECT_EQ(w.predicted, truth.predictions[s]) << c.name << ": sample " << w.sample;
            EXPECT_EQ(w.result, w.label == w.predicted ? "right" : "wrong") << c.name;
        }
        auto [lo, hi] = std::minmax_element(truth.fold_sizes.begin(), truth.fold_sizes.end());
        EXPECT_NE(run.out.find("sizes the folds chose: " + std::to_string(*lo) + " to " + std::to_string(*hi) + ", median "),
                  std::string::npos)
            << c.name << ": " << run.out;
    }
}

// The command's repeats: each repeat's figure is the whole procedure on that
// split, the mean and spread are those of the figures, and a rerun gives
// the same output.
TEST(CvRepeats, FiguresMeanAndSpreadFollowTheSplits)
{
    sample_table table = random_table(30, 14, 6, 3, 1.0, 17);
    const std::string data_text = as_data_file(table, "one");
    scratch_dir dir;
    dir.write("data.txt", data_text);
    program_result run = run_tools({"cv", "data.txt", "--quiet", "--folds", "3", "--repeats", "4", "--seed", "11"}, dir.path);
    ASSERT_EQ(run.status, 0) << run.err;
    program_result again = run_tools({"cv", "data.txt", "--quiet", "--folds", "3", "--repeats", "4", "--seed", "11"}, dir.path);
    EXPECT_EQ(again.out, run.out);

    table_block block;
    block_of(table, "one", block);
    std::vector<fold_plan> plans = repeated_stratified_plans(block.labels, 3, 4, 11);
    std::vector<int> figures;
    for (const fold_plan &plan : plans) figures.push_back(by_hand(table, plan).errors);

    std::istringstream in(run.out.substr(run.out.find("# whole-procedure errors by repeat")));
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    for (size_t r = 0; r < figures.size(); r++) {
        ASSERT_TRUE(std::getline(in, line)) << run.out;
        std::istringstream row(line);
        int repeat = 0, errors = -1;
        row >> repeat >> errors;
        EXPECT_EQ(repeat, static_cast<int>(r) + 1);
        EXPECT_EQ(errors, figures[r]) << "repeat " << r + 1;
    }
    double mean = 0;
    for (int e : figures) mean += e;
    mean /= 4;
    double squares = 0;
    for (int e : figures) squares += (e - mean) * (e - mean);
    EXPECT_NEAR(number_after(run.out, "whole procedure: mean "), mean, 0.005) << run.out;
    size_t sd_at = run.out.find(", sd ");
    ASSERT_NE(sd_at, std::string::npos);
    EXPECT_NEAR(std::strtod(run.out.c_str() + sd_at + 5, nullptr), std::sqrt(squares / 3), 0.005) << run.out;
    EXPECT_NE(run.out.find("folds: 3 stratified folds, repeated 4 times, seeds 11 3 7\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("by the number of the 12 folds"), std::string::npos) << run.out;
}

} // namespace
