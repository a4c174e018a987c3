#pragma once

#include "numerics/arrays.h"
#include "selection/engine.h"

// Recursive elimination over the G genes of `table` (rows 1..G, samples
// 1..S, labels 0 or 1), then leave-one-out judgement of every recorded set
// of at most 99 genes, written to the report file and echoed to standard
// output. Returns 0, or 1 when the report could not be written (the reason
// is then on standard error).
// The engine (literal or fast, threads) comes from the environment.
int select_genes(int G, cmat names, int S, ivec labels, dmat table, const char *report_name);

// The same with an explicit engine.
int select_genes_with(const selection_engine &engine, int G, cmat names, int S, ivec labels, dmat table,
                      const char *report_name);

// The elimination passes alone: sizes[1..c] is the schedule of G,
// sets (rows 1..c, row k of sizes[k] ints) receives the nested gene sets,
// best first, row 1 being 1..G; working (G x S, used by the literal path only) and order (G) are scratch.
// With show_progress, each pass prints its "II=... ngene=..." line.
void run_elimination(const selection_engine &engine, int G, int S, ivec labels, dmat table, ivec sizes, imat sets,
                     dmat working, ivec order, bool show_progress);

// The size schedule: sizes[1] = G, each next size 0.9 times the last,
// truncated, down to 1. Returns its length; fills sizes when it is given.
int size_schedule(int G, ivec *sizes);

// Sets of more genes than this are never evaluated or reported.
constexpr int LARGEST_REPORTED_SET = 99;
