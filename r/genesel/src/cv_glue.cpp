// genesel_cv's C++ side: the honest errors of genesel-tools cv for a given
// plan of folds. Each fold repeats the elimination on the other samples only
// and classifies its held-out samples with each of its judged-size sets by
// the midpoint rule; task 0, the run on every sample, gives the report's
// leave-one-out errors. The tasks run side by side over the pool, each on
// one thread, so the figures do not depend on the thread count.
//
// Unlike the tool, a host must be able to stop: every task's selection
// checks a shared flag between passes, R's own thread polls for Ctrl-C
// there, and a failure in any task (on any thread) is caught in that task,
// stops the others and is rethrown here once the pool is idle (the failure
// of the lowest-numbered task, when several fail before they stop).
#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host_call.h"
#include "numerics/arrays.h"
#include "selection/gene_selection.h"
#include "tools/cv/cv_folds.h"

namespace {

struct stopped_by_another_task {};

struct cv_tasks {
    const double *values = nullptr; // genes x samples, column-major
    int genes = 0, samples = 0;
    std::vector<int> labels;
    std::vector<int> fold_of; // per sample, from 0: its fold, 1..folds
    bool literal = false;
    std::vector<size_t> positions; // schedule positions of the judged sets, smallest set first

    // Results: report_errors[p], predictions[p][s].
    std::vector<int> report_errors;
    std::vector<std::vector<int>> predictions;

    std::atomic<bool> stop{false};
    std::mutex failure_lock;
    std::exception_ptr failure; // of the lowest-numbered task that failed
    int failed_task = -1;
    std::thread::id r_thread;
};

// The listed samples (from 0) as a gene-by-sample table of their own.
std::vector<double> columns_of(const cv_tasks &c, const std::vector<int> &columns)
{
    const size_t T = columns.size();
    std::vector<double> out(static_cast<size_t>(c.genes) * T);
    for (int g = 0; g < c.genes; g++)
        for (size_t t = 0; t < T; t++)
            out[static_cast<size_t>(g) * T + t] = c.values[static_cast<size_t>(columns[t]) * c.genes + g];
    return out;
}

table_view view_of(const std::vector<double> &values, int genes, size_t samples)
{
    table_view view;
    view.values = values.data();
    view.genes = genes;
    view.samples = static_cast<int>(samples);
    return view;
}

void run_task(cv_tasks &c, int held_out)
{
    std::vector<int> columns, tested;
    for (int s = 0; s < c.samples; s++) (c.fold_of[static_cast<size_t>(s)] == held_out ? tested : columns).push_back(s);
    std::vector<int> labels;
    for (int s : columns) labels.push_back(c.labels[static_cast<size_t>(s)]);
    const std::vector<double> training_values = columns_of(c, columns);
    const table_view training = view_of(training_values, c.genes, columns.size());

    selection_options options;
    options.literal = c.literal;
    options.judge_sets = held_out == 0;
    options.check_interrupt = [&c]() {
        if (c.stop.load(std::memory_order_relaxed)) throw stopped_by_another_task();
        if (std::this_thread::get_id() == c.r_thread) check_r_interrupt();
    };
    selection_result result;
    try {
        result = select_genes(training, labels, options);
    } catch (const selection_input_error &e) {
        // Only a plan of the caller's can leave a fold without a class.
        if (held_out == 0) throw;
        throw selection_input_error("fold " + std::to_string(held_out) + ": " + e.what());
    }

    if (held_out == 0) {
        for (size_t p = 0; p < c.positions.size(); p++) c.report_errors[p] = result.errors[c.positions[p]];
        return;
    }
    const std::vector<double> tested_values = columns_of(c, tested);
    const table_view held = view_of(tested_values, c.genes, tested.size());
    for (size_t p = 0; p < c.positions.size(); p++) {
        std::vector<int> classes = midpoint_predictions(training, labels, result.sets[c.positions[p]], held, c.literal);
        for (size_t t = 0; t < tested.size(); t++) c.predictions[p][static_cast<size_t>(tested[t])] = classes[t];
    }
}

void run_guarded(cv_tasks &c, int task)
{
    if (c.stop.load(std::memory_order_relaxed)) return;
    try {
        run_task(c, task);
    } catch (const stopped_by_another_task &) {
    } catch (...) {
        std::lock_guard<std::mutex> hold(c.failure_lock);
        if (!c.failure || task < c.failed_task) {
            c.failure = std::current_exception();
            c.failed_task = task;
        }
        c.stop.store(true, std::memory_order_relaxed);
    }
}

} // namespace

// [[Rcpp::export(.cv_cpp)]]
Rcpp::List cv_cpp(Rcpp::NumericMatrix x, Rcpp::IntegerVector y, Rcpp::IntegerVector fold_of, int threads, bool literal)
{
    return guarded([&]() -> Rcpp::List {
        owned_pool pool;
        std::string error;
        if (!pool_for_threads(threads, pool, error)) return error_record(error, "input");

        cv_tasks c;
        c.values = x.begin();
        c.genes = x.nrow();
        c.samples = x.ncol();
        c.labels.assign(y.begin(), y.end());
        c.fold_of.assign(fold_of.begin(), fold_of.end());
        c.literal = literal;
        c.r_thread = std::this_thread::get_id();
        int folds = 0;
        for (int f : c.fold_of) folds = f > folds ? f : folds;
        const std::vector<int> sizes = size_schedule(c.genes);
        for (size_t k = sizes.size(); k-- > 0 && sizes[k] <= LARGEST_REPORTED_SET;) c.positions.push_back(k);
        c.report_errors.assign(c.positions.size(), 0);
        c.predictions.assign(c.positions.size(), std::vector<int>(static_cast<size_t>(c.samples), 0));

        // The whole table is checked once here, so that a table the method
        // cannot take is refused with the message genesel_select gives.
        {
            table_view whole;
            whole.values = c.values;
            whole.genes = c.genes;
            whole.samples = c.samples;
            whole.layout = table_layout::samples_by_genes;
            selection_options check_only;
            check_only.judge_sets = true;
            check_only.check_interrupt = []() { throw stopped_by_another_task(); };
            try {
                select_genes(whole, c.labels, check_only);
            } catch (const stopped_by_another_task &) {
            }
        }

        // Task 0 first: it is the largest.
        parallel_for(literal ? nullptr : pool.get(), folds + 1, 1, [&](int, int begin, int end) {
            for (int task = begin; task < end; task++) run_guarded(c, task);
        });
        if (c.failure) std::rethrow_exception(c.failure);
        check_r_interrupt();

        std::vector<int> judged_sizes, honest;
        for (size_t k : c.positions) judged_sizes.push_back(sizes[k]);
        Rcpp::IntegerMatrix predictions(c.samples, static_cast<int>(c.positions.size()));
        for (size_t p = 0; p < c.positions.size(); p++) {
            int wrong = 0;
            for (int s = 0; s < c.samples; s++) {
                int cls = c.predictions[p][static_cast<size_t>(s)];
                predictions(s, static_cast<int>(p)) = cls;
                wrong += cls != c.labels[static_cast<size_t>(s)];
            }
            honest.push_back(wrong);
        }
        return Rcpp::List::create(Rcpp::Named("sizes") = Rcpp::wrap(judged_sizes),
                                  Rcpp::Named("honest_errors") = Rcpp::wrap(honest),
                                  Rcpp::Named("report_errors") = Rcpp::wrap(c.report_errors),
                                  Rcpp::Named("predictions") = predictions);
    });
}

// [[Rcpp::export(.stratified_folds_cpp)]]
Rcpp::List stratified_folds_cpp(Rcpp::IntegerVector y, int folds)
{
    return guarded([&]() -> Rcpp::List {
        const int S = static_cast<int>(y.size());
        ivec labels = intvector(1, S > 0 ? S : 1);
        for (int s = 1; s <= S; s++) labels[s] = y[s - 1];
        std::string problem = stratified_problem(S, labels, folds);
        fold_plan plan;
        if (problem.empty()) plan = stratified_plan(S, labels, folds);
        intvector_free(labels, 1, S > 0 ? S : 1);
        if (!problem.empty()) return error_record("genesel: " + problem, "input");
        return Rcpp::List::create(Rcpp::Named("fold_of") = Rcpp::IntegerVector(plan.fold_of.begin() + 1, plan.fold_of.end()));
    });
}
