/*
 * Builds repeatable two-class tables in memory, writes them as genesel's text or as one contiguous
 * block, and runs the real program on such text. Values are held as [gene][sample], with the
 * sample names and classes parallel to the columns, so the code that picks or flattens columns
 * keeps all three in step. Classes stay names until a caller says which one is positive; only then
 * do they become 1 and 0.
 */
#include "tests/support/sample_table.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "tests/support/run_program.h"

std::string full_digits(double v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

sample_table random_table(int genes, int samples, int ones, int informative, double effect, unsigned seed)
{
    // One generator serves the shuffle first and the noise after it, so adding or reordering draws
    // changes every table of a given seed. `ones` must lie in 0..samples, or the fill runs past
    // the labels.
    std::mt19937_64 rng(seed);
    std::vector<int> labels(static_cast<size_t>(samples), 0);
    std::fill(labels.begin(), labels.begin() + ones, 1);
    std::shuffle(labels.begin(), labels.end(), rng);
    std::normal_distribution<double> noise(0.0, 1.0);
    sample_table t;
    t.first_class = "zero";
    t.second_class = "one";
    for (int s = 0; s < samples; s++) {
        t.samples.push_back("s" + std::to_string(s + 1));
        t.classes.push_back(labels[static_cast<size_t>(s)] ? "one" : "zero");
    }
    for (int g = 0; g < genes; g++) {
        t.genes.push_back("g" + std::to_string(g + 1));
        std::vector<double> row;
        for (int s = 0; s < samples; s++)
            row.push_back(noise(rng) + (g < informative && labels[static_cast<size_t>(s)] ? effect : 0.0));
        t.values.push_back(row);
    }
    return t;
}

sample_table columns_of(const sample_table &table, const std::vector<int> &samples)
{
    sample_table part = table;
    // The copy keeps the gene names, class names and one row per gene; emptying the rows rather
    // than `values` leaves part.values[g] valid for the appends. Samples {2, 0} give the third
    // column, then the first.
    part.samples.clear();
    part.classes.clear();
    for (auto &row : part.values) row.clear();
    for (int s : samples) {
        part.samples.push_back(table.samples[static_cast<size_t>(s)]);
        part.classes.push_back(table.classes[static_cast<size_t>(s)]);
        for (size_t g = 0; g < table.genes.size(); g++) part.values[g].push_back(table.values[g][static_cast<size_t>(s)]);
    }
    return part;
}

std::string as_data_file(const sample_table &t, const std::string &positive)
{
    std::string out = "written directly by the test\n" + std::to_string(t.genes.size()) + " " +
                      std::to_string(t.samples.size()) + "\nlabels";
    for (const std::string &c : t.classes) out += c == positive ? " 1" : " 0";
    out += "\n";
    for (size_t i = 0; i < t.genes.size(); i++) {
        out += t.genes[i];
        for (double v : t.values[i]) out += " " + full_digits(v);
        out += "\n";
    }
    return out;
}

void block_of(const sample_table &t, const std::string &positive, table_block &block)
{
    block.values.clear();
    block.labels.clear();
    for (const auto &row : t.values) block.values.insert(block.values.end(), row.begin(), row.end());
    for (const std::string &c : t.classes) block.labels.push_back(c == positive ? 1 : 0);
    block.view = table_view();
    // Taken after the last insertion, since growth would move the storage. The view borrows
    // block.values: gene g, sample s is at g * samples + s.
    block.view.values = block.values.data();
    block.view.genes = static_cast<int>(t.genes.size());
    block.view.samples = static_cast<int>(t.samples.size());
}

std::string genesel_report(const std::string &data_file_text)
{
    scratch_dir dir;
    dir.write("data.txt", data_file_text);
    dir.write("parameter.txt", "caption\ndata.txt report.txt\n");
    program_result run = run_genesel_in(dir.path);
    if (run.status != 0) return "genesel failed: status " + std::to_string(run.status) + ": " + run.out + run.err;
    return dir.read("report.txt");
}
