/*
 * Narrows genes 1..G to nested sets: each pass ranks the current set and keeps the end of that
 * ranking as the next row of sets. The kept genes' values, copied or pointed to, carry over
 * between passes, so each pass relies on the one before it.
 */
#include "selection/elimination.h"

#include <vector>

#include "selection/gene_selection.h"
#include "selection/rank_genes.h"

elimination elimination_begin(const selection_engine &engine, int G, int S, ivec labels, dmat table, ivec sizes,
                              imat sets, dmat working, ivec order)
{
    elimination state{engine.literal, G, S, labels, table, sizes, sets, working, order, {}};
    for (int i = 1; i <= G; i++) sets[1][i] = i;
    // The fast path reads the kept genes' rows where they lie in the table
    // instead of copying them into `working` (the values are the same), which
    // saves a copy of the table in memory and the time to make it.
    if (engine.literal) {
        for (int i = 1; i <= G; i++)
            for (int j = 1; j <= S; j++) working[i][j] = table[i][j];
    } else {
        state.kept_rows.resize(static_cast<size_t>(G));
        for (int i = 1; i <= G; i++) state.kept_rows[static_cast<size_t>(i - 1)] = table[i];
    }
    return state;
}

void elimination_pass(elimination &state, thread_pool *pool, int pass)
{
    const int S = state.S, n = state.sizes[pass], next = state.sizes[pass + 1];
    imat sets = state.sets;
    ivec order = state.order;
    if (state.literal) {
        dmat working = state.working;
        rank_genes(n, S, state.labels, working, order);
        // order holds positions within the current row, not gene numbers, hence the lookup through
        // sets[pass]. With n = 8 and next = 4, j = 1..4 take order[8] down to order[5].
        for (int j = 1; j <= next; j++) sets[pass + 1][j] = sets[pass][order[n - j + 1]];
        // Refilled from the full table by gene number, so overwriting rows in place loses none
        // still needed.
        for (int j = 1; j <= next; j++)
            for (int s = 1; s <= S; s++) working[j][s] = state.table[sets[pass + 1][j]][s];
    } else {
        // A view over kept_rows: the rows assigned below are those the next pass ranks.
        dmat kept(state.kept_rows.data(), 1, state.G);
        rank_genes_fast(n, S, state.labels, kept, order, pool);
        for (int j = 1; j <= next; j++) sets[pass + 1][j] = sets[pass][order[n - j + 1]];
        for (int j = 1; j <= next; j++) kept[j] = state.table[sets[pass + 1][j]];
    }
}

void run_elimination(const selection_engine &engine, int G, int S, ivec labels, dmat table, ivec sizes, imat sets,
                     dmat working, ivec order, const pass_hook &before_pass)
{
    const int c = static_cast<int>(size_schedule(G).size());
    elimination state = elimination_begin(engine, G, S, labels, table, sizes, sets, working, order);
    // Pass c - 1 fills row c, which is never ranked; a schedule of one size runs no pass.
    for (int pass = 1; pass <= c - 1; pass++) {
        if (before_pass) before_pass(pass, sizes[pass]);
        elimination_pass(state, engine.pool, pass);
    }
}
