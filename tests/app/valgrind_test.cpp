// The demo run under valgrind's memcheck: no invalid access, no use of an
// uninitialised value, and no leak other than what stays reachable (the
// gene names, kept until the process ends). About 15 s in a Release build.
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/run_program.h"

TEST(Valgrind, TheDemoRunIsClean)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "valgrind cannot run a sanitizer build";
#endif
    std::string valgrind;
    for (const char *candidate : {"/usr/bin/valgrind", "/usr/local/bin/valgrind"})
        if (access(candidate, X_OK) == 0) valgrind = candidate;
    if (valgrind.empty()) GTEST_SKIP() << "valgrind is not installed";

    scratch_dir dir;
    const std::string expected = source_path("tests/data/expected/golub");
    dir.write("data.txt", read_file(source_path("examples/golub/golub.txt")));
    dir.write("parameter.txt", read_file(expected + "/parameter.txt"));
    program_result run = run_program(valgrind,
                                     {"--error-exitcode=99", "--leak-check=full", "--errors-for-leak-kinds=definite,indirect,possible",
                                      "--show-leak-kinds=definite,indirect,possible", GENESEL_BINARY},
                                     dir.path);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("ERROR SUMMARY: 0 errors from 0 contexts"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("definitely lost: 0 bytes in 0 blocks"), std::string::npos) << run.err;
    EXPECT_TRUE(dir.read("report.txt") == read_file(expected + "/report.txt")) << "the report differs under valgrind";
    EXPECT_TRUE(run.out == read_file(expected + "/stdout.txt")) << "standard output differs under valgrind";
}
