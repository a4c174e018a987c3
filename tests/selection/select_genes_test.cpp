// The elimination and the report on small tables built for each case.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/report_run.h"
#include "selection/gene_selection.h"
#include "selection/rank_genes.h"
#include "tests/support/random_matrices.h"
#include "tests/support/report_rows.h"
#include "tests/support/run_program.h"

namespace {

// What one run leaves to check: the returned status, the text sent to standard output while it
// ran, and the report file read back as one string.
struct run_output {
    int status;
    std::string console, report;
};

// A table of G genes by S samples: noise, with gene `informative` (if any)
// shifted in the first class, gene `constant` (if any) constant.
struct table_shape {
    // Gene numbers count from 1, which leaves 0 free to mean none. The tests fill the shape by
    // position, so {12, 8, 5, 9} is 12 genes, 8 samples, gene 5 shifted and gene 9 constant;
    // swapping two fields would silently change those calls.
    int G, S;
    int informative = 0;
    int constant = 0;
    std::uint64_t seed = 1;
};

// Runs the selection in process on a table built here. The table and the labels stay owned by this
// function and are freed only once the run is over and its output collected.
run_output run_selection(const table_shape &shape)
{
    std::mt19937_64 rng(shape.seed);
    dmat table = matrix(1, shape.G, 1, shape.S);
    fill_uniform(table, shape.G, shape.S, rng);
    ivec labels = intvector(1, shape.S);
    // The shift below uses the same bound S / 2, so the informative gene lies between 2 and 4 in
    // class 1 and between -1 and 1 in class 0: the noise cannot close that gap.
    for (int j = 1; j <= shape.S; j++) labels[j] = j <= shape.S / 2 ? 1 : 0;
    if (shape.informative)
        for (int j = 1; j <= shape.S / 2; j++) table[shape.informative][j] += 3.0;
    // Comes after the shift, so a gene given as both informative and constant ends up constant.
    if (shape.constant)
        for (int j = 1; j <= shape.S; j++) table[shape.constant][j] = 2.5;
    ragged_names names;
    for (int i = 1; i <= shape.G; i++) append_name(names, "g" + std::to_string(i));

    scratch_dir dir;
    std::string report = dir.file("report.txt");
    testing::internal::CaptureStdout();
    expression_data data;
    data.genes = shape.G;
    data.samples = shape.S;
    data.names = std::move(names);
    data.table = table;
    data.labels = labels;
    int status = select_and_report(data, selection_options(), report.c_str());
    // The capture must end before the next run, as gtest allows one capture of standard output at
    // a time. The report is read while the scratch folder still exists.
    run_output out{status, testing::internal::GetCapturedStdout(), dir.read("report.txt")};
    intvector_free(labels, 1, shape.S);
    matrix_free(table, 1, shape.G, 1, shape.S);
    return out;
}

} // namespace

TEST(SelectGenes, ReportHeaderRowFormatAndConsoleEcho)
{
    run_output out = run_selection({12, 6, 3});
    ASSERT_EQ(out.status, 0);
    const std::string header = " No of genes    error   Gene names\n";
    // Stops the test on a short or different header, since the substr below throws when the report
    // is shorter than the header.
    ASSERT_EQ(out.report.compare(0, header.size(), header), 0) << "header line";
    std::string rows = out.report.substr(header.size());
    // Progress lines first, then exactly the rows of the file.
    std::vector<int> sizes = size_schedule(12);
    std::string progress;
    // A pass prints the size it starts from, so the final size, 1, has no line. Twelve genes give
    // the sizes 12, 10, 9 and on down to 1: ten passes, from "II=1 ngene=12" to "II=10 ngene=2".
    for (size_t pass = 1; pass < sizes.size(); pass++)
        progress += "II=" + std::to_string(pass) + " ngene=" + std::to_string(sizes[pass - 1]) + "\n";
    EXPECT_EQ(out.console, progress + rows) << "standard output is the progress lines and the report rows, header excluded";
    // The size in 14 columns, 3 blanks, the errors in 5, 2 blanks: the first
    // name begins in column 25; every name is followed by one blank.
    std::istringstream in(rows);
    std::string line;
    size_t row = 0;
    while (std::getline(in, line)) {
        // The schedule runs from largest to smallest and the rows the other way, so row 0 pairs
        // with the last size, 1.
        int size = sizes[sizes.size() - 1 - row++];
        // Keeps the fixed positions below in range: 14 + 3 + 5 + 2 = 24 characters come before the
        // first name, which puts it at index 24.
        ASSERT_GE(line.size(), 25u);
        std::string size_field = std::to_string(size);
        EXPECT_EQ(line.substr(0, 14), size_field + std::string(14 - size_field.size(), ' ')) << "row " << size;
        EXPECT_EQ(line.substr(14, 3), "   ") << "row " << size;
        EXPECT_EQ(line.substr(22, 2), "  ") << "row " << size;
        EXPECT_NE(line[24], ' ') << "row " << size << ": first name in column 25";
        EXPECT_EQ(line.back(), ' ') << "row " << size << ": ends with a blank";
    }
    // The loop checks just the rows it finds; this catches a report that stops early.
    EXPECT_EQ(row, sizes.size());
}

TEST(SelectGenes, SetsAreNestedAndTheFullSetIsInFileOrder)
{
    run_output out = run_selection({20, 10, 7});
    std::vector<report_row> rows = report_rows(out.report);
    ASSERT_EQ(rows.size(), size_schedule(20).size());
    for (size_t k = 0; k < rows.size(); k++) {
        EXPECT_EQ(static_cast<int>(rows[k].genes.size()), rows[k].size) << "row " << k + 1;
        EXPECT_GE(rows[k].errors, 0);
        EXPECT_LE(rows[k].errors, 10);
        // The smallest set has no predecessor. Comparing neighbours is enough, because inclusion
        // carries over from row to row.
        if (k == 0) continue;
        for (const std::string &g : rows[k - 1].genes) {
            EXPECT_NE(std::find(rows[k].genes.begin(), rows[k].genes.end(), g), rows[k].genes.end())
                << g << " of the " << rows[k - 1].size << "-gene set is missing from the " << rows[k].size << "-gene set";
        }
    }
    std::vector<std::string> file_order;
    for (int i = 1; i <= 20; i++) file_order.push_back("g" + std::to_string(i));
    EXPECT_EQ(rows.back().genes, file_order) << "G <= 99: the last row is every gene in file order";
    EXPECT_EQ(rows.front().genes, std::vector<std::string>{"g7"}) << "the one strongly shifted gene survives every pass";
    EXPECT_EQ(rows.front().errors, 0) << "the shifted gene separates the classes";
}

TEST(SelectGenes, OneGeneHasNoPassAndTwoGenesOne)
{
    run_output one = run_selection({1, 6, 1});
    EXPECT_EQ(one.console.find("II="), std::string::npos) << "G = 1: no progress line";
    std::vector<report_row> rows = report_rows(one.report);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].genes, std::vector<std::string>{"g1"});

    run_output two = run_selection({2, 6, 2});
    EXPECT_EQ(two.console.substr(0, 13), "II=1 ngene=2\n") << "G = 2: one pass";
    // The console also holds the echoed rows, but names such as g1 bring no capital I, so the two
    // counted are those of a single "II=".
    EXPECT_EQ(std::count(two.console.begin(), two.console.end(), 'I'), 2) << "exactly one progress line";
    rows = report_rows(two.report);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].genes, std::vector<std::string>{"g2"}) << "the better of the two genes is kept";
}

TEST(SelectGenes, AConstantGeneRanksLastAndIsDroppedFirst)
{
    run_output out = run_selection({12, 8, 5, 9});
    std::vector<report_row> rows = report_rows(out.report);
    ASSERT_EQ(rows.size(), size_schedule(12).size());
    // Rows grow in size, so the last is the full set and the one before it is what the first pass
    // kept: 10 of 12 genes.
    const report_row &after_first_pass = rows[rows.size() - 2];
    ASSERT_EQ(after_first_pass.size, 10);
    EXPECT_EQ(std::count(after_first_pass.genes.begin(), after_first_pass.genes.end(), "g9"), 0)
        << "the constant gene is among those the first pass drops";
    EXPECT_EQ(std::count(rows.back().genes.begin(), rows.back().genes.end(), "g9"), 1);
}

TEST(SelectGenes, SetsAbove99AreNeverReported)
{
    run_output out = run_selection({150, 8, 40});
    std::vector<report_row> rows = report_rows(out.report);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().size, 97) << "G = 150: the largest reported set";
    EXPECT_EQ(rows.front().size, 1);
    std::vector<int> sizes;
    for (const report_row &r : rows) sizes.push_back(r.size);
    std::vector<int> expected;
    // Inserting at the front turns the falling schedule into rising order. For 150 genes the sizes
    // 150, 135, 121 and 108 are left out and 97 ends the list.
    for (int s : size_schedule(150))
        if (s <= 99) expected.insert(expected.begin(), s);
    EXPECT_EQ(sizes, expected) << "rows in increasing size";
}

TEST(SelectGenes, CrossingBelowTheSampleCountSwitchesLayoutWithoutHarm)
{
    // 60 genes by 30 samples: the passes go from gene-major decompositions
    // to sample-major ones when the count falls below 30.
    run_output out = run_selection({60, 30, 11});
    ASSERT_EQ(out.status, 0);
    std::vector<report_row> rows = report_rows(out.report);
    EXPECT_EQ(rows.front().genes, std::vector<std::string>{"g11"});
    // Truncation gives 60, 54, 48, 43, 38, 34, 30, then 27, so one pass has exactly as many genes
    // as samples. Another gene count could step over that boundary case.
    EXPECT_EQ(size_schedule(60)[6], 30);
    EXPECT_NE(out.console.find("ngene=30\n"), std::string::npos) << "a square, gene-major pass";
    EXPECT_NE(out.console.find("ngene=27\n"), std::string::npos) << "the first sample-major pass";
}

TEST(RankGenes, AConstantGeneScoresZeroAndRanksFirstInTheAscendingOrder)
{
    // One shape has fewer genes than samples and the other has more, so both sides of the layout
    // switch are ranked.
    for (auto [n, m] : {std::pair{6, 10}, std::pair{25, 8}}) {
        std::mt19937_64 rng(4);
        dmat table = matrix(1, n, 1, m);
        fill_uniform(table, n, m, rng);
        for (int j = 1; j <= m; j++) table[3][j] = -1.5;
        ivec labels = intvector(1, m);
        for (int j = 1; j <= m; j++) labels[j] = j % 2;
        ivec order = intvector(1, n);
        rank_genes(n, m, labels, table, order);
        EXPECT_EQ(order[1], 3) << n << " genes x " << m << " samples: the constant gene is the least informative";
        // Sorts a copy, leaving order as it was. A repeated gene number shows up as a mismatch: 3,
        // 1, 1 sorts to 1, 1, 3 and fails at i = 2.
        std::vector<int> seen(order.data(), order.data() + n);
        std::sort(seen.begin(), seen.end());
        for (int i = 1; i <= n; i++) EXPECT_EQ(seen[static_cast<size_t>(i - 1)], i) << "order is a permutation";
        intvector_free(order, 1, n);
        intvector_free(labels, 1, m);
        matrix_free(table, 1, n, 1, m);
    }
}
