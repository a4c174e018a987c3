// The whole run against reports produced by an independent implementation:
// the report file and standard output must match byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "tests/support/file_compare.h"
#include "tests/support/run_program.h"

namespace {

struct reference_case {
    const char *name;
    const char *data; // relative to the source tree
};

const reference_case reference_cases[] = {
    {"golub", "examples/golub/golub.txt"},
    {"synth_near", "tests/data/synth_near.txt"},
};

void expect_reference(const reference_case &c, const std::map<std::string, std::string> &env)
{
    scratch_dir dir;
    std::string expected = source_path(std::string("tests/data/expected/") + c.name);
    dir.write("data.txt", read_file(source_path(c.data)));
    dir.write("parameter.txt", read_file(expected + "/parameter.txt"));
    program_result run = run_genesel_in(dir.path, env);
    ASSERT_EQ(run.status, 0) << c.name << ": stderr: " << run.err;
    std::string report = dir.read("report.txt");
    std::string want_report = read_file(expected + "/report.txt");
    std::string want_out = read_file(expected + "/stdout.txt");
    EXPECT_TRUE(report == want_report) << c.name << " report.txt differs at " << first_difference(want_report, report);
    EXPECT_TRUE(run.out == want_out) << c.name << " standard output differs at " << first_difference(want_out, run.out);
    EXPECT_EQ(run.err, "") << c.name;
}

} // namespace

TEST(ReferenceReports, MatchByteForByte)
{
    // At the default thread count, as a user runs it.
    for (const reference_case &c : reference_cases) expect_reference(c, {{"GENESEL_THREADS", ""}});
}

// Every thread count, and the literal path, give the same bytes. The checked
// build, much slower, takes a spread of counts instead of all of them.
TEST(ReferenceReports, IdenticalAtEveryThreadCountAndOnTheLiteralPath)
{
    int cores = static_cast<int>(std::thread::hardware_concurrency());
    if (cores < 1) cores = 1;
    std::vector<int> counts;
#ifdef GENESEL_BOUNDS_CHECK
    counts = {1, 2, 3, cores};
#else
    for (int t = 1; t <= cores; t++) counts.push_back(t);
#endif
    for (const reference_case &c : reference_cases) {
        for (int threads : counts) expect_reference(c, {{"GENESEL_THREADS", std::to_string(threads)}});
        expect_reference(c, {{"GENESEL_LITERAL", "1"}});
    }
}
