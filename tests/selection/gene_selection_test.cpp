// The selection as a host program calls it: one call, an owned result,
// failures as exceptions the host catches and survives.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "formats/load_data.h"
#include "formats/report_writer.h"
#include "numerics/parallel/thread_pool.h"
#include "selection/gene_selection.h"
#include "tests/support/run_program.h"

namespace {

// The bundled example as a host holds it: one block, genes by samples.
struct host_table {
    int genes = 0, samples = 0;
    std::vector<double> values;
    std::vector<int> labels;
    std::vector<std::string> names;

    table_view view(table_layout layout = table_layout::genes_by_samples) const
    {
        table_view v;
        v.values = values.data();
        v.genes = genes;
        v.samples = samples;
        v.layout = layout;
        return v;
    }
    std::string report(const selection_result &r) const
    {
        return report_text(r, [&](int g) { return names[static_cast<size_t>(g)].c_str(); });
    }
};

host_table load_example(const char *relative)
{
    host_table t;
    std::string path = source_path(relative), error;
    std::FILE *f = std::fopen(path.c_str(), "r");
    expression_data data;
    bool ok = f && load_data("genesel", f, path.c_str(), data, error);
    if (f) std::fclose(f);
    if (!ok) {
        ADD_FAILURE() << path << ": " << error;
        return t;
    }
    t.genes = data.genes;
    t.samples = data.samples;
    for (int g = 1; g <= data.genes; g++) {
        t.names.emplace_back(data.names[g].data());
        for (int s = 1; s <= data.samples; s++) t.values.push_back(data.table[g][s]);
    }
    for (int s = 1; s <= data.samples; s++) t.labels.push_back(data.labels[s]);
    release_data(data);
    return t;
}

const std::string golub_report_path = "tests/data/expected/golub/report.txt";

} // namespace

// The embedding contract: a call that runs out of memory (inside a worker
// thread or on the caller's) throws allocation_failure, the host goes on,
// and its next call gives the program's report. Every limit from a few
// kilobytes up is tried, so failures land in every stage: passes, tall
// decompositions split over row owners, the leave-one-out folds.
TEST(GeneSelectionApi, MemoryExhaustionIsCaughtAndTheNextCallMatchesTheProgram)
{
    host_table t = load_example("examples/golub/golub.txt");
    const std::string want = read_file(source_path(golub_report_path));
    thread_pool *pool = thread_pool_create(4);
    int failures = 0, successes = 0;
    for (std::size_t limit = 4096; limit < (std::size_t(16) << 20); limit += limit / 3) {
        selection_options options;
        options.pool = pool;
        options.memory_limit = limit;
        try {
            selection_result r = select_genes(t.view(), t.labels, options);
            EXPECT_EQ(t.report(r), want) << "limit " << limit;
            successes++;
        } catch (const allocation_failure &e) {
            failures++;
            EXPECT_NE(std::string(e.what()).find("allocation failure"), std::string::npos) << e.what();
        }
    }
    EXPECT_GT(failures, 0) << "no limit was low enough to fail";
    EXPECT_GT(successes, 0) << "no limit was high enough to succeed";
    selection_options options;
    options.pool = pool;
    selection_result r = select_genes(t.view(), t.labels, options);
    EXPECT_EQ(t.report(r), want);
    thread_pool_destroy(pool);
}

// The same bytes from either layout, the literal path, and the one-thread
// fast path; the row sink sees the rows smallest set first, as judged, and
// the result holds the schedule and every set.
TEST(GeneSelectionApi, LayoutsAndEnginesGiveTheProgramsReport)
{
    host_table t = load_example("examples/golub/golub.txt");
    const std::string want = read_file(source_path(golub_report_path));
    std::vector<double> transposed(t.values.size());
    for (int g = 0; g < t.genes; g++)
        for (int s = 0; s < t.samples; s++)
            transposed[static_cast<size_t>(s) * t.genes + g] = t.values[static_cast<size_t>(g) * t.samples + s];
    table_view by_samples = t.view(table_layout::samples_by_genes);
    by_samples.values = transposed.data();

    struct engine_case {
        const char *what;
        table_view view;
        bool literal;
    };
    for (const engine_case &c : {engine_case{"genes by samples, fast", t.view(), false},
                                 engine_case{"samples by genes, fast", by_samples, false},
                                 engine_case{"genes by samples, literal", t.view(), true}}) {
        selection_options options;
        options.literal = c.literal;
        std::string sunk = report_header();
        int passes = 0;
        options.pass_started = [&](int pass, int) { EXPECT_EQ(pass, ++passes); };
        options.set_judged = [&](const judged_set &set) {
            sunk += report_row(set.size, set.errors, set.genes, [&](int g) { return t.names[static_cast<size_t>(g)].c_str(); });
        };
        selection_result r = select_genes(c.view, t.labels, options);
        EXPECT_EQ(t.report(r), want) << c.what;
        EXPECT_EQ(sunk, want) << c.what << ": the rows handed to the sink";
        EXPECT_EQ(passes, static_cast<int>(r.sizes.size()) - 1) << c.what;
        EXPECT_EQ(r.sizes, size_schedule(t.genes)) << c.what;
        ASSERT_EQ(r.sets.size(), r.sizes.size());
        for (size_t k = 0; k < r.sets.size(); k++) {
            EXPECT_EQ(r.sets[k].size(), static_cast<size_t>(r.sizes[k]));
            EXPECT_EQ(r.errors[k] >= 0, r.sizes[k] <= LARGEST_REPORTED_SET) << "level " << k;
        }
    }
}

// A host's interrupt between passes or sets abandons the run with the
// host's own exception; nothing is held afterwards (the checked build's
// leak check sees it) and the next call runs normally.
TEST(GeneSelectionApi, AnInterruptAbandonsTheRunCleanly)
{
    struct interrupted {};
    host_table t = load_example("examples/golub/golub.txt");
    for (int after : {1, 10, 30}) {
        int checks = 0;
        selection_options options;
        options.check_interrupt = [&] {
            if (++checks == after) throw interrupted();
        };
        EXPECT_THROW(select_genes(t.view(), t.labels, options), interrupted) << "after " << after << " checks";
    }
    selection_options options;
    options.judge_sets = false;
    selection_result r = select_genes(t.view(), t.labels, options);
    EXPECT_EQ(r.sets.back().size(), 1u);
    for (int e : r.errors) EXPECT_EQ(e, -1) << "nothing is judged when judging is off";
}

TEST(GeneSelectionApi, InputTheMethodCannotTakeIsRefusedWithOneLine)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct input_case {
        const char *what;
        int genes, samples;
        std::vector<double> values;
        std::vector<int> labels;
        const char *message;
    };
    const input_case cases[] = {
        {"no genes", 0, 4, {}, {1, 1, 0, 0}, "the table has no genes"},
        {"too few labels", 1, 4, {1, 2, 3, 4}, {1, 1, 0}, "3 labels for 4 samples"},
        {"a label of 2", 1, 4, {1, 2, 3, 4}, {1, 2, 0, 0}, "sample 2 has the label 2; labels must be 0 or 1"},
        {"one sample in class 1", 1, 4, {1, 2, 3, 4}, {1, 0, 0, 0},
         "class 1 has 1 sample; leave-one-out needs at least 2 samples in each class"},
        {"no sample in class 0", 1, 4, {1, 2, 3, 4}, {1, 1, 1, 1},
         "class 0 has 0 samples; leave-one-out needs at least 2 samples in each class"},
        {"a NaN", 2, 4, {1, 2, 3, 4, 5, nan, 7, 8}, {1, 1, 0, 0},
         "gene 2, sample 2: the value is not a finite number; impute such values or drop the gene"},
        // Just above 2^480 in magnitude: its square would overflow the sums of the passes.
        {"a value beyond the bound", 2, 4, {1, 2, 3, 4, 5, 6, -0x1.0000000000001p480, 8}, {1, 1, 0, 0},
         "gene 2, sample 3: the value is larger in magnitude than 2^480 (about 3.1e144); sums of its square would overflow"},
    };
    for (const input_case &c : cases) {
        table_view v;
        v.values = c.values.data();
        v.genes = c.genes;
        v.samples = c.samples;
        try {
            select_genes(v, c.labels, selection_options());
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const selection_input_error &e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
        // The check alone, as a host makes it before selecting on parts of
        // the table, says the same.
        try {
            check_selection_input(v, c.labels, selection_options());
            ADD_FAILURE() << c.what << ": accepted by the check alone";
        } catch (const selection_input_error &e) {
            EXPECT_STREQ(e.what(), c.message) << c.what << ": the check alone";
        }
    }
    // The passes alone need one sample of each class, the judging two.
    const std::vector<double> values = {1, 2, 3, 4};
    table_view v;
    v.values = values.data();
    v.genes = 1;
    v.samples = 4;
    selection_options passes_only;
    passes_only.judge_sets = false;
    const std::vector<int> one_of_class_1 = {1, 0, 0, 0};
    EXPECT_NO_THROW(check_selection_input(v, one_of_class_1, passes_only));
    EXPECT_THROW(check_selection_input(v, one_of_class_1, selection_options()), selection_input_error);
}
