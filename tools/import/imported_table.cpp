/*
 * Checks and stores the rows that a table reader has split into cells. For a gene row the reader
 * first adds the gene to the table and then calls append_gene_values, which either adds one value
 * per sample or takes the gene out again. This keeps table.values at genes times samples, the
 * layout the data file is written from. Missing cells are gathered in a missing_cells over many
 * rows and reported together, while other bad cells stop at the first.
 */
#include "tools/import/imported_table.h"

#include <cmath>
#include <unordered_map>

#include "formats/parse_number.h"
#include "selection/gene_selection.h"
#include "tools/common/tool_message.h"

namespace {

// How many missing cells one message lists before it only counts them.
constexpr size_t missing_cells_listed = 3;

} // namespace

// Compares the whole cell, case included: "NA" and "na" are missing, but "Na" or " NA" is not and
// goes on to be parsed as a number.
bool is_missing_cell(const std::string &cell)
{
    static const char *const spellings[] = {"", "NA", "na", "N/A", "n/a", "#N/A", "NaN", "nan", "NAN", "NULL", "null", "?"};
    for (const char *s : spellings)
        if (cell == s) return true;
    return false;
}

// Keeps the cells from first_cell on as labels. Their number is not compared with the samples
// here. `cells` must hold at least first_cell entries.
bool take_label_row(imported_table &table, const std::vector<std::string> &cells, size_t first_cell,
                    const std::string &name, const std::string &file, long line, std::string &error)
{
    if (table.has_label_row) {
        error = file_message(tools_speaker, file, line_place(line),
                             "a second row is named " + quoted(name) + " (the first is on line " +
                                 std::to_string(table.label_row_line) + "); which one holds the labels?");
        return false;
    }
    table.has_label_row = true;
    table.label_row.assign(cells.begin() + static_cast<long>(first_cell), cells.end());
    table.label_row_line = line;
    return true;
}

// `cells` needs first_cell plus one cell per sample, and the gene must already be the last in
// table.genes. True does not mean that the row was complete: the caller has to look at
// missing.count as well.
bool append_gene_values(imported_table &table, const std::vector<std::string> &cells, size_t first_cell, long line,
                        missing_cells &missing, std::string &error)
{
    const std::string &gene = table.genes.back();
    if (table.drop_missing) {
        // Runs before any value is stored, so a dropped gene leaves nothing behind in
        // table.values. It also goes before parsing: a row with both "abc" and "NA" is dropped
        // without an error.
        for (size_t j = 0; j < table.samples.size(); j++) {
            if (!is_missing_cell(cells[first_cell + j])) continue;
            table.genes.pop_back();
            table.gene_lines.pop_back();
            // Pops only if this gene had an annotation. With 5 genes and 5 annotations, 5 > 4
            // holds after the pop above; with no annotations, 0 > 4 does not.
            if (table.annotations.size() > table.genes.size()) table.annotations.pop_back();
            table.dropped_genes++;
            return true;
        }
    }
    for (size_t j = 0; j < table.samples.size(); j++) {
        const std::string &cell = cells[first_cell + j];
        // Counted from 1 for the message: with names in the first column, first_cell is 1 and
        // sample 0 is in column 2.
        size_t column = first_cell + j + 1;
        auto place = [&] {
            return line_place(line) + ", column " + std::to_string(column) + " (gene " + quoted(gene) + ", sample " +
                   quoted(table.samples[j]) + ")";
        };
        if (is_missing_cell(cell)) {
            missing.count++;
            if (missing.first.size() < missing_cells_listed) missing.first.push_back(place());
            // The zero only holds the place, so that later values keep their positions.
            table.values.push_back(0.0);
            continue;
        }
        double value;
        if (!parse_double(cell.data(), cell.data() + cell.size(), value)) {
            error = file_message(tools_speaker, table.file, place(), quoted(cell) + " is not a number");
            return false;
        }
        if (!std::isfinite(value)) {
            error = file_message(tools_speaker, table.file, place(), quoted(cell) + " is not a finite number");
            return false;
        }
        // genesel would refuse the data file: refused here, in its words.
        if (std::fabs(value) > LARGEST_VALUE) {
            error = file_message(tools_speaker, table.file, place(),
                                 quoted(cell) + " is larger in magnitude than " + LARGEST_VALUE_TEXT + "; sums of its square would overflow");
            return false;
        }
        table.values.push_back(value);
    }
    return true;
}

// Five missing cells give "5 cells are blank or NA (", three places and "; ...".
std::string missing_cells_message(const std::string &file, const missing_cells &missing)
{
    std::string what = std::to_string(missing.count) + (missing.count == 1 ? " cell is" : " cells are") +
                       " blank or NA (";
    for (size_t i = 0; i < missing.first.size(); i++) what += (i ? "; " : "") + missing.first[i];
    if (missing.count > static_cast<long>(missing.first.size())) what += "; ...";
    return file_message(tools_speaker, file, "", what + "); genesel needs every value: impute them or drop those genes or samples first");
}

bool check_sample_names(const std::vector<std::string> &samples, const std::string &file, long line, size_t first_column,
                        std::string &error)
{
    std::unordered_map<std::string, size_t> seen;
    for (size_t j = 0; j < samples.size(); j++) {
        size_t column = first_column + j + 1;
        if (samples[j].empty()) {
            error = file_message(tools_speaker, file, line_place(line) + ", column " + std::to_string(column),
                                 "sample " + std::to_string(j + 1) + " has no name");
            return false;
        }
        // emplace keeps the first entry for a repeated name, so for A, B, A the message names
        // samples 1 and 3.
        auto [it, fresh] = seen.emplace(samples[j], j);
        if (!fresh) {
            error = file_message(tools_speaker, file, line_place(line),
                                 "samples " + std::to_string(it->second + 1) + " and " + std::to_string(j + 1) +
                                     " are both named " + quoted(samples[j]) + "; sample names must be unique");
            return false;
        }
    }
    return true;
}
