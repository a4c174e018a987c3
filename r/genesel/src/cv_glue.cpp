// genesel_cv's C++ side: genesel-tools cv's fold tasks (validation/) for a
// given plan of folds, run side by side over the pool, each on one thread,
// so the figures do not depend on the thread count.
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
#include "numerics/memory/arrays.h"
#include "selection/gene_selection.h"
#include "validation/cv_estimate.h"
#include "validation/cv_folds.h"

namespace {

struct stopped_by_another_task {};

// The tasks of one call and what stops them: the failure of the
// lowest-numbered task that failed, a flag the others see between passes.
struct cv_run {
    std::atomic<bool> stop{false};
    std::mutex failure_lock;
    std::exception_ptr failure;
    int failed_task = -1;
};

void record_failure(cv_run &run, int task, std::exception_ptr failure)
{
    std::lock_guard<std::mutex> hold(run.failure_lock);
    if (!run.failure || task < run.failed_task) {
        run.failure = failure;
        run.failed_task = task;
    }
    run.stop.store(true, std::memory_order_relaxed);
}

} // namespace

// [[Rcpp::export(.cv_cpp)]]
Rcpp::List cv_cpp(Rcpp::NumericMatrix x, Rcpp::IntegerVector y, Rcpp::IntegerVector fold_of, int threads, bool literal)
{
    return guarded([&]() -> Rcpp::List {
        owned_pool pool;
        std::string error;
        if (!pool_for_threads(threads, pool, error)) return error_record(error, "input");
        const int G = x.nrow(), S = x.ncol();

        // The whole table is checked once here, so that a table the method
        // cannot take is refused with the message genesel_select gives.
        std::vector<int> labels(y.begin(), y.end());
        {
            table_view whole;
            whole.values = x.begin();
            whole.genes = G;
            whole.samples = S;
            whole.layout = table_layout::samples_by_genes;
            selection_options check_only;
            check_only.check_interrupt = []() { throw stopped_by_another_task(); };
            try {
                select_genes(whole, labels, check_only);
            } catch (const stopped_by_another_task &) {
            }
        }

        // R's matrix holds a sample per column; the tasks read a row per gene.
        std::vector<double> by_gene(static_cast<size_t>(G) * S);
        for (int s = 0; s < S; s++)
            for (int g = 0; g < G; g++) by_gene[static_cast<size_t>(g) * S + s] = x[static_cast<size_t>(s) * G + g];
        std::vector<dvec> rows(static_cast<size_t>(G));
        for (int g = 0; g < G; g++) rows[static_cast<size_t>(g)] = dvec(by_gene.data() + static_cast<size_t>(g) * S, 1, S);
        expression_data data;
        data.genes = G;
        data.samples = S;
        data.table = dmat(rows.data(), 1, G);
        data.labels = ivec(labels.data(), 1, S);

        fold_plan plan;
        plan.fold_of.assign(1, 0);
        plan.fold_of.insert(plan.fold_of.end(), fold_of.begin(), fold_of.end());
        for (int f : fold_of) plan.folds = f > plan.folds ? f : plan.folds;
        plan.leave_one_out = plan.folds == S;

        const std::vector<int> sizes = size_schedule(G);
        const std::vector<size_t> positions = judged_positions(sizes);
        cv_outcome outcome = cv_outcome_for(plan, S, positions.size());
        cv_run run;
        const std::thread::id r_thread = std::this_thread::get_id();
        // Every task's selection looks between passes whether another task
        // failed; R's own thread also polls for Ctrl-C there.
        const std::function<void()> check = [&]() {
            if (run.stop.load(std::memory_order_relaxed)) throw stopped_by_another_task();
            if (std::this_thread::get_id() == r_thread) check_r_interrupt();
        };
        // Task 0 first: it is the largest. Each task on one thread, as
        // genesel-tools cv runs them, so no figure depends on the threads.
        parallel_for(literal ? nullptr : pool.get(), plan.folds + 1, 1, [&](int, int begin, int end) {
            for (int task = begin; task < end && !run.stop.load(std::memory_order_relaxed); task++) {
                try {
                    run_cv_task(literal, data, plan, task, positions, outcome, check);
                } catch (const stopped_by_another_task &) {
                } catch (const selection_input_error &e) {
                    // Only a plan of the caller's can leave a fold without a class.
                    record_failure(run, task, task == 0 ? std::current_exception()
                                                        : std::make_exception_ptr(selection_input_error(
                                                              "fold " + std::to_string(task) + ": " + e.what())));
                } catch (...) {
                    record_failure(run, task, std::current_exception());
                }
            }
        });
        if (run.failure) std::rethrow_exception(run.failure);
        check_r_interrupt();
        cv_outcome_finish(data, sizes, positions, outcome);

        Rcpp::IntegerMatrix predictions(S, static_cast<int>(positions.size()));
        for (size_t p = 0; p < positions.size(); p++)
            for (int s = 0; s < S; s++) predictions(s, static_cast<int>(p)) = outcome.predictions[p][static_cast<size_t>(s)];
        return Rcpp::List::create(Rcpp::Named("sizes") = Rcpp::wrap(outcome.sizes),
                                  Rcpp::Named("honest_errors") = Rcpp::wrap(outcome.honest_errors),
                                  Rcpp::Named("report_errors") = Rcpp::wrap(outcome.report_errors),
                                  Rcpp::Named("predictions") = predictions,
                                  Rcpp::Named("procedure_errors") = outcome.procedure_errors,
                                  Rcpp::Named("fold_chosen_sizes") = Rcpp::wrap(outcome.fold_chosen_sizes));
    });
}

// [[Rcpp::export(.repeated_folds_cpp)]]
Rcpp::List repeated_folds_cpp(Rcpp::IntegerVector y, int folds, int repeats, int seed)
{
    return guarded([&]() -> Rcpp::List {
        const int S = static_cast<int>(y.size());
        std::vector<int> labels(y.begin(), y.end());
        ivec offset_labels(labels.data(), 1, S);
        std::string problem = stratified_problem(S, offset_labels, folds);
        if (!problem.empty()) return error_record("genesel: " + problem, "input");
        Rcpp::IntegerMatrix plans(S, repeats);
        int r = 0;
        for (const fold_plan &plan : repeated_stratified_plans(S, offset_labels, folds, repeats, seed)) {
            for (int s = 0; s < S; s++) plans(s, r) = plan.fold_of[static_cast<size_t>(s) + 1];
            r++;
        }
        return Rcpp::List::create(Rcpp::Named("fold_of") = plans);
    });
}
