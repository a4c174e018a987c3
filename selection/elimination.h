// The elimination passes over offset-indexed storage.
#pragma once

#include <functional>

#include "numerics/arrays.h"
#include "selection/engine.h"

// The size schedule: sizes[1] = G, each next size 0.9 times the last,
// truncated, down to 1. Returns its length; fills sizes when it is given.
int size_schedule(int G, ivec *sizes);

// Called before each pass with its number and the genes entering it; it
// may throw to abandon the run.
using pass_hook = std::function<void(int pass, int genes)>;

// The elimination passes: sizes[1..c] is the schedule of G, sets (rows
// 1..c, row k of sizes[k] ints) receives the nested gene sets, best first,
// row 1 being 1..G; working (G x S, used by the literal path only) and
// order (G) are scratch.
void run_elimination(const selection_engine &engine, int G, int S, ivec labels, dmat table, ivec sizes, imat sets,
                     dmat working, ivec order, const pass_hook &before_pass);
