// genesel-tools import: an expression table in a format users have (GCT
// with a CLS file, or a TSV/CSV matrix with a label file or label row) to
// genesel's data file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "formats/data_writer.h"
#include "formats/text_lines.h"
#include "tools/common/command_line.h"
#include "tools/common/gene_annotations.h"
#include "tools/common/sample_file.h"
#include "tools/common/tool_message.h"
#include "tools/import/class_filter.h"
#include "tools/import/gene_names.h"
#include "tools/import/import_outputs.h"
#include "tools/import/sample_sheet.h"
#include "tools/import/sample_labels.h"
#include "tools/import/table_format.h"
#include "tools/import/table_readers.h"
#include "tools/subcommands.h"

namespace {

// Shown by -h and --help. The defaults and limits it states are put into effect by run_import and
// the functions it calls, so a change to one of them has to be made in this text too.
const char usage[] =
    "usage: genesel-tools import TABLE [LABELS | --samples SHEET | --label-row NAME] -o DATAFILE [options]\n"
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
    "Beside DATAFILE, import writes DATAFILE.samples: the sample names and\n"
    "classes in column order, which genesel-tools cv uses to name samples; and\n"
    "DATAFILE.genes when the table annotates its genes (a GCT Description, or\n"
    "the column --annotation names), which the tables of cv, predict and report\n"
    "and the labels of plot show beside the gene names.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE   the data file to write (required; - or /dev/stdout for\n"
    "                      standard output)\n"
    "  --label-row NAME    take the labels from the table's row NAME instead of a\n"
    "                      label file (in GCT 1.3 also a column annotation)\n"
    "  --samples SHEET     take the labels from a sample sheet (CSV or TSV with a\n"
    "                      header row), matched to the table's samples by name\n"
    "  --sample-column NAME, --class-column NAME\n"
    "                      the sheet's columns (default: its first and second)\n"
    "  --classes A,B       keep the samples of classes A and B only; B is 1\n"
    "  --positive NAME     the class written as 1 (default: the second class of the\n"
    "                      CLS file or of --classes, or the second label to appear)\n"
    "  --samples-as-rows   the matrix has one row per sample and a column per gene\n"
    "  --skip-columns N|NAME,...\n"
    "                      leave out annotation columns (Description, symbols):\n"
    "                      the N after the names, or those of the names given\n"
    "  --annotation NAME   the column of the genes' annotations (gene symbols, a\n"
    "                      description), kept in DATAFILE.genes and left out of\n"
    "                      the samples; in a GCT 1.3 file a row annotation (default:\n"
    "                      Description, as GCT 1.2's column)\n"
    "  --drop-na           leave out genes with blank or NA cells, and say how many\n"
    "  --sep SEP           the matrix's separator: tab, comma, semicolon or one\n"
    "                      character (default: as --format finds it)\n"
    "  --parameter FILE    also write a parameter file naming DATAFILE (and the\n"
    "                      report report.txt), ready for genesel and cv\n"
    "  --format FORMAT     gct, tsv or csv (default: GCT when the file starts with\n"
    "                      #1.2 or #1.3, TSV when its first line has a tab, else CSV)\n"
    "  --rename            replace whitespace in gene names with _ instead of stopping\n"
    "  --caption TEXT      the first line of the data file (default: the sources and\n"
    "                      the meaning of the labels)\n"
    "  -h, --help          show this help\n"
    "\n"
    "Blank or NA cells (without --drop-na), values larger than genesel takes, NA\n"
    "labels, a number of classes other than two, a class with fewer than two\n"
    "samples, a label count that does not match the samples, samples missing\n"
    "from the table or the sample sheet and duplicate sample names stop the\n"
    "import with a message; nothing is written. The data file, its sample file\n"
    "and the parameter file are put in place together once all are written, or\n"
    "none is changed. Gene names given to more than one row are warned about on\n"
    "standard error.\n";

// Turns the value of --sep into a single char. A lone character stands for itself, so "|" gives
// '|', while the double quote and the space are refused. `delimiter` is left as it was on failure.
bool parse_separator(const std::string &text, char &delimiter, std::string &error)
{
    // A tab may come as the word, as a backslash followed by t (two characters, which a shell
    // passes on unchanged inside quotes) or as the tab character itself.
    if (text == "tab" || text == "\\t" || text == "\t") delimiter = '\t';
    else if (text == "comma") delimiter = ',';
    else if (text == "semicolon") delimiter = ';';
    else if (text.size() == 1 && text != "\"" && text != " ") delimiter = text[0];
    else {
        // An empty value ends here too, as does a non-ASCII character in UTF-8, whose size() is
        // more than 1.
        error = usage_message("import", "--sep " + quoted(text) + ": give tab, comma, semicolon or one character");
        return false;
    }
    return true;
}

// Fills either skip_count or skip_names, not both. "2" sets the count to 2 and
// "Description,Symbol" gives two names; "2,Symbol" contains a comma, so it gives two names, the
// first of them "2".
bool parse_skip(const std::string &text, matrix_options &matrix, std::string &error)
{
    // With one to eight characters, all digits, std::stol can neither overflow nor throw. A longer
    // run of digits is taken as a column name below.
    if (!text.empty() && text.size() < 9 && text.find_first_not_of("0123456789") == std::string::npos) {
        matrix.skip_count = std::stol(text);
        return true;
    }
    size_t start = 0;
    // The end of the text acts as a last comma. In "a,,b" the pieces start at 0, 2 and 3: the
    // empty one at 2 is passed over, and after b `start` is 5, beyond the size of 4, which ends
    // the loop.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        if (comma > start) matrix.skip_names.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    // No name was found: the value is empty or consists of commas alone.
    if (matrix.skip_names.empty()) {
        error = usage_message("import", "--skip-columns " + quoted(text) + ": give a number of columns or their names");
        return false;
    }
    return true;
}

} // namespace

// The order of the steps matters. Options and output names are checked before the table is read,
// labels are complete before --classes filters them, and the filter runs before the classes become
// 0 and 1. Up to and including write_import_outputs, a problem returns through fail; after it the
// files are in place, so what goes wrong is only warned about and the result is 0.
int run_import(int argc, char **argv)
{
    // Each entry is the long name, the short name or nullptr, and whether a value follows. The
    // long names must match the strings looked up through option_value and options.flags below.
    const std::vector<known_option> known = {
        {"--output", "-o", true},          {"--label-row", nullptr, true},     {"--positive", nullptr, true},
        {"--format", nullptr, true},       {"--rename", nullptr, false},       {"--caption", nullptr, true},
        {"--samples", nullptr, true},      {"--sample-column", nullptr, true}, {"--class-column", nullptr, true},
        {"--classes", nullptr, true},      {"--samples-as-rows", nullptr, false}, {"--skip-columns", nullptr, true},
        {"--drop-na", nullptr, false},     {"--sep", nullptr, true},           {"--parameter", nullptr, true},
        {"--annotation", nullptr, true},
    };
    parsed_options options;
    std::string error;
    if (!parse_options("import", argc, argv, known, options, error)) return fail(error);
    // Comes before the checks for a table, labels and an output file, so that --help works on its
    // own.
    if (options.help) return print_text(usage);

    // A null pointer means that the option was not given; the tests below go by that.
    const std::string *output = option_value(options, "--output");
    const std::string *label_row = option_value(options, "--label-row");
    const std::string *positive = option_value(options, "--positive");
    const std::string *sheet = option_value(options, "--samples");
    const std::string *parameter = option_value(options, "--parameter");
    const std::string see = "; see genesel-tools import --help";
    if (options.arguments.empty()) return fail(usage_message("import", "no table given" + see));
    if (options.arguments.size() > 2) return fail(usage_message("import", "too many arguments: " + quoted(options.arguments[2]) + see));
    if (!output) return fail(usage_message("import", "no output file given (-o DATAFILE)" + see));
    // Counts the ways in which labels were named; exactly one is allowed. A label file together
    // with --samples makes 2 and the message says "both"; adding --label-row makes 3 and it says
    // "all three".
    const int label_sources = (label_row ? 1 : 0) + (sheet ? 1 : 0) + (options.arguments.size() == 2 ? 1 : 0);
    if (label_sources > 1)
        return fail(usage_message("import", "give one of a label file, --label-row and --samples, not " +
                                                std::string(label_sources == 2 ? "both" : "all three")));
    if (label_sources == 0)
        return fail(usage_message("import", "no labels given: name a CLS or label file, or use --label-row NAME or --samples SHEET" + see));
    const std::string &table_file = options.arguments[0];

    // The positional arguments are the table and perhaps the label file; the sheet is an input as
    // well. plan_import_outputs compares the output names with this list, so another file that
    // import reads has to be added here or an output could replace it.
    std::vector<std::string> inputs(options.arguments.begin(), options.arguments.end());
    if (sheet) inputs.push_back(*sheet);
    import_outputs outputs;
    if (!plan_import_outputs(*output, parameter, inputs, outputs, error)) return fail(error);
    const bool to_stdout = outputs.data_to_stdout;
    matrix_options matrix;
    const std::string *sep = option_value(options, "--sep");
    const std::string *format_asked = option_value(options, "--format");
    // Must run before the format is chosen, because that choice looks at matrix.delimiter.
    if (sep && !parse_separator(*sep, matrix.delimiter, error)) return fail(error);
    table_format format;
    // With --sep alone the separator decides and choose_format is not called: a comma means CSV,
    // anything else TSV. So --sep semicolon is read as TSV with ';' between the cells.
    if (sep && !format_asked)
        format = matrix.delimiter == ',' ? table_format::csv : table_format::tsv;
    else if (!choose_format(table_file, format_asked, format, error))
        return fail(error);
    // Without --sep the separator follows from the format. With it, the character given stays in
    // force, even beside --format csv.
    if (!sep) matrix.delimiter = format == table_format::csv ? ',' : '\t';
    matrix.samples_as_rows = options.flags.count("--samples-as-rows") > 0;
    matrix.drop_missing = options.flags.count("--drop-na") > 0;
    if (const std::string *skip = option_value(options, "--skip-columns"); skip && !parse_skip(*skip, matrix, error)) return fail(error);
    // Can only be tested once the format is known, since it may come from the file and not from
    // --format.
    if (format == table_format::gct && (matrix.samples_as_rows || option_value(options, "--skip-columns")))
        return fail(usage_message("import", std::string(matrix.samples_as_rows ? "--samples-as-rows" : "--skip-columns") +
                                                " is for TSV and CSV matrices; a GCT file says its own layout"));

    const std::string *annotation = option_value(options, "--annotation");
    if (annotation && matrix.samples_as_rows)
        return fail(usage_message("import", "--annotation is for a matrix with a row per gene, not --samples-as-rows"));
    // The matrix reader gets the annotation column through its options, whereas read_gct is handed
    // the pointer itself, null when the option is absent.
    if (annotation) matrix.annotation = *annotation;
    imported_table table;
    bool ok = format == table_format::gct ? read_gct(table_file, label_row, matrix.drop_missing, table, error, annotation)
                                          : read_matrix(table_file, matrix, label_row, table, error);
    if (!ok) return fail(error);
    // dropped_genes tells a table that --drop-na emptied from one that had no gene rows to begin
    // with.
    if (table.genes.empty())
        return fail(file_message(tools_speaker, table_file, "",
                                 table.dropped_genes ? "every gene has a blank or NA cell (--drop-na left none)" : "the table holds no genes"));
    // Under --rename this changes table.genes, so it has to come before the names are counted as
    // duplicates or written to any file.
    if (!check_gene_names(table, options.flags.count("--rename") > 0, error)) return fail(error);

    sample_labels labels;
    if (label_row) {
        // The readers were given the row's name and record a match in has_label_row. If that is
        // still false after the whole table has been read, nothing matched.
        if (!table.has_label_row) return fail(file_message(tools_speaker, table_file, "", "no row is named " + quoted(*label_row) + " (--label-row)"));
        labels.source = table_file + ": " + line_place(table.label_row_line);
        labels.labels = table.label_row;
    } else if (sheet) {
        if (!read_sample_sheet(*sheet, option_value(options, "--sample-column"), option_value(options, "--class-column"),
                               table.samples, labels, error))
            return fail(error);
    } else if (!read_labels(options.arguments[1], labels, error)) {
        return fail(error);
    }
    long left_out = 0;
    if (const std::string *pair = option_value(options, "--classes")) {
        std::string first, second;
        if (!parse_class_pair(*pair, first, second, error)) return fail(error);
        // Labels belong to samples by position, so the filter runs only when there is one label
        // per sample. When the counts differ it is skipped, and assign_classes gets both lists as
        // they were read.
        if (labels.labels.size() == table.samples.size() && !keep_two_classes(table, labels, first, second, left_out, error))
            return fail(error);
    }
    // Sees only the samples that --classes kept, so the class counts in the summary are those of
    // the data file.
    two_classes classes;
    if (!assign_classes(labels, table.samples, positive, classes, error)) return fail(error);

    std::string caption;
    if (const std::string *given = option_value(options, "--caption")) {
        caption = *given;
    } else {
        const std::string labels_from = label_row ? "" : " with " + (sheet ? *sheet : options.arguments[1]);
        // For example "expr.tsv with labels.txt, imported by genesel-tools: 2000 genes x 62
        // samples, label 1 = tumor, 0 = normal". The counts are taken after dropping and
        // filtering, so they describe what is written. With --label-row the " with ..." part is
        // left out, as the labels come from the table itself.
        caption = table_file + labels_from + ", imported by genesel-tools: " +
                  std::to_string(table.genes.size()) + " genes x " + std::to_string(table.samples.size()) +
                  " samples, label 1 = " + classes.positive + ", 0 = " + classes.negative;
    }

    std::vector<sample_entry> entries;
    // Both label lists are indexed by the sample's column, so they must be as long as
    // table.samples by now. An entry keeps the name, the label as it was read and the number it
    // became.
    for (size_t j = 0; j < table.samples.size(); j++) entries.push_back({table.samples[j], labels.labels[j], classes.labels[j]});
    // Holds references to locals, which is fine because write_import_outputs calls it before
    // returning. table.values is one flat array, gene after gene: with 62 samples, the values of
    // gene i start at i * 62.
    auto write_data = [&](const text_sink &write) {
        write_data_file(write, caption, table.genes, table.samples.size(), table.values.data(), classes.labels);
    };
    // A table without annotations leaves no annotation file: an earlier
    // one beside the data file goes once the new files are in place, so
    // that it never describes another table.
    std::string stale_annotations;
    // The swap does two things: it empties outputs.annotations, so that write_import_outputs opens
    // no such file, and it keeps the path for the removal below. If no annotation file was
    // planned, both stay empty and nothing is removed.
    if (table.annotations.empty()) std::swap(stale_annotations, outputs.annotations);
    if (!write_import_outputs(outputs, write_data, sample_file_text(entries), annotation_file_text(table.genes, table.annotations),
                              error))
        return fail(error);
    // ENOENT is the usual case, no earlier file being there, and passes silently.
    if (!stale_annotations.empty() && std::remove(stale_annotations.c_str()) != 0 && errno != ENOENT)
        std::fprintf(stderr, "genesel-tools: import: warning: %s: cannot remove the annotation file of the earlier data file: %s\n",
                     stale_annotations.c_str(), std::strerror(errno));
    // What was left out, on standard output beside the summary, or on
    // standard error when the data file itself goes to standard output.
    std::FILE *notes = to_stdout ? stderr : stdout;
    // When the data go to standard output this line would end up among them, so it is not printed
    // at all.
    if (!to_stdout)
        std::printf("wrote %s: %zu genes x %zu samples; 1 = %s (%d samples), 0 = %s (%d samples)\n", output->c_str(),
                    table.genes.size(), table.samples.size(), classes.positive.c_str(), classes.positive_count,
                    classes.negative.c_str(), classes.negative_count);
    // On standard error the line starts with the program's name, like the other messages there;
    // below the summary it needs none.
    if (table.dropped_genes)
        std::fprintf(notes, "%sdropped %ld %s with blank or NA cells (--drop-na)\n", to_stdout ? "genesel-tools: import: " : "",
                     table.dropped_genes, table.dropped_genes == 1 ? "gene" : "genes");
    if (left_out)
        std::fprintf(notes, "%sleft out %ld %s of other classes (--classes)\n", to_stdout ? "genesel-tools: import: " : "",
                     left_out, left_out == 1 ? "sample" : "samples");
    // Needs no test of to_stdout: plan_import_outputs has already refused --parameter with data on
    // standard output.
    if (parameter) std::printf("wrote %s\n", parameter->c_str());
    // Only a run that succeeded warns: a failed one says one thing, why.
    if (outputs.samples_too_long)
        std::fprintf(stderr, "genesel-tools: import: no sample file beside %s: its name would be too long\n", output->c_str());
    // Compares the names as they were written, so under --rename "a b" and "a_b" are reported as
    // one repeated name.
    const std::string duplicates = duplicate_gene_names(table);
    if (!duplicates.empty()) std::fprintf(stderr, "%s\n", file_message(tools_speaker, table_file, "warning", duplicates).c_str());
    // Every file is in place by now, and the run succeeded: a summary that
    // could not be written is worth a warning, not a failure.
    errno = 0;
    // printf may only have filled a buffer, so fflush is what brings a full disk to light. ferror
    // also catches a write that failed earlier; errno can be 0 then, and the message goes without
    // a reason.
    if (!to_stdout && (std::fflush(stdout) != 0 || std::ferror(stdout)))
        std::fprintf(stderr, "genesel-tools: import: warning: standard output: cannot write the summary%s%s; %s was written\n",
                     errno ? ": " : "", errno ? std::strerror(errno) : "", output->c_str());
    return 0;
}
