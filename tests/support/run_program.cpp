/*
 * Runs a program as a child process and returns its exit status with everything it printed.
 * run_program forks; the child enters the given folder, sends its streams to files in a private
 * scratch_dir, prepares its environment and limits, and then executes the program. The parent
 * waits for it to end before reading those files. A scratch_dir creates its folder on construction
 * and deletes it on destruction, so the captured files last just as long as the call.
 */
#include "tests/support/run_program.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string source_path(const std::string &relative) { return std::string(GENESEL_SOURCE_DIR) + "/" + relative; }

scratch_dir::scratch_dir()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/genesel-test-XXXXXX";
    // mkdtemp replaces the six X's in place, so it needs a writable, null-terminated buffer, and
    // the real path is known only afterwards.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path = buf.data();
}

scratch_dir::~scratch_dir()
{
    // rm cannot empty a folder that lacks write or search permission, so a test may take
    // permissions away and they are restored first. After the semicolon only the status of rm
    // counts.
    std::string command = "chmod -R u+rwx '" + path + "' 2>/dev/null; rm -rf '" + path + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", path.c_str());
}

void scratch_dir::write(const std::string &name, const std::string &contents) const
{
    std::ofstream out(file(name), std::ios::binary);
    out << contents;
}

std::string scratch_dir::read(const std::string &name) const { return read_file(file(name)); }

bool scratch_dir::exists(const std::string &name) const
{
    struct stat st;
    // stat follows symbolic links, so a link whose target is gone counts as absent.
    return stat(file(name).c_str(), &st) == 0;
}

std::vector<std::string> scratch_dir::entries() const
{
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list.
    if (DIR *d = opendir(path.c_str())) {
        while (dirent *e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(d);
    }
    // readdir promises no order; sorting lets callers compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

program_result run_program(const std::string &program, const std::vector<std::string> &args, const std::string &dir,
                           const std::map<std::string, std::string> &env, long long address_space_limit)
{
    // The captured streams get a folder of their own, so they never appear among the entries of
    // `dir`.
    scratch_dir capture;
    std::string out_path = capture.file("stdout"), err_path = capture.file("stderr");
    pid_t pid = fork();
    if (pid == 0) {
        // The child leaves by _exit, which neither runs the parent's exit handlers nor flushes its
        // copied stdio buffers a second time. Status 127 stands for a failed chdir as well as a
        // failed execv.
        if (chdir(dir.c_str()) != 0) _exit(127);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        dup2(out, 1);
        dup2(err, 2);
        dup2(in, 0);
        // Two threads unless the test says otherwise: many tests run at once,
        // and a thread per core in each would crowd the machine.
        setenv("GENESEL_THREADS", "2", 1);
        // Applied after the default above, so an entry in `env` wins.
        for (const auto &[key, value] : env) {
            if (key == "GENESEL_THREADS" && value.empty())
                unsetenv(key.c_str());
            else
                setenv(key.c_str(), value.c_str(), 1);
        }
        // Resource limits survive execv, so the limit set here binds the program itself.
        if (address_space_limit > 0) {
            struct rlimit limit = {static_cast<rlim_t>(address_space_limit), static_cast<rlim_t>(address_space_limit)};
            setrlimit(RLIMIT_AS, &limit);
        }
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(program.c_str()));
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    program_result result;
    // A child killed by a signal has no exit status and is reported as -1.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    return result;
}

program_result run_genesel_in(const std::string &dir, const std::map<std::string, std::string> &env,
                              long long address_space_limit)
{
    return run_program(GENESEL_BINARY, {}, dir, env, address_space_limit);
}
