// genesel-tools predict: the samples of an independent cohort classified
// by the midpoint rule, trained on the training data's samples with one of
// its gene sets.
#include <cmath>
#include <cstdio>

#include "formats/input_file.h"
#include "formats/load_data.h"
#include "formats/report_reader.h"
#include "numerics/parallel/thread_pool.h"
#include "selection/gene_selection.h"
#include "settings/run_settings.h"
#include "tools/common/command_line.h"
#include "tools/common/data_input.h"
#include "tools/common/gene_annotations.h"
#include "tools/common/input_kind.h"
#include "tools/common/report_data.h"
#include "tools/common/result_table.h"
#include "tools/common/sample_file.h"
#include "tools/common/tool_message.h"
#include "tools/common/tool_output.h"
#include "tools/predict/new_cohort.h"
#include "tools/subcommands.h"
#include "validation/class_errors.h"

namespace {

// The limit of 99 and the table names are typed out in this text, so a change to
// LARGEST_REPORTED_SET or predict_tables has to be made here too.
const char usage[] =
    "usage: genesel-tools predict TRAINING NEWDATA [--size N] [--threads N]\n"
    "                             [--format text|tsv|json [--table NAME]] [-o FILE]\n"
    "\n"
    "Classifies the samples of a new cohort (a validation cohort) with a gene set\n"
    "chosen on the training data: the midpoint rule, trained on every training\n"
    "sample with the set's genes, puts a sample in class 1 when its score on the\n"
    "discriminant is at least the midpoint of the two class-mean scores. The\n"
    "genes are matched by name; NEWDATA must have every gene of the set (extra\n"
    "genes are ignored).\n"
    "\n"
    "TRAINING  a genesel data file, on which the selection runs; or a parameter\n"
    "          file, whose report gives the sets and whose data file the\n"
    "          training samples (run genesel first).\n"
    "NEWDATA   a genesel data file (its labels give the confusion table, its\n"
    "          sample file the names), or a GCT file or a TSV/CSV matrix with\n"
    "          the gene names in the first column and a header of sample names\n"
    "          (no labels).\n"
    "\n"
    "Options:\n"
    "  --size N            the set of N genes (default: the smallest with the\n"
    "                      fewest leave-one-out errors, as genesel's report and cv\n"
    "                      point to it); one of the judged sizes (at most 99)\n"
    "  --threads N         worker threads for the selection (default:\n"
    "                      GENESEL_THREADS, else every core); the same result\n"
    "  --format FORMAT     text (the default), tsv (one table) or json\n"
    "  --table NAME        the table --format tsv writes: samples (the default),\n"
    "                      genes, confusion or summary (docs/formats.md)\n"
    "  -o, --output FILE   where to write (default: standard output)\n"
    "  -h, --help          show this help\n"
    "\n"
    "Output: the training data and the set, then each sample's number, class,\n"
    "score, the midpoint and the distance from it (score - midpoint: at least 0\n"
    "for class 1, larger for more like class 1), its label and whether the class\n"
    "is right when NEWDATA has labels, and its name; with labels, the confusion\n"
    "table, the errors of each class, the balanced error rate and the AUC.\n";

// The names stand in the order in which document_of adds the tables. The summary is not listed
// because result_document holds it apart from its tables.
const std::vector<std::string> predict_tables = {"samples", "genes", "confusion"};

// The training data's sets: from its report, or from the selection run on it.
struct training_sets {
    // Parallel vectors: entry k of sizes, errors and genes describes one set, so whatever fills
    // them must push to all three together.
    std::vector<int> sizes, errors;
    std::vector<std::vector<int>> genes; // from 0, best first
    std::string source;                  // the report, or "the selection on DATAFILE"
};

// Turns the report's gene names into positions in `names`, because the rest of the command works
// with gene numbers from 0. A name that is not found fails the whole call; `sets` then still holds
// the rows before it, so the caller must not use it after false.
bool sets_of_report(const std::string &report, const std::vector<std::string> &names, training_sets &sets, std::string &error)
{
    std::vector<report_row> rows;
    if (!read_report(tools_speaker, report, rows, error)) return false;
    for (const report_row &row : rows) {
        std::vector<int> genes;
        for (const std::string &name : row.genes) {
            int g = -1;
            // The test on g ends the search at the first match, so a name that occurs twice in the
            // training data stands for its earlier gene.
            for (size_t k = 0; k < names.size() && g < 0; k++)
                if (names[k] == name) g = static_cast<int>(k);
            if (g < 0) {
                error = file_message(tools_speaker, report, line_place(row.line),
                                     "the gene " + quoted(name) + " is not in the training data; is it the report of this data file?");
                return false;
            }
            genes.push_back(g);
        }
        sets.sizes.push_back(row.size);
        sets.errors.push_back(row.errors);
        sets.genes.push_back(genes);
    }
    sets.source = report;
    return true;
}

// Runs the selection on the training table and keeps the sets at the positions judged_positions
// returns; a size left out here cannot be picked with --size. The literal setting passed in is the
// one midpoint_calls gets later, so the selection and the classification work in the same mode.
void sets_of_selection(const data_view &view, thread_pool *pool, bool literal, const std::string &data_name, training_sets &sets)
{
    selection_options options;
    options.literal = literal;
    options.pool = pool;
    const selection_result result = select_genes(view.table, view.labels, options);
    for (std::size_t k : judged_positions(result.sizes)) {
        sets.sizes.push_back(result.sizes[k]);
        sets.errors.push_back(result.errors[k]);
        sets.genes.push_back(result.sets[k]);
    }
    sets.source = "the selection on " + data_name;
}

// What the output reads.
struct prediction {
    // Mostly references to locals of run_predict, so a prediction must not outlive them and must
    // be read before release_data. It is filled by position from a braced list, so the order of
    // these members matters.
    const std::string &data_name;
    const expression_data &data;
    const training_sets &sets;
    std::size_t chosen;
    bool size_given;
    const new_cohort &cohort;
    const std::vector<midpoint_call> &calls;
    const std::vector<std::string> &annotations;
    bool labelled() const { return !cohort.labels.empty(); }
    int size() const { return sets.sizes[chosen]; }
};

// Six significant digits, for the text output; document_of hands the doubles themselves to cell. A
// long result such as -1.23457e-308 has 13 characters, the width write_text gives the score
// columns.
std::string figure(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// Splits the calls into the columns count_class_errors takes. Labels and calls are paired by
// position, so the calls must be in the cohort's column order. The AUC ranks the distance from the
// midpoint, not the raw score. With no labels nothing is counted and the AUC is NaN, so callers
// ask labelled() first.
class_errors errors_of(const prediction &p)
{
    std::vector<int> classes;
    std::vector<double> distances;
    for (const midpoint_call &c : p.calls) {
        classes.push_back(c.cls);
        distances.push_back(c.distance);
    }
    return count_class_errors(p.cohort.labels, classes, distances);
}

void write_text(output_file &out, const prediction &p)
{
    int ones = 0;
    // Training labels run from 1 to samples, unlike the cohort's, which start at 0. Being 0 or 1,
    // they add up to the number of class-1 samples.
    for (int s = 1; s <= p.data.samples; s++) ones += p.data.labels[s];
    output_printf(out, "training: %s, %d genes, %d samples (%d of class 1, %d of class 0)\n", p.data_name.c_str(), p.data.genes,
                  p.data.samples, ones, p.data.samples - ones);
    output_printf(out, "set: %d %s from %s, %s (%d leave-one-out errors):", p.size(), p.size() == 1 ? "gene" : "genes",
                  p.sets.source.c_str(), p.size_given ? "as --size asks" : "the smallest with the fewest errors",
                  p.sets.errors[p.chosen]);
    // A set's genes count from 0 and data.names from 1, hence the + 1: gene 0 is data.names[1].
    for (int g : p.sets.genes[p.chosen]) output_printf(out, " %s", p.data.names[g + 1].data());
    output_printf(out, "\npredicted: %s, %zu samples%s\n", p.cohort.file.c_str(), p.cohort.samples.size(),
                  p.labelled() ? "" : " (no labels)");
    if (p.labelled()) {
        const class_errors e = errors_of(p);
        const int wrong = e.wrong1 + e.wrong0;
        output_printf(out, "errors: %d of %zu misclassified (%s)\n", wrong, p.cohort.samples.size(),
                      figure(static_cast<double>(wrong) / static_cast<double>(p.cohort.samples.size())).c_str());
        // One run goes in as a list of one, so the means equal its counts, and a repeat count of 1
        // prints them as whole numbers without the word "mean".
        output_printf(out, "%s\n", class_errors_line("by class", mean_class_errors({e}), 1, "the distances from the midpoint").c_str());
    }
    output_printf(out, "\n# predictions\nsample class   score         midpoint      distance      %sname\n",
                  p.labelled() ? "label   result  " : "");
    for (size_t s = 0; s < p.calls.size(); s++) {
        const midpoint_call &c = p.calls[s];
        output_printf(out, "%-6zu %-7d %-13s %-13s %-13s ", s + 1, c.cls, figure(c.score).c_str(), figure(c.midpoint).c_str(),
                      figure(c.distance).c_str());
        if (p.labelled()) output_printf(out, "%-7d %-7s ", p.cohort.labels[s], p.cohort.labels[s] == c.cls ? "right" : "wrong");
        // The name comes last and unpadded, so a long one cannot push other columns out of line.
        output_printf(out, "%s\n", p.cohort.samples[s].c_str());
    }
    if (p.labelled()) {
        const class_errors e = errors_of(p);
        output_write(out, "\n# confusion table: rows the labels, columns the classes given\nlabel  class1  class0\n");
        // Each row splits one label's samples by the class given. With 11 samples of class 1 and
        // 27 of class 0, 2 wrong in each, the rows are 9 2 and 2 25: the errors sit off the
        // diagonal.
        output_printf(out, "1      %-7d %d\n0      %-7d %d\n", e.samples1 - e.wrong1, e.wrong1, e.wrong0, e.samples0 - e.wrong0);
    }
}

// Builds the tsv and json form of what write_text prints. Fields that need labels become no_cell()
// instead of being left out, so a reader finds the same columns with and without labels.
result_document document_of(const prediction &p)
{
    result_document d;
    d.command = "predict";
    const bool l = p.labelled();
    // Without labels e is all zeros, which would read as a perfect result; so each use of it below
    // depends on l.
    const class_errors e = l ? errors_of(p) : class_errors();
    d.summary = {{"training", cell(p.data_name)},
                 {"training_samples", cell(p.data.samples)},
                 {"sets_from", cell(p.sets.source)},
                 {"size", cell(p.size())},
                 {"size_given", cell(p.size_given ? 1 : 0)},
                 {"training_errors", cell(p.sets.errors[p.chosen])},
                 {"new_data", cell(p.cohort.file)},
                 {"samples", cell(static_cast<int>(p.calls.size()))},
                 {"labelled", cell(l ? 1 : 0)},
                 {"errors", l ? cell(e.wrong1 + e.wrong0) : no_cell()},
                 {"class1_errors", l ? cell(e.wrong1) : no_cell()},
                 {"class0_errors", l ? cell(e.wrong0) : no_cell()},
                 {"balanced_error", l ? cell(e.balanced) : no_cell()},
                 {"auc", l ? cell(e.auc) : no_cell()}};
    result_table samples{"samples", {"sample", "name", "class", "score", "midpoint", "distance", "label", "right"}, {}};
    for (size_t s = 0; s < p.calls.size(); s++) {
        const midpoint_call &c = p.calls[s];
        samples.rows.push_back({cell(static_cast<int>(s) + 1), cell(p.cohort.samples[s]), cell(c.cls), cell(c.score), cell(c.midpoint),
                                cell(c.distance), l ? cell(p.cohort.labels[s]) : no_cell(),
                                l ? cell(p.cohort.labels[s] == c.cls ? 1 : 0) : no_cell()});
    }
    result_table genes{"genes", {"rank", "gene", "annotation"}, {}};
    int rank = 0;
    for (int g : p.sets.genes[p.chosen])
        genes.rows.push_back({cell(++rank), cell(p.data.names[g + 1].data()), annotation_cell(p.annotations, g)});
    // Added to the document even without labels, then with its columns but no rows, so that each
    // name in predict_tables has a table.
    result_table confusion{"confusion", {"label", "class1", "class0"}, {}};
    if (l) {
        confusion.rows.push_back({cell(1), cell(e.samples1 - e.wrong1), cell(e.wrong1)});
        confusion.rows.push_back({cell(0), cell(e.wrong0), cell(e.samples0 - e.wrong0)});
    }
    d.tables = {samples, genes, confusion};
    return d;
}

// Accepts digits alone: a sign, a space or a decimal point fails, while 007 reads as 7.
bool whole_number(const std::string &text, int low, int high, int &value)
{
    // Nine digits give at most 999999999, which fits an int, so std::stol cannot throw and the
    // cast below loses nothing. This test therefore has to come before the conversion.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const long v = std::stol(text);
    // Stored before the range is tested, so after false it may hold a number out of range.
    value = static_cast<int>(v);
    return v >= low && v <= high;
}

} // namespace

// Goes from cheap checks to costly work: the command line, the settings and the paths, then the
// input files, and only then the selection, which is skipped when TRAINING leads to a report. One
// set is chosen, its genes are found in the cohort, and the resulting calls are written. After a
// successful load, each way out has to call release_data.
int run_predict(int argc, char **argv)
{
    const std::vector<known_option> known = {{"--output", "-o", true}, {"--size", nullptr, true},  {"--threads", nullptr, true},
                                             {"--format", nullptr, true}, {"--table", nullptr, true}};
    parsed_options options;
    std::string error;
    if (!parse_options("predict", argc, argv, known, options, error)) return fail(error);
    if (options.help) return print_text(usage);
    const std::string see = "; see genesel-tools predict --help";
    if (options.arguments.size() < 2)
        return fail(usage_message("predict", std::string(options.arguments.empty() ? "no training data" : "no new data") + " given" + see));
    if (options.arguments.size() > 2) return fail(usage_message("predict", "too many arguments: " + quoted(options.arguments[2]) + see));
    // Zero stands for "not given", as whole_number accepts nothing below 1 for either option;
    // read_run_settings gets that 0 when --threads is absent.
    int size = 0, threads = 0;
    const std::string *size_text = option_value(options, "--size"), *threads_text = option_value(options, "--threads");
    if (size_text && !whole_number(*size_text, 1, LARGEST_REPORTED_SET, size))
        return fail(usage_message("predict", "--size " + quoted(*size_text) + ": the set size must be a whole number from 1 to 99"));
    if (threads_text && !whole_number(*threads_text, 1, 1024, threads))
        return fail(usage_message("predict", "--threads " + quoted(*threads_text) + ": the number of threads must be a whole number from 1 to 1024"));
    format_request format;
    if (!read_format_request("predict", option_value(options, "--format"), option_value(options, "--table"), predict_tables, format, error))
        return fail(error);
    run_settings settings;
    if (!read_run_settings("genesel-tools", settings, error, threads)) return fail(error);

    const std::string &training = options.arguments[0], &new_data = options.arguments[1];
    std::string data_name, report;
    if (!data_file_of(training, data_name, error, &report)) return fail(error);
    const std::string *output = option_value(options, "--output");
    const std::string output_path = output ? *output : "-";
    // The files the run reads, with the annotation and sample files whose paths follow from the
    // data files' names, so that -o cannot name one of them. The check has to come before the
    // output is first opened.
    std::vector<std::string> inputs = {training, data_name, annotation_file_path(data_name), new_data, sample_file_path(new_data)};
    if (!report.empty()) inputs.push_back(report);
    if (!output_spares_inputs("predict", output_path, inputs, error)) return fail(error);

    expression_data data;
    owned_pool pool(pool_for(settings));
    bool ok = load_data_file(data_name, pool.get(), data, error);
    if (!ok) return fail(error);
    data_view view;
    view_data(data, view);
    std::vector<std::string> names, annotations;
    // This copy counts from 0 as the sets' genes do, so names[g] is data.names[g + 1] and a gene
    // number indexes it directly.
    for (int g = 1; g <= data.genes; g++) names.emplace_back(data.names[g].data());
    new_cohort cohort;
    training_sets sets;
    output_file out;
    // The chain stops at the first step that fails, so `error` holds that step's message and a
    // single branch cleans up. A report is translated here because it is quick; the selection
    // waits until the whole chain has passed.
    ok = read_annotation_file(data_name, names, annotations, error) && read_new_cohort(new_data, cohort, error) &&
         (report.empty() || sets_of_report(report, names, sets, error)) && output_open(out, output_path, error);
    if (!ok) {
        release_data(data);
        return fail(error);
    }
    // That opening was a trial: an output path that cannot be opened is reported before the
    // selection has spent its time. The output is opened again once there is something to write.
    output_discard(out);
    if (report.empty()) sets_of_selection(view, pool.get(), settings.literal, data_name, sets);

    // With --size the search starts from -1 and stays there when no set has that size. Without it,
    // the choice made here is already an index and the loop does not run.
    int chosen = size_text ? -1 : smallest_with_fewest(sets.sizes, sets.errors);
    for (size_t k = 0; k < sets.sizes.size() && chosen < 0; k++)
        if (sets.sizes[k] == size) chosen = static_cast<int>(k);
    std::vector<int> rows;
    // A size from 1 to 99 can still be missing: with judged sets of 1, 2 and 4 genes, --size 3
    // ends here and the message lists "1, 2, 4".
    if (chosen < 0) {
        std::string listed;
        for (int s : sets.sizes) listed += (listed.empty() ? "" : ", ") + std::to_string(s);
        error = usage_message("predict", "--size " + std::to_string(size) + ": no judged set has that size; the sizes are " + listed);
        ok = false;
    } else {
        std::vector<std::string> wanted;
        // Keeps the order of the set, because rows[j] is later taken as the cohort's row of the
        // set's gene j.
        for (int g : sets.genes[static_cast<size_t>(chosen)]) wanted.push_back(names[static_cast<size_t>(g)]);
        ok = match_genes(cohort, wanted, rows, error);
    }
    if (!ok) {
        release_data(data);
        return fail(error);
    }

    // The cohort lent as the training table's genes: the set's genes are
    // the cohort's matched rows, no other gene is read.
    const std::vector<int> &genes = sets.genes[static_cast<size_t>(chosen)];
    const int T = static_cast<int>(cohort.samples.size());
    // One pointer per training gene, so that the same gene numbers index the training table and
    // the cohort, whose own row order may differ. Genes outside the set stay null.
    std::vector<const double *> tested_rows(static_cast<size_t>(data.genes), nullptr);
    // A row starts at its number times the sample count: with T = 5 and rows[j] = 3 it covers
    // values 15 to 19. The product is taken in size_t, so a large table does not overflow an int.
    // The pointers lead into cohort.values, which must not change size before the calls are made.
    for (size_t j = 0; j < genes.size(); j++)
        tested_rows[static_cast<size_t>(genes[j])] = cohort.values.data() + static_cast<size_t>(rows[j]) * static_cast<size_t>(T);
    table_view tested;
    tested.gene_rows = tested_rows.data();
    tested.genes = data.genes;
    tested.samples = T;
    // The rule is trained on view.table with the training labels. The cohort's own labels are not
    // passed, so they cannot influence a class; they only serve to count errors afterwards.
    const std::vector<midpoint_call> calls = midpoint_calls(view.table, view.labels, genes, tested, settings.literal);

    const prediction p{data_name, data, sets, static_cast<size_t>(chosen), size_text != nullptr, cohort, calls, annotations};
    ok = output_open(out, output_path, error);
    if (ok) {
        if (format.format == output_format::text)
            write_text(out, p);
        else
            output_write(out, formatted_document(document_of(p), format));
        // The exit status depends on the commit as well, so a failure at this last step is not
        // reported as success.
        ok = output_commit(out, error);
    }
    // Comes after the writing because p refers to data until then.
    release_data(data);
    return ok ? 0 : fail(error);
}
