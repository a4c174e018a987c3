// genesel-tools cv's folds, one task at a time: locally on a pool of the
// call's own, or one by one wherever the package sends them (a Dask
// cluster). The package merges the tasks' pieces the same way in both cases.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "numerics/fatal_error.h"
#include "numerics/thread_pool.h"
#include "numpy_table.h"
#include "python_calls.h"
#include "settings/run_settings.h"
#include "validation/cv_estimate.h"
#include "validation/cv_folds.h"
#include "validation/cv_summary.h"

namespace {

// The fold count as cross_validate's messages spell it.
constexpr folds_wording python_folds{"folds=", "folds=None"};

// The data of a run, its rows lent from a C-ordered genes-by-samples block.
struct lent_data {
    std::vector<dvec> rows;
    std::vector<int> labels;
    expression_data data;
};

void lend(const double *values, int genes, int samples, const std::vector<int> &labels, lent_data &lent)
{
    lent.rows.resize(static_cast<std::size_t>(genes));
    for (int g = 0; g < genes; g++)
        lent.rows[static_cast<std::size_t>(g)] = dvec(const_cast<double *>(values) + static_cast<std::size_t>(g) * samples, 1, samples);
    lent.labels = labels;
    lent.data.genes = genes;
    lent.data.samples = samples;
    lent.data.table = dmat(lent.rows.data(), 1, genes);
    lent.data.labels = ivec(lent.labels.data(), 1, samples);
}

fold_plan plan_of(const std::vector<int> &fold_of, int folds)
{
    fold_plan plan;
    plan.folds = folds;
    plan.fold_of.assign(1, 0);
    plan.fold_of.insert(plan.fold_of.end(), fold_of.begin(), fold_of.end());
    return plan;
}

// What one task found, in plain vectors: task 0 the report's errors and
// sets, a fold its held-out samples' classes and its own sets (genes and
// samples from 0).
struct task_piece {
    int plan = 0; // which of the call's plans (0 for the run on every sample)
    int task = 0;
    std::vector<int> report_errors;
    std::vector<std::vector<int>> report_sets;
    std::vector<int> tested;
    std::vector<std::vector<int>> predictions; // [size][tested sample]
    std::vector<std::vector<int>> fold_sets;
    // The whole procedure: the size the fold chose from its own report, and
    // the classes its set gave the held-out samples.
    int chosen_size = 0;
    std::vector<int> procedure_predictions;
};

std::vector<int> from_zero(const std::vector<int> &genes)
{
    std::vector<int> out(genes);
    for (int &g : out) g--;
    return out;
}

task_piece run_task(const expression_data &data, const fold_plan &plan, int task, bool literal)
{
    const std::vector<size_t> positions = judged_positions(size_schedule(data.genes));
    // Sized as cross_validate sizes it; the task fills only its own parts.
    cv_outcome outcome = cv_outcome_for(plan, data.samples, positions.size());
    run_cv_task(literal, data, plan, task, positions, outcome);

    task_piece piece;
    piece.task = task;
    if (task == 0) {
        piece.report_errors = outcome.report_errors;
        for (const std::vector<int> &set : outcome.report_sets) piece.report_sets.push_back(from_zero(set));
        return piece;
    }
    for (int s = 1; s <= data.samples; s++)
        if (plan.fold_of[static_cast<size_t>(s)] == task) piece.tested.push_back(s - 1);
    for (const std::vector<int> &classes : outcome.predictions) {
        std::vector<int> held;
        for (int s : piece.tested) held.push_back(classes[static_cast<size_t>(s)]);
        piece.predictions.push_back(held);
    }
    for (const std::vector<int> &set : outcome.fold_sets[static_cast<size_t>(task - 1)]) piece.fold_sets.push_back(from_zero(set));
    piece.chosen_size = outcome.fold_chosen_sizes[static_cast<size_t>(task - 1)];
    for (int s : piece.tested) piece.procedure_predictions.push_back(outcome.procedure_predictions[static_cast<size_t>(s)]);
    return piece;
}

py::dict as_dict(const task_piece &piece)
{
    py::dict out;
    out["plan"] = piece.plan;
    out["task"] = piece.task;
    out["report_errors"] = piece.report_errors;
    out["report_sets"] = piece.report_sets;
    out["tested"] = piece.tested;
    out["predictions"] = piece.predictions;
    out["fold_sets"] = piece.fold_sets;
    out["chosen_size"] = piece.chosen_size;
    out["procedure_predictions"] = piece.procedure_predictions;
    return out;
}

// The C-ordered genes-by-samples block the tasks read.
py::array_t<double, py::array::c_style | py::array::forcecast> genes_by_samples(const py::array &values)
{
    if (values.ndim() != 2) throw py::value_error("the table must be two-dimensional");
    auto block = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(values);
    if (!block) throw py::error_already_set();
    return block;
}

// One task: 0 for the run on every sample, f for fold f.
py::dict cv_task(const py::array &values_in, const py::array &labels_in, const std::vector<int> &fold_of, int folds,
                 int task, bool literal)
{
    auto values = genes_by_samples(values_in);
    const std::vector<int> labels = labels_from_array(labels_in);
    lent_data lent;
    lend(values.data(), static_cast<int>(values.shape(0)), static_cast<int>(values.shape(1)), labels, lent);
    const fold_plan plan = plan_of(fold_of, folds);
    task_piece piece;
    try {
        py::gil_scoped_release released;
        piece = run_task(lent.data, plan, task, literal);
    } catch (const allocation_failure &e) {
        raise_memory_error(e.what(), lent.data.genes, lent.data.samples, 0);
    }
    return as_dict(piece);
}

// The run on every sample once, then every fold of every plan (fold_of of
// plan r in plans[r], its fold count in counts[r]), on `threads` workers,
// each task on one thread as cv runs them. The calling thread, one of the
// workers, looks for Ctrl-C after each of its tasks; then no worker starts
// another, and the call raises.
py::list cv_local(const py::array &values_in, const py::array &labels_in, const std::vector<std::vector<int>> &plans_in,
                  const std::vector<int> &counts, int threads, bool literal, py::object on_fold_done)
{
    auto values = genes_by_samples(values_in);
    const std::vector<int> labels = labels_from_array(labels_in);
    lent_data lent;
    lend(values.data(), static_cast<int>(values.shape(0)), static_cast<int>(values.shape(1)), labels, lent);
    if (plans_in.empty() || plans_in.size() != counts.size()) throw py::value_error("one fold count for each plan");
    std::vector<fold_plan> plans;
    std::vector<std::pair<int, int>> tasks = {{0, 0}}; // (plan, task)
    int folds = 0;
    for (size_t r = 0; r < plans_in.size(); r++) {
        plans.push_back(plan_of(plans_in[r], counts[r]));
        for (int f = 1; f <= counts[r]; f++) tasks.emplace_back(static_cast<int>(r), f);
        folds += counts[r];
    }
    const int task_count = static_cast<int>(tasks.size());
    std::vector<task_piece> pieces(tasks.size());
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    std::exception_ptr first_failure;
    std::mutex lock;
    int done = 0;
    auto fail = [&](std::exception_ptr failure) {
        std::lock_guard<std::mutex> hold(lock);
        if (!first_failure) first_failure = failure;
        stop = true;
    };
    {
        py::gil_scoped_release released;
        // Task 0, the largest, is taken first.
        owned_pool pool(pool_for(chosen_settings(threads < task_count ? threads : task_count)));
        run_together(pool.get(), thread_pool_size(pool.get()), [&](int worker) {
            for (int t; !stop && (t = next++) < task_count;) {
                try {
                    const auto [plan, task] = tasks[static_cast<std::size_t>(t)];
                    task_piece &piece = pieces[static_cast<std::size_t>(t)];
                    piece = run_task(lent.data, plans[static_cast<std::size_t>(plan)], task, literal);
                    piece.plan = plan;
                    if (task > 0 && given(on_fold_done)) {
                        std::lock_guard<std::mutex> hold(lock);
                        py::gil_scoped_acquire python;
                        on_fold_done(++done, folds);
                    }
                    if (worker == 0) check_python_signals();
                } catch (...) {
                    fail(std::current_exception());
                }
            }
        });
    }
    if (first_failure) {
        try {
            std::rethrow_exception(first_failure);
        } catch (const allocation_failure &e) {
            raise_memory_error(e.what(), lent.data.genes, lent.data.samples, 0);
        }
    }
    py::list out;
    for (const task_piece &piece : pieces) out.append(as_dict(piece));
    return out;
}

// The folds genesel-tools cv makes: leave-one-out for folds 0 or the
// sample count, else stratified (seeds 1, 3, 7). fold_of[s], s from 0.
py::tuple cv_plan(const py::array &labels_in, int folds)
{
    std::vector<int> labels = labels_from_array(labels_in);
    const int S = static_cast<int>(labels.size());
    fold_plan plan;
    if (folds == 0 || folds == S) {
        plan = leave_one_out_plan(S);
    } else {
        if (folds < 2) throw py::value_error("folds=" + std::to_string(folds) + ": the number of folds must be at least 2");
        ivec offset_labels(labels.data(), 1, S);
        std::string problem = stratified_problem(S, offset_labels, folds, python_folds);
        if (!problem.empty()) throw py::value_error(problem);
        plan = stratified_plan(S, offset_labels, folds);
    }
    ivec offset_labels(labels.data(), 1, S);
    std::string problem = training_problem(plan, S, offset_labels);
    if (!problem.empty()) throw py::value_error(problem);
    std::vector<int> fold_of(plan.fold_of.begin() + 1, plan.fold_of.end());
    return py::make_tuple(plan.folds, plan.leave_one_out, fold_of);
}

// The splits of repeated K-fold as genesel-tools cv --repeats R --seed N
// draws them: fold_of[s] of each, s from 0.
std::vector<std::vector<int>> cv_plans(const py::array &labels_in, int folds, int repeats, int seed)
{
    std::vector<int> labels = labels_from_array(labels_in);
    const int S = static_cast<int>(labels.size());
    if (folds < 2 || folds >= S)
        throw py::value_error("folds=" + std::to_string(folds) + ": repeated folds need a fold count from 2 to below the " +
                              std::to_string(S) + " samples");
    if (repeats < 1) throw py::value_error("repeats must be a whole number of at least 1");
    if (seed < 1 || seed > 30268) throw py::value_error("seed must be a whole number from 1 to 30268");
    ivec offset_labels(labels.data(), 1, S);
    std::string problem = stratified_problem(S, offset_labels, folds, python_folds);
    if (!problem.empty()) throw py::value_error(problem);
    std::vector<std::vector<int>> out;
    for (const fold_plan &plan : repeated_stratified_plans(S, offset_labels, folds, repeats, seed)) {
        problem = training_problem(plan, S, offset_labels);
        if (!problem.empty()) throw py::value_error(problem);
        out.emplace_back(plan.fold_of.begin() + 1, plan.fold_of.end());
    }
    return out;
}

// Whether a plan of the caller's (fold_of[s] from 1 to folds, s from 0)
// leaves every fold enough training samples; ValueError otherwise.
void cv_check_plan(const py::array &labels_in, const std::vector<int> &fold_of, int folds)
{
    std::vector<int> labels = labels_from_array(labels_in);
    const int S = static_cast<int>(labels.size());
    fold_plan plan = plan_of(fold_of, folds);
    plan.leave_one_out = folds == S;
    ivec offset_labels(labels.data(), 1, S);
    std::string problem = training_problem(plan, S, offset_labels);
    if (!problem.empty()) throw py::value_error(problem);
}

// The whole procedure's line and the curve minimum's, as genesel-tools cv
// prints them.
py::tuple cv_summary_lines(const std::vector<int> &procedure_errors, int samples, int size, long total, int repeats)
{
    return py::make_tuple(whole_procedure_line(procedure_errors, samples), curve_minimum_line(size, total, repeats, samples));
}

// (gene, folds, places) of every gene the sets hold, genes from 0, in the
// order of genesel-tools cv's genes section.
std::vector<std::tuple<int, int, long>> tally_genes(std::vector<std::vector<int>> sets, int genes)
{
    std::vector<const std::vector<int> *> pointers;
    for (std::vector<int> &set : sets) {
        for (int &g : set) {
            if (g < 0 || g >= genes) throw py::value_error("a gene outside the table");
            g++;
        }
        pointers.push_back(&set);
    }
    std::vector<std::tuple<int, int, long>> out;
    for (const gene_tally &t : tally_fold_genes(pointers, genes)) out.emplace_back(t.gene - 1, t.folds, t.places);
    return out;
}

} // namespace

void bind_cross_validation(py::module_ &m)
{
    m.def("cv_plan", &cv_plan, py::arg("labels"), py::arg("folds"));
    m.def("cv_plans", &cv_plans, py::arg("labels"), py::arg("folds"), py::arg("repeats"), py::arg("seed"));
    m.def("cv_task", &cv_task, py::arg("values"), py::arg("labels"), py::arg("fold_of"), py::arg("folds"),
          py::arg("task"), py::arg("literal"));
    m.def("cv_local", &cv_local, py::arg("values"), py::arg("labels"), py::arg("plans"), py::arg("counts"),
          py::arg("threads"), py::arg("literal"), py::arg("on_fold_done"));
    m.def("cv_check_plan", &cv_check_plan, py::arg("labels"), py::arg("fold_of"), py::arg("folds"));
    m.def("cv_summary_lines", &cv_summary_lines, py::arg("procedure_errors"), py::arg("samples"), py::arg("size"),
          py::arg("total"), py::arg("repeats"));
    m.def("tally_genes", &tally_genes, py::arg("sets"), py::arg("genes"));
}
