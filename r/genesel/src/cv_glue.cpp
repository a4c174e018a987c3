// genesel_cv's C++ side: genesel-tools cv's fold tasks (validation/) for the
// given plans of folds (the run on every sample once, then every fold of
// every plan), run side by side over the pool, each on one thread, so the
// figures do not depend on the thread count.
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
#include <utility>
#include <vector>

#include "host_call.h"
#include "numerics/memory/arrays.h"
#include "selection/gene_selection.h"
#include "validation/cv_estimate.h"
#include "validation/cv_folds.h"
#include "validation/cv_summary.h"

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

// The fold count as genesel_cv's messages spell it.
constexpr folds_wording r_folds{"folds = ", "folds = NULL"};

// Gene sets (from 1) as a list of integer vectors.
Rcpp::List set_list(const std::vector<std::vector<int>> &sets)
{
    Rcpp::List out(sets.size());
    for (size_t k = 0; k < sets.size(); k++) out[static_cast<R_xlen_t>(k)] = Rcpp::IntegerVector(sets[k].begin(), sets[k].end());
    return out;
}

} // namespace

// [[Rcpp::export(.cv_cpp)]]
Rcpp::List cv_cpp(Rcpp::NumericMatrix x, Rcpp::IntegerVector y, Rcpp::IntegerMatrix plans_in, int threads, bool literal)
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

        // One plan per column; the tasks are the run on every sample, then
        // every fold of every plan.
        std::vector<fold_plan> plans(static_cast<size_t>(plans_in.ncol()));
        std::vector<std::pair<size_t, int>> tasks = {{0, 0}};
        for (size_t r = 0; r < plans.size(); r++) {
            fold_plan &plan = plans[r];
            plan.fold_of.assign(1, 0);
            for (int s = 0; s < S; s++) plan.fold_of.push_back(plans_in(s, static_cast<int>(r)));
            for (int f : plan.fold_of) plan.folds = f > plan.folds ? f : plan.folds;
            plan.leave_one_out = plan.folds == S;
            for (int f = 1; f <= plan.folds; f++) tasks.emplace_back(r, f);
        }

        const std::vector<int> sizes = size_schedule(G);
        const std::vector<size_t> positions = judged_positions(sizes);
        std::vector<cv_outcome> outcomes;
        for (const fold_plan &plan : plans) outcomes.push_back(cv_outcome_for(plan, S, positions.size()));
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
        const int task_count = static_cast<int>(tasks.size());
        parallel_for(literal ? nullptr : pool.get(), task_count, 1, [&](int, int begin, int end) {
            for (int t = begin; t < end && !run.stop.load(std::memory_order_relaxed); t++) {
                const auto [r, task] = tasks[static_cast<size_t>(t)];
                try {
                    run_cv_task(literal, data, plans[r], task, positions, outcomes[r], check);
                } catch (const stopped_by_another_task &) {
                } catch (const selection_input_error &e) {
                    // Only a plan of the caller's can leave a fold without a class.
                    const std::string plan_name = plans.size() > 1 ? " of plan " + std::to_string(r + 1) : "";
                    record_failure(run, t, task == 0 ? std::current_exception()
                                                     : std::make_exception_ptr(selection_input_error(
                                                           "fold " + std::to_string(task) + plan_name + ": " + e.what())));
                } catch (...) {
                    record_failure(run, t, std::current_exception());
                }
            }
        });
        if (run.failure) std::rethrow_exception(run.failure);
        check_r_interrupt();

        // The run on every sample is the same for every plan.
        Rcpp::List runs(plans.size());
        for (size_t r = 0; r < plans.size(); r++) {
            cv_outcome &outcome = outcomes[r];
            outcome.report_errors = outcomes[0].report_errors;
            outcome.report_sets = outcomes[0].report_sets;
            cv_outcome_finish(data, sizes, positions, outcome);
            Rcpp::IntegerMatrix predictions(S, static_cast<int>(positions.size()));
            for (size_t p = 0; p < positions.size(); p++)
                for (int s = 0; s < S; s++) predictions(s, static_cast<int>(p)) = outcome.predictions[p][static_cast<size_t>(s)];
            Rcpp::List fold_sets(outcome.fold_sets.size());
            for (size_t f = 0; f < outcome.fold_sets.size(); f++) fold_sets[static_cast<R_xlen_t>(f)] = set_list(outcome.fold_sets[f]);
            runs[static_cast<R_xlen_t>(r)] = Rcpp::List::create(
                Rcpp::Named("honest_errors") = Rcpp::wrap(outcome.honest_errors), Rcpp::Named("predictions") = predictions,
                Rcpp::Named("procedure_errors") = outcome.procedure_errors,
                Rcpp::Named("fold_chosen_sizes") = Rcpp::wrap(outcome.fold_chosen_sizes), Rcpp::Named("fold_sets") = fold_sets);
        }
        return Rcpp::List::create(Rcpp::Named("sizes") = Rcpp::wrap(outcomes[0].sizes),
                                  Rcpp::Named("report_errors") = Rcpp::wrap(outcomes[0].report_errors),
                                  Rcpp::Named("report_sets") = set_list(outcomes[0].report_sets), Rcpp::Named("runs") = runs);
    });
}

// [[Rcpp::export(.repeated_folds_cpp)]]
Rcpp::List repeated_folds_cpp(Rcpp::IntegerVector y, int folds, int repeats, int seed)
{
    return guarded([&]() -> Rcpp::List {
        const int S = static_cast<int>(y.size());
        std::vector<int> labels(y.begin(), y.end());
        ivec offset_labels(labels.data(), 1, S);
        std::string problem = stratified_problem(S, offset_labels, folds, r_folds);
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

// [[Rcpp::export(.cv_lines_cpp)]]
Rcpp::CharacterVector cv_lines_cpp(Rcpp::IntegerVector procedure_errors, int samples, int size, double total, int repeats)
{
    const std::vector<int> errors(procedure_errors.begin(), procedure_errors.end());
    return Rcpp::CharacterVector::create(whole_procedure_line(errors, samples),
                                         curve_minimum_line(size, static_cast<long>(total), repeats, samples));
}

// The genes of `sets` (each fold's set of one size, genes from 1) in the
// order of genesel-tools cv's genes section: gene, folds, places.
// [[Rcpp::export(.tally_cpp)]]
Rcpp::List tally_cpp(Rcpp::List sets_in, int genes)
{
    std::vector<std::vector<int>> sets;
    for (R_xlen_t i = 0; i < sets_in.size(); i++) {
        Rcpp::IntegerVector set = sets_in[i];
        sets.emplace_back(set.begin(), set.end());
    }
    std::vector<const std::vector<int> *> pointers;
    for (const std::vector<int> &set : sets) pointers.push_back(&set);
    const std::vector<gene_tally> tally = tally_fold_genes(pointers, genes);
    Rcpp::IntegerVector gene(tally.size()), folds(tally.size());
    Rcpp::NumericVector places(tally.size());
    for (size_t i = 0; i < tally.size(); i++) {
        gene[static_cast<R_xlen_t>(i)] = tally[i].gene;
        folds[static_cast<R_xlen_t>(i)] = tally[i].folds;
        places[static_cast<R_xlen_t>(i)] = static_cast<double>(tally[i].places);
    }
    return Rcpp::List::create(Rcpp::Named("gene") = gene, Rcpp::Named("folds") = folds, Rcpp::Named("places") = places);
}
