// The gene records of a large data file read by several threads at once.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "numerics/memory/arrays.h"

struct thread_pool;

// How the loader may read the records. The pool is the caller's: the loader
// never chooses a thread count of its own.
struct parallel_load_settings {
    thread_pool *pool = nullptr;       // null or one worker: the records are read serially
    long long smallest_file = 8 << 20; // fewer bytes of records than this are read serially
    size_t block_bytes = 32 << 20;     // the text is read and split in blocks of this size
    // The fewest samples each class may have: 2, which the leave-one-out
    // judging needs; a table that is only classified (a new cohort) may have
    // one class alone (0).
    int smallest_class = 2;
};

// Reads `genes` records (a name, then `samples` values) from the regular
// file `file` starting at byte `offset`, into names[0..genes-1] and
// table[1..genes][1..samples], the text split over the pool's workers in blocks.
// Only input that is entirely well-formed is taken: at the first thing the
// serial reader would report (a malformed or non-finite value, a NUL in a
// name, a file that ends early, a read error, a token longer than a block)
// this returns false, and the caller reads the records serially to report
// it. Text after the last record is ignored, as the serial reader does.
bool load_records_parallel(std::FILE *file, long long offset, int genes, int samples, dmat table,
                           std::vector<std::string> &names, const parallel_load_settings &settings);
