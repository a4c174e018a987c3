// Input files of a test case, written into a scratch folder before a run.
#pragma once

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
