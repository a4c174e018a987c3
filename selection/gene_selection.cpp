#include "selection/gene_selection.h"

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "numerics/memory/allocation_ledger.h"
#include "numerics/memory/arrays.h"
#include "numerics/parallel/team_policy.h"
#include "numerics/parallel/thread_pool.h"
#include "selection/elimination.h"
#include "selection/evaluate.h"

namespace {

void refuse(const std::string &what) { throw selection_input_error(what); }

void check_value(const table_view &table, int g, int s)
{
    if (!std::isfinite(table.at(g, s)))
        refuse("gene " + std::to_string(g + 1) + ", sample " + std::to_string(s + 1) +
               ": the value is not a finite number; impute such values or drop the gene");
    else if (std::fabs(table.at(g, s)) > LARGEST_VALUE)
        refuse("gene " + std::to_string(g + 1) + ", sample " + std::to_string(s + 1) +
               ": the value is larger in magnitude than " + LARGEST_VALUE_TEXT + "; sums of its square would overflow");
}

bool gene_is_sound(const table_view &table, int g)
{
    bool sound = true;
    for (int s = 0; s < table.samples; s++) sound &= std::fabs(table.at(g, s)) <= LARGEST_VALUE; // false for a NaN too
    return sound;
}

// The genes are checked on the workers; the first unsound one (in gene
// order, whichever worker found it) is then read again to name its first
// unsound value, so the error is the one a check in order would give.
void check_table(const table_view &table, thread_pool *pool)
{
    if (table.genes < 1) refuse("the table has no genes");
    if (table.samples < 1) refuse("the table has no samples");
    if (!table.values && !table.gene_rows) refuse("the table has no values");
    std::atomic<int> first_unsound{table.genes};
    parallel_for(pool, table.genes, 512, [&](int, int begin, int end) {
        for (int g = begin; g < end; g++)
            if (!gene_is_sound(table, g)) {
                int seen = first_unsound.load();
                while (g < seen && !first_unsound.compare_exchange_weak(seen, g)) {
                }
                return;
            }
    });
    const int g = first_unsound.load();
    for (int s = 0; g < table.genes && s < table.samples; s++) check_value(table, g, s);
}

// Leave-one-out judgement needs two samples of each class (one stays in
// training when the other is left out); the passes alone need one.
void check_labels(std::span<const int> labels, int samples, int fewest)
{
    if (labels.size() != static_cast<std::size_t>(samples))
        refuse(std::to_string(labels.size()) + " labels for " + std::to_string(samples) + " samples");
    int first = 0, second = 0;
    for (std::size_t s = 0; s < labels.size(); s++) {
        if (labels[s] != 0 && labels[s] != 1)
            refuse("sample " + std::to_string(s + 1) + " has the label " + std::to_string(labels[s]) +
                   "; labels must be 0 or 1");
        (labels[s] == 1 ? first : second)++;
    }
    for (int k : {1, 0}) {
        int count = k == 1 ? first : second;
        if (count < fewest)
            refuse("class " + std::to_string(k) + " has " + std::to_string(count) + (count == 1 ? " sample" : " samples") +
                   (fewest == 2 ? "; leave-one-out needs at least 2 samples in each class"
                                : "; the elimination needs a sample of each class"));
    }
}

// The caller's table as offset-indexed rows [1..G][1..S]: rows lent in place
// when the caller's rows are genes, otherwise a transposed copy.
struct gene_rows {
    std::vector<dvec> rows;
    std::vector<double> copy;
};

dmat rows_of(const table_view &view, gene_rows &held)
{
    const int G = view.genes, S = view.samples;
    held.rows.resize(static_cast<std::size_t>(G));
    // Read only: no routine of the selection writes to its table.
    if (view.gene_rows) {
        for (int g = 0; g < G; g++) held.rows[static_cast<std::size_t>(g)] = dvec(const_cast<double *>(view.gene_rows[g]), 1, S);
        return dmat(held.rows.data(), 1, G);
    }
    const double *base = view.values;
    if (view.layout == table_layout::samples_by_genes) {
        held.copy.resize(static_cast<std::size_t>(G) * S);
        for (int s = 0; s < S; s++)
            for (int g = 0; g < G; g++) held.copy[static_cast<std::size_t>(g) * S + s] = view.at(g, s);
        base = held.copy.data();
    }
    for (int g = 0; g < G; g++)
        held.rows[static_cast<std::size_t>(g)] = dvec(const_cast<double *>(base) + static_cast<std::size_t>(g) * S, 1, S);
    return dmat(held.rows.data(), 1, G);
}

ivec labels_of(std::span<const int> labels)
{
    const int S = static_cast<int>(labels.size());
    ivec out = intvector(1, S);
    for (int s = 1; s <= S; s++) out[s] = labels[static_cast<std::size_t>(s - 1)];
    return out;
}

} // namespace

std::vector<int> size_schedule(int genes)
{
    std::vector<int> sizes;
    for (int size = genes; size > 0; size = static_cast<int>(size * 0.9)) sizes.push_back(size);
    return sizes;
}

selection_result select_genes(const table_view &view, std::span<const int> labels_in, const selection_options &options)
{
    check_table(view, options.literal ? nullptr : options.pool);
    check_labels(labels_in, view.samples, options.judge_sets ? 2 : 1);
    allocation_ledger ledger;
    ledger.limit = options.memory_limit;
    ledger_scope scope(ledger);

    const int G = view.genes, S = view.samples;
    const selection_engine engine{options.literal, options.literal ? nullptr : options.pool};
    gene_rows held;
    dmat table = rows_of(view, held);
    ivec labels = labels_of(labels_in);

    int c = size_schedule(G, nullptr);
    ivec sizes = intvector(1, c);
    size_schedule(G, &sizes);
    imat sets = raggedmatrix(1, c, sizes);
    // The literal path copies every kept row into `working`; the fast path
    // reads the table's rows in place.
    int working_rows = engine.literal ? G : 0;
    dmat working = engine.literal ? matrix(1, working_rows, 1, S) : dmat();
    ivec order = intvector(1, G);
    dvec weights = dvector(1, G);
    ivec training_labels = intvector(1, S);

    auto before_pass = [&](int pass, int n) {
        if (options.check_interrupt) options.check_interrupt();
        if (options.pass_started) options.pass_started(pass, n);
    };
    // Levels first_judged..c hold the sets of at most LARGEST_REPORTED_SET genes.
    int first_judged = c + 1;
    while (first_judged > 1 && sizes[first_judged - 1] <= LARGEST_REPORTED_SET) first_judged--;
    // Only while the pool gets every core: its workers then wait for the
    // sets, which beside other work would hold their cores from it.
    const bool overlapped = options.judge_sets && !engine.literal && engine.pool &&
                            thread_pool_workers_worth_using(engine.pool) >= thread_pool_size(engine.pool);
    // Errors of each level judged, kept until the result holds the sets.
    std::vector<int> level_errors(static_cast<std::size_t>(c) + 1, -1);
    // The fast path reads the set of level k where its rows lie in the
    // table, through `rows`.
    auto rows_of_level = [&](int k, std::vector<dvec> &rows) {
        for (int j = 1; j <= sizes[k]; j++) rows.push_back(table[sets[k][j]]);
        return dmat(rows.data(), 1, sizes[k]);
    };
    if (!overlapped) {
        run_elimination(engine, G, S, labels, table, sizes, sets, working, order, before_pass);
    } else {
        // The fast path judges the sets while the last passes make them:
        // the passes that make a judged set (the first excepted) run on
        // the calling thread alone, with no pool, while the workers judge
        // the larger sets made before.
        // Which thread runs a pass or a fold never changes a result.
        elimination state = elimination_begin(engine, G, S, labels, table, sizes, sets, working, order);
        for (int pass = 1; pass < first_judged; pass++) {
            before_pass(pass, sizes[pass]);
            elimination_pass(state, engine.pool, pass);
        }
        const int count = c - first_judged + 1;
        std::vector<int> judged_sizes;
        for (int k = first_judged; k <= c; k++) judged_sizes.push_back(sizes[k]);
        std::vector<std::vector<dvec>> level_rows(static_cast<std::size_t>(count));
        auto make_level = [&](int t) {
            const int k = first_judged + t;
            if (t > 0) {
                before_pass(k - 1, sizes[k - 1]);
                elimination_pass(state, nullptr, k - 1);
            }
            return rows_of_level(k, level_rows[static_cast<std::size_t>(t)]);
        };
        leave_one_out_errors_of_sets_made(S, labels, judged_sizes, make_level, engine.pool, [&](int t, int errors) {
            level_errors[static_cast<std::size_t>(first_judged + t)] = errors;
            if (t + 1 < count && options.check_interrupt) options.check_interrupt();
        });
    }

    selection_result result;
    result.genes = G;
    result.samples = S;
    for (int k = 1; k <= c; k++) {
        result.sizes.push_back(sizes[k]);
        std::vector<int> genes(static_cast<std::size_t>(sizes[k]));
        for (int j = 1; j <= sizes[k]; j++) genes[static_cast<std::size_t>(j - 1)] = sets[k][j] - 1;
        result.sets.push_back(std::move(genes));
    }
    result.errors.assign(static_cast<std::size_t>(c), -1);

    // Level k of the schedule judged, smallest first.
    auto judged = [&](int k, int errors) {
        result.errors[static_cast<std::size_t>(k - 1)] = errors;
        if (options.set_judged) options.set_judged(judged_set{sizes[k], errors, result.sets[static_cast<std::size_t>(k - 1)]});
    };
    if (options.judge_sets && engine.literal) {
        if (options.judging_started) options.judging_started();
        for (int k = c; k >= first_judged; k--) {
            int n = sizes[k];
            if (options.check_interrupt) options.check_interrupt();
            ivec genes = sets[k];
            for (int j = 1; j <= n; j++)
                for (int s = 1; s <= S; s++) working[j][s] = table[genes[j]][s];
            judged(k, leave_one_out_errors(n, S, labels, working, weights, training_labels));
        }
    } else if (options.judge_sets && overlapped) {
        if (options.judging_started) options.judging_started();
        for (int k = c; k >= first_judged; k--) judged(k, level_errors[static_cast<std::size_t>(k)]);
    } else if (options.judge_sets) {
        if (options.judging_started) options.judging_started();
        // Each set's row goes out as soon as it and the smaller ones are
        // counted.
        int count = c - first_judged + 1;
        std::vector<std::vector<dvec>> rows(static_cast<std::size_t>(count));
        std::vector<dmat> judged_rows;
        std::vector<int> judged_sizes;
        for (int t = 0; t < count; t++) {
            judged_rows.push_back(rows_of_level(c - t, rows[static_cast<std::size_t>(t)]));
            judged_sizes.push_back(sizes[c - t]);
        }
        if (count > 0 && options.check_interrupt) options.check_interrupt();
        leave_one_out_errors_of_sets(S, labels, judged_rows, judged_sizes, engine.pool, [&](int t, int errors) {
            judged(c - t, errors);
            if (t + 1 < count && options.check_interrupt) options.check_interrupt();
        });
    }

    intvector_free(order, 1, G);
    raggedmatrix_free(sets, 1, c);
    dvector_free(weights, 1, G);
    if (working) matrix_free(working, 1, working_rows, 1, S);
    intvector_free(training_labels, 1, S);
    intvector_free(sizes, 1, c);
    intvector_free(labels, 1, S);
    return result;
}

std::vector<int> midpoint_predictions(const table_view &training, std::span<const int> training_labels,
                                      const std::vector<int> &genes, const table_view &tested, bool literal)
{
    if (training_labels.size() != static_cast<std::size_t>(training.samples))
        refuse(std::to_string(training_labels.size()) + " labels for " + std::to_string(training.samples) +
               " samples");
    allocation_ledger ledger;
    ledger_scope scope(ledger);
    const int n = static_cast<int>(genes.size()), T = training.samples;
    std::vector<int> classes(static_cast<std::size_t>(tested.samples));
    if (n == 0) return classes;
    dmat rows = matrix(1, n, 1, T);
    for (int j = 1; j <= n; j++)
        for (int t = 1; t <= T; t++) rows[j][t] = training.at(genes[static_cast<std::size_t>(j - 1)], t - 1);
    ivec labels = labels_of(training_labels);
    dvec midpoint_sums = dvector(1, n), second_means = dvector(1, n), weights = dvector(1, n), sample = dvector(1, n);
    midpoint_train(n, T, labels, rows, midpoint_sums, second_means, weights, !literal);
    for (int s = 0; s < tested.samples; s++) {
        for (int j = 1; j <= n; j++) sample[j] = tested.at(genes[static_cast<std::size_t>(j - 1)], s);
        classes[static_cast<std::size_t>(s)] = midpoint_decide(n, weights, midpoint_sums, sample);
    }
    dvector_free(sample, 1, n);
    dvector_free(weights, 1, n);
    dvector_free(second_means, 1, n);
    dvector_free(midpoint_sums, 1, n);
    intvector_free(labels, 1, T);
    matrix_free(rows, 1, n, 1, T);
    return classes;
}
