// Running the real genesel executable in a scratch folder, for tests that
// check what a user sees: exit status, standard output, standard error and
// the files left behind.
#pragma once

#include <map>
#include <string>
#include <vector>

struct program_result {
    int status = -1; // exit status, or -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// A fresh, empty folder under the system's temporary folder; removed with
// everything in it when the object goes.
struct scratch_dir {
    std::string path;
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir &) = delete;
    scratch_dir &operator=(const scratch_dir &) = delete;
    std::string file(const std::string &name) const { return path + "/" + name; }
    void write(const std::string &name, const std::string &contents) const;
    std::string read(const std::string &name) const;
    bool exists(const std::string &name) const;
    // Names of the entries in the folder, sorted.
    std::vector<std::string> entries() const;
};

// Runs `program` with `args` in `dir` with extra environment variables.
// GENESEL_THREADS is 2 unless `env` sets it; set to "" it is removed, for
// a run at the default thread count.
// `before_exec` limits, if positive, the child's address space in bytes.
program_result run_program(const std::string &program, const std::vector<std::string> &args, const std::string &dir,
                           const std::map<std::string, std::string> &env = {}, long long address_space_limit = 0);

// Runs genesel in `dir`.
program_result run_genesel_in(const std::string &dir, const std::map<std::string, std::string> &env = {},
                              long long address_space_limit = 0);

// Whether a limit on a run's address space means what it says: the
// sanitizer builds reserve far more address space than any limit worth
// setting, and their runs under one are skipped.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool address_space_limits_apply = false;
#else
constexpr bool address_space_limits_apply = true;
#endif

std::string read_file(const std::string &path);
std::string source_path(const std::string &relative); // a path inside the source tree
