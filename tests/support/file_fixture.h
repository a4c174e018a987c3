// Input files of a test case, written into a scratch folder before a run.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/run_program.h"

struct file_text {
    std::string name;
    std::string text;
};

inline void write_files(const scratch_dir &dir, const std::vector<file_text> &files)
{
    for (const file_text &f : files) dir.write(f.name, f.text);
}

// Extends a file by `bytes` NUL bytes without writing them (a sparse tail):
// an input longer than the memory a run is given, at no cost on disk.
inline bool append_nul_bytes(const scratch_dir &dir, const std::string &name, long long bytes)
{
    const long long size = static_cast<long long>(dir.read(name).size());
    return truncate(dir.file(name).c_str(), static_cast<off_t>(size + bytes)) == 0;
}
