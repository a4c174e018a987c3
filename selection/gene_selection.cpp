#include "selection/gene_selection.h"

#include <string>
#include <vector>

#include "numerics/memory/allocation_ledger.h"
#include "numerics/memory/arrays.h"
#include "numerics/parallel/team_policy.h"
#include "numerics/parallel/thread_pool.h"
#include "selection/elimination.h"
#include "selection/evaluate.h"
#include "selection/input_check.h"

namespace {

// The caller's table as offset-indexed rows [1..G][1..S]: rows lent in place
// when the caller's rows are genes, otherwise a transposed copy.
struct gene_rows {
    std::vector<dvec> rows;
    std::vector<double> copy;
};

// The returned matrix points at held.rows, and those rows at the caller's memory or held.copy, so
// held must outlive it and its vectors must not be resized meanwhile.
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
        // Transposes so that each gene's samples are contiguous: with G = 3 and S = 2, gene 1 of
        // sample 0 moves from values[1] to copy[2].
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

// What one selection holds while it runs: the table and labels as the
// passes read them, the schedule sizes[1..c] and the nested sets, and the
// scratch of the passes and of the literal judging. Levels
// first_judged..c hold the sets of at most LARGEST_REPORTED_SET genes.
struct selection_run {
    selection_run(const selection_options &o, const selection_engine &e) : options(o), engine(e) {}
    const selection_options &options;
    selection_engine engine;
    int G = 0, S = 0, c = 0, first_judged = 0;
    gene_rows held;
    dmat table;
    ivec labels, sizes;
    imat sets;
    // The literal path copies every kept row into `working`; the fast path
    // reads the table's rows in place.
    int working_rows = 0;
    dmat working;
    ivec order;
    dvec weights;
    ivec training_labels;
};

void run_begin(selection_run &run, const table_view &view, std::span<const int> labels)
{
    const int G = view.genes, S = view.samples;
    run.G = G;
    run.S = S;
    run.table = rows_of(view, run.held);
    run.labels = labels_of(labels);
    const std::vector<int> schedule = size_schedule(G);
    const int c = static_cast<int>(schedule.size());
    run.c = c;
    run.first_judged = c + 1 - static_cast<int>(judged_positions(schedule).size());
    run.sizes = intvector(1, c);
    for (int k = 1; k <= c; k++) run.sizes[k] = schedule[static_cast<std::size_t>(k - 1)];
    run.sets = raggedmatrix(1, c, run.sizes);
    run.working_rows = run.engine.literal ? G : 0;
    run.working = run.engine.literal ? matrix(1, run.working_rows, 1, S) : dmat();
    run.order = intvector(1, G);
    run.weights = dvector(1, G);
    run.training_labels = intvector(1, S);
}

void run_end(selection_run &run)
{
    const int G = run.G, S = run.S, c = run.c;
    intvector_free(run.order, 1, G);
    raggedmatrix_free(run.sets, 1, c);
    dvector_free(run.weights, 1, G);
    if (run.working) matrix_free(run.working, 1, run.working_rows, 1, S);
    intvector_free(run.training_labels, 1, S);
    intvector_free(run.sizes, 1, c);
    intvector_free(run.labels, 1, S);
}

void before_pass(const selection_run &run, int pass, int n)
{
    if (run.options.check_interrupt) run.options.check_interrupt();
    if (run.options.pass_started) run.options.pass_started(pass, n);
}

// The set of level k where its rows lie in the table, through `rows`.
dmat rows_of_level(const selection_run &run, int k, std::vector<dvec> &rows)
{
    for (int j = 1; j <= run.sizes[k]; j++) rows.push_back(run.table[run.sets[k][j]]);
    return dmat(rows.data(), 1, run.sizes[k]);
}

// Only while the pool gets every core: its workers then wait for the sets,
// which beside other work would hold their cores from it.
bool judging_beside_the_passes(const selection_run &run)
{
    return run.options.judge_sets && !run.engine.literal && run.engine.pool &&
           thread_pool_workers_worth_using(run.engine.pool) >= thread_pool_size(run.engine.pool);
}

// The fast path judges the sets while the last passes make them: the passes
// that make a judged set (the first excepted) run on the calling thread
// alone, with no pool, while the workers judge the larger sets made before.
// Which thread runs a pass or a fold never changes a result. level_errors[k] receives the count of level k.
void eliminate_while_judging(selection_run &run, std::vector<int> &level_errors)
{
    const int c = run.c, first_judged = run.first_judged;
    elimination state =
        elimination_begin(run.engine, run.G, run.S, run.labels, run.table, run.sizes, run.sets, run.working, run.order);
    for (int pass = 1; pass < first_judged; pass++) {
        before_pass(run, pass, run.sizes[pass]);
        elimination_pass(state, run.engine.pool, pass);
    }
    const int count = c - first_judged + 1;
    std::vector<int> judged_sizes;
    for (int k = first_judged; k <= c; k++) judged_sizes.push_back(run.sizes[k]);
    std::vector<std::vector<dvec>> level_rows(static_cast<std::size_t>(count));
    auto make_level = [&](int t) {
        const int k = first_judged + t;
        if (t > 0) {
            before_pass(run, k - 1, run.sizes[k - 1]);
            elimination_pass(state, nullptr, k - 1);
        }
        return rows_of_level(run, k, level_rows[static_cast<std::size_t>(t)]);
    };
    leave_one_out_errors_of_sets_made(run.S, run.labels, judged_sizes, make_level, run.engine.pool, [&](int t, int errors) {
        level_errors[static_cast<std::size_t>(first_judged + t)] = errors;
        if (t + 1 < count && run.options.check_interrupt) run.options.check_interrupt();
    });
}

// The schedule and every set, genes from 0; no set judged yet.
selection_result result_of(const selection_run &run)
{
    selection_result result;
    result.genes = run.G;
    result.samples = run.S;
    for (int k = 1; k <= run.c; k++) {
        result.sizes.push_back(run.sizes[k]);
        std::vector<int> genes(static_cast<std::size_t>(run.sizes[k]));
        for (int j = 1; j <= run.sizes[k]; j++) genes[static_cast<std::size_t>(j - 1)] = run.sets[k][j] - 1;
        result.sets.push_back(std::move(genes));
    }
    result.errors.assign(static_cast<std::size_t>(run.c), -1);
    return result;
}

// Level k of the schedule judged: into the result and to the row sink,
// smallest set first.
void set_judged(const selection_run &run, selection_result &result, int k, int errors)
{
    result.errors[static_cast<std::size_t>(k - 1)] = errors;
    if (run.options.set_judged)
        run.options.set_judged(judged_set{run.sizes[k], errors, result.sets[static_cast<std::size_t>(k - 1)]});
}

void judge_literal(selection_run &run, selection_result &result)
{
    for (int k = run.c; k >= run.first_judged; k--) {
        int n = run.sizes[k];
        if (run.options.check_interrupt) run.options.check_interrupt();
        ivec genes = run.sets[k];
        for (int j = 1; j <= n; j++)
            for (int s = 1; s <= run.S; s++) run.working[j][s] = run.table[genes[j]][s];
        set_judged(run, result, k, leave_one_out_errors(n, run.S, run.labels, run.working, run.weights, run.training_labels));
    }
}

// Each set's row goes out as soon as it and the smaller ones are counted.
void judge_fast(selection_run &run, selection_result &result)
{
    const int c = run.c, count = c - run.first_judged + 1;
    std::vector<std::vector<dvec>> rows(static_cast<std::size_t>(count));
    std::vector<dmat> judged_rows;
    std::vector<int> judged_sizes;
    for (int t = 0; t < count; t++) {
        judged_rows.push_back(rows_of_level(run, c - t, rows[static_cast<std::size_t>(t)]));
        judged_sizes.push_back(run.sizes[c - t]);
    }
    if (count > 0 && run.options.check_interrupt) run.options.check_interrupt();
    leave_one_out_errors_of_sets(run.S, run.labels, judged_rows, judged_sizes, run.engine.pool, [&](int t, int errors) {
        set_judged(run, result, c - t, errors);
        if (t + 1 < count && run.options.check_interrupt) run.options.check_interrupt();
    });
}

} // namespace

selection_result select_genes(const table_view &view, std::span<const int> labels, const selection_options &options)
{
    check_selection_input(view, labels, options);
    allocation_ledger ledger;
    ledger.limit = options.memory_limit;
    ledger_scope scope(ledger);

    selection_run run(options, selection_engine{options.literal, options.literal ? nullptr : options.pool});
    run_begin(run, view, labels);
    const bool overlapped = judging_beside_the_passes(run);
    // Errors of each level judged beside the passes, kept until the result
    // holds the sets.
    std::vector<int> level_errors(static_cast<std::size_t>(run.c) + 1, -1);
    if (!overlapped)
        run_elimination(run.engine, run.G, run.S, run.labels, run.table, run.sizes, run.sets, run.working, run.order,
                        [&](int pass, int n) { before_pass(run, pass, n); });
    else
        eliminate_while_judging(run, level_errors);

    selection_result result = result_of(run);
    if (options.judge_sets) {
        if (options.judging_started) options.judging_started();
        if (run.engine.literal)
            judge_literal(run, result);
        else if (overlapped)
            for (int k = run.c; k >= run.first_judged; k--) set_judged(run, result, k, level_errors[static_cast<std::size_t>(k)]);
        else
            judge_fast(run, result);
    }
    run_end(run);
    return result;
}

std::vector<midpoint_call> midpoint_calls(const table_view &training, std::span<const int> training_labels,
                                          const std::vector<int> &genes, const table_view &tested, bool literal)
{
    check_label_count(training_labels, training.samples);
    allocation_ledger ledger;
    ledger_scope scope(ledger);
    const int n = static_cast<int>(genes.size()), T = training.samples;
    std::vector<midpoint_call> calls(static_cast<std::size_t>(tested.samples));
    if (n == 0) {
        // No genes: every score is 0, on the midpoint, and a tie is class 1
        // as the rule's comparison 0 <= 0 gives it.
        for (midpoint_call &c : calls) c.cls = 1;
        return calls;
    }
    dmat rows = matrix(1, n, 1, T);
    for (int j = 1; j <= n; j++)
        for (int t = 1; t <= T; t++) rows[j][t] = training.at(genes[static_cast<std::size_t>(j - 1)], t - 1);
    ivec labels = labels_of(training_labels);
    dvec midpoint_sums = dvector(1, n), second_means = dvector(1, n), weights = dvector(1, n), sample = dvector(1, n);
    midpoint_train(n, T, labels, rows, midpoint_sums, second_means, weights, !literal);
    for (int s = 0; s < tested.samples; s++) {
        for (int j = 1; j <= n; j++) sample[j] = tested.at(genes[static_cast<std::size_t>(j - 1)], s);
        const midpoint_sums_of_sample sums = midpoint_score(n, weights, midpoint_sums, sample);
        midpoint_call &c = calls[static_cast<std::size_t>(s)];
        // The class is the rule's own comparison; the distance halves it
        // (2 b - a) exactly, so its sign agrees with the class.
        c.cls = sums.a <= 2.0 * sums.b ? 1 : 0;
        c.score = sums.b;
        c.midpoint = sums.a / 2;
        c.distance = (2.0 * sums.b - sums.a) / 2;
    }
    dvector_free(sample, 1, n);
    dvector_free(weights, 1, n);
    dvector_free(second_means, 1, n);
    dvector_free(midpoint_sums, 1, n);
    intvector_free(labels, 1, T);
    matrix_free(rows, 1, n, 1, T);
    return calls;
}

std::vector<int> midpoint_predictions(const table_view &training, std::span<const int> training_labels,
                                      const std::vector<int> &genes, const table_view &tested, bool literal)
{
    std::vector<int> classes;
    for (const midpoint_call &c : midpoint_calls(training, training_labels, genes, tested, literal)) classes.push_back(c.cls);
    return classes;
}
