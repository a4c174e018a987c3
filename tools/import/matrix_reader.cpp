// Delimited matrices (TSV, CSV): the first line names the samples, every
// other line is a gene name followed by its values; or, with the samples as
// rows, the other way round. Annotation columns can be left out.
#include <algorithm>
#include <functional>
#include <vector>

#include "formats/text_lines.h"
#include "tools/common/tool_message.h"
#include "tools/import/cells.h"
#include "tools/import/table_readers.h"

namespace {

bool split_row(text_lines &lines, std::string_view line, char delimiter, std::vector<std::string> &cells, std::string &error)
{
    std::string fault;
    size_t column = 0;
    if (!split_cells(line, delimiter, true, cells, column, fault)) {
        error = file_message(tools_speaker, lines.name, line_place(lines.number) + ", column " + std::to_string(column), fault);
        return false;
    }
    return true;
}

// The rows of the file, split into cells, one at a time: false at the end
// (with `error` set when something went wrong).
struct row_source {
    text_lines &lines;
    char delimiter;
    bool next(std::vector<std::string> &cells, long &line, std::string &error)
    {
        std::string_view text;
        if (!next_table_row(lines, delimiter, text, error)) return false;
        line = lines.number;
        return split_row(lines, text, delimiter, cells, error);
    }
};

// The cells of the columns that stay (the first, the names, always stays).
void keep_columns(std::vector<std::string> &cells, const std::vector<bool> &skipped)
{
    size_t out = 0;
    for (size_t k = 0; k < cells.size(); k++)
        if (k >= skipped.size() || !skipped[k]) {
            if (out != k) cells[out] = std::move(cells[k]);
            out++;
        }
    cells.resize(out);
}

// Which cells of a row are annotation columns to leave out: by the header's
// names, or the `count` after the first. `shift` is 1 for an R header,
// whose cells stand one to the left of the rows'.
bool skipped_columns(const matrix_options &options, const std::vector<std::string> &header, size_t shift, size_t row_width,
                     const std::string &file, long header_line, std::vector<bool> &skipped, std::string &error)
{
    skipped.assign(row_width, false);
    for (long k = 1; k <= options.skip_count && static_cast<size_t>(k) < row_width; k++) skipped[static_cast<size_t>(k)] = true;
    if (options.skip_count > 0 && options.skip_count >= static_cast<long>(row_width) - 1) {
        error = file_message(tools_speaker, file, "--skip-columns",
                             "leaves no sample: the rows have only " + std::to_string(row_width - 1) + " cells after the name");
        return false;
    }
    for (const std::string &name : options.skip_names) {
        auto at = std::find(header.begin() + 1 - static_cast<long>(shift), header.end(), name);
        if (at == header.end() || (shift == 0 && at == header.begin())) {
            error = file_message(tools_speaker, file, line_place(header_line), "no column is named " + quoted(name) + " (--skip-columns)");
            return false;
        }
        skipped[static_cast<size_t>(at - header.begin()) + shift] = true;
    }
    return true;
}

// The samples as rows: the whole file is read and turned, so that its
// first column's names become the samples and its header the genes. An R
// header gets an empty cell above the names first.
bool turned_rows(row_source &source, const matrix_options &options, std::vector<std::vector<std::string>> &turned,
                 std::string &error)
{
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> cells;
    long line = 0;
    while (source.next(cells, line, error)) {
        drop_trailing_empty_cells(cells, rows.empty() ? 1 : rows[0].size());
        rows.push_back(cells);
    }
    if (!error.empty()) return false;
    if (rows.empty()) {
        error = file_message(tools_speaker, source.lines.name, "", "the file holds no table");
        return false;
    }
    if (rows.size() > 1 && rows[1].size() == rows[0].size() + 1 && !rows[1].back().empty()) rows[0].insert(rows[0].begin(), "");
    const size_t width = rows[0].size();
    for (size_t r = 1; r < rows.size(); r++) {
        drop_trailing_empty_cells(rows[r], width);
        if (rows[r].size() != width) {
            error = file_message(tools_speaker, source.lines.name, "",
                                 "sample row " + std::to_string(r) + " (" + quoted(rows[r].empty() ? "" : rows[r][0]) + ") has " +
                                     std::to_string(rows[r].size()) + " cells; the header makes it " + std::to_string(width));
            return false;
        }
    }
    std::vector<bool> skipped;
    if (!skipped_columns(options, rows[0], 0, width, source.lines.name, 1, skipped, error)) return false;
    for (std::vector<std::string> &row : rows) keep_columns(row, skipped);
    turned.assign(rows[0].size(), std::vector<std::string>(rows.size()));
    for (size_t r = 0; r < rows.size(); r++)
        for (size_t c = 0; c < rows[r].size(); c++) turned[c][r] = std::move(rows[r][c]);
    return true;
}

bool read_matrix_lines(text_lines &lines, const matrix_options &options, const std::string *label_row, imported_table &table,
                       std::string &error)
{
    row_source source{lines, options.delimiter};
    std::vector<std::vector<std::string>> turned;
    size_t turned_next = 0;
    if (options.samples_as_rows && !turned_rows(source, options, turned, error)) return false;
    // With the samples as rows a "line" is a column of the file.
    auto next = [&](std::vector<std::string> &cells, long &line) {
        if (!options.samples_as_rows) return source.next(cells, line, error);
        if (turned_next >= turned.size()) return false;
        line = static_cast<long>(turned_next) + 1;
        cells = std::move(turned[turned_next++]);
        return true;
    };
    const std::string unit = options.samples_as_rows ? "column " : "line ";
    auto place = [&](long line) { return unit + std::to_string(line); };

    std::vector<std::string> header, cells;
    long header_line = 0, line = 0;
    if (!next(header, header_line)) {
        if (error.empty()) error = file_message(tools_speaker, lines.name, "", "the file holds no table");
        return false;
    }
    drop_trailing_empty_cells(header, 1);

    bool have_row = next(cells, line);
    if (!error.empty()) return false;
    if (have_row) drop_trailing_empty_cells(cells, header.size() + 1);

    // R writes row names without a header cell of their own: the rows are
    // one cell longer than the header. A delimiter at the end of every line
    // also lengthens them, but by an empty cell.
    size_t first_sample = have_row && cells.size() == header.size() + 1 && !cells.back().empty() ? 0 : 1;
    const long first_row_line = line;
    const size_t first_row_cells = cells.size();
    std::vector<bool> skipped;
    const size_t raw_width = header.size() + 1 - first_sample;
    if (!options.samples_as_rows &&
        !skipped_columns(options, header, 1 - first_sample, raw_width, lines.name, header_line, skipped, error))
        return false;
    // The annotation column is left out of the samples and kept apart.
    size_t annotated = 0;
    if (!options.annotation.empty()) {
        auto at = std::find(header.begin() + static_cast<long>(first_sample), header.end(), options.annotation);
        if (at == header.end() || (first_sample == 1 && at == header.begin())) {
            error = file_message(tools_speaker, lines.name, place(header_line),
                                 "no column is named " + quoted(options.annotation) + " (--annotation)");
            return false;
        }
        annotated = static_cast<size_t>(at - header.begin()) + 1 - first_sample;
        skipped[annotated] = true;
    }
    std::vector<std::string> names(header.begin() + static_cast<long>(first_sample), header.end());
    for (size_t k = 0; k < names.size(); k++)
        if (k + 1 >= skipped.size() || !skipped[k + 1]) table.samples.push_back(names[k]);
    if (table.samples.empty()) {
        // A header of one cell is mostly a file split at another character.
        std::string hint;
        if (header.size() == 1 && options.skip_count == 0 && options.skip_names.empty())
            hint = std::string(": the whole line is one cell when split at ") +
                   (options.delimiter == '\t' ? "tabs" : options.delimiter == ',' ? "commas" : quoted(std::string(1, options.delimiter))) +
                   "; give the separator with --sep";
        error = file_message(tools_speaker, lines.name, place(header_line), "the header names no samples" + hint);
        return false;
    }
    if (!check_sample_names(table.samples, lines.name, header_line, first_sample, error)) return false;

    missing_cells missing;
    while (have_row) {
        drop_trailing_empty_cells(cells, raw_width);
        // A later row as long as the header: it was the first row that had a
        // value too many, not the header that lacked the name's cell.
        if (first_sample == 0 && cells.size() == header.size() && line != first_row_line) {
            error = file_message(tools_speaker, lines.name, place(first_row_line),
                                 "the row has " + std::to_string(first_row_cells) + " cells, one more than the header (" +
                                     std::to_string(header.size()) + ") and " + place(line));
            return false;
        }
        if (cells.size() != raw_width) {
            error = file_message(tools_speaker, lines.name, place(line),
                                 "the row has " + std::to_string(cells.size()) + " cells; the header makes it " +
                                     std::to_string(raw_width) + " (the gene name and " + std::to_string(raw_width - 1) +
                                     (raw_width == 2 ? " sample)" : " samples)"));
            return false;
        }
        const std::string note = annotated ? cells[annotated] : std::string();
        keep_columns(cells, skipped);
        if (label_row && cells[0] == *label_row) {
            if (!take_label_row(table, cells, 1, *label_row, lines.name, line, error)) return false;
        } else {
            table.genes.push_back(cells[0]);
            table.gene_lines.push_back(line);
            if (annotated) table.annotations.push_back(note);
            if (!append_gene_values(table, cells, 1, line, missing, error)) return false;
        }
        have_row = next(cells, line);
        if (!error.empty()) return false;
    }
    if (missing.count > 0) {
        error = missing_cells_message(lines.name, missing);
        return false;
    }
    return true;
}

} // namespace

bool read_matrix(const std::string &file, const matrix_options &options, const std::string *label_row, imported_table &table,
                 std::string &error)
{
    table = imported_table();
    table.file = file;
    table.drop_missing = options.drop_missing;
    text_lines lines;
    if (!text_lines_open(lines, tools_speaker, file, error)) return false;
    bool ok = read_matrix_lines(lines, options, label_row, table, error);
    text_lines_close(lines);
    return ok;
}
