// genesel-tools report: a genesel report as a table for pipelines, one row
// per gene of every set, with the error rate and the genes' annotations
// when the data file is known.
#include <fstream>

#include "formats/report_reader.h"
#include "selection/gene_selection.h"
#include "tools/common/command_line.h"
#include "tools/common/gene_annotations.h"
#include "tools/common/input_kind.h"
#include "tools/common/report_data.h"
#include "tools/common/result_table.h"
#include "tools/common/tool_message.h"
#include "tools/common/tool_output.h"
#include "tools/subcommands.h"

namespace {

const char usage[] =
    "usage: genesel-tools report REPORT [--data DATAFILE] [--format tsv|json [--table NAME]] [-o FILE]\n"
    "       genesel-tools report PARAMETER_FILE [--format tsv|json] [-o FILE]\n"
    "\n"
    "Writes a genesel report as a table that a workflow (Snakemake, Nextflow, R,\n"
    "pandas) reads without parsing the report's layout: one row per gene of\n"
    "every set, best-ranked first. A parameter file stands for the report and\n"
    "the data file it names; with the data file known, the table adds the error\n"
    "rate and the genes' annotations (from DATAFILE.genes, which import writes),\n"
    "and the report's genes are checked against it.\n"
    "\n"
    "Options:\n"
    "  --data DATAFILE     the data file of the run (or its parameter file)\n"
    "  --format FORMAT     tsv (the default) or json\n"
    "  --table NAME        the table --format tsv writes: sets (the default) or\n"
    "                      summary (docs/formats.md lists the columns)\n"
    "  -o, --output FILE   where to write (default: standard output)\n"
    "  -h, --help          show this help\n";

// The single entry matches the one table run_report adds to its document; the summary is kept
// apart from the tables.
const std::vector<std::string> report_tables = {"sets"};

} // namespace

// Settles which report and which data file are meant, reads the report, and checks it against the
// data when a data file is known. The rows then become one table with a line per gene, plus a
// summary. Without a data file the command still works, but leaves the sample count and the rates
// empty.
int run_report(int argc, char **argv)
{
    const std::vector<known_option> known = {
        {"--output", "-o", true}, {"--data", nullptr, true}, {"--format", nullptr, true}, {"--table", nullptr, true}};
    parsed_options options;
    std::string error;
    if (!parse_options("report", argc, argv, known, options, error)) return fail(error);
    if (options.help) return print_text(usage);
    const std::string see = "; see genesel-tools report --help";
    if (options.arguments.empty()) return fail(usage_message("report", "no report given" + see));
    if (options.arguments.size() > 1) return fail(usage_message("report", "too many arguments: " + quoted(options.arguments[1]) + see));
    format_request format;
    // A named string because read_format_request takes a pointer. Passing "tsv" when --format is
    // absent means the text format can only come from a user who asked for it, and that case is
    // refused below.
    const std::string tsv = "tsv";
    const std::string *asked = option_value(options, "--format");
    if (!read_format_request("report", asked ? asked : &tsv, option_value(options, "--table"), report_tables, format, error))
        return fail(error);
    if (format.format == output_format::text) return fail(usage_message("report", "--format text: the report itself is the text; give tsv or json"));

    // The argument is the report, or a parameter file naming it and its data.
    std::string report = options.arguments[0], data;
    // An argument that looks like neither a report nor a data file is tried as a parameter file.
    // Anything else, or a failed try, leaves `report` as given, and read_report has the last word
    // on it.
    if (!looks_like_report(report) && !looks_like_data_file(report)) {
        std::string named_data, named_report;
        if (data_file_of(report, named_data, error, &named_report) && !named_report.empty()) {
            // Any text file has words after its first line: one whose
            // "report" cannot be opened is more likely no parameter file.
            if (!std::ifstream(named_report))
                return fail(file_message(tools_speaker, report, "",
                                         "neither a genesel report nor a parameter file naming one (the report it "
                                         "would name, " + quoted(named_report) + ", cannot be opened)"));
            data = named_data;
            report = named_report;
        }
        // A failed try may have left a message about parameter files. It is dropped, since the
        // argument is now read as a report and any message should be about that.
        error.clear();
    }
    // An explicit --data replaces the data file that a parameter file named, and may itself be a
    // parameter file, which data_file_of resolves.
    if (const std::string *given = option_value(options, "--data")) {
        if (looks_like_report(*given))
            data = *given; // the loader says why it is no data file
        else if (!data_file_of(*given, data, error))
            return fail(error);
    }
    const std::string *output = option_value(options, "--output");
    // Holds the words as given as well as the files they lead to: when a parameter file was given,
    // it and the report it names must both be kept from being overwritten by -o.
    std::vector<std::string> inputs = {options.arguments[0], report};
    if (!data.empty()) inputs.insert(inputs.end(), {data, annotation_file_path(data)});
    if (const std::string *given = option_value(options, "--data")) inputs.push_back(*given);
    if (!output_spares_inputs("report", output ? *output : "-", inputs, error)) return fail(error);

    std::vector<report_row> rows;
    if (!read_report(tools_speaker, report, rows, error)) return fail(error);
    report_data known_data;
    if (!data.empty() && !read_report_data(data, report, rows, known_data, error)) return fail(error);

    std::vector<int> sizes, errors;
    for (const report_row &row : rows) {
        sizes.push_back(row.size);
        errors.push_back(row.errors);
    }
    // An index into rows, not a size; the "best" column compares it with k, so exactly one set is
    // marked.
    const int best = smallest_with_fewest(sizes, errors);
    result_document d;
    d.command = "report";
    // known_data is filled only when there is a data file, so its sample count tells whether a
    // rate can be given. This also keeps the division below from dividing by zero.
    const bool rated = known_data.samples > 0;
    d.summary = {{"report", cell(report)},
                 {"data", data.empty() ? no_cell() : cell(data)},
                 {"samples", rated ? cell(known_data.samples) : no_cell()},
                 {"sets", cell(static_cast<int>(rows.size()))},
                 {"best_size", cell(rows[static_cast<size_t>(best)].size)},
                 {"best_errors", cell(rows[static_cast<size_t>(best)].errors)}};
    result_table sets{"sets", {"size", "errors", "rate", "best", "rank", "gene", "annotation"}, {}};
    for (size_t k = 0; k < rows.size(); k++) {
        // The set's size, errors and rate are repeated on each of its genes' lines, so a line can
        // be read by itself. Sets of 4, 2 and 1 genes give 7 lines, ranked 1 to 4, 1 to 2 and 1;
        // with 3 errors in 38 samples the rate is about 0.0789.
        const report_row &row = rows[k];
        for (size_t j = 0; j < row.genes.size(); j++)
            sets.rows.push_back({cell(row.size), cell(row.errors),
                                 rated ? cell(static_cast<double>(row.errors) / known_data.samples) : no_cell(),
                                 cell(static_cast<int>(k) == best ? 1 : 0), cell(static_cast<int>(j) + 1), cell(row.genes[j]),
                                 annotation_cell(known_data.annotations, gene_number(known_data, row.genes[j]))});
    }
    d.tables.push_back(sets);

    // Opened only after the whole document is built, so a report that cannot be read or does not
    // fit its data fails before the output is touched.
    output_file out;
    if (!output_open(out, output ? *output : "-", error)) return fail(error);
    output_write(out, formatted_document(d, format));
    return output_commit(out, error) ? 0 : fail(error);
}
