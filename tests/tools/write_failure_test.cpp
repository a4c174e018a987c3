// A write that fails (a full device, a file size limit, a closed standard
// output) fails the run with one line, and leaves neither a half-written
// file nor a temporary one, also when a signal ends the run; an existing
// output file keeps its old contents.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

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
        // The program ignores SIGXFSZ itself: no signal ends it midway.
        {"plot beyond the file size limit, signal not trapped", "ulimit -f 1 && exec " + tools + " plot report.txt -o plot.svg", "plot.svg: cannot write", "plot.svg"},
        {"import beyond the file size limit, signal not trapped", "ulimit -f 1 && exec " + tools + " import t.tsv l.txt -o data.txt", "data.txt: cannot write", "data.txt"},
        // Where standard output is the product, closed is no success.
        {"plot to a closed standard output", "exec " + tools + " plot report.txt >&-", "genesel-tools: standard output is closed", nullptr},
        {"table to a closed standard output", "exec " + tools + " plot report.txt --tsv >&-", "genesel-tools: standard output is closed", nullptr},
        {"import to a closed standard output", "exec " + tools + " import t.tsv l.txt -o - >&-", "genesel-tools: standard output is closed", nullptr},
        {"/dev/stdout when standard output is closed", "exec " + tools + " import t.tsv l.txt -o /dev/stdout >&-",
         "genesel-tools: standard output is closed", nullptr},
        {"help to a closed standard output", "exec " + tools + " plot --help >&-", "genesel-tools: standard output is closed", nullptr},
        // A side file that fails: the data file is not replaced either.
        {"import with a parameter file on a full device", "exec " + tools + " import t.tsv l.txt -o data.txt --parameter /dev/full",
         "/dev/full: cannot write: No space left on device", "data.txt"},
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

namespace {

// Outputs that are links, protected files, long names, standard output by
// another name or the side files of import: the shell command prepares the
// folder, runs the tool, and the check (a shell test run in the folder
// afterwards) must succeed.
struct output_case {
    const char *name;
    std::string setup;   // shell commands run first
    std::string command; // the tool's words after its name
    int status;
    std::string check;   // a shell test that must hold afterwards
    std::string err = {}; // a phrase standard error must hold, when given
};

std::vector<output_case> output_cases()
{
    const std::string data_written = "grep -q 'imported by genesel-tools' ";
    const std::string long_name(254, 'n');
    return {
        {"a link is written through, not replaced", "ln -s real.txt out.txt", "import t.tsv l.txt -o out.txt", 0,
         "test -L out.txt && " + data_written + "real.txt"},
        {"a dangling link creates its target", "ln -s made.txt out.txt", "import t.tsv l.txt -o out.txt", 0,
         "test -L out.txt && " + data_written + "made.txt"},
        {"a link to the table is refused", "ln -s t.tsv out.txt && cp t.tsv t.orig", "import t.tsv l.txt -o out.txt", 1,
         "test -L out.txt && cmp -s t.tsv t.orig"},
        {"a hard link to the labels is refused", "ln l.txt out.txt && cp l.txt l.orig", "import t.tsv l.txt -o out.txt", 1,
         "cmp -s l.txt l.orig"},
        {"a link to the report is refused", "ln -s report.txt out.svg && cp report.txt r.orig", "plot report.txt -o out.svg", 1,
         "test -L out.svg && cmp -s report.txt r.orig"},
        {"a private file stays private", "echo old > out.txt && chmod 600 out.txt", "import t.tsv l.txt -o out.txt", 0,
         "test \"$(stat -c %a out.txt)\" = 600 && " + data_written + "out.txt"},
        {"a read-only file keeps its mode", "echo old > out.txt && chmod 400 out.txt", "import t.tsv l.txt -o out.txt",
         geteuid() == 0 ? 0 : 1, "test \"$(stat -c %a out.txt)\" = 400"},
        {"a 254-character name", "", "import t.tsv l.txt -o " + long_name, 0, data_written + long_name},
        {"a link to the standard output that is a file", "ln -s /proc/self/fd/1 out.svg",
         "plot report.txt -o out.svg > got.svg", 0, "test -L out.svg && grep -q '<svg' got.svg"},
        {"a link to the standard output that is a pipe", "ln -s /proc/self/fd/1 out.svg",
         "plot report.txt -o out.svg | cat > got.svg", 0, "test -L out.svg && grep -q '<svg' got.svg"},
        // Every file is in place before the summary: one that cannot be
        // written is a warning, and the run a success.
        {"a full console after the output is in place", "", "import t.tsv l.txt -o data.txt > /dev/full", 0,
         data_written + "data.txt && test -f data.txt.samples",
         "genesel-tools: import: warning: standard output: cannot write the summary: No space left on device; data.txt was written"},
        // The file open on standard output, by another name, is written
        // through the descriptor: a log it appends to keeps its lines.
        {"plot to /dev/stdout appending to a log", "echo first line > log", "plot report.txt -o /dev/stdout >> log", 0,
         "test \"$(head -n 1 log)\" = 'first line' && grep -q '<svg' log && test ! -e log.samples"},
        {"import to /dev/stdout appending to a log", "echo first line > log", "import t.tsv l.txt -o /dev/stdout >> log", 0,
         "test \"$(head -n 1 log)\" = 'first line' && grep -q 'imported by genesel-tools' log && test ! -e /dev/stdout.samples"},
        {"import to the log standard output appends to, by name", "echo first line > log", "import t.tsv l.txt -o log >> log", 0,
         "test \"$(head -n 1 log)\" = 'first line' && grep -q 'imported by genesel-tools' log && test ! -e log.samples"},
        // The side files of import are checked like the data file.
        {"a parameter file that is a link to the table", "ln -s t.tsv p.txt && cp t.tsv t.orig",
         "import t.tsv l.txt -o out.txt --parameter p.txt", 1, "cmp -s t.tsv t.orig && test ! -e out.txt",
         "the parameter file p.txt is the input file t.tsv"},
        {"a parameter file that is a link to the data file", "ln -s out.txt p.txt",
         "import t.tsv l.txt -o out.txt --parameter p.txt", 1, "test ! -e out.txt", "the parameter file p.txt is also the data file out.txt"},
        {"a sample file that is a link to the labels", "ln -s l.txt out.txt.samples && cp l.txt l.orig",
         "import t.tsv l.txt -o out.txt", 1, "cmp -s l.txt l.orig && test ! -e out.txt",
         "the sample file out.txt.samples is the input file l.txt"},
        {"a sample file that is standard output", "", "import t.tsv l.txt -o out.txt > out.txt.samples", 1, "test ! -e out.txt",
         "the sample file out.txt.samples is standard output"},
        {"a sample file path that is a folder", "mkdir out.txt.samples && echo old > out.txt", "import t.tsv l.txt -o out.txt", 1,
         "test \"$(cat out.txt)\" = old && test -d out.txt.samples", "out.txt.samples: is a folder"},
        {"a parameter file in a missing folder", "echo old > out.txt", "import t.tsv l.txt -o out.txt --parameter none/p.txt", 1,
         "test \"$(cat out.txt)\" = old && test ! -e out.txt.samples", "cannot create a file in none"},
        {"a data file name with a blank and a parameter file", "", "import t.tsv l.txt -o 'my data.txt' --parameter p.txt", 1,
         "test ! -e 'my data.txt' && test ! -e p.txt", "has whitespace"},
    };
}

} // namespace

TEST(OutputTargets, LinksModesAndNames)
{
    sample_table t = small_table();
    for (const output_case &c : output_cases()) {
        scratch_dir dir;
        dir.write("report.txt", report);
        dir.write("t.tsv", as_matrix(t, '\t'));
        dir.write("l.txt", as_label_lines(t));
        if (!c.setup.empty()) {
            ASSERT_EQ(run_shell(c.setup, dir.path).status, 0) << c.name;
        }
        program_result run = run_shell(tools_command() + " " + c.command, dir.path);
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        if (c.status != 0) {
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << c.name << ": not one line: " << run.err;
        }
        if (!c.err.empty()) {
            EXPECT_NE(run.err.find(c.err), std::string::npos) << c.name << ": " << run.err;
        }
        EXPECT_EQ(run_shell(c.check, dir.path).status, 0) << c.name << ": " << c.check;
        program_result left = run_shell("ls -A | grep '^\\.gst-'", dir.path);
        EXPECT_EQ(left.out, "") << c.name << ": a temporary file was left";
    }
}

// An interrupt while import writes: the run ends as the signal ends it, and
// no temporary file is left beside the earlier output, which stays as it was.
TEST(Signals, AnInterruptedImportLeavesNoTemporaryFile)
{
    sample_table t = small_table();
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        scratch_dir dir;
        dir.write("t.tsv", as_matrix(t, '\t'));
        dir.write("l.txt", as_label_lines(t));
        dir.write("data.txt", "old contents\n");
        // The parameter file goes to a pipe whose buffer is full and that
        // nobody reads: the import, its other files written but not yet in
        // place, waits there until the signal comes.
        ASSERT_EQ(mkfifo(dir.file("p.fifo").c_str(), 0600), 0);
        int fifo = open(dir.file("p.fifo").c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(fifo, 0);
        const std::string block(4096, 'x');
        while (write(fifo, block.data(), block.size()) > 0) {
        }
        const std::vector<std::string> before = dir.entries();
        pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            if (chdir(dir.path.c_str()) != 0) _exit(127);
            for (int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
            execl(GENESEL_TOOLS_BINARY, GENESEL_TOOLS_BINARY, "import", "t.tsv", "l.txt", "-o", "data.txt", "--parameter", "p.fifo",
                  static_cast<char *>(nullptr));
            _exit(127);
        }
        // Until the temporary files of the data file and its sample file exist.
        auto temporaries = [&] {
            int n = 0;
            for (const std::string &name : dir.entries()) n += name.rfind(".gst-", 0) == 0;
            return n;
        };
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (temporaries() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const bool writing = temporaries() == 2;
        kill(pid, writing ? signal_number : SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        close(fifo);
        ASSERT_TRUE(writing) << "the import never wrote its files";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
            << "status " << status << ": not ended by signal " << signal_number;
        EXPECT_EQ(dir.read("data.txt"), "old contents\n");
        EXPECT_EQ(dir.entries(), before) << "a temporary file was left";
    }
}
