// genesel-tools plot: the error curve of a report as an SVG picture, or the
// table behind it.
#include <algorithm>
#include <cstdio>

#include "formats/input_file.h"
#include "formats/load_data.h"
#include "formats/report_reader.h"
#include "tools/common/command_line.h"
#include "tools/common/output_file.h"
#include "tools/common/tool_message.h"
#include "tools/plot/plot_table.h"
#include "tools/plot/svg_plot.h"
#include "tools/subcommands.h"

namespace {

const char usage[] =
    "usage: genesel-tools plot REPORT [-o FILE.svg] [--data DATAFILE] [--tsv]\n"
    "\n"
    "Draws the leave-one-out errors of a genesel report against the number of\n"
    "genes, on a logarithmic axis, as a self-contained SVG picture, and marks the\n"
    "smallest gene set with the fewest errors, listing its genes.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE   where to write (default: standard output)\n"
    "  --data DATAFILE     the data file of the run: its sample count adds the\n"
    "                      error rate, and its genes are checked against the report\n"
    "  --tsv               write the plot's table (size, errors, rate when known,\n"
    "                      marked, genes) instead of the picture\n"
    "  -h, --help          show this help\n";

// The sample count of the data file, after checking that the report can
// belong to it: no more errors than samples, and only genes it has.
bool samples_of(const std::string &file, const std::string &report, const std::vector<report_row> &rows, int &samples,
                std::string &error)
{
    std::FILE *in = open_input(tools_speaker, file, error);
    if (!in) return false;
    expression_data data;
    bool ok = load_data(tools_speaker, in, file.c_str(), data, error);
    std::fclose(in);
    if (!ok) return false;
    samples = data.samples;
    std::vector<std::string> names;
    for (int i = 1; i <= data.genes; i++) names.emplace_back(data.names[i].data());
    release_data(data);
    std::sort(names.begin(), names.end());
    for (const report_row &row : rows) {
        if (row.errors > samples) {
            error = file_message(tools_speaker, report, line_place(row.line),
                                 std::to_string(row.errors) + " errors, but " + file + " has only " + std::to_string(samples) +
                                     " samples; is it the data file of this report?");
            return false;
        }
        for (const std::string &gene : row.genes) {
            if (!std::binary_search(names.begin(), names.end(), gene)) {
                error = file_message(tools_speaker, report, line_place(row.line),
                                     "the gene " + quoted(gene) + " is not in " + file + "; is it the data file of this report?");
                return false;
            }
        }
    }
    return true;
}

} // namespace

int run_plot(int argc, char **argv)
{
    const std::vector<known_option> known = {{"--output", "-o", true}, {"--data", nullptr, true}, {"--tsv", nullptr, false}};
    parsed_options options;
    std::string error;
    if (!parse_options("plot", argc, argv, known, options, error)) return fail(error);
    if (options.help) return print_text(usage);
    const std::string see = "; see genesel-tools plot --help";
    if (options.arguments.empty()) return fail(usage_message("plot", "no report given" + see));
    if (options.arguments.size() > 1) return fail(usage_message("plot", "too many arguments: " + quoted(options.arguments[1]) + see));
    const std::string &report = options.arguments[0];

    const std::string *output = option_value(options, "--output");
    const std::string *data = option_value(options, "--data");
    std::vector<std::string> inputs = {report};
    if (data) inputs.push_back(*data);
    if (!output_spares_inputs("plot", output ? *output : "-", inputs, error)) return fail(error);

    plot_input input;
    input.source = report;
    if (!read_report(tools_speaker, report, input.rows, error)) return fail(error);
    if (data) {
        if (!samples_of(*data, report, input.rows, input.samples, error)) return fail(error);
    }
    std::string text = options.flags.count("--tsv") ? plot_table(input.rows, input.samples) : svg_plot(input);

    output_file out;
    if (!output_open(out, output ? *output : "-", error)) return fail(error);
    output_write(out, text);
    if (!output_commit(out, error)) return fail(error);
    return 0;
}
