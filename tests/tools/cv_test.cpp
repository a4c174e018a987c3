// Cross-validation of the whole selection. The truths come from outside the
// command: the real genesel's report for the resubstitution column and for
// the gene sets chosen inside a fold (genesel run on the fold's training
// samples alone), the chance rate on labels that carry no information, and
// counting in the output itself (rates, the chosen size, the predictions).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

#include "tests/tools/tools_fixtures.h"

namespace {

std::string data_text(const sample_table &t) { return as_data_file(t, "one"); }

struct error_row {
    int size, honest, report;
    double rate;
};
struct gene_row {
    int rank, folds;
    std::string report, gene;
};
struct prediction_row {
    int sample, fold, label, predicted;
    std::string result;
};

// The command's output, read by its section lines.
struct cv_text {
    bool ok = false;
    int chosen = 0; // the size at the honest curve's minimum
    // Where the whole procedure's line and the curve's minimum stand (line
    // numbers from 1; 0 when missing).
    int whole_line = 0, minimum_line = 0;
    std::vector<error_row> errors;
    std::vector<gene_row> genes;
    std::vector<prediction_row> predictions;
};

cv_text parse_cv(const std::string &text)
{
    cv_text out;
    std::istringstream in(text);
    std::string line, section;
    bool columns_next = false;
    const std::string minimum = "minimum of the honest curve: ";
    for (int number = 1; std::getline(in, line); number++) {
        if (line.rfind(minimum, 0) == 0) {
            out.chosen = std::stoi(line.substr(minimum.size()));
            out.minimum_line = number;
        }
        if (line.rfind("whole procedure: ", 0) == 0) out.whole_line = number;
        if (line.empty()) {
            section.clear();
            continue;
        }
        if (line.rfind("# ", 0) == 0) {
            std::istringstream words(line.substr(2));
            words >> section;
            columns_next = true;
            continue;
        }
        if (columns_next) {
            columns_next = false;
            continue;
        }
        std::istringstream r(line);
        if (section == "errors") {
            error_row e{};
            if (!(r >> e.size >> e.honest >> e.rate >> e.report)) return out;
            out.errors.push_back(e);
        } else if (section == "genes") {
            gene_row g{};
            std::string share;
            if (!(r >> g.rank >> g.folds >> share >> g.report >> g.gene)) return out;
            out.genes.push_back(g);
        } else if (section == "predictions") {
            prediction_row p{};
            if (!(r >> p.sample >> p.fold >> p.label >> p.predicted >> p.result)) return out;
            out.predictions.push_back(p);
        }
    }
    out.ok = !out.errors.empty() && !out.predictions.empty() && out.chosen > 0;
    return out;
}

// A folder with the data file and a parameter file naming it.
struct cv_folder {
    scratch_dir dir;
    explicit cv_folder(const std::string &data)
    {
        dir.write("data.txt", data);
        dir.write("parameter.txt", "caption\ndata.txt report.txt\n");
    }
};

program_result run_cv(const cv_folder &f, const std::vector<std::string> &extra,
                      const std::map<std::string, std::string> &env = {})
{
    std::vector<std::string> args = {"cv"};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_program(GENESEL_TOOLS_BINARY, args, f.dir.path, env);
}

// How often the honest count is at least the report's, and the totals.
struct comparison {
    size_t at_least = 0, sizes = 0;
    int honest_total = 0, report_total = 0, honest_best = 1 << 30, report_best = 1 << 30;
};

comparison compare(const cv_text &t)
{
    comparison c;
    for (const error_row &e : t.errors) {
        c.sizes++;
        c.at_least += e.honest >= e.report;
        c.honest_total += e.honest;
        c.report_total += e.report;
        c.honest_best = std::min(c.honest_best, e.honest);
        c.report_best = std::min(c.report_best, e.report);
    }
    return c;
}

// Labels drawn at random carry nothing: an honest estimate is near chance,
// while the genes picked with every sample fit even the held-out ones.
// 2,000 genes x 40 samples take too long on one core in the checked build,
// which gets a smaller table; the bias shows just as well.
TEST(CvNoise, HonestNearChanceWhileTheReportLooksGood)
{
#ifdef GENESEL_BOUNDS_CHECK
    const int G = 300, S = 24;
#else
    const int G = 2000, S = 40;
#endif
    cv_folder f(data_text(random_table(G, S, S / 2, 0, 0.0, 71)));
    program_result run = run_cv(f, {"--quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    cv_text t = parse_cv(run.out);
    ASSERT_TRUE(t.ok) << run.out;
    double honest = 0;
    int report_small = S;
    for (const error_row &e : t.errors) {
        honest += e.rate;
        if (e.size <= 10) report_small = std::min(report_small, e.report);
    }
    honest /= static_cast<double>(t.errors.size());
    EXPECT_GE(honest, 0.25) << run.out;
    EXPECT_LE(honest, 0.75) << run.out;
    // The small sets of the report: at most a sixth wrong, far below chance.
    EXPECT_LE(report_small, S / 6) << run.out;
    EXPECT_GE(honest * S, 2.0 * report_small + 4.0) << run.out;
}

const random_table_case informative_cases[] = {
    {"leave-one-out", 60, 20, 8, 4, 1.2, 5, {}},
    {"four folds", 60, 20, 8, 4, 1.2, 5, {"--folds", "4"}},
    {"weak signal, three folds", 80, 18, 9, 6, 0.8, 9, {"--folds", "3"}},
};

// The report column is genesel's own report, sizes and counts; the honest
// errors, which see less data, are the larger ones for most sizes.
TEST(CvReport, ResubstitutionIsGeneselsReportAndHonestIsNotBelowIt)
{
    for (const random_table_case &c : informative_cases) {
        std::string data = data_text(c.table());
        cv_folder f(data);
        std::vector<std::string> args = c.cv_args;
        args.push_back("--quiet");
        program_result run = run_cv(f, args);
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        cv_text t = parse_cv(run.out);
        ASSERT_TRUE(t.ok) << c.name << ": " << run.out;
        std::vector<report_row> report = report_rows(genesel_report(data));
        ASSERT_EQ(report.size(), t.errors.size()) << c.name;
        for (size_t i = 0; i < report.size(); i++) {
            EXPECT_EQ(t.errors[i].size, report[i].size) << c.name << ": row " << i;
            EXPECT_EQ(t.errors[i].report, report[i].errors) << c.name << ": size " << report[i].size;
        }
        comparison k = compare(t);
        EXPECT_GE(4 * k.at_least, 3 * k.sizes) << c.name << ": " << run.out;
        EXPECT_GE(k.honest_total, k.report_total) << c.name;
        EXPECT_GE(k.honest_best, k.report_best) << c.name;
    }
}

// What the output says agrees with itself: the whole procedure's error
// comes before the curve's minimum, which is the smallest size with the
// fewest honest errors; rates are counts over samples, the
// predictions of that size add up to its count, and the genes are ordered
// by how many folds chose them, never more than there are folds.
TEST(CvOutput, SectionsAgree)
{
    for (const random_table_case &c : informative_cases) {
        cv_folder f(data_text(c.table()));
        std::vector<std::string> args = c.cv_args;
        args.push_back("--quiet");
        program_result run = run_cv(f, args);
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        cv_text t = parse_cv(run.out);
        ASSERT_TRUE(t.ok) << c.name << ": " << run.out;
        int folds = c.cv_args.empty() ? c.samples : std::stoi(c.cv_args[1]);
        EXPECT_GT(t.whole_line, 0) << c.name << ": " << run.out;
        EXPECT_GT(t.minimum_line, t.whole_line) << c.name << ": " << run.out;

        const error_row *best = &t.errors[0];
        for (const error_row &e : t.errors) {
            EXPECT_NEAR(e.rate, static_cast<double>(e.honest) / c.samples, 5e-5) << c.name << ": size " << e.size;
            if (e.honest < best->honest) best = &e;
        }
        EXPECT_EQ(t.chosen, best->size) << c.name;

        ASSERT_EQ(t.predictions.size(), static_cast<size_t>(c.samples)) << c.name;
        int wrong = 0;
        std::vector<int> per_fold(static_cast<size_t>(folds) + 1, 0);
        for (size_t s = 0; s < t.predictions.size(); s++) {
            const prediction_row &p = t.predictions[s];
            EXPECT_EQ(p.sample, static_cast<int>(s) + 1) << c.name;
            EXPECT_EQ(p.result, p.label == p.predicted ? "right" : "wrong") << c.name << ": sample " << p.sample;
            wrong += p.label != p.predicted;
            ASSERT_GE(p.fold, 1) << c.name;
            ASSERT_LE(p.fold, folds) << c.name;
            per_fold[static_cast<size_t>(p.fold)]++;
        }
        EXPECT_EQ(wrong, best->honest) << c.name;
        for (int k = 1; k <= folds; k++) EXPECT_GE(per_fold[static_cast<size_t>(k)], 1) << c.name << ": fold " << k;

        EXPECT_LE(t.genes.size(), 50u) << c.name;
        std::vector<std::string> report_genes;
        for (const report_row &r : report_rows(genesel_report(f.dir.read("data.txt"))))
            if (r.size == t.chosen) report_genes = r.genes;
        for (size_t r = 0; r < t.genes.size(); r++) {
            const gene_row &g = t.genes[r];
            EXPECT_EQ(g.rank, static_cast<int>(r) + 1) << c.name;
            EXPECT_GE(g.folds, 1) << c.name;
            EXPECT_LE(g.folds, folds) << c.name;
            if (r > 0) {
                EXPECT_LE(g.folds, t.genes[r - 1].folds) << c.name << ": rank " << g.rank;
            }
            bool in_report = std::find(report_genes.begin(), report_genes.end(), g.gene) != report_genes.end();
            EXPECT_EQ(g.report, in_report ? "yes" : "no") << c.name << ": " << g.gene;
        }
    }
}

struct thread_case {
    const char *name;
    std::vector<std::string> args;
};

const thread_case thread_cases[] = {
    {"leave-one-out", {}},
    {"fewer folds than threads", {"--folds", "3"}},
    {"five folds", {"--folds", "5"}},
};

// The folds run side by side; which thread runs which fold changes nothing,
// and neither does the literal path of the selection.
TEST(CvThreads, OneAndFourThreadsGiveTheSameOutput)
{
    cv_folder f(data_text(random_table(70, 16, 7, 4, 1.0, 13)));
    for (const thread_case &c : thread_cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--quiet");
        program_result one = run_cv(f, args, {{"GENESEL_THREADS", "1"}});
        program_result four = run_cv(f, args, {{"GENESEL_THREADS", "4"}});
        std::vector<std::string> option = args;
        option.insert(option.end(), {"--threads", "3"});
        program_result three = run_cv(f, option, {{"GENESEL_THREADS", "1"}});
        program_result literal = run_cv(f, args, {{"GENESEL_LITERAL", "1"}});
        ASSERT_EQ(literal.status, 0) << c.name << ": " << literal.err;
        EXPECT_EQ(one.out, literal.out) << c.name << ": " << first_difference(one.out, literal.out);
        ASSERT_EQ(one.status, 0) << c.name << ": " << one.err;
        ASSERT_EQ(four.status, 0) << c.name << ": " << four.err;
        ASSERT_EQ(three.status, 0) << c.name << ": " << three.err;
        EXPECT_TRUE(parse_cv(one.out).ok) << c.name;
        EXPECT_EQ(one.out, four.out) << c.name << ": " << first_difference(one.out, four.out);
        EXPECT_EQ(one.out, three.out) << c.name << ": " << first_difference(one.out, three.out);
    }
}

// Progress goes to standard error, one line per fold when it is not a
// terminal; --quiet silences it; -o writes what standard output would get.
TEST(CvOutput, ProgressQuietAndOutputFile)
{
    cv_folder f(data_text(random_table(30, 12, 5, 3, 1.5, 3)));
    program_result loud = run_cv(f, {"--folds", "3"});
    ASSERT_EQ(loud.status, 0) << loud.err;
    std::istringstream lines(loud.err);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_NE(line.find("cv: 3 folds on "), std::string::npos) << line;
    int count = 0;
    while (std::getline(lines, line)) {
        count++;
        EXPECT_NE(line.find("fold " + std::to_string(count) + " of 3"), std::string::npos) << line;
        EXPECT_NE(line.find(count < 3 ? " s left" : " s in all"), std::string::npos) << line;
    }
    EXPECT_EQ(count, 3) << loud.err;

    program_result quiet = run_cv(f, {"--folds", "3", "--quiet", "-o", "cv.txt"});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(f.dir.read("cv.txt"), loud.out);
    EXPECT_EQ(f.dir.entries(), (std::vector<std::string>{"cv.txt", "data.txt", "parameter.txt"}));

    // As many folds as samples is leave-one-out.
    program_result loo = run_cv(f, {"--quiet"});
    program_result all = run_cv(f, {"--quiet", "--folds", "12"});
    ASSERT_EQ(loo.status, 0) << loo.err;
    EXPECT_NE(loo.out.find("folds: leave-one-out, 12 folds\n"), std::string::npos) << loo.out;
    EXPECT_EQ(all.out, loo.out);

    // The file standard output appends to, by another name, is written
    // through the descriptor: the log keeps its first line.
    f.dir.write("log", "first line\n");
    program_result logged = run_shell("exec " + tools_command() + " cv --folds 3 --quiet -o /dev/stdout >> log", f.dir.path);
    ASSERT_EQ(logged.status, 0) << logged.err;
    EXPECT_EQ(f.dir.read("log"), "first line\n" + loud.out);
    unlink(f.dir.file("log").c_str());

    // A parameter file elsewhere: its data file name is found from its folder.
    scratch_dir other;
    program_result away = run_program(GENESEL_TOOLS_BINARY, {"cv", "--folds", "3", "--quiet", f.dir.file("parameter.txt")}, other.path);
    ASSERT_EQ(away.status, 0) << away.err;
    EXPECT_EQ(away.out.substr(away.out.find('\n')), loud.out.substr(loud.out.find('\n')));
}

struct error_case {
    const char *name;
    std::vector<std::string> args;
    std::vector<std::string> phrases;
    const char *parameters = "caption\ndata.txt report.txt\n";
    const char *pipe = nullptr; // a named pipe made in the folder first
    std::map<std::string, std::string> env = {};
    const char *redirect = nullptr; // run through the shell with this after the words
    bool sample_file = false;       // data.txt.samples beside the data, as import writes it
};

const error_case error_cases[] = {
    {"one fold", {"--folds", "1"}, {"cv: --folds \"1\"", "at least 2"}},
    {"no folds", {"--folds", "0"}, {"--folds \"0\"", "at least 2"}},
    {"folds not a number", {"--folds", "five"}, {"--folds \"five\"", "whole number"}},
    {"a negative count", {"--folds=-3"}, {"--folds \"-3\""}},
    {"more folds than samples", {"--folds", "13"}, {"data.txt: --folds 13", "at most the 12 samples"}},
    {"more folds than a class has samples", {"--folds", "5"}, {"data.txt: --folds 5", "class 1 has only 4 samples", "at most 4 folds"}},
    {"more folds than both classes have: the smaller is named", {"--folds", "9"}, {"--folds 9", "class 1 has only 4 samples", "at most 4 folds"}},
    {"the data file is missing", {}, {"missing.txt: cannot open it"}, "caption\nmissing.txt report.txt\n"},
    {"the parameter file is missing", {"nothing.txt"}, {"nothing.txt: cannot open it"}},
    {"the parameter file is an endless device", {"/dev/zero"}, {"/dev/zero: is a device, not a file"}},
    {"the data file is a folder", {}, {"genesel-tools: .: is a folder, not a file"}, "caption\n. report.txt\n"},
    {"the parameter file names no data file", {}, {"parameter.txt", "expected the data file name"}, "caption only\n"},
    {"two parameter files", {"parameter.txt", "other.txt"}, {"too many arguments", "\"other.txt\""}},
    {"zero threads", {"--threads", "0"}, {"--threads \"0\"", "from 1 to 1024"}},
    {"GENESEL_THREADS not a number", {}, {"genesel-tools: GENESEL_THREADS: \"abc\" is not a whole number from 1 to 1024"},
     "caption\ndata.txt report.txt\n", nullptr, {{"GENESEL_THREADS", "abc"}}},
    {"GENESEL_THREADS of 0", {}, {"GENESEL_THREADS: \"0\""}, "caption\ndata.txt report.txt\n", nullptr, {{"GENESEL_THREADS", "0"}}},
    {"an unknown option", {"--fold", "3"}, {"unknown option \"--fold\""}},
    {"repeats without folds", {"--repeats", "3"}, {"--repeats needs --folds K"}},
    {"a seed without folds", {"--seed", "3"}, {"--seed needs --folds K"}},
    {"no repeats", {"--folds", "3", "--repeats", "0"}, {"--repeats \"0\"", "from 1 to 10000"}},
    {"a seed of 0", {"--folds", "3", "--seed", "0"}, {"--seed \"0\"", "from 1 to 30268"}},
    {"a seed too large for the generator", {"--folds", "3", "--seed", "30269"}, {"--seed \"30269\""}},
    {"no permutations", {"--permutations", "0"}, {"--permutations \"0\"", "from 1 to 100000"}},
    {"permutations not a number", {"--permutations", "many"}, {"--permutations \"many\""}},
    {"a format cv has not", {"--format", "csv"}, {"--format must be text, tsv or json, not \"csv\""}},
    {"a table of the text", {"--table", "sizes"}, {"--table picks the table of --format tsv"}},
    {"a table cv has not", {"--format", "tsv", "--table", "errors"},
     {"--table \"errors\": the tables are sizes, genes, final_set, samples, repeats, permutations, quantiles and summary"}},
    {"the output would replace the data", {"-o", "data.txt"}, {"the output data.txt is the input file data.txt"}},
    {"the output is a folder", {"-o", "."}, {"folder"}},
    {"the output is a pipe", {"-o", "pipe"}, {"pipe: is a pipe, not a file"}, "caption\ndata.txt report.txt\n", "pipe"},
    {"the output would replace the sample file", {"-o", "data.txt.samples"},
     {"the output data.txt.samples is the input file data.txt.samples"}, "caption\ndata.txt report.txt\n", nullptr, {}, nullptr, true},
    {"standard output closed", {"--quiet"}, {"genesel-tools: standard output is closed"}, "caption\ndata.txt report.txt\n", nullptr, {},
     ">&-"},
    {"more folds than any data set has samples", {"--folds", "9999999999"},
     {"cv: --folds \"9999999999\": more folds than any data set has samples"}},
    {"GENESEL_LITERAL neither 0 nor 1", {}, {"genesel-tools: GENESEL_LITERAL: \"yes\" is not 1 (the literal path) or 0"},
     "caption\ndata.txt report.txt\n", nullptr, {{"GENESEL_LITERAL", "yes"}}},
    {"GENESEL_LITERAL refused beside --threads too", {"--threads", "2"}, {"GENESEL_LITERAL: \" 1\""}, "caption\ndata.txt report.txt\n",
     nullptr, {{"GENESEL_LITERAL", " 1"}}},
};

// A refused run says why in one line, exits with 1, writes nothing to
// standard output and leaves the folder as it was.
TEST(CvErrors, OneLineAndNothingWritten)
{
    const sample_table t = random_table(10, 12, 4, 2, 1.0, 1);
    std::string data = data_text(t);
    std::string samples = "sample\tclass\tlabel\n";
    for (size_t j = 0; j < t.samples.size(); j++)
        samples += t.samples[j] + "\t" + t.classes[j] + "\t" + (t.classes[j] == "one" ? "1" : "0") + "\n";
    for (const error_case &c : error_cases) {
        cv_folder f(data);
        f.dir.write("parameter.txt", c.parameters);
        if (c.pipe) {
            ASSERT_EQ(mkfifo(f.dir.file(c.pipe).c_str(), 0600), 0) << c.name;
        }
        if (c.sample_file) f.dir.write("data.txt.samples", samples);
        std::vector<std::string> before = f.dir.entries();
        program_result run;
        if (c.redirect) {
            std::string command = "exec " + tools_command() + " cv";
            for (const std::string &a : c.args) command += " '" + a + "'";
            run = run_shell(command + " " + c.redirect, f.dir.path);
        } else {
            run = run_cv(f, c.args, c.env);
        }
        expect_one_line_error(run, c.name, c.phrases);
        EXPECT_EQ(f.dir.entries(), before) << c.name << ": files were left behind";
        struct stat st;
        if (c.pipe) {
            EXPECT_TRUE(stat(f.dir.file(c.pipe).c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << c.name;
        }
        EXPECT_EQ(f.dir.read("data.txt"), data) << c.name;
        if (c.sample_file) {
            EXPECT_EQ(f.dir.read("data.txt.samples"), samples) << c.name;
        }
    }
}

// The files import keeps beside the data are checked as they are read: one
// that is a folder, or begins with another header, is named in the error.
TEST(CvErrors, SideFilesThatCannotBeReadAreNamed)
{
    const sample_table t = random_table(10, 12, 4, 2, 1.0, 1);
    struct side_case {
        const char *name, *file, *text; // text null: a folder of that name
        std::vector<std::string> phrases;
    };
    const side_case cases[] = {
        {"a sample file that is a folder", "data.txt.samples", nullptr, {"data.txt.samples"}},
        {"an annotation file that is a folder", "data.txt.genes", nullptr, {"data.txt.genes"}},
        {"a sample file of another kind", "data.txt.samples", "name\tlabel\n", {"data.txt.samples: line 1", "sample<TAB>class<TAB>label"}},
        {"an annotation file of another kind", "data.txt.genes", "probe\tsymbol\n", {"data.txt.genes: line 1", "gene<TAB>annotation"}},
    };
    for (const side_case &c : cases) {
        cv_folder f(data_text(t));
        f.dir.write("parameter.txt", "caption\ndata.txt report.txt\n");
        if (c.text)
            f.dir.write(c.file, c.text);
        else
            ASSERT_EQ(mkdir(f.dir.file(c.file).c_str(), 0700), 0) << c.name;
        expect_one_line_error(run_cv(f, {"--format", "tsv", "--table", "genes"}, {}), c.name, c.phrases);
    }
}

// Each fold judges its own sets by leave-one-out, so every fold must leave
// two training samples of each class: a class of two samples cannot be
// cross-validated by leave-one-out, nor one of three in three folds.
TEST(CvErrors, AFoldMustLeaveTwoTrainingSamplesOfEachClass)
{
    const std::string data = "caption\n4 6\nlabels 1 1 0 0 0 0\ng1 1 2 3 4 5 6\ng2 2 1 4 3 6 5\n"
                             "g3 5 3 2 1 1 2\ng4 1 1 2 9 3 4\n";
    struct training_case {
        const char *name;
        std::vector<std::string> args;
        std::vector<std::string> phrases;
    };
    const training_case cases[] = {
        {"leave-one-out with a class of two", {}, {"data.txt: fold 1 leaves class 1 1 training sample", "needs 3 samples in each class"}},
        {"two folds with a class of two", {"--folds", "2"}, {"data.txt: fold 1 leaves class 1 1 training sample", "2 folds need 4 samples in each class"}},
    };
    for (const training_case &c : cases) {
        cv_folder f(data);
        std::vector<std::string> before = f.dir.entries();
        program_result run = run_cv(f, c.args);
        expect_one_line_error(run, c.name, c.phrases);
        EXPECT_EQ(f.dir.entries(), before) << c.name << ": files were left behind";
    }
}

// The bundled example, 3051 genes x 38 samples, in five folds: the honest
// errors are at or above the report's for most sizes, never better at their
// best, and the report column is genesel's report of the example.
TEST(CvExample, BundledExampleInFiveFolds)
{
    std::string data = read_file(source_path("examples/golub/golub.txt"));
    ASSERT_FALSE(data.empty());
    cv_folder f(data);
    program_result run = run_cv(f, {"--folds", "5", "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    cv_text t = parse_cv(run.out);
    ASSERT_TRUE(t.ok) << run.out;
    std::vector<report_row> report = report_rows(genesel_report(data));
    ASSERT_EQ(report.size(), t.errors.size());
    for (size_t i = 0; i < report.size(); i++) EXPECT_EQ(t.errors[i].report, report[i].errors) << "size " << report[i].size;
    comparison k = compare(t);
    EXPECT_GE(4 * k.at_least, 3 * k.sizes) << run.out;
    EXPECT_GE(k.honest_total, k.report_total) << run.out;
    EXPECT_GE(k.honest_best, k.report_best) << run.out;
    EXPECT_EQ(t.predictions.size(), 38u);
}

} // namespace
