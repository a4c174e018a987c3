// The demo run under valgrind's memcheck: no invalid access, no use of an
// uninitialised value, and no leak (the gene names may stay reachable
// until the process ends). Valgrind runs the threads one at
// a time, so the full demo runs on one thread (about 10 s in a Release
// build); a cut-down table of 600 genes, enough rows for the tall
// decomposition to split them between two owners, runs on two threads so
// that the threaded code is checked too, and must report what a plain
// one-thread run reports.
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/run_program.h"

namespace {

// The caption, the counts line with `genes` genes, the label row and the
// first `genes` gene records of the demo's data file (one record a line).
std::string first_genes_of_demo(int genes)
{
    std::istringstream in(read_file(source_path("examples/golub/golub.txt")));
    std::string caption, counts, labels, line, out;
    std::getline(in, caption);
    std::getline(in, counts);
    std::getline(in, labels);
    std::istringstream count_words(counts);
    int all_genes = 0, samples = 0;
    count_words >> all_genes >> samples;
    out = caption + "\n" + std::to_string(genes) + " " + std::to_string(samples) + "\n" + labels + "\n";
    for (int g = 0; g < genes && std::getline(in, line); g++) out += line + "\n";
    return out;
}

struct valgrind_case {
    const char *name;
    std::string data;
    const char *threads;
    std::string expected_report, expected_stdout; // empty: those of a plain one-thread run
};

} // namespace

TEST(Valgrind, TheDemoRunIsClean)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "valgrind cannot run a sanitizer build";
#endif
    std::string valgrind;
    for (const char *candidate : {"/usr/bin/valgrind", "/usr/local/bin/valgrind"})
        if (access(candidate, X_OK) == 0) valgrind = candidate;
    if (valgrind.empty()) GTEST_SKIP() << "valgrind is not installed";

    const std::string expected = source_path("tests/data/expected/golub");
    const std::string parameters = read_file(expected + "/parameter.txt");
    const valgrind_case cases[] = {
        {"demo, one thread", read_file(source_path("examples/golub/golub.txt")), "1", read_file(expected + "/report.txt"),
         read_file(expected + "/stdout.txt")},
        {"600 genes of the demo, two threads", first_genes_of_demo(600), "2", "", ""},
    };
    for (const valgrind_case &c : cases) {
        std::string want_report = c.expected_report, want_stdout = c.expected_stdout;
        if (want_report.empty()) {
            scratch_dir plain;
            plain.write("data.txt", c.data);
            plain.write("parameter.txt", parameters);
            program_result run = run_genesel_in(plain.path, {{"GENESEL_THREADS", "1"}});
            ASSERT_EQ(run.status, 0) << c.name << ": the plain run failed: " << run.err;
            want_report = plain.read("report.txt");
            want_stdout = run.out;
        }
        scratch_dir dir;
        dir.write("data.txt", c.data);
        dir.write("parameter.txt", parameters);
        program_result run = run_program(valgrind,
                                         {"--error-exitcode=99", "--leak-check=full",
                                          "--errors-for-leak-kinds=definite,indirect,possible",
                                          "--show-leak-kinds=definite,indirect,possible", GENESEL_BINARY},
                                         dir.path, {{"GENESEL_THREADS", c.threads}});
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find("ERROR SUMMARY: 0 errors from 0 contexts"), std::string::npos) << c.name << ": " << run.err;
        // Either nothing is left at exit, or what is left is still reachable.
        bool no_leak = run.err.find("All heap blocks were freed") != std::string::npos ||
                       run.err.find("definitely lost: 0 bytes in 0 blocks") != std::string::npos;
        EXPECT_TRUE(no_leak) << c.name << ": " << run.err;
        EXPECT_TRUE(dir.read("report.txt") == want_report) << c.name << ": the report differs under valgrind";
        EXPECT_TRUE(run.out == want_stdout) << c.name << ": standard output differs under valgrind";
    }
}
