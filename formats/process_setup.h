// What both programs do first, whatever the shell handed them.
#pragma once

// Occupies any closed descriptor 0, 1 or 2 with /dev/null, so that a file
// opened later (the report, an output) never lands on a standard stream
// and receives console text; and ignores SIGPIPE and SIGXFSZ, so that a
// console that goes away or a file-size limit makes a write fail with an
// error the program reports instead of ending it silently midway. The
// sorts' notice (numerics/sort/quicksort.h) goes to standard output from
// then on (print_sort_notice). False when a closed descriptor could not be
// occupied.
bool prepare_process();

// The sorts' notice as the programs give it: on standard output.
void print_sort_notice(const char *notice);
