// From a gene list to a finding, checked against truths from outside the
// commands: the AUC against every pair of held-out samples counted one by
// one, the permutation p-value against the existing cv run on each permuted
// labelling as a data file of its own, the predictions against the
// discriminant's closed form for one gene, and the annotations against the
// files they were imported from.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/tools/tools_fixtures.h"

namespace {

using json = nlohmann::json;

json json_of(const program_result &run)
{
    EXPECT_EQ(run.status, 0) << run.err;
    return run.status == 0 ? json::parse(run.out) : json::object();
}

double auc_by_pairs(const std::vector<int> &labels, const std::vector<double> &scores)
{
    double concordant = 0, pairs = 0;
    for (size_t i = 0; i < labels.size(); i++)
        for (size_t j = 0; j < labels.size(); j++)
            if (labels[i] == 1 && labels[j] == 0) {
                pairs++;
                concordant += scores[i] > scores[j] ? 1 : scores[i] == scores[j] ? 0.5 : 0;
            }
    return concordant / pairs;
}

// The number after `prefix` on the line that starts with it.
double number_after(const std::string &text, const std::string &prefix)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(prefix.size()));
    return -1;
}

// The table with other labels.
sample_table relabelled(sample_table t, const std::string &labels)
{
    for (size_t s = 0; s < labels.size(); s++) t.classes[s] = labels[s] == '1' ? "one" : "zero";
    return t;
}

} // namespace

// The AUC and the errors of each class in cv's tables agree with the
// samples table: its held-out distances, counted pair by pair, and its
// classes against the labels.
TEST(CvFindings, ClassErrorsAndAucAgreeWithTheHeldOutSamples)
{
    const std::vector<random_table_case> cases = {
        {"leave-one-out", 40, 14, 6, 3, 1.2, 5, {}},
        {"three folds, twice", 40, 15, 7, 3, 1.0, 9, {"--folds", "3", "--repeats", "2"}},
    };
    for (const random_table_case &c : cases) {
        scratch_dir dir;
        dir.write("data.txt", as_data_file(c.table(), "one"));
        std::vector<std::string> args = {"cv", "data.txt", "--quiet", "--format", "json"};
        args.insert(args.end(), c.cv_args.begin(), c.cv_args.end());
        const json d = json_of(run_tools(args, dir.path));
        ASSERT_TRUE(d.contains("tables")) << c.name;
        std::vector<int> labels, classes, procedure;
        std::vector<double> distances, procedure_distances;
        for (const json &s : d["tables"]["samples"]) {
            labels.push_back(s["label"]);
            classes.push_back(s["class"]);
            distances.push_back(s["distance"]);
            procedure.push_back(s["procedure_class"]);
            procedure_distances.push_back(s["procedure_distance"]);
            EXPECT_EQ(s["class"].get<int>(), s["distance"].get<double>() >= 0 ? 1 : 0) << c.name;
        }
        const int minimum = d["summary"]["curve_minimum"];
        const bool repeated = !c.cv_args.empty();
        for (const json &row : d["tables"]["sizes"]) {
            if (row["size"] != minimum || repeated) continue;
            EXPECT_DOUBLE_EQ(row["auc"].get<double>(), auc_by_pairs(labels, distances)) << c.name;
            int wrong1 = 0, wrong0 = 0, ones = 0;
            for (size_t s = 0; s < labels.size(); s++) {
                ones += labels[s];
                (labels[s] ? wrong1 : wrong0) += classes[s] != labels[s];
            }
            EXPECT_EQ(row["class1_errors"].get<double>(), wrong1) << c.name;
            EXPECT_EQ(row["class0_errors"].get<double>(), wrong0) << c.name;
            EXPECT_DOUBLE_EQ(row["balanced_error"].get<double>(),
                             (static_cast<double>(wrong1) / ones + static_cast<double>(wrong0) / (c.samples - ones)) / 2)
                << c.name;
            EXPECT_EQ(row["honest"].get<double>(), wrong1 + wrong0) << c.name;
        }
        if (!repeated) {
            EXPECT_DOUBLE_EQ(d["summary"]["procedure_auc"].get<double>(), auc_by_pairs(labels, procedure_distances)) << c.name;
        } else {
            // The first repeat's samples are the first row of the repeats table.
            EXPECT_DOUBLE_EQ(d["tables"]["repeats"][0]["auc"].get<double>(), auc_by_pairs(labels, procedure_distances)) << c.name;
        }
    }
}

// The p-value of --permutations against a brute-force loop: every permuted
// labelling that the output lists is written as a data file of its own and
// cross-validated by the plain cv, as a user would do it by hand.
TEST(CvFindings, PermutationPValueAgreesWithCvOnEachPermutedLabelling)
{
    const sample_table table = random_table(25, 12, 5, 3, 1.8, 17);
    struct permutation_case {
        const char *name;
        std::vector<std::string> args; // beside --permutations
    };
    for (const permutation_case &c : {permutation_case{"leave-one-out", {"--seed", "3"}},
                                      permutation_case{"three folds", {"--folds", "3", "--seed", "4"}}}) {
        scratch_dir dir;
        dir.write("data.txt", as_data_file(table, "one"));
        std::vector<std::string> args = {"cv", "data.txt", "--quiet", "--permutations", "6", "--format", "json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const json d = json_of(run_tools(args, dir.path));
        ASSERT_TRUE(d.contains("tables")) << c.name;
        const double observed = d["summary"]["procedure_errors"];
        ASSERT_EQ(d["tables"]["permutations"].size(), 6u) << c.name;
        int at_or_below = 0;
        for (const json &p : d["tables"]["permutations"]) {
            const std::string labels = p["labels"];
            dir.write("permuted.txt", as_data_file(relabelled(table, labels), "one"));
            std::vector<std::string> plain = {"cv", "permuted.txt", "--quiet"};
            if (c.args[0] == "--folds") plain.insert(plain.end(), c.args.begin(), c.args.end());
            const program_result run = run_tools(plain, dir.path);
            ASSERT_EQ(run.status, 0) << run.err;
            const double errors = number_after(run.out, "whole procedure: ");
            EXPECT_EQ(p["errors"].get<double>(), errors) << c.name << ", permutation " << p["permutation"];
            at_or_below += errors <= observed;
        }
        EXPECT_DOUBLE_EQ(d["summary"]["p_value"].get<double>(), (1.0 + at_or_below) / 7.0) << c.name;
        // The text says the same, and the same run again draws the same labellings.
        std::vector<std::string> text = {"cv", "data.txt", "--quiet", "--permutations", "6"};
        text.insert(text.end(), c.args.begin(), c.args.end());
        const program_result run = run_tools(text, dir.path);
        EXPECT_NEAR(number_after(run.out, "permutations: p = "), (1.0 + at_or_below) / 7.0, 5e-4) << c.name;
        EXPECT_EQ(json_of(run_tools(args, dir.path))["tables"]["permutations"], d["tables"]["permutations"]) << c.name;
    }
}

// One gene: the discriminant is w = (mean1 - mean0) / sum of squared
// deviations, so each new sample's score is w x and the midpoint
// w (mean1 + mean0) / 2. The cohort's genes come in another order, with an
// extra one, as a TSV without labels and as a data file with them.
TEST(Predict, TheOneGeneRuleInClosedFormAndGenesMatchedByName)
{
    const sample_table table = random_table(20, 12, 5, 2, 2.0, 3);
    scratch_dir dir;
    dir.write("train.txt", as_data_file(table, "one"));
    const json training = json_of(run_tools({"predict", "train.txt", "train.txt", "--size", "1", "--format", "json"}, dir.path));
    ASSERT_TRUE(training.contains("tables"));
    const std::string gene = training["tables"]["genes"][0]["gene"];
    size_t g = 0;
    while (table.genes[g] != gene) g++;
    double mean = 0, mean1 = 0, mean0 = 0, scatter = 0;
    int ones = 0;
    for (const std::string &c : table.classes) ones += c == "one";
    for (size_t s = 0; s < 12; s++) {
        const double x = table.values[g][s];
        mean += x / 12;
        (table.classes[s] == "one" ? mean1 : mean0) += x / (table.classes[s] == "one" ? ones : 12 - ones);
    }
    for (double x : table.values[g]) scatter += (x - mean) * (x - mean);
    const double w = (mean1 - mean0) / scatter;

    // A cohort of 3 samples: the genes reversed, one more gene, no labels.
    std::string tsv = "gene\tn1\tn2\tn3\nextra\t1\t2\t3\n";
    const std::vector<double> cohort_values = {0.5, -1.25, 3.0};
    for (size_t k = table.genes.size(); k-- > 0;) {
        tsv += table.genes[k];
        for (size_t s = 0; s < 3; s++) tsv += "\t" + full_digits(k == g ? cohort_values[s] : 0.125 * static_cast<double>(k));
        tsv += "\n";
    }
    dir.write("cohort.tsv", tsv);
    const json d = json_of(run_tools({"predict", "train.txt", "cohort.tsv", "--size", "1", "--format", "json"}, dir.path));
    ASSERT_EQ(d["tables"]["samples"].size(), 3u);
    for (size_t s = 0; s < 3; s++) {
        const json &row = d["tables"]["samples"][s];
        EXPECT_EQ(row["name"], "n" + std::to_string(s + 1));
        EXPECT_NEAR(row["score"].get<double>(), w * cohort_values[s], 1e-12);
        EXPECT_NEAR(row["midpoint"].get<double>(), w * (mean1 + mean0) / 2, 1e-12);
        EXPECT_EQ(row["class"].get<int>(), cohort_values[s] * w >= w * (mean1 + mean0) / 2 ? 1 : 0);
        EXPECT_TRUE(row["label"].is_null());
    }
    EXPECT_EQ(d["summary"]["labelled"], 0);

    // The training data as its own cohort: the confusion table counts the
    // rows of the samples table.
    const json &rows = training["tables"]["samples"];
    int cells[2][2] = {{0, 0}, {0, 0}};
    for (const json &row : rows) cells[row["label"].get<int>()][row["class"].get<int>()]++;
    const json &confusion = training["tables"]["confusion"];
    EXPECT_EQ(confusion[0]["class1"], cells[1][1]);
    EXPECT_EQ(confusion[0]["class0"], cells[1][0]);
    EXPECT_EQ(confusion[1]["class1"], cells[0][1]);
    EXPECT_EQ(confusion[1]["class0"], cells[0][0]);

    // A report (through a parameter file) gives the same set and classes as
    // the selection run on the data file.
    dir.write("parameter.txt", "caption\ntrain.txt report.txt\n");
    ASSERT_EQ(run_program(GENESEL_BINARY, {}, dir.path).status, 0);
    const json through_report = json_of(run_tools({"predict", "parameter.txt", "cohort.tsv", "--format", "json"}, dir.path));
    const json through_data = json_of(run_tools({"predict", "train.txt", "cohort.tsv", "--format", "json"}, dir.path));
    EXPECT_EQ(through_report["tables"]["samples"], through_data["tables"]["samples"]);
    EXPECT_EQ(through_report["tables"]["genes"], through_data["tables"]["genes"]);
}

TEST(Predict, ErrorsInOneLineAndNothingWritten)
{
    const sample_table table = random_table(20, 12, 5, 2, 2.0, 3);
    struct predict_error_case {
        const char *name;
        std::string cohort; // cohort.tsv
        std::vector<std::string> args;
        std::vector<std::string> phrases;
    };
    std::string lacking = "gene\tn1\n";
    for (size_t k = 2; k < table.genes.size(); k++) lacking += table.genes[k] + "\t1\n";
    const std::vector<predict_error_case> cases = {
        {"genes the cohort lacks are named", lacking, {"train.txt", "cohort.tsv", "--size", "20"},
         {"cohort.tsv", "lacks 2 of the 20 genes of the set", "\"" + table.genes[0] + "\"", "matched by name"}},
        {"a size that was not judged", lacking, {"train.txt", "cohort.tsv", "--size", "11"}, {"--size 11: no judged set has that size"}},
        {"a size beyond the judged ones", lacking, {"train.txt", "cohort.tsv", "--size", "100"}, {"--size \"100\""}},
        {"no cohort", lacking, {"train.txt"}, {"no new data given"}},
        {"a missing cohort", lacking, {"train.txt", "none.tsv"}, {"none.tsv", "cannot open it"}},
        {"a parameter file whose report was never written", lacking, {"parameter.txt", "cohort.tsv"}, {"report.txt", "cannot open it"}},
        {"the output is the cohort", lacking, {"train.txt", "cohort.tsv", "-o", "cohort.tsv"}, {"the output cohort.tsv is the input file"}},
        {"a table other than the command's", lacking, {"train.txt", "cohort.tsv", "--format", "tsv", "--table", "sizes"},
         {"--table \"sizes\": the tables are samples, genes, confusion and summary"}},
    };
    for (const predict_error_case &c : cases) {
        scratch_dir dir;
        dir.write("train.txt", as_data_file(table, "one"));
        dir.write("parameter.txt", "caption\ntrain.txt report.txt\n");
        dir.write("cohort.tsv", c.cohort);
        const std::vector<std::string> before = dir.entries();
        std::vector<std::string> args = {"predict"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        expect_one_line_error(run_tools(args, dir.path), c.name, c.phrases);
        EXPECT_EQ(dir.entries(), before) << c.name;
        EXPECT_EQ(dir.read("cohort.tsv"), c.cohort) << c.name;
    }
}

// Annotations kept on import travel into the tables: GCT 1.2's
// Description, GCT 1.3's row annotation by name, a matrix's column; a
// table without annotations leaves no annotation file behind.
TEST(Annotations, FromImportIntoTheTables)
{
    const sample_table t = small_table();
    struct annotation_case {
        const char *name;
        file_text table;
        std::vector<std::string> args; // after the table and labels
        std::string first;             // the first gene's annotation; empty: none kept
    };
    std::string with_symbols = "gene\tsymbol";
    for (const std::string &s : t.samples) with_symbols += "\t" + s;
    with_symbols += "\n";
    for (size_t i = 0; i < t.genes.size(); i++) {
        with_symbols += t.genes[i] + "\tSYM" + std::to_string(i);
        for (double v : t.values[i]) with_symbols += "\t" + full_digits(v);
        with_symbols += "\n";
    }
    const std::vector<annotation_case> cases = {
        {"GCT 1.2's Description", {"t.gct", as_gct12(t)}, {}, "some description, with blanks"},
        {"GCT 1.3's row annotation", {"t.gct", as_gct13(t)}, {"--annotation", "symbol", "--label-row", "class"}, "SYM0"},
        {"a matrix's column", {"t.tsv", with_symbols}, {"--annotation", "symbol"}, "SYM0"},
        {"a matrix without annotations", {"t.tsv", as_matrix(t, '\t')}, {}, ""},
    };
    for (const annotation_case &c : cases) {
        scratch_dir dir;
        dir.write(c.table.name, c.table.text);
        dir.write("t.cls", as_cls(t, false));
        dir.write("data.txt.genes", "gene\tannotation\nstale\tfrom an earlier import\n");
        std::vector<std::string> args = {"import", c.table.name};
        if (std::find(c.args.begin(), c.args.end(), "--label-row") == c.args.end()) args.push_back("t.cls");
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"-o", "data.txt", "--parameter", "parameter.txt"});
        const program_result imported = run_tools(args, dir.path);
        ASSERT_EQ(imported.status, 0) << c.name << ": " << imported.err;
        struct stat st;
        const bool kept = stat(dir.file("data.txt.genes").c_str(), &st) == 0;
        EXPECT_EQ(kept, !c.first.empty()) << c.name;
        ASSERT_EQ(run_program(GENESEL_BINARY, {}, dir.path).status, 0) << c.name;
        const json report = json_of(run_tools({"report", "parameter.txt", "--format", "json"}, dir.path));
        const json cv = json_of(run_tools({"cv", "--quiet", "--format", "json"}, dir.path));
        for (const json *rows : {&report["tables"]["sets"], &cv["tables"]["final_set"], &cv["tables"]["genes"]})
            for (const json &row : *rows) {
                const std::string gene = row["gene"];
                size_t g = 0;
                while (t.genes[g] != gene) g++;
                if (c.first.empty())
                    EXPECT_TRUE(row["annotation"].is_null()) << c.name;
                else if (g == 0)
                    EXPECT_EQ(row["annotation"], c.first) << c.name;
                else
                    EXPECT_NE(row["annotation"], "") << c.name << ", gene " << gene;
            }
    }
    scratch_dir dir;
    dir.write("t.tsv", as_matrix(t, '\t'));
    dir.write("t.cls", as_cls(t, false));
    expect_one_line_error(run_tools({"import", "t.tsv", "t.cls", "--annotation", "symbol", "-o", "data.txt"}, dir.path),
                          "an annotation column the matrix lacks", {"t.tsv: line 1", "no column is named \"symbol\" (--annotation)"});
}

// The report as a table: a row per gene of every set, the rate of the
// errors over the data's samples, and the set genesel points to.
TEST(ReportTable, ARowPerGeneOfEverySet)
{
    const sample_table table = random_table(30, 12, 5, 2, 1.5, 8);
    scratch_dir dir;
    dir.write("data.txt", as_data_file(table, "one"));
    dir.write("parameter.txt", "caption\ndata.txt report.txt\n");
    ASSERT_EQ(run_program(GENESEL_BINARY, {}, dir.path).status, 0);
    const std::vector<report_row> rows = report_rows(dir.read("report.txt"));
    const program_result run = run_tools({"report", "parameter.txt"}, dir.path);
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream in(run.out);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "size\terrors\trate\tbest\trank\tgene\tannotation");
    size_t r = 0, j = 0, lines = 0, marked = 0;
    while (std::getline(in, line)) {
        std::istringstream cells(line);
        int size, errors, best, rank;
        double rate;
        std::string gene;
        ASSERT_TRUE(cells >> size >> errors >> rate >> best >> rank >> gene) << line;
        if (j == rows[r].genes.size()) {
            r++;
            j = 0;
        }
        ASSERT_LT(r, rows.size());
        EXPECT_EQ(size, rows[r].size);
        EXPECT_EQ(errors, rows[r].errors);
        EXPECT_DOUBLE_EQ(rate, rows[r].errors / 12.0);
        EXPECT_EQ(gene, rows[r].genes[j]);
        EXPECT_EQ(rank, static_cast<int>(++j));
        marked += best;
        lines++;
    }
    size_t genes = 0;
    for (const report_row &row : rows) genes += row.genes.size();
    EXPECT_EQ(lines, genes);
    EXPECT_GT(marked, 0u);
}

// What is neither a report nor a parameter file naming one is refused as
// such, whatever words its second line happens to hold.
TEST(ReportTable, RefusesFilesThatAreNoReport)
{
    scratch_dir dir;
    dir.write("cv.txt", "data: train.txt, 30 genes, 12 samples\nfolds: leave-one-out, 12 folds\n");
    dir.write("parameter.txt", "caption\ndata.txt report.txt\n");
    expect_one_line_error(run_tools({"report", "cv.txt"}, dir.path), "cv output",
                          {"cv.txt", "neither a genesel report nor a parameter file", "\"leave-one-out,\""});
    expect_one_line_error(run_tools({"report", "parameter.txt"}, dir.path), "a report never written",
                          {"parameter.txt", "\"report.txt\", cannot be opened"});
}
