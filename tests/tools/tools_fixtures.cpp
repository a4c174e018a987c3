/*
 * Runs the tools binary and checks what it leaves behind. One small fixed table is spelled out in
 * several input formats; a test writes such a text into a scratch folder, runs the import there
 * and compares the data file with values known in advance. The writers that hold measurements pass
 * them through full_digits and the reader takes them back with strtod, so the comparisons can be
 * exact. No state is kept between calls: even the number sequence starts afresh each time.
 */
#include "tests/tools/tools_fixtures.h"

#include "formats/load_data.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>

program_result run_tools(const std::vector<std::string> &args, const std::string &dir)
{
    return run_program(GENESEL_TOOLS_BINARY, args, dir);
}

program_result run_shell(const std::string &command, const std::string &dir)
{
    // The shell reports the status of the last command in the line, so a line that ends by
    // exec'ing the tool yields the tool's own status.
    return run_program("/bin/sh", {"-c", command}, dir);
}

// Single quotes keep the shell from splitting or expanding the path, which must itself hold no
// single quote.
std::string tools_command() { return std::string("'") + GENESEL_TOOLS_BINARY + "'"; }

sample_table small_table()
{
    sample_table t;
    t.first_class = "normal";
    t.second_class = "tumour";
    const char *order = "nntnnttnnt"; // 4 tumour, 6 normal, interleaved
    for (int j = 0; j < 10; j++) {
        t.samples.push_back("patient_" + std::to_string(j + 1));
        t.classes.push_back(order[j] == 't' ? "tumour" : "normal");
    }
    // A fixed linear congruential sequence: the values are the same on every
    // machine, and most need 17 significant digits to be told apart.
    unsigned long long state = 88172645463325252ULL;
    auto next = [&] {
        // Unsigned arithmetic wraps modulo 2^64, and the sequence relies on that; a signed type
        // would overflow.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0; // [0, 1) with 53 bits
    };
    for (int i = 0; i < 12; i++) {
        t.genes.push_back("gene_" + std::string(1, static_cast<char>('A' + i)) + "/probe" + std::to_string(100 + i));
        std::vector<double> row;
        for (int j = 0; j < 10; j++) {
            // Genes 0, 4 and 8 carry the class effect: their tumour values fall in [-0.5, 3.5),
            // the other generated values in [-2, 2).
            double effect = (i % 4 == 0 && t.classes[j] == "tumour") ? 1.5 : 0.0;
            row.push_back(4.0 * next() - 2.0 + effect);
        }
        t.values.push_back(row);
    }
    // Values whose shortest exact spelling is long or unusual.
    t.values[1][0] = 0.1 + 0.2;
    // These cells are overwritten after the loop, so the sequence behind all other cells is
    // unchanged, and they lie in rows without a class effect.
    t.values[2][3] = 1.0 / 3.0;
    t.values[3][5] = -1e-300;
    t.values[5][9] = 12345.678901234567;
    return t;
}

std::string as_gct12(const sample_table &t)
{
    std::string out = "#1.2\n" + std::to_string(t.genes.size()) + "\t" + std::to_string(t.samples.size()) + "\nName\tDescription";
    for (const std::string &s : t.samples) out += "\t" + s;
    out += "\n";
    for (size_t i = 0; i < t.genes.size(); i++) {
        // The description holds blanks and a comma, so a reader has to split this line at tabs
        // alone.
        out += t.genes[i] + "\tsome description, with blanks";
        for (double v : t.values[i]) out += "\t" + full_digits(v);
        out += "\n";
    }
    return out;
}

std::string as_gct13(const sample_table &t)
{
    // The two trailing counts must match what follows: the symbol and chromosome columns, and the
    // class and batch rows.
    std::string out = "#1.3\n" + std::to_string(t.genes.size()) + "\t" + std::to_string(t.samples.size()) + "\t2\t2\nid\tsymbol\tchromosome";
    for (const std::string &s : t.samples) out += "\t" + s;
    out += "\nclass\tna\tna";
    for (const std::string &c : t.classes) out += "\t" + c;
    out += "\nbatch\tna\tna";
    // Batch alternates between two values just as class does, so having two values is not enough
    // to tell which row holds the labels.
    for (size_t j = 0; j < t.samples.size(); j++) out += "\tbatch" + std::to_string(j % 2);
    out += "\n";
    for (size_t i = 0; i < t.genes.size(); i++) {
        out += t.genes[i] + "\tSYM" + std::to_string(i) + "\tchr" + std::to_string(i % 3 + 1);
        for (double v : t.values[i]) out += "\t" + full_digits(v);
        out += "\n";
    }
    return out;
}

std::string as_cls(const sample_table &t, bool numbers)
{
    std::string out = std::to_string(t.samples.size()) + " 2 1\n# " + t.first_class + " " + t.second_class + "\n";
    for (size_t j = 0; j < t.classes.size(); j++) {
        out += j ? " " : "";
        // Numbers follow the order of the names on the # line: 0 is the first class, 1 anything
        // else. The small table gives 0 0 1 0 0 1 1 0 0 1.
        out += numbers ? (t.classes[j] == t.first_class ? "0" : "1") : t.classes[j];
    }
    return out + "\n";
}

std::string as_matrix(const sample_table &t, char delimiter, bool quote, bool r_style, const std::string &label_row)
{
    auto cell = [&](const std::string &s) { return quote ? "\"" + s + "\"" : s; };
    std::string d(1, delimiter);
    // In R style the header is one cell shorter than the rows below it: 10 cells against 11 for
    // the small table.
    std::string out = r_style ? "" : cell("gene") + d;
    for (size_t j = 0; j < t.samples.size(); j++) out += (j ? d : "") + cell(t.samples[j]);
    out += "\n";
    if (!label_row.empty()) {
        out += cell(label_row);
        for (const std::string &c : t.classes) out += d + cell(c);
        out += "\n";
    }
    for (size_t i = 0; i < t.genes.size(); i++) {
        out += cell(t.genes[i]);
        for (double v : t.values[i]) out += d + full_digits(v);
        out += "\n";
    }
    return out;
}

std::string as_label_lines(const sample_table &t)
{
    std::string out;
    for (const std::string &c : t.classes) out += c + "\n";
    return out;
}

std::string as_label_row(const sample_table &t, char delimiter)
{
    std::string out;
    for (size_t j = 0; j < t.classes.size(); j++) out += (j ? std::string(1, delimiter) : "") + t.classes[j];
    return out + "\n";
}

// Every early return leaves ok false with whatever was read so far, so callers must test ok before
// using the rest.
data_file_contents read_data_file(const std::string &text)
{
    data_file_contents d;
    std::istringstream in(text);
    std::getline(in, d.caption);
    size_t genes = 0, samples = 0;
    std::string word;
    if (!(in >> genes >> samples >> word) || word != "labels") return d;
    d.labels.resize(samples);
    for (int &l : d.labels)
        if (!(in >> l)) return d;
    for (size_t i = 0; i < genes; i++) {
        std::string name;
        if (!(in >> name)) return d;
        d.genes.push_back(name);
        std::vector<double> row(samples);
        for (double &v : row) {
            // strtod on the token: stream extraction of doubles is not
            // guaranteed to round correctly everywhere.
            if (!(in >> word)) return d;
            char *end = nullptr;
            v = std::strtod(word.c_str(), &end);
            // strtod stops at the first character it cannot use, so a token such as 1.5x is
            // rejected here.
            if (*end) return d;
        }
        d.values.push_back(row);
    }
    // Only whitespace may follow the last row; a further word means the counts and the contents
    // disagree.
    d.ok = !(in >> word);
    return d;
}

void expect_one_line_error(const program_result &run, const std::string &name, const std::vector<std::string> &phrases)
{
    EXPECT_EQ(run.status, 1) << name << ": stderr: " << run.err;
    EXPECT_EQ(run.out, "") << name;
    // This must stop the function: for an empty string both find and size() - 1 below give npos,
    // and the one-line check would pass.
    ASSERT_FALSE(run.err.empty()) << name;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << name << ": not one line: " << run.err;
    EXPECT_EQ(run.err.rfind("genesel-tools: ", 0), 0u) << name << ": " << run.err;
    for (const std::string &phrase : phrases)
        EXPECT_NE(run.err.find(phrase), std::string::npos) << name << ": the message lacks \"" << phrase << "\": " << run.err;
}

program_result expect_import(const scratch_dir &dir, const import_expectation &c)
{
    write_files(dir, c.files);
    std::vector<std::string> args = {"import"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-o", "data.txt"});
    program_result run = run_tools(args, dir.path);
    EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
    // An ASSERT cannot be used in a function that returns a value, so a failed expectation is
    // followed by a plain return.
    if (run.status != 0) return run;
    data_file_contents d = read_data_file(dir.read("data.txt"));
    EXPECT_TRUE(d.ok) << c.name << ": " << dir.read("data.txt");
    if (!d.ok) return run;
    EXPECT_EQ(d.labels, c.labels) << c.name;
    if (!c.genes.empty()) {
        EXPECT_EQ(d.genes, c.genes) << c.name;
    }
    if (!c.first_gene.empty()) {
        // Compared without a tolerance: each value must survive the import to the last bit.
        EXPECT_EQ(d.values[0], c.first_gene) << c.name;
    }
    return run;
}

bool load_text(const std::string &text, expression_data &data)
{
    scratch_dir dir;
    dir.write("data.txt", text);
    std::FILE *in = std::fopen(dir.file("data.txt").c_str(), "r");
    if (!in) return false;
    std::string error;
    // The message in error is dropped, and the file is closed whether or not loading succeeded.
    bool ok = load_data("genesel", in, "data.txt", data, error);
    std::fclose(in);
    return ok;
}
