// A write that fails (a full device, a file size limit) fails the run with
// one line, and leaves neither a half-written file nor a temporary one; an
// existing output file keeps its old contents.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "tests/tools/tools_fixtures.h"

namespace {

const char report[] = " No of genes    error   Gene names\n1   2  g1 \n2   0  g1 g2 \n";

struct write_failure_case {
    const char *name;
    std::string command; // a shell command line run in the folder
    std::string phrase;
    const char *kept;    // a file that must keep its old contents, or nullptr
};

std::vector<write_failure_case> write_failure_cases()
{
    const std::string tools = tools_command();
    // Ignoring SIGXFSZ turns the size limit into a failing write.
    const std::string limited = "ulimit -f 1 && trap '' XFSZ && exec " + tools;
    return {
        {"plot to a full standard output", "exec " + tools + " plot report.txt > /dev/full", "standard output: cannot write", nullptr},
        {"table to a full standard output", "exec " + tools + " plot report.txt --tsv > /dev/full", "standard output: cannot write", nullptr},
        {"import to a full standard output", "exec " + tools + " import t.tsv l.txt -o - > /dev/full", "standard output: cannot write", nullptr},
        {"help to a full standard output", "exec " + tools + " import --help > /dev/full", "standard output: cannot write", nullptr},
        {"plot beyond the file size limit", limited + " plot report.txt -o plot.svg", "plot.svg: cannot write", "plot.svg"},
        {"import beyond the file size limit", limited + " import t.tsv l.txt -o data.txt", "data.txt: cannot write", "data.txt"},
        {"plot to a full device", "exec " + tools + " plot report.txt -o /dev/full", "/dev/full: cannot write", nullptr},
    };
}

} // namespace

TEST(WriteFailure, OneLineAndNoFileLeft)
{
    sample_table t = small_table();
    // Large enough to pass any file size limit of one block.
    std::string matrix = as_matrix(t, '\t');
    for (int copy = 0; copy < 3; copy++) matrix += matrix.substr(matrix.find('\n') + 1);
    for (const write_failure_case &c : write_failure_cases()) {
        scratch_dir dir;
        dir.write("report.txt", report);
        dir.write("t.tsv", matrix);
        dir.write("l.txt", as_label_lines(t));
        if (c.kept) dir.write(c.kept, "old contents\n");
        std::vector<std::string> before = dir.entries();
        program_result run = run_shell(c.command, dir.path);
        EXPECT_EQ(run.status, 1) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.phrase), std::string::npos) << c.name << ": " << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << c.name << ": not one line: " << run.err;
        if (c.kept) {
            EXPECT_EQ(dir.read(c.kept), "old contents\n") << c.name;
        }
        EXPECT_EQ(dir.entries(), before) << c.name << ": files were left behind";
    }
}

// A device named as the output is written to, not replaced by a plain file.
TEST(WriteFailure, ADeviceIsWrittenToNotReplaced)
{
    scratch_dir dir;
    dir.write("report.txt", report);
    std::string node = dir.file("null-device");
    // A private copy of the null device, so that a fault replaces nothing
    // outside the scratch folder; making one needs root.
    if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "cannot make a device node here";
    program_result run = run_tools({"plot", "report.txt", "-o", "null-device"}, dir.path);
    EXPECT_EQ(run.status, 0) << run.err;
    struct stat st;
    ASSERT_EQ(stat(node.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device was replaced by a plain file";
}
