// genesel_cv's C++ side: genesel-tools cv's cross-validation (validation/)
// for the given plans of folds (the run on every sample once, then every
// fold of every plan), run side by side over the pool, each task on one
// thread, so the figures do not depend on the thread count. The runner
// checks the whole table first, stops every task when one fails (the
// failure of the lowest-numbered one is raised), and R's own thread polls
// for Ctrl-C between its tasks' passes.
#include <string>
#include <vector>

#include "host_call.h"
#include "selection/gene_selection.h"
#include "validation/cv_estimate.h"
#include "validation/cv_folds.h"
#include "validation/cv_summary.h"

namespace {

// The fold count as genesel_cv's messages spell it.
constexpr folds_wording r_folds{"folds = ", "folds = NULL"};

// Gene sets (from 0) as a list of integer vectors numbered from 1.
Rcpp::List set_list(const std::vector<std::vector<int>> &sets)
{
    Rcpp::List out(sets.size());
    for (size_t k = 0; k < sets.size(); k++) {
        Rcpp::IntegerVector set(sets[k].begin(), sets[k].end());
        out[static_cast<R_xlen_t>(k)] = set + 1;
    }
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
        const int S = x.ncol();
        // R's matrix holds a gene per row, column-major: each sample's values
        // lie together.
        table_view table;
        table.values = x.begin();
        table.genes = x.nrow();
        table.samples = S;
        table.layout = table_layout::samples_by_genes;
        const std::vector<int> labels(y.begin(), y.end());

        // One plan per column.
        std::vector<fold_plan> plans;
        for (int r = 0; r < plans_in.ncol(); r++) {
            std::vector<int> fold_of;
            int folds = 0;
            for (int s = 0; s < S; s++) {
                fold_of.push_back(plans_in(s, r));
                folds = fold_of.back() > folds ? fold_of.back() : folds;
            }
            plans.push_back(given_plan(fold_of, folds));
        }

        fold_run_options run;
        run.literal = literal;
        run.pool = literal ? nullptr : pool.get();
        run.check_interrupt = check_r_interrupt;
        const std::vector<cv_outcome> outcomes = cross_validate(table, labels, plans, run);
        const repeats_summary summary = summarize_repeats(outcomes);

        Rcpp::List runs(plans.size());
        for (size_t r = 0; r < plans.size(); r++) {
            const cv_outcome &outcome = outcomes[r];
            const int judged = static_cast<int>(outcome.sizes.size());
            Rcpp::IntegerMatrix predictions(S, judged);
            for (int p = 0; p < judged; p++)
                for (int s = 0; s < S; s++)
                    predictions(s, p) = outcome.predictions[static_cast<size_t>(p)][static_cast<size_t>(s)];
            Rcpp::List fold_sets(outcome.fold_sets.size());
            for (size_t f = 0; f < outcome.fold_sets.size(); f++) fold_sets[static_cast<R_xlen_t>(f)] = set_list(outcome.fold_sets[f]);
            runs[static_cast<R_xlen_t>(r)] = Rcpp::List::create(
                Rcpp::Named("honest_errors") = Rcpp::wrap(outcome.honest_errors), Rcpp::Named("predictions") = predictions,
                Rcpp::Named("procedure_errors") = outcome.procedure_errors,
                Rcpp::Named("fold_chosen_sizes") = Rcpp::wrap(outcome.fold_chosen_sizes), Rcpp::Named("fold_sets") = fold_sets);
        }
        return Rcpp::List::create(Rcpp::Named("sizes") = Rcpp::wrap(outcomes[0].sizes),
                                  Rcpp::Named("report_errors") = Rcpp::wrap(outcomes[0].report_errors),
                                  Rcpp::Named("report_sets") = set_list(outcomes[0].report_sets), Rcpp::Named("runs") = runs,
                                  Rcpp::Named("mean_honest_errors") = Rcpp::wrap(summary.honest_means),
                                  Rcpp::Named("chosen") = static_cast<int>(summary.curve_minimum) + 1);
    });
}

// [[Rcpp::export(.repeated_folds_cpp)]]
Rcpp::List repeated_folds_cpp(Rcpp::IntegerVector y, int folds, int repeats, int seed)
{
    return guarded([&]() -> Rcpp::List {
        const int S = static_cast<int>(y.size());
        const std::vector<int> labels(y.begin(), y.end());
        std::string problem = stratified_problem(labels, folds, r_folds);
        if (!problem.empty()) return error_record("genesel: " + problem, "input");
        Rcpp::IntegerMatrix plans(S, repeats);
        int r = 0;
        for (const fold_plan &plan : repeated_stratified_plans(labels, folds, repeats, seed)) {
            for (int s = 0; s < S; s++) plans(s, r) = plan.fold_of[static_cast<size_t>(s)];
            r++;
        }
        return Rcpp::List::create(Rcpp::Named("fold_of") = plans);
    });
}

// The whole procedure's line and the curve minimum's, as genesel-tools cv
// words them, from a result's figures: the honest errors a column per
// repeat, and each repeat's whole-procedure errors and fold sizes.
// [[Rcpp::export(.cv_lines_cpp)]]
Rcpp::CharacterVector cv_lines_cpp(Rcpp::IntegerVector sizes, Rcpp::IntegerMatrix honest, Rcpp::IntegerVector procedure_errors,
                                   Rcpp::List fold_chosen_sizes, int samples)
{
    std::vector<std::vector<int>> honest_errors, fold_sizes;
    for (int r = 0; r < honest.ncol(); r++) {
        Rcpp::IntegerMatrix::Column column = honest(Rcpp::_, r);
        honest_errors.emplace_back(column.begin(), column.end());
    }
    for (R_xlen_t r = 0; r < fold_chosen_sizes.size(); r++) {
        Rcpp::IntegerVector folds = fold_chosen_sizes[r];
        fold_sizes.emplace_back(folds.begin(), folds.end());
    }
    const repeats_summary summary =
        summarize_repeats(std::vector<int>(sizes.begin(), sizes.end()), honest_errors,
                          std::vector<int>(procedure_errors.begin(), procedure_errors.end()), fold_sizes);
    return Rcpp::CharacterVector::create(whole_procedure_line(summary, samples), curve_minimum_line(summary, samples));
}

// [[Rcpp::export(.fold_sizes_line_cpp)]]
std::string fold_sizes_line_cpp(Rcpp::IntegerVector fold_sizes)
{
    return fold_sizes_line(std::vector<int>(fold_sizes.begin(), fold_sizes.end()));
}

// The genes of `sets` (each fold's set of one size, genes from 1) in the
// order of genesel-tools cv's genes section: gene (from 1), folds, places.
// [[Rcpp::export(.tally_cpp)]]
Rcpp::List tally_cpp(Rcpp::List sets_in, int genes)
{
    std::vector<std::vector<int>> sets;
    for (R_xlen_t i = 0; i < sets_in.size(); i++) {
        Rcpp::IntegerVector set = sets_in[i];
        sets.emplace_back(set.begin(), set.end());
        for (int &g : sets.back()) g--;
    }
    std::vector<const std::vector<int> *> pointers;
    for (const std::vector<int> &set : sets) pointers.push_back(&set);
    const std::vector<gene_tally> tally = tally_fold_genes(pointers, genes);
    Rcpp::IntegerVector gene(tally.size()), folds(tally.size());
    Rcpp::NumericVector places(tally.size());
    for (size_t i = 0; i < tally.size(); i++) {
        gene[static_cast<R_xlen_t>(i)] = tally[i].gene + 1;
        folds[static_cast<R_xlen_t>(i)] = tally[i].folds;
        places[static_cast<R_xlen_t>(i)] = static_cast<double>(tally[i].places);
    }
    return Rcpp::List::create(Rcpp::Named("gene") = gene, Rcpp::Named("folds") = folds, Rcpp::Named("places") = places);
}
