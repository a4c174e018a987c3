// genesel-tools cv: an honest error estimate, with the gene selection
// repeated inside every fold, beside the report's optimistic one.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "formats/input_file.h"
#include "formats/load_data.h"
#include "formats/read_parameters.h"
#include "numerics/parallel/thread_pool.h"
#include "selection/gene_selection.h"
#include "settings/run_settings.h"
#include "tools/common/command_line.h"
#include "tools/common/tool_output.h"
#include "tools/common/tool_message.h"
#include "tools/common/gene_annotations.h"
#include "tools/cv/cv_report.h"
#include "validation/cv_estimate.h"
#include "validation/cv_folds.h"
#include "validation/cv_summary.h"
#include "tools/common/input_kind.h"
#include "tools/common/data_input.h"
#include "tools/common/sample_file.h"
#include "tools/subcommands.h"

namespace {

// Printed by run_cv for --help. The ranges and defaults told here are set separately, in
// read_request and in the initial values of cv_request, so a change to one needs the same change
// in the other.
const char usage[] =
    "usage: genesel-tools cv [--folds K [--repeats R]] [--permutations N] [--seed N] [--threads N]\n"
    "                        [--quiet] [--format text|tsv|json [--table NAME]] [-o FILE]\n"
    "                        [PARAMETER_FILE | DATAFILE]\n"
    "\n"
    "Cross-validates the whole gene selection. The report's leave-one-out errors\n"
    "are measured on genes chosen with every sample, the left-out one included,\n"
    "so they are optimistic. Here, for each fold, the elimination is run again on\n"
    "the other samples only, and each held-out sample is classified with every\n"
    "recorded set of at most 99 genes by the midpoint rule trained on those\n"
    "samples. The data file is the one the parameter file names (default\n"
    "parameter.txt); a relative name is taken from the parameter file's folder.\n"
    "A data file may be given directly instead.\n"
    "\n"
    "Choosing the size with the fewest honest errors, the minimum of the honest\n"
    "curve, is itself a choice made after seeing the held-out samples, so that\n"
    "figure is optimistic. The whole procedure is judged too, and its error comes\n"
    "first: each fold also judges its own sets by leave-one-out, takes the\n"
    "smallest with the fewest errors there, as a user of the report would, and\n"
    "classifies its held-out samples with that set alone.\n"
    "\n"
    "Options:\n"
    "  --folds K           K stratified folds instead of leave-one-out. The samples\n"
    "                      of class 0, then of class 1, are shuffled by the toolkit\n"
    "                      generator seeded with 1, 3 and 7, and dealt in turn to\n"
    "                      folds 1..K, the deal running on from one class into the\n"
    "                      next. K is at least 2 and at most the size of the smaller\n"
    "                      class; K equal to the sample count is leave-one-out.\n"
    "                      Each fold judges its own sets by leave-one-out, so it\n"
    "                      must leave 2 training samples of each class: 2 folds\n"
    "                      need 4 samples in each class, 3 or more folds and\n"
    "                      leave-one-out need 3.\n"
    "  --repeats R         repeat the K-fold split R times, each split drawn on\n"
    "                      from the same generator; errors are means over the\n"
    "                      repeats, and the whole procedure's spread is shown\n"
    "  --permutations N    is the whole procedure better than chance? It runs again,\n"
    "                      folds and size choice included, on N labellings drawn by\n"
    "                      permuting the labels (from 1 to 100000); the p-value is\n"
    "                      (1 + the runs with at most the observed errors) / (N + 1).\n"
    "                      The permutations are drawn from the generator seeded with\n"
    "                      --seed, 3 and 7, and each permuted labelling is split as\n"
    "                      the real one is (leave-one-out, or its own stratified\n"
    "                      folds with the same seed)\n"
    "  --seed N            seed the generator with N, 3 and 7 (N from 1 to 30268;\n"
    "                      default 1): the folds' and the permutations'\n"
    "  --threads N         worker threads (default: GENESEL_THREADS, else every\n"
    "                      core); the folds run side by side, and the results are\n"
    "                      the same for any N\n"
    "  --quiet             no progress (fold i of n, with the time left) on\n"
    "                      standard error\n"
    "  --format FORMAT     text (the sections below, the default), tsv (one table)\n"
    "                      or json (every table and the run's figures)\n"
    "  --table NAME        the table --format tsv writes: sizes (the default),\n"
    "                      genes, final_set, samples, repeats, permutations,\n"
    "                      quantiles or summary (docs/formats.md lists the columns)\n"
    "  -o, --output FILE   where to write (default: standard output)\n"
    "  -h, --help          show this help\n"
    "\n"
    "Output: a few lines on the run (the whole procedure's error, its errors by\n"
    "class with the balanced error rate and the AUC of the held-out distances\n"
    "from the midpoint, the permutation p-value, the sizes the folds chose, the\n"
    "curve's minimum, the final set), then these sections, each a \"#\" line, a\n"
    "line of column names and rows of blank-separated columns:\n"
    "  errors       per set size: honest errors, their rate, the report's\n"
    "               leave-one-out errors, the honest errors of class 1 and of\n"
    "               class 0, the balanced error rate, the AUC (and with\n"
    "               --repeats the lowest and highest honest errors of a repeat)\n"
    "  genes        for the size at the curve's minimum (the smallest with the\n"
    "               fewest honest errors): the 50 genes the folds chose most\n"
    "               often, with how many folds chose each and whether the\n"
    "               report's set has it\n"
    "  predictions  for that size: each sample's fold, label and the class\n"
    "               it got while held out (and its name and class name when\n"
    "               import left a sample file DATAFILE.samples beside the data)\n"
    "  sizes        how many folds chose each size for the whole procedure\n"
    "  whole        each sample's fold, the size its fold chose, and the class\n"
    "               that set gave it\n"
    "  repeats      with --repeats: the whole procedure's errors in each repeat\n"
    "  stability    per set size: Kuncheva's index of the folds' sets (1: the\n"
    "               same genes in every fold, 0: no more alike than chance)\n"
    "  final        the genes of the report's smallest set with the fewest\n"
    "               errors, with the share of the folds whose set of that size\n"
    "               holds each\n"
    "  permutations with --permutations: each permuted run's errors and labels\n"
    "  quantiles    with --permutations: quantiles of the permuted runs' errors\n";

// An option's value: a whole decimal number in [low, high], or false.
bool parse_option_number(const std::string &text, int low, int high, int &value)
{
    // Nine digits at most keep the number within int (999999999 is below 2^31), so neither strtol
    // nor the cast can overflow. Admitting digits only also refuses "-1", "+5" and " 5", which
    // strtol would take. On false, value keeps what it had.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    long v = std::strtol(text.c_str(), nullptr, 10);
    if (v < low || v > high) return false;
    value = static_cast<int>(v);
    return true;
}

// "12 s" or "3 min", as a person reads a wait.
std::string duration(double seconds)
{
    char text[32];
    // Seconds are kept up to 90 because rounding to minutes is coarse for short waits: 75 gives
    // "75 s", while 200 gives 3.33 and so "3 min".
    if (seconds < 90)
        std::snprintf(text, sizeof text, "%.0f s", seconds);
    else
        std::snprintf(text, sizeof text, "%.0f min", seconds / 60);
    return text;
}

// Progress on standard error: rewritten in place on a terminal, one line
// per fold otherwise.
struct progress_line {
    // Set by run_cv, from whether standard error is a terminal.
    bool terminal = false;
    // Runs from the moment the object is made, so it must be created just before the folds start,
    // or the loading time would spoil the estimate. A steady clock is not moved by changes to the
    // system time.
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    void put(const std::string &line, bool last)
    {
        // The return to the line's start overwrites the previous text, and padding to 70 columns
        // wipes the end of a longer one. The newline comes only with the last line; without it the
        // next output would land on the same row.
        if (terminal)
            std::fprintf(stderr, "\r%-70s%s", line.c_str(), last ? "\n" : "");
        else
            std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }

    void begin(int folds, int threads)
    {
        // Passed as not the last line, so on a terminal the first finished fold replaces it.
        put("genesel-tools: cv: " + std::to_string(folds) + " folds on " + std::to_string(threads) +
                (threads == 1 ? " thread" : " threads"),
            false);
    }

    // Estimates the wait from the mean time per finished fold: 10 of 40 done after 20 s gives 20 /
    // 10 * 30, "about 60 s left". done must be at least 1, since it divides. Folds running side by
    // side need no correction, as the elapsed time already reflects them.
    void show(int done, int folds)
    {
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::string line = "genesel-tools: cv: fold " + std::to_string(done) + " of " + std::to_string(folds) + " done, ";
        if (done == folds)
            line += duration(elapsed) + " in all";
        else
            line += "about " + duration(elapsed / done * (folds - done)) + " left";
        put(line, done == folds);
    }
};

} // namespace

namespace {

// A whole-number option from lo to hi, when given (`text` null when not);
// false with the one-line message otherwise: `what`, or for a whole number
// above hi `too_large` when given.
bool whole_option(const parsed_options &options, const char *name, int lo, int hi, const char *what,
                  const std::string *&text, int &value, std::string &error, const char *too_large = nullptr)
{
    // Set even when the value is bad. A null text later tells the caller that the option was
    // absent, and value then keeps its default.
    text = option_value(options, name);
    if (!text || parse_option_number(*text, lo, hi, value)) return true;
    // Leading zeros are skipped so that the length alone can show that a number is too big. With
    // --folds, 20000000000 has 11 digits and gets the too_large message without stol having to
    // convert it; "1" and "000" get the ordinary one. stol runs only on nine significant digits or
    // fewer, so it does not throw.
    const size_t digits = text->find_first_not_of('0');
    const bool above = !text->empty() && text->find_first_not_of("0123456789") == std::string::npos &&
                       digits != std::string::npos && (text->size() - digits > 9 || std::stol(*text) > hi);
    error = usage_message("cv", std::string(name) + " " + quoted(*text) + ": " + (above && too_large ? too_large : what));
    return false;
}

} // namespace

namespace {

// What the command line asks for.
struct cv_request {
    bool help = false;
    // The parameter file may also be a data file given directly; data_file_of settles that in
    // run_cv. An output path of "-" means standard output.
    std::string parameter_file, output_path;
    // Zero folds stands for leave-one-out and zero permutations for no permutation test; the
    // options themselves cannot give 0, as their ranges start at 2 and 1.
    int folds = 0, threads = 0, repeats = 1, seed = 1, permutations = 0; // threads 0: not given
    // The flags tell an option given with its default value from one left out: --seed 1 and no
    // --seed leave the same seed but are treated differently in read_request and plans_for.
    bool folds_given = false, repeats_given = false, seed_given = false, quiet = false;
    format_request format;
};

// Turns the command line into a cv_request, checking first each value alone and then the
// combinations. On false, error holds the message and r may be partly filled, so it must not be
// used.
bool read_request(int argc, char **argv, cv_request &r, std::string &error)
{
    // --quiet is the one entry marked false: it carries no value and is looked up in
    // options.flags, while the others are read with option_value. A new option needs an entry here
    // as well as the code that reads it.
    const std::vector<known_option> known = {{"--output", "-o", true},
                                             {"--folds", nullptr, true},
                                             {"--threads", nullptr, true},
                                             {"--repeats", nullptr, true},
                                             {"--seed", nullptr, true},
                                             {"--permutations", nullptr, true},
                                             {"--format", nullptr, true},
                                             {"--table", nullptr, true},
                                             {"--quiet", nullptr, false}};
    parsed_options options;
    if (!parse_options("cv", argc, argv, known, options, error)) return false;
    r.help = options.help;
    // Once parse_options has accepted the line, help wins over later checks: --help --folds 1
    // still shows the help.
    if (r.help) return true;
    const std::string see = "; see genesel-tools cv --help";
    if (options.arguments.size() > 1) {
        error = usage_message("cv", "too many arguments: " + quoted(options.arguments[1]) + see);
        return false;
    }
    r.parameter_file = options.arguments.empty() ? "parameter.txt" : options.arguments[0];

    // These have no value until whole_option sets them, and the chain below stops at the first
    // failure, so they may be read only after it has passed. With several bad options, the message
    // is about the first in the chain's order, not in the order typed.
    const std::string *folds_text, *threads_text, *repeats_text, *seed_text, *permutations_text;
    if (!whole_option(options, "--folds", 2, 1000000000, "the number of folds must be a whole number of at least 2",
                      folds_text, r.folds, error,
                      "more folds than any data set has samples; K is at most the size of the smaller class") ||
        !whole_option(options, "--threads", 1, 1024, "the number of threads must be a whole number from 1 to 1024",
                      threads_text, r.threads, error) ||
        !whole_option(options, "--repeats", 1, 10000, "the number of repeats must be a whole number from 1 to 10000",
                      repeats_text, r.repeats, error) ||
        !whole_option(options, "--seed", 1, 30268, "the seed must be a whole number from 1 to 30268", seed_text, r.seed, error) ||
        !whole_option(options, "--permutations", 1, 100000, "the number of permutations must be a whole number from 1 to 100000",
                      permutations_text, r.permutations, error) ||
        !read_format_request("cv", option_value(options, "--format"), option_value(options, "--table"), cv_table_names, r.format,
                             error))
        return false;
    r.folds_given = folds_text != nullptr;
    r.repeats_given = repeats_text != nullptr;
    r.seed_given = seed_text != nullptr;
    // A seed is of use only where something is drawn. --seed 5 alone is refused, --seed 5
    // --permutations 100 is accepted because the labellings are drawn from it, and --repeats 3
    // --permutations 100 is still refused, since repeating needs random folds. When both options
    // are wrong the message names --repeats.
    if ((r.repeats_given || (r.seed_given && !permutations_text)) && !r.folds_given) {
        error = usage_message("cv", std::string(r.repeats_given ? "--repeats" : "--seed") +
                                        " needs --folds K" + (r.repeats_given ? "" : " or --permutations N") +
                                        ": leave-one-out splits the samples one way only");
        return false;
    }
    const std::string *output = option_value(options, "--output");
    r.output_path = output ? *output : "-";
    r.quiet = options.flags.count("--quiet") != 0;
    return true;
}

// The splits the request asks for on these samples: leave-one-out without
// --folds (or with as many folds as samples and nothing drawn), else the
// stratified splits; false with the one-line message when the folds cannot
// be made or leave a fold too few training samples.
bool plans_for(const cv_request &r, std::span<const int> labels, const std::string &data_name,
               std::vector<fold_plan> &plans, std::string &error)
{
    // The labels hold one value per sample, so their number is the sample count.
    const int S = static_cast<int>(labels.size());
    // With 12 samples, --folds 12 alone becomes leave-one-out. Adding --seed or --repeats asks for
    // a draw, so the same K then goes to the stratified branch and has to pass stratified_problem.
    if (!r.folds_given || (r.folds == S && !r.repeats_given && !r.seed_given)) {
        // Appended, not assigned, so plans must come in empty; a leftover plan would be run as a
        // further repeat.
        plans.push_back(leave_one_out_plan(S));
    } else {
        // Asked before any split is made. The empty string is the answer for no problem, and
        // otherwise the text becomes the message.
        std::string problem = stratified_problem(labels, r.folds);
        if (!problem.empty()) {
            error = file_message(tools_speaker, data_name, "", problem);
            return false;
        }
        // One plan for each repeat; run_cv relies on this when it takes the number of repeats from
        // plans.size().
        plans = repeated_stratified_plans(labels, r.folds, r.repeats, r.seed);
    }
    // Leave-one-out is checked here too. Each fold judges its own sets by leave-one-out and so
    // needs 2 training samples of each class: a class of 2 has only 1 left when one of them is
    // held out, and is refused.
    for (const fold_plan &plan : plans) {
        std::string problem = training_problem(plan, labels);
        if (!problem.empty()) {
            error = file_message(tools_speaker, data_name, "", problem);
            return false;
        }
    }
    return true;
}

} // namespace

// Runs the command in a fixed order: request, settings, data, then every check that can be made
// early, then the folds, and the output last. Each failure ends in fail, which prints the one
// message and gives status 1. Once the data is loaded, both ways out call release_data first, and
// a new early return must do the same.
int run_cv(int argc, char **argv)
{
    cv_request request;
    std::string error;
    if (!read_request(argc, argv, request, error)) return fail(error);
    // Comes before the settings and the data are read, so help works without a parameter file.
    if (request.help) return print_text(usage);
    // The settings are read before anything else, and --threads takes the
    // place of GENESEL_THREADS.
    run_settings settings;
    // request.threads is 0 when --threads was absent, which leaves the choice to the settings.
    if (!read_run_settings("genesel-tools", settings, error, request.threads)) return fail(error);

    std::string data_name;
    if (!data_file_of(request.parameter_file, data_name, error)) return fail(error);
    expression_data data;
    // One pool serves the loading and the folds.
    owned_pool pool(pool_for(settings));
    bool ok = load_data_file(data_name, pool.get(), data, error);
    if (!ok) return fail(error);

    std::vector<sample_entry> named;
    std::vector<std::string> annotations, genes;
    // data.names counts genes from 1 while this vector counts from 0: genes[0] is data.names[1].
    // Starting the loop at 0 would shift each annotation by one gene.
    for (int g = 1; g <= data.genes; g++) genes.emplace_back(data.names[g].data());
    data_view view;
    view_data(data, view);
    std::vector<fold_plan> plans;
    // Opened twice: briefly before the folds as a trial, and again after them for the report.
    output_file out;
    // Find out now, not after the long run, whether the output can be
    // written, and refuse to replace an input with it.
    ok = read_sample_file(data_name, data.samples, view.labels, named, error) &&
         read_annotation_file(data_name, genes, annotations, error) &&
         plans_for(request, view.labels, data_name, plans, error) &&
         output_spares_inputs("cv", request.output_path,
                              {request.parameter_file, data_name, sample_file_path(data_name), annotation_file_path(data_name)},
                              error) &&
         output_open(out, request.output_path, error);
    // The checks are joined by &&, so the first failure skips the rest and its message is the one
    // shown. The comparison with the inputs stands before the opening, and the opening comes last,
    // so no failure above leaves an output open.
    if (!ok) {
        release_data(data);
        return fail(error);
    }
    // Nothing is written yet; a device opened here is closed untouched.
    output_discard(out);

    // The permuted labellings are split as the real labels are.
    std::vector<permuted_run> runs;
    // Without --permutations, runs stays empty; the code after the folds takes that as the sign
    // that there is nothing to report on chance.
    if (request.permutations > 0) {
        split_request split;
        // The first plan stands for all of them, as the repeats share one K; plans_for has left at
        // least one. Here 0 folds means leave-one-out, so --folds 5 --repeats 3 gives folds 5 and
        // repeats 3, and a plain run gives 0 and 1.
        split.folds = plans[0].leave_one_out ? 0 : plans[0].folds;
        split.repeats = static_cast<int>(plans.size());
        split.seed = request.seed;
        runs = permuted_runs(view.labels, request.permutations, request.seed, split);
    }

    fold_run_options run;
    run.literal = settings.literal;
    // The pool that loaded the data, so no second set of threads is started.
    run.pool = pool.get();
    // Made here, after loading and after the labellings are drawn, because its clock starts at
    // once.
    progress_line line;
    line.terminal = isatty(fileno(stderr)) != 0;
    // Counts the folds of the permuted runs too, since they make up most of a long wait: 40
    // samples left out one by one with 100 permutations give 40 + 100 * 40 = 4040.
    int folds = 0;
    for (const fold_plan &plan : plans) folds += plan.folds;
    for (const permuted_run &permuted : runs)
        for (const fold_plan &plan : permuted.plans) folds += plan.folds;
    if (!request.quiet) {
        line.begin(folds, thread_pool_size(run.pool));
        // The callback holds a reference to line, which therefore has to outlive the call below.
        // With --quiet it is left unset, and begin is skipped as well.
        run.fold_done = [&](int done, int all) { line.show(done, all); };
    }
    // The real labelling and the permuted ones go through one call, so they share the pool and a
    // single progress count.
    const permutation_outcome found = cross_validate_with_permutations(view.table, view.labels, plans, runs, run);

    // The trial opening does not guarantee this one: the folder may have changed during the run. A
    // failure here skips the report and ends with status 1.
    ok = output_open(out, request.output_path, error);
    if (ok) {
        // Has to come before the permutation summary, which compares the permuted runs with the
        // procedure_mean worked out here.
        cv_figures figures = cv_figures_of(found.outcomes, data.genes);
        if (!runs.empty()) {
            figures.permuted = true;
            figures.permutation_seed = request.seed;
            figures.runs = runs;
            figures.null_errors = found.null_errors;
            figures.permutations = summarize_permutations(figures.summary.procedure_mean, found.null_errors);
        }
        const cv_report report{data_name, data, plans, found.outcomes, figures, named, annotations, request.seed};
        // Text is written to out section by section, whereas tsv and json are first built as one
        // document, from which the requested format and table are taken.
        if (request.format.format == output_format::text)
            write_cv_text(out, report);
        else
            output_write(out, formatted_document(cv_document(report), request.format));
        // The writes above return nothing that is checked here, so this result alone decides
        // whether the report counts as written. Leaving the call out would end with status 0 and
        // no finished output.
        ok = output_commit(out, error);
    }
    // Waits until the report is written, because the report is built from data. It also runs when
    // the output could not be opened.
    release_data(data);
    return ok ? 0 : fail(error);
}
