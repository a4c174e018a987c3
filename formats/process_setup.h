// What both programs do first, whatever the shell handed them.
#pragma once

// Occupies any closed descriptor 0, 1 or 2 with /dev/null, so that a file
// opened later (the report, an output) never lands on a standard stream
// and receives console text; ignores SIGPIPE and SIGXFSZ, so that a
// console that goes away or a file-size limit makes a write fail with an
// error the program reports instead of ending it silently midway; has an
// interrupt remove the run's temporary files (temporary_files.h); bounds
// the memory the threads reserve (numerics/memory/thread_memory.h); and
// sends the sorts' notice (numerics/sort/quicksort.h) to standard output
// (print_sort_notice). False when a closed descriptor could not be
// occupied.
bool prepare_process();

// Whether standard output was closed when the program started (it is
// /dev/null since): a program whose product goes there must refuse.
bool standard_output_was_closed();

// The sorts' notice as the programs give it: on standard output.
void print_sort_notice(const char *notice);
