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
#include "validation/cv_estimate.h"
#include "validation/cv_folds.h"
#include "validation/cv_summary.h"
#include "tools/common/input_kind.h"
#include "tools/common/sample_file.h"
#include "tools/subcommands.h"

namespace {

const char usage[] =
    "usage: genesel-tools cv [--folds K [--repeats R] [--seed N]] [--threads N] [--quiet] [-o FILE]\n"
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
    "  --seed N            seed the generator with N, 3 and 7 (N from 1 to 30268;\n"
    "                      default 1)\n"
    "  --threads N         worker threads (default: GENESEL_THREADS, else every\n"
    "                      core); the folds run side by side, and the results are\n"
    "                      the same for any N\n"
    "  --quiet             no progress (fold i of n, with the time left) on\n"
    "                      standard error\n"
    "  -o, --output FILE   where to write (default: standard output)\n"
    "  -h, --help          show this help\n"
    "\n"
    "Output: a few lines on the run, then these sections, each a \"#\" line, a\n"
    "line of column names and rows of blank-separated columns:\n"
    "  errors       per set size: honest errors, their rate, and the report's\n"
    "               leave-one-out errors\n"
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
    "  repeats      with --repeats: the whole procedure's errors in each repeat\n";

// An option's value: a whole decimal number in [low, high], or false.
bool parse_option_number(const std::string &text, int low, int high, int &value)
{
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
    if (seconds < 90)
        std::snprintf(text, sizeof text, "%.0f s", seconds);
    else
        std::snprintf(text, sizeof text, "%.0f min", seconds / 60);
    return text;
}

// Progress on standard error: rewritten in place on a terminal, one line
// per fold otherwise.
struct progress_line {
    bool terminal = false;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    void put(const std::string &line, bool last)
    {
        if (terminal)
            std::fprintf(stderr, "\r%-70s%s", line.c_str(), last ? "\n" : "");
        else
            std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }

    void begin(int folds, int threads)
    {
        put("genesel-tools: cv: " + std::to_string(folds) + " folds on " + std::to_string(threads) +
                (threads == 1 ? " thread" : " threads"),
            false);
    }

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

// What every section of the output reads.
struct cv_report {
    const std::string &data_name;
    const expression_data &data;
    const std::vector<fold_plan> &plans;
    const std::vector<cv_outcome> &outcomes;
    const repeats_summary &summary;
    const std::vector<sample_entry> &named; // empty without a sample file
    int seed;

    int samples() const { return data.samples; }
    const fold_plan &plan() const { return plans[0]; }
    const cv_outcome &first() const { return outcomes[0]; }
    int all_folds() const { return plans[0].folds * summary.repeats; }
    int chosen_size() const { return summary.sizes[summary.curve_minimum]; }
    // Who sample s (from 1) is, when the sample file says.
    std::string name_columns(int s) const
    {
        if (named.empty()) return std::string();
        const sample_entry &e = named[static_cast<size_t>(s - 1)];
        return " " + e.name + " " + e.class_name;
    }
};

// The lines on the run: the data, the folds, the whole procedure's error
// first (the curve's minimum is optimistic), and what the columns mean.
void write_heading(output_file &out, const cv_report &r)
{
    const int S = r.samples(), repeats = r.summary.repeats;
    const fold_plan &plan = r.plan();
    int ones = 0;
    for (int s = 1; s <= S; s++) ones += r.data.labels[s];
    output_printf(out, "data: %s, %d genes, %d samples (%d of class 1, %d of class 0)\n", r.data_name.c_str(), r.data.genes,
                  S, ones, S - ones);
    if (plan.leave_one_out)
        output_printf(out, "folds: leave-one-out, %d folds\n", plan.folds);
    else if (repeats == 1 && r.seed == 1)
        output_printf(out, "folds: %d stratified folds, seeds 1 3 7\n", plan.folds);
    else
        output_printf(out, "folds: %d stratified folds, %s, seeds %d 3 7\n", plan.folds,
                      repeats == 1 ? "once" : ("repeated " + std::to_string(repeats) + " times").c_str(), r.seed);
    output_printf(out, "%s\n", whole_procedure_line(r.summary, S).c_str());
    output_printf(out, "%s\n", fold_sizes_line(r.summary.fold_sizes).c_str());
    output_printf(out, "%s\n", curve_minimum_line(r.summary, S).c_str());
    output_write(out, "honest: the gene selection repeated in every fold without its held-out samples\n"
                      "report: leave-one-out errors of the genes chosen with every sample, as genesel reports them\n");
    if (repeats > 1) output_printf(out, "repeats: honest errors are means over the %d repeats\n", repeats);
}

void write_errors(output_file &out, const cv_report &r)
{
    const repeats_summary &summary = r.summary;
    output_write(out, "\n# errors by set size\nsize   honest  rate    report\n");
    for (size_t p = 0; p < summary.sizes.size(); p++)
        output_printf(out, "%-6d %-7s %-7s %d\n", summary.sizes[p], error_count(summary.honest_totals[p], summary.repeats).c_str(),
                      error_rate(summary.honest_means[p], r.samples()).c_str(), r.first().report_errors[p]);
}

// The genes the folds chose most often for their sets of the curve's
// minimum, over every repeat.
void write_genes(output_file &out, const cv_report &r)
{
    const size_t chosen = r.summary.curve_minimum;
    std::vector<const std::vector<int> *> chosen_sets;
    for (const cv_outcome &o : r.outcomes)
        for (const std::vector<std::vector<int>> &fold : o.fold_sets) chosen_sets.push_back(&fold[chosen]);
    const std::vector<gene_tally> genes = tally_fold_genes(chosen_sets, r.data.genes);
    const std::vector<int> &report_set = r.first().report_sets[chosen];
    const size_t shown = std::min<size_t>(genes.size(), 50);
    output_printf(out, "\n# genes of the %d-gene sets by the number of the %d folds that chose them (%zu shown)\n",
                  r.chosen_size(), r.all_folds(), shown);
    output_write(out, "rank   folds   share   report  gene\n");
    for (size_t k = 0; k < shown; k++) {
        const gene_tally &t = genes[k];
        bool in_report = std::find(report_set.begin(), report_set.end(), t.gene) != report_set.end();
        output_printf(out, "%-6zu %-7d %-7s %-7s %s\n", k + 1, t.folds, error_rate(t.folds, r.all_folds()).c_str(),
                      in_report ? "yes" : "no", r.data.names[t.gene + 1].data());
    }
}

const char *in_the_first_repeat(const cv_report &r) { return r.summary.repeats > 1 ? " in the first repeat" : ""; }

void write_predictions(output_file &out, const cv_report &r)
{
    const bool names = !r.named.empty();
    const std::vector<int> &classes = r.first().predictions[r.summary.curve_minimum];
    output_printf(out, "\n# predictions of the %d-gene sets for each sample while held out%s\n", r.chosen_size(),
                  in_the_first_repeat(r));
    output_printf(out, "sample fold    label   class   result%s\n", names ? "  name    class_name" : "");
    for (int s = 1; s <= r.samples(); s++) {
        const int predicted = classes[static_cast<size_t>(s - 1)], label = r.data.labels[s];
        output_printf(out, names ? "%-6d %-7d %-7d %-7d %-7s%s\n" : "%-6d %-7d %-7d %-7d %s%s\n", s,
                      r.plan().fold_of[static_cast<size_t>(s - 1)], label, predicted, predicted == label ? "right" : "wrong",
                      r.name_columns(s).c_str());
    }
}

void write_sizes_chosen(output_file &out, const cv_report &r)
{
    std::vector<int> sorted_sizes = r.summary.fold_sizes;
    std::sort(sorted_sizes.begin(), sorted_sizes.end());
    output_printf(out, "\n# sizes the %d folds chose for the whole procedure\nsize   folds   share\n", r.all_folds());
    for (size_t i = 0; i < sorted_sizes.size();) {
        size_t j = i;
        while (j < sorted_sizes.size() && sorted_sizes[j] == sorted_sizes[i]) j++;
        output_printf(out, "%-6d %-7zu %s\n", sorted_sizes[i], j - i, error_rate(static_cast<double>(j - i), r.all_folds()).c_str());
        i = j;
    }
}

void write_whole_procedure(output_file &out, const cv_report &r)
{
    const bool names = !r.named.empty();
    const cv_outcome &o = r.first();
    output_printf(out, "\n# whole procedure: each sample while held out, by the set its fold chose%s\n", in_the_first_repeat(r));
    output_printf(out, "sample fold    size    label   class   result%s\n", names ? "  name    class_name" : "");
    for (int s = 1; s <= r.samples(); s++) {
        const int fold = r.plan().fold_of[static_cast<size_t>(s - 1)];
        const int predicted = o.procedure_predictions[static_cast<size_t>(s - 1)], label = r.data.labels[s];
        output_printf(out, names ? "%-6d %-7d %-7d %-7d %-7d %-7s%s\n" : "%-6d %-7d %-7d %-7d %-7d %s%s\n", s, fold,
                      o.fold_chosen_sizes[static_cast<size_t>(fold - 1)], label, predicted,
                      predicted == label ? "right" : "wrong", r.name_columns(s).c_str());
    }
}

void write_repeats(output_file &out, const cv_report &r)
{
    if (r.summary.repeats < 2) return;
    output_write(out, "\n# whole-procedure errors by repeat\nrepeat errors  rate\n");
    for (int k = 0; k < r.summary.repeats; k++) {
        const int errors = r.summary.procedure_errors[static_cast<size_t>(k)];
        output_printf(out, "%-6d %-7d %s\n", k + 1, errors, error_rate(errors, r.samples()).c_str());
    }
}

void write_outcome(output_file &out, const cv_report &r)
{
    write_heading(out, r);
    write_errors(out, r);
    write_genes(out, r);
    write_predictions(out, r);
    write_sizes_chosen(out, r);
    write_whole_procedure(out, r);
    write_repeats(out, r);
}

} // namespace

namespace {

// A whole-number option from lo to hi, when given (`text` null when not);
// false with the one-line message otherwise: `what`, or for a whole number
// above hi `too_large` when given.
bool whole_option(const parsed_options &options, const char *name, int lo, int hi, const char *what,
                  const std::string *&text, int &value, std::string &error, const char *too_large = nullptr)
{
    text = option_value(options, name);
    if (!text || parse_option_number(*text, lo, hi, value)) return true;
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
    std::string parameter_file, output_path;
    int folds = 0, threads = 0, repeats = 1, seed = 1; // threads 0: not given
    bool folds_given = false, repeats_given = false, seed_given = false, quiet = false;
};

bool read_request(int argc, char **argv, cv_request &r, std::string &error)
{
    const std::vector<known_option> known = {{"--output", "-o", true},
                                             {"--folds", nullptr, true},
                                             {"--threads", nullptr, true},
                                             {"--repeats", nullptr, true},
                                             {"--seed", nullptr, true},
                                             {"--quiet", nullptr, false}};
    parsed_options options;
    if (!parse_options("cv", argc, argv, known, options, error)) return false;
    r.help = options.help;
    if (r.help) return true;
    const std::string see = "; see genesel-tools cv --help";
    if (options.arguments.size() > 1) {
        error = usage_message("cv", "too many arguments: " + quoted(options.arguments[1]) + see);
        return false;
    }
    r.parameter_file = options.arguments.empty() ? "parameter.txt" : options.arguments[0];

    const std::string *folds_text, *threads_text, *repeats_text, *seed_text;
    if (!whole_option(options, "--folds", 2, 1000000000, "the number of folds must be a whole number of at least 2",
                      folds_text, r.folds, error,
                      "more folds than any data set has samples; K is at most the size of the smaller class") ||
        !whole_option(options, "--threads", 1, 1024, "the number of threads must be a whole number from 1 to 1024",
                      threads_text, r.threads, error) ||
        !whole_option(options, "--repeats", 1, 10000, "the number of repeats must be a whole number from 1 to 10000",
                      repeats_text, r.repeats, error) ||
        !whole_option(options, "--seed", 1, 30268, "the seed must be a whole number from 1 to 30268", seed_text, r.seed, error))
        return false;
    r.folds_given = folds_text != nullptr;
    r.repeats_given = repeats_text != nullptr;
    r.seed_given = seed_text != nullptr;
    if ((r.repeats_given || r.seed_given) && !r.folds_given) {
        error = usage_message("cv", std::string(r.repeats_given ? "--repeats" : "--seed") +
                                        " needs --folds K: leave-one-out splits the samples one way only");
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
    const int S = static_cast<int>(labels.size());
    if (!r.folds_given || (r.folds == S && !r.repeats_given && !r.seed_given)) {
        plans.push_back(leave_one_out_plan(S));
    } else {
        std::string problem = stratified_problem(labels, r.folds);
        if (!problem.empty()) {
            error = file_message(tools_speaker, data_name, "", problem);
            return false;
        }
        plans = repeated_stratified_plans(labels, r.folds, r.repeats, r.seed);
    }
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

int run_cv(int argc, char **argv)
{
    cv_request request;
    std::string error;
    if (!read_request(argc, argv, request, error)) return fail(error);
    if (request.help) return print_text(usage);
    // The settings are read before anything else, and --threads takes the
    // place of GENESEL_THREADS.
    run_settings settings;
    if (!read_run_settings("genesel-tools", settings, error, request.threads)) return fail(error);

    std::string data_name;
    if (!data_file_of(request.parameter_file, data_name, error)) return fail(error);
    std::FILE *in = open_input(tools_speaker, data_name, error);
    if (!in) return fail(error);
    expression_data data;
    // One pool serves the loading and the folds.
    owned_pool pool(pool_for(settings));
    parallel_load_settings load_settings;
    load_settings.pool = pool.get();
    bool ok = load_data(tools_speaker, in, data_name.c_str(), data, error, load_settings);
    std::fclose(in);
    if (!ok) return fail(error);

    std::vector<sample_entry> named;
    data_view view;
    view_data(data, view);
    std::vector<fold_plan> plans;
    output_file out;
    // Find out now, not after the long run, whether the output can be
    // written, and refuse to replace an input with it.
    ok = read_sample_file(data_name, data.samples, view.labels, named, error) &&
         plans_for(request, view.labels, data_name, plans, error) &&
         output_spares_inputs("cv", request.output_path,
                              {request.parameter_file, data_name, sample_file_path(data_name)}, error) &&
         output_open(out, request.output_path, error);
    if (!ok) {
        release_data(data);
        return fail(error);
    }
    // Nothing is written yet; a device opened here is closed untouched.
    output_discard(out);

    fold_run_options run;
    run.literal = settings.literal;
    run.pool = pool.get();
    progress_line line;
    line.terminal = isatty(fileno(stderr)) != 0;
    if (!request.quiet) {
        line.begin(plans[0].folds * static_cast<int>(plans.size()), thread_pool_size(run.pool));
        run.fold_done = [&](int done, int folds) { line.show(done, folds); };
    }
    const std::vector<cv_outcome> outcomes = cross_validate(view.table, view.labels, plans, run);

    ok = output_open(out, request.output_path, error);
    if (ok) {
        const repeats_summary summary = summarize_repeats(outcomes);
        write_outcome(out, cv_report{data_name, data, plans, outcomes, summary, named, request.seed});
        ok = output_commit(out, error);
    }
    release_data(data);
    return ok ? 0 : fail(error);
}
