/*
 * Repeatedly ranks the genes and keeps about the best nine tenths until one is left, then passes
 * the recorded sets on for evaluation and reporting. select_genes wraps select_genes_with in an
 * engine taken from the environment; select_genes_with allocates the arrays, calls
 * run_elimination, then evaluate_and_report, whose status it returns.
 */
#include "selection/select_genes.h"

#include <cstdio>
#include <vector>

#include "selection/evaluate.h"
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

int select_genes(int G, cmat names, int S, ivec labels, dmat table, const char *report_name)
{
    selection_engine engine = selection_engine_from_environment();
    int status = select_genes_with(engine, G, names, S, labels, table, report_name);
    selection_engine_release(engine);
    return status;
}

void run_elimination(const selection_engine &engine, int G, int S, ivec labels, dmat table, ivec sizes, imat sets,
                     dmat working, ivec order, bool show_progress)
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
    // A view over kept_rows, which must not be resized from here on. Assigning kept[j] changes
    // which table row is seen, not the table's values.
    dmat kept(kept_rows.data(), 1, G);
    // One pass fewer than there are sizes, since row 1 is given; a single gene runs none.
    for (int pass = 1; pass <= c - 1; pass++) {
        int n = sizes[pass], next = sizes[pass + 1];
        if (show_progress) std::printf("II=%d ngene=%d\n", pass, n);
        if (engine.literal)
            rank_genes(n, S, labels, working, order);
        else
            rank_genes_fast(n, S, labels, kept, order, engine.pool);
        // order holds row positions in the current set, not gene numbers, so it is read through
        // sets[pass]. It ascends by score: with n = 10 and next = 9, j = 1 takes order[10], j = 9
        // takes order[2], and order[1] is dropped.
        for (int j = 1; j <= next; j++) sets[pass + 1][j] = sets[pass][order[n - j + 1]];
        // Rows are taken afresh from the table, not moved within working or kept, where an early
        // write could destroy a row still needed. Row j then matches sets[pass + 1][j] for the
        // next ranking.
        if (engine.literal) {
            for (int j = 1; j <= next; j++)
                for (int s = 1; s <= S; s++) working[j][s] = table[sets[pass + 1][j]][s];
        } else {
            for (int j = 1; j <= next; j++) kept[j] = table[sets[pass + 1][j]];
        }
    }
}

int select_genes_with(const selection_engine &engine, int G, cmat names, int S, ivec labels, dmat table,
                      const char *report_name)
{
    int c = size_schedule(G, nullptr);
    ivec sizes = intvector(1, c);
    size_schedule(G, &sizes);
    imat sets = raggedmatrix(1, c, sizes);
    // The literal path copies every kept row into `working`; the fast path
    // only the rows of a reported set.
    int working_rows = engine.literal || G < LARGEST_REPORTED_SET ? G : LARGEST_REPORTED_SET;
    dmat working = matrix(1, working_rows, 1, S);
    ivec order = intvector(1, G);
    dvec weights = dvector(1, G);
    ivec training_labels = intvector(1, S);

    run_elimination(engine, G, S, labels, table, sizes, sets, working, order, true);

    gene_sets recorded{c, sizes, sets};
    int status = evaluate_and_report(engine, recorded, names, S, labels, table, working, weights, training_labels, report_name);

    intvector_free(order, 1, G);
    raggedmatrix_free(sets, 1, c);
    dvector_free(weights, 1, G);
    matrix_free(working, 1, working_rows, 1, S);
    intvector_free(training_labels, 1, S);
    intvector_free(sizes, 1, c);
    return status;
}
