// genesel-tools plot: the error curve of a report as an SVG picture, or the
// table behind it.
#include <algorithm>
#include <cstdio>

#include "formats/input_file.h"
#include "formats/load_data.h"
#include "formats/report_reader.h"
#include "tools/common/command_line.h"
#include "tools/common/input_kind.h"
#include "tools/common/report_data.h"
#include "tools/common/tool_output.h"
#include "tools/common/tool_message.h"
#include "tools/plot/cv_figures.h"
#include "tools/plot/cv_reader.h"
#include "tools/plot/plot_table.h"
#include "tools/plot/svg_plot.h"
#include "tools/subcommands.h"

namespace {

const char usage[] =
    "usage: genesel-tools plot REPORT [CV_OUTPUT] [-o FILE.svg] [--data DATAFILE] [options]\n"
    "       genesel-tools plot CV_OUTPUT [-o FILE.svg] [--figure errors|stability|permutations] [options]\n"
    "\n"
    "Draws the leave-one-out errors of a genesel report against the number of\n"
    "genes, on a logarithmic axis, as a self-contained SVG picture, and marks the\n"
    "smallest gene set with the fewest errors, listing its genes.\n"
    "\n"
    "Given the output of genesel-tools cv, alone or beside the report, it draws\n"
    "the honest errors as a second curve, with a legend, marks the smallest set\n"
    "with the fewest honest errors, and draws the whole procedure's error as a\n"
    "dashed line; when cv repeated its split, a band spans the lowest to the\n"
    "highest honest errors of a repeat. A parameter file may stand for the report\n"
    "(and the data file) it names; the data file's annotations (DATAFILE.genes)\n"
    "are shown beside the listed genes.\n"
    "\n"
    "Two other figures of cv's output: --figure stability draws Kuncheva's index\n"
    "of the folds' sets at each size and the share of the folds that chose each\n"
    "gene of the final set; --figure permutations, for cv --permutations, the\n"
    "histogram of the permuted labellings' errors with the real labels' error\n"
    "and the p-value marked.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE   where to write (default: standard output)\n"
    "  --data DATAFILE     the data file of the run (or its parameter file): its\n"
    "                      sample count adds the error rate, and its genes are\n"
    "                      checked against the report\n"
    "  --title TEXT        the picture's title\n"
    "  --width N           the picture's width in pixels (600 to 4000; default 900)\n"
    "  --height N          its height in pixels (400 to 4000; default 600)\n"
    "  --no-genes          leave out the list of the marked set's genes\n"
    "  --figure NAME       errors (the default), stability or permutations\n"
    "  --tsv               write the plot's table (size, errors, honest errors\n"
    "                      when cv's output is given, rate when known, marked,\n"
    "                      genes) instead of the picture\n"
    "  -h, --help          show this help\n";

// A size option: a whole number of pixels in [low, high].
bool pixels(const parsed_options &options, const char *name, int low, int high, int &value, std::string &error)
{
    // An option that was not given leaves `value` at the default it came with and counts as
    // success.
    const std::string *text = option_value(options, name);
    if (!text) return true;
    // At most five digits keep stoi within an int: "99999" is converted and then refused by the
    // range, "100000" never gets that far. Signs, blanks and decimal points are refused as well.
    bool ok = !text->empty() && text->size() < 6 && text->find_first_not_of("0123456789") == std::string::npos;
    if (ok) value = std::stoi(*text);
    if (!ok || value < low || value > high) {
        error = usage_message("plot", std::string(name) + " " + quoted(*text) + ": the size must be a whole number of pixels from " +
                                          std::to_string(low) + " to " + std::to_string(high));
        return false;
    }
    return true;
}

} // namespace

// Works in a fixed order: check the options, sort the files by kind, make sure the output
// overwrites none of them, read them, build the whole text, and only then open the output. Each
// failure returns at once, so a bad input is reported before the output is touched.
int run_plot(int argc, char **argv)
{
    // The last field tells the options that take a value, read with option_value, from the bare
    // flags, looked up in options.flags.
    const std::vector<known_option> known = {{"--output", "-o", true}, {"--data", nullptr, true},   {"--tsv", nullptr, false},
                                             {"--title", nullptr, true}, {"--width", nullptr, true}, {"--height", nullptr, true},
                                             {"--no-genes", nullptr, false}, {"--figure", nullptr, true}};
    parsed_options options;
    std::string error;
    if (!parse_options("plot", argc, argv, known, options, error)) return fail(error);
    // Help comes before the checks of the arguments, so that it works without a report.
    if (options.help) return print_text(usage);
    const std::string see = "; see genesel-tools plot --help";
    if (options.arguments.empty()) return fail(usage_message("plot", "no report given" + see));
    // Two is the most that can be used: one report and one cv output.
    if (options.arguments.size() > 2) return fail(usage_message("plot", "too many arguments: " + quoted(options.arguments[2]) + see));

    const std::string *output = option_value(options, "--output");
    plot_input input;
    // The || stops at the first bad size, so the error printed belongs to that option.
    if (!pixels(options, "--width", 600, 4000, input.width, error) || !pixels(options, "--height", 400, 4000, input.height, error))
        return fail(error);
    if (const std::string *title = option_value(options, "--title")) input.title = *title;
    const std::string figure = option_value(options, "--figure") ? *option_value(options, "--figure") : "errors";
    if (figure != "errors" && figure != "stability" && figure != "permutations")
        return fail(usage_message("plot", "--figure must be errors, stability or permutations, not " + quoted(figure)));
    // plot_table knows only the errors figure, so the combination is refused instead of writing a
    // table of something else.
    if (figure != "errors" && options.flags.count("--tsv"))
        return fail(usage_message("plot", "--tsv writes the table of the errors figure; cv --format tsv writes the others"));
    input.gene_list = !options.flags.count("--no-genes");

    // Each argument is a report, cv's output or a parameter file naming a
    // report and its data file; one of each kind at most.
    std::string report, cv_file, data;
    // Handled before the arguments so that a data file given outright wins over one that a
    // parameter file names: the loop below fills `data` only while it is empty.
    if (const std::string *given = option_value(options, "--data")) {
        if (looks_like_report(*given))
            data = *given; // the loader says why it is no data file
        else if (!data_file_of(*given, data, error))
            return fail(error);
    }
    for (const std::string &argument : options.arguments) {
        // An argument goes to the report's slot unless it proves to be cv's output. A file of no
        // known kind therefore ends up there too, and read_report gets to say what is wrong with
        // it.
        std::string *slot = &report;
        std::string named_report, named_data;
        if (looks_like_cv_output(argument)) {
            slot = &cv_file;
            named_report = argument;
        } else if (!looks_like_report(argument) && !looks_like_data_file(argument) && data_file_of(argument, named_data, error, &named_report) &&
                   !named_report.empty()) {
            // A parameter file fills two places at once: its report goes into the slot below and
            // its data file here.
            if (data.empty()) data = named_data;
        } else {
            named_report = argument;
        }
        // With two reports the first fills the slot and the second finds it taken, so it is
        // refused rather than replacing the first.
        if (!slot->empty())
            return fail(usage_message("plot", "too many arguments: " + quoted(argument) + " is a second " +
                                                  (slot == &cv_file ? "cv output" : "report") + see));
        *slot = named_report;
    }

    // These figures are drawn from the cv curve alone; a report holds nothing for them.
    if (figure != "errors" && cv_file.empty())
        return fail(usage_message("plot", "--figure " + figure + " draws the output of genesel-tools cv; give it" + see));
    // Every file read, a parameter file too, is spared by the output.
    std::vector<std::string> inputs(options.arguments.begin(), options.arguments.end());
    // The arguments as typed are already in the list; this adds the files they led to, such as the
    // report named in a parameter file.
    for (const std::string *read : {&report, &cv_file, &data})
        if (!read->empty()) inputs.push_back(*read);
    // The option's own file may be a parameter file, which differs from the data file found
    // through it.
    if (const std::string *given = option_value(options, "--data")) inputs.push_back(*given);
    // "-" stands for standard output. The check has to come before output_open at the end of the
    // function.
    if (!output_spares_inputs("plot", output ? *output : "-", inputs, error)) return fail(error);

    // Stays at its defaults when there is only a report, and is then not used for the errors
    // figure.
    cv_curve curve;
    if (!cv_file.empty() && !read_cv_output(cv_file, curve, error)) return fail(error);
    if (!report.empty()) {
        input.source = report;
        if (!read_report(tools_speaker, report, input.rows, error)) return fail(error);
    } else {
        // cv's output alone: its report column makes the report's curve.
        input.source = cv_file;
        // The rows made here carry no genes, so nothing is listed under the picture for them
        // unless a later step supplies some.
        for (size_t k = 0; k < curve.sizes.size(); k++) {
            report_row row;
            row.size = curve.sizes[k];
            row.errors = curve.report[k];
            row.line = curve.lines[k];
            input.rows.push_back(row);
        }
    }
    if (!cv_file.empty()) {
        // The drawing code uses one index for a report row and its honest errors, so both must
        // hold the same sizes in the same order. The lengths are compared first, which keeps the
        // loop within both. With cv's output alone the rows were copied from the curve and match
        // by construction.
        bool same = curve.sizes.size() == input.rows.size();
        for (size_t k = 0; same && k < input.rows.size(); k++)
            same = curve.sizes[k] == input.rows[k].size && curve.report[k] == input.rows[k].errors;
        if (!same)
            return fail(file_message(tools_speaker, cv_file, "",
                                     "its sizes or report errors differ from " + report + "; is it the cv output of this report's data?"));
        // Changed only after the comparison has passed, and only when there are two sources to
        // name.
        if (!report.empty()) input.source = report + " and " + cv_file;
        input.honest = curve.honest;
        input.honest_lowest = curve.lowest;
        input.honest_highest = curve.highest;
        input.repeats = curve.repeats;
        input.procedure = curve.procedure;
        // Gives the error rates without a data file; when there is one, its count is compared with
        // this below.
        input.samples = curve.samples;
    }
    if (!data.empty()) {
        report_data known;
        if (!read_report_data(data, report.empty() ? cv_file : report, input.rows, known, error)) return fail(error);
        const int samples = known.samples;
        // Annotations and genes are matched by position. An empty list of annotations adds
        // nothing, and for a gene name that stands twice the later one is kept.
        for (size_t g = 0; g < known.annotations.size(); g++) input.annotations[known.genes[g]] = known.annotations[g];
        // A different count means the cv run was made on other data, and the rates would be taken
        // of the wrong number of samples.
        if (!cv_file.empty() && samples != curve.samples)
            return fail(file_message(tools_speaker, cv_file, "",
                                     "it counts " + std::to_string(curve.samples) + " samples, but " + data + " has " +
                                         std::to_string(samples)));
        input.samples = samples;
    }
    std::string text;
    if (figure == "errors") {
        text = options.flags.count("--tsv") ? plot_table(input) : svg_plot(input);
    } else {
        // The two cv figures take a smaller input than svg_plot: the curve itself and this frame
        // of title, source, size and annotations.
        figure_frame frame;
        frame.title = input.title;
        frame.source = input.source + ", " + std::to_string(curve.samples) + " samples";
        frame.width = input.width;
        frame.height = input.height;
        frame.annotations = input.annotations;
        // Both figures need their section to be present, so its absence is reported here, before
        // either is called.
        if (figure == "stability" && curve.kuncheva.empty())
            return fail(file_message(tools_speaker, cv_file, "", "has no stability section; it is the output of an earlier cv"));
        if (figure == "permutations" && curve.null_errors.empty())
            return fail(file_message(tools_speaker, cv_file, "", "has no permutations; run cv with --permutations N"));
        text = figure == "stability" ? stability_svg(curve, curve.final_size, frame) : permutations_svg(curve, frame);
    }

    // Opened only now that the text is complete, so no failure above can leave a half-written
    // picture.
    output_file out;
    if (!output_open(out, output ? *output : "-", error)) return fail(error);
    output_write(out, text);
    // Success is returned only once the commit has gone through.
    if (!output_commit(out, error)) return fail(error);
    return 0;
}
