// genesel_cv's C++ side: genesel-tools cv's cross-validation (validation/)
// for the given plans of folds (the run on every sample once, then every
// fold of every plan), run side by side over the pool, each task on one
// thread, so the figures do not depend on the thread count. The runner
// checks the whole table first, stops every task when one fails (the
// failure of the lowest-numbered one is raised), and R's own thread polls
// for Ctrl-C between its tasks' passes.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host_call.h"
#include "selection/gene_selection.h"
#include "validation/cv_estimate.h"
#include "validation/cv_folds.h"
#include "validation/cv_summary.h"
#include "validation/permutation_test.h"
#include "validation/stability.h"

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

// The errors of each class, a row per size or run: class1_errors,
// class0_errors, balanced_error and auc.
Rcpp::List class_table(const std::vector<class_errors> &rows)
{
    Rcpp::IntegerVector wrong1(rows.size()), wrong0(rows.size());
    Rcpp::NumericVector balanced(rows.size()), auc(rows.size());
    for (size_t k = 0; k < rows.size(); k++) {
        wrong1[static_cast<R_xlen_t>(k)] = rows[k].wrong1;
        wrong0[static_cast<R_xlen_t>(k)] = rows[k].wrong0;
        balanced[static_cast<R_xlen_t>(k)] = rows[k].balanced;
        auc[static_cast<R_xlen_t>(k)] = std::isnan(rows[k].auc) ? NA_REAL : rows[k].auc;
    }
    return Rcpp::List::create(Rcpp::Named("class1_errors") = wrong1, Rcpp::Named("class0_errors") = wrong0,
                              Rcpp::Named("balanced_error") = balanced, Rcpp::Named("auc") = auc);
}

Rcpp::NumericVector with_na(const std::vector<double> &values)
{
    Rcpp::NumericVector out(values.size());
    for (size_t k = 0; k < values.size(); k++) out[static_cast<R_xlen_t>(k)] = std::isnan(values[k]) ? NA_REAL : values[k];
    return out;
}

// The permutation test's figures for R: each run's errors, the labellings
// (a column each), the p-value, the quantiles and the line.
Rcpp::List permutation_list(const std::vector<permuted_run> &runs, const std::vector<double> &null_errors, double observed,
                            int seed)
{
    const permutation_summary s = summarize_permutations(observed, null_errors);
    const int S = runs.empty() ? 0 : static_cast<int>(runs[0].labels.size());
    Rcpp::IntegerMatrix labels(S, static_cast<int>(runs.size()));
    for (size_t k = 0; k < runs.size(); k++)
        for (int t = 0; t < S; t++) labels(t, static_cast<int>(k)) = runs[k].labels[static_cast<size_t>(t)];
    Rcpp::NumericVector quantiles = Rcpp::wrap(s.quantiles);
    Rcpp::CharacterVector levels(s.levels.size());
    for (size_t q = 0; q < s.levels.size(); q++) {
        char name[16];
        std::snprintf(name, sizeof name, "%g%%", 100 * s.levels[q]);
        levels[static_cast<R_xlen_t>(q)] = name;
    }
    quantiles.names() = levels;
    return Rcpp::List::create(Rcpp::Named("observed") = observed, Rcpp::Named("null_errors") = Rcpp::wrap(null_errors),
                              Rcpp::Named("labels") = labels, Rcpp::Named("seed") = seed, Rcpp::Named("p_value") = s.p_value,
                              Rcpp::Named("at_or_below") = s.at_or_below, Rcpp::Named("quantiles") = quantiles,
                              Rcpp::Named("line") = permutation_line(s, seed));
}

} // namespace

// [[Rcpp::export(.cv_cpp)]]
Rcpp::List cv_cpp(Rcpp::NumericMatrix x, Rcpp::IntegerVector y, Rcpp::IntegerMatrix plans_in, int threads, bool literal,
                  int permutations, int permutation_seed, int permutation_folds, int fold_seed)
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
        // The permuted labellings are split as the real labels are:
        // leave-one-out (permutation_folds 0) or their own stratified folds.
        std::vector<permuted_run> runs;
        if (permutations > 0)
            runs = permuted_runs(labels, permutations, permutation_seed,
                                 split_request{permutation_folds, static_cast<int>(plans.size()), fold_seed});
        const permutation_outcome found = cross_validate_with_permutations(table, labels, plans, runs, run);
        const std::vector<cv_outcome> &outcomes = found.outcomes;
        const repeats_summary summary = summarize_repeats(outcomes);

        Rcpp::List cv_runs(plans.size());
        for (size_t r = 0; r < plans.size(); r++) {
            const cv_outcome &outcome = outcomes[r];
            const int judged = static_cast<int>(outcome.sizes.size());
            Rcpp::IntegerMatrix predictions(S, judged);
            for (int p = 0; p < judged; p++)
                for (int s = 0; s < S; s++)
                    predictions(s, p) = outcome.predictions[static_cast<size_t>(p)][static_cast<size_t>(s)];
            Rcpp::List fold_sets(outcome.fold_sets.size());
            for (size_t f = 0; f < outcome.fold_sets.size(); f++) fold_sets[static_cast<R_xlen_t>(f)] = set_list(outcome.fold_sets[f]);
            Rcpp::NumericMatrix scores(S, judged);
            for (int p = 0; p < judged; p++)
                for (int s = 0; s < S; s++) scores(s, p) = outcome.scores[static_cast<size_t>(p)][static_cast<size_t>(s)];
            Rcpp::List by_run = Rcpp::List::create(
                Rcpp::Named("honest_errors") = Rcpp::wrap(outcome.honest_errors), Rcpp::Named("predictions") = predictions,
                Rcpp::Named("procedure_errors") = outcome.procedure_errors,
                Rcpp::Named("fold_chosen_sizes") = Rcpp::wrap(outcome.fold_chosen_sizes), Rcpp::Named("fold_sets") = fold_sets,
                Rcpp::Named("scores") = scores, Rcpp::Named("procedure_scores") = Rcpp::wrap(outcome.procedure_scores),
                Rcpp::Named("by_class") = class_table(outcome.by_class),
                Rcpp::Named("procedure_by_class") = class_table({outcome.procedure_by_class}));
            cv_runs[static_cast<R_xlen_t>(r)] = by_run;
        }
        // The errors of each class as means over the repeats, the
        // stability of the folds' sets and the final set.
        std::vector<class_means> by_size;
        for (size_t p = 0; p < outcomes[0].sizes.size(); p++) {
            std::vector<class_errors> over;
            for (const cv_outcome &o : outcomes) over.push_back(o.by_class[p]);
            by_size.push_back(mean_class_errors(over));
        }
        std::vector<class_errors> procedure_runs;
        for (const cv_outcome &o : outcomes) procedure_runs.push_back(o.procedure_by_class);
        const class_means procedure = mean_class_errors(procedure_runs);
        Rcpp::NumericVector wrong1, wrong0, balanced, auc;
        for (const class_means &m : by_size) {
            wrong1.push_back(m.wrong1);
            wrong0.push_back(m.wrong0);
            balanced.push_back(m.balanced);
            auc.push_back(std::isnan(m.auc) ? NA_REAL : m.auc);
        }
        Rcpp::IntegerVector share_genes, share_folds;
        for (const gene_share &g : final_set_shares(outcomes, table.genes)) {
            share_genes.push_back(g.gene + 1);
            share_folds.push_back(g.folds);
        }
        Rcpp::List findings = Rcpp::List::create(
            Rcpp::Named("class_errors") =
                Rcpp::List::create(Rcpp::Named("class1_errors") = wrong1, Rcpp::Named("class0_errors") = wrong0,
                                   Rcpp::Named("balanced_error") = balanced, Rcpp::Named("auc") = auc),
            Rcpp::Named("procedure_class_errors") =
                Rcpp::List::create(Rcpp::Named("samples1") = procedure.samples1, Rcpp::Named("samples0") = procedure.samples0,
                                   Rcpp::Named("class1_errors") = procedure.wrong1, Rcpp::Named("class0_errors") = procedure.wrong0,
                                   Rcpp::Named("balanced_error") = procedure.balanced,
                                   Rcpp::Named("auc") = std::isnan(procedure.auc) ? NA_REAL : procedure.auc),
            Rcpp::Named("class_line") = class_errors_line("whole procedure by class", procedure, static_cast<int>(outcomes.size())),
            Rcpp::Named("kuncheva") = with_na(kuncheva_by_size(outcomes, table.genes)),
            Rcpp::Named("final") = static_cast<int>(final_set_position(outcomes[0])) + 1,
            Rcpp::Named("final_genes") = share_genes, Rcpp::Named("final_folds") = share_folds,
            Rcpp::Named("permutations") = runs.empty() ? R_NilValue
                                                       : Rcpp::wrap(permutation_list(runs, found.null_errors, summary.procedure_mean,
                                                                                     permutation_seed)));
        return Rcpp::List::create(Rcpp::Named("sizes") = Rcpp::wrap(outcomes[0].sizes),
                                  Rcpp::Named("report_errors") = Rcpp::wrap(outcomes[0].report_errors),
                                  Rcpp::Named("report_sets") = set_list(outcomes[0].report_sets), Rcpp::Named("runs") = cv_runs,
                                  Rcpp::Named("mean_honest_errors") = Rcpp::wrap(summary.honest_means),
                                  Rcpp::Named("chosen") = static_cast<int>(summary.curve_minimum) + 1,
                                  Rcpp::Named("findings") = findings);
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
