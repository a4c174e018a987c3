// Faults while running: a report that cannot be opened or written, a report
// name that points at an input, memory that runs out and signals. Each must
// end with status 1 (or by the signal) and a clear message, without the
// closing message, and with nothing lost: inputs and an earlier report
// intact, and the rows judged before a fatal error kept, exactly as a full
// run writes them, in the file the message names.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "tests/app/input_files.h"
#include "tests/support/run_program.h"

namespace {

using input_files::parameters;

const std::string closing = "the program has sucessfully excuted";
const std::string earlier_report = "an earlier report\n";

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A folder with the small table as data.txt and a parameter file that
// names `report` as the report.
void prepare(const scratch_dir &dir, const std::string &report)
{
    dir.write("parameter.txt", parameters("data.txt", report));
    dir.write("data.txt", input_files::small_table().text());
}

struct open_case {
    const char *name;
    std::string report;                       // as named in parameter.txt
    void (*setup)(const scratch_dir &dir);    // makes the obstacle
    bool needs_permissions;                   // only meaningful when not root
};

const open_case open_cases[] = {
    {"the report folder is missing", "no/such/folder/report.txt", [](const scratch_dir &) {}, false},
    {"the report path is a folder", "report.txt", [](const scratch_dir &d) { mkdir(d.file("report.txt").c_str(), 0755); }, false},
    {"the report path ends in a slash", "report.txt/", [](const scratch_dir &) {}, false},
    {"the report is a FIFO nobody reads", "report.fifo",
     [](const scratch_dir &d) { mkfifo(d.file("report.fifo").c_str(), 0644); }, false},
    {"the report folder is read-only", "locked/report.txt",
     [](const scratch_dir &d) { mkdir(d.file("locked").c_str(), 0555); }, true},
    {"the report exists read-only", "report.txt",
     [](const scratch_dir &d) {
         d.write("report.txt", earlier_report);
         chmod(d.file("report.txt").c_str(), 0444);
     },
     true},
};

// Runs genesel; if it is still running after a while, opens every FIFO in
// the folder for reading so that a program blocked on one can go on, and
// the test fails instead of hanging.
program_result run_with_rescue(const scratch_dir &dir, const std::string &fifo)
{
    std::atomic<bool> done{false};
    std::thread rescuer([&] {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (done || fifo.empty()) return;
        int fd = open(dir.file(fifo).c_str(), O_RDONLY | O_NONBLOCK);
        char sink[4096];
        while (!done) {
            if (fd >= 0 && read(fd, sink, sizeof sink) < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (fd >= 0) close(fd);
    });
    program_result run = run_genesel_in(dir.path);
    done = true;
    rescuer.join();
    return run;
}

void expect_cannot_open(const open_case &c)
{
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    prepare(dir, c.report);
    c.setup(dir);
    std::vector<std::string> before = dir.entries();
    std::string fifo = c.report.find(".fifo") != std::string::npos ? c.report : "";
    program_result run = run_with_rescue(dir, fifo);
    EXPECT_EQ(run.status, 1) << c.name << ": " << run.err;
    EXPECT_EQ(run.out, "can't open file " + c.report + " for writing\n") << c.name;
    EXPECT_EQ(run.err, "") << c.name;
    EXPECT_EQ(dir.entries(), before) << c.name << ": the folder changed";
    if (c.needs_permissions && dir.exists("report.txt")) {
        EXPECT_EQ(dir.read("report.txt"), earlier_report) << c.name << ": the earlier report changed";
    }
}

} // namespace

TEST(ReportFaults, ReportThatCannotBeOpened)
{
    for (const open_case &c : open_cases)
        if (!c.needs_permissions) expect_cannot_open(c);
}

// Root may write anywhere, so these obstacles exist only for other users.
TEST(ReportFaults, ReportInAPlaceWithoutWritePermission)
{
    if (geteuid() == 0) GTEST_SKIP() << "running as root: file permissions do not apply";
    for (const open_case &c : open_cases)
        if (c.needs_permissions) expect_cannot_open(c);
}

TEST(ReportFaults, AFullDiskStopsTheReport)
{
    scratch_dir dir;
    prepare(dir, "/dev/full");
    std::vector<std::string> before = dir.entries();
    program_result run = run_genesel_in(dir.path);
    EXPECT_EQ(run.status, 1);
    std::vector<std::string> err = lines_of(run.err);
    ASSERT_EQ(err.size(), 1u) << run.err;
    EXPECT_EQ(err[0].rfind("genesel: /dev/full: ", 0), 0u) << run.err;
    EXPECT_NE(err[0].find("No space left on device"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find(closing), std::string::npos) << "closing message after a failed report:\n" << run.out;
    // Rows are echoed only once they are in the file; none got there.
    EXPECT_EQ(run.out.find("g0"), std::string::npos) << "a row echoed that the report never got:\n" << run.out;
    EXPECT_EQ(dir.entries(), before);
}

// A report name that is one of the inputs would destroy it when the report
// is opened for writing.
TEST(ReportFaults, TheReportMustNotBeAnInput)
{
    struct alias_case {
        const char *name;
        std::string report;
        const char *input;
    };
    const alias_case cases[] = {
        {"the data file", "data.txt", "data.txt"},
        {"the data file by another path", "./data.txt", "data.txt"},
        {"a hard link to the data file", "alias.txt", "data.txt"},
        {"the parameter file", "parameter.txt", "parameter.txt"},
    };
    for (const alias_case &c : cases) {
        SCOPED_TRACE(c.name);
        scratch_dir dir;
        prepare(dir, c.report);
        ASSERT_EQ(link(dir.file("data.txt").c_str(), dir.file("alias.txt").c_str()), 0);
        std::string data = dir.read("data.txt"), params = dir.read("parameter.txt");
        program_result run = run_genesel_in(dir.path);
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_EQ(run.err, "genesel: parameter.txt: report file name: \"" + c.report + "\" is the input file " + c.input +
                               "; writing the report would destroy it\n")
            << c.name;
        EXPECT_EQ(dir.read("data.txt"), data) << c.name << ": the data file changed";
        EXPECT_EQ(dir.read("parameter.txt"), params) << c.name << ": the parameter file changed";
    }
}

// Two runs that write one report at once: each writes a temporary file of
// its own and puts it in place whole, so the report is one run's, never a
// mix of both.
TEST(ReportFaults, TwoRunsOnOneReportNeverMixTheirRows)
{
    scratch_dir shared, a, b;
    const std::string report = shared.file("report.txt");
    a.write("parameter.txt", parameters("data.txt", report));
    a.write("data.txt", input_files::small_table().text());
    b.write("parameter.txt", parameters("data.txt", report));
    b.write("data.txt", input_files::generated_table(40, 12, 777u).text());
    ASSERT_EQ(run_genesel_in(a.path).status, 0);
    const std::string alone_a = shared.read("report.txt");
    ASSERT_EQ(run_genesel_in(b.path).status, 0);
    const std::string alone_b = shared.read("report.txt");
    ASSERT_NE(alone_a, alone_b);
    for (int attempt = 1; attempt <= 6; attempt++) {
        program_result run_b;
        std::thread other([&] { run_b = run_genesel_in(b.path); });
        program_result run_a = run_genesel_in(a.path);
        other.join();
        EXPECT_EQ(run_a.status, 0) << run_a.err;
        EXPECT_EQ(run_b.status, 0) << run_b.err;
        const std::string got = shared.read("report.txt");
        EXPECT_TRUE(got == alone_a || got == alone_b) << "attempt " << attempt << ": the report mixes two runs";
        EXPECT_EQ(shared.entries(), std::vector<std::string>{"report.txt"}) << "attempt " << attempt;
    }
}

// An interrupt while the report is written: the run ends as the signal ends
// it, the earlier report stays as it was and the temporary file goes.
TEST(ReportFaults, AnInterruptLeavesTheEarlierReport)
{
    // Long gene names make the rows' console text outgrow a small pipe that
    // nobody reads, so that the run waits on it with the report half written.
    input_files::table t = input_files::generated_table(150, 10, 424242u);
    for (std::string &name : t.names) name += std::string(60, 'x');
    const std::string partial = "report.txt.partial-";
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        scratch_dir dir;
        dir.write("parameter.txt", parameters("data.txt", "report.txt"));
        dir.write("data.txt", t.text());
        dir.write("report.txt", earlier_report);
        const std::vector<std::string> before = dir.entries();
        int console[2];
        ASSERT_EQ(pipe(console), 0);
        fcntl(console[1], F_SETPIPE_SZ, 4096);
        pid_t pid = fork();
        if (pid == 0) {
            dup2(console[1], 1);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            close(console[0]);
            if (chdir(dir.path.c_str()) != 0) _exit(127);
            for (int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
            setenv("GENESEL_THREADS", "2", 1);
            execl(GENESEL_BINARY, GENESEL_BINARY, static_cast<char *>(nullptr));
            _exit(127);
        }
        close(console[1]);
        // Until the temporary file holds a row.
        bool mid_report = false;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!mid_report && std::chrono::steady_clock::now() < deadline) {
            for (const std::string &name : dir.entries())
                if (name.rfind(partial, 0) == 0 && lines_of(dir.read(name)).size() >= 2) mid_report = true;
            if (!mid_report) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        kill(pid, mid_report ? signal_number : SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        close(console[0]);
        ASSERT_TRUE(mid_report) << "the report was never half written";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
            << "status " << status << ": not ended by signal " << signal_number;
        EXPECT_EQ(dir.read("report.txt"), earlier_report);
        EXPECT_EQ(dir.entries(), before) << "a temporary file was left";
    }
}

// What the shell does to the console: the report must come out whole (or
// the run be refused before it starts), with status 0 or 1 only. Each case
// runs genesel through sh in a folder prepared with report.txt as the
// report; the reference is the report of a plain run.
TEST(ConsoleFaults, TheReportSurvivesWhateverTheShellDoes)
{
    struct console_case {
        const char *name;
        std::string setup;    // shell commands run first
        std::string redirect; // after "genesel" on the command line
        int status;
        std::string err;      // the whole standard error
        bool report_whole;    // report.txt (or its link's target) is the plain run's
        std::string before = {}; // shell commands before "genesel" on its command line
    };
    const std::string cut = "genesel: standard output: the console output was cut";
    const std::string also = "genesel: parameter.txt: report file name: \"report.txt\" is also standard ";
    const console_case cases[] = {
        {"standard output is the report", "", "> report.txt", 1, also + "output; writing the report would destroy it\n", false},
        {"standard output appends to the report", "cp plain.txt report.txt", ">> report.txt", 1,
         also + "output; writing the report would destroy it\n", true},
        {"standard error is the report", "cp plain.txt report.txt", "2>> report.txt", 1, "", false},
        {"standard output closed", "", ">&-", 0, "", true},
        {"all standard streams closed", "", "<&- >&- 2>&-", 0, "", true},
        {"a full console", "", "> /dev/full", 1, cut + ": No space left on device; the report report.txt is complete\n", true},
        {"a dangling link as the report", "ln -s made.txt report.txt", "> /dev/null", 0, "", true},
        // A pipe whose reader writes into the report (genesel | tee
        // report.txt) cannot be told from any other pipe: the report, put
        // in place when complete, is the report and not the console text.
        {"the console piped into the report", "", "| cat >&3", 0, "", true, "exec 3> report.txt; "},
    };
    scratch_dir plain_dir;
    prepare(plain_dir, "report.txt");
    ASSERT_EQ(run_genesel_in(plain_dir.path).status, 0);
    const std::string plain = plain_dir.read("report.txt");
    for (const console_case &c : cases) {
        SCOPED_TRACE(c.name);
        scratch_dir dir;
        prepare(dir, "report.txt");
        dir.write("plain.txt", plain);
        if (!c.setup.empty()) {
            ASSERT_EQ(run_program("/bin/sh", {"-c", c.setup}, dir.path).status, 0);
        }
        program_result run = run_program("/bin/bash", {"-c", c.before + "\"$0\" " + c.redirect, GENESEL_BINARY}, dir.path);
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        if (c.status == 1 && !c.err.empty()) {
            EXPECT_EQ(run.err, c.err) << c.name;
        }
        if (c.status == 0) {
            EXPECT_EQ(run.err, "") << c.name;
        }
        if (c.report_whole) {
            EXPECT_TRUE(dir.read("report.txt") == plain) << c.name << ": the report is not whole";
        }
    }
}

// A console that has gone before the first write (a pipe whose reader
// has closed): the report is finished, and the run ends with status 1 and
// one line, not by SIGPIPE.
TEST(ConsoleFaults, AConsoleThatHasGoneLeavesTheReportWhole)
{
    scratch_dir plain_dir, dir;
    prepare(plain_dir, "report.txt");
    prepare(dir, "report.txt");
    ASSERT_EQ(run_genesel_in(plain_dir.path).status, 0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    const std::string err_path = dir.file("err.txt");
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        if (chdir(dir.path.c_str()) != 0) _exit(127);
        signal(SIGPIPE, SIG_DFL);
        execl(GENESEL_BINARY, GENESEL_BINARY, static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
    EXPECT_EQ(read_file(err_path), "genesel: standard output: the console output was cut: Broken pipe; the report report.txt is complete\n");
    EXPECT_TRUE(dir.read("report.txt") == plain_dir.read("report.txt")) << "the report is not whole";
}

// A file size limit smaller than the report: the write fails with a
// message and status 1, not the signal.
TEST(ConsoleFaults, AFileSizeLimitFailsTheWrite)
{
    // The bundled example's report is larger than the one block allowed;
    // the limit also binds standard error when that is a file, so the
    // message fits in the block.
    scratch_dir dir;
    dir.write("parameter.txt", parameters("golub.txt", "report.txt"));
    dir.write("golub.txt", read_file(source_path("examples/golub/golub.txt")));
    dir.write("report.txt", earlier_report);
    const std::vector<std::string> before = dir.entries();
    program_result run = run_program("/bin/bash", {"-c", "ulimit -f 1; exec \"$0\" > /dev/null", GENESEL_BINARY}, dir.path);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "genesel: report.txt: cannot write the report: File too large\n");
    // Not a cut report: the earlier one, and no part of the new one.
    EXPECT_EQ(dir.read("report.txt"), earlier_report);
    EXPECT_EQ(dir.entries(), before);
}

// ---------------------------------------------------------------------------
// Memory that runs out, through a limit on the address space of the run.

namespace {

struct limited {
    long long limit;
    program_result run;
    std::string report;   // the rows judged before a failure, or the whole report
    bool has_report;
};

const std::string kept_lead = "genesel: report.txt is unchanged; the rows judged before the failure are in ";

// What a run under a limit may end in: success, the fatal error, or, below
// what the program needs to start at all, a failed start (status 127
// without output).
enum class ending { success, fatal_error, no_start, other };

ending classify(const limited &l)
{
    const program_result &r = l.run;
    if (r.status == 0) return ending::success;
    if (r.status == 127 && r.out.empty()) return ending::no_start;
    std::vector<std::string> err = lines_of(r.err);
    // The three lines, and a fourth when rows had been judged.
    if (r.status == 1 && (err.size() == 3 || (err.size() == 4 && err[3].rfind(kept_lead, 0) == 0)) &&
        err[0] == "Kelvane run-time error..." && err[1].rfind("allocation failure", 0) == 0 &&
        err[2] == "...now exiting to system..." && r.err.back() == '\n')
        return ending::fatal_error;
    return ending::other;
}

std::string describe(const limited &l)
{
    return "limit " + std::to_string(l.limit) + " bytes: status " + std::to_string(l.run.status) + "\nstderr: " +
           l.run.err.substr(0, 500) + "\nreport rows: " + std::to_string(l.has_report ? lines_of(l.report).size() : 0);
}

// Runs with an earlier report in place. A failed run must leave it as it
// was and nothing else in the folder but the file of rows its message names,
// which is read (and removed for the next run).
limited run_limited(const scratch_dir &dir, const std::map<std::string, std::string> &env, long long limit)
{
    dir.write("report.txt", earlier_report);
    const std::vector<std::string> before = dir.entries();
    limited l{limit, run_genesel_in(dir.path, env, limit), "", false};
    if (l.run.status == 0) {
        l.has_report = true;
        l.report = dir.read("report.txt");
        EXPECT_EQ(dir.entries(), before) << describe(l);
        return l;
    }
    EXPECT_EQ(dir.read("report.txt"), earlier_report) << describe(l) << ": the earlier report changed";
    const size_t at = l.run.err.find(kept_lead);
    if (at != std::string::npos) {
        const std::string kept = l.run.err.substr(at + kept_lead.size(), l.run.err.find('\n', at) - at - kept_lead.size());
        l.has_report = dir.exists(kept);
        EXPECT_TRUE(l.has_report) << describe(l) << ": no file " << kept;
        if (l.has_report) l.report = dir.read(kept);
        unlink(dir.file(kept).c_str());
    }
    EXPECT_EQ(dir.entries(), before) << describe(l) << ": files left behind";
    return l;
}

// A successful run gives the full report; the rows a failed one judged must
// be the full report's first lines, untouched.
void expect_prefix_of_full(const limited &l, const std::string &full_report, const std::string &full_out)
{
    if (l.run.status == 0) {
        EXPECT_TRUE(l.report == full_report && l.run.out == full_out) << describe(l) << ": a different report";
        return;
    }
    if (!l.has_report) return;
    std::vector<std::string> got = lines_of(l.report), want = lines_of(full_report);
    ASSERT_LE(got.size(), want.size()) << describe(l);
    for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], want[i]) << describe(l) << "\nreport line " << i + 1;
    EXPECT_EQ(l.report.back(), '\n') << describe(l) << ": the last row is cut";
    EXPECT_EQ(l.run.out.find(closing), std::string::npos) << describe(l);
    EXPECT_EQ(full_out.compare(0, l.run.out.size(), l.run.out), 0) << describe(l) << "\nstdout is not the start of a full run's";
}

// The malloc settings make address space follow the heap page by page, so
// that a limit falls between two allocations of the run, the same on every
// run. The literal path and one thread keep the allocations to the arrays
// of the method, whose peak is the leave-one-out judgement of the full set:
// the last row of the report.
const std::map<std::string, std::string> steady_env = {
    {"GLIBC_TUNABLES", "glibc.malloc.top_pad=0:glibc.malloc.arena_max=1:glibc.malloc.mmap_threshold=1048576"},
    {"GENESEL_THREADS", "1"},
    {"GENESEL_LITERAL", "1"},
};

} // namespace

TEST(MemoryFaults, RunningOutMidReportKeepsTheRowsWritten)
{
    if (!address_space_limits_apply) GTEST_SKIP() << "the sanitizer reserves address space beyond any limit worth setting";
    scratch_dir dir;
    dir.write("parameter.txt", parameters("data.txt", "report.txt"));
    dir.write("data.txt", input_files::generated_table(60, 60, 987654321u).text());
    limited full = run_limited(dir, steady_env, 0);
    ASSERT_EQ(full.run.status, 0) << full.run.err;
    const size_t full_rows = lines_of(full.report).size() - 1;

    // The largest limit the run fails under: it fails at the run's peak.
    long long fails = 1 << 20, succeeds = 64LL << 20;
    limited at_peak{0, {}, "", false};
    limited top = run_limited(dir, steady_env, succeeds);
    ASSERT_TRUE(classify(top) == ending::success) << describe(top);
    while (succeeds - fails > 4096) {
        long long mid = (fails + succeeds) / 2 / 4096 * 4096;
        limited l = run_limited(dir, steady_env, mid);
        ending e = classify(l);
        ASSERT_TRUE(e != ending::other) << "neither success nor the fatal error; " << describe(l);
        expect_prefix_of_full(l, full.report, full.run.out);
        if (e == ending::success) {
            succeeds = mid;
        } else {
            fails = mid;
            if (e == ending::fatal_error) at_peak = l;
        }
    }
    ASSERT_TRUE(classify(at_peak) == ending::fatal_error) << "no limit gave the fatal error; " << describe(at_peak);
    size_t rows = lines_of(at_peak.report).size() - (at_peak.has_report ? 1 : 0);
    EXPECT_GE(rows, 1u) << "the failure came before the first row, so nothing tests that rows survive; " << describe(at_peak);
    EXPECT_LT(rows, full_rows) << describe(at_peak);
    expect_prefix_of_full(at_peak, full.report, full.run.out);
}

// Whatever the limit and whichever way the run computes, it ends in success
// or the fatal error, never in an abort or a signal, and a report it leaves
// is the start of the full one.
TEST(MemoryFaults, EveryLimitEndsCleanly)
{
    if (!address_space_limits_apply) GTEST_SKIP() << "the sanitizer reserves address space beyond any limit worth setting";
    scratch_dir dir;
    dir.write("parameter.txt", parameters("data.txt", "report.txt"));
    dir.write("data.txt", input_files::generated_table(60, 60, 987654321u).text());
    // One malloc arena: glibc otherwise reserves 64 MB per thread, and a
    // threaded run that cannot get them crawls; what is allocated, and where
    // it can fail, stays the same.
    const std::string one_arena = "glibc.malloc.arena_max=1";
    const std::pair<const char *, std::map<std::string, std::string>> engines[] = {
        {"the default engine", {{"GLIBC_TUNABLES", one_arena}}},
        {"4 threads", {{"GLIBC_TUNABLES", one_arena}, {"GENESEL_THREADS", "4"}}},
        {"the literal path", {{"GLIBC_TUNABLES", one_arena}, {"GENESEL_LITERAL", "1"}}},
    };
    for (const auto &[engine, env] : engines) {
        SCOPED_TRACE(engine);
        limited full = run_limited(dir, env, 0);
        ASSERT_EQ(full.run.status, 0) << engine << ": " << full.run.err;
        for (long long limit = 4LL << 20; limit <= 1LL << 30; limit = limit * 3 / 2) {
            limited l = run_limited(dir, env, limit);
            EXPECT_TRUE(classify(l) != ending::other) << engine << ": neither success nor the fatal error; " << describe(l);
            expect_prefix_of_full(l, full.report, full.run.out);
        }
    }
}

// Threads under a limit on the address space: what the threads take beside
// the data (the C library's malloc arenas, their stacks) is bounded, so
// that a run the data fits in fits at any thread count, with the very same
// report. The bundled example needs about 30 MB.
TEST(MemoryFaults, AnyThreadCountFitsWhereTheDataFits)
{
    if (!address_space_limits_apply) GTEST_SKIP() << "the sanitizer reserves address space beyond any limit worth setting";
    struct threads_case {
        const char *threads; // "" for the default, every core
        long long limit;
    };
    const threads_case cases[] = {{"", 300LL << 20}, {"64", 300LL << 20}, {"1024", 600LL << 20}};
    const std::string expected = source_path("tests/data/expected/golub");
    for (const threads_case &c : cases) {
        SCOPED_TRACE(c.threads);
        scratch_dir dir;
        dir.write("parameter.txt", read_file(expected + "/parameter.txt"));
        dir.write("data.txt", read_file(source_path("examples/golub/golub.txt")));
        program_result run = run_genesel_in(dir.path, {{"GENESEL_THREADS", c.threads}}, c.limit);
        ASSERT_EQ(run.status, 0) << c.threads << " threads under " << (c.limit >> 20) << " MB: " << run.err;
        EXPECT_TRUE(dir.read("report.txt") == read_file(expected + "/report.txt")) << c.threads << " threads: another report";
        EXPECT_TRUE(run.out == read_file(expected + "/stdout.txt")) << c.threads << " threads: another console text";
    }
}

// A word longer than the memory left, in the data file or the parameter
// file: the fatal error, never a file taken as ending there, and the
// earlier report as it was.
TEST(MemoryFaults, AWordLongerThanTheMemoryIsTheFatalError)
{
    if (!address_space_limits_apply) GTEST_SKIP() << "the sanitizer reserves address space beyond any limit worth setting";
    const std::string long_word(100 << 20, 'w');
    const std::string data = input_files::small_table().text();
    struct word_case {
        const char *name;
        std::string parameters, data;
    };
    const word_case cases[] = {
        {"a gene name in the data file", parameters("data.txt", "report.txt"),
         data.substr(0, data.find("g01")) + long_word + data.substr(data.find("g01") + 3)},
        {"the report name in the parameter file", parameters("data.txt", long_word), data},
    };
    for (const word_case &c : cases) {
        scratch_dir dir;
        dir.write("parameter.txt", c.parameters);
        dir.write("data.txt", c.data);
        dir.write("report.txt", earlier_report);
        const std::vector<std::string> before = dir.entries();
        limited l{60LL << 20, run_genesel_in(dir.path, steady_env, 60LL << 20), "", false};
        EXPECT_TRUE(classify(l) == ending::fatal_error) << c.name << ": " << describe(l);
        EXPECT_EQ(dir.read("report.txt"), earlier_report) << c.name;
        EXPECT_EQ(dir.entries(), before) << c.name;
    }
}
