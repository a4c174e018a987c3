// The elimination passes over offset-indexed storage.
#pragma once

#include <functional>
#include <vector>

#include "numerics/memory/arrays.h"
#include "selection/engine.h"

// Called before each pass with its number and the genes entering it; it
// may throw to abandon the run.
using pass_hook = std::function<void(int pass, int genes)>;

// The elimination passes: sizes[1..c] is the schedule of G (size_schedule
// in gene_selection.h, numbered from 1), sets (rows 1..c, row k of sizes[k]
// ints) receives the nested gene sets, best first, row 1 being 1..G;
// working (G x S, used by the literal path only) and order (G) are scratch.
void run_elimination(const selection_engine &engine, int G, int S, ivec labels, dmat table, ivec sizes, imat sets,
                     dmat working, ivec order, const pass_hook &before_pass);

// The same taken a pass at a time, for a caller that runs the last passes
// beside other work: elimination_begin fills row 1 of sets, and
// elimination_pass(p) ranks the sizes[p] genes of row p and fills row p + 1.
// The passes must come in order, 1 .. c - 1, each with any pool or none:
// the pool changes speed only (the literal path uses none).
struct elimination {
    bool literal;
    int G, S;
    ivec labels;
    dmat table;
    ivec sizes;
    imat sets;
    dmat working;
    ivec order;
    std::vector<dvec> kept_rows; // the fast path's kept genes, rows of the table
};
elimination elimination_begin(const selection_engine &engine, int G, int S, ivec labels, dmat table, ivec sizes,
                              imat sets, dmat working, ivec order);
void elimination_pass(elimination &state, thread_pool *pool, int pass);
