// genesel-tools import: an expression table in a format users have (GCT
// with a CLS file, or a TSV/CSV matrix with a label file or label row) to
// genesel's data file.
#include <cstdio>

#include "formats/data_writer.h"
#include "formats/text_lines.h"
#include "tools/common/command_line.h"
#include "tools/common/output_file.h"
#include "tools/common/tool_message.h"
#include "tools/import/gene_names.h"
#include "tools/import/sample_labels.h"
#include "tools/import/table_readers.h"
#include "tools/subcommands.h"

namespace {

const char usage[] =
    "usage: genesel-tools import TABLE [LABELS] -o DATAFILE [options]\n"
    "\n"
    "Writes an expression table as genesel's data file, every value with 17\n"
    "significant digits so that it reads back as the same number.\n"
    "\n"
    "TABLE   a GCT file (version 1.2 or 1.3), or a matrix with the gene names in\n"
    "        the first column and a header row of sample names, separated by\n"
    "        tabs (TSV) or commas (CSV).\n"
    "LABELS  a CLS file, or a file with one class label per sample in the order\n"
    "        of the table's columns: one per line, or all on one line.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE   the data file to write (required; - for standard output)\n"
    "  --label-row NAME    take the labels from the table's row NAME instead of a\n"
    "                      label file (in GCT 1.3 also a column annotation)\n"
    "  --positive NAME     the class written as 1 (default: the second class of the\n"
    "                      CLS file, or the second label to appear)\n"
    "  --format FORMAT     gct, tsv or csv (default: GCT when the file starts with\n"
    "                      #1.2 or #1.3, TSV when its first line has a tab, else CSV)\n"
    "  --rename            replace whitespace in gene names with _ instead of stopping\n"
    "  --caption TEXT      the first line of the data file (default: the sources and\n"
    "                      the meaning of the labels)\n"
    "  -h, --help          show this help\n"
    "\n"
    "Blank or NA cells, a number of classes other than two, a class with fewer\n"
    "than two samples, a label count that does not match the samples and\n"
    "duplicate sample names stop the import with a message; nothing is written.\n";

enum class table_format { gct, tsv, csv };

bool choose_format(const std::string &file, const std::string *asked, table_format &format, std::string &error)
{
    if (asked) {
        if (*asked == "gct") format = table_format::gct;
        else if (*asked == "tsv") format = table_format::tsv;
        else if (*asked == "csv") format = table_format::csv;
        else {
            error = usage_message("import", "--format must be gct, tsv or csv, not " + quoted(*asked));
            return false;
        }
        return true;
    }
    text_lines lines;
    if (!text_lines_open(lines, tools_speaker, file, error)) return false;
    std::string_view line;
    std::string first;
    if (next_line(lines, line)) first = line;
    bool failed = lines.failed;
    if (failed) error = read_error_message(lines);
    text_lines_close(lines);
    if (failed) return false;
    std::string version = first.substr(0, first.find_first_of(" \t"));
    if (version == "#1.2" || version == "#1.3") format = table_format::gct;
    else if (first.find('\t') != std::string::npos) format = table_format::tsv;
    else if (first.find(',') != std::string::npos) format = table_format::csv;
    else {
        bool csv_name = file.size() >= 4 && (file.substr(file.size() - 4) == ".csv" || file.substr(file.size() - 4) == ".CSV");
        format = csv_name ? table_format::csv : table_format::tsv;
    }
    return true;
}

} // namespace

int run_import(int argc, char **argv)
{
    const std::vector<known_option> known = {
        {"--output", "-o", true}, {"--label-row", nullptr, true}, {"--positive", nullptr, true},
        {"--format", nullptr, true}, {"--rename", nullptr, false}, {"--caption", nullptr, true},
    };
    parsed_options options;
    std::string error;
    if (!parse_options("import", argc, argv, known, options, error)) return fail(error);
    if (options.help) return print_text(usage);

    const std::string *output = option_value(options, "--output");
    const std::string *label_row = option_value(options, "--label-row");
    const std::string *positive = option_value(options, "--positive");
    const std::string see = "; see genesel-tools import --help";
    if (options.arguments.empty()) return fail(usage_message("import", "no table given" + see));
    if (options.arguments.size() > 2) return fail(usage_message("import", "too many arguments: " + quoted(options.arguments[2]) + see));
    if (!output) return fail(usage_message("import", "no output file given (-o DATAFILE)" + see));
    if (label_row && options.arguments.size() == 2)
        return fail(usage_message("import", "give either a label file or --label-row, not both"));
    if (!label_row && options.arguments.size() < 2)
        return fail(usage_message("import", "no labels given: name a CLS or label file, or use --label-row NAME" + see));
    const std::string &table_file = options.arguments[0];

    std::vector<std::string> inputs(options.arguments.begin(), options.arguments.end());
    if (!output_spares_inputs("import", *output, inputs, error)) return fail(error);
    table_format format;
    if (!choose_format(table_file, option_value(options, "--format"), format, error)) return fail(error);
    imported_table table;
    bool ok = format == table_format::gct ? read_gct(table_file, label_row, table, error)
                                          : read_matrix(table_file, format == table_format::csv ? ',' : '\t', label_row, table, error);
    if (!ok) return fail(error);
    if (table.genes.empty()) return fail(file_message(tools_speaker, table_file, "", "the table holds no genes"));
    if (!check_gene_names(table, options.flags.count("--rename") > 0, error)) return fail(error);

    sample_labels labels;
    if (label_row) {
        if (!table.has_label_row) return fail(file_message(tools_speaker, table_file, "", "no row is named " + quoted(*label_row) + " (--label-row)"));
        labels.source = table_file + ": " + line_place(table.label_row_line);
        labels.labels = table.label_row;
    } else if (!read_labels(options.arguments[1], labels, error)) {
        return fail(error);
    }
    two_classes classes;
    if (!assign_classes(labels, table.samples, positive, classes, error)) return fail(error);

    std::string caption;
    if (const std::string *given = option_value(options, "--caption")) {
        caption = *given;
    } else {
        caption = table_file + (label_row ? "" : " with " + options.arguments[1]) + ", imported by genesel-tools: " +
                  std::to_string(table.genes.size()) + " genes x " + std::to_string(table.samples.size()) +
                  " samples, label 1 = " + classes.positive + ", 0 = " + classes.negative;
    }

    output_file out;
    if (!output_open(out, *output, error)) return fail(error);
    write_data_file([&out](std::string_view text) { output_write(out, text); }, caption, table.genes,
                    table.samples.size(), table.values.data(), classes.labels);
    if (!output_commit(out, error)) return fail(error);
    if (output_name(out) != "standard output") {
        std::printf("wrote %s: %zu genes x %zu samples; 1 = %s (%d samples), 0 = %s (%d samples)\n", output->c_str(),
                    table.genes.size(), table.samples.size(), classes.positive.c_str(), classes.positive_count,
                    classes.negative.c_str(), classes.negative_count);
        // The data file is in place by now: the message says so.
        if (std::fflush(stdout) != 0 || std::ferror(stdout))
            return fail("genesel-tools: standard output: cannot write the summary; " + *output + " was written");
    }
    return 0;
}
