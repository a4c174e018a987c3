// genesel-tools cv's folds, one task at a time: locally on a pool of the
// call's own, or one by one wherever the package sends them (a Dask
// cluster), both through validation's runner; the package merges the
// tasks' pieces the same way in both cases.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <string>
#include <tuple>
#include <vector>

#include "numerics/memory/fatal_error.h"
#include "numerics/parallel/thread_pool.h"
#include "numpy_table.h"
#include "python_calls.h"
#include "settings/run_settings.h"
#include "validation/cv_estimate.h"
#include "validation/cv_folds.h"
#include "validation/cv_summary.h"
#include "validation/permutation_test.h"
#include "validation/stability.h"

namespace {

// The fold count as the folds' messages spell it.
constexpr folds_wording python_folds{"folds=", "folds=None"};

// The C-ordered genes-by-samples block the tasks read, and the view of it.
using genes_by_samples_block = py::array_t<double, py::array::c_style | py::array::forcecast>;

genes_by_samples_block genes_by_samples(const py::array &values)
{
    if (values.ndim() != 2) throw py::value_error("the table must be two-dimensional");
    auto block = genes_by_samples_block::ensure(values);
    if (!block) throw py::error_already_set();
    return block;
}

table_view view_of(const genes_by_samples_block &block)
{
    table_view view;
    view.values = block.data();
    view.genes = static_cast<int>(block.shape(0));
    view.samples = static_cast<int>(block.shape(1));
    return view;
}

// A task's piece as the package holds it (and sends it back from a
// cluster's worker): a dict of plain lists; "task" is the fold.
py::dict as_dict(const fold_piece &piece)
{
    py::dict out;
    out["plan"] = piece.plan;
    out["task"] = piece.fold;
    out["report_errors"] = piece.report_errors;
    out["report_sets"] = piece.report_sets;
    out["tested"] = piece.tested;
    out["predictions"] = piece.predictions;
    out["fold_sets"] = piece.fold_sets;
    out["scores"] = piece.scores;
    out["chosen_size"] = piece.chosen_size;
    out["procedure_predictions"] = piece.procedure_predictions;
    out["procedure_scores"] = piece.procedure_scores;
    return out;
}

fold_piece piece_of(const py::dict &d)
{
    using sets = std::vector<std::vector<int>>;
    fold_piece piece;
    piece.plan = d["plan"].cast<int>();
    piece.fold = d["task"].cast<int>();
    piece.report_errors = d["report_errors"].cast<std::vector<int>>();
    piece.report_sets = d["report_sets"].cast<sets>();
    piece.tested = d["tested"].cast<std::vector<int>>();
    piece.predictions = d["predictions"].cast<sets>();
    piece.fold_sets = d["fold_sets"].cast<sets>();
    piece.scores = d["scores"].cast<std::vector<std::vector<double>>>();
    piece.chosen_size = d["chosen_size"].cast<int>();
    piece.procedure_predictions = d["procedure_predictions"].cast<std::vector<int>>();
    piece.procedure_scores = d["procedure_scores"].cast<std::vector<double>>();
    if (piece.scores.size() != piece.predictions.size() || piece.procedure_scores.size() != piece.procedure_predictions.size())
        throw py::value_error("a piece with a score for each class it gives");
    return piece;
}

// The tasks over `pool` (null: on this thread), the GIL released while
// they compute; their pieces as dicts.
py::list run_tasks(const table_view &table, const std::vector<int> &labels, const std::vector<fold_plan> &plans,
                   const std::vector<fold_task> &tasks, int threads, bool follow_load, fold_run_options run)
{
    std::vector<fold_piece> pieces;
    try {
        py::gil_scoped_release released;
        owned_pool pool(pool_for(follow_load ? default_settings(threads) : chosen_settings(threads)));
        run.pool = pool.get();
        pieces = run_fold_tasks(table, labels, plans, tasks, run);
    } catch (const allocation_failure &e) {
        raise_memory_error(e.what(), table.genes, table.samples, 0);
    }
    py::list out;
    for (const fold_piece &piece : pieces) out.append(as_dict(piece));
    return out;
}

// One task: 0 for the run on every sample, f for fold f.
py::dict cv_task(const py::array &values_in, const py::array &labels_in, const std::vector<int> &fold_of, int folds,
                 int task, bool literal)
{
    const genes_by_samples_block values = genes_by_samples(values_in);
    const std::vector<int> labels = labels_from_array(labels_in);
    fold_run_options run;
    run.literal = literal;
    py::list pieces = run_tasks(view_of(values), labels, {given_plan(fold_of, folds)}, {fold_task{0, task}}, 1, false, run);
    return pieces[0].cast<py::dict>();
}

// The run on every sample once, then every fold of every plan (fold_of of
// plan r in plans[r], its fold count in counts[r]), on `threads` workers,
// each task on one thread as cv runs them. The calling thread looks for
// Ctrl-C between its tasks' passes and after each; then no worker starts
// another, and the call raises.
py::list cv_local(const py::array &values_in, const py::array &labels_in, const std::vector<std::vector<int>> &plans_in,
                  const std::vector<int> &counts, int threads, bool follow_load, bool literal, py::object on_fold_done)
{
    const genes_by_samples_block values = genes_by_samples(values_in);
    const std::vector<int> labels = labels_from_array(labels_in);
    if (plans_in.empty() || plans_in.size() != counts.size()) throw py::value_error("one fold count for each plan");
    std::vector<fold_plan> plans;
    for (size_t r = 0; r < plans_in.size(); r++) plans.push_back(given_plan(plans_in[r], counts[r]));
    const std::vector<fold_task> tasks = every_fold_task(plans);
    fold_run_options run;
    run.literal = literal;
    run.check_interrupt = check_python_signals;
    run.fold_done = with_gil(on_fold_done);
    const int task_count = static_cast<int>(tasks.size());
    return run_tasks(view_of(values), labels, plans, tasks, threads < task_count ? threads : task_count, follow_load, run);
}

// The errors of each class as the package holds them (of one run, or
// means over repeats).
template <class figures>
py::dict class_dict(const figures &e)
{
    py::dict d;
    d["samples1"] = e.samples1;
    d["samples0"] = e.samples0;
    d["wrong1"] = e.wrong1;
    d["wrong0"] = e.wrong0;
    d["balanced"] = e.balanced;
    d["auc"] = e.auc;
    return d;
}

class_errors class_of(const py::dict &d)
{
    class_errors e;
    e.samples1 = d["samples1"].cast<int>();
    e.samples0 = d["samples0"].cast<int>();
    e.wrong1 = d["wrong1"].cast<int>();
    e.wrong0 = d["wrong0"].cast<int>();
    e.balanced = d["balanced"].cast<double>();
    e.auc = d["auc"].cast<double>();
    return e;
}

// One round's outcome from the run on every sample and the round's fold
// pieces, whichever machine ran them.
py::dict cv_merge(const py::dict &report, const py::list &pieces, const py::array &labels_in, const std::vector<int> &fold_of,
                  int folds, int genes)
{
    const std::vector<int> labels = labels_from_array(labels_in);
    if (fold_of.size() != labels.size()) throw py::value_error("a fold for each sample");
    std::vector<fold_piece> held;
    for (const py::handle &piece : pieces) held.push_back(piece_of(piece.cast<py::dict>()));
    std::vector<const fold_piece *> fold_pieces;
    for (const fold_piece &piece : held) {
        if (piece.fold < 1 || piece.fold > folds) throw py::value_error("a piece of a fold outside the plan");
        fold_pieces.push_back(&piece);
    }
    const cv_outcome o = merge_fold_pieces(labels, genes, given_plan(fold_of, folds), piece_of(report), fold_pieces);
    py::dict out;
    out["sizes"] = o.sizes;
    out["honest_errors"] = o.honest_errors;
    out["report_errors"] = o.report_errors;
    out["report_sets"] = o.report_sets;
    out["predictions"] = o.predictions;
    out["fold_sets"] = o.fold_sets;
    out["fold_chosen_sizes"] = o.fold_chosen_sizes;
    out["procedure_errors"] = o.procedure_errors;
    out["scores"] = o.scores;
    out["procedure_scores"] = o.procedure_scores;
    py::list by_class;
    for (const class_errors &e : o.by_class) by_class.append(class_dict(e));
    out["by_class"] = by_class;
    out["procedure_by_class"] = class_dict(o.procedure_by_class);
    return out;
}

// The folds genesel-tools cv makes: leave-one-out for folds 0 or the
// sample count, else stratified (seeds 1, 3, 7). fold_of[s], s from 0.
py::tuple cv_plan(const py::array &labels_in, int folds)
{
    const std::vector<int> labels = labels_from_array(labels_in);
    const int S = static_cast<int>(labels.size());
    fold_plan plan;
    if (folds == 0 || folds == S) {
        plan = leave_one_out_plan(S);
    } else {
        if (folds < 2) throw py::value_error("folds=" + std::to_string(folds) + ": the number of folds must be at least 2");
        std::string problem = stratified_problem(labels, folds, python_folds);
        if (!problem.empty()) throw py::value_error(problem);
        plan = stratified_plan(labels, folds);
    }
    std::string problem = training_problem(plan, labels);
    if (!problem.empty()) throw py::value_error(problem);
    return py::make_tuple(plan.folds, plan.leave_one_out, plan.fold_of);
}

// The splits of repeated K-fold as genesel-tools cv --repeats R --seed N
// draws them: fold_of[s] of each, s from 0.
std::vector<std::vector<int>> cv_plans(const py::array &labels_in, int folds, int repeats, int seed)
{
    const std::vector<int> labels = labels_from_array(labels_in);
    const int S = static_cast<int>(labels.size());
    if (folds < 2 || folds >= S)
        throw py::value_error("folds=" + std::to_string(folds) + ": repeated folds need a fold count from 2 to below the " +
                              std::to_string(S) + " samples");
    if (repeats < 1) throw py::value_error("repeats must be a whole number of at least 1");
    if (seed < 1 || seed > 30268) throw py::value_error("seed must be a whole number from 1 to 30268");
    std::string problem = stratified_problem(labels, folds, python_folds);
    if (!problem.empty()) throw py::value_error(problem);
    std::vector<std::vector<int>> out;
    for (const fold_plan &plan : repeated_stratified_plans(labels, folds, repeats, seed)) {
        problem = training_problem(plan, labels);
        if (!problem.empty()) throw py::value_error(problem);
        out.push_back(plan.fold_of);
    }
    return out;
}

// Whether a plan of the caller's (fold_of[s] from 1 to folds, s from 0)
// leaves every fold enough training samples; ValueError otherwise.
void cv_check_plan(const py::array &labels_in, const std::vector<int> &fold_of, int folds)
{
    const std::vector<int> labels = labels_from_array(labels_in);
    if (fold_of.size() != labels.size()) throw py::value_error("a fold for each sample");
    std::string problem = training_problem(given_plan(fold_of, folds), labels);
    if (!problem.empty()) throw py::value_error(problem);
}

// What the repeats add up to (honest_errors[r][size], procedure_errors[r]
// and fold_chosen_sizes[r][fold - 1] of each repeat r), with the whole
// procedure's line and the curve minimum's as genesel-tools cv prints them.
py::dict cv_summary(const std::vector<int> &sizes, const std::vector<std::vector<int>> &honest_errors,
                    const std::vector<int> &procedure_errors, const std::vector<std::vector<int>> &fold_chosen_sizes,
                    int samples)
{
    if (procedure_errors.empty() || honest_errors.size() != procedure_errors.size())
        throw py::value_error("honest and whole-procedure errors for each repeat");
    for (const std::vector<int> &repeat : honest_errors)
        if (repeat.size() != sizes.size()) throw py::value_error("an honest error count for each size");
    const repeats_summary s = summarize_repeats(sizes, honest_errors, procedure_errors, fold_chosen_sizes);
    py::dict out;
    out["honest_totals"] = s.honest_totals;
    out["honest_means"] = s.honest_means;
    out["curve_minimum"] = s.sizes[s.curve_minimum];
    out["procedure_mean"] = s.procedure_mean;
    out["procedure_sd"] = s.procedure_sd;
    out["lines"] = std::vector<std::string>{whole_procedure_line(s, samples), curve_minimum_line(s, samples)};
    return out;
}

// (gene, folds, places) of every gene the sets hold, genes from 0, in the
// order of genesel-tools cv's genes section.
std::vector<std::tuple<int, int, long>> tally_genes(const std::vector<std::vector<int>> &sets, int genes)
{
    std::vector<const std::vector<int> *> pointers;
    for (const std::vector<int> &set : sets) {
        for (int g : set)
            if (g < 0 || g >= genes) throw py::value_error("a gene outside the table");
        pointers.push_back(&set);
    }
    std::vector<std::tuple<int, int, long>> out;
    for (const gene_tally &t : tally_fold_genes(pointers, genes)) out.emplace_back(t.gene, t.folds, t.places);
    return out;
}

// The repeats' errors of each class (by_class[r][size] and procedure[r],
// as cv_merge gives them) as means, with the whole procedure's line.
py::dict cv_class_summary(const py::list &by_class, const py::list &procedure)
{
    if (by_class.empty() || by_class.size() != procedure.size()) throw py::value_error("the errors of each class for each repeat");
    const std::size_t sizes = by_class[0].cast<py::list>().size();
    py::list by_size;
    for (std::size_t p = 0; p < sizes; p++) {
        std::vector<class_errors> runs;
        for (const py::handle &repeat : by_class) runs.push_back(class_of(repeat.cast<py::list>()[p].cast<py::dict>()));
        by_size.append(class_dict(mean_class_errors(runs)));
    }
    std::vector<class_errors> runs;
    for (const py::handle &d : procedure) runs.push_back(class_of(d.cast<py::dict>()));
    const class_means m = mean_class_errors(runs);
    py::dict out;
    out["by_size"] = by_size;
    out["procedure"] = class_dict(m);
    out["line"] = class_errors_line("whole procedure by class", m, static_cast<int>(runs.size()));
    return out;
}

// Kuncheva's index by size and the final set's shares, from every repeat's
// fold sets ([repeat][fold - 1][size]) and the report's sets and errors.
py::dict cv_stability(const std::vector<int> &sizes, const std::vector<std::vector<std::vector<std::vector<int>>>> &fold_sets,
                      const std::vector<std::vector<int>> &report_sets, const std::vector<int> &report_errors, int genes)
{
    if (report_sets.size() != sizes.size() || report_errors.size() != sizes.size()) throw py::value_error("a report set for each size");
    std::vector<cv_outcome> outcomes;
    for (const auto &repeat : fold_sets) {
        cv_outcome o;
        o.sizes = sizes;
        o.report_sets = report_sets;
        o.report_errors = report_errors;
        o.fold_sets = repeat;
        for (const auto &fold : repeat) {
            if (fold.size() != sizes.size()) throw py::value_error("a fold set for each size");
            for (const auto &set : fold)
                for (int g : set)
                    if (g < 0 || g >= genes) throw py::value_error("a gene outside the table");
        }
        outcomes.push_back(std::move(o));
    }
    if (outcomes.empty()) throw py::value_error("the fold sets of at least one repeat");
    py::dict out;
    out["kuncheva"] = kuncheva_by_size(outcomes, genes);
    const std::size_t p = final_set_position(outcomes[0]);
    out["final_size"] = sizes[p];
    std::vector<std::pair<int, int>> shares;
    for (const gene_share &g : final_set_shares(outcomes, genes)) shares.emplace_back(g.gene, g.folds);
    out["final_shares"] = shares;
    return out;
}

// A permuted run as the package holds it (and sends it to a worker).
py::dict run_dict(const permuted_run &run)
{
    py::dict d;
    d["labels"] = run.labels;
    std::vector<std::vector<int>> plans;
    std::vector<int> counts;
    for (const fold_plan &plan : run.plans) {
        plans.push_back(plan.fold_of);
        counts.push_back(plan.folds);
    }
    d["plans"] = plans;
    d["counts"] = counts;
    return d;
}

permuted_run run_of(const py::dict &d)
{
    permuted_run run;
    run.labels = d["labels"].cast<std::vector<int>>();
    const auto plans = d["plans"].cast<std::vector<std::vector<int>>>();
    const auto counts = d["counts"].cast<std::vector<int>>();
    if (plans.size() != counts.size() || plans.empty()) throw py::value_error("a fold count for each plan of a permuted run");
    for (std::size_t r = 0; r < plans.size(); r++) {
        if (plans[r].size() != run.labels.size()) throw py::value_error("a fold for each sample of a permuted run");
        fold_plan plan = given_plan(plans[r], counts[r]);
        plan.labels = run.labels;
        plan.procedure_only = true;
        run.plans.push_back(std::move(plan));
    }
    return run;
}

// The permuted labellings genesel-tools cv --permutations N --seed S draws,
// each with its plans: leave-one-out for folds 0, else `repeats` stratified
// splits of its own labels seeded with fold_seed.
py::list cv_permuted_runs(const py::array &labels_in, int count, int seed, int folds, int repeats, int fold_seed)
{
    const std::vector<int> labels = labels_from_array(labels_in);
    if (count < 1 || count > 100000) throw py::value_error("permutations must be a whole number from 1 to 100000");
    if (seed < 1 || seed > 30268) throw py::value_error("seed must be a whole number from 1 to 30268");
    py::list out;
    for (const permuted_run &run : permuted_runs(labels, count, seed, split_request{folds, repeats, fold_seed})) out.append(run_dict(run));
    return out;
}

// Each permuted run's whole-procedure errors, all their folds side by side
// on `threads` workers as cv_local runs its tasks.
std::vector<double> cv_permutations_local(const py::array &values_in, const py::array &labels_in, const py::list &runs_in,
                                          int threads, bool follow_load, bool literal, py::object on_fold_done)
{
    const genes_by_samples_block values = genes_by_samples(values_in);
    const std::vector<int> labels = labels_from_array(labels_in);
    std::vector<permuted_run> runs;
    for (const py::handle &r : runs_in) runs.push_back(run_of(r.cast<py::dict>()));
    fold_run_options run;
    run.literal = literal;
    run.check_interrupt = check_python_signals;
    run.fold_done = with_gil(on_fold_done);
    const table_view table = view_of(values);
    std::vector<double> null_errors;
    try {
        py::gil_scoped_release released;
        owned_pool pool(pool_for(follow_load ? default_settings(threads) : chosen_settings(threads)));
        run.pool = pool.get();
        null_errors = cross_validate_with_permutations(table, labels, {}, runs, run).null_errors;
    } catch (const allocation_failure &e) {
        raise_memory_error(e.what(), table.genes, table.samples, 0);
    }
    return null_errors;
}

// One permuted run on this thread: the task a Dask worker runs.
double cv_permutation_task(const py::array &values_in, const py::array &labels_in, const py::dict &run_in, bool literal)
{
    const genes_by_samples_block values = genes_by_samples(values_in);
    const std::vector<int> labels = labels_from_array(labels_in);
    const permuted_run run = run_of(run_in);
    fold_run_options options;
    options.literal = literal;
    const table_view table = view_of(values);
    double errors = 0;
    try {
        py::gil_scoped_release released;
        errors = cross_validate_with_permutations(table, labels, {}, {run}, options).null_errors[0];
    } catch (const allocation_failure &e) {
        raise_memory_error(e.what(), table.genes, table.samples, 0);
    }
    return errors;
}

py::dict cv_permutation_summary(double observed, const std::vector<double> &null_errors, int seed)
{
    if (null_errors.empty()) throw py::value_error("the errors of at least one permuted run");
    const permutation_summary s = summarize_permutations(observed, null_errors);
    py::dict out;
    out["p_value"] = s.p_value;
    out["at_or_below"] = s.at_or_below;
    out["levels"] = s.levels;
    out["quantiles"] = s.quantiles;
    out["line"] = permutation_line(s, seed);
    return out;
}

} // namespace

void bind_cross_validation(py::module_ &m)
{
    m.def("cv_class_summary", &cv_class_summary, py::arg("by_class"), py::arg("procedure"));
    m.def("cv_stability", &cv_stability, py::arg("sizes"), py::arg("fold_sets"), py::arg("report_sets"), py::arg("report_errors"),
          py::arg("genes"));
    m.def("cv_permuted_runs", &cv_permuted_runs, py::arg("labels"), py::arg("count"), py::arg("seed"), py::arg("folds"),
          py::arg("repeats"), py::arg("fold_seed"));
    m.def("cv_permutations_local", &cv_permutations_local, py::arg("values"), py::arg("labels"), py::arg("runs"),
          py::arg("threads"), py::arg("follow_load"), py::arg("literal"), py::arg("on_fold_done"));
    m.def("cv_permutation_task", &cv_permutation_task, py::arg("values"), py::arg("labels"), py::arg("run"), py::arg("literal"));
    m.def("cv_permutation_summary", &cv_permutation_summary, py::arg("observed"), py::arg("null_errors"), py::arg("seed"));
    m.def("cv_plan", &cv_plan, py::arg("labels"), py::arg("folds"));
    m.def("cv_plans", &cv_plans, py::arg("labels"), py::arg("folds"), py::arg("repeats"), py::arg("seed"));
    m.def("cv_task", &cv_task, py::arg("values"), py::arg("labels"), py::arg("fold_of"), py::arg("folds"),
          py::arg("task"), py::arg("literal"));
    m.def("cv_local", &cv_local, py::arg("values"), py::arg("labels"), py::arg("plans"), py::arg("counts"),
          py::arg("threads"), py::arg("follow_load"), py::arg("literal"), py::arg("on_fold_done"));
    m.def("cv_merge", &cv_merge, py::arg("report"), py::arg("pieces"), py::arg("labels"), py::arg("fold_of"),
          py::arg("folds"), py::arg("genes"));
    m.def("cv_check_plan", &cv_check_plan, py::arg("labels"), py::arg("fold_of"), py::arg("folds"));
    m.def("cv_summary", &cv_summary, py::arg("sizes"), py::arg("honest_errors"), py::arg("procedure_errors"),
          py::arg("fold_chosen_sizes"), py::arg("samples"));
    m.def("tally_genes", &tally_genes, py::arg("sets"), py::arg("genes"));
}
