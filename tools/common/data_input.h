// A data file opened and loaded as the commands that compute on it load
// it: the records of a large file read by the pool's workers.
#pragma once

#include <string>

#include "formats/load_data.h"

struct thread_pool;

// False with the one-line message when the file cannot be opened or is no
// data file genesel takes.
bool load_data_file(const std::string &name, thread_pool *pool, expression_data &data, std::string &error);
