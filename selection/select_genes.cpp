#include "selection/select_genes.h"

#include <cstdio>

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
    for (int i = 1; i <= G; i++) {
        for (int j = 1; j <= S; j++) working[i][j] = table[i][j];
        sets[1][i] = i;
    }
    for (int pass = 1; pass <= c - 1; pass++) {
        int n = sizes[pass], kept = sizes[pass + 1];
        if (show_progress) std::printf("II=%d ngene=%d\n", pass, n);
        if (engine.literal)
            rank_genes(n, S, labels, working, order);
        else
            rank_genes_fast(n, S, labels, working, order, engine.pool);
        for (int j = 1; j <= kept; j++) sets[pass + 1][j] = sets[pass][order[n - j + 1]];
        for (int j = 1; j <= kept; j++)
            for (int s = 1; s <= S; s++) working[j][s] = table[sets[pass + 1][j]][s];
    }
}

int select_genes_with(const selection_engine &engine, int G, cmat names, int S, ivec labels, dmat table,
                      const char *report_name)
{
    int c = size_schedule(G, nullptr);
    ivec sizes = intvector(1, c);
    size_schedule(G, &sizes);
    imat sets = raggedmatrix(1, c, sizes);
    dmat working = matrix(1, G, 1, S);
    ivec order = intvector(1, G);
    dvec weights = dvector(1, G);
    ivec training_labels = intvector(1, S);

    run_elimination(engine, G, S, labels, table, sizes, sets, working, order, true);

    gene_sets recorded{c, sizes, sets};
    int status = evaluate_and_report(engine, recorded, names, S, labels, table, working, weights, training_labels, report_name);

    intvector_free(order, 1, G);
    raggedmatrix_free(sets, 1, c);
    dvector_free(weights, 1, G);
    matrix_free(working, 1, G, 1, S);
    intvector_free(training_labels, 1, S);
    intvector_free(sizes, 1, c);
    return status;
}
