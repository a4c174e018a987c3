#include "selection/elimination.h"

#include <vector>

#include "selection/rank_genes.h"

int size_schedule(int G, ivec *sizes)
{
    int c = 0;
    for (int size = G; size != 0; size = static_cast<int>(size * 0.9)) {
        c++;
        if (sizes) (*sizes)[c] = size;
    }
    return c;
}

void run_elimination(const selection_engine &engine, int G, int S, ivec labels, dmat table, ivec sizes, imat sets,
                     dmat working, ivec order, const pass_hook &before_pass)
{
    int c = size_schedule(G, nullptr);
    for (int i = 1; i <= G; i++) sets[1][i] = i;
    // The fast path reads the kept genes' rows where they lie in the table
    // instead of copying them into `working` (the values are the same), which
    // saves a copy of the table in memory and the time to make it.
    std::vector<dvec> kept_rows;
    if (engine.literal) {
        for (int i = 1; i <= G; i++)
            for (int j = 1; j <= S; j++) working[i][j] = table[i][j];
    } else {
        kept_rows.resize(static_cast<size_t>(G));
        for (int i = 1; i <= G; i++) kept_rows[static_cast<size_t>(i - 1)] = table[i];
    }
    dmat kept(kept_rows.data(), 1, G);
    for (int pass = 1; pass <= c - 1; pass++) {
        int n = sizes[pass], next = sizes[pass + 1];
        if (before_pass) before_pass(pass, n);
        if (engine.literal)
            rank_genes(n, S, labels, working, order);
        else
            rank_genes_fast(n, S, labels, kept, order, engine.pool);
        for (int j = 1; j <= next; j++) sets[pass + 1][j] = sets[pass][order[n - j + 1]];
        if (engine.literal) {
            for (int j = 1; j <= next; j++)
                for (int s = 1; s <= S; s++) working[j][s] = table[sets[pass + 1][j]][s];
        } else {
            for (int j = 1; j <= next; j++) kept[j] = table[sets[pass + 1][j]];
        }
    }
}
