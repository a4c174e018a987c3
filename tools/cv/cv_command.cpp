// genesel-tools cv: an honest error estimate, with the gene selection
// repeated inside every fold, beside the report's optimistic one.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "formats/input_file.h"
#include "formats/load_data.h"
#include "formats/read_parameters.h"
#include "app/run_settings.h"
#include "numerics/thread_pool.h"
#include "selection/engine.h"
#include "tools/common/command_line.h"
#include "tools/common/output_file.h"
#include "tools/common/tool_message.h"
#include "tools/cv/cv_estimate.h"
#include "tools/cv/cv_folds.h"
#include "tools/subcommands.h"

namespace {

const char usage[] =
    "usage: genesel-tools cv [--folds K] [--threads N] [--quiet] [-o FILE] [PARAMETER_FILE]\n"
    "\n"
    "Cross-validates the whole gene selection. The report's leave-one-out errors\n"
    "are measured on genes chosen with every sample, the left-out one included,\n"
    "so they are optimistic. Here, for each fold, the elimination is run again on\n"
    "the other samples only, and each held-out sample is classified with every\n"
    "recorded set of at most 99 genes by the midpoint rule trained on those\n"
    "samples. The data file is the one the parameter file names (default\n"
    "parameter.txt); a relative name is taken from the parameter file's folder.\n"
    "\n"
    "Options:\n"
    "  --folds K           K stratified folds instead of leave-one-out. The samples\n"
    "                      of class 0, then of class 1, are shuffled by the toolkit\n"
    "                      generator seeded with 1, 3 and 7, and dealt in turn to\n"
    "                      folds 1..K, the deal running on from one class into the\n"
    "                      next. K is at least 2 and at most the size of the smaller\n"
    "                      class; K equal to the sample count is leave-one-out.\n"
    "  --threads N         worker threads (default: GENESEL_THREADS, else every\n"
    "                      core); the folds run side by side, and the results are\n"
    "                      the same for any N\n"
    "  --quiet             no progress (fold i of n, with the time left) on\n"
    "                      standard error\n"
    "  -o, --output FILE   where to write (default: standard output)\n"
    "  -h, --help          show this help\n"
    "\n"
    "Output: a few lines on the run, then three sections, each a \"#\" line, a\n"
    "line of column names and rows of blank-separated columns:\n"
    "  errors       per set size: honest errors, their rate, and the report's\n"
    "               leave-one-out errors\n"
    "  genes        for the chosen size (the smallest with the fewest honest\n"
    "               errors): the 50 genes the folds chose most often, with how\n"
    "               many folds chose each and whether the report's set has it\n"
    "  predictions  for the chosen size: each sample's fold, label and the class\n"
    "               it got while held out\n";

// An option's value: a whole decimal number in [low, high], or false.
bool parse_option_number(const std::string &text, int low, int high, int &value)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    long v = std::strtol(text.c_str(), nullptr, 10);
    if (v < low || v > high) return false;
    value = static_cast<int>(v);
    return true;
}

// The data file the parameter file names, found from the parameter file's
// folder as genesel, run in that folder, would find it.
bool data_file_name(const std::string &parameter_file, std::string &data_name, std::string &error)
{
    std::FILE *file = open_input(tools_speaker, parameter_file, error);
    if (!file) return false;
    std::string report_name;
    bool ok = read_parameters(tools_speaker, file, parameter_file.c_str(), data_name, report_name, error);
    std::fclose(file);
    if (!ok) return false;
    size_t slash = parameter_file.rfind('/');
    if (data_name[0] != '/' && slash != std::string::npos) data_name = parameter_file.substr(0, slash + 1) + data_name;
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

// The smallest set with the fewest honest errors; sizes go up.
size_t chosen_position(const cv_outcome &o)
{
    size_t best = 0;
    for (size_t p = 1; p < o.sizes.size(); p++)
        if (o.honest_errors[p] < o.honest_errors[best]) best = p;
    return best;
}

std::string rate(int errors, int samples)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", static_cast<double>(errors) / samples);
    return text;
}

void write_outcome(output_file &out, const std::string &data_name, const expression_data &data, const fold_plan &plan,
                   const cv_outcome &o)
{
    const int S = data.samples;
    int ones = 0;
    for (int s = 1; s <= S; s++) ones += data.labels[s];
    size_t chosen = chosen_position(o);
    int size = o.sizes[chosen];

    output_printf(out, "data: %s, %d genes, %d samples (%d of class 1, %d of class 0)\n", data_name.c_str(), data.genes, S,
                  ones, S - ones);
    if (plan.leave_one_out)
        output_printf(out, "folds: leave-one-out, %d folds\n", plan.folds);
    else
        output_printf(out, "folds: %d stratified folds, seeds 1 3 7\n", plan.folds);
    output_printf(out, "chosen size: %d %s, the smallest set with the fewest honest errors (%d of %d)\n", size,
                  size == 1 ? "gene" : "genes", o.honest_errors[chosen], S);
    output_write(out, "honest: the gene selection repeated in every fold without its held-out samples\n"
                      "report: leave-one-out errors of the genes chosen with every sample, as genesel reports them\n");

    output_write(out, "\n# errors by set size\nsize   honest  rate    report\n");
    for (size_t p = 0; p < o.sizes.size(); p++)
        output_printf(out, "%-6d %-7d %-7s %d\n", o.sizes[p], o.honest_errors[p], rate(o.honest_errors[p], S).c_str(),
                      o.report_errors[p]);

    // Genes by how many folds chose them, then by their best mean place in
    // those sets, then in file order.
    struct tally {
        int gene, folds = 0;
        long places = 0;
    };
    std::vector<tally> genes(static_cast<size_t>(data.genes));
    for (int g = 1; g <= data.genes; g++) genes[static_cast<size_t>(g - 1)].gene = g;
    for (const std::vector<std::vector<int>> &fold : o.fold_sets) {
        const std::vector<int> &set = fold[chosen];
        for (size_t j = 0; j < set.size(); j++) {
            tally &t = genes[static_cast<size_t>(set[j] - 1)];
            t.folds++;
            t.places += static_cast<long>(j) + 1;
        }
    }
    std::stable_sort(genes.begin(), genes.end(), [](const tally &a, const tally &b) {
        if (a.folds != b.folds) return a.folds > b.folds;
        return a.places * b.folds < b.places * a.folds;
    });
    const std::vector<int> &report_set = o.report_sets[chosen];
    size_t shown = 0;
    while (shown < genes.size() && shown < 50 && genes[shown].folds > 0) shown++;
    output_printf(out, "\n# genes of the %d-gene sets by the number of the %d folds that chose them (%zu shown)\n", size,
                  plan.folds, shown);
    output_write(out, "rank   folds   share   report  gene\n");
    for (size_t r = 0; r < shown; r++) {
        const tally &t = genes[r];
        bool in_report = std::find(report_set.begin(), report_set.end(), t.gene) != report_set.end();
        output_printf(out, "%-6zu %-7d %-7s %-7s %s\n", r + 1, t.folds, rate(t.folds, plan.folds).c_str(),
                      in_report ? "yes" : "no", data.names[t.gene].data());
    }

    output_printf(out, "\n# predictions of the %d-gene sets for each sample while held out\n", size);
    output_write(out, "sample fold    label   class   result\n");
    for (int s = 1; s <= S; s++) {
        int predicted = o.predictions[chosen][static_cast<size_t>(s - 1)];
        output_printf(out, "%-6d %-7d %-7d %-7d %s\n", s, plan.fold_of[static_cast<size_t>(s)], data.labels[s], predicted,
                      predicted == data.labels[s] ? "right" : "wrong");
    }
}

} // namespace

int run_cv(int argc, char **argv)
{
    const std::vector<known_option> known = {{"--output", "-o", true},
                                             {"--folds", nullptr, true},
                                             {"--threads", nullptr, true},
                                             {"--quiet", nullptr, false}};
    parsed_options options;
    std::string error;
    if (!parse_options("cv", argc, argv, known, options, error)) return fail(error);
    if (options.help) return print_text(usage);
    const std::string see = "; see genesel-tools cv --help";
    if (options.arguments.size() > 1) return fail(usage_message("cv", "too many arguments: " + quoted(options.arguments[1]) + see));
    const std::string parameter_file = options.arguments.empty() ? "parameter.txt" : options.arguments[0];

    int folds = 0, threads = 0;
    const std::string *folds_text = option_value(options, "--folds");
    if (folds_text && !parse_option_number(*folds_text, 2, 1000000000, folds))
        return fail(usage_message("cv", "--folds " + quoted(*folds_text) + ": the number of folds must be a whole number of at least 2"));
    const std::string *threads_text = option_value(options, "--threads");
    if (threads_text && !parse_option_number(*threads_text, 1, 1024, threads))
        return fail(usage_message("cv", "--threads " + quoted(*threads_text) + ": the number of threads must be a whole number from 1 to 1024"));
    const std::string *output = option_value(options, "--output");
    const std::string output_path = output ? *output : "-";
    // The settings are read before anything else, and --threads takes the
    // place of GENESEL_THREADS.
    run_settings settings;
    if (!read_run_settings("genesel-tools", settings, error) && !threads_text) return fail(error);
    if (threads_text) {
        settings.threads = threads;
        settings.threads_chosen = true;
    }

    std::string data_name;
    if (!data_file_name(parameter_file, data_name, error)) return fail(error);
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

    fold_plan plan;
    if (!folds_text || folds == data.samples) {
        plan = leave_one_out_plan(data.samples);
    } else {
        std::string problem = stratified_problem(data.samples, data.labels, folds);
        if (!problem.empty()) {
            release_data(data);
            return fail(file_message(tools_speaker, data_name, "", problem));
        }
        plan = stratified_plan(data.samples, data.labels, folds);
    }

    // Find out now, not after the long run, whether the output can be
    // written, and refuse to replace an input with it.
    output_file out;
    if (!output_spares_inputs("cv", output_path, {parameter_file, data_name}, error)) {
        release_data(data);
        return fail(error);
    }
    if (!output_open(out, output_path, error)) {
        release_data(data);
        return fail(error);
    }
    // Nothing is written yet; a device opened here is closed untouched.
    output_discard(out);

    selection_engine engine{settings.literal, pool.get()};
    progress_line line;
    line.terminal = isatty(fileno(stderr)) != 0;
    cv_progress progress;
    if (!options.flags.count("--quiet")) {
        line.begin(plan.folds, thread_pool_size(engine.pool));
        progress = [&](int done, int n) { line.show(done, n); };
    }
    cv_outcome outcome;
    cross_validate(engine, data, plan, progress, outcome);

    ok = output_open(out, output_path, error);
    if (ok) {
        write_outcome(out, data_name, data, plan, outcome);
        ok = output_commit(out, error);
    }
    release_data(data);
    return ok ? 0 : fail(error);
}
