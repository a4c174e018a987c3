/*
 * Reads the samples to be classified from a data file or from an expression table into one cohort
 * structure, then finds the rows of a gene set in it by name. Only the data file path fills in
 * class labels. Matching comes after reading, since it needs the cohort's genes and names its file
 * in errors. Each function returns false with the error text set, and its output is meant for use
 * only after true.
 */
#include "tools/predict/new_cohort.h"

#include <cstdio>
#include <unordered_map>

#include "formats/input_file.h"
#include "formats/load_data.h"
#include "tools/common/input_kind.h"
#include "tools/common/sample_file.h"
#include "tools/common/tool_message.h"
#include "tools/import/table_format.h"
#include "tools/import/table_readers.h"

namespace {

bool read_data_file(const std::string &file, new_cohort &cohort, std::string &error)
{
    std::FILE *in = open_input(tools_speaker, file, error);
    if (!in) return false;
    expression_data data;
    // A cohort is only classified: one class alone is a cohort too.
    parallel_load_settings settings;
    settings.smallest_class = 0;
    bool ok = load_data(tools_speaker, in, file.c_str(), data, error, settings);
    // Closed before the result is looked at, so that success and failure both release the file.
    std::fclose(in);
    if (!ok) return false;
    // The loaded arrays count from 1, the cohort's vectors from 0. Values are appended gene by
    // gene: with 3 samples, the second gene's values land at indices 3 to 5.
    for (int g = 1; g <= data.genes; g++) {
        cohort.genes.emplace_back(data.names[g].data());
        for (int s = 1; s <= data.samples; s++) cohort.values.push_back(data.table[g][s]);
    }
    for (int s = 1; s <= data.samples; s++) cohort.labels.push_back(data.labels[s]);
    // Names, values and labels have been copied into the cohort by now, so nothing below reads
    // data.
    release_data(data);
    std::vector<sample_entry> named;
    if (!read_sample_file(file, static_cast<int>(cohort.labels.size()), cohort.labels, named, error)) return false;
    // Without named entries the samples are called by their position, "1", "2" and so on.
    for (size_t s = 0; s < cohort.labels.size(); s++) cohort.samples.push_back(named.empty() ? std::to_string(s + 1) : named[s].name);
    return true;
}

} // namespace

bool read_new_cohort(const std::string &file, new_cohort &cohort, std::string &error)
{
    // Starts from an empty cohort because read_data_file appends; a reused one would otherwise
    // keep its earlier genes and samples.
    cohort = new_cohort();
    cohort.file = file;
    if (looks_like_data_file(file)) return read_data_file(file, cohort, error);
    table_format format;
    if (!choose_format(file, nullptr, format, error)) return false;
    imported_table table;
    bool ok = false;
    if (format == table_format::gct) {
        ok = read_gct(file, nullptr, false, table, error);
    } else {
        matrix_options options;
        // Only gct and csv are told apart here; every other format is read as tab-separated.
        options.delimiter = format == table_format::csv ? ',' : '\t';
        ok = read_matrix(file, options, nullptr, table, error);
    }
    if (!ok) return false;
    // A table can be read without error and still have no gene rows, which is refused here rather
    // than passed on as an empty cohort.
    if (table.genes.empty()) {
        error = file_message(tools_speaker, file, "", "the table holds no genes");
        return false;
    }
    cohort.samples = table.samples;
    cohort.genes = table.genes;
    cohort.values = table.values;
    return true;
}

bool match_genes(const new_cohort &cohort, const std::vector<std::string> &wanted, std::vector<int> &rows, std::string &error)
{
    std::unordered_map<std::string, int> row_of;
    std::vector<std::string> twice;
    // emplace keeps the first row of a name and reports a repeat, which is only noted: a repeated
    // gene matters only if the set asks for it.
    for (size_t g = 0; g < cohort.genes.size(); g++)
        if (!row_of.emplace(cohort.genes[g], static_cast<int>(g)).second) twice.push_back(cohort.genes[g]);
    rows.clear();
    std::vector<std::string> missing;
    for (const std::string &name : wanted) {
        auto at = row_of.find(name);
        if (at == row_of.end()) missing.push_back(name);
        // rows stays parallel to wanted, so a missing gene takes a -1 in its place; such entries
        // remain only when the function returns false.
        rows.push_back(at == row_of.end() ? -1 : at->second);
        for (const std::string &t : twice)
            if (t == name) {
                error = file_message(tools_speaker, cohort.file, "",
                                     "the gene " + quoted(name) + " of the set is given to more than one row; which one is it?");
                // A repeated gene ends the search at once, even if others were missing, and leaves
                // rows partly filled.
                return false;
            }
    }
    if (missing.empty()) return true;
    std::string listed;
    // At most five names are spelled out: with 7 missing, the message lists five and ends in "and
    // 2 more".
    for (size_t k = 0; k < missing.size() && k < 5; k++) listed += (k ? ", " : "") + quoted(missing[k]);
    if (missing.size() > 5) listed += " and " + std::to_string(missing.size() - 5) + " more";
    error = file_message(tools_speaker, cohort.file, "",
                         "lacks " + std::to_string(missing.size()) + " of the " + std::to_string(wanted.size()) +
                             " genes of the set: " + listed + "; the genes are matched by name");
    return false;
}
